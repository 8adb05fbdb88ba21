// Layout variants on real widgets: places, what variants 2 and 3 hide and recolour.

#include "ui/SkinLayout.h"
#include "support/TestPaths.h"
#include "ui/SkinButton.h"
#include "ui/SkinControls.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <memory>

using namespace ui;

namespace {

// Variant 0 uses the folder "res/"; variants 1 to 3 use "res1/" to "res3/".
std::string SkinFolder(int variant) {
    return testsupport::AppDir() + "sounds/res" + (variant ? std::to_string(variant) : "") + "/";
}

// The main window's controls that the variants treat differently, by their names; the title list
// sits in a container as the title catalogue has it.
struct TWindow {
    // Owns the window; every control created below is its child, so Qt deletes them together with
    // it.
    std::unique_ptr<QWidget> Window = std::make_unique<QWidget>();
    // Holds lvTitles and sits at (30, 40), so the list's place in the window differs from its
    // place in its parent.
    QWidget* Container;
    // Creates every control the variants treat differently, each under the name the layout uses as
    // its key, and applies the main window's layout last so that all of them already exist.
    TWindow(const TSkin& skin) {
        QWidget* w = Window.get();
        for (const char* name : {"LabelAudioTrack", "LabelSubtitle", "LabelChapter", "LabelChapterTo",
                                 "LabelCopyAs", "LabelTarget", "LabelFormat"})
            (new QLabel(name, w))->setObjectName(name);
        (new QCheckBox("Deinterlace", w))->setObjectName("chkDeinterlace");
        (new TSkinSlider("Volume", w))->setObjectName("TrackBarValume");
        (new TSkinSlider("Position", w))->setObjectName("TrackBarPlayer");
        for (const char* name : {"ImageValume", "ImageValumeMute"})
            (new TSkinButton("Mute", "", w))->setObjectName(name);
        (new QLineEdit(w))->setObjectName("EditOutputDir");
        // Each button gets a name, an image set from the skin and a caption; ButtonPlay has no
        // caption.
        for (const auto& [name, set, caption] : {std::tuple{"ButtonBrowse", "browse", "Browse..."},
                                                 {"ButtonFindTarget", "browse", "Find Target"},
                                                 {"ButtonChoose", "choose", "..."},
                                                 {"ButtonPlay", "play", ""}}) {
            auto* b = new TSkinButton(name, caption, w);
            b->setObjectName(name);
            b->SetImages(skin.Button(set));
        }
        Container = new QWidget(w);
        Container->setGeometry(30, 40, 700, 500);
        (new QWidget(Container))->setObjectName("lvTitles");
        ApplySkinLayout(skin, TSkinWindow::Main, w);
    }
    // findChild searches all descendants, so lvTitles is found inside Container; it returns null
    // when no widget has the name.
    QWidget* Get(const char* name) const { return Window->findChild<QWidget*>(name); }
    QColor TextColor(const char* name) const {
        // Skin buttons paint their own caption, so their colour comes from CaptionColor; other
        // widgets report their palette's WindowText.
        if (auto* b = qobject_cast<TSkinButton*>(Get(name))) return b->CaptionColor();
        return Get(name)->palette().color(QPalette::WindowText);
    }
};

} // namespace

TEST(SkinLayout, ControlsGoToTheirPlacesInWindowCoordinates) {
    for (int variant = 0; variant <= 3; ++variant) {
        const TSkin skin = TSkin::Load(SkinFolder(variant), variant);
        TWindow w(skin);
        const auto& layout = skin.Layout(TSkinWindow::Main);
        EXPECT_EQ(w.Get("ButtonPlay")->geometry(), layout.at("ButtonPlay")) << variant;
        QWidget* list = w.Get("lvTitles");
        // mapTo turns the list's origin into window coordinates: with Container at (30, 40), a
        // list at (x, y) inside it lies at (x + 30, y + 40), and that rectangle must equal the
        // layout's.
        EXPECT_EQ(QRect(list->mapTo(w.Window.get(), QPoint()), list->size()), layout.at("lvTitles"))
            << variant;
    }
}

TEST(SkinLayout, VariantsHideAndRecolour) {
    struct Case {
        int variant;
        QStringList hidden, shown;
        QColor captions; // of browse, find target, "..." and the format label; invalid: the skin's
        bool editFrame;
    } cases[] = {
        {0,
         {},
         {"chkDeinterlace", "TrackBarValume", "ImageValume", "ImageValumeMute", "LabelCopyAs", "LabelTarget"},
         {},
         true},
        {1, {}, {"chkDeinterlace", "TrackBarValume", "ImageValume", "LabelCopyAs", "LabelTarget"}, {}, true},
        {2,
         {"chkDeinterlace", "TrackBarValume", "ImageValume", "ImageValumeMute"},
         {"LabelCopyAs", "LabelTarget"},
         Qt::black,
         true},
        {3,
         {"chkDeinterlace", "TrackBarValume", "ImageValume", "ImageValumeMute", "LabelCopyAs", "LabelTarget"},
         {"TrackBarPlayer", "LabelFormat"},
         Qt::white,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("variant " + std::to_string(c.variant));
        const TSkin skin = TSkin::Load(SkinFolder(c.variant), c.variant);
        TWindow w(skin);
        // The window is shown first because isVisible is false for every child of a hidden window,
        // which would let the hidden checks pass for the wrong reason.
        w.Window->show();
        for (const QString& name : c.hidden)
            EXPECT_FALSE(w.Get(name.toUtf8().constData())->isVisible()) << name.toStdString();
        for (const QString& name : c.shown)
            EXPECT_TRUE(w.Get(name.toUtf8().constData())->isVisible()) << name.toStdString();
        // Only variant 3 removes the frame of the output folder field.
        EXPECT_EQ(static_cast<QLineEdit*>(w.Get("EditOutputDir"))->hasFrame(), c.editFrame);
        // An invalid colour in the case means that the skin's own ButtonText colour is expected.
        const QColor captions = c.captions.isValid() ? c.captions : skin.Colors().ButtonText;
        for (const char* name : {"ButtonBrowse", "ButtonFindTarget", "ButtonChoose"})
            EXPECT_EQ(w.TextColor(name), captions) << name;
        // The format label follows the same override, but without one it falls back to the skin's
        // Text colour, not ButtonText.
        EXPECT_EQ(w.TextColor("LabelFormat"), c.captions.isValid() ? c.captions : skin.Colors().Text);
        // Variants 2 and 3 turn the four title labels black; variants 0 and 1 leave them in the
        // skin's text colour.
        const QColor titleLabels = c.variant >= 2 ? QColor(Qt::black) : skin.Colors().Text;
        for (const char* name : {"LabelAudioTrack", "LabelSubtitle", "LabelChapter", "LabelChapterTo"})
            EXPECT_EQ(w.TextColor(name), titleLabels) << name;
    }
}
