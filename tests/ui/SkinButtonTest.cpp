// Image buttons and the painted controls on real widgets: states, keyboard, accessibility.

#include "ui/SkinButton.h"
#include "support/TestPaths.h"
#include "ui/SkinControls.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace ui;
using TState = TSkinButton::TState;

namespace {

// Loaded on first use and then shared by every test in this file; the folder is the standard "res"
// one, variant 0.
const TSkin& Skin() {
    static const TSkin skin = TSkin::Load(testsupport::AppDir() + "sounds/res/", 0);
    return skin;
}

// The button as painted in a state.
QImage Painted(TSkinButton& b, TState state) {
    // The three setters pick the state, and the EXPECT_EQ confirms that the button reports the
    // intended state before its picture is taken.
    b.setEnabled(state != TState::Disabled);
    b.setDown(state == TState::Pressed);
    b.setAttribute(Qt::WA_UnderMouse, state == TState::Over);
    EXPECT_EQ(b.State(), state);
    // Converting to RGB32 lets pictures that come from different source formats compare pixel by
    // pixel with QImage's ==.
    return b.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QString AccessibleName(QWidget* w) {
    // The interface returned is used without a check, so w must be a widget that Qt gives an
    // accessible interface.
    return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name);
}

} // namespace

TEST(SkinButton, EveryStateLooksDifferent) {
    // Each set is painted in all four states: the six pairs (a, b) with a < b must differ, and the
    // normal picture must equal the skin's normal bitmap.
    for (const char* set : {"play", "start", "loaddvd", "min", "choose"}) {
        SCOPED_TRACE(set);
        TSkinButton button("Hint", "", nullptr);
        button.SetImages(Skin().Button(set));
        // The button takes the size of its normal bitmap.
        EXPECT_EQ(button.size(), Skin().Button(set).Normal.size());
        const QImage states[] = {Painted(button, TState::Normal), Painted(button, TState::Over),
                                 Painted(button, TState::Pressed), Painted(button, TState::Disabled)};
        for (int a = 0; a < 4; ++a)
            for (int b = a + 1; b < 4; ++b)
                EXPECT_NE(states[a], states[b]) << "states " << a << " and " << b;
        EXPECT_EQ(states[0], Skin().Button(set).Normal.convertToFormat(QImage::Format_RGB32));
    }
}

TEST(SkinButton, AMissingDisabledBitmapIsDerived) {
    TSkinButton button("Minimize", "", nullptr);
    // Disabled is null in this set, so the button's disabled image must be exactly what
    // DeriveDisabled makes of Normal.
    const TButtonImages& min = Skin().Button("min"); // three states
    ASSERT_TRUE(min.Disabled.isNull());
    button.SetImages(min);
    EXPECT_EQ(button.StateImage(TState::Disabled), DeriveDisabled(min.Normal));
    // Only a normal bitmap: every other state derived, each its own.
    TSkinButton plain("Mute", "", nullptr);
    // Only the normal image is given; the other three members are empty images, and each must be
    // derived so that no two states look alike.
    plain.SetImages({Skin().Button("valume").Normal, {}, {}, {}});
    EXPECT_NE(plain.StateImage(TState::Over), plain.StateImage(TState::Normal));
    EXPECT_NE(plain.StateImage(TState::Pressed), plain.StateImage(TState::Normal));
    EXPECT_NE(plain.StateImage(TState::Pressed), plain.StateImage(TState::Over));
}

TEST(SkinButton, NamedAndPressedLikeAPushButton) {
    TSkinButton play("Play", "", nullptr);
    play.SetImages(Skin().Button("play"));
    // The second argument is the caption; when it is not empty it is the accessible name instead
    // of the hint, as the checks below show.
    TSkinButton browse("Select output location", "Browse...", nullptr);
    browse.SetImages(Skin().Button("browse"));
    EXPECT_EQ(AccessibleName(&play), "Play");
    EXPECT_EQ(AccessibleName(&browse), "Browse...");
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&play);
    EXPECT_EQ(iface->role(), QAccessible::Button);
    EXPECT_EQ(iface->text(QAccessible::Description), "Play");
    ASSERT_NE(iface->actionInterface(), nullptr);
    EXPECT_TRUE(iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));

    QSignalSpy clicked(&play, &QAbstractButton::clicked);
    // wait(2000) returns true once clicked has fired, whether doAction emitted it at once or
    // through the event loop.
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(clicked.wait(2000));
    // Keyboard: the button takes the focus and Space presses it.
    EXPECT_EQ(play.focusPolicy(), Qt::StrongFocus);
    QTest::keyClick(&play, Qt::Key_Space);
    // Two clicks in all: one from the accessible press action and one from the Space key.
    EXPECT_EQ(clicked.count(), 2);

    // A caption set later names the button.
    browse.setText("Choose...");
    EXPECT_EQ(AccessibleName(&browse), "Choose...");
    // play has no caption, so its hint is its name, and changing the hint renames it.
    play.SetHint("Play the title");
    EXPECT_EQ(AccessibleName(&play), "Play the title");
}

TEST(SkinControls, NamedByWhatTheySet) {
    // Each control's constructor argument becomes its accessible name.
    TSkinSlider volume("Volume");
    TSkinGauge gauge("Percentage written");
    TSkinCheckBox sound("&Play a sound when conversion is finished");
    EXPECT_EQ(AccessibleName(&volume), "Volume");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&volume)->role(), QAccessible::Slider);
    EXPECT_EQ(AccessibleName(&gauge), "Percentage written");
    // The '&' mnemonic marker is dropped from the accessible name.
    EXPECT_EQ(AccessibleName(&sound), "Play a sound when conversion is finished");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&sound)->role(), QAccessible::CheckBox);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(&sound)->state().checkable);
}

TEST(SkinControls, PaintedStatesDiffer) {
    TSkinSlider slider("Position");
    // The height of 22 puts the click at y = 11 in the track's middle, and a range of 0 to 200
    // over 200 pixels makes x roughly equal the value.
    slider.resize(200, 22);
    slider.SetColors(Skin().Colors());
    slider.setRange(0, 200);
    const QImage atStart = slider.grab().toImage();
    slider.setValue(100);
    EXPECT_NE(slider.grab().toImage(), atStart);
    // A press on the track moves the handle there.
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(150, 11));
    // The check does not require exactly 150: it allows 4 either way for how pixels map to values.
    EXPECT_NEAR(slider.value(), 150, 4);

    TSkinCheckBox box("Deinterlace");
    box.resize(160, 24);
    box.SetColors(Skin().Colors());
    const QImage off = box.grab().toImage();
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(80, 12)); // the caption toggles it too
    EXPECT_TRUE(box.isChecked());
    EXPECT_NE(box.grab().toImage(), off);

    TSkinGauge gauge("Percentage written");
    gauge.resize(300, 20);
    gauge.SetColors(Skin().Colors());
    // The picture at the gauge's starting value is kept, so setting 60 must change what is
    // painted.
    const QImage empty = gauge.grab().toImage();
    gauge.setValue(60);
    EXPECT_NE(gauge.grab().toImage(), empty);
}
