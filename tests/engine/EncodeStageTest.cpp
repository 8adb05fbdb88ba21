// The video encoder's stage thread: real runs of the engine on titles of the sample DVD, pipelined
// (the encoder on its stage thread) and on the run thread alone ("threads" 1): the same packets, a
// stop during the run, a paused run, and an encoder failure on the stage thread; and when a run uses
// the stage (the engine's setting, the run's options and the machine's cores).

#include "engine/EncodeStage.h"
#include "DVDAddress.h"
#include "SetupTestSupport.h"
#include "support/TestPaths.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <string_view>
#include <thread>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

class TStageEngine : public TSetupEngine {
public:
    // The stage whenever the run allows it, whatever the machine's cores: these tests run it on
    // machines of two cores too.
    explicit TStageEngine(TEncodeStageMode Mode = TEncodeStageMode::Always) { EncodeStageMode = Mode; }
    ~TStageEngine() override { Stop(true); }
    using TCustomFFmpeg::Transcoder;
    // The choice a run's transcoder makes with the engine's settings as they are now.
    bool EncodesOnStages() const { return TTranscoder::EncodesOnStages(FSettings, EncodeStageMode); }
    // The stage of the first encoded video stream (null when there is none). Only while the run is
    // held at its pause gate or has ended: the run thread makes the stages.
    const TEncodeStage* VideoStage() const {
        if (!FTranscoder) return nullptr;
        for (const auto& [encoder, stage] : Session().EncodeStages)
            if (stage) return stage.get();
        return nullptr;
    }
};

// This machine has the cores Automatic wants for the stage.
bool EnoughCoresForTheStage() {
    return std::thread::hardware_concurrency() >= TTranscoder::MinStageCores;
}

class EncodeStageTest : public TSampleDVDTest {
protected:
    static std::string TitleAddress(int Title, int From, int To, int SubtitleID = 0,
                                    bool Deinterlace = false) {
        dvd::TDVDAddress a;
        a.Source = SampleDVDFolder();
        a.Title = Title;
        a.FromChapter = From;
        a.ToChapter = To;
        a.AudioID = 0x80;
        a.SubtitleID = SubtitleID;
        a.Deinterlace = Deinterlace ? -1 : 0;
        return dvd::FormatDVDAddress(a);
    }

    using TOptions = std::vector<std::pair<std::string, std::string>>;

    // Opens the inputs (joined when more than one) and the output with the options.
    static void Prepare(TCustomFFmpeg& Engine, const std::vector<std::string>& Inputs,
                        const TOptions& Options, const std::string& Output) {
        for (const std::string& input : Inputs)
            ASSERT_TRUE(Engine.OpenInputFile(input)) << Engine.LastError();
        for (const auto& [name, value] : Options)
            Engine.SetOption(name, value);
        ASSERT_GT(Engine.OpenOutputFile(Output, Inputs.size() > 1), 0) << Engine.LastError();
        Engine.PrepareJoin();
    }

    // Starts a threaded x264 + AAC run of chapters 1 to 3 into File, its progress reported with each
    // picture into Frames (and counted in Reports), and waits until MinFrames pictures are reported.
    // Frames and Reports must outlive the engine.
    static void StartCountedRun(TStageEngine& Engine, const std::string& File, int MinFrames,
                                std::atomic<int>& Frames, std::atomic<int>* Reports = nullptr) {
        ASSERT_NO_FATAL_FAILURE(
            Prepare(Engine, {TitleAddress(1, 1, 3)}, {{"vcodec", "libx264"}, {"acodec", "aac"}}, File));
        Engine.ProgressInterval = 20000;
        Engine.ProgressEntry = [&Frames, Reports](TCustomFFmpeg*, int32_t, int32_t Frame, int32_t, float,
                                                  float, int64_t, int64_t, int64_t) {
            Frames = Frame;
            if (Reports) ++*Reports;
        };
        TConvertThread* worker = Engine.Start(true);
        ASSERT_NE(worker, nullptr);
        worker->Resume();
        ASSERT_TRUE(ProcessUntil([&] { return Frames >= MinFrames || !Engine.Running(); }));
        ASSERT_TRUE(Engine.Running()) << "the run ended before the test could act on it";
    }

    // Lets a paused counted run go on and checks that it ends well with every picture of the range
    // in File.
    static void ResumeToTheEnd(TStageEngine& Engine, const std::string& File) {
        Engine.Resume();
        ASSERT_TRUE(ProcessUntil([&] { return !Engine.Running(); }, 120s));
        EXPECT_TRUE(Engine.Finished());
        EXPECT_FALSE(Engine.HadException()) << Engine.ExceptionMessage();
        const std::map<int, std::vector<std::string>> packets = PacketLines(File);
        ASSERT_TRUE(packets.contains(0));
        EXPECT_EQ(packets.at(0).size(), static_cast<size_t>(Manifest().Titles.at(0).Frames));
    }

    // Per stream of a written file, one line per packet: its times, duration, flags, size and a hash
    // of its bytes.
    static std::map<int, std::vector<std::string>> PacketLines(const std::string& File) {
        std::map<int, std::vector<std::string>> lines;
        TInputContext ic = OpenTestInput(File);
        EXPECT_TRUE(ic) << File;
        if (!ic) return lines;
        TPacketPtr pkt(FF.av_packet_alloc());
        while (FF.av_read_frame(ic.get(), pkt.get()) >= 0) {
            const std::string_view bytes(reinterpret_cast<const char*>(pkt->data),
                                         static_cast<size_t>(pkt->size));
            lines[pkt->stream_index].push_back(std::to_string(pkt->pts) + " " + std::to_string(pkt->dts) +
                                               " " + std::to_string(pkt->duration) + " " +
                                               std::to_string(pkt->flags) + " " + std::to_string(pkt->size) +
                                               " " + std::to_string(std::hash<std::string_view>{}(bytes)));
            FF.av_packet_unref(pkt.get());
        }
        return lines;
    }

    ScratchDir Scratch;
};

TEST_F(EncodeStageTest, OnlyARunWithOneThreadOrPerFrameFiguresEncodesOnTheRunThread) {
    struct TCase {
        const char* Name;
        const char* Value; // null: not set
        bool Stages;       // with the stage allowed (Always)
    } cases[] = {
        {"threads", nullptr, true},          {"threads", "2", true},   {"threads", "1", false},
        {"vstats_file", "stats.txt", false}, {"fs", "1000000", false},
    };
    for (const TEncodeStageMode mode :
         {TEncodeStageMode::Always, TEncodeStageMode::Never, TEncodeStageMode::Automatic}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + "=" + (c.Value ? c.Value : "(default)") + ", mode " +
                         std::to_string(static_cast<int>(mode)));
            TStageEngine engine(mode);
            if (c.Value)
                engine.SetOption(c.Name,
                                 c.Name == std::string("vstats_file") ? Scratch.File(c.Value) : c.Value);
            const bool expected = mode == TEncodeStageMode::Always      ? c.Stages
                                  : mode == TEncodeStageMode::Automatic ? c.Stages && EnoughCoresForTheStage()
                                                                        : false;
            EXPECT_EQ(engine.EncodesOnStages(), expected);
        }
    }
}

TEST_F(EncodeStageTest, ThePipelinedRunWritesTheSamePacketsAsTheRunThreadAlone) {
    // libx264 on one thread of its own in both runs: its output then does not depend on how its
    // threads are timed. The run with "threads" 1 encodes on the run thread. libx264's assembly
    // routines read heap memory they did not fill (its output changes with MALLOC_PERTURB_, with the
    // ffmpeg tool too); without them ("asm=0") the output depends on the pictures alone.
    struct TCase {
        const char* Name;
        std::vector<std::string> Inputs;
        TOptions Options;
        const char* Extension;
    };
    const std::vector<TCase> cases = {
        {"a deinterlaced range with its subtitle drawn, into MP4",
         {TitleAddress(1, 1, 2, 0x20, true)},
         {{"vcodec", "libx264"},
          {"x264-params", "threads=1:asm=0"},
          {"b", "1200k"},
          {"acodec", "aac"},
          {"ab", "128k"}},
         "mp4"},
        {"two titles joined, into Matroska",
         {TitleAddress(2, 1, 1), TitleAddress(1, 1, 1)},
         {{"vcodec", "libx264"},
          {"x264-params", "threads=1:asm=0"},
          {"crf", "23"},
          {"acodec", "ac3"},
          {"ab", "192k"}},
         "mkv"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::map<int, std::vector<std::string>> written[2];
        for (int pipelined = 0; pipelined < 2; ++pipelined) {
            const std::string file = Scratch.File(std::string(pipelined ? "stage." : "run.") + c.Extension);
            TStageEngine engine;
            TOptions options = c.Options;
            if (!pipelined) options.insert(options.begin(), {"threads", "1"});
            ASSERT_NO_FATAL_FAILURE(Prepare(engine, c.Inputs, options, file));
            EXPECT_EQ(engine.EncodesOnStages(), pipelined == 1);
            TWatchdog watchdog(120s, file);
            engine.Start(false);
            ASSERT_FALSE(engine.HadException()) << engine.ExceptionMessage();
            written[pipelined] = PacketLines(file);
        }
        ASSERT_EQ(written[0].size(), 2u);
        EXPECT_GT(written[0].at(0).size(), 20u);
        for (const auto& [stream, packets] : written[0]) {
            SCOPED_TRACE("stream " + std::to_string(stream));
            EXPECT_EQ(written[1][stream], packets);
        }
    }
}

TEST_F(EncodeStageTest, AStopDuringARunEndsItAndLeavesAPlayableFile) {
    // Stopped while running, and stopped while paused (the stage thread then waits at the gate).
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "running");
        const std::string file = Scratch.File(paused ? "paused.mp4" : "running.mp4");
        std::atomic<int> frames{0};
        TStageEngine engine;
        TWatchdog watchdog(120s, "a stopped run");
        ASSERT_NO_FATAL_FAILURE(StartCountedRun(engine, file, 30, frames));
        if (paused) {
            engine.Pause();
            ASSERT_TRUE(ProcessUntil([&] { return engine.PauseGate().HasWaiter(); }));
        }
        engine.Stop(true);
        EXPECT_FALSE(engine.Running());
        EXPECT_FALSE(engine.Finished());
        EXPECT_FALSE(engine.HadException()) << engine.ExceptionMessage();
        // The encoder was drained and the trailer written: the file opens and holds the pictures
        // encoded before the stop, not the whole title.
        const std::map<int, std::vector<std::string>> packets = PacketLines(file);
        ASSERT_TRUE(packets.contains(0));
        // The frames reported were taken by the encoder (those still queued at the stop go).
        EXPECT_GE(packets.at(0).size(), 30u);
        EXPECT_LT(packets.at(0).size(), static_cast<size_t>(Manifest().Titles.at(0).Frames));
    }
}

TEST_F(EncodeStageTest, APausedRunEncodesNothingUntilItGoesOn) {
    const std::string file = Scratch.File("paused.mkv");
    std::atomic<int> frames{0};
    std::atomic<int> reports{0};
    TStageEngine engine;
    TWatchdog watchdog(120s, "a paused run");
    ASSERT_NO_FATAL_FAILURE(StartCountedRun(engine, file, 20, frames, &reports));

    engine.Pause();
    ASSERT_TRUE(ProcessUntil([&] { return engine.PauseGate().HasWaiter(); }));
    // The run thread waits at the gate; the stage finishes the picture it may be encoding and takes
    // no other one.
    const TEncodeStage* stage = engine.VideoStage();
    ASSERT_NE(stage, nullptr);
    ASSERT_TRUE(ProcessUntil([&] { return !stage->Encoding(); }));
    const size_t encoded = stage->Done();
    const int64_t videoBytes = engine.Session().VideoSize;
    const int reported = reports;
    for (int i = 0; i < 30; ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(stage->Done(), encoded);
    EXPECT_EQ(engine.Session().VideoSize, videoBytes);
    EXPECT_EQ(reports, reported);
    EXPECT_TRUE(engine.Running());

    ASSERT_NO_FATAL_FAILURE(ResumeToTheEnd(engine, file));
}

TEST_F(EncodeStageTest, AnEncoderFailureOnTheStageThreadEndsTheRunWithItsMessage) {
    // A second pass over a longer range than the first: the encoder fails when its log runs out.
    const std::string log = Scratch.File("short");
    {
        TStageEngine first;
        ASSERT_NO_FATAL_FAILURE(
            Prepare(first, {TitleAddress(1, 1, 1)},
                    {{"vcodec", "mpeg4"}, {"b", "1200k"}, {"an", "1"}, {"pass", "1"}, {"passlogfile", log}},
                    Scratch.File("first.avi")));
        first.Start(false);
        ASSERT_FALSE(first.HadException()) << first.ExceptionMessage();
    }
    for (const bool pipelined : {true, false}) {
        SCOPED_TRACE(pipelined ? "on the stage thread" : "on the run thread");
        TLogCapture::Instance().Clear();
        TStageEngine engine;
        TOptions options = {{"vcodec", "mpeg4"},  {"b", "1200k"},           {"pass", "2"},
                            {"passlogfile", log}, {"acodec", "libmp3lame"}, {"ab", "128k"}};
        if (!pipelined) options.insert(options.begin(), {"threads", "1"});
        ASSERT_NO_FATAL_FAILURE(Prepare(engine, {TitleAddress(1, 1, 3)}, options,
                                        Scratch.File(pipelined ? "stage.avi" : "run.avi")));
        EXPECT_EQ(engine.EncodesOnStages(), pipelined);
        TWatchdog watchdog(120s, "a failing encoder");
        engine.Start(false);
        EXPECT_FALSE(engine.Running());
        EXPECT_TRUE(engine.HadException());
        EXPECT_EQ(engine.ExceptionMessage(), "Video encoding failed");
        EXPECT_TRUE(TLogCapture::Instance().Contains(llQuiet, "Video encoding failed"));
    }
}

TEST_F(EncodeStageTest, AutomaticUsesTheStageOnlyOnAMachineWithCoresToSpare) {
    // The engine's default; a run then decides by this machine's cores.
    EXPECT_EQ(TSetupEngine().EncodeStageMode, TEncodeStageMode::Automatic);
    const bool stages = EnoughCoresForTheStage();
    const std::string file = Scratch.File("automatic.mkv");
    std::atomic<int> frames{0};
    TStageEngine engine(TEncodeStageMode::Automatic);
    TWatchdog watchdog(120s, "a run in the automatic mode");
    ASSERT_NO_FATAL_FAILURE(StartCountedRun(engine, file, 10, frames));
    engine.Pause();
    ASSERT_TRUE(ProcessUntil([&] { return engine.PauseGate().HasWaiter(); }));
    // Fewer than four cores: the run thread has encoded every picture so far, no stage was made.
    EXPECT_EQ(engine.EncodesOnStages(), stages);
    EXPECT_EQ(engine.Transcoder().EncodesOnStages(), stages);
    EXPECT_EQ(engine.VideoStage() != nullptr, stages);
    ASSERT_NO_FATAL_FAILURE(ResumeToTheEnd(engine, file));
}

} // namespace
