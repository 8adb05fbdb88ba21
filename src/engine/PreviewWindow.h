#pragma once

// What a task needs of its preview window: the engine shows the frames it encodes through this
// interface and makes the window with a factory that the encoder gives it, so that the engine itself
// does not depend on any window toolkit.

#include <cstdint>
#include <functional>
#include <memory>

class TBitmap;

class TPreviewWindow {
public:
    virtual ~TPreviewWindow() = default;
    // Shows one frame (in the caller's thread the bitmap is needed only until the call returns);
    // false once the window was closed by the user or cancelled.
    virtual bool ShowFrame(const TBitmap* Bitmap, int32_t FrameNumber, int64_t PTS) = 0;
    // From any thread: ends a ShowFrame that waits and makes every later one return false.
    virtual void Cancel() = 0;
};

using TPreviewWindowFactory = std::function<std::unique_ptr<TPreviewWindow>()>;
