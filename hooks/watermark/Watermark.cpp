// libwatermark: lays an image (PNG or JPEG, with its alpha channel) over every picture.
//
//   -f FILE      the image (required)
//   -x X -y Y    the image's top-left corner in the picture (default 0 0); a negative value puts the
//                image's right (bottom) edge that many pixels in from the picture's right (bottom) edge
//   -a OPACITY   0 (invisible) to 1 (as the image's alpha says), default 1
//
// Example: -vhook "hooks/libwatermark.so|-f|logo.png|-x|-16|-y|16|-a|0.5"

#include "HookSupport.h"

#include <QFile>
#include <QImageReader>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr const char* HookName = "watermark";

struct TWatermark {
    hooks::TOverlay Overlay;
    int X = 0;
    int Y = 0;
    std::atomic<bool> Warned{false};
};

// The image of a file, or a null image with the reason.
QImage ReadImage(const char* FileName, std::string& Reason) {
    const QString name = QString::fromLocal8Bit(FileName);
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        Reason = file.errorString().toStdString();
        return {};
    }
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) Reason = reader.errorString().toStdString();
    return image;
}

} // namespace

HOOK_EXPORT int Configure(void** Context, int argc, char* argv[]) {
    const char* file = nullptr;
    int x = 0, y = 0;
    double opacity = 1.0;
    for (int k = 1; k < argc; ++k) {
        const char* arg = argv[k];
        const bool known = !std::strcmp(arg, "-f") || !std::strcmp(arg, "-x") || !std::strcmp(arg, "-y") ||
                           !std::strcmp(arg, "-a");
        if (!known) {
            hooks::HookLog(HookName, "unknown switch \"%s\" (use -f FILE, -x X, -y Y, -a OPACITY)", arg);
            return 1;
        }
        if (k + 1 >= argc) {
            hooks::HookLog(HookName, "%s needs a value", arg);
            return 1;
        }
        const char* value = argv[++k];
        if (!std::strcmp(arg, "-f")) {
            file = value;
        } else if (!std::strcmp(arg, "-a")) {
            if (!hooks::ParseDouble(value, opacity) || opacity < 0 || opacity > 1) {
                hooks::HookLog(HookName, "the opacity must be a number from 0 to 1, not \"%s\"", value);
                return 1;
            }
        } else if (!hooks::ParseInt(value, !std::strcmp(arg, "-x") ? x : y)) {
            hooks::HookLog(HookName, "%s needs a whole number of pixels, not \"%s\"", arg, value);
            return 1;
        }
    }
    if (!file) {
        hooks::HookLog(HookName, "no image given (-f FILE)");
        return 1;
    }
    std::string reason;
    const QImage image = ReadImage(file, reason);
    if (image.isNull()) {
        hooks::HookLog(HookName, "cannot read the image \"%s\": %s", file, reason.c_str());
        return 1;
    }
    auto watermark = std::make_unique<TWatermark>();
    watermark->Overlay = hooks::TOverlay(image, opacity);
    watermark->X = x;
    watermark->Y = y;
    *Context = watermark.release();
    return 0;
}

HOOK_EXPORT void Process(void* Context, FrameHookPicture* Picture, int PixFmt, int Width, int Height,
                         int64_t /*Pts*/) {
    auto* watermark = static_cast<TWatermark*>(Context);
    if (!watermark) return;
    const hooks::TOverlay& overlay = watermark->Overlay;
    const int left = hooks::PlaceImage(watermark->X, Width, overlay.Width());
    const int top = hooks::PlaceImage(watermark->Y, Height, overlay.Height());
    if (!overlay.Blend(Picture, PixFmt, Width, Height, left, top) && !watermark->Warned.exchange(true))
        hooks::HookLog(HookName, "pictures of pixel format %d pass unchanged (not supported)", PixFmt);
}

HOOK_EXPORT void Release(void* Context) {
    delete static_cast<TWatermark*>(Context);
}
