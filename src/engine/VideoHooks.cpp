// The application's video hooks and the preview bitmaps: a picture becomes an RGB bitmap through a
// frame converter at the hook depth, the handler may draw into it, and the bitmap goes back into the
// picture before it is encoded.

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
    if (!VideoInputHookEntry) return false;
    return CallVideoHook(VideoInputHookEntry, HookConverter(FHookConverter), Picture, PTS,
                         static_cast<int32_t>(Ist.DecodedPictures));
}

bool TCustomFFmpeg::CallVideoOutputHook(TOutputStream& /*Ost*/, AVFrame* Picture, int64_t PTS,
                                        int32_t FrameNumber) {
    if (!VideoOutputHookEntry) return false;
    return CallVideoHook(VideoOutputHookEntry, HookConverter(FPreviewConverter), Picture, PTS, FrameNumber);
}

void TCustomFFmpeg::ShowPreview(AVFrame* Picture, bool BitmapMade, int64_t PTS, int32_t FrameNumber) {
    // The flags are read under the preview lock, the bitmap is made and handed out without it: the
    // handler may wait for the main thread, which may be changing the flags.
    int32_t flags = 0;
    bool changed = false;
    {
        std::lock_guard Guard(PreviewLock());
        flags = FPreviewFlags;
        changed = FPreviewFlagsChanged;
        FPreviewFlagsChanged = false;
    }
    // Bit 0, the preview window, is shown by the previewer.
    if (!(flags & 2) || !PreviewBitmapEntry) return;
    const int64_t now = Now();
    if (FLastPreviewTime != AV_NOPTS_VALUE && now - FLastPreviewTime <= PreviewInterval) return;
    FLastPreviewTime = now;
    TFormatConverter& converter = HookConverter(FPreviewConverter);
    if ((!BitmapMade || changed) && !converter.ToRGB(Picture, true)) {
        LogMessage(this, llError, converter.LastErrorMessage());
        std::lock_guard Guard(PreviewLock());
        FPreviewFlags = FPreviewFlags & ~2;
        return;
    }
    PreviewBitmapEntry(this, &converter.Bitmap(), PTS, FrameNumber);
}
