// The main window hosts the preview: started as the application starts, with the sample DVD given on
// the command line, its Play button plays the selected title in the panel and the log window
// describes it; closing the window ends the playback.

#include "app/AppTestSupport.h"

#include "app/AppStart.h"
#include "app/FormLog.h"
#include "app/FormMain.h"
#include "app/PreviewController.h"
#include "core/globals.h"
#include "player/FFPlay.h"
#include "player/PlayerTestSupport.h"
#include "player/PreviewPanel.h"
#include "support/TestPaths.h"

#include <QPushButton>
#include <QSlider>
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
