// Creating outputs: every output format of the program with its encoders, the streams made from the
// pending settings, joined outputs, and failures that leave nothing behind.

#include "EngineTestSupport.h"
#include "mediainfo/FFUtils.h"
#include "support/MediaLibs.h"
#include "support/TestPaths.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using testsupport::RunFFmpeg;

namespace {

// Fixture whose suite builds three inputs once with the ffmpeg tool and shares them with every
// test through Media; each test writes its outputs to a scratch folder of its own, so no output
// outlives its test.
class OpenOutputTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite (and of OutputFormatTest, which derives from
    // it). The inputs come from lavfi sources, so their streams are known exactly: tone.wav has
    // only audio, silent.avi only video, and subtitled.mkv has one stream of each kind.
    static void SetUpTestSuite() {
        PrepareEngineTest();
        // A raw pointer because the suite hooks are static; TearDownTestSuite deletes it, and the
        // scratch folder with all three inputs goes with it.
        Media = new testsupport::ScratchDir();
        // Two seconds of 44.1 kHz stereo 16-bit PCM: the audio-only input.
        RunFFmpeg({"-f", "lavfi", "-i", "sine=frequency=300:sample_rate=44100", "-t", "2", "-ac", "2", "-c:a",
                   "pcm_s16le", Media->File("tone.wav")});
        // One lavfi input and no audio option, so this AVI holds a single 25 fps mpeg4 video
        // stream and no audio.
        RunFFmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-t", "1", "-c:v", "mpeg4",
                   Media->File("silent.avi")});
        // Video, audio and a text subtitle.
        RunFFmpeg({"-f",
                   "lavfi",
                   "-i",
                   "testsrc=size=160x120:rate=25",
                   "-f",
                   "lavfi",
                   "-i",
                   "sine=sample_rate=48000",
                   "-f",
                   "srt",
                   "-i",
                   WriteSubtitles(),
                   "-t",
                   "2",
                   "-map",
                   "0",
                   "-map",
                   "1",
                   "-map",
                   "2",
                   "-c:v",
                   "mpeg4",
                   "-c:a",
                   "mp2",
                   "-c:s",
                   "ass",
                   Media->File("subtitled.mkv")});
    }
    // Called inside the argument list of the RunFFmpeg call above, so the cue file exists before
    // ffmpeg reads it as the third input.
    static std::string WriteSubtitles() {
        const std::string path = Media->File("cues.srt");
        // The temporary stream is flushed and closed at the end of the full expression, so the
        // file is complete before the path is returned. The single cue runs from 0.5 s to 1.5 s,
        // inside the two-second clip.
        std::ofstream(path) << "1\n00:00:00,500 --> 00:00:01,500\nHello\n";
        return path;
    }
    // Runs after the suite's last test; resetting the pointer keeps a later suite run from
    // deleting the folder twice.
    static void TearDownTestSuite() {
        delete Media;
        Media = nullptr;
    }
    // The log capture is a process-wide singleton, so it is cleared before each test so that
    // Contains and Count see only that test's messages.
    void SetUp() override { TLogCapture::Instance().Clear(); }

    // The kinds and encoder names of the streams of output file 0 ("video:mpeg4 audio:aac").
    static std::string Streams(const TTestEngine& engine) {
        // Walks the stream records and OutputCodecs in parallel: entry k of both must describe the
        // same stream, and at() throws if the codec list is shorter than the records.
        std::string text;
        const auto& records = engine.OutputStreams(0);
        for (size_t k = 0; k < records.size(); ++k) {
            const AVCodecContext* enc = records[k]->EncCtx.get();
            const AVCodec* codec = engine.OutputCodecs().at(k);
            // The separator goes in only before the second and later entries, so two streams give
            // "video:mpeg4 audio:aac" with no leading or trailing space.
            if (!text.empty()) text += ' ';
            text += FF.av_get_media_type_string(enc->codec_type);
            text += ':';
            // A null codec entry appears as "none" instead of dereferencing a null pointer.
            text += codec ? codec->name : "none";
            // The stream of the container carries the same choice.
            EXPECT_EQ(records[k]->St->codecpar->codec_id, enc->codec_id);
            EXPECT_EQ(records[k]->St->index, static_cast<int>(k));
        }
        return text;
    }

    // Set in SetUpTestSuite and cleared in TearDownTestSuite; it is null outside a running suite.
    static testsupport::ScratchDir* Media;
};
testsupport::ScratchDir* OpenOutputTest::Media = nullptr;

// The output formats with what their first preset sets: extension, forced container, encoders named,
// audio only, sample rate and channels; and the container and encoders that must result.
struct TFormatCase {
    // Empty strings in the text fields mean "leave the setting alone": the test checks only their
    // first character before setting the option.
    const char* Format;
    const char* Extension;
    const char* ForceFormat;
    const char* VideoCodec;
    const char* AudioCodec;
    // When true, the test disables video with "vn" even if VideoCodec names an encoder.
    bool AudioOnly;
    const char* FrameSize;
    int SampleRate;
    int Channels;
    // Compared with oformat->name of the opened output, which is the muxer the engine picked from
    // the extension or from ForceFormat.
    const char* Container; // the muxer chosen
    // The exact text Streams() must return: kinds and encoder names in stream order, after any
    // replacement of an encoder the libraries lack.
    const char* Expected;
};

// Expected shows what the engine actually picks. libfaac becomes aac, SWF with no codecs named
// gets flv and libmp3lame, OGG names libtheora but is audio only so only libvorbis remains, 3GP
// gets aac for audio, and PSP reaches its muxer only through the forced "psp" format.
const TFormatCase FormatCases[] = {
    {"AVI", ".avi", "", "mpeg4", "libmp3lame", false, "1280x720", 44100, 2, "avi",
     "video:mpeg4 audio:libmp3lame"},
    {"MP4", ".mp4", "", "libx264", "libfaac", false, "320x240", 44100, 2, "mp4", "video:libx264 audio:aac"},
    {"FLV", ".flv", "", "libx264", "", false, "", 44100, 2, "flv", "video:libx264 audio:libmp3lame"},
    {"SWF", ".swf", "", "", "", false, "", 44100, 2, "swf", "video:flv audio:libmp3lame"},
    {"MPEG", ".mpg", "", "mpeg2video", "mp2", false, "1920x1080", 48000, 2, "mpeg",
     "video:mpeg2video audio:mp2"},
    {"RM", ".rm", "", "rv20", "", false, "", 44100, 2, "rm", "video:rv20 audio:ac3"},
    {"WMV", ".wmv", "", "wmv2", "wmav2", false, "1920x1080", 48000, 2, "asf", "video:wmv2 audio:wmav2"},
    {"MOV", ".mov", "", "libx264", "libfaac", false, "", 48000, 2, "mov", "video:libx264 audio:aac"},
    {"3GP", ".3gp", "", "h263", "", false, "176x144", 8000, 1, "3gp", "video:h263 audio:aac"},
    {"iPod", ".mp4", "", "libx264", "libfaac", false, "640x480", 48000, 2, "mp4", "video:libx264 audio:aac"},
    {"iPhone", ".mp4", "", "libx264", "libfaac", false, "640x480", 48000, 2, "mp4",
     "video:libx264 audio:aac"},
    {"AppleTV", ".mp4", "", "libx264", "libfaac", false, "640x480", 48000, 2, "mp4",
     "video:libx264 audio:aac"},
    {"PSP", ".mp4", "psp", "libx264", "libfaac", false, "480x272", 48000, 2, "psp",
     "video:libx264 audio:aac"},
    {"BlackBerry", ".mp4", "", "libx264", "libfaac", false, "640x480", 48000, 2, "mp4",
     "video:libx264 audio:aac"},
    {"MobilePhone", ".mp4", "", "mpeg4", "libfaac", false, "320x240", 48000, 2, "mp4",
     "video:mpeg4 audio:aac"},
    {"iPad", ".mp4", "", "libx264", "libfaac", false, "640x480", 48000, 2, "mp4", "video:libx264 audio:aac"},
    {"WAV", ".wav", "", "", "pcm_s16le", true, "", 11025, 1, "wav", "audio:pcm_s16le"},
    {"MP3", ".mp3", "", "", "libmp3lame", true, "", 44100, 2, "mp3", "audio:libmp3lame"},
    {"WMA", ".wma", "", "", "wmav2", true, "", 48000, 2, "asf", "audio:wmav2"},
    {"OGG", ".ogg", "", "libtheora", "libvorbis", true, "", 11025, 2, "ogg", "audio:libvorbis"},
    {"AAC", ".aac", "", "", "libfaac", true, "", 16000, 1, "adts", "audio:aac"},
    {"M4A", ".m4a", "", "", "", true, "", 44100, 2, "ipod", "audio:aac"},
    {"FLAC", ".flac", "", "", "flac", true, "", 44100, 2, "flac", "audio:flac"},
    {"MP2", ".mp2", "", "", "", true, "", 22050, 1, "mp2", "audio:mp2"},
};

// Parameterised over FormatCases while inheriting the fixture, so every format case reuses the
// suite's generated media.
class OutputFormatTest : public OpenOutputTest, public ::testing::WithParamInterface<TFormatCase> {};

TEST_P(OutputFormatTest, OpensWithTheExpectedStreamsAndEncoders) {
    const TFormatCase& c = GetParam();
    testsupport::ScratchDir out;
    TTestEngine engine;
    // Every case reads the input with video, audio and a subtitle, so each format must make video
    // and audio streams unless its case disables video.
    ASSERT_TRUE(engine.OpenInputFile(Media->File("subtitled.mkv"))) << engine.LastError();
    // *c.ForceFormat is false only for an empty string, so only non-empty fields become options.
    if (*c.ForceFormat) engine.SetOption("f", c.ForceFormat);
    if (*c.VideoCodec) engine.SetOption("vcodec", c.VideoCodec);
    if (*c.AudioCodec) engine.SetOption("acodec", c.AudioCodec);
    if (*c.FrameSize) engine.SetOption("s", c.FrameSize);
    if (c.AudioOnly) engine.SetOption("vn", "");
    // Rate and channels are set in every case because the loop below checks the audio encoder
    // against them.
    engine.SetOption("ar", std::to_string(c.SampleRate));
    engine.SetOption("ac", std::to_string(c.Channels));
    engine.SetOption("sn", ""); // the subtitle of the input is not wanted here
    // The name contains a space, so opening also covers file names with spaces; the extension
    // picks the muxer unless "f" forced one.
    const std::string name = out.File(std::string("ripped ") + c.Format + c.Extension);
    // OpenOutputFile returns 1 on success and -1 on failure; false means the output is not joined.
    ASSERT_EQ(engine.OpenOutputFile(name, false), 1) << engine.LastError();
    AVFormatContext* oc = engine.OutputFile(0);
    ASSERT_NE(oc, nullptr);
    EXPECT_STREQ(oc->oformat->name, c.Container);
    EXPECT_EQ(Streams(engine), c.Expected);
    // The file is on disk as soon as the output is opened, before any frame is written.
    EXPECT_TRUE(std::filesystem::exists(name));
    // The audio stream takes the asked rate and channels (the encoders support them).
    for (const auto& record : engine.OutputStreams(0))
        if (record->EncCtx->codec_type == AVMEDIA_TYPE_AUDIO) {
            EXPECT_EQ(record->EncCtx->sample_rate, c.SampleRate);
            EXPECT_EQ(record->EncCtx->ch_layout.nb_channels, c.Channels);
        }
    // An encoder the libraries lack is replaced with a notice.
    if (std::string(c.AudioCodec) == "libfaac") {
        EXPECT_TRUE(TLogCapture::Instance().Contains(
            llInfo, "Encoder 'libfaac' is not available, using 'aac' instead"));
    }
    // 3GP names no audio codec, so its default audio encoder is looked up, and the engine reports
    // the aac replacement.
    if (std::string(c.Format) == "3GP") {
        EXPECT_TRUE(TLogCapture::Instance().Contains(llInfo, "No encoder for amr_nb, using 'aac' instead"));
    }
    // Closing without writing any packet removes the file that opening created, which the next
    // check depends on.
    engine.CloseAll();
    EXPECT_FALSE(std::filesystem::exists(name)); // nothing was written: the empty file is removed
}

// The Format field becomes the test's name, so every Format must be unique and made only of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(AllFormats, OutputFormatTest, ::testing::ValuesIn(FormatCases),
                         [](const auto& info) { return std::string(info.param.Format); });

TEST_F(OpenOutputTest, TheStreamsFollowTheInputsAndThePendingSettings) {
    testsupport::ScratchDir out;
    {
        // An audio-only input: no video stream though AVI has a default video codec.
        TTestEngine engine;
        ASSERT_TRUE(engine.OpenInputFile(Media->File("tone.wav")));
        ASSERT_EQ(engine.OpenOutputFile(out.File("a.avi"), false), 1) << engine.LastError();
        EXPECT_EQ(Streams(engine), "audio:libmp3lame");
    }
    {
        // Video, audio and a subtitle: the Matroska defaults for all three.
        TTestEngine engine;
        ASSERT_TRUE(engine.OpenInputFile(Media->File("subtitled.mkv")));
        engine.SetOption("vcodec", "mpeg4");
        engine.SetOption("vtag", "XVID");
        engine.SetOption("alang", "deu");
        // yuv422p is asked for, yet the check below expects yuv420p: the engine falls back to a
        // format that mpeg4 supports.
        engine.SetOption("pix_fmt", "yuv422p"); // mpeg4 takes yuv420p only
        // "0:256" gives output stream 0 the id 256; the other streams keep id 0.
        engine.SetOption("streamid", "0:256");
        ASSERT_EQ(engine.OpenOutputFile(out.File("b.mkv"), false), 1) << engine.LastError();
        const auto& records = engine.OutputStreams(0);
        ASSERT_EQ(records.size(), 3u);
        EXPECT_EQ(records[0]->EncCtx->codec_id, AV_CODEC_ID_MPEG4);
        EXPECT_EQ(records[0]->EncCtx->codec_tag, MKTAG('X', 'V', 'I', 'D'));
        EXPECT_EQ(records[0]->EncCtx->pix_fmt, AV_PIX_FMT_YUV420P);
        EXPECT_EQ(records[0]->EncCtx->width, 160);
        // The time base follows the input's 25 fps video stream.
        EXPECT_EQ(records[0]->EncCtx->time_base.den, 25);
        EXPECT_EQ(records[0]->St->id, 256);
        EXPECT_EQ(records[1]->St->id, 0);
        EXPECT_EQ(records[1]->EncCtx->codec_type, AVMEDIA_TYPE_AUDIO);
        const AVDictionaryEntry* lang = FF.av_dict_get(records[1]->St->metadata, "language", nullptr, 0);
        ASSERT_NE(lang, nullptr);
        EXPECT_STREQ(lang->value, "deu");
        EXPECT_EQ(records[2]->EncCtx->codec_type, AVMEDIA_TYPE_SUBTITLE);
        // The kind's pending settings start from their defaults again.
        EXPECT_TRUE(engine.Pending().VideoCodecName.empty());
        EXPECT_EQ(engine.Pending().FramePixFmt, -1);
        EXPECT_TRUE(engine.Pending().AudioLanguage.empty());
        EXPECT_TRUE(engine.Options().StreamIdMap.empty());
        // Matroska wants global headers.
        EXPECT_TRUE(records[0]->EncCtx->flags & AV_CODEC_FLAG_GLOBAL_HEADER);

        // "newaudio" adds a stream copy to the last output.
        engine.SetOption("acodec", "copy");
        engine.SetOption("newaudio", "");
        ASSERT_EQ(engine.OutputStreams(0).size(), 4u);
        EXPECT_TRUE(engine.OutputStreams(0)[3]->StreamCopy);
        EXPECT_EQ(engine.OutputFile(0)->nb_streams, 4u);
        // The stream-copy flag is consumed by the new stream like the other pending audio
        // settings.
        EXPECT_FALSE(engine.Pending().AudioStreamCopy);

        // A stream that cannot be made leaves the open output as it was.
        engine.SetOption("vcodec", "no-such-encoder");
        // Two failing attempts in a row, one with an unknown encoder and one with a malformed
        // rc_override; the counts after them show the open output gained no stream, container
        // stream or codec entry.
        EXPECT_THROW(engine.SetOption("newvideo", ""), FFmpegException);
        engine.SetOption("vcodec", "mpeg4");
        engine.SetOption("rc_override", "1,2");
        EXPECT_THROW(engine.SetOption("newvideo", ""), FFmpegException);
        EXPECT_EQ(engine.OutputStreams(0).size(), 4u);
        EXPECT_EQ(engine.OutputFile(0)->nb_streams, 4u);
        EXPECT_EQ(engine.OutputCodecs().size(), 4u);
    }
    {
        // The closest supported sample rate, with a warning.
        TTestEngine engine;
        ASSERT_TRUE(engine.OpenInputFile(Media->File("tone.wav")));
        // mp3 encoders do not take 44000 Hz, so the engine picks the nearest supported rate,
        // 44100, and logs a warning naming it.
        engine.SetOption("ar", "44000");
        ASSERT_EQ(engine.OpenOutputFile(out.File("c.mp3"), false), 1) << engine.LastError();
        EXPECT_EQ(engine.OutputStreams(0)[0]->EncCtx->sample_rate, 44100);
        // The stream is timed at the rate the encoder takes.
        EXPECT_EQ(engine.OutputStreams(0)[0]->EncCtx->time_base.den, 44100);
        EXPECT_TRUE(TLogCapture::Instance().Contains(
            llWarning, "Requested sampling rate unsupported using closest supported (44100)"));
    }
}

TEST_F(OpenOutputTest, FailuresSayWhyAndLeaveNothingBehind) {
    testsupport::ScratchDir out;
    TTestEngine engine;
    ASSERT_TRUE(engine.OpenInputFile(Media->File("subtitled.mkv")));
    // Checks every view of the outputs: the count, the context, the stream records and the codec
    // list. OutputFile and OutputStreams are expected to answer for a missing index with null and
    // an empty list rather than throw.
    auto nothingLeft = [&] {
        EXPECT_EQ(engine.OutputFileCount(), 0);
        EXPECT_EQ(engine.OutputFile(0), nullptr);
        EXPECT_TRUE(engine.OutputStreams(0).empty());
        EXPECT_TRUE(engine.OutputCodecs().empty());
    };

    // No extension and no forced format, so no muxer can be guessed from the name.
    const std::string bare = out.File("no extension");
    EXPECT_EQ(engine.OpenOutputFile(bare, false), -1);
    EXPECT_EQ(engine.LastError(), "Unable to find a suitable output format for '" + bare + "'");
    nothingLeft();

    // The later opens expect different errors, so this forced format does not carry over past the
    // failed open.
    engine.SetOption("f", "no-such-muxer");
    EXPECT_EQ(engine.OpenOutputFile(out.File("x.avi"), false), -1);
    EXPECT_EQ(engine.LastError(), "Requested output format 'no-such-muxer' is not a suitable output format");
    nothingLeft();

    // The file cannot be created: streams made before are released again.
    const std::string unwritable = out.File("missing folder/x.mp4");
    EXPECT_EQ(engine.OpenOutputFile(unwritable, false), -1);
    EXPECT_EQ(engine.LastError(), ErrorText(unwritable, AVERROR(ENOENT)));
    nothingLeft();

    // The audio encoder is unknown after the video stream was made.
    engine.SetOption("acodec", "no-such-encoder");
    EXPECT_EQ(engine.OpenOutputFile(out.File("y.mp4"), false), -1);
    EXPECT_EQ(engine.LastError(), "new_audio_stream fail: Unknown encoder 'no-such-encoder'");
    nothingLeft();
    EXPECT_FALSE(std::filesystem::exists(out.File("y.mp4")));

    // The audio encoder is still the unknown one, but the video stream comes first, so the error
    // names the video side: mp2 is not a video encoder.
    engine.SetOption("vcodec", "mp2");
    EXPECT_EQ(engine.OpenOutputFile(out.File("z.mp4"), false), -1);
    EXPECT_EQ(engine.LastError(), "new_video_stream fail: Invalid encoder type 'mp2'");
    nothingLeft();

    engine.SetOption("vcodec", "mpeg4");
    // With a valid encoder the video stream still fails while its rc_override text is parsed.
    engine.SetOption("rc_override", "0,10,x");
    EXPECT_EQ(engine.OpenOutputFile(out.File("z.mp4"), false), -1);
    EXPECT_EQ(engine.LastError(), "new_video_stream fail: error parsing rc_override");
    nothingLeft();
    // Cleared before the final open, which makes a video stream again.
    engine.SetOption("rc_override", "");

    // A server feed is not supported by these libraries.
    engine.SetOption("f", "ffm");
    EXPECT_EQ(engine.OpenOutputFile("http://localhost:8090/feed1.ffm", false), -1);
    EXPECT_NE(engine.LastError().find("not supported"), std::string::npos) << engine.LastError();
    nothingLeft();

    // After all that, an output still opens (the unknown audio encoder is still pending: no audio).
    engine.SetOption("an", "");
    EXPECT_EQ(engine.OpenOutputFile(out.File("ok.mkv"), false), 1) << engine.LastError();
}

TEST_F(OpenOutputTest, AJoinedOutputBecomesOneLogicalOutputPerInput) {
    testsupport::ScratchDir out;
    {
        // One input: joining changes nothing.
        TTestEngine engine;
        ASSERT_TRUE(engine.OpenInputFile(Media->File("tone.wav")));
        ASSERT_EQ(engine.OpenOutputFile(out.File("one.mp3"), true), 1);
        EXPECT_FALSE(engine.JoinMode());
        engine.PrepareJoin();
        EXPECT_EQ(engine.OutputFileCount(), 1);
    }
    TTestEngine engine;
    ASSERT_TRUE(engine.OpenInputFile(Media->File("tone.wav")));
    // The inputs are tone, video-only AVI, tone; only the first one decides which streams the
    // joined output gets.
    ASSERT_TRUE(engine.OpenInputFile(Media->File("silent.avi")));
    ASSERT_TRUE(engine.OpenInputFile(Media->File("tone.wav")));
    // Only the first input counts: it has no video, so the joined AVI has none.
    ASSERT_EQ(engine.OpenOutputFile(out.File("joined.avi"), true), 1) << engine.LastError();
    EXPECT_TRUE(engine.JoinMode());
    EXPECT_EQ(Streams(engine), "audio:libmp3lame");
    // Join mode accepts only one output, so a second joined open fails.
    EXPECT_EQ(engine.OpenOutputFile(out.File("second.avi"), true), -1);
    EXPECT_EQ(engine.LastError(), "Cannot join more than one output file.");

    // PrepareJoin turns the single output into one logical output per input: entries 1 and 2 share
    // the AVFormatContext of entry 0, and each has its own single stream record with its own
    // FileIndex and stream Index 0.
    engine.PrepareJoin();
    EXPECT_EQ(engine.OutputFileCount(), 3);
    EXPECT_EQ(engine.OutputFile(1), engine.OutputFile(0));
    EXPECT_EQ(engine.OutputFile(2), engine.OutputFile(0));
    for (int k = 1; k < 3; ++k) {
        ASSERT_EQ(engine.OutputStreams(k).size(), 1u);
        EXPECT_EQ(engine.OutputStreams(k)[0]->FileIndex, k);
        EXPECT_EQ(engine.OutputStreams(k)[0]->Index, 0);
    }
    // The expected duration of a joined task is the sum of its inputs: tone.wav counts twice, plus
    // the AVI.
    const int64_t expected = engine.InputFile(0)->duration * 2 + engine.InputFile(1)->duration;
    EXPECT_EQ(engine.ExpectedDuration, expected);
    // Closing removes all three logical outputs, including the two that share entry 0's context.
    engine.CloseAll();
    EXPECT_EQ(engine.OutputFileCount(), 0);
}

} // namespace
