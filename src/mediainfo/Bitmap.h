#pragma once

// A plain RGB picture, the form in which decoded pictures leave the media components (frame hooks,
// previews, snapshots): rows of BytesPerLine() bytes, each a multiple of 4, the top row first. It knows
// no window library; the windows look at it through ui/BitmapImage.h.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

enum class TBitmapFormat {
    Invalid,
    Indexed8, // one byte an index into the colour table
    RGB555,   // 16 bits, (msb) 1X 5R 5G 5B (lsb), little endian
    RGB16,    // 16 bits, (msb) 5R 6G 5B (lsb), little endian
    RGB888,   // bytes R, G, B
    RGB32,    // 0xffRRGGBB in native order (bytes B, G, R, 0xff)
    ARGB32,   // 0xAARRGGBB in native order, not premultiplied
};

// Storage bits of a pixel of the format (0 for Invalid).
constexpr int BitmapFormatBits(TBitmapFormat format) {
    switch (format) {
    case TBitmapFormat::Indexed8:
        return 8;
    case TBitmapFormat::RGB555:
    case TBitmapFormat::RGB16:
        return 16;
    case TBitmapFormat::RGB888:
        return 24;
    case TBitmapFormat::RGB32:
    case TBitmapFormat::ARGB32:
        return 32;
    case TBitmapFormat::Invalid:
        break;
    }
    return 0;
}

class TBitmap {
public:
    TBitmap() = default;
    // A picture of the size and format with every byte 0 (a null picture for an empty size or Invalid).
    TBitmap(int width, int height, TBitmapFormat format) {
        if (width <= 0 || height <= 0 || format == TBitmapFormat::Invalid) return;
        width_ = width;
        height_ = height;
        format_ = format;
        bytesPerLine_ = (width * BitmapFormatBits(format) + 31) / 32 * 4;
        pixels_.assign(static_cast<size_t>(bytesPerLine_) * static_cast<size_t>(height), 0);
    }

    bool IsNull() const { return pixels_.empty(); }
    int Width() const { return width_; }
    int Height() const { return height_; }
    TBitmapFormat Format() const { return format_; }
    int BytesPerLine() const { return bytesPerLine_; }
    uint8_t* Bits() { return pixels_.data(); }
    const uint8_t* Bits() const { return pixels_.data(); }
    uint8_t* ScanLine(int y) { return pixels_.data() + static_cast<ptrdiff_t>(y) * bytesPerLine_; }
    const uint8_t* ScanLine(int y) const {
        return pixels_.data() + static_cast<ptrdiff_t>(y) * bytesPerLine_;
    }

    // The colours of an Indexed8 picture, 0xAARRGGBB.
    const std::vector<uint32_t>& ColorTable() const { return colorTable_; }
    void SetColorTable(std::vector<uint32_t> colors) { colorTable_ = std::move(colors); }

private:
    int width_ = 0;
    int height_ = 0;
    TBitmapFormat format_ = TBitmapFormat::Invalid;
    int bytesPerLine_ = 0;
    std::vector<uint8_t> pixels_;
    std::vector<uint32_t> colorTable_;
};
