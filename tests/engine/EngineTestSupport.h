#pragma once

// Helpers of the engine tests: an engine that opens its protected parts to the tests, a capture of
// the logger's lines, real media files, and libx264's own view of the options it was given.

#include "engine/FFmpeg.h"
#include "runtime/FFLog.h"
#include "support/SampleManifest.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// An engine with the protected parts the tests drive.
class TTestEngine : public TCustomFFmpeg {
public:
    explicit TTestEngine(int32_t MaxFiles = 20) : TCustomFFmpeg(MaxFiles) {}
    // The file slots without opening: a context made by the test goes into the next slot.
    void AppendInputFile(TInputContext Ctx) { FFiles.AppendInput(std::move(Ctx)); }
    void AppendOutputFile(TOutputContext Ctx) { FFiles.AppendOutput(std::move(Ctx)); }
    // The interrupt checks and the I/O timer.
    void ArmIOTimer() { FIO.ArmTimer(); }
    void DisarmIOTimer() { FIO.DisarmTimer(); }
    void InstallTimeoutInterrupt() { FIO.InstallTimeoutInterrupt(); }
    void RemoveTimeoutInterrupt() { FIO.RemoveTimeoutInterrupt(); }
    using TCustomFFmpeg::InstallStopInterrupt;
    using TCustomFFmpeg::PauseGate;
    using TCustomFFmpeg::RemoveStopInterrupt;
    int64_t IOStartTime() const { return FIO.StartTime(); }
};

// One line the logger delivered.
struct TLogLine {
    const void* Sender;
    TLogLevel Level;
    std::string Text;
};

// The application logger of the test program (created once), with every line it delivers.
class TLogCapture {
public:
    static TLogCapture& Instance();
    void Clear();
    std::vector<TLogLine> Lines() const;
    bool Contains(TLogLevel Level, const std::string& Text) const;
    int Count(const std::string& Text) const;
    TFFLogger& Logger() { return FLogger; }

private:
    TLogCapture();
    mutable std::mutex FLock;
    std::vector<TLogLine> FLines;
    TFFLogger FLogger;
};

// Loads the media libraries (fatal failure when they do not load) and clears the captured lines.
void PrepareEngineTest();

// Tests on the sample DVD: the media libraries and the DVD plug-in loaded, the captured lines cleared
// before each test.
class TSampleDVDTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PrepareEngineTest(); }
    void SetUp() override;
    static const testsupport::TManifest& Manifest() { return testsupport::SampleManifest(); }
};

// A media file made with ffmpeg in a folder that lasts for the test program: a 25 fps video (MPEG-4
// part 2) with a sine tone, 2 seconds long.
std::string SampleClip25();

// Opens an input through the runtime's opener and probes it.
TInputContext OpenTestInput(const std::string& Path);
// Creates an output context for the path (format guessed from the name) with its file opened.
TOutputContext OpenTestOutput(const std::string& Path);

// What libx264 made of the options of the engine: the "options:" string it writes into the stream,
// split at blanks into key=value, and the level of the sequence parameter set.
struct TX264View {
    std::map<std::string, std::string> Options;
    int LevelIdc = -1;
    std::string Raw;
};
// Creates a libx264 context, applies the engine's generic options for video encoding, opens it
// (failing the test when it does not open) and encodes one 64x64 frame.
TX264View EncodeWithLibx264(TCustomFFmpeg& Engine);

// Ends the test program with a failure when a scope lasts longer than the limit (instead of hanging).
class TWatchdog {
public:
    TWatchdog(std::chrono::seconds Limit, std::string What);
    ~TWatchdog();

private:
    std::string FWhat;
    std::mutex FLock;
    std::condition_variable FDone;
    bool FFinished = false;
    std::thread FThread;
};

// Runs the main thread's events until the condition holds (false after the limit).
template <typename Condition>
bool ProcessUntil(Condition condition, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
