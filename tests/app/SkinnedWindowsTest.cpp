// The main and progress windows in the skins drawn at build time, a skin with a bitmap missing, and the
// start-up when SDL or the DVD plug-in cannot be loaded.

#include "AppTestSupport.h"

#include "app/AppStart.h"
#include "app/FormLog.h"
#include "app/FormMain.h"
#include "app/FormProgress.h"
#include "app/FormatPanel.h"
#include "app/PreviewController.h"
#include "app/TitleCatalogue.h"
#include "core/globals.h"
#include "player/FFPlay.h"
#include "player/PreviewPanel.h"
#include "ui/Skin.h"
#include "ui/SkinButton.h"
#include "ui/SkinFrame.h"
#include "ui/SkinLayout.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <gtest/gtest.h>

#include <filesystem>

using namespace app;
namespace fs = std::filesystem;

namespace {

void ProcessEvents() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// An application folder: brand file, the build's skins (or a copy to spoil) and a library folder of
// links to the build's libraries, to which a test may add or from which it may leave out a file.
class SkinnedWindows : public ::testing::Test {
protected:
    void SetUp() override {
        savedFolder = ProgramFolder;
        ProgramFolder = program.Path();
        GlobalVars = TGlobalVars{};
        SetApplicationTitle("");
        fs::create_directory(program.File("lib"));
    }
    void TearDown() override {
        ProgramFolder = savedFolder;
        GlobalVars = TGlobalVars{};
    }
    void LinkLibraries(const std::string& except = "") {
        for (const auto& entry : fs::directory_iterator(testsupport::AppDir() + "lib"))
            if (entry.path().filename() != except)
                fs::create_symlink(entry.path(), program.File("lib/" + entry.path().filename().string()));
    }
    void LinkSkins() {
        fs::create_directory_symlink(testsupport::AppDir() + "sounds", program.File("sounds"));
    }
    void Brand(const std::string& body) {
        apptest::WriteFile(program.File("dadod.dll"),
                           "[SYSTEM]\nName=Skin Test Ripper\nAVI=1\nMP3=1\n" + body);
    }

    apptest::TUserFolders user;
    testsupport::ScratchDir program;
    std::string savedFolder;
};

class SkinVariants : public SkinnedWindows, public ::testing::WithParamInterface<int> {};

// The window-relative place of a control.
QRect PlaceOnWindow(QWidget* w) {
    return QRect(w->mapTo(w->window(), QPoint()), w->size());
}

} // namespace

TEST_P(SkinVariants, EachVariantDressesBothWindowsAndHidesWhatItShould) {
    const int variant = GetParam();
    LinkLibraries();
    LinkSkins();
    Brand("Res=" + (variant ? std::to_string(variant) : std::string()) + "\nSkin=" + std::to_string(variant) +
          "\n");
    apptest::TModalWatcher watch;
    TAppWindows w = StartApplication({"dvdripper"});
    ASSERT_TRUE(watch.Boxes().empty()) << watch.Boxes()[0].text;
    TFormMain& main = *w.FormMain;
    ASSERT_TRUE(main.CreationCompleted());
    ASSERT_NE(main.Skin(), nullptr);
    const ui::TSkin& skin = *main.Skin();
    EXPECT_EQ(skin.Variant(), variant);
    main.show();
    w.FormProgress->show();
    ProcessEvents();

    // Frames: the windows take the size of their frame images.
    ASSERT_NE(main.Frame, nullptr);
    EXPECT_EQ(main.size(), skin.Frame(ui::TSkinWindow::Main).size());
    ASSERT_NE(w.FormProgress->Frame, nullptr);
    EXPECT_EQ(w.FormProgress->size(), skin.Frame(ui::TSkinWindow::Progress).size());

    // Every control that the variant shows sits where the skin has it; what it hides is hidden.
    const QStringList hidden = ui::HiddenControls(variant);
    for (const auto& [window, which] : {std::pair<QWidget*, ui::TSkinWindow>{&main, ui::TSkinWindow::Main},
                                        {w.FormProgress.get(), ui::TSkinWindow::Progress}})
        for (const auto& [name, place] : skin.Layout(which)) {
            if (name == "LabelMoreTools" || name == "ImageValumeMute" || name == "ButtonConvertResume")
                continue;
            QWidget* control = window->findChild<QWidget*>(name);
            ASSERT_NE(control, nullptr) << name.toStdString();
            const bool hides = which == ui::TSkinWindow::Main && hidden.contains(name);
            EXPECT_EQ(control->isVisible(), !hides) << name.toStdString();
            if (!hides) {
                EXPECT_EQ(PlaceOnWindow(control), place) << name.toStdString();
            }
        }
    EXPECT_EQ(main.Catalogue->chkDeinterlace->isHidden(), variant >= 2);
    EXPECT_EQ(main.LabelCopyAs->isHidden(), variant == 3);
    EXPECT_EQ(main.EditOutputDir->hasFrame(), variant != 3);
    // The mute switch stays out of sight in the variants without it, whatever the sound does.
    main.Preview->ImageValume->click();
    ProcessEvents();
    EXPECT_EQ(main.Preview->ImageValumeMute->isVisible(), variant < 2);

    // The player's picture, in a window of its own, steps aside while the format panel covers it.
    main.FormatPanel->ButtonChoose->click();
    ProcessEvents();
    ASSERT_TRUE(main.FormatPanel->isVisible());
    const QRect picture = PlaceOnWindow(main.Preview->PanelPlayer);
    EXPECT_EQ(main.Preview->PanelPlayer->isVisible(), !main.FormatPanel->geometry().intersects(picture));
    // The format panel wears the skin's colours: as light or dark as the window body, with text and
    // buttons readable on it, the current format in the accent colour.
    {
        TFormatPanel& panel = *main.FormatPanel;
        const bool darkSkin = skin.Colors().Window.lightnessF() < 0.5;
        const QImage face = panel.grab().toImage();
        double lightness = 0;
        for (int y = 0; y < face.height(); y += 4)
            for (int x = 0; x < face.width(); x += 4)
                lightness += face.pixelColor(x, y).lightnessF();
        lightness /= ((face.height() + 3) / 4) * ((face.width() + 3) / 4);
        EXPECT_EQ(lightness < 0.5, darkSkin) << "mean lightness " << lightness;
        const auto contrast = [](const QColor& a, const QColor& b) {
            return std::abs(a.lightnessF() - b.lightnessF());
        };
        for (QLabel* label : panel.findChildren<QLabel*>())
            EXPECT_GT(contrast(label->palette().color(QPalette::WindowText),
                               panel.palette().color(QPalette::Window)),
                      0.5)
                << label->objectName().toStdString();
        QPushButton* chosen = nullptr;
        for (QPushButton* b : panel.findChildren<QPushButton*>())
            if (!b->isEnabled() && b->isVisibleTo(&panel) && b->parentWidget()->isVisibleTo(&panel))
                chosen = b;
        ASSERT_NE(chosen, nullptr);
        EXPECT_EQ(chosen->palette().color(QPalette::Disabled, QPalette::Button), skin.Colors().Accent);
        const QImage mark = chosen->grab().toImage();
        const QColor middle = mark.pixelColor(mark.width() / 2, 4);
        EXPECT_LT(std::abs(middle.hueF() - skin.Colors().Accent.hueF()), 0.05)
            << middle.name().toStdString() << " " << chosen->objectName().toStdString();
    }
    main.FormatPanel->ButtonChoose->click();
    ProcessEvents();
    EXPECT_TRUE(main.Preview->PanelPlayer->isVisible());

    // The image buttons wear the skin's bitmaps; the ones with a text of their own keep their caption.
    auto* play = qobject_cast<ui::TSkinButton*>(main.Preview->ButtonPlay);
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->StateImage(ui::TSkinButton::TState::Normal), skin.Button("play").Normal);
    EXPECT_EQ(main.ButtonBrowse->text(), "Browse...");
    auto* browse = static_cast<ui::TSkinButton*>(main.ButtonBrowse);
    if (variant >= 2) {
        EXPECT_EQ(browse->CaptionColor(), ui::VariantCaptionColor(variant));
    }
    auto* stop = qobject_cast<ui::TSkinButton*>(w.FormProgress->ButtonConvertStop);
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(stop->StateImage(ui::TSkinButton::TState::Disabled), skin.Button("cancel").Disabled);
}

INSTANTIATE_TEST_SUITE_P(Skins, SkinVariants, ::testing::Values(0, 1, 2, 3));

TEST_F(SkinnedWindows, BrowseFillsTheOutputFolderAndFindTargetOpensIt) {
    LinkLibraries();
    LinkSkins();
    Brand("");
    TAppWindows w = StartApplication({"dvdripper"});
    TFormMain& main = *w.FormMain;
    ASSERT_TRUE(main.CreationCompleted());
    const std::string before = GlobalVars.OutputFileDir;
    std::vector<std::string> asked, opened;
    std::string answer;
    main.BrowseOutputFolder = [&](const std::string& title, std::string& folder) {
        asked.push_back(title + "|" + folder);
        if (answer.empty()) return false;
        folder = answer;
        return true;
    };
    main.OpenOutputFolder = [&](const std::string& target) { opened.push_back(target); };

    main.ButtonBrowse->click(); // cancelled
    EXPECT_EQ(GlobalVars.OutputFileDir, before);
    answer = program.File("out");
    main.ButtonBrowse->click();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], "Please select a folder|" + before);
    EXPECT_EQ(GlobalVars.OutputFileDir, answer + "/");
    EXPECT_EQ(main.EditOutputDir->text().toStdString(), answer + "/");

    main.ButtonFindTarget->click();
    EXPECT_EQ(opened, std::vector<std::string>{answer + "/"});
    main.Converting = true; // refused while converting, with the usual message
    apptest::TModalWatcher watch;
    main.ButtonBrowse->click();
    EXPECT_EQ(asked.size(), 2u);
    ASSERT_EQ(watch.Boxes().size(), 1u);
    EXPECT_EQ(watch.Boxes()[0].text, "Please stop converting first.");
    main.Converting = false;
}

TEST_F(SkinnedWindows, AMissingBitmapIsNamedInTheErrorBoxAndEndsTheCreation) {
    LinkLibraries();
    fs::create_directory(program.File("sounds"));
    fs::copy(testsupport::AppDir() + "sounds/res2", program.File("sounds/res2"));
    fs::remove(program.File("sounds/res2/play3.bmp"));
    Brand("Res=2\nSkin=2\n");
    apptest::TModalWatcher watch;
    TAppWindows w = StartApplication({"dvdripper"});
    ASSERT_EQ(watch.Boxes().size(), 1u);
    EXPECT_EQ(watch.Boxes()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(watch.Boxes()[0].title, "Skin Test Ripper");
    EXPECT_NE(watch.Boxes()[0].text.find(program.File("sounds/res2/play3.bmp")), std::string::npos)
        << watch.Boxes()[0].text;
    EXPECT_FALSE(w.FormMain->CreationCompleted());
    EXPECT_EQ(w.FormMain->Skin(), nullptr);
    EXPECT_EQ(GlobalVars.SettingsFolder, "") << "the settings step was skipped";
    EXPECT_EQ(w.FormProgress->Frame, nullptr);
}

TEST_F(SkinnedWindows, AnUnloadableSDLIsLoggedAndTheCreationGoesOn) {
    LinkLibraries();
    LinkSkins();
    apptest::WriteFile(program.File("lib/libSDL2-2.0.so.0"), "not a library");
    Brand("");
    apptest::TModalWatcher watch;
    TAppWindows w = StartApplication({"dvdripper"});
    EXPECT_TRUE(watch.Boxes().empty());
    EXPECT_TRUE(w.FormMain->CreationCompleted());
    EXPECT_FALSE(w.FormMain->VEZazizu->SDLLoaded());
    ProcessEvents();
    EXPECT_TRUE(w.FormMain->isVisible());
    const QString log = w.FormLog->Lines().join("\n");
    EXPECT_TRUE(log.contains("libSDL2-2.0.so.0")) << log.toStdString();
    // Titles still load; the format choices and the settings are there.
    EXPECT_TRUE(w.FormMain->Catalogue->LoadTitles(testsupport::SampleDVDFolder()));
    EXPECT_NE(GlobalVars.SettingsFolder, "");
    EXPECT_NE(w.FormMain->FormatPanel->ButtonChoose->text(), "...");
}

// Run in a process of its own: once loaded, the plug-in stays for the life of the process.
TEST_F(SkinnedWindows, WithoutThePlugInTheErrorShowsAndTheWindowIsHalfSetUp) {
    LinkLibraries("libdvddec.so");
    LinkSkins();
    Brand("");
    apptest::TModalWatcher watch;
    TAppWindows w = StartApplication({"dvdripper"});
    ASSERT_EQ(watch.Boxes().size(), 1u);
    EXPECT_EQ(watch.Boxes()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(watch.Boxes()[0].title, "Skin Test Ripper");
    EXPECT_NE(watch.Boxes()[0].text.find("libdvddec.so"), std::string::npos) << watch.Boxes()[0].text;
    EXPECT_FALSE(w.FormMain->CreationCompleted());
    // The steps after the plug-in did not run: no skin, no settings, no format choice.
    EXPECT_EQ(w.FormMain->Skin(), nullptr);
    EXPECT_EQ(GlobalVars.SettingsFolder, "");
    EXPECT_EQ(w.FormMain->FormatPanel->ButtonChoose->text(), "...");
}
