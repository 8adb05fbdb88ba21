// libtimecode: burns the picture's time ("HH:MM:SS.mmm", "N/A" when unknown) into every picture, in
// white on a dark box.
//
//   -x X -y Y    the box's top-left corner (default 16 -16: bottom left, 16 pixels in); a negative
//                value puts the box's right (bottom) edge that many pixels in from the picture's edge
//   -s SIZE      the text's height in pixels, 6 to 200 (default 20)
//   -a OPACITY   the text's opacity, 0 to 1 (default 1)
//   -b OPACITY   the box's opacity, 0 to 1 (default 0.5)
//
// Example: -vhook "hooks/libtimecode.so|-s|24|-y|-24"
// The text is set in the system's monospace font (fontconfig finds it, FreeType draws it); the hook
// needs nothing of its host.

#include "HookSupport.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr const char* HookName = "timecode";
// Every character TimeText can produce; Render leaves a blank cell for any other.
constexpr const char* Characters = "0123456789:.-N/A";

// Per-task state made by Configure and only read by Process apart from Warned; all glyph cells
// share CellWidth × CellHeight, so a box's size depends only on the text's character count.
struct TTimecode {
    int X = 16;
    int Y = -16;
    int Padding = 0;
    int CellWidth = 0, CellHeight = 0;
    // Box opacity as 0..255; Configure always overwrites it, and the default equals what -b 0.5
    // gives.
    uint8_t BoxAlpha = 128;
    std::map<char, std::vector<uint8_t>> Glyphs; // one cell of coverage (0..255) each
    // exchange lets only the first unsupported picture log a warning.
    std::atomic<bool> Warned{false};
};

std::string TimeText(int64_t Pts) {
    if (Pts == FRAMEHOOK_NOPTS) return "N/A";
    const bool negative = Pts < 0;
    // Negating as unsigned cannot overflow, and INT64_MIN never gets here as it equals
    // FRAMEHOOK_NOPTS; microseconds truncate to milliseconds.
    const uint64_t ms = (negative ? -static_cast<uint64_t>(Pts) : static_cast<uint64_t>(Pts)) / 1000;
    char text[48];
    // Example: 3723004000 µs is 3723004 ms, printed "01:02:03.004"; hours are not wrapped, so 100
    // hours or more print three digits.
    std::snprintf(text, sizeof text, "%s%02" PRIu64 ":%02" PRIu64 ":%02" PRIu64 ".%03" PRIu64,
                  negative ? "-" : "", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
    return text;
}

// The file of the system's monospace font, or empty.
std::string MonospaceFontFile(int& Index) {
    static std::mutex lock; // one caller of fontconfig at a time
    std::lock_guard Guard(lock);
    if (!FcInit()) return {};
    std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(
        FcNameParse(reinterpret_cast<const FcChar8*>("monospace")), FcPatternDestroy);
    if (!pattern) return {};
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> match(
        FcFontMatch(nullptr, pattern.get(), &result), FcPatternDestroy);
    FcChar8* file = nullptr;
    if (!match || FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch) return {};
    // FC_INDEX selects the face inside a font collection; a match without one uses face 0.
    if (FcPatternGetInteger(match.get(), FC_INDEX, 0, &Index) != FcResultMatch) Index = 0;
    // The text is copied into the returned string before match is destroyed, since FC_FILE points
    // into the matched pattern.
    return reinterpret_cast<const char*>(file);
}

// Draws the characters into cells of one size; false with the reason.
bool MakeGlyphs(TTimecode& Timecode, int Size, double TextOpacity, std::string& Reason) {
    int index = 0;
    const std::string file = MonospaceFontFile(index);
    if (file.empty()) {
        Reason = "no monospace font found";
        return false;
    }
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        Reason = "the font engine does not start";
        return false;
    }
    // Guards release in reverse order, so on every later return the face is closed before the
    // library.
    std::unique_ptr<FT_LibraryRec_, decltype(&FT_Done_FreeType)> libraryGuard(library, FT_Done_FreeType);
    FT_Face face = nullptr;
    if (FT_New_Face(library, file.c_str(), index, &face) != 0 || FT_Set_Pixel_Sizes(face, 0, Size) != 0) {
        Reason = "cannot use the font " + file;
        // faceGuard does not exist yet, so a face opened before FT_Set_Pixel_Sizes failed is
        // closed here.
        if (face) FT_Done_Face(face);
        return false;
    }
    std::unique_ptr<FT_FaceRec_, decltype(&FT_Done_Face)> faceGuard(face, FT_Done_Face);
    // FreeType metrics are 26.6 fixed point, so >> 6 gives whole pixels; the descender is
    // negative, so ascender 15 and descender -5 give a cell 20 high.
    const int ascender = static_cast<int>(face->size->metrics.ascender >> 6);
    Timecode.CellHeight = ascender - static_cast<int>(face->size->metrics.descender >> 6);
    // The cell is as wide as the widest advance among the characters, so every character takes the
    // same width; characters that fail to load are left out of the measure.
    for (const char* c = Characters; *c; ++c)
        if (FT_Load_Char(face, static_cast<FT_ULong>(*c), FT_LOAD_DEFAULT) == 0)
            Timecode.CellWidth = std::max(Timecode.CellWidth, static_cast<int>(face->glyph->advance.x >> 6));
    if (Timecode.CellWidth <= 0 || Timecode.CellHeight <= 0) {
        Reason = "the font " + file + " has no digits";
        return false;
    }
    for (const char* c = Characters; *c; ++c) {
        std::vector<uint8_t> cell(static_cast<size_t>(Timecode.CellWidth) * Timecode.CellHeight, 0);
        if (FT_Load_Char(face, static_cast<FT_ULong>(*c), FT_LOAD_RENDER) == 0) {
            const FT_Bitmap& bitmap = face->glyph->bitmap;
            // Row ascender of the cell is the baseline and bitmap_top counts up from it, so top is
            // the glyph's first row in the cell.
            const int left = face->glyph->bitmap_left, top = ascender - face->glyph->bitmap_top;
            for (int y = 0; y < static_cast<int>(bitmap.rows); ++y)
                for (int x = 0; x < static_cast<int>(bitmap.width); ++x) {
                    const int cx = left + x, cy = top + y;
                    // Ink outside the cell, such as past the advance or below the descender, is
                    // cut off.
                    if (cx < 0 || cy < 0 || cx >= Timecode.CellWidth || cy >= Timecode.CellHeight) continue;
                    const uint8_t coverage = bitmap.buffer[y * bitmap.pitch + x];
                    cell[static_cast<size_t>(cy) * Timecode.CellWidth + cx] =
                        static_cast<uint8_t>(coverage * TextOpacity + 0.5);
                }
        }
        // A character that fails to render still gets a blank cell.
        Timecode.Glyphs[*c] = std::move(cell);
    }
    // Size 20 gives 5 pixels of box around the text; sizes below 8 get the minimum of 2.
    Timecode.Padding = std::max(2, Size / 4);
    return true;
}

// The box with the text of a time: white text over the box's black, as straight RGBA.
QImage Render(const TTimecode& Timecode, const std::string& Text) {
    const int pad = Timecode.Padding;
    // Example: "01:02:03.004" has 12 characters; with cell width 12 and padding 5 the box is 154
    // pixels wide.
    QImage box(static_cast<int>(Text.size()) * Timecode.CellWidth + 2 * pad, Timecode.CellHeight + 2 * pad,
               QImage::Format_ARGB32);
    box.fill(qRgba(0, 0, 0, Timecode.BoxAlpha));
    for (size_t k = 0; k < Text.size(); ++k) {
        const auto glyph = Timecode.Glyphs.find(Text[k]);
        if (glyph == Timecode.Glyphs.end()) continue;
        for (int y = 0; y < Timecode.CellHeight; ++y) {
            auto* line = reinterpret_cast<QRgb*>(box.scanLine(pad + y)) + pad + k * Timecode.CellWidth;
            for (int x = 0; x < Timecode.CellWidth; ++x) {
                const int a = glyph->second[static_cast<size_t>(y) * Timecode.CellWidth + x];
                if (a == 0) continue;
                // Straight-alpha "over" of white text on the black box: alpha is the combined
                // coverage and white the text's share of it. Example: a 128 with box alpha 128
                // gives alpha 191 and white 170.
                const int alpha = a + Timecode.BoxAlpha * (255 - a) / 255;
                const int white = alpha ? 255 * a / alpha : 0;
                line[x] = qRgba(white, white, white, alpha);
            }
        }
    }
    return box;
}

bool ParseOpacity(const char* Value, double& Opacity) {
    // Both ends are allowed; non-numbers, NaN and infinities already fail in ParseDouble.
    return hooks::ParseDouble(Value, Opacity) && Opacity >= 0 && Opacity <= 1;
}

} // namespace

HOOK_EXPORT int Configure(void** Context, int argc, char* argv[]) {
    // Owned by the unique_ptr until success, so every error return frees it and leaves *Context
    // unset.
    auto timecode = std::make_unique<TTimecode>();
    int size = 20;
    double textOpacity = 1.0, boxOpacity = 0.5;
    // Switches come in pairs with their values; a repeated switch overrides the earlier value.
    for (int k = 1; k < argc; ++k) {
        const char* arg = argv[k];
        const char* known[] = {"-x", "-y", "-s", "-a", "-b"};
        if (std::none_of(std::begin(known), std::end(known),
                         [&](const char* s) { return !std::strcmp(s, arg); })) {
            hooks::HookLog(HookName,
                           "unknown switch \"%s\" (use -x X, -y Y, -s SIZE, -a OPACITY, -b OPACITY)", arg);
            return 1;
        }
        if (k + 1 >= argc) {
            hooks::HookLog(HookName, "%s needs a value", arg);
            return 1;
        }
        const char* value = argv[++k];
        bool ok = true;
        // -x and -y take any whole number in ParseInt's range and -s only 6..200; the final branch
        // can only be -b because unknown switches were already refused.
        if (!std::strcmp(arg, "-x"))
            ok = hooks::ParseInt(value, timecode->X);
        else if (!std::strcmp(arg, "-y"))
            ok = hooks::ParseInt(value, timecode->Y);
        else if (!std::strcmp(arg, "-s"))
            ok = hooks::ParseInt(value, size) && size >= 6 && size <= 200;
        else if (!std::strcmp(arg, "-a"))
            ok = ParseOpacity(value, textOpacity);
        else
            ok = ParseOpacity(value, boxOpacity);
        if (!ok) {
            hooks::HookLog(HookName, "bad value \"%s\" for %s (%s)", value, arg,
                           !std::strcmp(arg, "-s")                              ? "6 to 200 pixels"
                           : !std::strcmp(arg, "-a") || !std::strcmp(arg, "-b") ? "0 to 1"
                                                                                : "whole pixels");
            return 1;
        }
    }
    // Rounds to 0..255: 0.5 gives 128 and 1 gives 255.
    timecode->BoxAlpha = static_cast<uint8_t>(boxOpacity * 255 + 0.5);
    std::string reason;
    // The glyphs are drawn once per task here; each picture only composes them.
    if (!MakeGlyphs(*timecode, size, textOpacity, reason)) {
        hooks::HookLog(HookName, "cannot draw text: %s", reason.c_str());
        return 1;
    }
    *Context = timecode.release();
    return 0;
}

HOOK_EXPORT void Process(void* Context, FrameHookPicture* Picture, int PixFmt, int Width, int Height,
                         int64_t Pts) {
    auto* timecode = static_cast<TTimecode*>(Context);
    // A null context makes the call do nothing.
    if (!timecode) return;
    // Checked before Render so an unsupported format costs no image work.
    if (!hooks::TOverlay::Supports(PixFmt)) {
        if (!timecode->Warned.exchange(true))
            hooks::HookLog(HookName, "pictures of pixel format %d pass unchanged (not supported)", PixFmt);
        return;
    }
    // Opacity 1 because text and box opacity are already in the glyph coverage and BoxAlpha; the
    // box is rebuilt for every picture from its time.
    const hooks::TOverlay overlay(Render(*timecode, TimeText(Pts)), 1.0);
    // The box's width follows the text length, so with a negative X its left edge moves when "N/A"
    // gives way to a time. Example: Y -16, height 576 and a box 30 high give top 530.
    overlay.Blend(Picture, PixFmt, Width, Height, hooks::PlaceImage(timecode->X, Width, overlay.Width()),
                  hooks::PlaceImage(timecode->Y, Height, overlay.Height()));
}

HOOK_EXPORT void Release(void* Context) {
    // Deleting a null context does nothing.
    delete static_cast<TTimecode*>(Context);
}
