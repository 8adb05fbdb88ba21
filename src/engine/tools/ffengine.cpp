// ffengine: runs one conversion with the transcoding engine from the command line.
//
//   ffengine [-loglevel LEVEL] [-NAME VALUE]... -i INPUT ... [-NAME VALUE]... [-join] OUTPUT ...
//
// "-NAME VALUE" sets an engine option (a switch takes a value too: "-an 1"); "-i INPUT" opens an
// input with the options given so far; a bare argument opens an output with them, joined when
// "-join" came before it. "-loglevel" (quiet, panic, fatal, error, warning, info, verbose, debug)
// chooses which of the engine's log lines are printed; "-encode_stage" (auto, always, never) whether
// the video encoders run on stage threads of their own (auto: on machines with 4 cores or more, when
// the run allows it). The media libraries and the DVD plug-in come
// from lib/ beside the program, so "opendvd:" addresses work. Ctrl+C stops the run cleanly: what was
// converted is finalised. Exit code 0 on success, 1 with the error text otherwise, 2 on bad usage,
// 130 when Ctrl+C (or termination) stopped the run, so that a script can tell a partial file.

#include "dvd/DVDPlugIn.h"
#include "engine/FFmpeg.h"
#include "engine/OptionValues.h"
#include "runtime/FFLoad.h"
#include "runtime/FFLog.h"

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

namespace {

int Fail(const std::string& Text, int Code = 1) {
    std::fprintf(stderr, "\n%s\n", Text.c_str());
    return Code;
}

std::string Clock(int64_t Microseconds) {
    if (Microseconds < 0 || Microseconds >= 1000000LL * 3600 * 10000) return "--:--:--.--";
    const int64_t cs = Microseconds / 10000;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%02lld", static_cast<long long>(cs / 360000),
                  static_cast<long long>(cs / 6000 % 60), static_cast<long long>(cs / 100 % 60),
                  static_cast<long long>(cs % 100));
    return text;
}

// What the tool prints on the error stream: log lines and one progress line that the next log line
// or the end closes.
class TConsole {
public:
    void Line(const std::string& Text) {
        std::lock_guard guard(FLock);
        std::string line = Text;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        std::fprintf(stderr, "%s%s\n", FProgressShown ? "\n" : "", line.c_str());
        FProgressShown = false;
    }
    void Progress(int32_t Frame, int32_t FPS, float Quality, float BitRate, int64_t Size, int64_t Duration,
                  int64_t Total) {
        std::lock_guard guard(FLock);
        std::fprintf(stderr, "\rframe=%6d fps=%4d q=%5.1f size=%9lldkB time=%s/%s bitrate=%8.1fkbits/s   ",
                     Frame, FPS, Quality, static_cast<long long>(Size / 1024), Clock(Duration).c_str(),
                     Clock(Total).c_str(), BitRate);
        std::fflush(stderr);
        FProgressShown = true;
    }
    void EndProgress() {
        std::lock_guard guard(FLock);
        if (FProgressShown) std::fprintf(stderr, "\n");
        FProgressShown = false;
    }

private:
    std::mutex FLock;
    bool FProgressShown = false;
};

// Ctrl+C and termination are taken by a thread of their own (blocked everywhere else); SIGUSR1 ends
// that thread.
sigset_t BlockStopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    return signals;
}

// The encode-stage mode a "-encode_stage" value names; none for an unknown value.
std::optional<TEncodeStageMode> EncodeStageModeOf(const std::string& Value) {
    if (Value == "auto") return TEncodeStageMode::Automatic;
    if (Value == "always") return TEncodeStageMode::Always;
    if (Value == "never") return TEncodeStageMode::Never;
    return std::nullopt;
}

// Opens the inputs and outputs and sets the options the arguments give; an exit code when they fail.
std::optional<int> ApplyArguments(int argc, char** argv, TCustomFFmpeg& Engine, TFFLogger& Logger) {
    bool join = false;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            if (arg == "-join") {
                join = true;
            } else if (arg == "-loglevel" || arg == "-i" || (arg.size() > 1 && arg[0] == '-')) {
                if (i + 1 >= argc) return Fail("Missing argument for option '" + arg.substr(1) + "'", 2);
                const std::string value = argv[++i];
                if (arg == "-loglevel") {
                    Logger.SetLogLevelText(value);
                } else if (arg == "-encode_stage") {
                    const std::optional<TEncodeStageMode> mode = EncodeStageModeOf(value);
                    if (!mode) return Fail("Invalid value '" + value + "' for option 'encode_stage'", 2);
                    Engine.EncodeStageMode = *mode;
                } else if (arg == "-i") {
                    if (!Engine.OpenInputFile(value)) return Fail(Engine.LastError());
                } else {
                    Engine.SetOption(arg.substr(1), value);
                }
            } else {
                if (Engine.OpenOutputFile(arg, join) < 0) return Fail(Engine.LastError());
                if (join) Engine.PrepareJoin();
                join = false;
            }
        }
    } catch (const std::exception& e) {
        return Fail(e.what(), 2);
    }
    return std::nullopt;
}

// Runs the conversion in a worker and waits for its end; Ctrl+C or termination stop it meanwhile.
void RunToEnd(TCustomFFmpeg& Engine, const sigset_t& Signals) {
    std::mutex endLock;
    std::condition_variable endSignal;
    bool ended = false;
    Engine.TerminateEntry = [&](TCustomFFmpeg*) {
        std::lock_guard guard(endLock);
        ended = true;
        endSignal.notify_all();
    };
    TConvertThread* worker = Engine.Start(true);
    if (worker) worker->Resume();

    std::thread stopper([&] {
        int received = 0;
        while (sigwait(&Signals, &received) == 0) {
            if (received == SIGUSR1) return;
            Engine.Stop(false);
        }
    });
    {
        std::unique_lock guard(endLock);
        endSignal.wait(guard, [&] { return ended; });
    }
    pthread_kill(stopper.native_handle(), SIGUSR1);
    stopper.join();
    Engine.TerminateEntry = nullptr; // it refers to this function's locals
}

} // namespace

int main(int argc, char** argv) {
    const sigset_t signals = BlockStopSignals();

    const std::string folder = ExecutableFolder() + "lib";
    SetLibraryFolder(folder);
    if (!LoadMediaLibraries(EncoderLibraries))
        return Fail("Cannot load the media libraries: " + LoaderLastError());
    if (!LoadDVDPlugIn(folder, "")) return Fail("Cannot load the DVD plug-in: " + DVDPlugInLastError());

    TFFLogger logger;
    logger.SetTriggerEventInMainThread(false);
    logger.SetLogLevel(llInfo);
    TConsole console;
    // The logger passes report lines at every level but quiet; the tool shows only the chosen level.
    logger.SetOnLog([&](const void*, uint32_t, TLogLevel Level, const std::string& Text) {
        if (Level <= logger.LogLevel()) console.Line(Text);
    });
    logger.InstallLogCallback(FF);

    TCustomFFmpeg engine(20);
    engine.ProgressEntry = [&](TCustomFFmpeg*, int32_t, int32_t Frame, int32_t FPS, float Quality,
                               float BitRate, int64_t Size, int64_t Duration, int64_t Total) {
        console.Progress(Frame, FPS, Quality, BitRate, Size, Duration, Total);
    };
    if (const std::optional<int> code = ApplyArguments(argc, argv, engine, logger)) return *code;

    RunToEnd(engine, signals);
    console.EndProgress();
    if (engine.HadException()) return Fail(engine.ExceptionMessage());
    if (engine.StopRequested()) {
        std::fprintf(stderr, "Stopped.\n");
        return 130;
    }
    return 0;
}
