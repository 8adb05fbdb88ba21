/*
 * Helpers the player tests share. LoadAll readies a player, and TitleAddress builds address
 * strings for the sample DVD's titles. WaitUntil and Pump keep the Qt event loop running while
 * tests poll. THostWindow shows a panel and reads its pixels back from the screen, and LitShare
 * and LitBounds measure its non-black pixels. Tests usually grab inside a WaitUntil condition
 * until the picture has the expected shape.
 */
#include "PlayerTestSupport.h"

#include "DVDAddress.h"
#include "dvd/DVDPlugIn.h"
#include "support/MediaLibs.h"
#include "support/SampleManifest.h"
#include "support/TestPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace playertest {

// A failed ASSERT returns from this function at once, so callers wrap it in
// ASSERT_NO_FATAL_FAILURE to stop there too.
void LoadAll(TCustomPlayer& player) {
    ASSERT_NO_FATAL_FAILURE(testsupport::LoadMedia());
    ASSERT_TRUE(LoadDVDPlugIn(testsupport::AppDir() + "lib", "")) << DVDPlugInLastError();
    ASSERT_TRUE(player.LoadSDLLib(testsupport::AppDir() + "lib")) << player.LastErrorMessage();
    ASSERT_TRUE(player.AVLibLoaded());
}

std::string TitleAddress(int title, int audioID, int subtitleID, int deinterlace) {
    dvd::TDVDAddress address;
    address.Source = testsupport::SampleDVDFolder();
    address.Title = title;
    address.FromChapter = 1;
    const auto& titles = testsupport::SampleManifest().Titles;
    // The last chapter is the title's chapter count from the manifest. A title number outside
    // 1..count gets 1.
    address.ToChapter = title >= 1 && title <= static_cast<int>(titles.size())
                            ? static_cast<int>(titles[title - 1].ChapterLengths.size())
                            : 1;
    address.AudioID = audioID;
    address.SubtitleID = subtitleID;
    address.AudioChannels = 2;
    address.Deinterlace = deinterlace;
    return dvd::FormatDVDAddress(address);
}

bool WaitUntil(const std::function<bool()>& done, int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    // The condition is checked first, so one already true returns at once. The timeout is checked
    // only after the condition fails. Each round processes events for up to 10 ms, then sleeps 5
    // ms.
    while (!done()) {
        if (timer.elapsed() > milliseconds) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

void Pump(int milliseconds) {
    // A condition that is never true makes the wait run the full time.
    WaitUntil([] { return false; }, milliseconds);
}

THostWindow::THostWindow(int width, int height) : window_(std::make_unique<QWidget>()) {
    auto* layout = new QVBoxLayout(window_.get());
    // Zero margins let the panel fill the window, so the panel gets the requested size.
    layout->setContentsMargins(0, 0, 0, 0);
    panel_ = new TPreviewPanel(window_.get());
    layout->addWidget(panel_);
    window_->resize(width, height);
    window_->move(0, 0);
    window_->show();
    panel_->NativeHandle();
    // Waits for the panel to be shown and laid out at the window's width, then gives it another
    // 100 ms.
    WaitUntil([this] { return panel_->isVisible() && panel_->width() == window_->width(); }, 5000);
    Pump(100);
}

THostWindow::~THostWindow() = default;

QImage THostWindow::Grab() {
    // Pending events are handled first so queued paints reach the screen before the grab.
    // Converting to RGB32 lets pixels be compared across grabs.
    QCoreApplication::processEvents();
    return QGuiApplication::primaryScreen()
        ->grabWindow(panel_->winId())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

void THostWindow::Resize(int width, int height) {
    window_->resize(width, height);
    // Gives up after 5 s without reporting it. Callers check the result themselves.
    WaitUntil([&] { return panel_->width() == width && panel_->height() == height; }, 5000);
}

double LitShare(const QImage& image, const QRect& area) {
    const QRect r = area.intersected(image.rect());
    if (r.isEmpty()) return 0;
    int lit = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb c = image.pixel(x, y);
            // A pixel counts as lit when its channel sum exceeds 60. (20,20,20) sums to 60 and
            // counts as dark.
            if (qRed(c) + qGreen(c) + qBlue(c) > 60) ++lit;
        }
    return static_cast<double>(lit) / (r.width() * r.height());
}

QRect LitBounds(const QImage& image) {
    // The bounds start inverted, so the first lit pixel sets all four.
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            if (qRed(c) + qGreen(c) + qBlue(c) <= 60) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    // With no lit pixel, right stays -1 and a null QRect comes back. The two-point constructor
    // takes inclusive corners.
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

int ProcessThreads() {
    // On Linux, /proc/self/task holds one directory per thread of the process.
    return static_cast<int>(QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

} // namespace playertest
