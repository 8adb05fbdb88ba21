#pragma once

// The previewer: a small stay-on-top tool window that shows the frames a task encodes, with the
// frame's time as its caption. A task's thread hands it frames; the painting runs in the main thread
// while that thread waits.

#include "engine/PreviewWindow.h"

#include <chrono>
#include <cstdint>
#include <memory>

class QWidget;

class TPreviewer : public TPreviewWindow {
public:
    TPreviewer();
    // Closes the window (in the main thread; another thread hands the closing over and goes on).
    ~TPreviewer() override;
    TPreviewer(const TPreviewer&) = delete;
    TPreviewer& operator=(const TPreviewer&) = delete;

    // Shows one frame and returns whether the window is still open: false at once, without painting,
    // once the user has closed it or the previewer was cancelled. The window is made on the first
    // frame, as large as the bitmap. The caller's thread waits until the main thread has painted (the
    // bitmap is needed only until then); a frame that comes less than MinInterval after the last
    // painted one is skipped.
    bool ShowFrame(const TBitmap* Bitmap, int32_t FrameNumber, int64_t PTS) override;
    // From any thread: a waiting ShowFrame returns false at once and so does every later one. Call it
    // before the main thread waits for anything a task's thread may hold while it shows a frame.
    void Cancel() override;
    // The user closed the window.
    bool Closed() const;

    // The least wall-clock time between two painted frames.
    std::chrono::milliseconds MinInterval{100};

    // The window (null before the first frame) and what it shows; main thread only.
    QWidget* Window() const;
    int32_t FrameNumber() const;
    int64_t PTS() const;
    // Frames painted so far.
    int PaintCount() const;

    struct TState;

private:
    std::shared_ptr<TState> FState;
};
