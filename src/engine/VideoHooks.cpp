// The application's video hooks, the frame-hook chain ("vhook") and the preview: for a hook a picture
// becomes an RGB bitmap through a frame converter at the hook depth, the handler may draw into it, and
// the bitmap goes back into the picture before it is encoded; the preview shows the bitmap to the
// application or in the preview window.

#include "engine/VideoHooks.h"
#include "mediainfo/FFUtils.h"
#include "runtime/FFLoad.h"
#include "runtime/FFLog.h"
#include "runtime/StrFormat.h"
#include "runtime/Threads.h"

#include <chrono>
#include <exception>
#include <stdexcept>
#include <thread>

// Guards every engine's PreviewFlags changes against the video output path.
std::mutex& PreviewLock() {
    static std::mutex lock;
    return lock;
}

TVideoHooks::TVideoHooks(const TVideoHookSources& Sources) : FSources(Sources) {}

TVideoHooks::~TVideoHooks() = default;

void TVideoHooks::SetPreviewFlags(int32_t Value) {
    // A task's thread holds the lock while the main thread paints its preview: a main thread serves
    // its events while it waits for the lock.
    std::unique_lock Guard(PreviewLock(), std::defer_lock);
    if (IsMainThread()) {
        while (!Guard.try_lock()) {
            ProcessPendingMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    } else {
        Guard.lock();
    }
    FPreviewFlags = Value;
    FPreviewFlagsChanged = true;
    // Clearing bit 0 closes the preview window; setting it again makes a fresh one on the next frame.
    if (!(Value & 1)) FPreviewWindow.reset();
}

void TVideoHooks::SetBitsPerPixel(int32_t Value) {
    // The depths of the frame converters' bitmaps.
    if (Value != 8 && Value != 15 && Value != 16 && Value != 24 && Value != 32)
        throw std::invalid_argument(runtime::StrFormat("Invalid BitsPixel %d", Value));
    FBitsPerPixel = Value;
}

int TVideoHooks::AddFrameHook(const std::vector<std::string>& Args) {
    return FrameHookAdd(FFrameHooks, Args);
}

void TVideoHooks::Release() {
    FrameHookRelease(FFrameHooks);
    // The hooks' bitmaps and the preview window.
    FHookConverter.reset();
    std::lock_guard Guard(PreviewLock());
    FPreviewConverter.reset();
    FPreviewWindow.reset();
}

TFormatConverter& TVideoHooks::Converter(std::unique_ptr<TFormatConverter>& Slot) {
    if (!Slot) Slot = std::make_unique<TFormatConverter>();
    if (Slot->BitsPixel() != FBitsPerPixel) Slot->SetBitsPixel(FBitsPerPixel);
    return *Slot;
}

bool TVideoHooks::CallHook(TVideoHookEntry& Entry, TFormatConverter& Converter, AVFrame* Picture, int64_t PTS,
                           int32_t FrameNumber) {
    TCustomFFmpeg* sender = FSources.Sender;
    if (!Converter.ToRGB(Picture, true)) {
        LogMessage(sender, llError, Converter.LastErrorMessage());
        Entry = nullptr;
        return false;
    }
    bool update = true;
    bool stopHook = false;
    try {
        Entry(sender, &Converter.Bitmap(), &stopHook, &update, PTS, FrameNumber);
    } catch (const std::exception& e) {
        LogMessage(sender, llError, std::string("Error occurs VideoHook event: ") + e.what());
        update = false;
    }
    if (update) {
        // The picture may share its planes with the decoder's reference pictures: it gets planes of
        // its own before the bitmap is written into it.
        Converter.BitmapToPicture();
        if (FF.av_frame_make_writable(Picture) < 0) {
            LogMessage(sender, llError, "Cannot write the hook's bitmap into the picture.");
            stopHook = true;
        } else if (!Converter.FromRGB(Picture)) {
            LogMessage(sender, llError, Converter.LastErrorMessage());
            stopHook = true;
        }
    }
    if (stopHook) Entry = nullptr;
    // A bitmap the handler changed without writing it back no longer shows the picture.
    return update || FPreviewFlags == 0;
}

bool TVideoHooks::CallInputHook(AVFrame* Picture, int64_t PTS, int32_t FrameNumber) {
    if (FSources.InputHook)
        return CallHook(FSources.InputHook, Converter(FHookConverter), Picture, PTS, FrameNumber);
    if (FFrameHooks.Empty()) return false;
    // The frame hooks change the picture in place: it must not share its planes with the decoder's.
    if (FF.av_frame_make_writable(Picture) < 0) {
        LogMessage(FSources.Sender, llError, "hook buf malloc error.");
        return false;
    }
    FrameHookProcess(FFrameHooks, Picture, PTS);
    return false;
}

bool TVideoHooks::CallOutputHook(AVFrame* Picture, int64_t PTS, int32_t FrameNumber) {
    if (!FSources.OutputHook) return false;
    return CallHook(FSources.OutputHook, Converter(FPreviewConverter), Picture, PTS, FrameNumber);
}

void TVideoHooks::ShowPreview(AVFrame* Picture, bool BitmapMade, int64_t PTS, int32_t FrameNumber) {
    // The flags are read under the preview lock, the application's bitmap is made and handed out
    // without it: the handler may wait for the main thread, which may be changing the flags.
    int32_t flags = 0;
    bool changed = false;
    {
        std::lock_guard Guard(PreviewLock());
        flags = FPreviewFlags;
        changed = FPreviewFlagsChanged;
        FPreviewFlagsChanged = false;
    }
    // Bit 1, bitmaps for the application, before bit 0, the preview window.
    const bool toBitmap = (flags & 2) && FSources.PreviewBitmap;
    const bool toWindow = !toBitmap && (flags & 1) && FSources.PreviewWindowFactory;
    if (!toBitmap && !toWindow) return;
    const int64_t now = FSources.Now();
    if (FLastPreviewTime != AV_NOPTS_VALUE && now - FLastPreviewTime <= FSources.PreviewInterval) return;
    FLastPreviewTime = now;
    const bool bitmapReady = BitmapMade && !changed;
    if (toWindow) {
        ShowInPreviewWindow(bitmapReady, Picture, PTS, FrameNumber);
        return;
    }
    TFormatConverter& converter = Converter(FPreviewConverter);
    if (!bitmapReady && !converter.ToRGB(Picture, true)) {
        LogMessage(FSources.Sender, llError, converter.LastErrorMessage());
        std::lock_guard Guard(PreviewLock());
        FPreviewFlags = FPreviewFlags & ~2;
        return;
    }
    FSources.PreviewBitmap(FSources.Sender, &converter.Bitmap(), PTS, FrameNumber);
}

void TVideoHooks::ShowInPreviewWindow(bool BitmapReady, AVFrame* Picture, int64_t PTS, int32_t FrameNumber) {
    std::lock_guard Guard(PreviewLock());
    if (!(FPreviewFlags & 1)) return; // switched off meanwhile
    TFormatConverter& converter = Converter(FPreviewConverter);
    bool open = BitmapReady || converter.ToRGB(Picture, true);
    if (!open) {
        LogMessage(FSources.Sender, llError, converter.LastErrorMessage());
    } else {
        if (!FPreviewWindow) FPreviewWindow = FSources.PreviewWindowFactory();
        open = FPreviewWindow->ShowFrame(&converter.Bitmap(), FrameNumber, PTS);
    }
    if (!open) {
        FPreviewFlags = FPreviewFlags & ~1;
        FPreviewWindow.reset();
    }
}
