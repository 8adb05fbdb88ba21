#pragma once

// The application's video hooks, the frame-hook chain ("vhook") and the preview of one engine. A hook
// gets the picture as an RGB bitmap of the hook depth; what the handler leaves in it is written back
// into the picture unless it clears Update, and a handler that sets StopHook is not called again.
// Without an input hook the frame-hook chain works on the picture. The preview shows a bitmap to the
// application (bit 1 of the preview flags) or in the preview window (bit 0).

#include "engine/EngineEvents.h"
#include "engine/FrameHook.h"
#include "engine/PreviewWindow.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TFormatConverter;

// The process-wide lock that serialises showing previews with switching them.
std::mutex& PreviewLock();

// What the hooks and the preview take from the engine that owns them, read at each picture: the
// engine (the sender of the events and log lines), its callbacks (a hook that fails or asks to stop
// is cleared there), its preview interval and its clock.
struct TVideoHookSources {
    TCustomFFmpeg* Sender;
    TVideoHookEntry& InputHook;
    TVideoHookEntry& OutputHook;
    const TPreviewBitmapEntry& PreviewBitmap;
    const TPreviewWindowFactory& PreviewWindowFactory;
    const int64_t& PreviewInterval; // microseconds
    int64_t (*Now)();               // microseconds of a steady clock
};

class TVideoHooks {
public:
    explicit TVideoHooks(const TVideoHookSources& Sources);
    ~TVideoHooks();
    TVideoHooks(const TVideoHooks&) = delete;
    TVideoHooks& operator=(const TVideoHooks&) = delete;

    // The preview flags and whether they changed since the last preview; the preview path clears
    // the bit of what failed.
    const std::atomic<int32_t>& PreviewFlags() const { return FPreviewFlags; }
    bool PreviewFlagsChanged() const { return FPreviewFlagsChanged; }
    // Sets the flags under the preview lock; clearing bit 0 closes the preview window, setting it
    // again makes a fresh one on the next frame.
    void SetPreviewFlags(int32_t Value);
    // The depth of the bitmaps handed to the hooks and the preview: 8, 15, 16, 24 or 32 (anything
    // else raises std::invalid_argument).
    int32_t BitsPerPixel() const { return FBitsPerPixel; }
    void SetBitsPerPixel(int32_t Value);
    // Adds a hook to the frame-hook chain ("vhook"); the chain's result code.
    int AddFrameHook(const std::vector<std::string>& Args);

    // The input hook (or the frame-hook chain) on a decoded picture, the output hook on a picture
    // about to be encoded. The result: the preview converter's bitmap shows the picture as it now is.
    bool CallInputHook(AVFrame* Picture, int64_t PTS, int32_t FrameNumber);
    bool CallOutputHook(AVFrame* Picture, int64_t PTS, int32_t FrameNumber);
    // At most one preview per preview interval: a bitmap for the application (bit 1) or a frame in
    // the preview window (bit 0); BitmapMade: the output hook's bitmap serves.
    void ShowPreview(AVFrame* Picture, bool BitmapMade, int64_t PTS, int32_t FrameNumber);
    // Releases the frame-hook chain, the hooks' bitmaps and the preview window.
    void Release();

private:
    bool CallHook(TVideoHookEntry& Entry, TFormatConverter& Converter, AVFrame* Picture, int64_t PTS,
                  int32_t FrameNumber);
    // A converter of the slot at the current hook depth (made on first use).
    TFormatConverter& Converter(std::unique_ptr<TFormatConverter>& Slot);
    // Shows the picture in the preview window under the preview lock (BitmapReady: the preview
    // converter's bitmap shows it already); a failed conversion or a closed window clears bit 0.
    void ShowInPreviewWindow(bool BitmapReady, AVFrame* Picture, int64_t PTS, int32_t FrameNumber);

    TVideoHookSources FSources;
    int32_t FBitsPerPixel = 24;
    std::unique_ptr<TFormatConverter> FHookConverter;    // video input hook
    std::unique_ptr<TFormatConverter> FPreviewConverter; // video output hook and preview
    int64_t FLastPreviewTime = AV_NOPTS_VALUE;           // none shown yet
    std::atomic<int32_t> FPreviewFlags{0};               // the preview path clears what failed
    std::atomic<bool> FPreviewFlagsChanged{false};
    TFrameHookChain FFrameHooks;                    // "vhook"
    std::unique_ptr<TPreviewWindow> FPreviewWindow; // made on first use, under the preview lock
};
