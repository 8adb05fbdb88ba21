// The log window: lines from any thread, the buttons' place, deleting and saving, the message dialog
// and the logger's lines.

#include "AppTestSupport.h"

#include "app/FormLog.h"
#include "core/globals.h"
#include "runtime/FFLoad.h"
#include "runtime/FFLog.h"
#include "runtime/Threads.h"
#include "runtime/Watchdog.h"
#include "support/MediaLibs.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFontInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <map>
#include <regex>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

using namespace app;
using namespace std::chrono_literals;

namespace {

// Runs five passes of the event loop, so events posted while an earlier pass was being handled,
// such as layout after a resize, are also handled before the caller checks anything.
void ProcessEvents() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Runs work on new threads while the main thread keeps serving hand-overs; then the queued lines.
void RunOnWorkers(
    int count, const std::function<void(int)>& work, const std::function<void()>& mainWork = [] {}) {
    // Counts the workers whose work has not yet returned. It is atomic because workers decrement
    // it while the main thread polls it.
    std::atomic<int> running{count};
    std::vector<std::thread> workers;
    for (int i = 0; i < count; ++i)
        workers.emplace_back([&, i] {
            work(i);
            --running;
        });
    // mainWork runs once per pass. How many times it runs therefore depends on how long the
    // workers take, so callers must count its runs rather than expect a fixed number.
    while (running > 0) {
        mainWork();
        ProcessPendingMessages();
    }
    // running reaches zero as soon as work(i) returns, while the thread may still be exiting. The
    // join waits for it.
    for (auto& w : workers)
        w.join();
    // Picks up whatever the last workers queued for the event loop after the final pass of the
    // loop above.
    ProcessEvents();
}

// Sends only the key press, synchronously. For a message box this is enough to close it the way
// Escape does.
void PressEscape(QWidget* w) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
}

// A log window with no settings file behind it.
class LogWindow : public ::testing::Test {
protected:
    // form is built in the fixture's constructor, before SetUp runs. It gets default globals
    // because the previous test's TearDown reset them, so both resets are needed.
    void SetUp() override { GlobalVars = TGlobalVars{}; }
    void TearDown() override { GlobalVars = TGlobalVars{}; }
    // Each QString goes through toStdString, the same std::string entry point that workers use.
    void Fill(const QStringList& lines) {
        for (const QString& l : lines)
            form.AddLogLine(l.toStdString());
    }
    TFormLog form;
};

TEST_F(LogWindow, ControlsAndButtonsCentredAsAGroupOnEveryWidth) {
    EXPECT_EQ(form.windowTitle(), "Log");
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    // The resize to 100x60 further down checks that this minimum is enforced.
    EXPECT_EQ(form.minimumSize(), QSize(265, 125));
    EXPECT_TRUE(form.MemoLog->isReadOnly());
    EXPECT_EQ(form.MemoLog->lineWrapMode(), QPlainTextEdit::NoWrap);
    // What the user sees: every glyph of the log takes one width, whatever fontconfig says of the face.
    EXPECT_TRUE(HasEqualAdvances(form.MemoLog->font()))
        << QFontInfo(form.MemoLog->font()).family().toStdString();
    EXPECT_EQ(form.PanelBottom->height(), 40);
    const std::vector<QPushButton*> buttons = {form.ButtonOK, form.ButtonDelete, form.ButtonSave};
    const QStringList captions = {"&OK", "&Delete Log", "&Save Log..."};
    for (size_t i = 0; i < buttons.size(); ++i) {
        EXPECT_EQ(buttons[i]->text(), captions[static_cast<int>(i)]);
        EXPECT_EQ(buttons[i]->size(), QSize(75, 25));
        EXPECT_EQ(buttons[i]->parentWidget(), form.PanelBottom);
    }
    EXPECT_TRUE(form.ButtonOK->isDefault());

    form.show();
    ProcessEvents();
    // The three buttons plus two 8-pixel gaps take 3*75+2*8 = 241 pixels. At 265 that leaves 24,
    // so 12 on each side. At 300 it leaves 59, split 29 and 30, which is why a difference of 1 is
    // accepted.
    for (int width : {265, 300, 401, 640, 1000}) {
        form.resize(width, 240);
        ProcessEvents();
        SCOPED_TRACE(width);
        ASSERT_EQ(form.PanelBottom->width(), form.width());
        // The panel's bottom edge is the window's bottom edge, and the memo fills everything above
        // it.
        EXPECT_EQ(form.PanelBottom->y() + 40, form.height()); // below the memo, at the bottom
        EXPECT_EQ(form.MemoLog->height(), form.height() - 40);
        // left is the OK button's offset from the panel's left edge. right is the gap after the
        // Save button's right edge.
        const int left = form.ButtonOK->x();
        const int right = form.PanelBottom->width() - (form.ButtonSave->x() + 75);
        EXPECT_LE(std::abs(left - right), 1) << left << " " << right;
        EXPECT_EQ(form.ButtonDelete->x(), left + 75 + 8);
        EXPECT_EQ(form.ButtonSave->x(), form.ButtonDelete->x() + 75 + 8);
        EXPECT_EQ(form.ButtonOK->y(), form.ButtonSave->y());
        EXPECT_GE(form.ButtonOK->y(), 0);
        EXPECT_LE(form.ButtonOK->y() + 25, 40);
    }
    // The request is below the minimum size, so the window must stay at least 265x125.
    form.resize(100, 60);
    ProcessEvents();
    EXPECT_GE(form.width(), 265);
    EXPECT_GE(form.height(), 125);
    form.hide();
}

// A worker writes 300 lines while the main thread adds one line per pass of the wait loop. The
// lines of the two sources may interleave freely, but each source's lines must stay in order and
// none may be lost.
TEST_F(LogWindow, LinesOfAWorkerAndOfTheMainThreadArriveInTheirOrder) {
    form.AddLogLine("main before");
    std::vector<std::string> mainLines;
    int next = 0;
    RunOnWorkers(
        1,
        [&](int) {
            for (int i = 0; i < 300; ++i)
                form.AddLogLine("worker " + std::to_string(i));
        },
        [&] {
            mainLines.push_back("main " + std::to_string(next++));
            form.AddLogLine(mainLines.back());
        });
    form.AddLogLine("main after");

    const QStringList lines = form.Lines();
    // The total is 300 worker lines, every main-thread line recorded in mainLines, plus the first
    // and last lines.
    ASSERT_EQ(lines.size(), 300 + static_cast<int>(mainLines.size()) + 2);
    EXPECT_EQ(lines.front(), "main before");
    EXPECT_EQ(lines.back(), "main after");
    int worker = 0;
    size_t main = 0;
    // Skips the first and last lines and sorts each remaining line by its prefix, checking it
    // against the next expected line of that source.
    for (int i = 1; i < lines.size() - 1; ++i) {
        if (lines[i].startsWith("worker "))
            EXPECT_EQ(lines[i].toStdString(), "worker " + std::to_string(worker++));
        else
            EXPECT_EQ(lines[i].toStdString(), mainLines.at(main++));
    }
    EXPECT_EQ(worker, 300);
    EXPECT_EQ(main, mainLines.size());
}

TEST_F(LogWindow, EmptyLinesCountAsLines) {
    // An empty string still makes one line rather than being dropped.
    form.AddLogLine("");
    EXPECT_EQ(form.Lines(), QStringList{""});
    form.AddLogLine("second");
    EXPECT_EQ(form.Lines(), (QStringList{"", "second"}));
    form.ClearLog();
    EXPECT_TRUE(form.Lines().isEmpty());
}

TEST(LoggerLines, ThreadIdUnsignedThenLevelOrdinal) {
    // The line is "#<thread id>.<level ordinal>: text". The largest 32-bit id is printed as an
    // unsigned number. The expected strings give llQuiet as 0, llError as 3 and llDebug as 7.
    EXPECT_EQ(LoggerLine(4294967295u, llDebug, "deep"), "#4294967295.7: deep");
    EXPECT_EQ(LoggerLine(812, llQuiet, "always"), "#812.0: always");
    EXPECT_EQ(LoggerLine(7, llError, ""), "#7.3: ");
}

TEST_F(LogWindow, AnErrorFromAWorkerThroughTheLoggerShowsThreadAndLevel) {
    TFFLogger logger;
    // The logger is at error level, so the worker's warning never reaches the form.
    logger.SetLogLevel(llError);
    logger.SetOnLog(form.LoggerHandler());
    // Atomic because the worker writes it and the main thread reads it.
    std::atomic<uint32_t> workerId{0};
    RunOnWorkers(1, [&](int) {
        workerId = CurrentThreadId();
        logger.LogMessage(nullptr, llError, "Cannot read title 3");
        logger.LogMessage(nullptr, llWarning, "dropped at error level");
    });
    logger.LogMessage(nullptr, llError, "from the main thread");
    // Detaches the form's handler before the comparison, so no later message can reach the form.
    logger.SetOnLog(nullptr);
    // Each line carries the id of the thread that logged it, not the thread that shows it.
    EXPECT_EQ(form.Lines(), (QStringList{QString("#%1.3: Cannot read title 3").arg(workerId.load()),
                                         QString("#%1.3: from the main thread").arg(CurrentThreadId())}));
}

// Warnings come with their level beside the errors; "Errors only" hides the warnings and keeps the
// window's own lines, and unticking it brings them back in their places. Saving writes what is shown.
// The libraries' own warnings stay out; their errors come in.
TEST_F(LogWindow, WarningsShowWithTheirLevelAndErrorsOnlyHidesThem) {
    TFFLogger logger;
    logger.SetLogLevel(llWarning);
    // Here the handler is given the logger. The messages below whose source is &logger stand for
    // the libraries' own messages: their warnings are dropped and their errors kept.
    logger.SetOnLog(form.LoggerHandler(&logger));
    // Every message in this test is logged from the main thread, so one id serves them all.
    const uint32_t id = CurrentThreadId();
    form.AddLogLine("There are 2 title(s) in /dvd/");
    logger.LogMessage(nullptr, llWarning, "Audio track 0x81 of joined title 1 is not in every joined title");
    logger.LogMessage(nullptr, llError, "Cannot read title 3");
    logger.LogMessage(&logger, llWarning, "a library's warning");
    logger.LogMessage(&logger, llError, "a library's error");
    // This message is below llWarning, so the logger drops it before the handler and it is absent
    // from all.
    logger.LogMessage(nullptr, llInfo, "below the logger's level");
    form.AddLogLine("");
    const QStringList all = {
        "There are 2 title(s) in /dvd/",
        QString("#%1.4: Audio track 0x81 of joined title 1 is not in every joined title").arg(id),
        QString("#%1.3: Cannot read title 3").arg(id), QString("#%1.3: a library's error").arg(id), ""};
    EXPECT_EQ(form.Lines(), all);
    EXPECT_FALSE(form.ErrorsOnly());
    // The & marks the Alt shortcut letter.
    EXPECT_EQ(form.CheckErrorsOnly->text(), "&Errors only");
    // The box stands left of the buttons where there is room (the lines' menu has it at any width).
    form.show();
    for (const int width : {265, 640}) {
        form.resize(width, 240);
        ProcessEvents();
        // At the minimum width of 265 the check box is hidden; at 640 it is shown.
        EXPECT_EQ(form.CheckErrorsOnly->isVisible(), width > 265) << width;
    }
    // After the loop the window is 640 wide, and the box ends at least 8 pixels before the OK
    // button.
    EXPECT_LE(form.CheckErrorsOnly->geometry().right() + 8, form.ButtonOK->x());
    form.hide();

    // Clicking stores the choice in GlobalVars.LogErrorsOnly. A form built afterwards reads that
    // value when it is constructed.
    form.CheckErrorsOnly->click();
    EXPECT_TRUE(form.ErrorsOnly());
    EXPECT_TRUE(GlobalVars.LogErrorsOnly) << "kept with the choices";
    {
        // Scoped so the second window is destroyed before the test goes on.
        TFormLog another;
        EXPECT_TRUE(another.CheckErrorsOnly->isChecked()) << "a log window starts with the stored choice";
    }
    // The warning all[1] is hidden. The window's own lines, including the empty one, stay.
    const QStringList errors = {all[0], all[2], all[3], ""};
    EXPECT_EQ(form.Lines(), errors);
    logger.LogMessage(nullptr, llWarning, "hidden while errors only");
    // llQuiet lines are shown even in errors-only mode, as the next check expects.
    logger.LogMessage(nullptr, llQuiet, "always shown");
    EXPECT_EQ(form.Lines(), errors + QStringList{QString("#%1.0: always shown").arg(id)});
    testsupport::ScratchDir dir;
    std::string errorText;
    // SaveLog returns false and fills errorText on failure. It writes only the lines currently
    // shown, each ending in CR LF, including the last.
    ASSERT_TRUE(form.SaveLog(QString::fromStdString(dir.File("errors.log")), errorText)) << errorText;
    EXPECT_EQ(apptest::ReadFile(dir.File("errors.log")),
              (errors + QStringList{QString("#%1.0: always shown").arg(id)})
                  .join("\r\n")
                  .append("\r\n")
                  .toStdString());

    // The hidden warnings come back in their places. The one logged while hidden appears before
    // the quiet line that followed it.
    form.SetErrorsOnly(false);
    EXPECT_FALSE(form.CheckErrorsOnly->isChecked());
    const QStringList later = {QString("#%1.4: hidden while errors only").arg(id),
                               QString("#%1.0: always shown").arg(id)};
    EXPECT_EQ(form.Lines(), all + later);
    // Deleting clears what is hidden too.
    form.SetErrorsOnly(true);
    form.ClearLog();
    form.SetErrorsOnly(false);
    EXPECT_TRUE(form.Lines().isEmpty());
    logger.SetOnLog(nullptr);
}

TEST_F(LogWindow, ManyThreadsThroughTheLibrariesLogWholeLinesInTheirOrder) {
    ASSERT_NO_FATAL_FAILURE(testsupport::LoadMedia());
    // Ends a run that hangs instead of letting it block forever.
    TWatchdog watchdog(300s, "many threads writing to the log window");
    TFFLogger logger;
    logger.SetLogLevel(llInfo);
    logger.ApplyLogLevel();
    logger.SetOnLog(form.LoggerHandler());

    // Each worker iteration produces one library line from two av_log calls and one direct line: 4
    // workers times 150 iterations of each.
    constexpr int Workers = 4, PerWorker = 150;
    // The workers insert into this map concurrently, so each insert is made under idsLock.
    std::map<int, uint32_t> ids;
    std::mutex idsLock;
    int mainCount = 0;
    RunOnWorkers(
        Workers,
        [&](int k) {
            {
                std::lock_guard guard(idsLock);
                ids[k] = CurrentThreadId();
            }
            for (int i = 0; i < PerWorker; ++i) {
                // A line in two calls, then a line written to the window directly.
                FF.av_log(nullptr, AV_LOG_ERROR, "w%d-%d ", k, i);
                FF.av_log(nullptr, AV_LOG_ERROR, "part two\n");
                form.AddLogLine("direct w" + std::to_string(k) + "-" + std::to_string(i));
            }
        },
        [&] { FF.av_log(nullptr, AV_LOG_ERROR, "main %d\n", mainCount++); });
    logger.SetOnLog(nullptr);

    // Group 1 is the thread id, 3 the worker, 4 its index and 5 the main-thread count. The level
    // must be 3, the ordinal given to AV_LOG_ERROR lines here.
    const std::regex libraryLine(R"(#(\d+)\.3: (w(\d)-(\d+) part two|main (\d+)))");
    const std::regex directLine(R"(direct w(\d)-(\d+))");
    // Each counter holds the next index expected from that source, starting at 0. operator[]
    // creates a missing entry as 0.
    std::map<uint32_t, int> nextOfThread;
    std::map<int, int> nextDirect;
    int nextMain = 0;
    for (const QString& line : form.Lines()) {
        const std::string text = line.toStdString();
        std::smatch m;
        if (std::regex_match(text, m, directLine)) {
            const int k = std::stoi(m[1]);
            EXPECT_EQ(std::stoi(m[2]), nextDirect[k]++) << text;
            // Written after the library line of the same number.
            EXPECT_EQ(nextOfThread[ids[k]], nextDirect[k]) << text;
            continue;
        }
        // ASSERT stops at the first line that is neither a direct line nor one whole library line.
        ASSERT_TRUE(std::regex_match(text, m, libraryLine)) << "not a whole line: " << text;
        const auto id = static_cast<uint32_t>(std::stoul(m[1]));
        if (m[5].matched) {
            // Main-thread lines carry the id of the thread running the test.
            EXPECT_EQ(id, CurrentThreadId());
            EXPECT_EQ(std::stoi(m[5]), nextMain++) << text;
            continue;
        }
        const int k = std::stoi(m[3]);
        EXPECT_EQ(id, ids[k]) << text;
        EXPECT_EQ(std::stoi(m[4]), nextOfThread[id]++) << text;
    }
    // Every worker must have delivered all 150 lines of both kinds, and every main-thread call
    // must appear.
    for (int k = 0; k < Workers; ++k) {
        EXPECT_EQ(nextOfThread[ids[k]], PerWorker) << k;
        EXPECT_EQ(nextDirect[k], PerWorker) << k;
    }
    EXPECT_EQ(nextMain, mainCount);
}

// Answers the delete question with one button and records the question.
struct TQuestion {
    // NoButton means the question is answered by pressing Escape.
    QMessageBox::StandardButton answer = QMessageBox::NoButton; // NoButton: Esc
    QString text, title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    void operator()(QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        // Any other modal widget that appears is closed, so the test cannot hang on it.
        if (!box) {
            w->close();
            return;
        }
        text = box->text();
        title = box->windowTitle();
        icon = box->icon();
        buttons = box->standardButtons();
        // box->button(answer) is only used for a button the box has. The test asks for No, Cancel
        // or Yes, all of which the delete question offers.
        if (answer == QMessageBox::NoButton)
            PressEscape(box);
        else
            box->button(answer)->click();
    }
};

TEST_F(LogWindow, DeleteAskedNoCancelOrEscapeChangesNothing) {
    Fill({"one", "two"});
    for (auto answer : {QMessageBox::No, QMessageBox::Cancel, QMessageBox::NoButton}) {
        // The lambda holds a shared pointer, so what it records can be read through question after
        // the click.
        auto question = std::make_shared<TQuestion>();
        question->answer = answer;
        apptest::TModalWatcher watch([question](QWidget* w) { (*question)(w); });
        form.ButtonDelete->click();
        // Exactly one modal box was shown for the click.
        EXPECT_EQ(watch.Handled(), 1);
        EXPECT_EQ(question->text, "Really delete log file?");
        EXPECT_EQ(question->title, "Delete log?");
        EXPECT_EQ(question->icon, QMessageBox::Question);
        EXPECT_EQ(question->buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        EXPECT_EQ(form.Lines(), (QStringList{"one", "two"})) << answer;
        // Refusing to delete must leave the lines and the Save button as they were.
        EXPECT_TRUE(form.ButtonSave->isEnabled());
    }
}

TEST_F(LogWindow, DeleteAnsweredYesClearsAndDisablesSavingForGood) {
    Fill({"one", "two"});
    auto question = std::make_shared<TQuestion>();
    question->answer = QMessageBox::Yes;
    {
        // Scoped so the watcher is gone before the results are checked.
        apptest::TModalWatcher watch([question](QWidget* w) { (*question)(w); });
        form.ButtonDelete->click();
    }
    EXPECT_TRUE(form.Lines().isEmpty());
    EXPECT_TRUE(form.MemoLog->toPlainText().isEmpty());
    // Once the log is deleted, Save stays disabled even after new lines arrive, from either
    // thread.
    EXPECT_FALSE(form.ButtonSave->isEnabled());
    form.AddLogLine("later");
    RunOnWorkers(1, [this](int) { form.AddLogLine("from a worker"); });
    EXPECT_EQ(form.Lines(), (QStringList{"later", "from a worker"}));
    EXPECT_FALSE(form.ButtonSave->isEnabled());
}

// Drives the save dialog the way a user does: into a folder, a name typed, the accept button; answers
// the overwrite question with overwrite.
struct TSaveAnswer {
    std::string folder, name;
    bool overwrite = true;
    // Seen on the dialog.
    QString suffix;
    QStringList filters;
    bool saveMode = false, confirmsOverwrite = false;
    int questions = 0;
    // Remembers the file dialog already filled in. A QPointer becomes null if that dialog is
    // deleted.
    QPointer<QFileDialog> answered;
    void operator()(QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            ++questions;
            // The only message box expected here is the overwrite question.
            box->button(overwrite ? QMessageBox::Yes : QMessageBox::No)->click();
            return;
        }
        auto* d = qobject_cast<QFileDialog*>(w);
        if (!d) {
            w->close();
            return;
        }
        // After a No to the overwrite question, the same dialog is seen again. Rejecting it
        // cancels the save.
        if (answered == d) { // back after the overwrite question was answered with No
            d->reject();
            return;
        }
        answered = d;
        suffix = d->defaultSuffix();
        filters = d->nameFilters();
        saveMode = d->acceptMode() == QFileDialog::AcceptSave;
        // The option is off by default, in which case the dialog asks before replacing a file.
        confirmsOverwrite = !d->testOption(QFileDialog::DontConfirmOverwrite);
        d->setDirectory(QString::fromStdString(folder));
        // If no child has this object name, the typed name is not set.
        if (auto* edit = d->findChild<QLineEdit*>("fileNameEdit"))
            edit->setText(QString::fromStdString(name));
        // Queued so that accept runs after this handler returns, inside the dialog's own event
        // loop.
        QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
    }
};

TEST_F(LogWindow, SaveWritesTheLinesWithCrLfAndAsksBeforeReplacing) {
    testsupport::ScratchDir dir;
    // Includes an empty line and a non-ASCII line, so the file must keep both as they are.
    Fill({"first", "", "zweite Zeile ü", "#42.3: last"});
    auto answer = std::make_shared<TSaveAnswer>();
    answer->folder = dir.Path();
    // The dialog's default suffix "log" turns this name into session.log.
    answer->name = "session"; // the default extension is added
    {
        apptest::TModalWatcher watch([answer](QWidget* w) { (*answer)(w); });
        form.ButtonSave->click();
    }
    EXPECT_TRUE(answer->saveMode);
    EXPECT_EQ(answer->suffix, "log");
    EXPECT_EQ(answer->filters, (QStringList{"Log-Files (*.log)", "Text-Files (*.txt)", "All Files (*.*)"}));
    EXPECT_TRUE(answer->confirmsOverwrite);
    // A new file raises no overwrite question.
    EXPECT_EQ(answer->questions, 0);
    const std::string file = dir.File("session.log");
    EXPECT_EQ(apptest::ReadFile(file), "first\r\n\r\nzweite Zeile ü\r\n#42.3: last\r\n");

    // Again into the same file: asked; No keeps the old file, Yes replaces it.
    form.AddLogLine("more");
    // First No, which must leave the four-line file, then Yes, which must replace it with the five
    // lines.
    for (bool overwrite : {false, true}) {
        auto again = std::make_shared<TSaveAnswer>();
        again->folder = dir.Path();
        again->name = "session.log";
        again->overwrite = overwrite;
        {
            apptest::TModalWatcher watch([again](QWidget* w) { (*again)(w); });
            form.ButtonSave->click();
        }
        EXPECT_EQ(again->questions, 1);
        EXPECT_EQ(apptest::ReadFile(file), overwrite
                                               ? "first\r\n\r\nzweite Zeile ü\r\n#42.3: last\r\nmore\r\n"
                                               : "first\r\n\r\nzweite Zeile ü\r\n#42.3: last\r\n");
    }
    // Saving, whether accepted or refused, leaves the window's lines untouched.
    EXPECT_EQ(form.Lines().size(), 5);
}

// A folder in which no file can be made: without write permission, and immutable as well where
// permissions do not bind (a privileged user).
class TLockedFolder {
public:
    explicit TLockedFolder(const std::string& path) : path_(path) {
        // The owner keeps read and search rights but loses write, so creating an entry should
        // fail.
        std::filesystem::create_directory(path_);
        std::filesystem::permissions(
            path_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                       std::filesystem::perms::group_read | std::filesystem::perms::others_read);
        // If write access is already denied, the permissions take effect and nothing more is
        // needed. Otherwise the process's privileges bypass them, and the immutable flag is tried.
        if (::access(path_.c_str(), W_OK) != 0) return;
        const int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        // Reads the current flags first, so only the immutable bit is added and the others are
        // kept.
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            // Records whether the flag was set, so the destructor knows to clear it.
            immutable_ = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (fd >= 0) ::close(fd);
    }
    ~TLockedFolder() {
        // The flag is cleared before the permissions are changed, because an immutable directory's
        // permissions cannot be changed either.
        if (immutable_) {
            const int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY);
            int flags = 0;
            if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
            if (fd >= 0) ::close(fd);
        }
        // Gives the owner full rights back for whatever removes the folder afterwards.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all);
    }
    // True when making a file in it fails.
    bool Locked() const {
        const std::string probe = path_ + "/probe";
        // O_EXCL makes creation fail if the probe already exists, instead of opening an old file.
        const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) return true;
        ::close(fd);
        ::unlink(probe.c_str());
        return false;
    }

private:
    std::string path_;
    bool immutable_ = false;
};

TEST_F(LogWindow, SaveIntoAnUnwritableFolderShowsTheErrorAndKeepsTheLines) {
    testsupport::ScratchDir dir;
    const std::string folder = dir.File("locked");
    // Declared after dir, so it is destroyed first and unlocks the folder before dir is torn down.
    TLockedFolder locked(folder);
    // Some file systems allow neither way of locking. The test is skipped there rather than
    // failed.
    if (!locked.Locked()) GTEST_SKIP() << "no folder can be made unwritable here";
    Fill({"keep me", "and me"});
    auto answer = std::make_shared<TSaveAnswer>();
    answer->folder = folder;
    answer->name = "session.log";
    std::vector<apptest::TModalWatcher::TBox> boxes;
    {
        apptest::TModalWatcher watch([answer](QWidget* w) {
            // Error boxes are closed with Ok. The file dialog is driven by answer.
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                box->done(QMessageBox::Ok);
                return;
            }
            (*answer)(w);
        });
        form.ButtonSave->click();
        // The boxes are copied out while the watcher still exists.
        boxes = watch.Boxes();
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
    // The message names the full path of the file that could not be made.
    EXPECT_THAT(boxes[0].text, ::testing::HasSubstr("Cannot create file \"" + folder + "/session.log\"."));
    EXPECT_FALSE(std::filesystem::exists(folder + "/session.log"));
    EXPECT_EQ(form.Lines(), (QStringList{"keep me", "and me"}));
    // A failed save disables nothing.
    EXPECT_TRUE(form.ButtonSave->isEnabled());
}

TEST_F(LogWindow, OkAndEscapeOnlyHide) {
    Fill({"stays"});
    form.show();
    ProcessEvents();
    // OK and Escape only hide the window; its lines remain.
    form.ButtonOK->click();
    EXPECT_FALSE(form.isVisible());
    form.show();
    ProcessEvents();
    PressEscape(&form);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.Lines(), QStringList{"stays"});
}

struct TDialogCase {
    TMsgDlgType kind;
    TMsgDlgButtons buttons;
    std::vector<std::string> captions;
    // NoButton means the dialog is closed with Escape.
    QMessageBox::StandardButton press; // NoButton: Esc
    QMessageBox::Icon icon;
    std::vector<QString> shownCaptions; // of the buttons in the dialog's order of the set
    int result;
    TMessageBeep beep;
    QMessageBox::StandardButton defaultButton; // Enter
};

TEST(MessageDialogs, KindsButtonsCaptionsAndResults) {
    // Escape gives mrCancel when Cancel is offered, mrNo for Yes/No, and mrOk when OK is the only
    // button. Custom kinds have no icon and no default button.
    const TDialogCase cases[] = {
        {mtConfirmation,
         {mbYes, mbNo, mbCancel},
         {},
         QMessageBox::Yes,
         QMessageBox::Question,
         {},
         mrYes,
         beepQuestion,
         QMessageBox::Yes},
        {mtConfirmation,
         {mbYes, mbNo, mbCancel},
         {},
         QMessageBox::NoButton,
         QMessageBox::Question,
         {},
         mrCancel,
         beepQuestion,
         QMessageBox::Yes},
        {mtWarning,
         {mbYes, mbNo},
         {"&Stop", "&Go on"},
         QMessageBox::No,
         QMessageBox::Warning,
         {"&Stop", "&Go on"},
         mrNo,
         beepExclamation,
         QMessageBox::Yes},
        {mtWarning,
         {mbYes, mbNo},
         {},
         QMessageBox::NoButton,
         QMessageBox::Warning,
         {},
         mrNo,
         beepExclamation,
         QMessageBox::Yes},
        {mtError,
         {mbOK},
         {},
         QMessageBox::NoButton,
         QMessageBox::Critical,
         {},
         mrOk,
         beepHand,
         QMessageBox::Ok},
        {mtInformation,
         {mbOK, mbCancel},
         {"Fine"},
         QMessageBox::Ok,
         QMessageBox::Information,
         {"Fine"},
         mrOk,
         beepDefault,
         QMessageBox::Ok},
        {mtCustom,
         {mbAbort, mbRetry, mbIgnore},
         {},
         QMessageBox::Retry,
         QMessageBox::NoIcon,
         {},
         mrRetry,
         beepDefault,
         QMessageBox::NoButton},
    };
    for (const TDialogCase& c : cases) {
        // The expected result's ordinal labels each case in failure output.
        SCOPED_TRACE(static_cast<int>(c.result));
        std::vector<QString> seenCaptions;
        QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
        QString seenTitle;
        QMessageBox::StandardButton seenDefault = QMessageBox::NoButton;
        apptest::TModalWatcher watch([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            // An ASSERT inside the lambda only returns from the lambda. The remaining expectations
            // still run and report the mismatch.
            ASSERT_TRUE(box);
            seenIcon = box->icon();
            seenTitle = box->windowTitle();
            // Maps the default push button back to its standard button, which gives NoButton when
            // there is none.
            seenDefault = box->standardButton(box->defaultButton());
            for (QAbstractButton* b : box->buttons())
                seenCaptions.push_back(b->text());
            if (c.press == QMessageBox::NoButton)
                PressEscape(box);
            else
                box->button(c.press)->click();
        });
        EXPECT_EQ(MessageDialog("Text", "Caption", c.kind, c.buttons, c.captions), c.result);
        EXPECT_EQ(watch.Handled(), 1);
        EXPECT_EQ(seenIcon, c.icon);
        EXPECT_EQ(seenTitle, "Caption");
        EXPECT_EQ(seenDefault, c.defaultButton);
        // Given captions must appear somewhere among the buttons. Their order is not checked.
        for (const QString& caption : c.shownCaptions)
            EXPECT_THAT(seenCaptions, ::testing::Contains(caption));
        // Each kind has its own sound, independent of the buttons.
        EXPECT_EQ(MessageBeepOf(c.kind), c.beep);
    }
}

} // namespace
