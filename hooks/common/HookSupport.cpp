/*
 * Shared support for the frame hooks: log lines go to the host's av_vlog when the host already has
 * libavutil loaded, otherwise to standard error; numeric arguments are parsed strictly; and
 * TOverlay converts a QImage once into straight RGB plus a 0..255 weight per pixel, then blends it
 * into each picture. Blend looks up the pixel format's layout and clips the image rectangle to the
 * picture. It then either mixes packed RGB bytes directly or converts the overlay to BT.601 luma
 * and chroma, averaging weighted chroma over each subsampled block.
 */
#include "HookSupport.h"

extern "C" {
#include <libavutil/log.h>
#include <libavutil/pixfmt.h>
#include <libavutil/version.h>
}

#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace hooks {

// --- messages ---

namespace {

using TVLog = void (*)(void*, int, const char*, va_list);

// The host's av_vlog, when the host has loaded the media libraries (never loads them itself).
TVLog HostLog() {
    // Resolved once, on the first call, and cached for the process; RTLD_NOLOAD only finds a
    // libavutil of this major version that is already in the process, so a host without it gets
    // nullptr and the standard-error path.
    static const TVLog log = [] {
        const std::string name = "libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR);
        void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD);
        return handle ? reinterpret_cast<TVLog>(::dlsym(handle, "av_vlog")) : nullptr;
    }();
    return log;
}

// Packs its variadic arguments into a va_list because av_vlog takes one; the message always goes
// at error level with no context object.
void CallHostLog(TVLog Log, const char* Format, ...) {
    va_list args;
    va_start(args, Format);
    Log(nullptr, AV_LOG_ERROR, Format, args);
    va_end(args);
}

} // namespace

void HookLog(const char* Hook, const char* Format, ...) {
    char text[1024];
    va_list args;
    va_start(args, Format);
    // Output longer than 1023 characters is cut off; vsnprintf always ends the buffer with a
    // terminator.
    std::vsnprintf(text, sizeof text, Format, args);
    va_end(args);
    const std::string line = std::string(Hook) + ": " + text;
    // The finished line goes through a fixed "%s\n" format, so any '%' inside the hook's text is
    // printed rather than interpreted.
    if (const TVLog log = HostLog())
        CallHostLog(log, "%s\n", line.c_str());
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}

// --- arguments ---

bool ParseInt(const char* Text, int& Value) {
    if (!Text || !*Text) return false;
    char* end = nullptr;
    // strtol sets errno only on failure, so it is cleared first; ERANGE then marks a value outside
    // long.
    errno = 0;
    const long value = std::strtol(Text, &end, 10);
    // Trailing text such as "12px" leaves end on 'p' and fails; the ±1,000,000 bound keeps the
    // value far inside int.
    if (*end || errno != 0 || value < -1000000 || value > 1000000) return false;
    Value = static_cast<int>(value);
    return true;
}

bool ParseDouble(const char* Text, double& Value) {
    if (!Text || !*Text) return false;
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(Text, &end);
    // Rejects "nan" and "inf", which strtod accepts, and overflow, which sets ERANGE.
    if (*end || errno != 0 || !std::isfinite(value)) return false;
    Value = value;
    return true;
}

int PlaceImage(int Position, int PictureSize, int Size) {
    // Example: Position -16, PictureSize 720, Size 100 gives 720 - 16 - 100 = 604, so the image
    // ends at 704, 16 pixels in from the right edge; the result may lie outside the picture, and
    // Blend clips it.
    return Position >= 0 ? Position : PictureSize + Position - Size;
}

// --- the overlay ---

namespace {

enum TLayoutKind { lkNone, lkPlanarYUV, lkGray, lkPackedRGB };

// FullRange chooses 0..255 YUV over studio range and is not read for packed RGB, whose bytes are
// mixed as they are.
struct TLayout {
    TLayoutKind Kind = lkNone;
    int ShiftW = 0, ShiftH = 0; // chroma subsampling (log2)
    bool FullRange = false;
    int Step = 0, R = 0, G = 0, B = 0; // packed RGB: bytes per pixel and channel offsets
};

// Aggregate order is Kind, ShiftW, ShiftH, FullRange, Step, R, G, B; the J formats are the
// full-range variants. YUVA420P blends like YUV420P, leaving its alpha plane as it is; anything
// unlisted maps to lkNone, which Supports and Blend refuse.
TLayout LayoutOf(int PixFmt) {
    switch (PixFmt) {
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUVA420P:
        return {lkPlanarYUV, 1, 1, false};
    case AV_PIX_FMT_YUVJ420P:
        return {lkPlanarYUV, 1, 1, true};
    case AV_PIX_FMT_YUV422P:
        return {lkPlanarYUV, 1, 0, false};
    case AV_PIX_FMT_YUVJ422P:
        return {lkPlanarYUV, 1, 0, true};
    case AV_PIX_FMT_YUV444P:
        return {lkPlanarYUV, 0, 0, false};
    case AV_PIX_FMT_YUVJ444P:
        return {lkPlanarYUV, 0, 0, true};
    case AV_PIX_FMT_YUV411P:
        return {lkPlanarYUV, 2, 0, false};
    case AV_PIX_FMT_YUV410P:
        return {lkPlanarYUV, 2, 2, false};
    case AV_PIX_FMT_YUV440P:
        return {lkPlanarYUV, 0, 1, false};
    case AV_PIX_FMT_YUVJ440P:
        return {lkPlanarYUV, 0, 1, true};
    case AV_PIX_FMT_GRAY8:
        return {lkGray, 0, 0, true};
    case AV_PIX_FMT_RGB24:
        return {lkPackedRGB, 0, 0, true, 3, 0, 1, 2};
    case AV_PIX_FMT_BGR24:
        return {lkPackedRGB, 0, 0, true, 3, 2, 1, 0};
    case AV_PIX_FMT_RGBA:
    case AV_PIX_FMT_RGB0:
        return {lkPackedRGB, 0, 0, true, 4, 0, 1, 2};
    case AV_PIX_FMT_BGRA:
    case AV_PIX_FMT_BGR0:
        return {lkPackedRGB, 0, 0, true, 4, 2, 1, 0};
    case AV_PIX_FMT_ARGB:
    case AV_PIX_FMT_0RGB:
        return {lkPackedRGB, 0, 0, true, 4, 1, 2, 3};
    case AV_PIX_FMT_ABGR:
    case AV_PIX_FMT_0BGR:
        return {lkPackedRGB, 0, 0, true, 4, 3, 2, 1};
    default:
        return {};
    }
}

uint8_t Clamp8(double Value) {
    // Rounds to nearest, then clamps: alpha 200 at opacity 0.5 gives 100, and -3.2 gives 0.
    return static_cast<uint8_t>(std::clamp(std::lround(Value), 0L, 255L));
}

// BT.601, in studio range (16..235, 16..240) or in full range.
uint8_t LumaOf(int R, int G, int B, bool FullRange) {
    const double y = 0.299 * R + 0.587 * G + 0.114 * B;
    // White (255,255,255) gives y 255: 235 in studio range, 255 in full range; black gives 16 or
    // 0.
    return Clamp8(FullRange ? y : 16.0 + y * 219.0 / 255.0);
}
uint8_t CbOf(int R, int G, int B, bool FullRange) {
    const double c = -0.168736 * R - 0.331264 * G + 0.5 * B;
    // Any grey input gives c = 0 and so 128 in either range.
    return Clamp8(128.0 + (FullRange ? c : c * 224.0 / 255.0));
}
uint8_t CrOf(int R, int G, int B, bool FullRange) {
    const double c = 0.5 * R - 0.418688 * G - 0.081312 * B;
    return Clamp8(128.0 + (FullRange ? c : c * 224.0 / 255.0));
}

// Blends Source over Target with weight W (0..255); weight 0 leaves Target exactly.
uint8_t Mix(int Source, int Target, int W) {
    // Adding 127 rounds, and W 255 returns Source exactly. Example: Source 200, Target 100, W 128
    // gives 38427 / 255 = 150.
    return static_cast<uint8_t>((Source * W + Target * (255 - W) + 127) / 255);
}

} // namespace

TOverlay::TOverlay(const QImage& Image, double Opacity) {
    // ARGB32 holds straight, not premultiplied, alpha, read as one QRgb per pixel from each scan
    // line.
    const QImage image = Image.convertToFormat(QImage::Format_ARGB32);
    FWidth = image.width();
    FHeight = image.height();
    FPixels.resize(static_cast<size_t>(FWidth) * FHeight);
    for (int y = 0; y < FHeight; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < FWidth; ++x) {
            const QRgb rgb = line[x];
            // Row-major at y * FWidth + x, matching At; the weight is the image's alpha scaled by
            // Opacity.
            FPixels[static_cast<size_t>(y) * FWidth + x] = {
                static_cast<uint8_t>(qRed(rgb)), static_cast<uint8_t>(qGreen(rgb)),
                static_cast<uint8_t>(qBlue(rgb)), Clamp8(qAlpha(rgb) * Opacity)};
        }
    }
}

bool TOverlay::Supports(int PixFmt) {
    return LayoutOf(PixFmt).Kind != lkNone;
}

bool TOverlay::Blend(FrameHookPicture* Picture, int PixFmt, int PictureWidth, int PictureHeight, int X,
                     int Y) const {
    const TLayout layout = LayoutOf(PixFmt);
    // A null picture and an unsupported format both return false without touching anything.
    if (layout.Kind == lkNone || !Picture) return false;
    // The part of the picture the image covers.
    const int left = std::max(X, 0), top = std::max(Y, 0);
    const int right = std::min(X + FWidth, PictureWidth), bottom = std::min(Y + FHeight, PictureHeight);
    // No overlap still counts as success, since the format is supported.
    if (left >= right || top >= bottom) return true;

    if (layout.Kind == lkPackedRGB) {
        for (int py = top; py < bottom; ++py) {
            uint8_t* line = Picture->data[0] + static_cast<ptrdiff_t>(py) * Picture->linesize[0];
            for (int px = left; px < right; ++px) {
                // px - X and py - Y stay inside the image because the loops are clipped to the
                // covered rectangle.
                const TPixel& s = At(px - X, py - Y);
                // Weight-0 pixels are skipped, which keeps those bytes exactly unchanged.
                if (s.W == 0) continue;
                // Only the R, G and B bytes are written; the alpha or padding byte of four-byte
                // formats is left as it is.
                uint8_t* d = line + px * layout.Step;
                d[layout.R] = Mix(s.R, d[layout.R], s.W);
                d[layout.G] = Mix(s.G, d[layout.G], s.W);
                d[layout.B] = Mix(s.B, d[layout.B], s.W);
            }
        }
        return true;
    }

    // Luma, or the only plane of grey, has one byte per pixel in plane 0.
    for (int py = top; py < bottom; ++py) {
        uint8_t* line = Picture->data[0] + static_cast<ptrdiff_t>(py) * Picture->linesize[0];
        for (int px = left; px < right; ++px) {
            const TPixel& s = At(px - X, py - Y);
            if (s.W != 0) line[px] = Mix(LumaOf(s.R, s.G, s.B, layout.FullRange), line[px], s.W);
        }
    }
    if (layout.Kind == lkGray) return true;

    // Chroma: only the samples whose whole block of picture pixels lies inside the covered part.
    const int blockW = 1 << layout.ShiftW, blockH = 1 << layout.ShiftH;
    // Rounding up drops chroma samples whose block starts left of or above the covered part:
    // ShiftW 1 and left 5 give cLeft 3, the block of pixels 6 and 7; the loop conditions below
    // likewise stop before a block that would pass right or bottom.
    const int cLeft = (left + blockW - 1) >> layout.ShiftW, cTop = (top + blockH - 1) >> layout.ShiftH;
    for (int cy = cTop; ((cy + 1) << layout.ShiftH) <= bottom; ++cy) {
        uint8_t* cbLine = Picture->data[1] + static_cast<ptrdiff_t>(cy) * Picture->linesize[1];
        uint8_t* crLine = Picture->data[2] + static_cast<ptrdiff_t>(cy) * Picture->linesize[2];
        for (int cx = cLeft; ((cx + 1) << layout.ShiftW) <= right; ++cx) {
            int sumW = 0, sumCb = 0, sumCr = 0;
            for (int by = 0; by < blockH; ++by)
                for (int bx = 0; bx < blockW; ++bx) {
                    // Every pixel of a kept block lies inside the covered rectangle, so this
                    // lookup stays inside the image.
                    const TPixel& s = At((cx << layout.ShiftW) + bx - X, (cy << layout.ShiftH) + by - Y);
                    sumW += s.W;
                    sumCb += s.W * CbOf(s.R, s.G, s.B, layout.FullRange);
                    sumCr += s.W * CrOf(s.R, s.G, s.B, layout.FullRange);
                }
            if (sumW == 0) continue;
            // full is the weight of a block covered entirely at 255, 1020 for 2×2 blocks; pixels
            // with weight 0 add nothing, so a block half covered at full weight moves chroma
            // halfway, rounded by full / 2.
            const int full = 255 * blockW * blockH;
            cbLine[cx] = static_cast<uint8_t>((sumCb + cbLine[cx] * (full - sumW) + full / 2) / full);
            crLine[cx] = static_cast<uint8_t>((sumCr + crLine[cx] * (full - sumW) + full / 2) / full);
        }
    }
    return true;
}

} // namespace hooks
