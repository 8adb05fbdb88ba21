// The previewer on real widgets: the window of the first frame (size, place, caption, style, picture),
// closing it, dragging it by its picture, the skipping of frames that come too soon, and the ways a
// waiting task's thread is let go (cancel, destruction) so that nothing deadlocks.

#include "app/Previewer.h"
#include "EncoderTestSupport.h"
#include "runtime/Threads.h"
#include "ui/BitmapImage.h"

extern "C" {
#include <libavutil/avutil.h>
}

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <future>
#include <mutex>

namespace {

TBitmap Bitmap(int Width, int Height, QColor Colour) {
    TBitmap bitmap(Width, Height, TBitmapFormat::RGB888);
    ui::ImageOf(bitmap).fill(Colour);
    return bitmap;
}

// ShowFrame in a thread of its own (as a task's thread calls it), the main thread serving events until
// it has returned.
bool ShowFrameFromTask(TPreviewer& Previewer, const TBitmap& Image, int32_t Frame, int64_t PTS) {
    auto result = std::async(std::launch::async, [&] { return Previewer.ShowFrame(&Image, Frame, PTS); });
    WaitServing([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                std::chrono::seconds(60));
    return result.get();
}

// The thread's result when it comes back without the main thread serving anything.
template <typename F> bool ReturnsWithoutServing(std::future<F>& Result) {
    return Result.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
}

// A mouse event at a point of the screen, as the pointer would send it to the window wherever it is.
void SendMouse(QWidget* Window, QEvent::Type Type, QPoint Global, Qt::MouseButtons Buttons) {
    const QPointF local = Window->mapFromGlobal(QPointF(Global));
    QMouseEvent event(Type, local, QPointF(Global), Qt::LeftButton, Buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(Window, &event);
}

class PreviewerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(PrepareEncoderTest()); }
};

} // namespace

TEST_F(PreviewerTest, TheFirstFrameMakesACentredToolWindowOfTheBitmapsSize) {
    TPreviewer previewer;
    EXPECT_EQ(previewer.Window(), nullptr);
    const TBitmap frame = Bitmap(320, 240, QColor(200, 40, 10));
    ASSERT_TRUE(ShowFrameFromTask(previewer, frame, 1, 1500000));
    QWidget* window = previewer.Window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->size(), QSize(320, 240)) << "the client area";
    EXPECT_EQ(window->windowTitle(), "00:00:01.500");
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE((window->frameGeometry().center() - screen.center()).manhattanLength(), 1);
    const QImage shown = window->grab().toImage();
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(200, 40, 10));
    EXPECT_EQ(shown.pixelColor(319, 239), QColor(200, 40, 10));
    EXPECT_EQ(previewer.PaintCount(), 1);
    EXPECT_EQ(previewer.FrameNumber(), 1);
}

TEST_F(PreviewerTest, TheCaptionIsTheFramesTime) {
    TPreviewer previewer;
    previewer.MinInterval = std::chrono::milliseconds(0);
    const TBitmap frame = Bitmap(64, 48, Qt::blue);
    struct TCase {
        int64_t PTS;
        const char* Caption;
    };
    for (const TCase& c : {TCase{AV_NOPTS_VALUE, "N/A"}, TCase{0, "00:00:00.000"},
                           TCase{3723004000, "01:02:03.004"}, TCase{90061500000, "25:01:01.500"}}) {
        ASSERT_TRUE(ShowFrameFromTask(previewer, frame, 2, c.PTS));
        EXPECT_EQ(previewer.Window()->windowTitle(), c.Caption);
    }
    // A later frame of another size is drawn at the top left; the window keeps its size.
    const TBitmap small = Bitmap(32, 24, Qt::yellow);
    ASSERT_TRUE(ShowFrameFromTask(previewer, small, 3, 0));
    EXPECT_EQ(previewer.Window()->size(), QSize(64, 48));
    EXPECT_EQ(previewer.Window()->grab().toImage().pixelColor(0, 0), QColor(Qt::yellow));
}

TEST_F(PreviewerTest, ClosingTheWindowMakesTheNextFrameFalseWithoutPainting) {
    TPreviewer previewer;
    const TBitmap frame = Bitmap(160, 120, Qt::green);
    ASSERT_TRUE(ShowFrameFromTask(previewer, frame, 1, 0));
    ASSERT_TRUE(previewer.Window()->close());
    EXPECT_TRUE(previewer.Closed());
    EXPECT_FALSE(previewer.Window()->isVisible());
    // The task's thread gets its answer without the main thread doing anything.
    auto result = std::async(std::launch::async, [&] { return previewer.ShowFrame(&frame, 2, 40000); });
    ASSERT_TRUE(ReturnsWithoutServing(result));
    EXPECT_FALSE(result.get());
    ProcessPendingMessages();
    EXPECT_EQ(previewer.PaintCount(), 1);
    EXPECT_FALSE(previewer.Window()->isVisible());
}

TEST_F(PreviewerTest, DraggingThePictureMovesTheWindow) {
    TPreviewer previewer;
    const TBitmap frame = Bitmap(160, 120, Qt::gray);
    ASSERT_TRUE(ShowFrameFromTask(previewer, frame, 1, 0));
    QWidget* window = previewer.Window();
    const QPoint start = window->pos();
    const QPoint grab = window->mapToGlobal(QPoint(100, 80)); // a point of the picture
    SendMouse(window, QEvent::MouseButtonPress, grab, Qt::LeftButton);
    SendMouse(window, QEvent::MouseMove, grab + QPoint(30, 20), Qt::LeftButton);
    SendMouse(window, QEvent::MouseMove, grab + QPoint(40, 15), Qt::LeftButton);
    SendMouse(window, QEvent::MouseButtonRelease, grab + QPoint(40, 15), Qt::NoButton);
    ProcessPendingMessages();
    EXPECT_EQ(window->pos(), start + QPoint(40, 15));
    // A move without the button held does nothing.
    SendMouse(window, QEvent::MouseMove, grab + QPoint(90, 90), Qt::NoButton);
    EXPECT_EQ(window->pos(), start + QPoint(40, 15));
}

TEST_F(PreviewerTest, FramesThatComeTooSoonAreSkipped) {
    TPreviewer previewer;
    previewer.MinInterval = std::chrono::hours(1);
    const TBitmap red = Bitmap(64, 48, Qt::red), blue = Bitmap(64, 48, Qt::blue);
    ASSERT_TRUE(ShowFrameFromTask(previewer, red, 1, 0));
    for (int frame = 2; frame <= 5; ++frame)
        ASSERT_TRUE(ShowFrameFromTask(previewer, blue, frame, frame * 40000));
    EXPECT_EQ(previewer.PaintCount(), 1);
    EXPECT_EQ(previewer.Window()->grab().toImage().pixelColor(1, 1), QColor(Qt::red));
    EXPECT_EQ(previewer.Window()->windowTitle(), "00:00:00.000");
}

TEST_F(PreviewerTest, CancelLetsAWaitingTaskGoWhileTheMainThreadWaitsForItsLock) {
    TPreviewer previewer;
    const TBitmap frame = Bitmap(64, 48, Qt::white);
    // The task shows a frame while holding a lock that the main thread is about to take (as the
    // engine's preview lock is held during frame delivery and taken when the preview is switched).
    std::mutex previewLock;
    std::promise<void> holding;
    auto result = std::async(std::launch::async, [&] {
        std::lock_guard Guard(previewLock);
        holding.set_value();
        return previewer.ShowFrame(&frame, 1, 0);
    });
    holding.get_future().wait();
    previewer.Cancel();
    { std::lock_guard Guard(previewLock); }
    ASSERT_TRUE(ReturnsWithoutServing(result));
    EXPECT_FALSE(result.get());
    // The painting step queued for the main thread finds nothing to do.
    ProcessPendingMessages();
    EXPECT_EQ(previewer.Window(), nullptr);
    EXPECT_EQ(previewer.PaintCount(), 0);
    EXPECT_FALSE(previewer.ShowFrame(&frame, 2, 0));
}

TEST_F(PreviewerTest, DestroyingThePreviewerInATasksThreadClosesTheWindow) {
    auto previewer = std::make_unique<TPreviewer>();
    const TBitmap frame = Bitmap(64, 48, Qt::white);
    ASSERT_TRUE(ShowFrameFromTask(*previewer, frame, 1, 0));
    QPointer<QWidget> window = previewer->Window();
    ASSERT_TRUE(window);
    std::async(std::launch::async, [&] { previewer.reset(); }).get();
    ASSERT_TRUE(WaitServing([&] { return window.isNull(); }, std::chrono::seconds(30)));
}

TEST_F(PreviewerTest, InTheMainThreadTheFrameIsPaintedAtOnce) {
    TPreviewer previewer;
    const TBitmap frame = Bitmap(80, 60, Qt::cyan);
    EXPECT_TRUE(previewer.ShowFrame(&frame, 7, 280000));
    ASSERT_NE(previewer.Window(), nullptr);
    EXPECT_EQ(previewer.Window()->windowTitle(), "00:00:00.280");
    EXPECT_EQ(previewer.PaintCount(), 1);
}

TEST_F(PreviewerTest, AnApplicationThatQuitsLetsEveryPreviewerGo) {
    TPreviewer previewer;
    const TBitmap frame = Bitmap(64, 48, Qt::white);
    ASSERT_TRUE(ShowFrameFromTask(previewer, frame, 1, 0));
    // The event loop runs and ends, as when the main window closes.
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    auto result = std::async(std::launch::async, [&] { return previewer.ShowFrame(&frame, 2, 40000); });
    ASSERT_TRUE(ReturnsWithoutServing(result));
    EXPECT_FALSE(result.get());
    EXPECT_EQ(previewer.PaintCount(), 1);
}
