// Every field of the option records reaching the engine, read back from the task's engine object and
// from the output's streams and codec contexts: targets, further streams, muxer fields, input
// records and rejected options.

#include "EncoderTestSupport.h"
#include "support/MediaLibs.h"
#include "support/TestPaths.h"

#include <ctime>
#include <functional>
#include <gtest/gtest.h>
#include <map>

using namespace testsupport;

class OptionRecords : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PrepareEncoderTest(); }

    // A clip with a subtitle stream beside its video and audio, made once.
    static std::string ClipWithSubtitles() {
        // The lambda runs only on the first call. The static ScratchDir keeps the .srt and .mkv
        // files for the rest of the program.
        static const std::string path = [] {
            static ScratchDir dir; // lasts for the test program
            const std::string srt = dir.File("cues.srt");
            FILE* f = std::fopen(srt.c_str(), "w");
            // The file holds two SubRip cues, each with a number, a time range and one line of
            // text.
            std::fputs("1\n00:00:00,200 --> 00:00:01,000\nHello\n\n2\n00:00:01,200 --> 00:00:01,800\nBye\n",
                       f);
            std::fclose(f);
            const std::string file = dir.File("subtitled.mkv");
            // "-map 0 -map 1" keeps all of the clip's streams and adds the subtitle file's stream.
            // Everything is copied, with the cues stored as subrip.
            RunFFmpeg({"-i", SampleClip(), "-i", srt, "-map", "0", "-map", "1", "-c", "copy", "-c:s",
                       "subrip", file});
            return file;
        }();
        return path;
    }

    static const TOutputStream* StreamOf(TFFmpeg* Task, int File, AVMediaType Type, int Nth = 0) {
        // Streams without an encoder context are skipped. Nth counts down past earlier matches:
        // with Nth 1, the first match turns it to 0 and is passed over, and the second match is
        // returned. The result is null when fewer than Nth+1 streams match.
        for (const auto& ost : Task->OutputStreams(File))
            if (ost->EncCtx && ost->EncCtx->codec_type == Type && Nth-- == 0) return ost.get();
        return nullptr;
    }
    static std::string Tag(AVDictionary* Dict, const char* Key) {
        // An absent key reads as "", so a check for "" also passes when the key was never written.
        const AVDictionaryEntry* e = FF.av_dict_get(Dict, Key, nullptr, 0);
        return e ? e->value : "";
    }

    ScratchDir FOut;
};

TEST_F(OptionRecords, EveryOutputFieldReachesTheEngine) {
    // Presets by name from a folder of the task, each with an option nothing else sets.
    const std::string presets = FOut.Path();
    // cutoff and qmin are set only by these presets, so finding them on the codec contexts shows
    // the presets were loaded by name.
    for (const auto& [name, text] :
         {std::pair{"test-audio.ffpreset", "cutoff=15000\n"}, std::pair{"test-video.ffpreset", "qmin=3\n"}}) {
        FILE* f = std::fopen((presets + name).c_str(), "w");
        std::fputs(text, f);
        std::fclose(f);
    }
    TFFEncoder encoder;
    const int task = encoder.AddTask(ClipWithSubtitles());
    ASSERT_EQ(task, 0) << encoder.LastErrorMessage();
    // PresetFolders is set before SetOutputFile, the call that makes the codec contexts checked
    // below.
    encoder.Task(task)->PresetFolders = {presets};

    TOutputOptions o;
    ResetOutputOptions(o);
    o.ForceFormat = "matroska";
    o.MuxDelay = 0.25f;
    o.AudioCodec = "mp2";
    o.AudioPreset = "test-audio";
    o.AudioVolume = 512;
    o.AudioChannels = 1;
    o.AudioSampleRate = 32000;
    o.AudioBitrate = 96000;
    o.AudioLanguage = "fra";
    o.AudioSync = 100;
    o.AudioTag = "abcd";
    o.VideoCodec = "mpeg4";
    o.VideoPreset = "test-video";
    o.FrameRate = "15";
    o.FrameSize = "96x64";
    o.AspectRatio = "16:9";
    o.GOPSize = 12;
    o.VideoBitrate = 300000;
    o.VideoMaxRate = 400000;
    o.VideoMinRate = 100000;
    o.VideoBitrateTolerance = 50000;
    o.VideoBufSize = 800000;
    o.VideoSync = 2;
    o.VideoTag = "XVID";
    o.VideoFilters = "hflip";
    o.VideoLanguage = "deu";
    o.SubtitleCodec = "ass";
    o.SubtitleLanguage = "spa";
    o.InputSync = true;
    o.CopyTimestamps = true;
    o.StartTime = 500000;
    o.RecordingTime = 1000000;
    o.StreamInfo.Year = 2010;
    o.StreamInfo.Track = 7;
    o.StreamInfo.Title = "The title";
    o.StreamInfo.Author = "An author";
    o.StreamInfo.Copyright = "(c) nobody";
    o.StreamInfo.Comment = "A comment";
    o.StreamInfo.Album = "An album";
    o.StreamInfo.Genre = "A genre";
    o.AudioHook = true;
    o.VideoInputHook = true;
    o.VideoOutputHook = true;
    o.HookBitsPerPixel = 32;
    // The key "Qmax" is read lowercased and sets qmax 20, and "\r\n" separates it from trellis.
    o.ExtOptions = "Qmax=20\r\ntrellis=1";
    const std::string file = FOut.File("out.dat");
    ASSERT_TRUE(encoder.SetOutputFile(task, file, &o)) << encoder.LastErrorMessage();
    // SetOutputFile writes the output's file name back into the record it was given.
    EXPECT_EQ(o.FileName, file);

    TFFmpeg* engine = encoder.Task(task);
    AVFormatContext* oc = engine->OutputFile(0);
    ASSERT_NE(oc, nullptr);
    EXPECT_STREQ(oc->oformat->name, "matroska");
    // MuxDelay is given in seconds: 0.25 * 1000000 = 250000.
    EXPECT_EQ(oc->max_delay, 250000);

    const TOutputStream* audio = StreamOf(engine, 0, AVMEDIA_TYPE_AUDIO);
    ASSERT_NE(audio, nullptr);
    const AVCodecContext* a = audio->EncCtx.get();
    EXPECT_EQ(a->codec_id, AV_CODEC_ID_MP2);
    EXPECT_EQ(a->cutoff, 15000);
    EXPECT_EQ(a->ch_layout.nb_channels, 1);
    EXPECT_EQ(a->sample_rate, 32000);
    EXPECT_EQ(a->bit_rate, 96000);
    // MKTAG packs the four characters into the 32-bit codec tag the context holds.
    EXPECT_EQ(a->codec_tag, MKTAG('a', 'b', 'c', 'd'));
    EXPECT_EQ(Tag(audio->St->metadata, "language"), "fra");
    // Volume and audio sync are not codec-context fields, so they are read from the engine's
    // pending settings.
    EXPECT_EQ(engine->Pending().AudioVolume, 512);
    EXPECT_EQ(engine->Pending().AudioSyncMethod, 100);

    const TOutputStream* video = StreamOf(engine, 0, AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(video, nullptr);
    const AVCodecContext* v = video->EncCtx.get();
    EXPECT_EQ(v->codec_id, AV_CODEC_ID_MPEG4);
    // qmin 3 comes from the video preset, while qmax and trellis come from ExtOptions.
    EXPECT_EQ(v->qmin, 3);
    EXPECT_EQ(v->qmax, 20);
    EXPECT_EQ(v->trellis, 1);
    // A frame rate of 15 becomes a time base whose den/num ratio is 15.
    EXPECT_EQ(v->time_base.den * 1.0 / v->time_base.num, 15.0);
    EXPECT_EQ(v->width, 96);
    EXPECT_EQ(v->height, 64);
    // AspectRatio is the display ratio, so the sample aspect ratio times 96/64 must give 16/9. For
    // example, 32/27 * 1.5 = 16/9.
    EXPECT_NEAR(av_q2d(v->sample_aspect_ratio) * 96 / 64, 16.0 / 9.0, 0.01);
    EXPECT_EQ(v->gop_size, 12);
    EXPECT_EQ(v->bit_rate, 300000);
    EXPECT_EQ(v->rc_max_rate, 400000);
    EXPECT_EQ(v->rc_min_rate, 100000);
    EXPECT_EQ(v->bit_rate_tolerance, 50000);
    EXPECT_EQ(v->rc_buffer_size, 800000);
    EXPECT_EQ(v->codec_tag, MKTAG('X', 'V', 'I', 'D'));
    EXPECT_EQ(video->VideoFilters, "hflip");
    EXPECT_EQ(Tag(video->St->metadata, "language"), "deu");
    EXPECT_EQ(engine->Pending().VideoSyncMethod, 2);

    const TOutputStream* subtitle = StreamOf(engine, 0, AVMEDIA_TYPE_SUBTITLE);
    ASSERT_NE(subtitle, nullptr);
    EXPECT_EQ(subtitle->EncCtx->codec_id, AV_CODEC_ID_ASS);
    EXPECT_EQ(Tag(subtitle->St->metadata, "language"), "spa");

    EXPECT_TRUE(engine->Pending().InputSync);
    EXPECT_TRUE(engine->Pending().CopyTs);
    EXPECT_EQ(engine->Pending().StartTime, 500000);
    EXPECT_EQ(engine->Pending().RecordingTime, 1000000);
    // RecordingTime is also taken as the expected duration of the run.
    EXPECT_EQ(engine->ExpectedDuration, 1000000);

    // Each StreamInfo field lands under one container metadata key, with Year and Track written as
    // decimal text.
    const std::map<std::string, std::string> metadata = {{"year", "2010"},
                                                         {"track", "7"},
                                                         {"title", "The title"},
                                                         {"author", "An author"},
                                                         {"copyright", "(c) nobody"},
                                                         {"comment", "A comment"},
                                                         {"album", "An album"},
                                                         {"genre", "A genre"}};
    for (const auto& [key, value] : metadata)
        EXPECT_EQ(Tag(oc->metadata, key.c_str()), value) << key;

    EXPECT_TRUE(engine->AudioHookEntry);
    EXPECT_TRUE(engine->VideoInputHookEntry);
    EXPECT_TRUE(engine->VideoOutputHookEntry);
    // Each hook flag in the record must set the matching entry on the engine, and the bits per
    // pixel must pass through unchanged.
    EXPECT_EQ(engine->HookBitsPerPixel(), 32);
}

TEST_F(OptionRecords, AudioBitrateToleranceReachesTheAudioOptions) {
    TFFEncoder encoder;
    ASSERT_EQ(encoder.AddTask(SampleClip()), 0) << encoder.LastErrorMessage();
    TOutputOptions o;
    o.AudioBitrateTolerance = 4000;
    ASSERT_TRUE(encoder.SetOutputFile(0, FOut.File("out.mkv"), &o)) << encoder.LastErrorMessage();
    // The libraries keep a tolerance for video rate control only; the audio options hold it.
    int64_t tolerance = 0;
    // The tolerance is read back by its option name "bt" from the engine's audio codec options.
    ASSERT_GE(FF.av_opt_get_int(encoder.Task(0)->GenericOptions().CodecContext(AVMEDIA_TYPE_AUDIO), "bt", 0,
                                &tolerance),
              0);
    EXPECT_EQ(tolerance, 4000);
}

TEST_F(OptionRecords, TheTimeStampBecomesTheOutputsCreationTime) {
    struct TCase {
        double TimeStamp;
        bool Written;
    };
    // The three cases are: a positive day count converted from local time, zero for the time of
    // the call, and a negative value that writes no creation_time.
    for (const TCase c : {TCase{40344.5, true}, TCase{0, true}, TCase{-1, false}}) {
        SCOPED_TRACE(c.TimeStamp);
        TFFEncoder encoder;
        ASSERT_EQ(encoder.AddTask(SampleClip()), 0) << encoder.LastErrorMessage();
        TOutputOptions o;
        o.StreamInfo.TimeStamp = c.TimeStamp;
        // before and after bracket the call, so a stamp made for 0 must fall within the seconds
        // SetOutputFile took.
        const std::time_t before = std::time(nullptr);
        ASSERT_TRUE(encoder.SetOutputFile(0, FOut.File("out.mkv"), &o)) << encoder.LastErrorMessage();
        const std::time_t after = std::time(nullptr);
        const std::string written = Tag(encoder.Task(0)->OutputFile(0)->metadata, "creation_time");
        if (!c.Written) {
            EXPECT_EQ(written, "");
            continue;
        }
        std::tm utc{};
        // Only date and time up to the seconds are parsed; whatever follows in the written text is
        // ignored.
        ASSERT_TRUE(strptime(written.c_str(), "%Y-%m-%dT%H:%M:%S", &utc)) << written;
        // timegm reads the parsed fields as UTC, which gives a moment that can be compared with
        // mktime of the local fields below.
        const std::time_t stamp = timegm(&utc);
        if (c.TimeStamp == 0) {
            EXPECT_GE(stamp, before);
            EXPECT_LE(stamp, after);
        } else {
            // 2010-06-15 12:00 local time.
            std::tm local{};
            // tm_year counts from 1900 and tm_mon from 0. tm_isdst -1 lets mktime decide whether
            // summer time applies.
            local.tm_year = 110;
            local.tm_mon = 5;
            local.tm_mday = 15;
            local.tm_hour = 12;
            local.tm_isdst = -1;
            EXPECT_EQ(stamp, std::mktime(&local));
        }
    }
}

TEST_F(OptionRecords, ATargetSetsItsFormatAndRatesUnlessGivenExplicitly) {
    struct TCase {
        int Target, Norm;
        std::string FrameSize;
        int GOP;
        std::string Format;
        int Width, Height, Gop;
        int64_t VideoBitRate, AudioBitRate;
        int SampleRate;
        AVCodecID Video, Audio;
    };
    const TCase cases[] = {
        // PAL from the 25 fps input; the record's bitrates stay unused while a target is set.
        {3, 0, "", -1, "dvd", 720, 576, 15, 6000000, 448000, 48000, AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_AC3},
        {1, 2, "", -1, "vcd", 352, 240, 18, 1150000, 224000, 44100, AV_CODEC_ID_MPEG1VIDEO, AV_CODEC_ID_MP2},
        {2, 1, "", -1, "svcd", 480, 576, 15, 2040000, 224000, 44100, AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_MP2},
        // Explicit settings win over the target's.
        {3, 1, "352x288", 10, "dvd", 352, 288, 10, 6000000, 448000, 48000, AV_CODEC_ID_MPEG2VIDEO,
         AV_CODEC_ID_AC3},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Format + " " + c.FrameSize);
        TFFEncoder encoder;
        ASSERT_EQ(encoder.AddTask(SampleClip()), 0) << encoder.LastErrorMessage();
        TOutputOptions o;
        o.TargetType = c.Target;
        o.NormType = c.Norm;
        o.FrameSize = c.FrameSize;
        o.GOPSize = c.GOP;
        // These record bitrates differ from every expected rate, so a match proves the target's
        // rates replaced them.
        o.VideoBitrate = 2000000;
        o.AudioBitrate = 64000;
        ASSERT_TRUE(encoder.SetOutputFile(0, FOut.File("target.mpg"), &o)) << encoder.LastErrorMessage();
        TFFmpeg* engine = encoder.Task(0);
        EXPECT_EQ(engine->OutputFile(0)->oformat->name, c.Format);
        const TOutputStream* video = StreamOf(engine, 0, AVMEDIA_TYPE_VIDEO);
        const TOutputStream* audio = StreamOf(engine, 0, AVMEDIA_TYPE_AUDIO);
        // Both streams must exist before the checks below dereference them.
        ASSERT_TRUE(video && audio);
        EXPECT_EQ(video->EncCtx->codec_id, c.Video);
        EXPECT_EQ(video->EncCtx->width, c.Width);
        EXPECT_EQ(video->EncCtx->height, c.Height);
        EXPECT_EQ(video->EncCtx->gop_size, c.Gop);
        EXPECT_EQ(video->EncCtx->bit_rate, c.VideoBitRate);
        EXPECT_EQ(audio->EncCtx->codec_id, c.Audio);
        EXPECT_EQ(audio->EncCtx->bit_rate, c.AudioBitRate);
        EXPECT_EQ(audio->EncCtx->sample_rate, c.SampleRate);
    }
}

TEST_F(OptionRecords, FurtherStreamsTakeTheirLinesInOrder) {
    TFFEncoder encoder;
    ASSERT_EQ(encoder.AddTask(ClipWithSubtitles()), 0) << encoder.LastErrorMessage();
    TOutputOptions o;
    // The first audio stream takes the first "acodec" line as its default; each "newaudio" takes the
    // next remaining line, counting from the first. The record's VideoCodec wins for the first video
    // stream; the "newvideo" takes the text's line with its own size and filter.
    o.VideoCodec = "mpeg4";
    // The text's lines in order are two acodec lines, two newaudio lines, the video lines for the
    // extra stream, and one subtitle codec with a newsubtitle.
    o.ExtOptions =
        "acodec=mp2\nacodec=ac3\nnewaudio=\nnewaudio=\nvcodec=mjpeg\ns=64x48\nvf=vflip\nnewvideo=\n"
        "scodec=ass\nnewsubtitle=";
    ASSERT_TRUE(encoder.SetOutputFile(0, FOut.File("streams.mkv"), &o)) << encoder.LastErrorMessage();
    TFFmpeg* engine = encoder.Task(0);
    std::vector<AVCodecID> audio, video, subtitle;
    for (const auto& ost : engine->OutputStreams(0)) {
        const AVCodecContext* c = ost->EncCtx.get();
        (c->codec_type == AVMEDIA_TYPE_AUDIO   ? audio
         : c->codec_type == AVMEDIA_TYPE_VIDEO ? video
                                               : subtitle)
            .push_back(c->codec_id);
    }
    // The first audio stream takes mp2 as its default. The first newaudio takes the first acodec
    // line again (mp2), and the second takes ac3.
    EXPECT_EQ(audio, (std::vector<AVCodecID>{AV_CODEC_ID_MP2, AV_CODEC_ID_MP2, AV_CODEC_ID_AC3}));
    EXPECT_EQ(video, (std::vector<AVCodecID>{AV_CODEC_ID_MPEG4, AV_CODEC_ID_MJPEG}));
    EXPECT_EQ(subtitle, (std::vector<AVCodecID>{AV_CODEC_ID_ASS, AV_CODEC_ID_ASS}));
    const TOutputStream* second = StreamOf(engine, 0, AVMEDIA_TYPE_VIDEO, 1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->EncCtx->width, 64);
    EXPECT_EQ(second->EncCtx->height, 48);
    EXPECT_EQ(second->VideoFilters, "vflip");
    // The first video stream also gets vflip, because the first vf line sets the default every
    // video stream starts from.
    EXPECT_EQ(StreamOf(engine, 0, AVMEDIA_TYPE_VIDEO, 0)->VideoFilters, "vflip");
}

TEST_F(OptionRecords, DisabledKindsMakeNoStream) {
    struct TCase {
        bool Audio, Video, Subtitle;
    };
    for (const TCase c : {TCase{true, false, false}, TCase{false, true, false}, TCase{false, false, true}}) {
        TFFEncoder encoder;
        ASSERT_EQ(encoder.AddTask(ClipWithSubtitles()), 0) << encoder.LastErrorMessage();
        TOutputOptions o;
        // Each case disables exactly one kind, so the other two kinds must still produce a stream.
        o.DisableAudio = c.Audio;
        o.DisableVideo = c.Video;
        o.DisableSubtitle = c.Subtitle;
        // The subtitle codec is set so that a subtitle stream is expected whenever subtitles are
        // not disabled.
        o.SubtitleCodec = "ass";
        ASSERT_TRUE(encoder.SetOutputFile(0, FOut.File("kinds.mkv"), &o)) << encoder.LastErrorMessage();
        TFFmpeg* engine = encoder.Task(0);
        EXPECT_EQ(StreamOf(engine, 0, AVMEDIA_TYPE_AUDIO) == nullptr, c.Audio);
        EXPECT_EQ(StreamOf(engine, 0, AVMEDIA_TYPE_VIDEO) == nullptr, c.Video);
        EXPECT_EQ(StreamOf(engine, 0, AVMEDIA_TYPE_SUBTITLE) == nullptr, c.Subtitle);
    }
}

TEST_F(OptionRecords, MuxerFieldsReachTheProgramStream) {
    TFFEncoder encoder;
    ASSERT_EQ(encoder.AddTask(SampleClip()), 0) << encoder.LastErrorMessage();
    TOutputOptions o;
    o.ForceFormat = "vob";
    o.PacketSize = 2048;
    o.MuxRate = 10080000;
    o.MuxPreload = 0.3f;
    o.VideoCodec = "mpeg2video";
    o.AudioCodec = "mp2";
    ASSERT_TRUE(encoder.SetOutputFile(0, FOut.File("mux.dat"), &o)) << encoder.LastErrorMessage();
    AVFormatContext* oc = encoder.Task(0)->OutputFile(0);
    EXPECT_STREQ(oc->oformat->name, "vob");
    EXPECT_EQ(oc->packet_size, 2048u);
    int64_t value = 0;
    ASSERT_GE(FF.av_opt_get_int(oc->priv_data, "muxrate", 0, &value), 0);
    // muxrate is kept as a multiple of 400. Here 10080000 / 400 = 25200, and 25200 * 400 gives
    // back 10080000 unchanged.
    EXPECT_EQ(value, 10080000 / 400 * 400);
    ASSERT_GE(FF.av_opt_get_int(oc->priv_data, "preload", 0, &value), 0);
    // MuxPreload is given in seconds: 0.3 becomes 300000.
    EXPECT_EQ(value, 300000);
}

TEST_F(OptionRecords, InputFieldsReachTheEngine) {
    TFFEncoder encoder;
    TInputOptions in;
    ResetInputOptions(in);
    in.ForceFormat = "matroska";
    // Keys are lowercased, so "ACodec" forces the decoder; vf and newaudio are per-stream keys.
    in.ExtOptions = "itsoffset=2\r\nACodec=mp3float\r\nvf=hflip\r\nnewaudio=";
    ASSERT_EQ(encoder.AddTask(SampleClip(), &in), 0) << encoder.LastErrorMessage();
    EXPECT_EQ(in.FileName, SampleClip());
    TFFmpeg* engine = encoder.Task(0);
    // The demuxer's name may list several names separated by commas, so the test only checks that
    // it contains "matroska".
    EXPECT_NE(std::string(engine->InputFile(0)->iformat->name).find("matroska"), std::string::npos);
    // itsoffset=2 becomes 2000000.
    EXPECT_EQ(engine->InputTsOffset(0), 2000000);
    bool forced = false;
    // Null entries are skipped, and the check passes if any input stream's decoder is mp3float.
    for (const AVCodec* codec : engine->InputCodecs())
        forced |= codec && std::string(codec->name) == "mp3float";
    EXPECT_TRUE(forced);
    // Per-stream and filter keys are not for inputs.
    EXPECT_EQ(engine->Pending().VideoFilters, "");
}

TEST_F(OptionRecords, RejectedOptionsFailTheOperationWithTheEnginesText) {
    struct TCase {
        std::function<void(TOutputOptions&)> Set;
        std::string Message;
    };
    // An empty Message means the case checks only that some error text is set.
    const TCase cases[] = {
        {[](TOutputOptions& o) { o.FrameRate = "fast"; }, "Incorrect frame rate"},
        {[](TOutputOptions& o) { o.AspectRatio = "16:0"; }, "Incorrect aspect ratio specification."},
        {[](TOutputOptions& o) { o.ExtOptions = "nosuchoption=1"; }, "Unrecognized option \"nosuchoption\""},
        {[](TOutputOptions& o) { o.VideoCodec = "nosuchcodec"; }, ""},
    };
    for (const TCase& c : cases) {
        TFFEncoder encoder;
        ASSERT_EQ(encoder.AddTask(SampleClip()), 0) << encoder.LastErrorMessage();
        TOutputOptions o;
        c.Set(o);
        EXPECT_FALSE(encoder.SetOutputFile(0, FOut.File("bad.mkv"), &o));
        if (!c.Message.empty()) {
            EXPECT_EQ(encoder.LastErrorMessage(), c.Message);
        }
        EXPECT_FALSE(encoder.LastErrorMessage().empty());
        // A rejected record adds no output file to the task.
        EXPECT_EQ(encoder.Task(0)->OutputFileCount(), 0);
    }
    TFFEncoder encoder;
    TInputOptions in;
    in.ExtOptions = "itsoffset=soon";
    // A bad input option makes AddTask return -1 with the engine's text and leaves no task behind.
    EXPECT_EQ(encoder.AddTask(SampleClip(), &in), -1);
    EXPECT_EQ(encoder.LastErrorMessage(), "Invalid duration specification for itsoffset: soon");
    EXPECT_EQ(encoder.TaskCount(), 0);
    // The offset text is cleared so that only the unknown format can cause the second failure.
    in.ExtOptions.clear();
    in.ForceFormat = "nosuchformat";
    EXPECT_EQ(encoder.AddTask(SampleClip(), &in), -1);
    EXPECT_FALSE(encoder.LastErrorMessage().empty());
    EXPECT_EQ(encoder.TaskCount(), 0);
}

TEST_F(OptionRecords, TheProgramIDSelectsAProgramOfTheInput) {
    const std::string ts = FOut.File("programs.ts");
    // -mpegts_service_id 7 makes the copied transport stream carry program number 7.
    RunFFmpeg({"-i", SampleClip(), "-c", "copy", "-mpegts_service_id", "7", ts});
    TFFEncoder encoder;
    TInputOptions in;
    in.ProgramID = 3;
    // Program 3 is absent, so AddTask fails. Asking for 7 then succeeds as task 0, since the
    // failed call added no task.
    EXPECT_EQ(encoder.AddTask(ts, &in), -1);
    EXPECT_EQ(encoder.LastErrorMessage(), "Specified program id not found");
    in.ProgramID = 7;
    ASSERT_EQ(encoder.AddTask(ts, &in), 0) << encoder.LastErrorMessage();
}
