// The loop with media made here: timestamp jumps in a program stream, frame limits, and the engine's
// command-line driver (ffengine) with its exit codes and its stop on Ctrl+C.

#include "DVDAddress.h"
#include "EngineTestSupport.h"
#include "support/MediaLibs.h"
#include "support/SampleManifest.h"
#include "support/TestPaths.h"

#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testsupport;

namespace {

// Duration of the file and the packets of its first video stream, read with the libraries.
struct TFileFacts {
    double Duration = 0;
    int VideoPackets = 0;
    bool Backwards = false;
};

TFileFacts Facts(const std::string& Path) {
    TFileFacts facts;
    TInputContext ic = OpenTestInput(Path);
    if (!ic) return facts;
    facts.Duration = ic->duration / 1e6;
    const int video = FF.av_find_best_stream(ic.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    AVPacket* pkt = FF.av_packet_alloc();
    std::vector<int64_t> last(ic->nb_streams, INT64_MIN);
    while (FF.av_read_frame(ic.get(), pkt) >= 0) {
        if (pkt->stream_index == video) ++facts.VideoPackets;
        if (pkt->dts != AV_NOPTS_VALUE) {
            if (pkt->dts < last[pkt->stream_index]) facts.Backwards = true;
            last[pkt->stream_index] = pkt->dts;
        }
        FF.av_packet_unref(pkt);
    }
    FF.av_packet_free(&pkt);
    return facts;
}

class LoopTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PrepareEngineTest(); }
    void SetUp() override { TLogCapture::Instance().Clear(); }
};

// The joined file has no gap only if the engine's handling of the jump closes it: a kept 30 s gap
// would make the output about 34 s long instead of 4 s.
TEST_F(LoopTest, ATimestampJumpInAProgramStreamLeavesNoGap) {
    ScratchDir dir;
    // Two 2-second parts, the second stamped 30 s later, one after the other in one file.
    for (const auto& [name, offset] : {std::pair{"a.mpg", "0"}, std::pair{"b.mpg", "30"}})
        RunFFmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-f", "lavfi", "-i",
                   "sine=frequency=440:sample_rate=48000", "-t", "2", "-c:v", "mpeg2video", "-c:a", "mp2",
                   "-output_ts_offset", offset, "-f", "mpeg", dir.File(name)});
    {
        // The two parts are joined byte for byte. The block's scope closes `joined` before the
        // engine opens it, so all bytes are flushed by then.
        std::ofstream joined(dir.File("jump.mpg"), std::ios::binary);
        for (const char* name : {"a.mpg", "b.mpg"}) {
            std::ifstream part(dir.File(name), std::ios::binary);
            joined << part.rdbuf();
        }
    }
    TTestEngine engine;
    engine.SetVerbosity(3);
    // Opening the joined file is what exposes the jump, because the second part's timestamps start
    // 30 s after the first part's end.
    ASSERT_TRUE(engine.OpenInputFile(dir.File("jump.mpg"))) << engine.LastError();
    engine.SetOption("vcodec", "mpeg4");
    engine.SetOption("r", "25"); // the demuxer guesses 50 for this stream
    engine.SetOption("acodec", "libmp3lame");
    ASSERT_EQ(engine.OpenOutputFile(dir.File("out.avi"), false), 1) << engine.LastError();
    engine.Start(false);
    ASSERT_FALSE(engine.HadException()) << engine.ExceptionMessage();
    bool logged = false;
    for (const TLogLine& line : TLogCapture::Instance().Lines())
        logged |= line.Text.rfind("timestamp discontinuity ", 0) == 0;
    EXPECT_TRUE(logged);
    const TFileFacts facts = Facts(dir.File("out.avi"));
    // Two 2 s parts give 4.0 s. At the forced 25 fps that is 4 × 25 = 100 video packets, with a
    // tolerance of two either way.
    EXPECT_NEAR(facts.Duration, 4.0, 0.3);
    EXPECT_NEAR(facts.VideoPackets, 100, 2);
    // No dts may step back within any stream of the output.
    EXPECT_FALSE(facts.Backwards);
}

TEST_F(LoopTest, AFrameLimitEndsTheRun) {
    ScratchDir dir;
    TTestEngine engine;
    ASSERT_TRUE(engine.OpenInputFile(SampleClip25())) << engine.LastError();
    engine.SetOption("vcodec", "mpeg4");
    engine.SetOption("vframes", "20");
    ASSERT_EQ(engine.OpenOutputFile(dir.File("out.avi"), false), 1) << engine.LastError();
    engine.Start(false);
    ASSERT_FALSE(engine.HadException()) << engine.ExceptionMessage();
    // `Finished` is expected to be true even though the input ran out first or the limit stopped
    // it: the limit must end the run normally.
    EXPECT_TRUE(engine.Finished());
    // `vframes 20` must give exactly 20 video packets, not just about 20.
    EXPECT_EQ(Facts(dir.File("out.avi")).VideoPackets, 20);
}

TEST_F(LoopTest, TheRecordingTimeEndsEveryStreamThere) {
    ScratchDir dir;
    TTestEngine engine;
    ASSERT_TRUE(engine.OpenInputFile(SampleClip25())) << engine.LastError();
    engine.SetOption("vcodec", "mpeg4");
    engine.SetOption("acodec", "mp2");
    engine.SetOption("t", "1.2");
    ASSERT_EQ(engine.OpenOutputFile(dir.File("out.mkv"), false), 1) << engine.LastError();
    engine.Start(false);
    ASSERT_FALSE(engine.HadException()) << engine.ExceptionMessage();
    const TFileFacts facts = Facts(dir.File("out.mkv"));
    EXPECT_NEAR(facts.Duration, 1.2, 0.1);
    // At 25 fps, 1.2 s gives 1.2 × 25 = 30 video frames, so the video must end at the recording
    // time and not a frame later.
    EXPECT_EQ(facts.VideoPackets, 30);
}

// Root mean square of the 16-bit samples of a WAV file.
double Loudness(const std::string& Path) {
    TInputContext ic = OpenTestInput(Path);
    if (!ic) return -1;
    AVPacket* pkt = FF.av_packet_alloc();
    double sum = 0;
    int64_t n = 0;
    while (FF.av_read_frame(ic.get(), pkt) >= 0) {
        // The packet payload is read directly as 16-bit samples, `size / 2` of them per packet,
        // and `n` counts them across all packets. Example: samples 3 and 4 give sqrt((9 + 16) / 2)
        // ≈ 3.54.
        const int16_t* v = reinterpret_cast<const int16_t*>(pkt->data);
        for (int i = 0; i < pkt->size / 2; ++i, ++n)
            sum += static_cast<double>(v[i]) * v[i];
        FF.av_packet_unref(pkt);
    }
    FF.av_packet_free(&pkt);
    // Returns -1 when the file does not open or holds no samples, so `n` is never used as a zero
    // divisor.
    return n ? std::sqrt(sum / static_cast<double>(n)) : -1;
}

TEST_F(LoopTest, TheVolumeScalesTheSamplesAndTheAudioHookSeesThem) {
    ScratchDir dir;
    double loudness[2] = {0, 0};
    int hookCalls = 0;
    for (int k = 0; k < 2; ++k) {
        TTestEngine engine;
        ASSERT_TRUE(engine.OpenInputFile(SampleClip25())) << engine.LastError();
        // The expectation below treats a volume of 128 as halving the level. The run with k == 0
        // keeps the default volume as the reference.
        if (k == 1) engine.SetAudioVolume(128);
        engine.AudioHookEntry = [&](TCustomFFmpeg*, uint8_t* Samples, int64_t, int Size, int Rate,
                                    int Channels, AVSampleFormat) {
            // A bool is added, so only calls with a non-null buffer, a positive size, 48 kHz and
            // at least one channel count. The counter spans both runs.
            hookCalls += Samples != nullptr && Size > 0 && Rate == 48000 && Channels >= 1;
        };
        const std::string file = dir.File("out" + std::to_string(k) + ".wav");
        ASSERT_EQ(engine.OpenOutputFile(file, false), 1) << engine.LastError();
        engine.Start(false);
        ASSERT_FALSE(engine.HadException()) << engine.ExceptionMessage();
        loudness[k] = Loudness(file);
    }
    EXPECT_GT(hookCalls, 10);
    // This is an ASSERT, so the ratio below is never formed from a silent reference or the -1
    // failure value.
    ASSERT_GT(loudness[0], 100);
    EXPECT_NEAR(loudness[1] / loudness[0], 0.5, 0.02);
}

// --- ffengine ---

std::string FFEngine() {
    // The result of `AppDir` is joined with no separator added between it and the program name.
    return AppDir() + "ffengine";
}

TEST_F(LoopTest, TheDriverConvertsAndReportsFailures) {
    ScratchDir dir;
    std::string errors;
    EXPECT_EQ(RunTool(FFEngine(),
                      {"-i", SampleClip25(), "-vcodec", "mpeg4", "-acodec", "mp2", dir.File("ok.avi")},
                      &errors),
              0)
        << errors;
    // The sample clip converts to about 2 s, so a duration near 2.0 shows a complete conversion.
    EXPECT_NEAR(Facts(dir.File("ok.avi")).Duration, 2.0, 0.2);
    // An input that does not exist: non-zero, the engine's reason on the error output.
    EXPECT_NE(RunTool(FFEngine(), {"-i", dir.File("missing.mpg"), dir.File("x.avi")}, &errors), 0);
    // The error output must name the missing file, which shows the engine's reason reached stderr.
    EXPECT_NE(errors.find("missing.mpg"), std::string::npos) << errors;
    // An unknown option.
    EXPECT_NE(RunTool(FFEngine(), {"-nosuchoption", "1", "-i", SampleClip25(), dir.File("y.avi")}, &errors),
              0);
    EXPECT_NE(errors.find("nosuchoption"), std::string::npos) << errors;
    // A switch takes a value: "-an 1" leaves the audio out.
    ASSERT_EQ(RunTool(FFEngine(),
                      {"-i", SampleClip25(), "-an", "1", "-vcodec", "mpeg4", dir.File("silent.avi")},
                      &errors),
              0)
        << errors;
    TInputContext ic = OpenTestInput(dir.File("silent.avi"));
    ASSERT_TRUE(ic);
    // One stream means only video was written, so `-an` consumed `1` as its value instead of
    // taking it as the output name.
    EXPECT_EQ(ic->nb_streams, 1u);
}

TEST_F(LoopTest, TheDriverTakesTheEncodeStageMode) {
    ScratchDir dir;
    std::string errors;
    // Each mode converts (with a video encoder that may run on a stage thread).
    for (const char* mode : {"auto", "always", "never"}) {
        SCOPED_TRACE(mode);
        const std::string out = dir.File(std::string(mode) + ".avi");
        EXPECT_EQ(
            RunTool(FFEngine(),
                    {"-encode_stage", mode, "-i", SampleClip25(), "-vcodec", "mpeg4", "-acodec", "mp2", out},
                    &errors),
            0)
            << errors;
        EXPECT_NEAR(Facts(out).Duration, 2.0, 0.2);
    }
    // Another value is bad usage, named on the error output.
    EXPECT_EQ(
        RunTool(FFEngine(), {"-encode_stage", "sometimes", "-i", SampleClip25(), dir.File("x.avi")}, &errors),
        2);
    EXPECT_NE(errors.find("sometimes"), std::string::npos) << errors;
}

TEST_F(LoopTest, CtrlCStopsTheDriverWithAFinishedFile) {
    const TManifest& manifest = SampleManifest();
    ASSERT_GE(manifest.Titles.size(), 5u);
    // Index 4 needs at least five titles, which the ASSERT above guarantees.
    const TManifestTitle& title = manifest.Titles[4]; // the long one
    dvd::TDVDAddress a;
    a.Source = SampleDVDFolder();
    a.Title = title.Number;
    // `ToChapter` is set to the title's chapter count, so the address covers the whole title and
    // the run lasts long enough to be interrupted.
    a.ToChapter = static_cast<int>(title.ChapterLengths.size());
    ScratchDir dir;
    const std::string out = dir.File("stopped.mp4");
    const std::string address = dvd::FormatDVDAddress(a);
    const std::string program = FFEngine();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Only the child's stderr is silenced. The parent's test output stays intact.
        std::freopen("/dev/null", "w", stderr);
        execl(program.c_str(), program.c_str(), "-i", address.c_str(), "-vcodec", "libx264", out.c_str(),
              static_cast<char*>(nullptr));
        // This is reached only when `execl` fails. `_exit` leaves the child without running the
        // parent's exit handlers or flushing its copied stdio buffers.
        _exit(127);
    }
    // Wait until the run has written something, then press Ctrl+C.
    for (int i = 0; i < 600; ++i) {
        std::error_code error;
        // With an error code, `file_size` reports failure as `uintmax_t(-1)`, which is above
        // 100000. The `!error` check keeps a file that does not exist yet from ending the wait.
        if (std::filesystem::file_size(out, error) > 100000 && !error) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // SIGINT is sent even when the wait timed out.
    kill(pid, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // `WIFEXITED` requires a normal exit, so the driver must handle SIGINT rather than be killed
    // by it.
    ASSERT_TRUE(WIFEXITED(status));
    // A stopped run tells a script that the file is partial: the shell's code for Ctrl+C.
    EXPECT_EQ(WEXITSTATUS(status), 130);
    const TFileFacts facts = Facts(out); // an MP4 opens only with its trailer written
    EXPECT_GT(facts.VideoPackets, 0);
    // A duration at least 1 s short of the title's length shows the run stopped early rather than
    // finishing.
    EXPECT_LT(facts.Duration, title.Length - 1.0);
}

} // namespace
