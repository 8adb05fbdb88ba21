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
// The text is drawn with the program's fixed-width font, so the hook needs the program's graphical
// application object (it is there whenever the ripper runs).

#include "HookSupport.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr const char* HookName = "timecode";
constexpr const char* Characters = "0123456789:.N/A";

struct TTimecode {
    int X = 16;
    int Y = -16;
    int Padding = 0;
    double BoxOpacity = 0.5;
    QSize Cell;
    std::map<char, QImage> Glyphs; // white on transparent, one cell each
    std::atomic<bool> Warned{false};
};

std::string TimeText(int64_t Pts) {
    if (Pts == FRAMEHOOK_NOPTS) return "N/A";
    const bool negative = Pts < 0;
    const uint64_t ms = (negative ? -static_cast<uint64_t>(Pts) : static_cast<uint64_t>(Pts)) / 1000;
    char text[48];
    std::snprintf(text, sizeof text, "%s%02" PRIu64 ":%02" PRIu64 ":%02" PRIu64 ".%03" PRIu64,
                  negative ? "-" : "", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
    return text;
}

void MakeGlyphs(TTimecode& Timecode, int Size, double TextOpacity) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(Size);
    font.setStyleStrategy(QFont::PreferAntialias);
    const QFontMetrics metrics(font);
    int width = 0;
    for (const char* c = Characters; *c; ++c)
        width = std::max(width, metrics.horizontalAdvance(QChar(*c)));
    Timecode.Cell = QSize(width, metrics.height());
    Timecode.Padding = std::max(2, Size / 4);
    for (const char* c = Characters; *c; ++c) {
        QImage glyph(Timecode.Cell, QImage::Format_ARGB32_Premultiplied);
        glyph.fill(Qt::transparent);
        QPainter painter(&glyph);
        painter.setFont(font);
        painter.setOpacity(TextOpacity);
        painter.setPen(Qt::white);
        painter.drawText(QRect(QPoint(0, 0), Timecode.Cell), Qt::AlignCenter, QString(QChar(*c)));
        painter.end();
        Timecode.Glyphs[*c] = glyph;
    }
}

// The box with the text of a time.
QImage Render(const TTimecode& Timecode, const std::string& Text) {
    const int pad = Timecode.Padding;
    QImage box(static_cast<int>(Text.size()) * Timecode.Cell.width() + 2 * pad,
               Timecode.Cell.height() + 2 * pad, QImage::Format_ARGB32_Premultiplied);
    box.fill(QColor(0, 0, 0, static_cast<int>(Timecode.BoxOpacity * 255 + 0.5)));
    QPainter painter(&box);
    int x = pad;
    for (const char c : Text) {
        if (auto glyph = Timecode.Glyphs.find(c); glyph != Timecode.Glyphs.end())
            painter.drawImage(x, pad, glyph->second);
        x += Timecode.Cell.width();
    }
    return box;
}

bool ParseOpacity(const char* Value, double& Opacity) {
    return hooks::ParseDouble(Value, Opacity) && Opacity >= 0 && Opacity <= 1;
}

} // namespace

HOOK_EXPORT int Configure(void** Context, int argc, char* argv[]) {
    auto timecode = std::make_unique<TTimecode>();
    int size = 20;
    double textOpacity = 1.0;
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
        if (!std::strcmp(arg, "-x"))
            ok = hooks::ParseInt(value, timecode->X);
        else if (!std::strcmp(arg, "-y"))
            ok = hooks::ParseInt(value, timecode->Y);
        else if (!std::strcmp(arg, "-s"))
            ok = hooks::ParseInt(value, size) && size >= 6 && size <= 200;
        else if (!std::strcmp(arg, "-a"))
            ok = ParseOpacity(value, textOpacity);
        else
            ok = ParseOpacity(value, timecode->BoxOpacity);
        if (!ok) {
            hooks::HookLog(HookName, "bad value \"%s\" for %s (%s)", value, arg,
                           !std::strcmp(arg, "-s")                              ? "6 to 200 pixels"
                           : !std::strcmp(arg, "-a") || !std::strcmp(arg, "-b") ? "0 to 1"
                                                                                : "whole pixels");
            return 1;
        }
    }
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        hooks::HookLog(HookName, "cannot draw text: the program has no graphical application object");
        return 1;
    }
    MakeGlyphs(*timecode, size, textOpacity);
    *Context = timecode.release();
    return 0;
}

HOOK_EXPORT void Process(void* Context, FrameHookPicture* Picture, int PixFmt, int Width, int Height,
                         int64_t Pts) {
    auto* timecode = static_cast<TTimecode*>(Context);
    if (!timecode) return;
    if (!hooks::TOverlay::Supports(PixFmt)) {
        if (!timecode->Warned.exchange(true))
            hooks::HookLog(HookName, "pictures of pixel format %d pass unchanged (not supported)", PixFmt);
        return;
    }
    const hooks::TOverlay overlay(Render(*timecode, TimeText(Pts)), 1.0);
    overlay.Blend(Picture, PixFmt, Width, Height, hooks::PlaceImage(timecode->X, Width, overlay.Width()),
                  hooks::PlaceImage(timecode->Y, Height, overlay.Height()));
}

HOOK_EXPORT void Release(void* Context) {
    delete static_cast<TTimecode*>(Context);
}
