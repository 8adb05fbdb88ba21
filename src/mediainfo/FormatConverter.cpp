/*
 * Converts pictures between any pixel format the scaler can read or write and one packed RGB
 * layout chosen by SetBitsPixel, keeping a current RGB picture between calls. ToRGB makes that
 * picture, either by pointing at the caller's planes when they already have the layout or by
 * scaling into an owned buffer, and can copy its rows into the bitmap. BitmapToPicture writes
 * bitmap rows back into it and FromRGB scales it into a destination; both throw std::logic_error
 * unless ToRGB succeeded since the last change of depth. In the direct case the current picture is
 * the caller's memory, which must stay valid until then.
 */
#include "mediainfo/FFUtils.h"

#include "runtime/FFLoad.h"
#include "runtime/StrFormat.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

struct TPixelLayout {
    int BitsPixel;
    TBitmapFormat BitmapFormat;
    AVPixelFormat PixelFormat;
    // Differs from BitsPixel only for 15 bits, which are stored in 16.
    int Bits; // storage bits per pixel
};

// Each bitmap format paired with the libraries' layout of the same bytes.
constexpr TPixelLayout Layouts[] = {
    {8, TBitmapFormat::Indexed8, AV_PIX_FMT_BGR8, 8},     // (msb) 2B 3G 3R (lsb), through a palette
    {15, TBitmapFormat::RGB555, AV_PIX_FMT_RGB555LE, 16}, // (msb) 1X 5R 5G 5B (lsb)
    {16, TBitmapFormat::RGB16, AV_PIX_FMT_RGB565LE, 16},  // (msb) 5R 6G 5B (lsb)
    {24, TBitmapFormat::RGB888, AV_PIX_FMT_RGB24, 24},    // bytes R, G, B
    {32, TBitmapFormat::RGB32, AV_PIX_FMT_BGRA, 32},      // 0xAARRGGBB in memory order B, G, R, A
};

const TPixelLayout* FindLayout(int bitsPixel) {
    for (const auto& layout : Layouts)
        if (layout.BitsPixel == bitsPixel) return &layout;
    return nullptr;
}

// The palette of the 8-bit bitmap: index bits (msb) 2B 3G 3R (lsb).
std::vector<uint32_t> BGR8Palette() {
    std::vector<uint32_t> colors;
    colors.reserve(256);
    // Red comes from bits 0-2 and green from bits 3-5, each scaled by 255/7, blue from bits 6-7
    // scaled by 255/3, packed as 0xAARRGGBB with full alpha: index 7 gives 0xffff0000, index 255
    // gives 0xffffffff.
    for (uint32_t i = 0; i < 256; ++i)
        colors.push_back(0xff000000u | ((i & 7) * 255 / 7) << 16 | (((i >> 3) & 7) * 255 / 7) << 8 |
                         ((i >> 6) & 3) * 255 / 3);
    return colors;
}

void RequireCurrent(bool haveCurrent, const char* operation) {
    if (!haveCurrent)
        throw std::logic_error(std::string(operation) + " needs a picture converted by ToRGB first.");
}

} // namespace

TFormatConverter::TFormatConverter() {
    // Without this, pixelFormat_ would stay AV_PIX_FMT_NONE and RowBytes would find no layout for
    // depth 0.
    SetBitsPixel(24);
}

TFormatConverter::~TFormatConverter() = default;

void TFormatConverter::FreeBuffer() {
    buffer_.reset();
    bufferSize_ = 0;
}

void TFormatConverter::SetBitsPixel(int bits) {
    // The depth is checked before anything is assigned, so an invalid value leaves the converter
    // unchanged; the same depth keeps the current picture and bitmap.
    if (bits == bitsPixel_) return;
    const TPixelLayout* layout = FindLayout(bits);
    if (!layout) throw std::invalid_argument(runtime::StrFormat("Invalid BitsPixel %d", bits));
    bitsPixel_ = bits;
    pixelFormat_ = layout->PixelFormat;
    bitmapFormat_ = layout->BitmapFormat;
    // Everything laid out for the old format is dropped, so a new ToRGB is needed before
    // BitmapToPicture or FromRGB; the buffer is kept and reused while large enough.
    description_ = TBitmapDescription();
    std::fill(std::begin(rgbData_), std::end(rgbData_), nullptr);
    std::fill(std::begin(rgbLinesize_), std::end(rgbLinesize_), 0);
    haveCurrent_ = false;
    bitmap_ = TBitmap();
}

int TFormatConverter::RowBytes(int width) const {
    // Rows padded to whole 32-bit words: width 5 at 24 bits is 120 bits, rounded up to 128, so 16
    // bytes.
    return (width * FindLayout(bitsPixel_)->Bits + 31) / 32 * 4;
}

void TFormatConverter::PrepareBitmap(int width, int height) {
    if (bitmap_.Width() == width && bitmap_.Height() == height && bitmap_.Format() == bitmapFormat_) return;
    bitmap_ = TBitmap(width, height, bitmapFormat_);
    if (bitmapFormat_ == TBitmapFormat::Indexed8) bitmap_.SetColorTable(BGR8Palette());
}

bool TFormatConverter::ToRGB(uint8_t* const data[4], const int linesize[4], AVPixelFormat pixelFormat,
                             bool fillBitmap, int height, int width) {
    PrepareBitmap(width, height);
    const TPixelLayout* layout = FindLayout(bitsPixel_);
    // The direct case needs the bitmap's pixel format, even width and height, and rows exactly
    // word-aligned; a 640x480 RGB24 picture qualifies when linesize[0] is 1920.
    if (pixelFormat == pixelFormat_ && width % 2 == 0 && height % 2 == 0 && linesize[0] == RowBytes(width)) {
        // Already in the bitmap's layout: the picture itself is the RGB picture.
        std::copy(data, data + 4, currentData_);
        std::copy(linesize, linesize + 4, currentLinesize_);
    } else {
        // Alignment 1 packs the rows, so rgbLinesize_ is width times bytes per pixel rather than
        // RowBytes; a negative size (invalid dimensions) gets the context message.
        const int size = FF.av_image_get_buffer_size(pixelFormat_, width, height, 1);
        if (size < 0) {
            lastErrorMessage_ = "Cannot initialize the toRGB conversion context";
            haveCurrent_ = false;
            return false;
        }
        if (!buffer_ || bufferSize_ < size) {
            FreeBuffer();
            buffer_.reset(static_cast<uint8_t*>(FF.av_malloc(static_cast<size_t>(size))));
            if (!buffer_) {
                lastErrorMessage_ = "Cannot allocate the RGB picture";
                haveCurrent_ = false;
                return false;
            }
            bufferSize_ = size;
        }
        FF.av_image_fill_arrays(rgbData_, rgbLinesize_, buffer_.get(), pixelFormat_, width, height, 1);
        // The scaler aborts the process on a format it cannot read; refuse such a picture instead.
        if (FF.sws_isSupportedInput(pixelFormat) > 0)
            toRGB_.reset(FF.sws_getCachedContext(toRGB_.release(), width, height, pixelFormat, width, height,
                                                 pixelFormat_, SWS_BICUBIC, nullptr, nullptr, nullptr));
        // Clearing haveCurrent_ on every failure makes later BitmapToPicture and FromRGB throw
        // instead of using a stale picture.
        if (FF.sws_isSupportedInput(pixelFormat) <= 0 || !toRGB_) {
            lastErrorMessage_ = "Cannot initialize the toRGB conversion context";
            haveCurrent_ = false;
            return false;
        }
        // Same width and height on both sides, so the scaler only changes the pixel format.
        FF.sws_scale(toRGB_.get(), data, linesize, 0, height, rgbData_, rgbLinesize_);
        std::copy(rgbData_, rgbData_ + 4, currentData_);
        std::copy(rgbLinesize_, rgbLinesize_ + 4, currentLinesize_);
    }
    haveCurrent_ = true;
    currentWidth_ = width;
    currentHeight_ = height;
    // Describes the current picture, not the bitmap: WidthBytes is its line size and Bits points
    // into the buffer or the caller's planes.
    description_ = {0, width, height, currentLinesize_[0], 1, layout->Bits, currentData_[0]};

    if (fillBitmap) {
        // Only the pixel bytes of each row are copied, rounded up to whole bytes (width 5 at 24
        // bits gives 15), leaving the row padding of both sides alone.
        const size_t rowBytes = static_cast<size_t>((width * layout->Bits + 7) / 8);
        for (int y = 0; y < height; ++y)
            std::memcpy(bitmap_.ScanLine(y),
                        currentData_[0] + static_cast<ptrdiff_t>(y) * currentLinesize_[0], rowBytes);
    }
    return true;
}

bool TFormatConverter::ToRGB(AVFrame* frame, bool fillBitmap) {
    return ToRGB(frame->data, frame->linesize, static_cast<AVPixelFormat>(frame->format), fillBitmap,
                 frame->height, frame->width);
}

void TFormatConverter::BitmapToPicture() {
    RequireCurrent(haveCurrent_, "BitmapToPicture");
    const size_t rowBytes = static_cast<size_t>((currentWidth_ * FindLayout(bitsPixel_)->Bits + 7) / 8);
    // Copies no more rows than both pictures have; in the direct case this writes into the
    // caller's planes.
    const int rows = std::min(currentHeight_, bitmap_.Height());
    for (int y = 0; y < rows; ++y)
        std::memcpy(currentData_[0] + static_cast<ptrdiff_t>(y) * currentLinesize_[0], bitmap_.ScanLine(y),
                    rowBytes);
}

bool TFormatConverter::FromRGB(uint8_t* const data[4], const int linesize[4], AVPixelFormat pixelFormat,
                               int height, int width) {
    RequireCurrent(haveCurrent_, "FromRGB");
    if (width != currentWidth_ || height != currentHeight_) {
        // The scaler would read past the RGB picture.
        lastErrorMessage_ = runtime::StrFormat("Picture size %dx%d differs from the converted %dx%d", width,
                                               height, currentWidth_, currentHeight_);
        return false;
    }
    // A failure here leaves the current picture in place, so the call can be repeated with another
    // destination.
    if (FF.sws_isSupportedOutput(pixelFormat) > 0)
        fromRGB_.reset(FF.sws_getCachedContext(fromRGB_.release(), width, height, pixelFormat_, width, height,
                                               pixelFormat, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (FF.sws_isSupportedOutput(pixelFormat) <= 0 || !fromRGB_) {
        lastErrorMessage_ = "Cannot initialize the fromRGB conversion context";
        return false;
    }
    FF.sws_scale(fromRGB_.get(), currentData_, currentLinesize_, 0, height, data, linesize);
    return true;
}

bool TFormatConverter::FromRGB(AVFrame* frame) {
    return FromRGB(frame->data, frame->linesize, static_cast<AVPixelFormat>(frame->format), frame->height,
                   frame->width);
}
