// The preview area on the real player: titles of the sample DVD played in the panel through its
// buttons, the list's double-click and Ctrl+P; pause, stop, seeking by the slider, the end of a title,
// snapshots, volume, mute and the accessible names of the controls. Pixels are read back from X.

#include "app/PreviewController.h"
#include "player/PlayerTestSupport.h"
#include "player/PreviewPanel.h"
#include "support/SampleManifest.h"
#include "support/TestPaths.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

using namespace app;
using namespace playertest;

namespace {

// Caption and text of one ShowMessage call.
struct TMessage {
    std::string caption, text;
};

// Fixture that runs a real player behind a TPreviewController, placed beside a four-row title list
// in one window. The controller's callbacks are replaced with lambdas, so tests can read the log
// lines, messages and snapshot dialogs it produces.
class PreviewControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LoadAll(player));
        window = std::make_unique<QWidget>();
        list = new QTreeWidget(window.get());
        list->setObjectName("lvTitles");
        list->setHeaderLabels({"Title"});
        list->setGeometry(0, 0, 200, 296);
        const auto& titles = testsupport::SampleManifest().Titles;
        // Four rows, one for each sample title.
        for (int t = 1; t <= 4; ++t)
            list->addTopLevelItem(new QTreeWidgetItem({QString("Title %1").arg(t)}));
        menu = new QMenu(window.get());
        menu->addAction("&Load DVD");
        controller = std::make_unique<TPreviewController>(player, settings, window.get());
        // The preview area sits to the right of the 200 px list.
        controller->Area->move(210, 0);
        controller->AttachTitleList(list, menu, window.get());
        controller->OnLogLine = [this](const std::string& line) { log.push_back(line); };
        // Returns false when no row is current or the current row is not selected. Row index plus
        // one gives the title number, played with the first audio stream listed in the manifest.
        controller->SelectedTitleAddress = [this, &titles](std::string& address) {
            QTreeWidgetItem* item = list->currentItem();
            if (!item || !item->isSelected()) return false;
            const int title = list->indexOfTopLevelItem(item) + 1;
            address = TitleAddress(title, titles[title - 1].Audio.at(0).ID);
            return true;
        };
        controller->ShowMessage = [this](const QString& caption, const QString& text) {
            messages.push_back({caption.toStdString(), text.toStdString()});
        };
        // Records each dialog shown and returns snapshotName. An empty name means cancelled.
        controller->OpenSnapshotDialog = [this](QFileDialog& dialog) {
            dialogs.push_back(&dialog);
            return snapshotName;
        };
        window->resize(210 + TPreviewController::AreaWidth, TPreviewController::AreaHeight);
        window->move(0, 0);
        window->show();
        ASSERT_TRUE(WaitUntil([this] { return controller->PanelPlayer->isVisible(); }, 5000));
        Pump(100);
    }
    void TearDown() override {
        // The controller is detached before the check that no player thread is left.
        controller->Detach();
        EXPECT_EQ(player.RunningThreads(), 0);
    }

    void Select(int row) { list->setCurrentItem(list->topLevelItem(row)); }
    bool Logged(const std::string& line) const {
        return std::find(log.begin(), log.end(), line) != log.end();
    }
    // Waits for the line to be logged after the given count of lines.
    bool WaitLogged(const std::string& line, size_t after = 0, int milliseconds = 15000) {
        return WaitUntil(
            [&] {
                return std::find(log.begin() + std::min(after, log.size()), log.end(), line) != log.end();
            },
            milliseconds);
    }
    QImage Grab() {
        QCoreApplication::processEvents();
        return QGuiApplication::primaryScreen()
            ->grabWindow(controller->PanelPlayer->winId())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    // Waits up to 5 s for a grab of the panel that is mostly lit.
    bool WaitPicture(QImage& image) {
        return WaitUntil([&] { return LitShare(image = Grab(), image.rect()) > 0.6; }, 5000);
    }
    void Save(const QImage& image, const std::string& name) {
        image.save(QString::fromStdString(testsupport::BuildDir() + "tests/" + name));
    }
    // Sends press, release, double-click and release straight to the viewport at the row's centre.
    // The releases carry no pressed buttons.
    void DoubleClickRow(int row) {
        QWidget* viewport = list->viewport();
        const QPoint at = list->visualItemRect(list->topLevelItem(row)).center();
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                  QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, viewport->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                              Qt::NoModifier);
            QApplication::sendEvent(viewport, &event);
        }
    }

    TVEZazizu player;
    TGlobalVars settings;
    std::unique_ptr<QWidget> window;
    QTreeWidget* list = nullptr;
    QMenu* menu = nullptr;
    std::unique_ptr<TPreviewController> controller;
    std::vector<std::string> log;
    std::vector<TMessage> messages;
    std::vector<QFileDialog*> dialogs;
    QString snapshotName;
};

} // namespace

TEST_F(PreviewControllerTest, EveryControlIsNamedAndPlayIsOfferedInTheTitleMenu) {
    const std::pair<QWidget*, const char*> named[] = {{controller->ButtonPlay, "Play"},
                                                      {controller->ButtonPause, "Pause"},
                                                      {controller->ButtonStop, "Stop"},
                                                      {controller->ButtonShot, "Snapshoot"},
                                                      {controller->TrackBarPlayer, "Position"},
                                                      {controller->TrackBarValume, "Volume"},
                                                      {controller->ImageValume, "Mute"},
                                                      {controller->ImageValumeMute, "Unmute"},
                                                      {controller->PanelPlayer, "Preview picture"}};
    for (const auto& [widget, name] : named)
        EXPECT_EQ(widget->accessibleName().toStdString(), name) << widget->objectName().toStdString();
    // Every visible control in the area must have an accessible name, not only those listed.
    for (QWidget* w : controller->Area->findChildren<QWidget*>()) {
        if (!w->isVisible()) continue;
        EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
    }
    EXPECT_EQ(controller->ButtonPlay->toolTip(), "Play");
    EXPECT_EQ(controller->ImageValumeMute->toolTip(), "Mute");

    // Attaching inserts "&Play this Title" and a separator ahead of the menu's own "&Load DVD".
    ASSERT_GE(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions()[0]->text(), "&Play this Title");
    EXPECT_EQ(menu->actions()[0]->shortcut(), QKeySequence("Ctrl+P"));
    EXPECT_TRUE(menu->actions()[1]->isSeparator());
    EXPECT_EQ(menu->actions()[2]->text(), "&Load DVD");

    // The snapshot dialog offers the three formats, bitmaps first.
    EXPECT_EQ(controller->SavePictureDialog->nameFilters(),
              QStringList({"Bitmaps (*.bmp)", "JPEG Image File (*.jpg *.jpeg)", "PNG Image File (*.png)"}));
    EXPECT_EQ(controller->SavePictureDialog->defaultSuffix(), "bmp");
    EXPECT_EQ(controller->SavePictureDialog->acceptMode(), QFileDialog::AcceptSave);
}

TEST_F(PreviewControllerTest, PlayWithoutASelectedTitleSaysSoAndPlaysNothing) {
    controller->ButtonPlay->click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, "Message");
    EXPECT_EQ(messages[0].text, "No DVD title(s) found. ");
    EXPECT_FALSE(player.Playing());

    // An empty list: Play does nothing at all.
    controller->TitlesListed = [] { return false; };
    controller->ButtonPlay->click();
    EXPECT_EQ(messages.size(), 1u);

    // While a conversion runs every button is refused.
    controller->TitlesListed = nullptr;
    // With a conversion running, each of the four buttons refuses with a message: 1 + 4 gives 5.
    controller->CheckConverting = [] { return true; };
    Select(0);
    for (QPushButton* b :
         {controller->ButtonPlay, controller->ButtonPause, controller->ButtonStop, controller->ButtonShot})
        b->click();
    ASSERT_EQ(messages.size(), 5u);
    EXPECT_EQ(messages[4].text, "Please stop converting first.");
    EXPECT_FALSE(player.Playing());
    // No log line shows that nothing reached the player.
    EXPECT_TRUE(log.empty());
}

TEST_F(PreviewControllerTest, PlayPauseSeekAndStopInThePanel) {
    Select(0);
    // A double-click on the selected row starts playback.
    DoubleClickRow(0);
    ASSERT_TRUE(player.Playing()) << (log.empty() ? "" : log.back());
    QImage image;
    ASSERT_TRUE(WaitPicture(image));
    Save(image, "preview-playing.png");
    // The frame geometry takes in the window's decorations for the saved screenshot.
    const QRect frame = window->frameGeometry();
    Save(QGuiApplication::primaryScreen()
             ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
             .toImage(),
         "preview-window.png");
    EXPECT_TRUE(Logged("duration: 6.00, frame size: 720x576"));
    EXPECT_TRUE(WaitLogged("Play"));
    const auto info = std::find_if(
        log.begin(), log.end(), [](const std::string& l) { return l.find("Duration") != std::string::npos; });
    EXPECT_NE(info, log.end()) << "the decoder's information text";
    EXPECT_EQ(controller->PreviewDuration, 6000000);
    // The slider has one step per pixel of its width.
    EXPECT_EQ(controller->TrackBarPlayer->maximum(), controller->TrackBarPlayer->width())
        << "a step per pixel";
    // 16:9 letterboxed in the 292 x 219 panel: 164 rows in the middle.
    const QRect lit = LitBounds(image);
    // The panel is 292x219. 292*9/16 ≈ 164 rows, with (219-164)/2 ≈ 27 rows above. The tolerance
    // of 2 allows for rounding.
    EXPECT_EQ(lit.left(), 0);
    EXPECT_EQ(lit.width(), 292);
    EXPECT_NEAR(lit.height(), 164, 2);
    EXPECT_NEAR(lit.top(), 27, 2);

    // The slider follows the playback.
    ASSERT_TRUE(WaitUntil([&] { return player.CurrentPosition() > 1500000; }, 10000));
    Pump(200);
    // 1.5 s of a 6 s title puts the slider at about a quarter. A sixth leaves a margin.
    EXPECT_GT(controller->TrackBarPlayer->value(), controller->TrackBarPlayer->maximum() / 6);

    // Pause holds the picture and the position; a second press resumes.
    size_t mark = log.size();
    controller->ButtonPause->click();
    EXPECT_TRUE(WaitLogged("Pause", mark));
    Pump(300);
    const int64_t paused = player.CurrentPosition();
    const QImage held = Grab();
    Pump(500);
    // The position must not move in the 500 ms while paused.
    EXPECT_EQ(player.CurrentPosition(), paused);
    EXPECT_GT(LitShare(held, held.rect()), 0.3);

    // The slider's middle seeks to the middle of the title, paused or not.
    controller->TrackBarPlayer->setValue(controller->TrackBarPlayer->maximum() / 2);
    // Half the slider is 3 s of the 6 s title, and the seek must land within 0.3 s of that.
    EXPECT_TRUE(WaitUntil([&] { return std::abs(player.CurrentPosition() - 3000000) < 300000; }, 5000))
        << player.CurrentPosition();
    mark = log.size();
    controller->ButtonPause->click();
    // A second press on Pause logs "Resume".
    EXPECT_TRUE(WaitLogged("Resume", mark));
    EXPECT_TRUE(WaitUntil([&] { return player.CurrentPosition() > 3500000; }, 5000));

    // A move of the window keeps the picture in the panel.
    window->move(40, 30);
    Pump(300);
    EXPECT_GT(LitShare(image = Grab(), image.rect()), 0.3);

    // Stop clears the panel and the slider.
    mark = log.size();
    controller->ButtonStop->click();
    EXPECT_FALSE(player.Playing());
    EXPECT_TRUE(WaitLogged("Stop", mark));
    EXPECT_EQ(controller->TrackBarPlayer->value(), 0);
    Pump(200);
    // After Stop, nearly nothing is lit. The empty-state picture is dark, with only a small sign
    // on it.
    EXPECT_LT(LitShare(image = Grab(), image.rect()), 0.01);
    // An unskinned panel: the drawn empty-state picture, dark with a sign on it.
    EXPECT_EQ(image, TPreviewPanel::EmptyStatePicture(controller->PanelPlayer->size()));
    EXPECT_GT(LitShare(image, image.rect()), 0.002);
    // Moving the slider with nothing playing does nothing.
    controller->TrackBarPlayer->setValue(10);
    // With nothing playing, moving the slider must not start playback.
    EXPECT_FALSE(player.Playing());
}

TEST_F(PreviewControllerTest, ATitlePlayedToItsEndRestsPausedAtItsStart) {
    Select(1); // title 2: 3 s
    size_t mark = log.size();
    // The menu action plays the selected title, like the button.
    controller->PlayThisTitle->trigger();
    ASSERT_TRUE(player.Playing());
    ASSERT_TRUE(WaitLogged("End", mark, 20000));
    // Both the reported state and Paused() must agree that the player rests paused.
    ASSERT_TRUE(WaitUntil([&] { return player.CurrentState() == psPause && player.Paused(); }, 5000));
    Pump(500);
    EXPECT_LT(player.CurrentPosition(), 500000);
    EXPECT_EQ(controller->TrackBarPlayer->value(), 0);
    QImage image;
    ASSERT_TRUE(WaitPicture(image));
    Save(image, "preview-rest.png");
    int64_t pts = -1;
    // CurrentFrame fills in the frame's timestamp. The copy keeps the picture apart from the
    // player's own.
    const QImage frame = player.CurrentFrame(pts).copy();
    EXPECT_GE(pts, 0);
    EXPECT_LT(pts, 500000) << "the picture of the start";
    const QRect lit = LitBounds(image);
    EXPECT_EQ(lit.width(), 292);
    EXPECT_NEAR(lit.height(), 164, 2) << "16:9 letterboxed";
    // And it plays again from there.
    mark = log.size();
    controller->ButtonPause->click();
    EXPECT_TRUE(WaitLogged("Resume", mark));
    EXPECT_TRUE(WaitUntil([&] { return player.CurrentPosition() > 1000000; }, 5000));
}

TEST_F(PreviewControllerTest, SnapshotsAreWrittenInTheFormatOfTheirName) {
    testsupport::ScratchDir scratch;
    snapshotName = QString::fromStdString(scratch.File("nothing.bmp"));
    // With nothing playing there is no picture, so no dialog opens.
    controller->ButtonShot->click();
    EXPECT_TRUE(dialogs.empty()) << "no picture, no dialog";

    Select(0);
    // Ctrl+P anywhere in the window plays the selected title.
    window->activateWindow();
    ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == window.get(); }, 5000));
    list->setFocus();
    Pump(100);
    // The key press goes through the X server as a real keystroke. The window is activated and the
    // list focused first so the window gets it.
    ASSERT_EQ(QProcess::execute("xdotool", {"key", "--clearmodifiers", "ctrl+p"}), 0);
    ASSERT_TRUE(WaitUntil([&] { return player.Playing(); }, 5000));
    ASSERT_TRUE(WaitUntil([&] { return player.CurrentPosition() > 1000000; }, 10000));
    controller->ButtonPause->click();
    ASSERT_TRUE(WaitUntil([&] { return player.Paused(); }, 5000));
    Pump(200);
    // Each name is paired with the bytes its file must begin with. The upper-case .JPEG name
    // checks that the extension's case doesn't matter.
    const std::pair<const char*, std::string> shots[] = {{"shot.bmp", "BM"},
                                                         {"shot.jpg", "\xff\xd8\xff"},
                                                         {"shot.png", "\x89PNG\r\n\x1a\n"},
                                                         {"shot.JPEG", "\xff\xd8\xff"}};
    for (const auto& [name, magic] : shots) {
        SCOPED_TRACE(name);
        snapshotName = QString::fromStdString(scratch.File(name));
        controller->ButtonShot->click();
        std::ifstream in(snapshotName.toStdString(), std::ios::binary);
        std::string head(magic.size(), '\0');
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        EXPECT_EQ(head, magic);
        // The file is read back in the format SnapshotFormat derives from its name.
        const QImage back(snapshotName, SnapshotFormat(snapshotName));
        ASSERT_EQ(back.size(), player.CurrentFrame().size());
        // 292 is the panel's width, so the snapshot keeps the size the panel shows.
        EXPECT_EQ(back.width(), 292) << "the picture as the panel shows it";
        EXPECT_GT(LitShare(back, back.rect()), 0.6) << "a picture of the title";
    }
    EXPECT_EQ(dialogs.size(), 4u);
    // Every shot reuses the controller's own dialog.
    EXPECT_EQ(dialogs.front(), controller->SavePictureDialog);
    // Cancelled: nothing is written.
    snapshotName.clear();
    controller->ButtonShot->click();
    // The cancelled shot still opened the dialog, making 4 + 1 = 5.
    EXPECT_EQ(dialogs.size(), 5u);
}

TEST_F(PreviewControllerTest, VolumeIsStoredAndMuteSwitches) {
    settings.Volume = 40;
    // LoadVolume applies the stored setting to both the slider and the player.
    controller->LoadVolume();
    EXPECT_EQ(controller->TrackBarValume->value(), 40);
    EXPECT_EQ(player.AudioVolume(), 40);
    controller->TrackBarValume->setValue(100);
    EXPECT_EQ(settings.Volume, 100);
    EXPECT_EQ(player.AudioVolume(), 100) << "100 is used directly on the player's scale of 128";
    controller->TrackBarValume->setValue(0);
    EXPECT_EQ(settings.Volume, 0);
    EXPECT_EQ(player.AudioVolume(), 0);

    EXPECT_TRUE(controller->ImageValume->isVisible());
    EXPECT_FALSE(controller->ImageValumeMute->isVisible());
    // Muting swaps which of the two images is visible, and unmuting swaps them back.
    controller->ImageValume->click();
    EXPECT_TRUE(player.Mute());
    EXPECT_FALSE(controller->ImageValume->isVisible());
    EXPECT_TRUE(controller->ImageValumeMute->isVisible());
    controller->ImageValumeMute->click();
    EXPECT_FALSE(player.Mute());
    EXPECT_TRUE(controller->ImageValume->isVisible());
    EXPECT_FALSE(controller->ImageValumeMute->isVisible());
}
