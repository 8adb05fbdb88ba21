/*
 * Helpers shared by the encoder tests. One logger instance collects every line under a mutex,
 * because lines may be logged from any thread. Setup loads the media libraries and, for DVD tests,
 * the plug-in as well, after first running the plain encoder setup. Further helpers make a
 * generated clip once, build sample DVD addresses, parse ffprobe's flat output into stream
 * records, and wait on conditions under a time limit. The event recorder stores the encoder's
 * progress and end events under its own lock, and its readers work on copies.
 */
#include "EncoderTestSupport.h"

#include "dvd/DVDPlugIn.h"
#include "runtime/FFLoad.h"
#include "runtime/Threads.h"
#include "support/MediaLibs.h"
#include "support/TestPaths.h"

#include <QDir>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

using namespace testsupport;

// A function-local static: made on first use, it lives for the whole program, so its handler and
// the lines it fills outlast each test.
TEncoderLog& TEncoderLog::Instance() {
    static TEncoderLog log;
    return log;
}

TEncoderLog::TEncoderLog() {
    // With delivery not bound to the main thread, the handler can run in whichever thread logs,
    // hence the lock around FLines.
    FLogger.SetTriggerEventInMainThread(false);
    // Debug level lets every level reach the handler, since Contains matches the level as well as
    // the text.
    FLogger.SetLogLevel(llDebug);
    FLogger.SetOnLog([this](const void*, uint32_t, TLogLevel Level, const std::string& Text) {
        std::lock_guard Guard(FLock);
        FLines.emplace_back(Level, Text);
    });
}

void TEncoderLog::Clear() {
    std::lock_guard Guard(FLock);
    FLines.clear();
}

// Both the level and the whole text must match; CountContaining is the substring check.
bool TEncoderLog::Contains(TLogLevel Level, const std::string& Text) const {
    std::lock_guard Guard(FLock);
    for (const auto& [level, text] : FLines)
        if (level == Level && text == Text) return true;
    return false;
}

int TEncoderLog::CountContaining(const std::string& Part) const {
    std::lock_guard Guard(FLock);
    int n = 0;
    for (const auto& line : FLines)
        n += line.second.find(Part) != std::string::npos;
    return n;
}

void PrepareEncoderTest() {
    ASSERT_NO_FATAL_FAILURE(LoadMedia());
    // Cleared after loading, so each test starts with an empty log and the loader's own lines are
    // not counted.
    TEncoderLog::Instance().Clear();
    // The libraries' own lines are not what these tests look at.
    FF.av_log_set_level(AV_LOG_ERROR);
}

void PrepareSampleDVDTest() {
    ASSERT_NO_FATAL_FAILURE(PrepareEncoderTest());
    // The plug-in comes from the application folder's lib; on failure, its last error is the
    // message.
    ASSERT_TRUE(LoadDVDPlugIn(AppDir() + "lib", "")) << DVDPlugInLastError();
}

std::string SampleClip() {
    // Made once per program. The folder name holds the process id so concurrent test programs do
    // not share it.
    static const std::string path = [] {
        const std::string folder =
            QDir::tempPath().toStdString() + "/dvdripper-encoder-media-" + std::to_string(::getpid()) + "/";
        QDir().mkpath(QString::fromStdString(folder));
        const std::string file = folder + "clip.mkv";
        RunFFmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-f", "lavfi", "-i",
                   "sine=frequency=440:sample_rate=48000", "-ac", "2", "-t", "2", "-c:v", "mpeg4", "-c:a",
                   "mp2", file});
        // atexit takes a plain function, so the lambda captures nothing and builds the folder path
        // again from the process id.
        std::atexit([] {
            QDir(QDir::tempPath() + "/dvdripper-encoder-media-" + QString::number(::getpid()))
                .removeRecursively();
        });
        return file;
    }();
    return path;
}

const TManifestTitle& SampleTitle(int Number) {
    // Number is one-based; at throws for a number past the manifest's titles.
    return SampleManifest().Titles.at(Number - 1);
}

// Example: title 3 with 4 chapters, From 1, To 0 and a first audio ID of 128 gives
// "opendvd:<folder>|Title=3,FromChapter=1,ToChapter=4,AudioID=128,...". With no audio the ID is 0.
std::string TitleAddress(const TManifestTitle& Title, int From, int To) {
    // The fixed form of a title's input address.
    char text[160];
    std::snprintf(
        text, sizeof text,
        "|Title=%d,FromChapter=%d,ToChapter=%d,AudioID=%d,SubtitleID=0,AudioChannels=2,Deinterlace=0",
        Title.Number, From, To > 0 ? To : static_cast<int>(Title.ChapterLengths.size()),
        Title.Audio.empty() ? 0 : Title.Audio[0].ID);
    return "opendvd:" + SampleDVDFolder() + text;
}

// --- ffprobe ---

namespace {

// Strips one pair of surrounding quotes, which the flat writer puts around strings; numbers pass
// unchanged.
std::string Unquote(std::string Value) {
    if (Value.size() >= 2 && Value.front() == '"' && Value.back() == '"')
        Value = Value.substr(1, Value.size() - 2);
    return Value;
}

// "30000/1001" gives 29.97, a bare number is read as it is, and a zero denominator such as "0/0"
// gives 0.
double Rate(const std::string& Text) {
    const size_t slash = Text.find('/');
    if (slash == std::string::npos) return std::atof(Text.c_str());
    const double den = std::atof(Text.c_str() + slash + 1);
    return den > 0 ? std::atof(Text.substr(0, slash).c_str()) / den : 0;
}

// The key arrives without its "streams.stream.N." prefix. Unknown keys are ignored, and atoi gives
// 0 for text such as "N/A".
void TakeStreamField(TProbedStream& S, const std::string& Key, const std::string& Value) {
    if (Key == "codec_type")
        S.Type = Value;
    else if (Key == "codec_name")
        S.Codec = Value;
    else if (Key == "codec_tag_string")
        S.Tag = Value;
    else if (Key == "tags.language")
        S.Language = Value;
    else if (Key == "width")
        S.Width = std::atoi(Value.c_str());
    else if (Key == "height")
        S.Height = std::atoi(Value.c_str());
    else if (Key == "sample_rate")
        S.SampleRate = std::atoi(Value.c_str());
    else if (Key == "channels")
        S.Channels = std::atoi(Value.c_str());
    else if (Key == "channel_layout")
        S.ChannelLayout = Value;
    else if (Key == "nb_read_frames")
        S.Frames = std::atoi(Value.c_str());
    else if (Key == "r_frame_rate")
        S.FrameRate = Rate(Value);
}

} // namespace

// Returns the first stream of that type, or nullptr. The pointer stays valid only while Streams is
// unchanged.
const TProbedStream* TProbedFile::Find(const std::string& Type) const {
    for (const TProbedStream& s : Streams)
        if (s.Type == Type) return &s;
    return nullptr;
}

TProbedFile ProbeFile(const std::string& Path, bool CountFrames) {
    TProbedFile probe;
    // The path is single-quoted for the shell, and stderr is discarded so only key=value lines are
    // read.
    const std::string command = std::string("ffprobe -v error ") + (CountFrames ? "-count_frames " : "") +
                                "-show_format -show_streams -of flat '" + Path + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return probe;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        std::string line = buffer;
        // Drops trailing CR and LF; on a line of only newlines, npos + 1 wraps to 0 and leaves it
        // empty.
        line = line.substr(0, line.find_last_not_of("\r\n") + 1);
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        const std::string value = Unquote(line.substr(eq + 1));
        if (key.rfind("streams.stream.", 0) == 0) {
            // 15 is the length of "streams.stream.". For "streams.stream.1.tags.language", the
            // index is 1 and the field is "tags.language".
            const size_t dot = key.find('.', 15);
            const size_t index = std::strtoul(key.c_str() + 15, nullptr, 10);
            // Grows on demand, so the stream indexes may come in any order; a gap stays default.
            if (probe.Streams.size() <= index) probe.Streams.resize(index + 1);
            TakeStreamField(probe.Streams[index], key.substr(dot + 1), value);
        } else if (key == "format.duration") {
            probe.Duration = std::atof(value.c_str());
        } else if (key == "format.format_name") {
            probe.Format = value;
        } else if (key.rfind("format.tags.", 0) == 0) {
            // 12 is the length of "format.tags.".
            probe.Tags[key.substr(12)] = value;
        }
    }
    // Needs both a zero exit and at least one stream; on failure, the fields read so far are still
    // returned.
    probe.Ok = pclose(pipe) == 0 && !probe.Streams.empty();
    return probe;
}

bool DecodesCleanly(const std::string& Path) {
    std::string errors;
    // The EXPECT records the file with the error text, while the result lets the caller assert as
    // well.
    const int code = RunTool("ffmpeg", {"-v", "error", "-nostdin", "-i", Path, "-f", "null", "-"}, &errors);
    EXPECT_EQ(errors, "") << Path;
    return code == 0 && errors.empty();
}

bool WaitServing(const std::function<bool()>& Condition, std::chrono::seconds Limit) {
    const auto end = std::chrono::steady_clock::now() + Limit;
    // The condition is checked first, so nothing is served or slept when it already holds. Serving
    // pending main-thread events lets callbacks delivered there make it true.
    while (!Condition()) {
        if (std::chrono::steady_clock::now() > end) {
            ADD_FAILURE() << "the awaited condition did not come within " << Limit.count() << " s";
            return false;
        }
        ProcessPendingMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TWatchdog::TWatchdog(std::chrono::seconds Limit, std::string What) {
    // The predicate covers spurious wakeups, and a destructor that sets the flag before the wait
    // even begins.
    FThread = std::thread([this, Limit, What] {
        std::unique_lock Guard(FLock);
        if (!FDone.wait_for(Guard, Limit, [this] { return FFinished; })) {
            std::fprintf(stderr, "FAILED: %s did not return within %lld s\n", What.c_str(),
                         static_cast<long long>(Limit.count()));
            std::fflush(stderr);
            // _Exit ends the process at once, without atexit handlers or destructors, so the hung
            // code cannot hold up the exit.
            std::_Exit(1);
        }
    });
}

TWatchdog::~TWatchdog() {
    {
        std::lock_guard Guard(FLock);
        // The flag is set under the lock before notifying, so the waiting predicate cannot miss
        // it.
        FFinished = true;
    }
    FDone.notify_all();
    // Joined so the thread never outlives the members it uses.
    FThread.join();
}

// --- events ---

void TEventRecorder::Attach(TFFEncoder& Encoder, std::function<void(const TRecordedEvent&)> Extra) {
    // Extra is captured by value, and the progress info is copied into the event; IsMainThread
    // records where the callback came in.
    Encoder.SetOnProgress([this, Extra](TCustomEncoder*, PProgressInfo Info) {
        TRecordedEvent e{TRecordedEvent::Progress, Info->TaskIndex, std::this_thread::get_id(),
                         IsMainThread(),           *Info,           {}};
        Add(std::move(e), Extra);
    });
    Encoder.SetOnTerminate([this, Extra](TCustomEncoder*, const TTerminateInfo& Info) {
        TRecordedEvent e{
            TRecordedEvent::Terminate, Info.TaskIndex, std::this_thread::get_id(), IsMainThread(), {}, Info};
        Add(std::move(e), Extra);
    });
}

// Extra runs after the lock is released, so it can call Events or the other readers without
// deadlocking on this non-recursive mutex.
void TEventRecorder::Add(TRecordedEvent Event, const std::function<void(const TRecordedEvent&)>& Extra) {
    {
        std::lock_guard Guard(FLock);
        FEvents.push_back(Event);
    }
    if (Extra) Extra(Event);
}

// Returns a copy taken under the lock, so callers can walk it while events keep arriving.
std::vector<TRecordedEvent> TEventRecorder::Events() const {
    std::lock_guard Guard(FLock);
    return FEvents;
}

std::vector<TRecordedEvent> TEventRecorder::Ends() const {
    std::vector<TRecordedEvent> ends;
    for (const TRecordedEvent& e : Events())
        if (e.Kind == TRecordedEvent::Terminate) ends.push_back(e);
    return ends;
}

// True once any end event carries TaskIndex -1.
bool TEventRecorder::FinalSeen() const {
    for (const TRecordedEvent& e : Ends())
        if (e.TaskIndex == -1) return true;
    return false;
}

int TEventRecorder::ProgressCount() const {
    int n = 0;
    for (const TRecordedEvent& e : Events())
        n += e.Kind == TRecordedEvent::Progress;
    return n;
}
