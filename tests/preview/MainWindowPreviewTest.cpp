// The main window hosts the preview: started as the application starts, with the sample DVD given on
// the command line, its Play button plays the selected title in the panel and the log window
// describes it; closing the window ends the playback.

#include "app/AppTestSupport.h"

#include "app/AppStart.h"
#include "app/FormLog.h"
#include "app/FormMain.h"
#include "app/FormatPanel.h"
#include "app/PreviewController.h"
#include "app/TitleCatalogue.h"
#include "core/globals.h"
#include "player/FFPlay.h"
#include "player/PlayerTestSupport.h"
#include "player/PreviewPanel.h"
#include "support/TestDVD.h"
#include "support/TestPaths.h"
#include "ui/Skin.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <filesystem>

using namespace app;
using namespace playertest;

TEST(MainWindowPreview, PlayTheSelectedTitleFromTheMainWindow) {
    apptest::TUserFolders user;
    testsupport::ScratchDir program;
    const std::string savedFolder = ProgramFolder;
    ProgramFolder = program.Path();
    testsupport::LinkApplicationFolders(program.Path());
    GlobalVars = TGlobalVars{};
    {
        TAppWindows w =
            StartApplication({"dvdripper", QString::fromStdString(testsupport::SampleDVDFolder())});
        ASSERT_TRUE(w.FormMain->CreationCompleted());
        EXPECT_EQ(w.FormMain->Preview->TrackBarValume->value(), 100) << "the stored volume";
        w.FormMain->move(0, 0);
        w.FormMain->show();
        ASSERT_TRUE(WaitUntil([&] { return w.FormMain->Preview->PanelPlayer->isVisible(); }, 5000));
        Pump(200);
        w.FormMain->Preview->ButtonPlay->click();
        TVEZazizu& player = *w.FormMain->VEZazizu;
        ASSERT_TRUE(player.Playing());
        EXPECT_TRUE(WaitUntil([&] { return player.CurrentPosition() > 500000; }, 10000));
        EXPECT_TRUE(w.FormLog->Lines().contains("duration: 6.00, frame size: 720x576"));
        EXPECT_TRUE(WaitUntil([&] { return w.FormLog->Lines().contains("Play"); }, 5000));
        w.FormMain->close();
        EXPECT_FALSE(player.Playing());
        EXPECT_EQ(player.RunningThreads(), 0);
    }
    ProgramFolder = savedFolder;
    GlobalVars = TGlobalVars{};
}

namespace {

// The panel as the screen shows it.
QImage ScreenOfPanel(TFormMain& main) {
    QCoreApplication::processEvents();
    return QGuiApplication::primaryScreen()
        ->grabWindow(main.Preview->PanelPlayer->winId())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The share of pixels that differ between two pictures of one size.
double Differing(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return 1;
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) ++differing;
    return static_cast<double>(differing) / (a.width() * a.height());
}

} // namespace

// A rip stops the preview; when the main window comes back, the panel shows its empty-state picture
// (the skin's screen with its film sign), not the black the player left there.
TEST(MainWindowPreview, AfterARipThePanelShowsItsEmptyStatePicture) {
    apptest::TUserFolders user;
    testsupport::ScratchDir program, out;
    const std::string savedFolder = ProgramFolder;
    ProgramFolder = program.Path();
    testsupport::LinkApplicationFolders(program.Path());
    apptest::WriteFile(program.File("dadod.dll"), "[SYSTEM]\nName=Rip Test\nAVI=1\n");
    GlobalVars = TGlobalVars{};
    {
        TAppWindows w =
            StartApplication({"dvdripper", QString::fromStdString(testsupport::SampleDVDFolder())});
        ASSERT_TRUE(w.FormMain->CreationCompleted());
        TFormMain& main = *w.FormMain;
        main.move(0, 0);
        main.show();
        TPreviewPanel* panel = main.Preview->PanelPlayer;
        ASSERT_TRUE(WaitUntil([&] { return panel->isVisible(); }, 5000));
        Pump(200);
        // The skin's picture at the panel's place: not black, so a black panel differs from it.
        const QImage empty = panel->IdlePicture();
        EXPECT_EQ(empty, main.Skin()
                             ->Frame(ui::TSkinWindow::Main)
                             .copy(QRect(panel->mapTo(&main, QPoint()), panel->size()))
                             .convertToFormat(QImage::Format_RGB32));
        EXPECT_GT(LitShare(empty, empty.rect()), 0.5);
        EXPECT_LT(Differing(ScreenOfPanel(main), empty), 0.001) << "before any playback";

        main.Preview->ButtonPlay->click();
        TVEZazizu& player = *main.VEZazizu;
        ASSERT_TRUE(player.Playing());
        QImage shown;
        ASSERT_TRUE(
            WaitUntil([&] { return LitShare(shown = ScreenOfPanel(main), shown.rect()) > 0.6; }, 5000));

        // AVI preset 7 of the sample's two-second fourth title.
        GlobalVars.OutputFormatClass = 0;
        GlobalVars.OutputVideoFormat = 0;
        GlobalVars.OutputAVIPreset = 7;
        GlobalVars.OutputFileDir = out.Path();
        QTreeWidget* list = main.Catalogue->lvTitles;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            list->topLevelItem(i)->setCheckState(0, i == 3 ? Qt::Checked : Qt::Unchecked);
        main.FormatPanel->ShowFormatChoices();
        main.ButtonConvertStart->click();
        ASSERT_TRUE(main.Converting);
        EXPECT_FALSE(player.Playing());
        ASSERT_TRUE(WaitUntil([&] { return !main.Converting; }, 60000));
        ASSERT_TRUE(WaitUntil([&] { return panel->isVisible(); }, 5000));
        EXPECT_TRUE(WaitUntil([&] { return Differing(shown = ScreenOfPanel(main), empty) < 0.001; }, 5000))
            << "differing share " << Differing(shown, empty);
        main.close();
    }
    ProgramFolder = savedFolder;
    GlobalVars = TGlobalVars{};
}
