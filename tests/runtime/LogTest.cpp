/*
 * Tests the logger that bridges the media libraries' log callback to one application handler. It
 * covers level names and conversions, the single application logger with its automatic fallback,
 * and partial lines joined per thread under context prefixes. It also covers repeat folding, level
 * filtering for library and component lines, and delivery of other threads' lines to the main
 * thread. The LoggerTest fixture creates the logger at debug level and records every delivered
 * line under a mutex, noting whether it arrived on the main thread. Tests that log from other
 * threads keep the main thread calling ProcessPendingMessages until those threads finish.
 */
#include "Watchdog.h"
#include "runtime/FFLoad.h"
#include "runtime/FFLog.h"
#include "runtime/StrFormat.h"
#include "runtime/Threads.h"
#include "support/MediaLibs.h"

#include <QCoreApplication>
#include <QThread>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cinttypes>
#include <cstddef>
#include <memory>
#include <thread>

using namespace std::chrono_literals;
using testing::ElementsAre;

namespace {

// One delivered line as the handler received it.
struct TLine {
    const void* Sender;
    uint32_t ThreadID;
    TLogLevel Level;
    std::string Text;
    // Filled from IsMainThread() when the handler runs; the tests expect true even for lines
    // logged on workers.
    bool OnMainThread;
};

// Runs work on a new thread while the calling (main) thread keeps serving hand-overs.
void RunOnWorker(const std::function<void()>& work) {
    // Atomic because the worker writes it while the main thread polls it without a lock.
    std::atomic<bool> done{false};
    // The lambda captures work and done by reference; both outlive it because the function joins
    // before returning.
    std::thread worker([&] {
        work();
        done = true;
    });
    // Keeps serving hand-overs while the worker runs, so a worker waiting for its line to be
    // delivered can finish.
    while (!done)
        ProcessPendingMessages();
    worker.join();
    // One more pass delivers anything handed over between the last check of done and the join.
    ProcessPendingMessages();
}

// Upper-case hex padded to two digits per pointer byte (16 digits with 8-byte pointers), the form
// the expected "[name @ address]" prefixes use.
std::string Hex(const void* p) {
    return runtime::StrFormat("%0*" PRIXPTR, static_cast<int>(sizeof(void*) * 2),
                              reinterpret_cast<uintptr_t>(p));
}

// Logging contexts of our own: a child whose class names a parent context.
struct TParentContext {
    // The class pointer must be the first member because the library reads a context's AVClass
    // from its start.
    const AVClass* Class;
};
struct TChildContext {
    const AVClass* Class;
    // Found by the library through ChildClass's parent_log_context_offset.
    void* Parent;
};

// Built once on first call; the returned address stays valid for the whole program. item_name
// supplies the "parent" shown in the prefix.
const AVClass* ParentClass() {
    static AVClass cls = [] {
        AVClass c{};
        c.class_name = "Parent";
        c.item_name = [](void*) -> const char* { return "parent"; };
        c.version = LIBAVUTIL_VERSION_INT;
        return c;
    }();
    return &cls;
}

const AVClass* ChildClass() {
    static AVClass cls = [] {
        AVClass c{};
        c.class_name = "Child";
        c.item_name = [](void*) -> const char* { return "child"; };
        c.version = LIBAVUTIL_VERSION_INT;
        // The library follows this offset to Parent and, when it is non-null, prints the parent's
        // prefix before the child's.
        c.parent_log_context_offset = offsetof(TChildContext, Parent);
        return c;
    }();
    return &cls;
}

class LoggerTest : public ::testing::Test {
protected:
    // Debug level lets every level through until a test lowers it.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(testsupport::LoadMedia());
        logger_ = std::make_unique<TFFLogger>();
        logger_->SetLogLevel(llDebug);
        logger_->ApplyLogLevel();
        // Appends under mutex_ because Texts and Lines read the same vector.
        logger_->SetOnLog(
            [this](const void* sender, uint32_t threadId, TLogLevel level, const std::string& text) {
                std::lock_guard guard(mutex_);
                lines_.push_back({sender, threadId, level, text, IsMainThread()});
            });
    }
    // Destroys the logger before the next test creates its own, since only one application logger
    // may exist at a time.
    void TearDown() override { logger_.reset(); }

    std::vector<std::string> Texts() {
        std::lock_guard guard(mutex_);
        std::vector<std::string> texts;
        for (const auto& l : lines_)
            texts.push_back(l.Text);
        return texts;
    }
    std::vector<TLine> Lines() {
        std::lock_guard guard(mutex_);
        // Returns a copy, so callers index it without holding the lock.
        return lines_;
    }

    std::unique_ptr<TFFLogger> logger_;
    std::mutex mutex_;
    std::vector<TLine> lines_;
};

} // namespace

// Library values between two levels take the lower level (15 is fatal, 47 verbose). Anything from
// -7 to 7 is panic, anything at or below -8 is quiet, and anything from 48 up is debug.
TEST(LogLevels, NamesAndLibraryLevels) {
    const struct {
        TLogLevel level;
        const char* name;
        int library;
    } table[] = {
        {llQuiet, "quiet", -8},     {llPanic, "panic", 0}, {llFatal, "fatal", 8},      {llError, "error", 16},
        {llWarning, "warning", 24}, {llInfo, "info", 32},  {llVerbose, "verbose", 40}, {llDebug, "debug", 48},
    };
    for (const auto& row : table) {
        EXPECT_STREQ(LogLevelName(row.level), row.name);
        EXPECT_EQ(LogLevelToLibrary(row.level), row.library);
        EXPECT_EQ(LibraryToLogLevel(row.library), row.level);
    }
    const struct {
        int library;
        TLogLevel level;
    } conversions[] = {{-100, llQuiet}, {-8, llQuiet},   {-7, llPanic}, {7, llPanic},  {15, llFatal},
                       {20, llError},   {47, llVerbose}, {48, llDebug}, {56, llDebug}, {1000, llDebug}};
    for (const auto& row : conversions)
        EXPECT_EQ(LibraryToLogLevel(row.library), row.level) << row.library;
}

TEST_F(LoggerTest, OnlyOneApplicationLoggerAndAutomaticLoggers) {
    EXPECT_EQ(GetLogger(), logger_.get());
    EXPECT_FALSE(logger_->AutoCreated());
    // Constructing a second application logger while one exists throws logic_error.
    try {
        TFFLogger second;
        ADD_FAILURE() << "a second application logger must be refused";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Allow creating only one instance of TFFLogger.");
    }
    // Once the application logger is gone, GetLogger creates an automatic one and keeps returning
    // that same one.
    logger_.reset();
    TFFLogger* automatic = GetLogger();
    ASSERT_NE(automatic, nullptr);
    EXPECT_TRUE(automatic->AutoCreated());
    EXPECT_EQ(GetLogger(), automatic);
    // Unlike the refused second logger above, a new application logger may replace an automatic
    // one.
    TFFLogger application; // replaces the automatic one
    EXPECT_EQ(GetLogger(), &application);
}

TEST_F(LoggerTest, PartialLinesJoinUnderThePrefixOfTheirFirstPart) {
    TParentContext parent{ParentClass()};
    TChildContext child{ChildClass(), &parent};
    FF.av_log(&child, AV_LOG_ERROR, "abc");
    // "abc" has no line break, so it is held rather than delivered.
    EXPECT_TRUE(Texts().empty());
    FF.av_log(&child, AV_LOG_ERROR, "def%d\n", 1);
    // The prefix comes from the context of the first part; the second part only completes the
    // text.
    EXPECT_THAT(Texts(), ElementsAre("[parent @ " + Hex(&parent) + "] [child @ " + Hex(&child) + "]abcdef1"));
    const TLine line = Lines().front();
    // Lines coming from the libraries carry the logger itself as sender and the id of the thread
    // that logged them.
    EXPECT_EQ(line.Sender, logger_.get());
    EXPECT_EQ(line.Level, llError);
    EXPECT_EQ(line.ThreadID, CurrentThreadId());

    // Without a parent only the context's own part; without a context no prefix.
    TChildContext orphan{ChildClass(), nullptr};
    FF.av_log(&orphan, AV_LOG_WARNING, "orphan\n");
    FF.av_log(nullptr, AV_LOG_INFO, "plain\n");
    // testing::_ skips the first line, which was checked above.
    EXPECT_THAT(Texts(), ElementsAre(testing::_, "[child @ " + Hex(&orphan) + "]orphan", "plain"));
    EXPECT_EQ(Lines()[1].Level, llWarning);
    EXPECT_EQ(Lines()[2].Level, llInfo);
}

// Thread A logs "x" without a line break, then another thread logs `other` as a whole line, then A
// ends its line with "z\n".
static void PartialLineAcrossAnotherThreadsLine(const char* other) {
    std::mutex m;
    std::condition_variable cv;
    int step = 0;
    // Waits for step while keeping the main thread pumping with the lock released, because thread
    // a's logging may need the main thread to deliver it.
    auto waitFor = [&](int s) {
        std::unique_lock lock(m);
        while (step != s) {
            lock.unlock();
            ProcessPendingMessages();
            lock.lock();
        }
    };
    std::thread a([&] {
        FF.av_log(nullptr, AV_LOG_ERROR, "x");
        {
            std::lock_guard lock(m);
            step = 1;
        }
        std::unique_lock lock(m);
        // Thread a holds its "x" pending until the main thread has had the other line delivered.
        cv.wait(lock, [&] { return step == 2; });
        lock.unlock();
        // Completes a's pending line, which must join with "x" and not with the other thread's
        // text.
        FF.av_log(nullptr, AV_LOG_ERROR, "z\n");
        std::lock_guard done(m);
        step = 3;
    });
    waitFor(1);
    // RunOnWorker logs the whole line from a third thread and delivers it before returning.
    RunOnWorker([other] { FF.av_log(nullptr, AV_LOG_ERROR, "%s", other); });
    {
        std::lock_guard lock(m);
        step = 2;
    }
    cv.notify_all();
    // Pumps until a has finished, so its joined line has been delivered before the join.
    waitFor(3);
    a.join();
}

TEST_F(LoggerTest, PartialLinesOfTwoThreadsStayApart) {
    PartialLineAcrossAnotherThreadsLine("y\n");
    // The other thread's whole line comes first, because "x" stays pending until a ends it.
    EXPECT_THAT(Texts(), ElementsAre("y", "xz"));
    EXPECT_TRUE(Lines()[1].OnMainThread);
    // Delivered on the main thread, but tagged with thread a's id.
    EXPECT_NE(Lines()[1].ThreadID, CurrentThreadId());
}

// The end of a split line that happens to equal the line before is no repeat: the line is delivered.
TEST_F(LoggerTest, EndOfASplitLineIsNoRepeat) {
    PartialLineAcrossAnotherThreadsLine("z\n");
    EXPECT_THAT(Texts(), ElementsAre("z", "xz"));
}

TEST_F(LoggerTest, RepeatedLinesFold) {
    for (int i = 0; i < 3; ++i)
        FF.av_log(nullptr, AV_LOG_ERROR, "the same line\n");
    // The first line is delivered; the two repeats only raise a count.
    EXPECT_THAT(Texts(), ElementsAre("the same line"));
    FF.av_log(nullptr, AV_LOG_ERROR, "another line\n");
    // The count is reported just before the next different line and excludes the first occurrence,
    // so three identical lines give "2 times".
    EXPECT_THAT(Texts(), ElementsAre("the same line", "    Last message repeated 2 times", "another line"));
}

TEST_F(LoggerTest, LibraryLevelFiltersBeforeFormatting) {
    logger_->SetLogLevel(llError);
    FF.av_log(nullptr, AV_LOG_WARNING, "%s\n", "dropped");
    FF.av_log(nullptr, AV_LOG_ERROR, "kept\n");
    EXPECT_THAT(Texts(), ElementsAre("kept"));
    // Lowering the logger's level lowers the library's own level too, so the warning is dropped
    // inside the library.
    EXPECT_EQ(FF.av_log_get_level(), AV_LOG_ERROR);
}

// The libraries' own lines capped below the logger's level: their warnings go, the components' stay.
TEST_F(LoggerTest, LibraryLevelCapsTheLibrariesLinesOnly) {
    // Serves only as a distinct sender address.
    int sender = 0;
    logger_->SetLogLevel(llWarning);
    // The library cap defaults to debug, so the library level follows the logger's warning.
    EXPECT_EQ(logger_->LibraryLogLevel(), llDebug);
    EXPECT_EQ(FF.av_log_get_level(), AV_LOG_WARNING);
    logger_->SetLibraryLogLevel(llError);
    EXPECT_EQ(FF.av_log_get_level(), AV_LOG_ERROR);
    FF.av_log(nullptr, AV_LOG_WARNING, "library warning dropped\n");
    FF.av_log(nullptr, AV_LOG_ERROR, "library error kept\n");
    // Component lines bypass the library level and obey only the logger's, so this warning is kept
    // despite the error cap.
    logger_->LogMessage(&sender, llWarning, "component warning kept");
    // The cap never raises the level above the logger's.
    logger_->SetLogLevel(llFatal);
    EXPECT_EQ(FF.av_log_get_level(), AV_LOG_FATAL);
    logger_->SetLibraryLogLevel(llDebug);
    // The library level is the lower of the two: with the logger at fatal and the cap at debug it
    // stays fatal.
    EXPECT_EQ(FF.av_log_get_level(), AV_LOG_FATAL);
    EXPECT_THAT(Texts(), ElementsAre("library error kept", "component warning kept"));
}

TEST_F(LoggerTest, ComponentMessagesFollowTheLoggersLevel) {
    int sender = 0;
    logger_->SetLogLevel(llError);
    logger_->LogMessage(&sender, llWarning, "warning dropped");
    logger_->LogMessage(&sender, llVerbose, "verbose kept");
    logger_->LogMessageFmt(&sender, llError, "error %d kept", 5);
    logger_->SetLogLevel(llQuiet);
    logger_->LogMessage(&sender, llVerbose, "verbose dropped");
    logger_->LogMessage(&sender, llQuiet, "quiet kept");
    LogMessageFmt(&sender, llPanic, "%s", "panic dropped");
    EXPECT_THAT(Texts(), ElementsAre("verbose kept", "error 5 kept", "quiet kept"));
    // A component's sender is passed through unchanged, unlike library lines, which carry the
    // logger as sender.
    EXPECT_EQ(Lines()[0].Sender, &sender);
    EXPECT_EQ(Lines()[0].Level, llVerbose);
}

TEST_F(LoggerTest, LevelText) {
    const struct {
        const char* text;
        TLogLevel level;
    } table[] = {{"Warning", llWarning}, {"WARNING", llWarning}, {"debug", llDebug}, {"20", llError},
                 {"-8", llQuiet},        {"-1", llPanic},        {"40", llVerbose}};
    // Names match regardless of case. Numbers are read as library values and mapped as
    // LibraryToLogLevel maps them, so "-1" gives panic.
    for (const auto& row : table) {
        logger_->SetLogLevelText(row.text);
        EXPECT_EQ(logger_->LogLevel(), row.level) << row.text;
    }
    EXPECT_THROW(logger_->SetLogLevelText("loud"), std::invalid_argument);
    EXPECT_THROW(logger_->SetLogLevelText("12x"), std::invalid_argument);
    // A rejected text throws and leaves the level at the last accepted one, "40" giving verbose.
    EXPECT_EQ(logger_->LogLevel(), llVerbose);
}

TEST_F(LoggerTest, LongMessagesArriveWhole) {
    const std::string text(3000, 'q');
    // A 3004-character line must come through as one line, neither cut nor split.
    FF.av_log(nullptr, AV_LOG_ERROR, "%s-end\n", text.c_str());
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0], text + "-end");
}

// Checks that a worker's 200 library lines and one component line reach the handler on the main
// thread, tagged with the worker's id and in the order they were logged.
TEST_F(LoggerTest, WorkerLinesReachTheMainThreadInOrder) {
    uint32_t workerId = 0;
    RunOnWorker([&] {
        workerId = CurrentThreadId();
        for (int i = 0; i < 200; ++i)
            FF.av_log(nullptr, AV_LOG_ERROR, "worker line %d\n", i);
        LogMessageFmt(nullptr, llError, "component line");
    });
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 201u);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(lines[i].Text, "worker line " + std::to_string(i));
        EXPECT_TRUE(lines[i].OnMainThread);
        EXPECT_EQ(lines[i].ThreadID, workerId);
    }
    EXPECT_EQ(lines[200].Text, "component line");
    EXPECT_TRUE(lines[200].OnMainThread);
}

TEST_F(LoggerTest, MainThreadLoggingWhileAWorkerDeliversDoesNotHang) {
    // If the test hangs, the watchdog ends the program after 60 s.
    TWatchdog watchdog(60s, "logging on the main thread while a worker waits in delivery");
    // The main thread's handler calls into the libraries, which log, while the worker is still
    // inside its own delivery.
    bool reentered = false;
    logger_->SetOnLog([&](const void*, uint32_t, TLogLevel, const std::string& text) {
        {
            std::lock_guard guard(mutex_);
            lines_.push_back({nullptr, 0, llError, text, IsMainThread()});
        }
        // The guard stops recursion, since the main thread's own line also passes through this
        // handler.
        if (!reentered && text == "from the worker") {
            reentered = true;
            FF.av_log(nullptr, AV_LOG_ERROR, "from the main thread\n");
        }
    });
    RunOnWorker([] { FF.av_log(nullptr, AV_LOG_ERROR, "from the worker\n"); });
    EXPECT_THAT(Texts(), ElementsAre("from the worker", "from the main thread"));
}

TEST_F(LoggerTest, MainThreadAndWorkerLogConcurrently) {
    // Each thread's lines must keep their own order; how the two threads' lines interleave is not
    // checked.
    TWatchdog watchdog(120s, "concurrent logging of the main thread and a worker");
    std::atomic<bool> done{false};
    uint32_t workerId = 0;
    std::thread worker([&] {
        // Written by the worker and read only after the join.
        workerId = CurrentThreadId();
        for (int i = 0; i < 300; ++i)
            FF.av_log(nullptr, AV_LOG_ERROR, "w%d\n", i);
        done = true;
    });
    int mainCount = 0;
    while (!done) {
        // The main thread logs and pumps in turn; mainCount records how many lines it logged so
        // that all of them can be checked.
        FF.av_log(nullptr, AV_LOG_ERROR, "m%d\n", mainCount++);
        ProcessPendingMessages();
    }
    worker.join();
    ProcessPendingMessages();
    int nextWorker = 0, nextMain = 0;
    for (const auto& line : Lines()) {
        EXPECT_TRUE(line.OnMainThread);
        if (line.ThreadID == workerId)
            EXPECT_EQ(line.Text, "w" + std::to_string(nextWorker++));
        else
            EXPECT_EQ(line.Text, "m" + std::to_string(nextMain++));
    }
    EXPECT_EQ(nextWorker, 300);
    EXPECT_EQ(nextMain, mainCount);
}
