// The application's video hooks, the frame-hook chain ("vhook") and the preview: for a hook a picture
// becomes an RGB bitmap through a frame converter at the hook depth, the handler may draw into it, and
// the bitmap goes back into the picture before it is encoded; the preview shows the bitmap to the
// application or in the preview window.

#include "engine/FFmpeg.h"
#include "mediainfo/FFUtils.h"
#include "runtime/FFLoad.h"
#include "runtime/FFLog.h"

TFormatConverter& TCustomFFmpeg::HookConverter(std::unique_ptr<TFormatConverter>& Slot) {
    if (!Slot) Slot = std::make_unique<TFormatConverter>();
    if (Slot->BitsPixel() != FHookBitsPerPixel) Slot->SetBitsPixel(FHookBitsPerPixel);
    return *Slot;
}

bool TCustomFFmpeg::CallVideoHook(TVideoHookEntry& Entry, TFormatConverter& Converter, AVFrame* Picture,
                                  int64_t PTS, int32_t FrameNumber) {
    if (!Converter.ToRGB(Picture, true)) {
        LogMessage(this, llError, Converter.LastErrorMessage());
        Entry = nullptr;
        return false;
    }
    bool update = true;
    bool stopHook = false;
    try {
        Entry(this, &Converter.Bitmap(), &stopHook, &update, PTS, FrameNumber);
    } catch (const std::exception& e) {
        LogMessage(this, llError, std::string("Error occurs VideoHook event: ") + e.what());
        update = false;
    }
    if (update) {
        // The picture may share its planes with the decoder's reference pictures: it gets planes of
        // its own before the bitmap is written into it.
        Converter.BitmapToPicture();
        if (FF.av_frame_make_writable(Picture) < 0) {
            LogMessage(this, llError, "Cannot write the hook's bitmap into the picture.");
            stopHook = true;
        } else if (!Converter.FromRGB(Picture)) {
            LogMessage(this, llError, Converter.LastErrorMessage());
            stopHook = true;
        }
    }
    if (stopHook) Entry = nullptr;
    // A bitmap the handler changed without writing it back no longer shows the picture.
    return update || FPreviewFlags == 0;
}

bool TCustomFFmpeg::CallVideoInputHook(TInputStream& Ist, AVFrame* Picture, int64_t PTS) {
    if (VideoInputHookEntry)
        return CallVideoHook(VideoInputHookEntry, HookConverter(FHookConverter), Picture, PTS,
                             static_cast<int32_t>(Ist.DecodedPictures));
    if (FFrameHooks.Empty()) return false;
    // The frame hooks change the picture in place: it must not share its planes with the decoder's.
    if (FF.av_frame_make_writable(Picture) < 0) {
        LogMessage(this, llError, "hook buf malloc error.");
        return false;
    }
    FrameHookProcess(FFrameHooks, Picture, PTS);
    return false;
}

bool TCustomFFmpeg::CallVideoOutputHook(TOutputStream& /*Ost*/, AVFrame* Picture, int64_t PTS,
                                        int32_t FrameNumber) {
    if (!VideoOutputHookEntry) return false;
    return CallVideoHook(VideoOutputHookEntry, HookConverter(FPreviewConverter), Picture, PTS, FrameNumber);
}

void TCustomFFmpeg::ShowPreview(AVFrame* Picture, bool BitmapMade, int64_t PTS, int32_t FrameNumber) {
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
    const bool toBitmap = (flags & 2) && PreviewBitmapEntry;
    const bool toWindow = !toBitmap && (flags & 1) && PreviewWindowFactory;
    if (!toBitmap && !toWindow) return;
    const int64_t now = Now();
    if (FLastPreviewTime != AV_NOPTS_VALUE && now - FLastPreviewTime <= PreviewInterval) return;
    FLastPreviewTime = now;
    const bool bitmapReady = BitmapMade && !changed;
    if (toWindow) {
        ShowInPreviewWindow(bitmapReady, Picture, PTS, FrameNumber);
        return;
    }
    TFormatConverter& converter = HookConverter(FPreviewConverter);
    if (!bitmapReady && !converter.ToRGB(Picture, true)) {
        LogMessage(this, llError, converter.LastErrorMessage());
        std::lock_guard Guard(PreviewLock());
        FPreviewFlags = FPreviewFlags & ~2;
        return;
    }
    PreviewBitmapEntry(this, &converter.Bitmap(), PTS, FrameNumber);
}

void TCustomFFmpeg::ShowInPreviewWindow(bool BitmapReady, AVFrame* Picture, int64_t PTS,
                                        int32_t FrameNumber) {
    std::lock_guard Guard(PreviewLock());
    if (!(FPreviewFlags & 1)) return; // switched off meanwhile
    TFormatConverter& converter = HookConverter(FPreviewConverter);
    bool open = BitmapReady || converter.ToRGB(Picture, true);
    if (!open) {
        LogMessage(this, llError, converter.LastErrorMessage());
    } else {
        if (!FPreviewWindow) FPreviewWindow = PreviewWindowFactory();
        open = FPreviewWindow->ShowFrame(&converter.Bitmap(), FrameNumber, PTS);
    }
    if (!open) {
        FPreviewFlags = FPreviewFlags & ~1;
        FPreviewWindow.reset();
    }
}
