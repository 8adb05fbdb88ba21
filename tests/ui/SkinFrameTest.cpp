// The skinned frame: shape from the transparent colour, window dressing, moving by dragging.

#include "ui/SkinFrame.h"
#include "support/TestPaths.h"
#include "ui/Skin.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace ui;

namespace {

// Builds a mouse event at a widget-local point together with its global point and delivers it with
// sendEvent, so the result can be checked straight away. A move carries no triggering button,
// while a press or release names the left one; buttons is the set held after the event.
void Send(QWidget* target, QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
    const QPoint global = target->mapToGlobal(local);
    QMouseEvent event(type, local, global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Press at `from`, move by `by`, release.
void Drag(QWidget* target, QPoint from, QPoint by) {
    Send(target, QEvent::MouseButtonPress, from, Qt::LeftButton);
    Send(target, QEvent::MouseMove, from + by, Qt::LeftButton);
    Send(target, QEvent::MouseButtonRelease, from + by, Qt::NoButton);
}

} // namespace

TEST(SkinFrame, TheTransparentColourIsLeftOutOfTheShape) {
    // A 6 by 4 image with four pixels in the transparent colour: three of them in corners and one,
    // (2, 2), inside.
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(qRgb(10, 20, 30));
    for (QPoint p : {QPoint(0, 0), QPoint(5, 0), QPoint(2, 2), QPoint(0, 3)})
        image.setPixel(p, TransparentColor);
    image.setPixel(3, 3, qRgb(0xFE, 0x00, 0xFF)); // near magenta stays
    const QRegion shape = TSkinFrame::MaskFromColorKey(image);
    // Every pixel is checked: it is in the shape exactly when it is not TransparentColor, so the
    // near-magenta pixel at (3, 3) must be in.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(shape.contains(QPoint(x, y)), image.pixel(x, y) != TransparentColor) << x << "," << y;
}

TEST(SkinFrame, RoundedCornersOfEveryShippedFrame) {
    for (const char* folder : {"res", "res1", "res2", "res3"}) {
        const TSkin skin = TSkin::Load(testsupport::AppDir() + "sounds/" + folder + "/", 0);
        for (TSkinWindow window : {TSkinWindow::Main, TSkinWindow::Progress}) {
            const QImage& frame = skin.Frame(window);
            const QRegion shape = TSkinFrame::MaskFromColorKey(frame);
            // w and h are the last column and the last row, so the four points below are the
            // image's corner pixels.
            const int w = frame.width() - 1, h = frame.height() - 1;
            for (QPoint corner : {QPoint(0, 0), QPoint(w, 0), QPoint(0, h), QPoint(w, h)})
                EXPECT_FALSE(shape.contains(corner)) << folder;
            // The middles of the top and left edges, the centre and the middle of the right edge
            // must stay in, so only the corners are cut away.
            for (QPoint inside : {QPoint(w / 2, 0), QPoint(0, h / 2), QPoint(w / 2, h / 2), QPoint(w, h / 2)})
                EXPECT_TRUE(shape.contains(inside)) << folder;
        }
    }
}

TEST(SkinFrame, DressesTheWindowAndMovesItWhenDragged) {
    const TSkin skin = TSkin::Load(testsupport::AppDir() + "sounds/res1/", 1);
    const QImage& image = skin.Frame(TSkinWindow::Progress);
    QWidget window;
    window.setWindowTitle("Ripping");
    // The frame is a child of window and dresses its parent: the checks below expect a frameless
    // window with the image's size and the frame's mask.
    auto* frame = new TSkinFrame(&window, image, skin.CaptionRect(TSkinWindow::Progress));
    auto* label = new QLabel("Elapsed time:", &window);
    label->setGeometry(30, 60, 100, 20);
    // The label becomes a second place from which dragging moves the window.
    frame->AddDragHandle(label);
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(window.size(), image.size());
    EXPECT_EQ(window.mask(), frame->Mask());
    EXPECT_EQ(window.mask(), TSkinFrame::MaskFromColorKey(image));

    window.move(100, 100);
    window.show();
    // The frame is painted as drawn; where it is transparent nothing magenta shows.
    const QImage painted = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(painted.pixel(image.width() / 2, image.height() - 3),
              image.pixel(image.width() / 2, image.height() - 3));
    // The top-left pixel is outside the mask, so whatever shows there must not be the transparent
    // colour.
    EXPECT_NE(painted.pixel(0, 0), TransparentColor);

    QSignalSpy pressed(frame, &TSkinFrame::Pressed);
    const QPoint start = window.pos();
    // Dragging the frame by (40, 25) moves the window by the same amount, and the press emits
    // Pressed once.
    Drag(frame, QPoint(200, 15), QPoint(40, 25));
    EXPECT_EQ(window.pos(), start + QPoint(40, 25));
    EXPECT_EQ(pressed.count(), 1);
    Drag(label, QPoint(10, 10), QPoint(-15, 5));
    // The label drag adds (-15, 5) to the earlier (40, 25), which gives (25, 30) from the start.
    EXPECT_EQ(window.pos(), start + QPoint(25, 30));
}
