// Opening inputs: real media files made with ffmpeg, the pending settings they leave behind, and
// every failure of the open.

#include "EngineTestSupport.h"
#include "mediainfo/FFUtils.h"
#include "support/MediaLibs.h"
#include "support/TestPaths.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testsupport::RunFFmpeg;

namespace {

// The suite makes its media files once; `TearDownTestSuite` deletes the directory that holds them.
class OpenInputTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        PrepareEngineTest();
        Media = new testsupport::ScratchDir();
        // 720x576 with a 16:15 sample aspect, 25 fps, 3 s, AAC stereo 48 kHz.
        RunFFmpeg({"-f", "lavfi", "-i", "testsrc=size=720x576:rate=25", "-f", "lavfi", "-i",
                   "sine=frequency=440:sample_rate=48000", "-t", "3", "-vf", "setsar=16/15", "-c:v", "mpeg4",
                   "-c:a", "aac", "-ac", "2", Media->File("pal.mp4")});
        // 22.05 kHz mono PCM, 2 s.
        RunFFmpeg({"-f", "lavfi", "-i", "sine=frequency=300:sample_rate=22050", "-t", "2", "-ac", "1", "-c:a",
                   "pcm_s16le", Media->File("tone.wav")});
        // 320x240, 30 fps, 1 s, no audio.
        RunFFmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=30", "-t", "1", "-c:v", "mpeg4",
                   Media->File("short.avi")});
        // This is the same bytes under a non-ASCII name, so any failure comes from the name alone.
        std::filesystem::copy_file(Media->File("pal.mp4"), Media->File("Vidéo – 日本語 ✓.mp4"));
    }
    static void TearDownTestSuite() {
        delete Media;
        Media = nullptr;
    }
    void SetUp() override { TLogCapture::Instance().Clear(); }

    static testsupport::ScratchDir* Media;
};
testsupport::ScratchDir* OpenInputTest::Media = nullptr;

TEST_F(OpenInputTest, AVideoFileFillsThePendingSettings) {
    TTestEngine engine;
    ASSERT_TRUE(engine.OpenInputFile(Media->File("pal.mp4"))) << engine.LastError();
    EXPECT_EQ(engine.InputFileCount(), 1);
    const TPendingSettings& p = engine.Pending();
    EXPECT_EQ(p.FrameWidth, 720);
    EXPECT_EQ(p.FrameHeight, 576);
    // 720 / 576 = 1.25, and 1.25 × 16 / 15 = 1.3333.
    EXPECT_NEAR(p.FrameAspectRatio, 4.0 / 3.0, 1e-4); // 720/576 * 16/15
    EXPECT_EQ(av_cmp_q(p.FrameRate, AVRational{25, 1}), 0);
    EXPECT_EQ(p.FramePixFmt, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(p.AudioSampleRate, 48000);
    EXPECT_EQ(p.AudioChannels, 2);
    EXPECT_EQ(p.AudioSampleFmt, AV_SAMPLE_FMT_FLTP);
    EXPECT_EQ(p.ChannelLayout, static_cast<int64_t>(AV_CH_LAYOUT_STEREO));
    // The input's duration becomes the expected duration.
    EXPECT_NEAR(static_cast<double>(engine.ExpectedDuration), 3e6, 1e5);
    ASSERT_NE(engine.InputFile(0), nullptr);
    EXPECT_EQ(engine.InputFile(0)->nb_streams, 2u);
    // One codec entry per input stream: video and audio.
    EXPECT_EQ(engine.InputCodecs().size(), 2u);
}

TEST_F(OpenInputTest, AWaveFileFillsTheAudioSettings) {
    TTestEngine engine;
    ASSERT_TRUE(engine.OpenInputFile(Media->File("tone.wav"))) << engine.LastError();
    EXPECT_EQ(engine.Pending().AudioSampleRate, 22050);
    EXPECT_EQ(engine.Pending().AudioChannels, 1);
    EXPECT_EQ(engine.Pending().AudioSampleFmt, AV_SAMPLE_FMT_S16);
    // No video: the video settings keep their defaults.
    EXPECT_EQ(engine.Pending().FrameWidth, 0);
}

TEST_F(OpenInputTest, ANameOutsideASCIIOpens) {
    TTestEngine engine;
    ASSERT_TRUE(engine.OpenInputFile(Media->File("Vidéo – 日本語 ✓.mp4"))) << engine.LastError();
    EXPECT_EQ(engine.Pending().FrameWidth, 720);
    EXPECT_EQ(engine.InputFile(0)->nb_streams, 2u);
}

TEST_F(OpenInputTest, TheLargerDurationWinsAndEachInputNamesItsOwnDecoders) {
    TTestEngine engine;
    engine.SetOption("t", "60");
    // `t` sets `ExpectedDuration` before any input is opened: 60 s is 60,000,000 µs.
    EXPECT_EQ(engine.ExpectedDuration, 60000000);
    engine.SetOption("vcodec", "mpeg4");
    ASSERT_TRUE(engine.OpenInputFile(Media->File("short.avi"))) << engine.LastError();
    EXPECT_EQ(engine.ExpectedDuration, 60000000); // 1 s does not lower it
    ASSERT_EQ(engine.InputCodecs().size(), 1u);
    ASSERT_NE(engine.InputCodecs()[0], nullptr);
    EXPECT_STREQ(engine.InputCodecs()[0]->name, "mpeg4");
    // The named decoder is recorded in `InputCodecs` and its pending name is cleared, so it does
    // not carry over to the next input.
    EXPECT_TRUE(engine.Pending().VideoCodecName.empty());
    EXPECT_EQ(engine.Pending().FrameWidth, 320);
    EXPECT_EQ(av_cmp_q(engine.Pending().FrameRate, AVRational{30, 1}), 0);

    TTestEngine second;
    ASSERT_TRUE(second.OpenInputFile(Media->File("pal.mp4")));
    ASSERT_TRUE(second.OpenInputFile(Media->File("short.avi")));
    EXPECT_NEAR(static_cast<double>(second.ExpectedDuration), 3e6, 1e5); // 3 s then 1 s leaves 3 s
    EXPECT_EQ(second.InputFileCount(), 2);
    // `InputCodecs` runs across all inputs' streams. The two streams of pal.mp4 take indices 0 and
    // 1, so index 2 is the first stream of short.avi.
    EXPECT_EQ(second.InputCodecs()[2], nullptr); // no decoder named for the second input
}

TEST_F(OpenInputTest, TheStartPositionIsConsumedBySeeking) {
    TTestEngine engine;
    engine.SetOption("ss", "1");
    ASSERT_TRUE(engine.OpenInputFile(Media->File("pal.mp4"))) << engine.LastError();
    // `StartTime` is reset to 0 once the seek has used it.
    EXPECT_EQ(engine.Pending().StartTime, 0);
    const int64_t start =
        engine.InputFile(0)->start_time == AV_NOPTS_VALUE ? 0 : engine.InputFile(0)->start_time;
    // The offset is the negated start position plus the file's start time. With start 0 it is
    // -1,000,000.
    EXPECT_EQ(engine.InputTsOffset(0), -(1000000 + start));

    TTestEngine copying;
    copying.SetOption("copyts", "");
    copying.SetOption("itsoffset", "2");
    copying.SetOption("ss", "1");
    ASSERT_TRUE(copying.OpenInputFile(Media->File("pal.mp4")));
    // With `copyts`, the start position is not subtracted, so only the 2 s `itsoffset` remains.
    EXPECT_EQ(copying.InputTsOffset(0), 2000000); // exactly the pending offset
}

TEST_F(OpenInputTest, FailuresLeaveNoInputAndSayWhy) {
    TTestEngine engine;
    const std::string missing = Media->File("no such file.mp4");
    engine.SetOption("vcodec", "mpeg4");
    EXPECT_FALSE(engine.OpenInputFile(missing));
    EXPECT_EQ(engine.LastError(), ErrorText(missing, AVERROR(ENOENT)));
    EXPECT_EQ(engine.InputFileCount(), 0);
    // The pending decoder name is cleared even when the open fails.
    EXPECT_TRUE(engine.Pending().VideoCodecName.empty()); // freed on failure too

    engine.SetOption("f", "no-such-format");
    // An unknown forced format throws rather than returning false, unlike the other failures here.
    try {
        engine.OpenInputFile(Media->File("pal.mp4"));
        ADD_FAILURE() << "an unknown forced format was accepted";
    } catch (const FFmpegException& e) {
        EXPECT_STREQ(e.what(), "Unknown input format: \"no-such-format\"");
    }

    // A decoder name that is an encoder only, or of another kind.
    TTestEngine codecs;
    codecs.SetOption("acodec", "mpeg4");
    EXPECT_FALSE(codecs.OpenInputFile(Media->File("pal.mp4")));
    // Naming an encoder-only or wrong-kind codec makes the open fail with this message.
    EXPECT_EQ(codecs.LastError(), "Invalid decoder type 'mpeg4'");
    EXPECT_EQ(codecs.InputFileCount(), 0);

    TTestEngine program;
    program.SetOption("programid", "77");
    EXPECT_FALSE(program.OpenInputFile(Media->File("pal.mp4")));
    EXPECT_EQ(program.LastError(), "Specified program id not found");
    EXPECT_EQ(program.InputFileCount(), 0);

    // No more slots.
    TTestEngine single(1);
    ASSERT_TRUE(single.OpenInputFile(Media->File("tone.wav")));
    EXPECT_FALSE(single.OpenInputFile(Media->File("tone.wav")));
    EXPECT_EQ(single.LastError(), "max input files 1 reached");
    EXPECT_EQ(single.InputFileCount(), 1);
    // The refused second open adds no codec entries.
    EXPECT_EQ(single.InputCodecs().size(), 1u);

    // A file that is no media at all.
    const std::string text = Media->File("notes.mp4");
    { std::ofstream(text) << "not a media file"; }
    TTestEngine garbage;
    EXPECT_FALSE(garbage.OpenInputFile(text));
    // The error text starts with the path and `: `, followed by the library's reason.
    EXPECT_EQ(garbage.LastError().rfind(text + ": ", 0), 0u) << garbage.LastError();
}

// Raw H.264 without a single picture opens (the format is forced) but its stream cannot be probed:
// the open fails at every verbosity, quiet ones included, and leaves no input behind.
TEST_F(OpenInputTest, AnUnprobedInputIsRefusedAtEveryVerbosity) {
    const std::string raw = Media->File("no-pictures.h264");
    {
        std::ofstream out(raw, std::ios::binary);
        // The text has no start code anywhere, so the forced H.264 demuxer finds no picture to
        // probe.
        for (int i = 0; i < 300; ++i)
            out << "no start code and no picture in this line of text\n";
    }
    for (const char* verbosity : {"1", "0", "-1"}) {
        SCOPED_TRACE(verbosity);
        TTestEngine engine;
        engine.SetOption("v", verbosity);
        engine.SetOption("f", "h264");
        EXPECT_FALSE(engine.OpenInputFile(raw));
        EXPECT_EQ(engine.LastError(), raw + ": could not find codec parameters");
        EXPECT_EQ(engine.InputFileCount(), 0);
        // `InputFile(0)` stays null, so nothing from the failed open is kept.
        EXPECT_EQ(engine.InputFile(0), nullptr);
    }
}

TEST_F(OpenInputTest, AStalledInputIsEndedByTheTimeout) {
    // If the timeout does not end the open, the watchdog stops the test after 60 s instead of
    // letting it hang.
    TWatchdog watchdog(60s, "stalled input");
    TTestEngine engine;
    engine.IOTimeout = 300;
    // A UDP input on the loopback that nobody sends to: the probe waits for data until the timeout.
    const std::string url = "udp://127.0.0.1:0";
    engine.SetOption("f", "mpegts");
    EXPECT_FALSE(engine.OpenInputFile(url));
    EXPECT_EQ(engine.LastError().rfind(url + ": ", 0), 0u) << engine.LastError();
    EXPECT_TRUE(TLogCapture::Instance().Contains(llInfo, "connecting/reading/writing timeout"));
    EXPECT_EQ(engine.InputFileCount(), 0);
    // After the failure, the I/O start time is left at `INT64_MAX`, so no later operation is timed
    // against it.
    EXPECT_EQ(engine.IOStartTime(), INT64_MAX); // disarmed
}

} // namespace
