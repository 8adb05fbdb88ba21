/*
 * These tests drive the ripper's conversion windows directly through their Qt widgets. They cover
 * the progress window's captions, figures, settings switches, placement and dragging, the shutdown
 * countdown and the power requests behind it, and the completion sound. They also run whole rips
 * started from the main window against the sample DVD. The fixture starts the application in a
 * scratch program folder, swaps the power control's bus and command hooks for recorders so nothing
 * really switches the machine off, and picks a quick AVI preset. Each run ticks titles, calls
 * Start, and polls with WaitFor until Converting falls, then checks the output folder, the log
 * window or the boxes a TModalWatcher caught.
 */
#include "AppTestSupport.h"
#include "JobTestSupport.h"

#include "app/AppStart.h"
#include "app/CompletionSound.h"
#include "app/FormLog.h"
#include "app/FormMain.h"
#include "app/FormProgress.h"
#include "app/FormatPanel.h"
#include "app/PreviewController.h"
#include "app/Shutdown.h"
#include "app/TitleCatalogue.h"
#include "core/globals.h"
#include "encoder/FFEncode.h"
#include "player/FFPlay.h"
#include "support/SampleManifest.h"
#include "support/TestDVD.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <filesystem>

using namespace app;
using jobtest::WaitFor;

namespace {

// Pumps the queue several times, because handlers run in one pass can post further events (shows,
// moves, queued signals) that only a later pass delivers.
void ProcessEvents() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// --- progress window ---

TEST(ProgressWindow, ControlsCaptionsAndHints) {
    // The form reads the application title when it is built, so it must be set before construction
    // for the window title to follow it.
    SetApplicationTitle("Progress Test Ripper");
    TFormProgress form;
    EXPECT_EQ(form.windowTitle(), "Progress Test Ripper");
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
    // Each caption label is paired with its expected text so one loop checks them all.
    const std::pair<QLabel*, const char*> titles[] = {
        {form.LabelEstimatedTitle, "Estimated time:"}, {form.LabelElapsedTitle, "Elapsed time:"},
        {form.LabelTimeLeftTitle, "Time left:"},       {form.LabelFPSTitle, "Speed:"},
        {form.LabelOutputFileSizeTitle, "File size:"}, {form.LabelTimeTitle, "Current time:"}};
    for (const auto& [label, text] : titles)
        EXPECT_EQ(label->text(), text);
    // Until a report fills them, every value label shows the "..." placeholder.
    for (QLabel* value : {form.LabelEstimated, form.LabelElapsed, form.LabelTimeLeft, form.LabelFPS,
                          form.LabelOutputFileSize, form.LabelTime})
        EXPECT_EQ(value->text(), "...");
    EXPECT_EQ(form.ProgressBar->minimum(), 0);
    EXPECT_EQ(form.ProgressBar->maximum(), 100);
    const std::tuple<QPushButton*, const char*, const char*> buttons[] = {
        {form.ButtonConvertStop, "Stop", "Stop ripping"},
        {form.ButtonConvertPause, "Pause", "Pause ripping"},
        {form.ButtonConvertResume, "Resume", "Resume ripping"},
        {form.ButtonPreview, "Preview", "Preview"}};
    for (const auto& [button, caption, hint] : buttons) {
        EXPECT_EQ(button->text(), caption);
        EXPECT_EQ(button->toolTip(), hint);
    }
    EXPECT_EQ(form.ButtonClose->toolTip(), "Close");
    EXPECT_EQ(form.ButtonMin->toolTip(), "Minimize");
    EXPECT_EQ(form.CheckBoxPlayASound->text(), "&Play a sound when conversion is finished");
    EXPECT_EQ(form.CheckBoxShutdown->text(), "&Shut down the computer after all tasks are finished");
    // While a run is not paused the pause button is the front one; after a pause the resume button
    // takes its place, as the stop test checks.
    EXPECT_EQ(form.FrontPauseButton(), form.ButtonConvertPause);

    // A report's figures; those it leaves empty keep their text.
    TProgressFigures f;
    f.FPS = "25 FPS";
    f.Time = "00:00:04";
    f.Size = "0.50 MB";
    f.Elapsed = "0:00:02";
    // Gauge is optional: a set value moves the bar, while an empty one leaves the bar where the
    // last report put it, 40 here.
    f.Gauge = 40;
    form.ShowFigures(f);
    EXPECT_EQ(form.LabelFPS->text(), "25 FPS");
    EXPECT_EQ(form.LabelTime->text(), "00:00:04");
    EXPECT_EQ(form.LabelOutputFileSize->text(), "0.50 MB");
    EXPECT_EQ(form.LabelElapsed->text(), "0:00:02");
    // Estimated was not part of this report, so it keeps its placeholder.
    EXPECT_EQ(form.LabelEstimated->text(), "...");
    EXPECT_EQ(form.ProgressBar->value(), 40);
    f.Estimated = "0:00:05";
    f.TimeLeft = "0:00:03";
    f.Gauge.reset();
    form.ShowFigures(f);
    EXPECT_EQ(form.LabelEstimated->text(), "0:00:05");
    EXPECT_EQ(form.LabelTimeLeft->text(), "0:00:03");
    EXPECT_EQ(form.ProgressBar->value(), 40);
}

TEST(ProgressWindow, SwitchesComeFromTheSettingsAndAreStoredAtOnce) {
    // GlobalVars is process-wide state, so it is reset to defaults first; only the shutdown switch
    // is set, to show that the check boxes read the record.
    GlobalVars = TGlobalVars{};
    GlobalVars.ShutDownWhenFinished = true;
    TFormProgress form;
    form.show();
    EXPECT_FALSE(form.CheckBoxPlayASound->isChecked());
    EXPECT_TRUE(form.CheckBoxShutdown->isChecked());
    // A click writes the record at once, with no OK step in between.
    form.CheckBoxPlayASound->click();
    EXPECT_TRUE(GlobalVars.PlayASoundWhenFinished);
    form.CheckBoxShutdown->click();
    EXPECT_FALSE(GlobalVars.ShutDownWhenFinished);
    // Restored so later tests do not inherit the changed switches.
    GlobalVars = TGlobalVars{};
}

TEST(ProgressWindow, CentredOnFirstShowThenWhereTheUserPutIt) {
    TFormProgress form;
    form.show();
    ProcessEvents();
    const QRect screen = form.screen()->geometry();
    // Centred means, for example, a 1920-wide screen and a 400-wide form give x = 760; the
    // tolerance of 1 absorbs rounding of odd differences.
    EXPECT_NEAR(form.x(), (screen.width() - form.width()) / 2, 1);
    EXPECT_NEAR(form.y(), (screen.height() - form.height()) / 2, 1);
    // After a manual move, hiding and showing again must keep the user's place rather than centre
    // again.
    form.move(10, 20);
    form.hide();
    form.show();
    ProcessEvents();
    EXPECT_EQ(form.pos(), QPoint(10, 20));
}

TEST(ProgressWindow, AltF4IsSwallowedAndALabelDragsTheWindow) {
    TFormProgress form;
    form.show();
    ProcessEvents();
    // On a frameless window Alt+F4 would close it; the form accepts the key itself and stays
    // visible.
    QKeyEvent altF4(QEvent::KeyPress, Qt::Key_F4, Qt::AltModifier);
    QCoreApplication::sendEvent(&form, &altF4);
    EXPECT_TRUE(altF4.isAccepted());
    EXPECT_TRUE(form.isVisible());

    // A drag is simulated on a caption label rather than the form: press at (3,3), move by (40,25)
    // with the left button held, release. The window must move by the same offset.
    const QPoint start = form.pos();
    QLabel* label = form.LabelTimeLeftTitle;
    const QPointF inside(3, 3);
    const QPointF global = label->mapToGlobal(inside);
    QMouseEvent press(QEvent::MouseButtonPress, inside, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(label, &press);
    // A move event carries no triggering button, but it lists the left button as held, as a real
    // drag does.
    QMouseEvent move(QEvent::MouseMove, inside + QPointF(40, 25), global + QPointF(40, 25), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(label, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, inside + QPointF(40, 25), global + QPointF(40, 25),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(label, &release);
    ProcessEvents();
    EXPECT_EQ(form.pos(), start + QPoint(40, 25));
}

// --- shutdown window and power requests ---

TEST(ShutdownWindow, CountsDownThirtySecondsThenAccepts) {
    SetApplicationTitle("Countdown Ripper");
    TFormShutdown form;
    // With the timer stopped, each call of TimerShutdownTimer below stands for one second.
    form.TimerShutdown->stop(); // the test is the clock
    EXPECT_EQ(form.windowTitle(), "Shutdown");
    EXPECT_EQ(form.LabelWarning->text(), "Warning!");
    EXPECT_TRUE(form.LabelWarning->font().bold());
    EXPECT_EQ(form.TimerShutdown->interval(), 1000);
    EXPECT_EQ(form.LabelTimeOut->text(), "Time left: 30");
    int result = -1;
    QObject::connect(&form, &QDialog::finished, [&](int r) { result = r; });
    form.show();
    // The description is filled in on show and names the application title set above.
    EXPECT_EQ(form.LabelShutdownDescription->text(),
              "If you don't press cancel now, Countdown Ripper will shutdown the computer.");
    // Thirty ticks take the display from 29 down to 0.
    for (int second = 29; second >= 0; --second) {
        form.TimerShutdownTimer();
        EXPECT_EQ(form.LabelTimeOut->text(), QString("Time left: %1").arg(second));
    }
    EXPECT_EQ(result, -1); // "0" is shown for a whole second
    // The 31st tick, one second after 0 appeared, finishes the dialog with Accepted.
    form.TimerShutdownTimer();
    EXPECT_EQ(result, QDialog::Accepted);
}

TEST(ShutdownWindow, CancelEscapeAndEnterCancel) {
    // Four ways to dismiss the dialog, each tried on a fresh form with its own timer stopped;
    // every one, Return included, must finish it with Rejected.
    const std::vector<std::function<void(TFormShutdown&)>> ways = {
        [](TFormShutdown& f) { f.ButtonCancel->click(); },
        [](TFormShutdown& f) {
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(&f, &esc);
        },
        [](TFormShutdown& f) {
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(&f, &enter);
        },
        [](TFormShutdown& f) { f.close(); },
    };
    for (const auto& way : ways) {
        TFormShutdown form;
        form.TimerShutdown->stop();
        int result = -1;
        QObject::connect(&form, &QDialog::finished, [&](int r) { result = r; });
        form.show();
        ProcessEvents();
        way(form);
        EXPECT_EQ(result, QDialog::Rejected);
    }
}

// Modes 1 to 5 map to PowerOff, PowerOff, Reboot, Hibernate and Suspend on the bus. The systemctl
// command with the matching verb runs only when the bus call returns false.
TEST(PowerRequests, ModesGoToLogindFirstThenToSystemctl) {
    std::vector<std::string> bus, commands;
    bool busAnswers = true;
    TPowerControl power;
    power.BusCall = [&](const std::string& method) {
        bus.push_back(method);
        return busAnswers;
    };
    power.Command = [&](const std::string& program, const std::vector<std::string>& args) {
        commands.push_back(program + " " + args.at(0));
        return true;
    };
    // With the bus answering true, five bus calls are made and no command runs.
    for (int mode = 1; mode <= 5; ++mode)
        ShutdownComputer(mode, power);
    EXPECT_EQ(bus, (std::vector<std::string>{"PowerOff", "PowerOff", "Reboot", "Hibernate", "Suspend"}));
    EXPECT_TRUE(commands.empty());
    // Now every bus call fails, so each mode falls back to systemctl.
    busAnswers = false;
    bus.clear();
    for (int mode = 1; mode <= 5; ++mode)
        ShutdownComputer(mode, power);
    EXPECT_EQ(commands,
              (std::vector<std::string>{"systemctl poweroff", "systemctl poweroff", "systemctl reboot",
                                        "systemctl hibernate", "systemctl suspend"}));
    commands.clear();
    // Mode 9 is outside 1 to 5. The bus list still holds only the five calls from the second loop,
    // and no command is added, so nothing is requested.
    ShutdownComputer(9, power);
    EXPECT_TRUE(bus.size() == 5 && commands.empty());
}

// --- completion sound ---

TEST(CompletionSoundTest, PlaysWithoutADeviceOrAFileWithoutComplaint) {
    // Wait reports the outcome of the last Play; a missing file gives srNoFile.
    TCompletionSound sound;
    sound.Play("/no/such/done.wav");
    EXPECT_EQ(sound.Wait(), TCompletionSound::srNoFile);

    const std::string wave = testsupport::AppDir() + "sounds/done.wav";
    // SDL's dummy audio driver lets playback succeed without a sound device.
    qputenv("SDL_AUDIODRIVER", "dummy");
    sound.Play(wave);
    EXPECT_EQ(sound.Wait(), TCompletionSound::srPlayed);

    // An unknown driver name makes opening the device fail, which Play reports as srNoDevice
    // rather than as an error.
    qputenv("SDL_AUDIODRIVER", "no-such-driver");
    sound.Play(wave);
    EXPECT_EQ(sound.Wait(), TCompletionSound::srNoDevice);
    // Put back so later tests keep a working dummy device.
    qputenv("SDL_AUDIODRIVER", "dummy");
}

// --- the main window with a run ---

class ConversionWindows : public ::testing::Test {
protected:
    // ProgramFolder is pointed at a scratch folder holding links to the application's folders and
    // a settings file written under the name dadod.dll. Its Name value "Rip Test" is the title the
    // message boxes are later expected to carry.
    void SetUp() override {
        qputenv("SDL_AUDIODRIVER", "dummy");
        savedFolder = ProgramFolder;
        ProgramFolder = program.Path();
        testsupport::LinkApplicationFolders(program.Path());
        apptest::WriteFile(program.File("dadod.dll"), "[SYSTEM]\nName=Rip Test\nAVI=1\nMKV=1\nMP3=1\n");
        GlobalVars = TGlobalVars{};
        // StartApplication takes an argument list like a command line; the windows sit in an
        // optional so TearDown can destroy them at a chosen moment.
        windows.emplace(StartApplication({"dvdripper"}));
        main = windows->FormMain.get();
        progress = windows->FormProgress.get();
        ProcessEvents();
        // An ASSERT in SetUp ends the test at once if the main window did not finish building or
        // the sample would not load.
        ASSERT_TRUE(main->CreationCompleted());
        ASSERT_TRUE(main->Catalogue->LoadTitles(testsupport::SampleDVDFolder()));
        // Both power hooks only record what would have been asked, and report success.
        main->PowerControl.BusCall = [this](const std::string& method) {
            powerCalls.push_back(method);
            return true;
        };
        main->PowerControl.Command = [this](const std::string& program, const std::vector<std::string>&) {
            powerCalls.push_back(program);
            return true;
        };
        // AVI, preset 7 (MPEG-4 video at 320x240): quick to write.
        GlobalVars.OutputFormatClass = 0;
        GlobalVars.OutputVideoFormat = 0;
        GlobalVars.OutputAVIPreset = 7;
        // Rips go to a scratch folder, so each test sees only its own files.
        GlobalVars.OutputFileDir = out.Path();
    }
    void TearDown() override {
        // The windows close first, while ProgramFolder still names the scratch folder they started
        // from.
        windows.reset();
        ProgramFolder = savedFolder;
        GlobalVars = TGlobalVars{};
    }
    // Ticks only the title of that number.
    void TickOnly(int number) {
        // Numbers are 1-based row positions, so TickOnly(0) unticks every row.
        QTreeWidget* list = main->Catalogue->lvTitles;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            list->topLevelItem(i)->setCheckState(0, i + 1 == number ? Qt::Checked : Qt::Unchecked);
    }
    // The main window's format lists follow the record before a start reads them back.
    void Start() {
        main->FormatPanel->ShowFormatChoices();
        main->ButtonConvertStart->click();
    }

    // Scratch folders for the program files and the rip output, the started windows, and the
    // recorded power requests.
    apptest::TUserFolders user;
    testsupport::ScratchDir program;
    testsupport::ScratchDir out;
    std::string savedFolder;
    // Pointers into windows, set in SetUp and valid until TearDown resets it.
    std::optional<TAppWindows> windows;
    TFormMain* main = nullptr;
    TFormProgress* progress = nullptr;
    std::vector<std::string> powerCalls;
};

TEST_F(ConversionWindows, ARunHidesTheMainWindowRefusesActionsAndReturnsAtItsEnd) {
    // Title 2 alone is ticked; with one file for the run, the output is named after the disc.
    TickOnly(2);
    EXPECT_TRUE(main->ButtonConvertStart->isEnabled());
    GlobalVars.PlayASoundWhenFinished = true;
    Start();
    ASSERT_TRUE(main->Converting) << "the start failed";
    EXPECT_FALSE(main->isVisible());
    EXPECT_TRUE(progress->isVisible());
    // The progress window's check box mirrors the setting turned on before the start.
    EXPECT_TRUE(progress->CheckBoxPlayASound->isChecked());
    {
        apptest::TModalWatcher watcher;
        // During a run CheckNotConverting returns true and shows the refusal box. The catalogue
        // action also refuses, so at least two boxes are caught.
        EXPECT_TRUE(main->CheckNotConverting());
        main->Catalogue->ButtonEntrieDiscClick(); // refused: the ticks stay
        ProcessEvents();
        ASSERT_GE(watcher.Boxes().size(), 2u);
        EXPECT_EQ(watcher.Boxes()[0].text, "Please stop converting first.");
        EXPECT_EQ(watcher.Boxes()[0].title, "Rip Test");
        EXPECT_EQ(watcher.Boxes()[0].icon, QMessageBox::Information);
    }
    // WaitFor polls until the run ends; the main window comes back and the progress window hides.
    ASSERT_TRUE(WaitFor([&] { return !main->Converting; }));
    EXPECT_TRUE(main->isVisible());
    EXPECT_FALSE(progress->isVisible());
    EXPECT_EQ(progress->ProgressBar->value(), 100);
    EXPECT_NE(progress->LabelFPS->text(), "...");
    EXPECT_EQ(QDir(QString::fromStdString(out.Path())).entryList(QDir::Files), QStringList{"Local_DVD.avi"});
    // Wait blocks until the completion sound has finished and reports srPlayed through the dummy
    // driver.
    EXPECT_EQ(main->CompletionSound.Wait(), TCompletionSound::srPlayed);
    // The shutdown switch was left off, so no power request was made.
    EXPECT_TRUE(powerCalls.empty());
    EXPECT_FALSE(main->CheckNotConverting());
}

// A title with an unreadable place (the fault injector preloaded by the test "app_unreadable_window"
// fails its reads): the run ends as done, its end message tells the place with its title time and
// sectors, and so does the log.
TEST_F(ConversionWindows, UnreadablePlacesAreToldInTheEndMessageAndTheLog) {
    // The test is skipped unless the fault-injecting library is preloaded.
    if (!qEnvironmentVariable("LD_PRELOAD").contains("libfailreads")) GTEST_SKIP() << "needs libfailreads.so";
    // The variable tells the injector which file and which range fail; it is cleared once the run
    // ends.
    qputenv("DVDRIPPER_FAIL_READS", "VTS_01_1.VOB:2000000-2200000");
    TickOnly(1);
    Start();
    ASSERT_TRUE(main->Converting) << "the start failed";
    ASSERT_TRUE(WaitFor([&] { return !main->Converting; }));
    qunsetenv("DVDRIPPER_FAIL_READS");
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(QDir(QString::fromStdString(out.Path())).entryList(QDir::Files), QStringList{"Local_DVD.avi"});
    // The time is cut after "0:00:0" so any single-digit second matches.
    const QString place = "title 1 at 0:00:0";
    const QString sectors = "(sectors 976 to 1074 of title set 1)";
    QMessageBox* box = nullptr;
    // The box is found by object name and shown without blocking, so it is polled for rather than
    // caught by a watcher.
    ASSERT_TRUE(WaitFor([&] {
        box = main->findChild<QMessageBox*>("ReadGapsBox");
        return box && box->isVisible();
    }));
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_EQ(box->windowTitle(), "Rip Test");
    EXPECT_TRUE(box->text().startsWith("The rip is done, but parts of the disc could not be read."))
        << box->text().toStdString();
    EXPECT_TRUE(box->text().contains(place) && box->text().contains(sectors)) << box->text().toStdString();
    EXPECT_FALSE(box->isModal()) << "the completion actions go on behind it";
    const QString log = windows->FormLog->Lines().join("\n");
    EXPECT_TRUE(log.contains("Parts of the disc could not be read and were skipped (1 place)"))
        << log.toStdString();
    EXPECT_TRUE(log.contains(place) && log.contains(sectors)) << log.toStdString();
    box->close();
}

// A ticked title that the plug-in found encrypted is refused at the start with the advice of how to
// get libdvdcss; nothing starts and nothing is written.
TEST_F(ConversionWindows, AnEncryptedTitleIsRefusedAtTheStartWithAdvice) {
    // The sample is copied first so that scrambling never touches the shared sample folder.
    const std::string copy = out.File("encrypted/");
    std::filesystem::copy(testsupport::SampleDVDFolder(), copy, std::filesystem::copy_options::recursive);
    // Scrambles the copy's second title-set video; after reload, the third row is marked
    // encrypted.
    ASSERT_GT(testsupport::ScrambleVideoFile(copy + "VIDEO_TS/VTS_02_1.VOB"), 100);
    // The rips folder does not exist beforehand, so its absence afterwards shows that nothing was
    // written.
    GlobalVars.OutputFileDir = out.File("rips/");
    ASSERT_TRUE(main->Catalogue->LoadTitles(copy));
    EXPECT_EQ(main->Catalogue->lvTitles->topLevelItem(2)->text(0), "Title_03 (encrypted)");
    TickOnly(3);
    {
        apptest::TModalWatcher watcher;
        Start();
        ProcessEvents();
        ASSERT_EQ(watcher.Boxes().size(), 1u);
        EXPECT_EQ(watcher.Boxes()[0].icon, QMessageBox::Warning);
        // rfind from position 0 returning 0 is a starts-with test.
        EXPECT_EQ(watcher.Boxes()[0].text.rfind("Title_03 cannot be ripped. Encrypted:", 0), 0u)
            << watcher.Boxes()[0].text;
        EXPECT_NE(watcher.Boxes()[0].text.find("libdvd-pkg"), std::string::npos) << watcher.Boxes()[0].text;
    }
    EXPECT_FALSE(main->Converting);
    EXPECT_TRUE(main->isVisible());
    EXPECT_FALSE(QDir(QString::fromStdString(out.File("rips"))).exists());
}

// "All tracks" is offered while the Matroska format is chosen, and its rip keeps both audio tracks
// and both subtitles of the sample's first title as tracks; another format withdraws the choice.
TEST_F(ConversionWindows, AMatroskaRipOfAllTracksKeepsEveryTrack) {
    dvd::TTitleCatalogue* cat = main->Catalogue;
    // With the fixture's AVI format, "All tracks" is not offered.
    EXPECT_FALSE(cat->AllTracksOffered());
    GlobalVars.OutputVideoFormat = 9; // MKV, preset 0: every stream copied
    GlobalVars.OutputMKVPreset = 0;
    main->FormatPanel->ShowFormatChoices();
    // Makes the panel apply the chosen format and preset, which is what updates the catalogue's
    // offer.
    main->FormatPanel->ImageComboBox3GPPresetsClick();
    ASSERT_TRUE(cat->AllTracksOffered());

    TickOnly(1);
    // The audio and subtitle lists and the chapter range apply to the current title, so title 1 is
    // made current first.
    cat->lvTitles->setCurrentItem(cat->lvTitles->topLevelItem(0));
    cat->updTo->setValue(1); // the first chapter is enough
    // Asserted first, because an index of -1 would clear the combo box instead of selecting the
    // entry.
    ASSERT_GE(cat->cboAudio->findText("All tracks"), 0);
    cat->cboAudio->setCurrentIndex(cat->cboAudio->findText("All tracks"));
    cat->cboSubtitle->setCurrentIndex(cat->cboSubtitle->findText("All tracks"));
    Start();
    ASSERT_TRUE(main->Converting) << "the start failed";
    ASSERT_TRUE(WaitFor([&] { return !main->Converting; }));
    const jobtest::TProbe probe = jobtest::Probe(out.Path() + "Local_DVD.mkv");
    ASSERT_TRUE(probe.Ok);
    // Two audio tracks and two subtitles copied alongside the video give five streams.
    EXPECT_EQ(probe.Streams, (std::vector<std::string>{"video", "audio", "audio", "subtitle", "subtitle"}));

    // An encoding preset looks for black borders first and logs what it found (none on the sample).
    GlobalVars.OutputMKVPreset = 4;
    TickOnly(2);
    Start();
    ASSERT_TRUE(main->Converting) << "the start failed";
    ASSERT_TRUE(WaitFor([&] { return !main->Converting; }));
    // Lines returns the log window's lines, so an exact line match is enough.
    EXPECT_TRUE(windows->FormLog->Lines().contains("Auto-crop: no black borders; no crop."));

    // Going back to AVI withdraws the choice, and the first row's audio column again begins with
    // the track label expected for a single format.
    GlobalVars.OutputVideoFormat = 0;
    main->FormatPanel->ShowFormatChoices();
    main->FormatPanel->ImageComboBox3GPPresetsClick();
    EXPECT_FALSE(cat->AllTracksOffered());
    EXPECT_EQ(cat->cboAudio->findText("All tracks"), -1);
    EXPECT_EQ(cat->lvTitles->topLevelItem(0)->text(dvd::TTitleCatalogue::colAudio).left(9), "ID[0x80],");
}

// The engine's warnings reach the log window with their level: a join of the sample's first two
// titles leaves out the subtitle that only the first one has. "Errors only" hides them.
TEST_F(ConversionWindows, AJoinsTrackWarningsReachTheLogWindow) {
    GlobalVars.OutputVideoFormat = 9; // MKV, preset 0: every stream copied
    GlobalVars.OutputMKVPreset = 0;
    main->FormatPanel->ShowFormatChoices();
    main->FormatPanel->ImageComboBox3GPPresetsClick();
    QTreeWidget* list = main->Catalogue->lvTitles;
    // Ticks the first two titles, which are joined into one file.
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        list->topLevelItem(i)->setCheckState(0, i < 2 ? Qt::Checked : Qt::Unchecked);
    Start();
    // On failure the log is printed to show why the start was refused.
    ASSERT_TRUE(main->Converting) << windows->FormLog->Lines().join("\n").toStdString();
    ASSERT_TRUE(WaitFor([&] { return !main->Converting; }));
    // The digits after "#" may vary between runs; the rest of the warning must match whole.
    const QRegularExpression warning(
        "^#\\d+\\.4: Subtitle track 0x20 of joined title 1 is not in every joined title: the joined file "
        "leaves it out\\.$");
    const auto warnings = [&] { return windows->FormLog->Lines().filter(warning).size(); };
    EXPECT_EQ(warnings(), 1) << windows->FormLog->Lines().join("\n").toStdString();
    // With errors only, Lines leaves out the warning; switching back restores it.
    windows->FormLog->SetErrorsOnly(true);
    EXPECT_EQ(warnings(), 0);
    windows->FormLog->SetErrorsOnly(false);
    EXPECT_EQ(warnings(), 1);
}

// "One file per title": Start rips each ticked title to its own file, one after another, named as
// the command line names them; the choice is the settings record's.
TEST_F(ConversionWindows, OneFilePerTitleRipsEachTickedTitleToItsOwnFile) {
    EXPECT_FALSE(main->CheckSeparateFiles->isChecked());
    EXPECT_EQ(main->CheckSeparateFiles->text(), "One file per title");
    // The click stores the choice in the settings record straight away.
    main->CheckSeparateFiles->click();
    EXPECT_TRUE(GlobalVars.SeparateFiles);
    QTreeWidget* list = main->Catalogue->lvTitles;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        list->topLevelItem(i)->setCheckState(0, i == 1 || i == 3 ? Qt::Checked : Qt::Unchecked);
    Start();
    ASSERT_TRUE(main->Converting) << windows->FormLog->Lines().join("\n").toStdString();
    ASSERT_TRUE(WaitFor([&] { return !main->Converting; }));
    EXPECT_TRUE(main->isVisible());
    const QStringList files = QDir(QString::fromStdString(out.Path())).entryList(QDir::Files, QDir::Name);
    // Files are listed sorted by name; each carries its title number.
    EXPECT_EQ(files, (QStringList{"Local_DVD_Title_02.avi", "Local_DVD_Title_04.avi"}));
    const auto& titles = testsupport::SampleManifest().Titles;
    // Each file's duration must be within 0.4 s of the manifest's length for its title.
    EXPECT_NEAR(jobtest::Probe(out.Path() + "Local_DVD_Title_02.avi").Duration, titles[1].Length, 0.4);
    EXPECT_NEAR(jobtest::Probe(out.Path() + "Local_DVD_Title_04.avi").Duration, titles[3].Length, 0.4);
    // One ticked title is named after its title too, as the command line's --separate names it.
    TickOnly(4);
    Start();
    ASSERT_TRUE(main->Converting);
    ASSERT_TRUE(WaitFor([&] { return !main->Converting; }));
    EXPECT_EQ(QDir(QString::fromStdString(out.Path())).entryList(QDir::Files, QDir::Name),
              (QStringList{"Local_DVD_Title_02.avi", "Local_DVD_Title_04(1).avi", "Local_DVD_Title_04.avi"}));
    // Unticks every row, then ticks titles 2 and 4 again for the joined run.
    TickOnly(0);
    for (const int row : {1, 3})
        main->Catalogue->lvTitles->topLevelItem(row)->setCheckState(0, Qt::Checked);

    // Unticked: the titles are joined into one file again.
    main->CheckSeparateFiles->click();
    EXPECT_FALSE(GlobalVars.SeparateFiles);
    Start();
    ASSERT_TRUE(main->Converting);
    ASSERT_TRUE(WaitFor([&] { return !main->Converting; }));
    // The joined run adds Local_DVD.avi and leaves the earlier files as they were.
    EXPECT_EQ(QDir(QString::fromStdString(out.Path())).entryList(QDir::Files, QDir::Name),
              (QStringList{"Local_DVD.avi", "Local_DVD_Title_02.avi", "Local_DVD_Title_04(1).avi",
                           "Local_DVD_Title_04.avi"}));
}

TEST_F(ConversionWindows, StopAskedNoChangesNothingYesStopsKeepingTheFile) {
    TickOnly(5);
    Start();
    ASSERT_TRUE(main->Converting);
    // The first figures show that the encoder is working before it is paused.
    ASSERT_TRUE(WaitFor([&] { return progress->LabelFPS->text() != "..."; }));
    progress->ButtonConvertPause->click(); // holds the run while the question is asked
    EXPECT_EQ(progress->FrontPauseButton(), progress->ButtonConvertResume);
    EXPECT_TRUE(main->Job->Encoder().Paused());

    std::string answer = "No";
    std::vector<std::string> questions;
    // The watcher answers each message box with whatever answer holds at that moment. The stop
    // handler therefore returns after the box is answered.
    apptest::TModalWatcher watcher([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box) return;
        questions.push_back(box->text().toStdString());
        box->button(answer == "Yes" ? QMessageBox::Yes : QMessageBox::No)->click();
    });
    progress->ButtonConvertStopClick();
    EXPECT_EQ(questions, std::vector<std::string>{"Do you want to cancel conversion?"});
    EXPECT_TRUE(main->Converting);
    EXPECT_TRUE(progress->isVisible());
    // Answering No leaves the job running and the progress window in front.
    EXPECT_TRUE(main->Job->Running());

    // The run is resumed before the Yes answer, so the stop is tested from a running state.
    progress->ButtonConvertResume->click();
    EXPECT_EQ(progress->FrontPauseButton(), progress->ButtonConvertPause);
    EXPECT_FALSE(main->Job->Encoder().Paused());
    answer = "Yes";
    progress->ButtonClose->click(); // the close button asks the same
    EXPECT_EQ(questions.size(), 2u);
    EXPECT_FALSE(main->Converting);
    EXPECT_TRUE(main->isVisible());
    EXPECT_FALSE(progress->isVisible());
    // The job winds down after Converting has already dropped, so it is polled for.
    ASSERT_TRUE(WaitFor([&] { return !main->Job->Running(); }));
    const std::string file = out.File("Local_DVD.avi");
    const jobtest::TProbe probe = jobtest::Probe(file);
    // The stopped file is kept and finalised: it has some duration, is shorter than 40 s, and
    // decodes without errors.
    EXPECT_GT(probe.Duration, 0.0);
    EXPECT_LT(probe.Duration, 40.0);
    EXPECT_TRUE(jobtest::DecodesCleanly(file));
}

TEST_F(ConversionWindows, TheShutdownCountdownFollowsTheRunAndItsOKSwitchesOff) {
    TickOnly(4);
    GlobalVars.ShutDownWhenFinished = true;
    int countdowns = 0;
    apptest::TModalWatcher watcher([&](QWidget* w) {
        auto* shutdown = qobject_cast<TFormShutdown*>(w);
        if (!shutdown) return;
        ++countdowns;
        // The countdown is parented to the main window.
        EXPECT_EQ(shutdown->parentWidget(), main);
        shutdown->TimerShutdown->stop(); // the test is the clock: 31 seconds pass
        // CountdownSeconds + 1 ticks: thirty reach 0 and one more accepts, as in the countdown
        // test.
        for (int i = 0; i <= TFormShutdown::CountdownSeconds; ++i)
            shutdown->TimerShutdownTimer();
    });
    Start();
    ASSERT_TRUE(main->Converting);
    // Both the end of the run and the single countdown must be seen before checking.
    ASSERT_TRUE(WaitFor([&] { return !main->Converting && countdowns == 1; }));
    // Lets the accepted dialog's follow-up reach the power control.
    ProcessEvents();
    // The bus hook answered true, so PowerOff is the only entry and systemctl is never reached.
    EXPECT_EQ(powerCalls, std::vector<std::string>{"PowerOff"});
}

TEST_F(ConversionWindows, PreviewSetsTheEncodersPreviewAndEachShowClearsIt) {
    // Preview can be switched on without a run; it sets the encoder's flag.
    progress->ButtonPreview->click();
    EXPECT_TRUE(main->Job->Encoder().Preview());
    // Showing the progress window clears the flag, so each run starts without preview.
    progress->show();
    EXPECT_FALSE(main->Job->Encoder().Preview());
    progress->hide();
}

TEST_F(ConversionWindows, ClosingTheMainWindowDuringARunStopsIt) {
    TickOnly(5);
    Start();
    ASSERT_TRUE(main->Converting);
    ASSERT_TRUE(WaitFor([&] { return progress->LabelFPS->text() != "..."; }));
    // Closing the main window during a run stops it rather than waiting.
    main->close();
    // Right after close, the encoder must not still be working with its first task running.
    EXPECT_FALSE(main->Job->Encoder().Working() && !main->Job->Encoder().AllDone() &&
                 main->Job->Encoder().Task(0)->Running());
    EXPECT_FALSE(progress->isVisible());
    // The partial file left by the stop must still decode cleanly.
    EXPECT_TRUE(jobtest::DecodesCleanly(out.File("Local_DVD.avi")));
}

} // namespace
