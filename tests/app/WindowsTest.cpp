/*
 * Runs the application start-up and its windows end to end. StartApplication builds the main, log
 * and progress windows from a brand file in the program folder and a per-user settings file. The
 * tests check the values it puts in GlobalVars, the settings it writes, and how the windows, menus
 * and dialogs behave. The Shell fixture points ProgramFolder at a scratch folder and resets
 * GlobalVars before and after each test, and the title before each. TModalWatcher catches modal
 * windows and TOpenedUrls catches opened addresses. Queued work such as showing windows or logging
 * is run with ProcessEvents before its effects are checked.
 */
#include "AppTestSupport.h"

#include "app/AppStart.h"
#include "app/BrandIcon.h"
#include "app/FormAbout.h"
#include "app/FormLog.h"
#include "app/FormMain.h"
#include "app/FormProgress.h"
#include "app/HelpLinkFuncs.h"
#include "app/TitleCatalogue.h"
#include "core/IniFile.h"
#include "core/globals.h"
#include "runtime/FFLog.h"
#include "runtime/Threads.h"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>

using namespace app;
using apptest::ReadFile;
using apptest::WriteFile;

namespace {

// Renders at a fixed 48x48 and converts to one pixel format, so two icons compare pixel for pixel
// through QImage equality.
QImage IconImage(const QIcon& icon) {
    return icon.pixmap(48, 48).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Several passes give events posted by earlier handlers a chance to run before the caller checks
// their effects.
void ProcessEvents() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// An application folder with a brand file, per-user folders in a scratch folder, and a fresh record.
class Shell : public ::testing::Test {
protected:
    void SetUp() override {
        // ProgramFolder is process-wide, so it is saved here and restored in TearDown.
        savedFolder = ProgramFolder;
        ProgramFolder = program.Path();
        testsupport::LinkApplicationFolders(program.Path());
        // The globals and title are reset so every test starts from the defaults, whatever the
        // previous test loaded.
        GlobalVars = TGlobalVars{};
        SetApplicationTitle("");
    }
    void TearDown() override {
        ProgramFolder = savedFolder;
        GlobalVars = TGlobalVars{};
    }
    // Writes the brand file as one [SYSTEM] section; body holds its key=value lines.
    void Brand(const std::string& body) { WriteFile(program.File("dadod.dll"), "[SYSTEM]\n" + body); }
    // The settings live in a folder named after the application title, under the user's
    // application-data folder.
    std::string SettingsFile(const std::string& title) const {
        return user.AppData() + "/" + title + "/system.dat";
    }
    QSize Screen() const { return QGuiApplication::primaryScreen()->geometry().size(); }

    apptest::TUserFolders user;
    testsupport::ScratchDir program;
    std::string savedFolder;
};

TEST_F(Shell, StartUpCreatesTheWindowsWithTitleIconAndSettings) {
    Brand("Name=Quorvandelix DVD Ripper\nVersion=1.2\nSkin=1\nRes=1\nDefaultClass=2\nDefaultAudio=3\n"
          "MP3=1\n");
    const std::string dvd = testsupport::SampleDVDFolder();
    // The source is given as the sample folder followed by "." and must come back as the plain
    // folder, so start-up normalises the path.
    TAppWindows w = StartApplication({"dvdripper", QString::fromStdString(dvd + ".")});

    EXPECT_EQ(ApplicationTitle(), "Quorvandelix DVD Ripper");
    EXPECT_EQ(IconImage(QApplication::windowIcon()),
              QImage(":/icons/dvdripper.png").convertToFormat(QImage::Format_ARGB32));
    ASSERT_TRUE(w.FormMain && w.FormLog && w.FormProgress);
    EXPECT_TRUE(w.FormMain->CreationCompleted());
    EXPECT_EQ(w.FormMain->windowTitle(), "Quorvandelix DVD Ripper");
    EXPECT_EQ(w.FormProgress->windowTitle(), "Quorvandelix DVD Ripper");
    EXPECT_EQ(w.FormLog->windowTitle(), "Log");
    EXPECT_EQ(w.FormMain->FormLog(), w.FormLog.get());

    // Brand keys, then settings (first run: the file is made with every key).
    EXPECT_EQ(GlobalVars.ResourceFolder, program.Path() + "sounds/res1/");
    EXPECT_EQ(GlobalVars.Skin, 1);
    EXPECT_EQ(GlobalVars.OutputFormatClass, 2);
    EXPECT_EQ(GlobalVars.OutputAudioFormat, 3);
    EXPECT_EQ(GlobalVars.SettingsFolder, user.AppData() + "/Quorvandelix DVD Ripper/");
    // The settings file did not exist before this run, so start-up writes it with the brand
    // defaults and the user's documents folder as the output folder.
    EXPECT_FALSE(w.FormMain->SettingsExisted());
    const TIniFile ini(SettingsFile("Quorvandelix DVD Ripper"));
    EXPECT_EQ(ini.ReadInteger("System", "OutputFormatClass", -1), 2);
    EXPECT_EQ(ini.ReadInteger("System", "OutputAudioFormat", -1), 3);
    EXPECT_EQ(ini.ReadString("System", "OutputFileDir", ""), user.Documents());

    // First run: centred on the screen, then kept on it.
    const TWindowPos centred{(Screen().width() - w.FormMain->width()) / 2,
                             (Screen().height() - w.FormMain->height()) / 2};
    EXPECT_EQ(w.FormMain->pos(), QPoint(std::max(centred.x, 0), std::max(centred.y, 0)));

    EXPECT_EQ(w.FormMain->StartSource, dvd);
    // Nothing is shown until the message loop runs; then only the main window.
    EXPECT_FALSE(w.FormMain->isVisible());
    EXPECT_FALSE(w.FormMain->LabelMoreTools->isVisibleTo(w.FormMain.get()));
    ProcessEvents();
    EXPECT_TRUE(w.FormMain->isVisible());
    EXPECT_FALSE(w.FormLog->isVisible());
    EXPECT_FALSE(w.FormProgress->isVisible());
    EXPECT_TRUE(w.FormMain->LabelMoreTools->isVisible());
    EXPECT_TRUE(w.FormMain->menuMoreFreeTools->isVisible());
    // The source given loads into the catalogue with every title ticked; the load starts a new log.
    ASSERT_GT(w.FormMain->Catalogue->lvTitles->topLevelItemCount(), 0);
    std::vector<std::string> addresses;
    // Every row counts as ticked, so one address comes back per top-level row.
    EXPECT_TRUE(w.FormMain->Catalogue->TickedTitleAddresses(addresses));
    EXPECT_EQ(static_cast<int>(addresses.size()), w.FormMain->Catalogue->lvTitles->topLevelItemCount());
    EXPECT_EQ(w.FormMain->Catalogue->CurrentDVDPath(), dvd);
    ASSERT_FALSE(w.FormLog->Lines().isEmpty());
    // The load writes its summary as the first log line.
    EXPECT_TRUE(w.FormLog->Lines().first().startsWith("There are "));

    // The main window's logger writes to the log window.
    w.FormMain->FFLogger->LogMessage(nullptr, llError, "a logged error");
    ProcessEvents();
    EXPECT_EQ(w.FormLog->Lines().last().toStdString(),
              LoggerLine(CurrentThreadId(), llError, "a logged error"));
}

// An existing file is kept as the start source. A missing one is dropped and named in the log, and
// with no argument the log stays empty. Each block's windows are destroyed at its closing brace,
// before the next start.
TEST_F(Shell, SourcesOnTheCommandLine) {
    Brand("Name=Source Test\n");
    testsupport::ScratchDir dir;
    WriteFile(dir.File("disc.iso"), "iso");
    {
        TAppWindows w = StartApplication({"dvdripper", QString::fromStdString(dir.File("disc.iso"))});
        EXPECT_EQ(w.FormMain->StartSource, dir.File("disc.iso"));
    }
    {
        TAppWindows w = StartApplication({"dvdripper", QString::fromStdString(dir.File("missing"))});
        EXPECT_EQ(w.FormMain->StartSource, "");
        ProcessEvents();
        EXPECT_TRUE(w.FormLog->Lines().contains(QString::fromStdString(
            "The DVD source given on the command line does not exist: " + dir.File("missing"))));
    }
    {
        TAppWindows w = StartApplication({"dvdripper"});
        EXPECT_EQ(w.FormMain->StartSource, "");
        ProcessEvents();
        EXPECT_TRUE(w.FormLog->Lines().isEmpty());
    }
}

// With no brand file the title is empty, the default icon is used, and system.dat is written
// directly in the application-data folder.
TEST_F(Shell, WithoutABrandFileEverythingTakesItsDefault) {
    TAppWindows w = StartApplication({"dvdripper"});
    EXPECT_EQ(ApplicationTitle(), "");
    EXPECT_EQ(IconImage(QApplication::windowIcon()), IconImage(DefaultAppIcon()));
    EXPECT_TRUE(w.FormMain->CreationCompleted());
    EXPECT_EQ(GlobalVars.SettingsFolder, user.AppData() + "/");
    EXPECT_TRUE(std::filesystem::exists(user.AppData() + "/system.dat"));
}

// Brand values are only defaults. Keys in the settings file override them, and keys missing from
// the file keep the brand value. "0x20" is read as hexadecimal, giving 32, and the window takes
// its place from the [Form] section.
TEST_F(Shell, SecondRunReadsTheSettingsOverTheBrandDefaults) {
    Brand("Name=Tessaphine DVD Converter\nDefaultClass=2\nDefaultVideo=4\n");
    std::filesystem::create_directories(user.AppData() + "/Tessaphine DVD Converter");
    WriteFile(SettingsFile("Tessaphine DVD Converter"), "[System]\nOutputFormatClass=1\nVolume=0x20\n[Form]"
                                                        "\nx=10\ny=20\nwidth=300\nheight=200\nmaximized=0\n");
    TAppWindows w = StartApplication({"dvdripper"});
    EXPECT_TRUE(w.FormMain->SettingsExisted());
    EXPECT_EQ(GlobalVars.OutputFormatClass, 1);
    EXPECT_EQ(GlobalVars.OutputVideoFormat, 4); // not in the file: the brand's
    EXPECT_EQ(GlobalVars.Volume, 32);
    EXPECT_EQ(w.FormMain->pos(), QPoint(10, 20));
}

// A non-numeric Skin raises one critical box titled with the application name and quoting the bad
// value. Creation stops there: the title set before it stays, but the settings steps never run.
TEST_F(Shell, SkinThatIsNotANumberIsReportedAndEndsTheCreation) {
    Brand("Name=Tessaphine DVD Converter\nSkin=blue\n");
    apptest::TModalWatcher watch;
    TAppWindows w = StartApplication({"dvdripper"});
    ASSERT_EQ(watch.Boxes().size(), 1u);
    EXPECT_EQ(watch.Boxes()[0].title, "Tessaphine DVD Converter");
    EXPECT_EQ(watch.Boxes()[0].icon, QMessageBox::Critical);
    EXPECT_NE(watch.Boxes()[0].text.find("\"blue\""), std::string::npos) << watch.Boxes()[0].text;
    EXPECT_FALSE(w.FormMain->CreationCompleted());
    EXPECT_EQ(w.FormMain->windowTitle(), "Tessaphine DVD Converter"); // the steps before the error ran
    // The settings steps were skipped: no settings folder, nothing read or written.
    EXPECT_EQ(GlobalVars.SettingsFolder, "");
    EXPECT_FALSE(std::filesystem::exists(user.AppData() + "/Tessaphine DVD Converter"));
    ProcessEvents();
    EXPECT_FALSE(w.FormMain->LabelMoreTools->isVisibleTo(w.FormMain.get()));
    // The window is still shown by the message loop, and closing it writes no settings anywhere.
    int closed = 0;
    QObject::connect(w.FormMain.get(), &TFormMain::MainWindowClosed, [&closed] { ++closed; });
    w.FormMain->show();
    EXPECT_TRUE(w.FormMain->close());
    EXPECT_EQ(closed, 1);
    // Passes when the application-data folder is absent or empty, so closing wrote nothing.
    EXPECT_FALSE(std::filesystem::exists(user.AppData()) && !std::filesystem::is_empty(user.AppData()));
}

// Closing writes the changed globals and the main window's geometry, plus the log window's
// geometry even though it was never shown. MainWindowClosed fires once.
TEST_F(Shell, ClosingSavesTheSettingsAndBothWindowPositions) {
    Brand("Name=Oskelund DVD Ripper\n");
    TAppWindows w = StartApplication({"dvdripper"});
    ProcessEvents();
    GlobalVars.Volume = 42;
    GlobalVars.PlayASoundWhenFinished = true;
    GlobalVars.OutputFileDir = "/srv/rips/";
    w.FormMain->move(15, 25);
    int closed = 0;
    QObject::connect(w.FormMain.get(), &TFormMain::MainWindowClosed, [&closed] { ++closed; });
    EXPECT_TRUE(w.FormMain->close());
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(w.FormMain->isVisible());

    const TIniFile ini(SettingsFile("Oskelund DVD Ripper"));
    EXPECT_EQ(ini.ReadInteger("System", "Volume", 0), 42);
    EXPECT_TRUE(ini.ReadBool("System", "PlayASoundWhenFinished", false));
    EXPECT_EQ(ini.ReadString("System", "OutputFileDir", ""), "/srv/rips/");
    EXPECT_EQ(ini.ReadInteger("Form", "x", -1), 15);
    EXPECT_EQ(ini.ReadInteger("Form", "y", -1), 25);
    EXPECT_EQ(ini.ReadInteger("Form", "width", -1), w.FormMain->width());
    EXPECT_FALSE(ini.ReadBool("Form", "maximized", true));
    // The log window was never shown; its position is stored all the same.
    EXPECT_TRUE(ini.ValueExists("FormLog", "x"));
    EXPECT_TRUE(ini.ValueExists("FormLog", "height"));
}

TEST_F(Shell, ClosingWhenTheWriteFailsReportsItKeepsTheFileAndStillCloses) {
    Brand("Name=Zentravo DVD to MP3\n");
    TAppWindows w = StartApplication({"dvdripper"});
    ProcessEvents();
    const std::string file = SettingsFile("Zentravo DVD to MP3");
    const std::string before = ReadFile(file);
    ASSERT_FALSE(before.empty());
    GlobalVars.Volume = 7;

    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous), 0);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 100;
    apptest::TModalWatcher watch;
    int closed = 0;
    QObject::connect(w.FormMain.get(), &TFormMain::MainWindowClosed, [&closed] { ++closed; });
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool wasClosed = w.FormMain->close();
    // The limit and the signal handler are restored right after the close and before any ASSERT
    // can leave the test, so later tests write normally.
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);

    EXPECT_TRUE(wasClosed);
    EXPECT_EQ(closed, 1);
    ASSERT_EQ(watch.Boxes().size(), 1u);
    EXPECT_EQ(watch.Boxes()[0].title, "Zentravo DVD to MP3");
    EXPECT_EQ(watch.Boxes()[0].icon, QMessageBox::Critical);
    EXPECT_NE(watch.Boxes()[0].text.find(file), std::string::npos) << watch.Boxes()[0].text;
    // The old file is unchanged and is the only entry in its folder, so the failed write left no
    // partial or extra file beside it.
    EXPECT_EQ(ReadFile(file), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(std::filesystem::path(file).parent_path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(Shell, HelpMenuOpensTheTitlesAddresses) {
    Brand("Name=Quorvandelix Video Converter\n");
    TAppWindows w = StartApplication({"dvdripper"});
    ProcessEvents();
    const QList<QAction*> items = w.FormMain->PopupMenuHelp->actions();
    QStringList captions;
    for (QAction* a : items)
        captions << (a->isSeparator() ? "-" : a->text());
    // Separators are listed as "-". "&&" in an action text shows a single ampersand.
    EXPECT_EQ(captions, (QStringList{"Help Content", "How Tos && Tutorial Videos...", "-", "Home Page...",
                                     "More Free Tools...", "-", "Check for Updates...",
                                     "Contact Technical Support...", "-", "Log...", "-", "About..."}));
    EXPECT_EQ(w.FormMain->menuHelpContent->shortcut(), QKeySequence(Qt::Key_F1));

    apptest::TOpenedUrls opened;
    // The six items and the More Tools label each open the address HelpLinkFuncs gives for this
    // title, in trigger order. The label ignores its own "#" target and opens MoreToolsURL.
    for (QAction* a : {w.FormMain->menuHelpContent, w.FormMain->menuHowTo, w.FormMain->menuHomePage,
                       w.FormMain->menuMoreFreeTools, w.FormMain->menuCheckUpdates, w.FormMain->menuContact})
        a->trigger();
    emit w.FormMain->LabelMoreTools->linkActivated("#");
    const std::string t = "Quorvandelix Video Converter";
    std::vector<std::string> got;
    for (const QUrl& u : opened.urls)
        got.push_back(u.toString().toStdString());
    EXPECT_EQ(got, (std::vector<std::string>{HelpContentURL(t), HowToURL(t), HomePageURL(t), MoreToolsURL(t),
                                             CheckUpdatesURL(t), ContactURL(t), MoreToolsURL(t)}));

    // The Log item shows the log window, which start-up left hidden.
    w.FormMain->menuLog->trigger();
    EXPECT_TRUE(w.FormLog->isVisible());
}

// For a title the link functions have no addresses for, the items open nothing at all.
TEST_F(Shell, HelpMenuOfAnUnknownTitleOpensNothing) {
    Brand("Name=Nobody's Converter\n");
    TAppWindows w = StartApplication({"dvdripper"});
    apptest::TOpenedUrls opened;
    w.FormMain->menuHelpContent->trigger();
    w.FormMain->menuContact->trigger();
    EXPECT_TRUE(opened.urls.empty());
}

// Checks the about window's caption, labels, icon and web link, and that it is centred on the main
// window using the about window's own size.
TEST_F(Shell, AboutWindowTextsAddressAndPlace) {
    Brand("Name=Quorvandelix DVD Ripper\nVersion=3.1.4\nCopyright=Quorvandelix Software\n");
    TAppWindows w = StartApplication({"dvdripper"});
    ProcessEvents();
    w.FormMain->move(100, 80);

    struct TSeen {
        QString caption, name, version, copyright, web;
        QPoint pos;
        QSize size;
        bool iconShown = false;
        std::vector<QUrl> opened;
    };
    // The callback runs while trigger is blocked in the modal dialog, so its findings go to shared
    // storage that the test reads afterwards.
    auto seen = std::make_shared<TSeen>();
    apptest::TModalWatcher watch([seen](QWidget* m) {
        auto* about = qobject_cast<TFormAbout*>(m);
        if (!about) {
            m->close();
            return;
        }
        seen->caption = about->windowTitle();
        seen->name = about->LabelAppName->text();
        seen->version = about->LabelVersion->text();
        seen->copyright = about->LabelCopyright->text();
        seen->web = about->LabelWeb->text();
        seen->pos = about->pos();
        seen->size = about->size();
        seen->iconShown = !about->ImageIcon->pixmap().isNull();
        // A TOpenedUrls scoped to the callback collects only what the web label opens.
        apptest::TOpenedUrls opened;
        emit about->LabelWeb->linkActivated(HomePageURL("Quorvandelix DVD Ripper").c_str());
        seen->opened = opened.urls;
        // Clicking OK ends the modal dialog, which lets trigger return.
        about->ButtonOK->click();
    });
    w.FormMain->menuAbout->trigger();

    EXPECT_EQ(seen->caption, "About Quorvandelix DVD Ripper");
    EXPECT_EQ(seen->name, "Quorvandelix DVD Ripper");
    EXPECT_EQ(seen->version, "Version 3.1.4");
    EXPECT_TRUE(seen->copyright.contains("Quorvandelix Software"));
    EXPECT_TRUE(seen->web.contains(QString::fromStdString(HomePageURL("Quorvandelix DVD Ripper"))));
    EXPECT_TRUE(seen->iconShown);
    ASSERT_EQ(seen->opened.size(), 1u);
    EXPECT_EQ(seen->opened[0].toString().toStdString(), HomePageURL("Quorvandelix DVD Ripper"));
    const QRect main(w.FormMain->pos(), w.FormMain->size());
    EXPECT_EQ(seen->pos, QPoint(main.left() + (main.width() - seen->size.width()) / 2,
                                main.top() + (main.height() - seen->size.height()) / 2));
    // Destroyed when closed.
    EXPECT_TRUE(w.FormMain->findChildren<TFormAbout*>().isEmpty());
}

// Each offset is half the size difference, using integer division that rounds toward zero.
// (100-51)/2 is 24; (100-201)/2 is -50, not -51; (100-103)/2 is -1; (100-101)/2 is 0.
TEST(AboutPlace, HalvesRoundTowardZero) {
    EXPECT_EQ(CentredOn(QRect(0, 0, 100, 100), QSize(51, 51)), QPoint(24, 24));
    EXPECT_EQ(CentredOn(QRect(10, 20, 100, 100), QSize(201, 103)), QPoint(10 - 50, 20 - 1));
    EXPECT_EQ(CentredOn(QRect(10, 20, 100, 100), QSize(101, 101)), QPoint(10, 20));
}

// The stored x of -50 is clamped to 0 when the log window is shown, while y=30 is kept. Empty
// lines are kept in order.
TEST_F(Shell, LogWindowKeepsItsPlaceInTheSettings) {
    Brand("Name=Virelda DVD Audio Extractor\n");
    std::filesystem::create_directories(user.AppData() + "/Virelda DVD Audio Extractor");
    WriteFile(SettingsFile("Virelda DVD Audio Extractor"), "[FormLog]\nx=-50\ny=30\nwidth=400\nheight=200\n");
    TAppWindows w = StartApplication({"dvdripper"});
    ProcessEvents();
    w.FormMain->menuLog->trigger();
    EXPECT_EQ(w.FormLog->pos(), QPoint(0, 30));
    w.FormLog->AddLogLine("first");
    w.FormLog->AddLogLine("");
    w.FormLog->AddLogLine("third");
    EXPECT_EQ(w.FormLog->Lines(), (QStringList{"first", "", "third"}));
    w.FormLog->move(44, 55);
    // OK hides the log window and writes its position to the settings file at once, without the
    // main window closing.
    w.FormLog->ButtonOK->click();
    EXPECT_FALSE(w.FormLog->isVisible());
    const TIniFile ini(SettingsFile("Virelda DVD Audio Extractor"));
    EXPECT_EQ(ini.ReadInteger("FormLog", "x", -1), 44);
    EXPECT_EQ(ini.ReadInteger("FormLog", "y", -1), 55);
    // Hidden, not gone: the lines stay.
    EXPECT_EQ(w.FormLog->Lines().size(), 3);
    w.FormLog->ClearLog();
    EXPECT_TRUE(w.FormLog->Lines().isEmpty());
}

} // namespace
