#pragma once

// What the player tests share: the loaded libraries, a main window with the preview panel shown on
// the X display, the addresses of the sample DVD's titles, waits that keep the event loop running and
// the panel's pixels read back from the X server.

#include "player/FFPlay.h"
#include "player/PreviewPanel.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

namespace playertest {

// Loads the media libraries, the DVD plug-in and SDL into the player (fatal failure otherwise).
void LoadAll(TCustomPlayer& player);

// The address of a sample DVD title (subtitle 0 = none).
std::string TitleAddress(int title, int audioID, int subtitleID = 0, int deinterlace = 0);

// Runs the event loop until done() or the time is up; true when done() became true.
bool WaitUntil(const std::function<bool()>& done, int milliseconds);
// Runs the event loop for the time.
void Pump(int milliseconds);

// A top-level window holding a preview panel of the given size.
class THostWindow {
public:
    THostWindow(int width, int height);
    ~THostWindow();
    TPreviewPanel& Panel() { return *panel_; }
    QWidget& Window() { return *window_; }
    uintptr_t Handle() { return panel_->NativeHandle(); }
    // The panel's pixels as the X server has them.
    QImage Grab();
    void Resize(int width, int height);

private:
    std::unique_ptr<QWidget> window_;
    TPreviewPanel* panel_;
};

// Share of the pixels in the rectangle that are not (nearly) black.
double LitShare(const QImage& image, const QRect& area);
// The bounding box of the pixels that are not (nearly) black.
QRect LitBounds(const QImage& image);
// Threads of this process.
int ProcessThreads();

} // namespace playertest
