// The engine's option table: each dedicated handler's effect and message, the generic option store
// with its contexts and masks, presets by name, codec and file, targets and codec lookup.

#include "EngineTestSupport.h"
#include "engine/OptionValues.h"
#include "support/MediaLibs.h"
#include "support/TestPaths.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <tuple>
#include <vector>

namespace {

// Fixture with a new engine for each test, because gtest builds a new fixture object per test;
// helpers read the engine's generic option contexts and turn raised errors into strings.
class OptionTest : public ::testing::Test {
protected:
    // Wrapped so that a fatal failure inside PrepareEngineTest stops this test before it touches
    // the engine.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(PrepareEngineTest()); }
    TLogCapture& Log() { return TLogCapture::Instance(); }

    // Reads an option of the generic codec context of one media type as text. av_opt_get allocates
    // the string, which is copied and then freed with av_free; an empty string comes back when
    // nothing was returned.
    std::string Generic(AVMediaType type, const char* name) const {
        uint8_t* text = nullptr;
        FF.av_opt_get(Engine.GenericOptions().CodecContext(type), name, 0, &text);
        std::string value = text ? reinterpret_cast<char*>(text) : "";
        FF.av_free(text);
        return value;
    }
    // Reads an integer option of the generic codec context of one media type; the value starts at
    // 0 and is returned as it stands after the call.
    int64_t GenericInt(AVMediaType type, const char* name) const {
        int64_t value = 0;
        FF.av_opt_get_int(Engine.GenericOptions().CodecContext(type), name, 0, &value);
        return value;
    }
    // The message SetOption raises, or "" when it does not raise.
    std::string Raised(const std::string& name, const std::string& value) {
        try {
            Engine.SetOption(name, value);
        } catch (const FFmpegException& e) {
            return e.what();
        }
        return "";
    }

    // Constructed anew for each test, so settings never cross from one test into another.
    TTestEngine Engine;
};

// --- dedicated handlers: effects ---

struct TEffectCase {
    const char* Name;
    const char* Value;
    // Receives the pending settings after the option was applied and returns whether the option
    // had its effect.
    std::function<bool(const TPendingSettings&)> Check;
};

// The cases run in order on one engine, so some depend on the ones before them: an empty "f", "s"
// or "vf" keeps the earlier value, "ar" 0 keeps 48000, and "ac" -1 keeps 6.
TEST_F(OptionTest, DedicatedHandlersChangeTheirSetting) {
    // Worked values: "t" 90 becomes 90000000 microseconds, "ss" 00:01:02.5 becomes 62500000, and
    // "itsoffset" -1.5 becomes -1500000. "timestamp" is held in seconds since the Unix epoch, and
    // "fs" takes values beyond 32 bits. "vtag" XVID is packed as MKTAG packs it, with the first
    // character in the lowest byte. A "$" prefix reads hex, while "atag" 85 reads decimal.
    // "dframes" fills index 2 and leaves index 3 at INT32_MAX.
    const std::vector<TEffectCase> cases = {
        {"v", "3", [](const TPendingSettings& s) { return s.Verbosity == 3; }},
        {"threads", "4", [](const TPendingSettings& s) { return s.ThreadCount == 4; }},
        {"xerror", "", [](const TPendingSettings& s) { return s.ExitOnError; }},
        {"dump", "1", [](const TPendingSettings& s) { return s.DoPktDump; }},
        {"hex", "1", [](const TPendingSettings& s) { return s.DoHexDump; }},
        {"psnr", "1", [](const TPendingSettings& s) { return s.DoPSNR; }},
        {"vstats_file", "stats.log",
         [](const TPendingSettings& s) { return s.VStatsFileName == "stats.log"; }},
        {"f", "mp4", [](const TPendingSettings& s) { return s.ForceFormat == "mp4"; }},
        {"f", "", [](const TPendingSettings& s) { return s.ForceFormat == "mp4"; }}, // empty keeps it
        {"t", "90", [](const TPendingSettings& s) { return s.RecordingTime == 90000000; }},
        {"ss", "00:01:02.5", [](const TPendingSettings& s) { return s.StartTime == 62500000; }},
        {"itsoffset", "-1.5", [](const TPendingSettings& s) { return s.InputTsOffset == -1500000; }},
        {"timestamp", "2000-01-01T00:00:00Z",
         [](const TPendingSettings& s) { return s.RecordingTimestamp == 946684800; }},
        {"fs", "5000000000", [](const TPendingSettings& s) { return s.LimitFileSize == 5000000000LL; }},
        {"re", "", [](const TPendingSettings& s) { return s.RateEmu; }},
        {"loop_input", "1", [](const TPendingSettings& s) { return s.LoopInput; }},
        {"loop_output", "3", [](const TPendingSettings& s) { return s.LoopOutput == 3; }},
        {"vframes", "100", [](const TPendingSettings& s) { return s.MaxFrames[0] == 100; }},
        {"aframes", "200", [](const TPendingSettings& s) { return s.MaxFrames[1] == 200; }},
        {"dframes", "300",
         [](const TPendingSettings& s) { return s.MaxFrames[2] == 300 && s.MaxFrames[3] == INT32_MAX; }},
        {"vsync", "2", [](const TPendingSettings& s) { return s.VideoSyncMethod == 2; }},
        {"async", "1000", [](const TPendingSettings& s) { return s.AudioSyncMethod == 1000; }},
        {"adrift_threshold", "0.25",
         [](const TPendingSettings& s) { return s.AudioDriftThreshold == 0.25f; }},
        {"dts_delta_threshold", "5", [](const TPendingSettings& s) { return s.DtsDeltaThreshold == 5.0f; }},
        {"vglobal", "2", [](const TPendingSettings& s) { return s.VideoGlobalHeader == 2; }},
        {"copyts", "", [](const TPendingSettings& s) { return s.CopyTs; }},
        {"copytb", "1", [](const TPendingSettings& s) { return s.CopyTb; }},
        {"shortest", "1", [](const TPendingSettings& s) { return s.OptShortest; }},
        {"isync", "1", [](const TPendingSettings& s) { return s.InputSync; }},
        {"programid", "7", [](const TPendingSettings& s) { return s.OptProgramID == 7; }},
        {"copyinkf", "1", [](const TPendingSettings& s) { return s.CopyInitialNonKeyFrames == 1; }},
        {"muxdelay", "0.3", [](const TPendingSettings& s) { return s.MuxMaxDelay == 0.3f; }},
        {"muxpreload", "0.2", [](const TPendingSettings& s) { return s.MuxPreload == 0.2f; }},
        {"pass", "2", [](const TPendingSettings& s) { return s.DoPass == 2; }},
        {"passlogfile", "mylog", [](const TPendingSettings& s) { return s.PassLogFileName == "mylog"; }},
        {"r", "30000/1001",
         [](const TPendingSettings& s) { return s.FrameRate.num == 30000 && s.FrameRate.den == 1001; }},
        {"s", "hd720",
         [](const TPendingSettings& s) { return s.FrameWidth == 1280 && s.FrameHeight == 720; }},
        {"s", "", [](const TPendingSettings& s) { return s.FrameWidth == 1280; }}, // empty keeps it
        {"aspect", "16:9",
         [](const TPendingSettings& s) { return std::fabs(s.FrameAspectRatio - 16.0f / 9) < 1e-6; }},
        {"aspect", "1.5", [](const TPendingSettings& s) { return s.FrameAspectRatio == 1.5f; }},
        {"pix_fmt", "yuv422p", [](const TPendingSettings& s) { return s.FramePixFmt == AV_PIX_FMT_YUV422P; }},
        {"intra", "1", [](const TPendingSettings& s) { return s.IntraOnly; }},
        {"vn", "", [](const TPendingSettings& s) { return s.VideoDisable; }},
        {"vn", "0", [](const TPendingSettings& s) { return !s.VideoDisable; }},
        {"sameq", "1", [](const TPendingSettings& s) { return s.SameQuality; }},
        {"deinterlace", "1", [](const TPendingSettings& s) { return s.DoDeinterlace; }},
        {"qphist", "1", [](const TPendingSettings& s) { return s.QPHist; }},
        {"force_fps", "1", [](const TPendingSettings& s) { return s.ForceFps; }},
        {"vdt", "2", [](const TPendingSettings& s) { return s.VideoDiscard == 2; }},
        {"top", "1", [](const TPendingSettings& s) { return s.TopFieldFirst == 1; }},
        {"dc", "10", [](const TPendingSettings& s) { return s.IntraDCPrecision == 10; }},
        {"me_threshold", "5", [](const TPendingSettings& s) { return s.MeThreshold == 5; }},
        {"qscale", "3.5", [](const TPendingSettings& s) { return s.VideoQScale == 3.5f; }},
        {"rc_override", "0,100,2", [](const TPendingSettings& s) { return s.VideoRcOverride == "0,100,2"; }},
        {"vtag", "XVID", [](const TPendingSettings& s) { return s.VideoCodecTag == 0x44495658u; }},
        {"vtag", "$31637661", [](const TPendingSettings& s) { return s.VideoCodecTag == 0x31637661u; }},
        {"atag", "85", [](const TPendingSettings& s) { return s.AudioCodecTag == 85u; }},
        {"stag", "", [](const TPendingSettings& s) { return s.SubtitleCodecTag == 0u; }},
        {"vlang", "eng", [](const TPendingSettings& s) { return s.VideoLanguage == "eng"; }},
        {"vc", "1", [](const TPendingSettings& s) { return s.VideoChannel == 1; }},
        {"tvstd", "pal", [](const TPendingSettings& s) { return s.VideoStandard == "pal"; }},
        {"vfilters", "yadif", [](const TPendingSettings& s) { return s.VideoFilters == "yadif"; }},
        {"vf", "", [](const TPendingSettings& s) { return s.VideoFilters == "yadif"; }}, // empty keeps it
        {"vf", "hflip", [](const TPendingSettings& s) { return s.VideoFilters == "hflip"; }},
        {"force_key_frames", "0,10", [](const TPendingSettings& s) { return s.ForcedKeyFrames == "0,10"; }},
        {"aq", "4.97", [](const TPendingSettings& s) { return s.AudioQScale == 4.97f; }},
        {"ar", "48000", [](const TPendingSettings& s) { return s.AudioSampleRate == 48000; }},
        {"ar", "0", [](const TPendingSettings& s) { return s.AudioSampleRate == 48000; }},
        {"ac", "6", [](const TPendingSettings& s) { return s.AudioChannels == 6; }},
        {"ac", "-1", [](const TPendingSettings& s) { return s.AudioChannels == 6; }},
        {"an", "", [](const TPendingSettings& s) { return s.AudioDisable; }},
        {"an", "0", [](const TPendingSettings& s) { return !s.AudioDisable; }},
        {"acodec", "libmp3lame",
         [](const TPendingSettings& s) { return s.AudioCodecName == "libmp3lame" && !s.AudioStreamCopy; }},
        {"vol", "512", [](const TPendingSettings& s) { return s.AudioVolume == 512; }},
        {"alang", "deu", [](const TPendingSettings& s) { return s.AudioLanguage == "deu"; }},
        {"sample_fmt", "s16",
         [](const TPendingSettings& s) { return s.AudioSampleFmt == AV_SAMPLE_FMT_S16; }},
        {"sn", "1", [](const TPendingSettings& s) { return s.SubtitleDisable; }},
        {"scodec", "copy",
         [](const TPendingSettings& s) { return s.SubtitleStreamCopy && s.SubtitleCodecName.empty(); }},
        {"slang", "fra", [](const TPendingSettings& s) { return s.SubtitleLanguage == "fra"; }},
    };
    // ASSERT stops at the first option that raises, because every later case assumes the earlier
    // ones applied.
    for (const TEffectCase& c : cases) {
        ASSERT_EQ(Raised(c.Name, c.Value), "") << c.Name << "=" << c.Value;
        EXPECT_TRUE(c.Check(Engine.Pending())) << c.Name << "=" << c.Value;
    }
    // The "t" case also set the engine's expected duration, which stays at that value after the
    // loop.
    EXPECT_EQ(Engine.ExpectedDuration, 90000000); // "t" is also the task's expected duration
}

TEST_F(OptionTest, DefaultsOfThePendingSettings) {
    // The values of a fresh engine before any option; other tests rely on them, for instance
    // SettersOfTheEncoder, where ignored values must leave exactly these.
    const TPendingSettings& s = Engine.Pending();
    EXPECT_EQ(s.AudioSampleRate, 44100);
    EXPECT_EQ(s.AudioChannels, 2);
    EXPECT_EQ(s.FrameRate.num, 25);
    EXPECT_EQ(s.FrameRate.den, 0);
    EXPECT_EQ(s.RecordingTime, INT64_MAX);
    EXPECT_EQ(s.MuxPreload, 0.5f);
    EXPECT_EQ(s.MuxMaxDelay, 0.7f);
    EXPECT_EQ(s.AudioQScale, -99999.0f);
    EXPECT_EQ(s.AudioVolume, 256);
    EXPECT_EQ(s.IntraDCPrecision, 8);
    EXPECT_EQ(s.VideoSyncMethod, -1);
    EXPECT_EQ(s.SwsFlags, SWS_BICUBIC);
    EXPECT_EQ(s.DtsDeltaThreshold, 10.0f);
    EXPECT_EQ(s.LoopOutput, -1);
    EXPECT_TRUE(Engine.RaiseOnBadOption);
    EXPECT_EQ(Engine.ProgressInterval, 500000);
    EXPECT_EQ(Engine.PreviewInterval, 100000);
    EXPECT_EQ(Engine.IOTimeout, 10000);
    EXPECT_EQ(Engine.ExpectedDuration, -1);
}

// Naming a codec after "copy" stores the name but does not clear the stream-copy flag; "copy"
// itself leaves the name empty.
TEST_F(OptionTest, StreamCopyStaysWhenACodecNameFollows) {
    Engine.SetOption("vcodec", "copy");
    EXPECT_TRUE(Engine.Pending().VideoStreamCopy);
    EXPECT_EQ(Engine.Pending().VideoCodecName, "");
    Engine.SetOption("vcodec", "libx264");
    EXPECT_EQ(Engine.Pending().VideoCodecName, "libx264");
    EXPECT_TRUE(Engine.Pending().VideoStreamCopy);
}

TEST_F(OptionTest, MapsAndMetadata) {
    // "0:1" gives file 0, stream 1, and the sync stream defaults to the mapped stream itself.
    Engine.SetOption("map", "0:1");
    // "." and ":" both separate the fields: this gives file 1, stream 2, synced to file 0, stream
    // 3.
    Engine.SetOption("map", "1.2:0.3");
    ASSERT_EQ(Engine.Options().StreamMaps.size(), 2u);
    const TStreamMap& plain = Engine.Options().StreamMaps[0];
    EXPECT_EQ(std::tie(plain.FileIndex, plain.StreamIndex, plain.SyncFileIndex, plain.SyncStreamIndex),
              std::make_tuple(0, 1, 0, 1));
    const TStreamMap& synced = Engine.Options().StreamMaps[1];
    EXPECT_EQ(std::tie(synced.FileIndex, synced.StreamIndex, synced.SyncFileIndex, synced.SyncStreamIndex),
              std::make_tuple(1, 2, 0, 3));

    // The output part "0,s1" gives file 0, type 's', index 1; the input part "1" has no type, so
    // it defaults to 'g'.
    Engine.SetOption("map_meta_data", "0,s1:1");
    ASSERT_EQ(Engine.Options().MetadataMaps.size(), 1u);
    const TMetadataMap& m = Engine.Options().MetadataMaps[0];
    EXPECT_EQ(m.Output.File, 0);
    EXPECT_EQ(m.Output.Type, 's');
    EXPECT_EQ(m.Output.Index, 1);
    EXPECT_EQ(m.Input.File, 1);
    EXPECT_EQ(m.Input.Type, 'g');
    // The first metadata map turns off automatic copying of global and stream metadata, while
    // chapter metadata is still copied automatically.
    EXPECT_FALSE(Engine.Options().MetadataGlobalAutoCopy);
    EXPECT_FALSE(Engine.Options().MetadataStreamsAutoCopy);
    EXPECT_TRUE(Engine.Options().MetadataChaptersAutoCopy);
    // An output of type 'c' is what turns off the automatic copying of chapter metadata.
    Engine.SetOption("map_meta_data", "1,c2:0,g");
    EXPECT_FALSE(Engine.Options().MetadataChaptersAutoCopy);
    EXPECT_EQ(Engine.Options().MetadataMaps[1].Input.Type, 'g');
    EXPECT_EQ(Engine.Options().MetadataMaps[1].Output.Index, 2);

    // The output file index comes first and the input file index second.
    Engine.SetOption("map_chapters", "1:0");
    ASSERT_EQ(Engine.Options().ChapterMaps.size(), 1u);
    EXPECT_EQ(Engine.Options().ChapterMaps[0].OutputFileIndex, 1);
    EXPECT_EQ(Engine.Options().ChapterMaps[0].InputFileIndex, 0);

    // The text is split at the first '=' only, so the value keeps its own '='.
    Engine.SetOption("metadata", "title=A=B");
    const AVDictionaryEntry* title = FF.av_dict_get(Engine.Pending().Metadata.get(), "title", nullptr, 0);
    ASSERT_NE(title, nullptr);
    EXPECT_STREQ(title->value, "A=B");

    // Setting index 2 grows the map to three entries, and the ones not given are zero.
    Engine.SetOption("streamid", "2:256");
    ASSERT_EQ(Engine.Options().StreamIdMap.size(), 3u);
    EXPECT_EQ(Engine.Options().StreamIdMap[2], 256);
    EXPECT_EQ(Engine.Options().StreamIdMap[0], 0);
}

TEST_F(OptionTest, TimestampScaleBelongsToTheNextInput) {
    // The scale goes to the next input, index 0 here; stream index 19 sizes its list to 20.
    EXPECT_EQ(Raised("itsscale", "19:2.5"), "");
    ASSERT_EQ(Engine.InputTsScale(0).size(), 20u);
    EXPECT_EQ(Engine.InputTsScale(0)[19], 2.5);
    // MAX_STREAMS is 20, so 19 is the highest index accepted and 20 raises.
    EXPECT_EQ(Raised("itsscale", "20:1.0"), "stream index over MAX_STREAMS(20)");
}

TEST_F(OptionTest, MatricesAndBitstreamFilters) {
    std::string matrix;
    // Builds 64 comma-separated coefficients, 1 to 64, with no trailing comma.
    for (int i = 1; i <= 64; ++i)
        matrix += std::to_string(i) + (i < 64 ? "," : "");
    Engine.SetOption("intra_matrix", matrix);
    ASSERT_TRUE(Engine.Pending().IntraMatrix.has_value());
    EXPECT_EQ((*Engine.Pending().IntraMatrix)[0], 1);
    EXPECT_EQ((*Engine.Pending().IntraMatrix)[63], 64);

    Engine.SetOption("absf", "aac_adtstoasc");
    // Spaces around the name are trimmed and the text from '=' on is dropped, leaving
    // h264_mp4toannexb.
    Engine.SetOption("vbsf", " h264_mp4toannexb=ignored ");
    // A name that is empty before '=' adds no filter and raises nothing, so the video list keeps a
    // single entry.
    Engine.SetOption("vbsf", "=ignored");
    ASSERT_EQ(Engine.Options().BitstreamFilters(AVMEDIA_TYPE_AUDIO).size(), 1u);
    ASSERT_EQ(Engine.Options().BitstreamFilters(AVMEDIA_TYPE_VIDEO).size(), 1u);
    EXPECT_STREQ(Engine.Options().BitstreamFilters(AVMEDIA_TYPE_VIDEO)[0]->filter->name, "h264_mp4toannexb");
    // Filters are kept per media type; no subtitle filter was set.
    EXPECT_TRUE(Engine.Options().BitstreamFilters(AVMEDIA_TYPE_SUBTITLE).empty());
}

TEST_F(OptionTest, LoggingOptions) {
    Engine.SetOption("y", "");
    // "y" has no effect in the engine and is only logged.
    EXPECT_TRUE(Log().Contains(llInfo, "Do nothing: option - y"));
    Engine.SetOption("timelimit", "10");
    EXPECT_TRUE(Log().Contains(llWarning, "Warning: -timelimit not implemented on Windows"));
    Engine.SetOption("threads", "2");
    // The notice about thread emulation is logged at verbose level.
    EXPECT_TRUE(Log().Contains(llVerbose, "Warning: if the ffmpeg libraries were not compiled with thread "
                                          "support, it would be using thread emulation."));
    // The log level takes a level name or a number; 48 reads as debug.
    Engine.SetOption("loglevel", "warning");
    EXPECT_EQ(Log().Logger().LogLevel(), llWarning);
    Engine.SetOption("loglevel", "48");
    EXPECT_EQ(Log().Logger().LogLevel(), llDebug);
    // "1" makes the name from the executable's folder, "vstats_", six characters of the time and
    // ".log", so only the prefix and the total length are checked.
    Engine.SetOption("vstats", "1");
    const std::string& name = Engine.Pending().VStatsFileName;
    EXPECT_EQ(name.rfind(ExecutableFolder() + "vstats_", 0), 0u) << name;
    EXPECT_EQ(name.size(), ExecutableFolder().size() + std::string("vstats_hhnnss.log").size());
    // "0" clears the file name again.
    Engine.SetOption("vstats", "0");
    EXPECT_EQ(Engine.Pending().VStatsFileName, "");
}

// --- dedicated handlers: messages ---

struct TFailureCase {
    const char* Name;
    const char* Value;
    // The exact text of FFmpegException::what() for this option and value.
    const char* Message;
};

TEST_F(OptionTest, EachFailureHasItsMessage) {
    // The cases run in order on one engine and each must raise its own message. "target" "dvd"
    // fails here while the frame rate still has its defaults.
    const std::vector<TFailureCase> cases = {
        {"pass", "3", "pass number can be only 1 or 2"},
        {"map_meta_data", "0,x:1", "Invalid metadata type x."},
        {"metadata", "novalue", "Missing ="},
        {"metadata", "=value", "wrong parameter of metadata"},
        {"streamid", "a:1",
         "Invalid value \"a:1\" for option \"streamid\", required syntax is \"index:value\""},
        {"streamid", "0:b",
         "Invalid value \"0:b\" for option \"streamid\", required syntax is \"index:value\""},
        {"streamid", "5", "Invalid value \"5\" for option \"streamid\", required syntax is \"index:value\""},
        {"r", "abc", "Incorrect frame rate"},
        {"s", "abc", "Incorrect frame size"},
        {"aspect", "0", "Incorrect aspect ratio specification."},
        {"aspect", "4:0", "Incorrect aspect ratio specification."},
        {"pix_fmt", "nope", "Unknown pixel format requested: nope"},
        {"croptop", "8", "Removed, use the crop filter instead"},
        {"cropbottom", "8", "Removed, use the crop filter instead"},
        {"cropleft", "8", "Removed, use the crop filter instead"},
        {"cropright", "8", "Removed, use the crop filter instead"},
        {"padtop", "8", "Removed, use the pad filter instead"},
        {"padbottom", "8", "Removed, use the pad filter instead"},
        {"padleft", "8", "Removed, use the pad filter instead"},
        {"padright", "8", "Removed, use the pad filter instead"},
        {"padcolor", "000000", "Removed, use the pad filter instead"},
        {"qscale", "0", "qscale must be > 0.0 and <= 255"},
        {"qscale", "256", "qscale must be > 0.0 and <= 255"},
        {"intra_matrix", "1,2,3", "Syntax error in matrix \"1,2,3\" at coeff 2"},
        {"vtag", "ABC", "tag parameter must be 4 chars or int value"},
        {"itsscale", "25:1", "stream index over MAX_STREAMS(20)"},
        {"sample_fmt", "nope", "Invalid sample format \"nope\""},
        {"absf", "nope", "Unknown bitstream filter nope"},
        {"vbsf", " nope=x ", "Unknown bitstream filter nope=x"},
        {"newvideo", "", "At least one output file must be specified"},
        {"newaudio", "", "At least one output file must be specified"},
        {"newsubtitle", "", "At least one output file must be specified"},
        {"vhook", "/nonexistent/hook.so arg", "Failed to add video hook function: /nonexistent/hook.so arg"},
        {"v", "abc", "'abc' is not a valid integer value"},
        {"vframes", "1.5", "'1.5' is not a valid integer value"},
        {"aq", "x", "'x' is not a valid floating point value"},
        {"t", "abc", "Invalid duration specification for t: abc"},
        {"timestamp", "yesterday", "Invalid date specification for timestamp: yesterday"},
        {"loglevel", "bogus", "'bogus' is not a valid integer value"},
        {"target", "dvd", "frame_rate is invalid."},
        {"vpre", "nonexistent", "Preset \"nonexistent\" not found"},
        {"nonsense", "1", "Unrecognized option \"nonsense\""},
        {"g", "abc", "Invalid value \"abc\" for option \"g\""},
    };
    for (const TFailureCase& c : cases) {
        EXPECT_EQ(Raised(c.Name, c.Value), c.Message) << c.Name << "=" << c.Value;
    }
    // Once a valid frame rate is set, "target" gets as far as checking its type and rejects "vhs".
    Engine.SetOption("r", "29.97");
    EXPECT_EQ(Raised("target", "vhs"), "Unknown target type");
}

// --- generic options ---

TEST_F(OptionTest, GenericOptionsReachTheContextsOfTheirType) {
    // Each generic option reaches only the contexts of the media types it applies to: "g" video
    // only, "cutoff" audio only, and "b" both.
    Engine.SetOption("g", "100");        // video only
    Engine.SetOption("cutoff", "18000"); // audio only
    Engine.SetOption("b", "64k");        // video and audio
    Engine.SetOption("maxrate", "4M");
    EXPECT_EQ(GenericInt(AVMEDIA_TYPE_VIDEO, "g"), 100);
    // 12 is the libraries' default for "g", which shows that setting "g" did not touch the audio
    // context.
    EXPECT_EQ(GenericInt(AVMEDIA_TYPE_AUDIO, "g"), 12); // the libraries' default: untouched
    EXPECT_EQ(GenericInt(AVMEDIA_TYPE_AUDIO, "cutoff"), 18000);
    EXPECT_EQ(GenericInt(AVMEDIA_TYPE_VIDEO, "cutoff"), 0);
    EXPECT_EQ(GenericInt(AVMEDIA_TYPE_VIDEO, "b"), 64000);
    EXPECT_EQ(GenericInt(AVMEDIA_TYPE_AUDIO, "b"), 64000);
    EXPECT_EQ(GenericInt(AVMEDIA_TYPE_VIDEO, "maxrate"), 4000000);

    // ab and vb write "b" of one type each, after the "b" that was set for both.
    Engine.SetOption("ab", "128k");
    Engine.SetOption("vb", "2500k");
    EXPECT_EQ(GenericInt(AVMEDIA_TYPE_AUDIO, "b"), 128000);
    EXPECT_EQ(GenericInt(AVMEDIA_TYPE_VIDEO, "b"), 2500000);

    // Container and scaler options.
    Engine.SetOption("packetsize", "2324");
    EXPECT_EQ(Engine.GenericOptions().FormatContext()->packet_size, 2324u);
    Engine.SetOption("sws_flags", "bilinear");
    int64_t swsFlags = 0;
    FF.av_opt_get_int(Engine.GenericOptions().ScalerContext(), "sws_flags", 0, &swsFlags);
    EXPECT_EQ(swsFlags, SWS_BILINEAR);

    // A video encoder takes the video options; an audio encoder takes only what was set for audio.
    const AVCodec* mpeg4 = FF.avcodec_find_encoder_by_name("mpeg4");
    const AVCodec* mp2 = FF.avcodec_find_encoder_by_name("mp2");
    TCodecContextPtr video(FF.avcodec_alloc_context3(mpeg4));
    TCodecContextPtr audio(FF.avcodec_alloc_context3(mp2));
    // ApplyContextOptions copies what was set in a generic context onto a real encoder context,
    // and the encoder is passed so its private options can be reached.
    Engine.Options().ApplyContextOptions(video.get(),
                                         Engine.GenericOptions().CodecContext(AVMEDIA_TYPE_VIDEO), 17, mpeg4);
    Engine.Options().ApplyContextOptions(audio.get(),
                                         Engine.GenericOptions().CodecContext(AVMEDIA_TYPE_AUDIO), 9, mp2);
    EXPECT_EQ(video->gop_size, 100);
    EXPECT_EQ(video->bit_rate, 2500000);
    EXPECT_EQ(video->rc_max_rate, 4000000);
    TCodecContextPtr fresh(FF.avcodec_alloc_context3(mp2));
    // Compared with a fresh mp2 context, not with a constant, so the check holds whatever the
    // libraries' default is.
    EXPECT_EQ(audio->gop_size, fresh->gop_size); // a video-only option leaves the audio encoder alone
    EXPECT_EQ(audio->bit_rate, 128000);
    EXPECT_EQ(audio->cutoff, 18000);

    // The container's options and the muxer's private ones reach an output context.
    Engine.SetOption("muxrate", "10080000"); // a private option of the MPEG program stream muxers
    AVFormatContext* oc = nullptr;
    // The "dvd" muxer is allocated so that its private options, among them muxrate, exist to be
    // set.
    ASSERT_GE(FF.avformat_alloc_output_context2(&oc, nullptr, "dvd", nullptr), 0);
    TFormatContextPtr output(oc);
    // Copies both the generic container option (packetsize) and the muxer's private one (muxrate)
    // onto the new output.
    Engine.Options().ApplyContextOptions(output.get(), Engine.GenericOptions().FormatContext(),
                                         AV_OPT_FLAG_ENCODING_PARAM);
    EXPECT_EQ(output->packet_size, 2324u);
    int64_t muxrate = 0;
    FF.av_opt_get_int(output->priv_data, "muxrate", 0, &muxrate);
    EXPECT_EQ(muxrate, 10080000);
}

TEST_F(OptionTest, PrivateEncoderOptionsGoToTheEncoderThatHasThem) {
    // crf belongs to no generic context, so it is kept as a recorded option with SetIn 0 and
    // applied later to encoders that have it.
    Engine.SetOption("crf", "24");
    EXPECT_EQ(Engine.GenericOptions().Options().back().Name, "crf");
    EXPECT_EQ(Engine.GenericOptions().Options().back().SetIn, 0u);
    const AVCodec* x264 = FF.avcodec_find_encoder_by_name("libx264");
    const AVCodec* mpeg4 = FF.avcodec_find_encoder_by_name("mpeg4");
    TCodecContextPtr a(FF.avcodec_alloc_context3(x264));
    TCodecContextPtr b(FF.avcodec_alloc_context3(mpeg4));
    Engine.Options().ApplyContextOptions(a.get(), Engine.GenericOptions().CodecContext(AVMEDIA_TYPE_VIDEO),
                                         17, x264);
    // Applying it to mpeg4, which has no crf, is done too and must not fail; only the libx264
    // context is then checked.
    Engine.Options().ApplyContextOptions(b.get(), Engine.GenericOptions().CodecContext(AVMEDIA_TYPE_VIDEO),
                                         17, mpeg4);
    double crf = 0;
    FF.av_opt_get_double(a->priv_data, "crf", 0, &crf);
    EXPECT_EQ(crf, 24.0);
}

TEST_F(OptionTest, UnknownNamesRaiseOnlyWhenAsked) {
    // The error is logged as well as raised.
    EXPECT_EQ(Raised("bogus_option", "1"), "Unrecognized option \"bogus_option\"");
    EXPECT_TRUE(Log().Contains(llError, "Unrecognized option \"bogus_option\""));
    // With raising off, SetOption returns normally and the generic option store keeps the message
    // in LastError.
    Engine.RaiseOnBadOption = false;
    EXPECT_EQ(Raised("other_bogus", "1"), "");
    EXPECT_EQ(Engine.GenericOptions().LastError(), "Unrecognized option \"other_bogus\"");
    // SetGenericOption reports a bad value or a blank key by returning false.
    EXPECT_FALSE(Engine.SetGenericOption("g", "not-a-number"));
    EXPECT_EQ(Engine.GenericOptions().LastError(), "Invalid value \"not-a-number\" for option \"g\"");
    EXPECT_FALSE(Engine.SetGenericOption("  ", "1"));
    // A blank key (an empty line of an option text) sets nothing and raises nothing.
    Engine.RaiseOnBadOption = true;
    // An empty name is skipped even while raising is on.
    EXPECT_EQ(Raised("", ""), "");
}

TEST_F(OptionTest, TooLowBitrateIsReported) {
    // A bitrate of 500 gets the warning that bits/s were probably meant.
    Engine.SetOption("b", "500");
    EXPECT_TRUE(Log().Contains(
        llWarning,
        "WARNING: The bitrate parameter is set too low. It takes bits/s as argument, not kbits/s"));
    Log().Clear();
    // 128000 gets no warning, so the count is checked after clearing the log.
    Engine.SetOption("ab", "128000");
    EXPECT_EQ(Log().Count(
                  "WARNING: The bitrate parameter is set too low. It takes bits/s as argument, not kbits/s"),
              0);
}

// --- presets ---

TEST_F(OptionTest, VideoPresetByNameByCodecAndByFile) {
    // Preset names are compared without case, so this finds the engine's copy of libx264-slow.
    Engine.SetOption("vpre", "LIBX264-SLOW"); // the engine's copy, name compared without case
    EXPECT_EQ(GenericInt(AVMEDIA_TYPE_VIDEO, "refs"), 5);
    EXPECT_EQ(GenericInt(AVMEDIA_TYPE_VIDEO, "subq"), 8);

    // A bare "medium" names no preset without a video codec; once vcodec is libx264, the codec
    // name is put in front and libx264-medium is found.
    EXPECT_EQ(Raised("vpre", "medium"), "Preset \"medium\" not found"); // no codec named yet
    Engine.SetOption("vcodec", "libx264");
    Engine.SetOption("vpre", "medium"); // libx264-medium
    EXPECT_EQ(GenericInt(AVMEDIA_TYPE_VIDEO, "refs"), 3);
    EXPECT_EQ(GenericInt(AVMEDIA_TYPE_VIDEO, "subq"), 7);

    testsupport::ScratchDir scratch;
    // A preset file may use CRLF line ends, '#' comment lines and blank lines.
    std::ofstream(scratch.File("mine.ffpreset")) << "# my settings\r\n\r\ng=123\r\nqmin=7\r\nacodec=mp2\r\n";
    Engine.SetOption("vpre", scratch.File("mine.ffpreset")); // a path
    EXPECT_EQ(GenericInt(AVMEDIA_TYPE_VIDEO, "g"), 123);
    EXPECT_EQ(GenericInt(AVMEDIA_TYPE_VIDEO, "qmin"), 7);
    // A key that is not a generic option goes through the dedicated handlers too: acodec sets the
    // pending audio codec.
    EXPECT_EQ(Engine.Pending().AudioCodecName, "mp2");

    // A name is also looked for in the preset folders, after the codec name too.
    std::ofstream(scratch.File("libx264-tiny.ffpreset")) << "g=77\n";
    // A bare name is also looked for in the preset folders, first after the codec name
    // ("libx264-tiny") and then as given.
    Engine.PresetFolders = {scratch.Path()};
    Engine.SetOption("vpre", "tiny");
    EXPECT_EQ(GenericInt(AVMEDIA_TYPE_VIDEO, "g"), 77);
    // fpre finds "mine" as mine.ffpreset in the preset folder.
    Engine.SetOption("fpre", "mine");
    EXPECT_EQ(GenericInt(AVMEDIA_TYPE_VIDEO, "g"), 123);

    // The shipped preset files lie in the application folder's presets/.
    Engine.PresetFolders = {testsupport::AppDir() + "presets/"};
    // The shipped files are read from the application's presets folder.
    Engine.SetOption("fpre", "libx264-ipod640");
    EXPECT_EQ(GenericInt(AVMEDIA_TYPE_VIDEO, "level"), 30);
    EXPECT_EQ(GenericInt(AVMEDIA_TYPE_VIDEO, "maxrate"), 10000000);
}

// A preset has one source: a preset file of that name in the preset folders is the preset, the
// engine's copy of the shipped file of the same name is not read; names without a file in the
// folders are the engine's copies.
TEST_F(OptionTest, APresetFileIsThePresetOfItsName) {
    testsupport::ScratchDir scratch;
    // The user's file takes the shipped preset's name, so it replaces the engine's copy of that
    // preset.
    std::ofstream(scratch.File("libx264-medium.ffpreset")) << "g=55\n";
    Engine.PresetFolders = {scratch.Path()};
    Engine.SetOption("vcodec", "libx264");
    Engine.SetOption("vpre", "medium");
    EXPECT_EQ(GenericInt(AVMEDIA_TYPE_VIDEO, "g"), 55);
    // The copy's refs value is not merged in: the file is the only source of that preset.
    EXPECT_NE(GenericInt(AVMEDIA_TYPE_VIDEO, "refs"), 3); // the shipped "libx264-medium" sets 3
    Engine.SetOption("vpre", "slow");                     // no file: the copy of "libx264-slow"
    EXPECT_EQ(GenericInt(AVMEDIA_TYPE_VIDEO, "refs"), 5);
}

// The options a preset sets, as the generic option store recorded them.
std::vector<std::tuple<std::string, std::string, uint32_t>> RecordedOptions(const TCustomFFmpeg& engine) {
    // The store's recorded options in the order they were set, as name, value and SetIn, so two
    // engines can be compared field by field.
    std::vector<std::tuple<std::string, std::string, uint32_t>> options;
    for (const TRecordedOption& option : engine.GenericOptions().Options())
        options.emplace_back(option.Name, option.Value, option.SetIn);
    return options;
}

// An engine without the application's data folder finds every shipped preset, and the copy it
// carries sets exactly what the file sets.
TEST_F(OptionTest, EveryShippedPresetWorksWithoutTheDataFolder) {
    const std::string folder = testsupport::AppDir() + "presets/";
    // Each shipped file is loaded once from the folder and once from the engine's copy, by the
    // same short name, and both must record the same options.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().stem().string();
        SCOPED_TRACE(name);
        TTestEngine fromFile;
        TTestEngine fromCopy;
        fromFile.PresetFolders = {folder};
        fromCopy.PresetFolders.clear();
        for (TTestEngine* engine : {&fromFile, &fromCopy}) {
            engine->SetOption("vcodec", "libx264");
            // The stem starts with the codec name and a '-', so everything after the first '-' is
            // the preset's short name; vcodec libx264 adds the prefix back. A stem without '-'
            // would give npos + 1, that is 0, and the whole stem.
            ASSERT_NO_THROW(engine->SetOption("vpre", name.substr(name.find('-') + 1)));
        }
        EXPECT_FALSE(RecordedOptions(fromCopy).empty());
        EXPECT_EQ(RecordedOptions(fromFile), RecordedOptions(fromCopy));
    }
}

// Names that share another preset's text have no file of their own; the engine resolves them to
// that text, and a user's file of such a name (or of a shipped name) wins over the engine's copy.
TEST_F(OptionTest, PresetsSharingATextAndAUsersOwnFile) {
    TTestEngine shared;
    TTestEngine original;
    // Both engines have no preset folders, so both read the engine's copies.
    shared.PresetFolders.clear();
    original.PresetFolders.clear();
    shared.SetOption("vpre", "libx264-medium_firstpass");
    original.SetOption("vpre", "libx264-fast_firstpass");
    EXPECT_FALSE(RecordedOptions(shared).empty());
    // medium_firstpass records the same options as fast_firstpass because both names resolve to
    // the same text.
    EXPECT_EQ(RecordedOptions(shared), RecordedOptions(original));
    EXPECT_FALSE(
        std::filesystem::exists(testsupport::AppDir() + "presets/libx264-medium_firstpass.ffpreset"));

    testsupport::ScratchDir user;
    std::ofstream(user.File("libx264-medium_firstpass.ffpreset")) << "g=31\n";
    std::ofstream(user.File("libx264-veryslow.ffpreset")) << "g=32\n";
    // The user folder comes before the shipped one, so its files win both for the shared name and
    // for the shipped name veryslow.
    Engine.PresetFolders = {user.Path(), testsupport::AppDir() + "presets/"};
    Engine.SetOption("vcodec", "libx264");
    Engine.SetOption("vpre", "medium_firstpass");
    EXPECT_EQ(GenericInt(AVMEDIA_TYPE_VIDEO, "g"), 31);
    Engine.SetOption("vpre", "veryslow");
    EXPECT_EQ(GenericInt(AVMEDIA_TYPE_VIDEO, "g"), 32);
    // The shipped value of refs for veryslow must not appear, so only the user's file was applied.
    EXPECT_NE(GenericInt(AVMEDIA_TYPE_VIDEO, "refs"), 16); // the shipped "libx264-veryslow" sets 16
}

TEST_F(OptionTest, PresetFileErrors) {
    testsupport::ScratchDir scratch;
    // "qmin=" has an empty value, so the line is rejected, and the message names the file and the
    // line.
    std::ofstream(scratch.File("bad.ffpreset")) << "g=25\nqmin=\n";
    EXPECT_EQ(Raised("vpre", scratch.File("bad.ffpreset")),
              scratch.File("bad.ffpreset") + ": Invalid syntax: \"qmin=\"");
    std::ofstream(scratch.File("unknown.ffpreset")) << "bogus=1\n";
    // An unknown key raises the store's own message followed by CRLF and the file, line and parsed
    // pair.
    EXPECT_EQ(Raised("apre", scratch.File("unknown.ffpreset")),
              "Unrecognized option \"bogus\"\r\n" + scratch.File("unknown.ffpreset") +
                  ": Invalid option or argument: \"bogus=1\", parsed as \"bogus\" = \"1\"");
    // With raising off, the same file raises nothing.
    Engine.RaiseOnBadOption = false;
    EXPECT_EQ(Raised("apre", scratch.File("unknown.ffpreset")), "");
}

// --- targets ---

TEST_F(OptionTest, TargetDvdPal) {
    // The target fills several pending settings (codecs, container, size, rate, sample rate) and
    // several generic options of both types, plus the container's packet size.
    Engine.SetOption("target", "pal-dvd");
    const TPendingSettings& s = Engine.Pending();
    EXPECT_EQ(s.VideoCodecName, "mpeg2video");
    EXPECT_EQ(s.AudioCodecName, "ac3");
    EXPECT_EQ(s.ForceFormat, "dvd");
    EXPECT_EQ(s.FrameWidth, 720);
    EXPECT_EQ(s.FrameHeight, 576);
    EXPECT_EQ(s.FrameRate.num, 25);
    EXPECT_EQ(s.FrameRate.den, 1);
    EXPECT_EQ(s.AudioSampleRate, 48000);
    // No aspect was given, so the target assumes 16:9 and logs that.
    EXPECT_NEAR(s.FrameAspectRatio, 16.0 / 9, 1e-6);
    EXPECT_TRUE(Log().Contains(llInfo, "Assuming 16:9 for aspect ratio"));
    EXPECT_EQ(GenericInt(AVMEDIA_TYPE_VIDEO, "g"), 15);
    EXPECT_EQ(GenericInt(AVMEDIA_TYPE_VIDEO, "b"), 6000000);
    EXPECT_EQ(GenericInt(AVMEDIA_TYPE_VIDEO, "maxrate"), 9000000);
    EXPECT_EQ(GenericInt(AVMEDIA_TYPE_VIDEO, "bufsize"), 1835008);
    EXPECT_EQ(GenericInt(AVMEDIA_TYPE_AUDIO, "b"), 448000);
    EXPECT_EQ(Engine.GenericOptions().FormatContext()->packet_size, 2048u);
}

TEST_F(OptionTest, TargetVcdNtscAndSvcdKeepAnAspectThatWasSet) {
    // A mono setting made before the target is replaced with the target's two channels.
    Engine.SetOption("ac", "1");
    Engine.SetOption("target", "ntsc-vcd");
    EXPECT_EQ(Engine.Pending().FrameWidth, 352);
    EXPECT_EQ(Engine.Pending().FrameHeight, 240);
    EXPECT_EQ(Engine.Pending().FrameRate.num, 30000);
    EXPECT_EQ(Engine.Pending().FrameRate.den, 1001);
    EXPECT_EQ(Engine.Pending().AudioChannels, 2);
    EXPECT_EQ(Engine.Pending().MuxPreload, 0.44f);
    // The NTSC VCD target sets a 4:3 aspect when none was given.
    EXPECT_NEAR(Engine.Pending().FrameAspectRatio, 4.0 / 3, 1e-6);
    EXPECT_EQ(GenericInt(AVMEDIA_TYPE_VIDEO, "g"), 18);
    EXPECT_EQ(GenericInt(AVMEDIA_TYPE_VIDEO, "minrate"), 1150000);

    TTestEngine svcd;
    // An aspect given before the target survives it, while the channel count does not.
    svcd.SetOption("aspect", "16:9");
    svcd.SetOption("ac", "1");
    svcd.SetOption("target", "pal-svcd");
    EXPECT_EQ(svcd.Pending().FrameWidth, 480);
    EXPECT_EQ(svcd.Pending().FrameHeight, 576);
    EXPECT_EQ(svcd.Pending().AudioChannels, 2);
    EXPECT_NEAR(svcd.Pending().FrameAspectRatio, 16.0 / 9, 1e-6);
    // "+scan_offset" is the MPEG-2 encoder's private switch today.
    const AVCodec* mpeg2 = FF.avcodec_find_encoder_by_name("mpeg2video");
    TCodecContextPtr ctx(FF.avcodec_alloc_context3(mpeg2));
    svcd.Options().ApplyContextOptions(ctx.get(), svcd.GenericOptions().CodecContext(AVMEDIA_TYPE_VIDEO), 17,
                                       mpeg2);
    int64_t scanOffset = 0;
    FF.av_opt_get_int(ctx->priv_data, "scan_offset", 0, &scanOffset);
    EXPECT_EQ(scanOffset, 1);
    EXPECT_EQ(ctx->bit_rate, 2040000);
}

TEST_F(OptionTest, TargetDvNorms) {
    // Each target overwrites what the previous one set on the same engine: height, rate, pixel
    // format and forced format.
    Engine.SetOption("target", "film-dv");
    EXPECT_EQ(Engine.Pending().FrameHeight, 480);
    EXPECT_EQ(Engine.Pending().FrameRate.num, 24000);
    EXPECT_EQ(Engine.Pending().FramePixFmt, AV_PIX_FMT_YUV411P);
    EXPECT_EQ(Engine.Pending().ForceFormat, "dv");
    Engine.SetOption("target", "pal-dv50");
    EXPECT_EQ(Engine.Pending().FrameHeight, 576);
    EXPECT_EQ(Engine.Pending().FramePixFmt, AV_PIX_FMT_YUV422P);
    Engine.SetOption("target", "pal-dv");
    EXPECT_EQ(Engine.Pending().FramePixFmt, AV_PIX_FMT_YUV420P);
}

TEST_F(OptionTest, AutomaticNormFromTheFrameRateTheInputsOrTheDefault) {
    // A 25 fps rate decides PAL when no norm is given, and this is logged.
    Engine.SetOption("r", "25");
    Engine.SetOption("target", "dvd");
    EXPECT_EQ(Engine.Pending().FrameHeight, 576);
    EXPECT_TRUE(Log().Contains(llVerbose, "Assuming PAL for target."));

    TTestEngine ntsc;
    // 30000/1001 decides NTSC: 480 lines.
    ntsc.SetOption("r", "30000/1001");
    ntsc.SetOption("target", "dvd");
    EXPECT_EQ(ntsc.Pending().FrameHeight, 480);

    // A rate of no norm: the first input's 25 fps video decides.
    TTestEngine fromInput;
    // 30 fps belongs to no norm, so the first input's 25 fps video decides PAL, and the target
    // also replaces the rate with 25.
    fromInput.AppendInputFile(OpenTestInput(SampleClip25()));
    fromInput.SetOption("r", "30");
    fromInput.SetOption("target", "dvd");
    EXPECT_EQ(fromInput.Pending().FrameHeight, 576);
    EXPECT_EQ(fromInput.Pending().FrameRate.num, 25);

    // Nothing decides: the default norm.
    TTestEngine byDefault;
    byDefault.SetOption("r", "30");
    byDefault.SetOption("target", "dvd");
    // With no input and a rate of no norm, the "target" option falls back to NTSC.
    EXPECT_EQ(byDefault.Pending().FrameHeight, 480); // the option's default norm is NTSC
    TTestEngine direct;
    direct.SetOption("r", "30");
    // ApplyTarget takes the norm and the fallback norm separately; here "pal" is the fallback for
    // "auto".
    direct.ApplyTarget("dvd", "auto", "pal");
    EXPECT_EQ(direct.Pending().FrameHeight, 576);
}

TEST_F(OptionTest, NumbersReadTheSameInADecimalCommaLocale) {
    testsupport::ScratchDir locales;
    const std::string german = locales.File("de_DE.UTF-8");
    // Builds the German locale into the scratch folder and points LOCPATH there, so the test does
    // not depend on the system's installed locales.
    testsupport::RunTool("localedef", {"-i", "de_DE", "-f", "UTF-8", german});
    if (!std::filesystem::exists(german))
        GTEST_SKIP()
            << "the German locale cannot be built here (localedef and the locales sources are needed)";
    setenv("LOCPATH", locales.Path().c_str(), 1);
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
    // strtod stops at the '.' and returns 0, which proves that the comma locale is in effect
    // before the options are parsed.
    ASSERT_EQ(std::strtod("0.5", nullptr), 0.0); // this locale writes 0,5
    Engine.SetOption("i_qfactor", "0.71");
    Engine.SetOption("r", "29.97");
    Engine.SetOption("aq", "4.97");
    Engine.SetOption("adrift_threshold", "0.25");
    const AVCodec* x264 = FF.avcodec_find_encoder_by_name("libx264");
    TCodecContextPtr ctx(FF.avcodec_alloc_context3(x264));
    Engine.Options().ApplyContextOptions(ctx.get(), Engine.GenericOptions().CodecContext(AVMEDIA_TYPE_VIDEO),
                                         17, x264);
    // The locale is restored after the parsing and before the checks; the values below were all
    // read under the comma locale.
    std::setlocale(LC_NUMERIC, "C");
    unsetenv("LOCPATH");
    EXPECT_FLOAT_EQ(ctx->i_quant_factor, 0.71f);
    // 29.97 is read as the fraction 2997/100, not as 29 or 2997.
    EXPECT_EQ(Engine.Pending().FrameRate.num, 2997);
    EXPECT_EQ(Engine.Pending().FrameRate.den, 100);
    EXPECT_EQ(Engine.Pending().AudioQScale, 4.97f);
    EXPECT_EQ(Engine.Pending().AudioDriftThreshold, 0.25f);
}

// --- codecs ---

TEST_F(OptionTest, FindCodec) {
    AVCodecID id = AV_CODEC_ID_PROBE;
    // An empty name succeeds and leaves no codec id.
    EXPECT_TRUE(Engine.FindCodec("", AVMEDIA_TYPE_VIDEO, true, 0, id));
    EXPECT_EQ(id, AV_CODEC_ID_NONE);
    EXPECT_TRUE(Engine.FindCodec("libx264", AVMEDIA_TYPE_VIDEO, true, 0, id));
    EXPECT_EQ(id, AV_CODEC_ID_H264);
    // false looks for a decoder; "h264" is a decoder name.
    EXPECT_TRUE(Engine.FindCodec("h264", AVMEDIA_TYPE_VIDEO, false, 0, id));
    // A video encoder asked for as audio fails with an "Invalid encoder type" message.
    EXPECT_FALSE(Engine.FindCodec("libx264", AVMEDIA_TYPE_AUDIO, true, 0, id));
    EXPECT_EQ(Engine.LastError(), "Invalid encoder type 'libx264'");
    EXPECT_FALSE(Engine.FindCodec("nope", AVMEDIA_TYPE_VIDEO, false, 0, id));
    EXPECT_EQ(Engine.LastError(), "Unknown decoder 'nope'");
    // The native Vorbis encoder is experimental; libvorbis is the one to use instead.
    EXPECT_FALSE(Engine.FindCodec("vorbis", AVMEDIA_TYPE_AUDIO, true, 0, id));
    EXPECT_EQ(Engine.LastError(), "encoder 'vorbis' is experimental and might produce bad results.\r\n"
                                  "Add '-strict experimental' if you want to use it.\r\n"
                                  "Or use the non experimental encoder 'libvorbis'.");
    EXPECT_TRUE(Engine.FindCodec("vorbis", AVMEDIA_TYPE_AUDIO, true, FF_COMPLIANCE_EXPERIMENTAL, id));
}

TEST_F(OptionTest, EncodersTheLibrariesLackHaveStandIns) {
    ASSERT_EQ(FF.avcodec_find_encoder_by_name("libfaac"), nullptr);
    AVCodecID id = AV_CODEC_ID_NONE;
    // The encoder is absent from the libraries, yet the lookup succeeds with the aac codec id and
    // logs the replacement.
    EXPECT_TRUE(Engine.FindCodec("libfaac", AVMEDIA_TYPE_AUDIO, true, 0, id));
    EXPECT_EQ(id, AV_CODEC_ID_AAC);
    EXPECT_TRUE(Log().Contains(llInfo, "Encoder 'libfaac' is not available, using 'aac' instead"));
    // Looked up again (the stream of that option), it is told no second time.
    EXPECT_NE(Engine.FindEncoderByName("libfaac"), nullptr);
    EXPECT_EQ(Log().Count("Encoder 'libfaac' is not available, using 'aac' instead"), 1);
    // Checked only where the libraries have no AMR-NB encoder; then FindEncoder by id returns aac
    // and logs it.
    if (FF.avcodec_find_encoder(AV_CODEC_ID_AMR_NB) == nullptr) {
        const AVCodec* amr = Engine.FindEncoder(AV_CODEC_ID_AMR_NB);
        ASSERT_NE(amr, nullptr);
        EXPECT_STREQ(amr->name, "aac");
        EXPECT_TRUE(Log().Contains(llInfo, "No encoder for amr_nb, using 'aac' instead"));
    }
    EXPECT_EQ(Engine.FindEncoderByName("no-such-encoder"), nullptr);
}

TEST_F(OptionTest, SettersOfTheEncoder) {
    Engine.SetStartTime(5000000);
    // AV_NOPTS_VALUE leaves the start time as it was.
    Engine.SetStartTime(AV_NOPTS_VALUE);
    EXPECT_EQ(Engine.Pending().StartTime, 5000000);
    Engine.SetRecordingTime(60000000);
    // The recording time is kept in the same way, and the expected duration follows it.
    Engine.SetRecordingTime(AV_NOPTS_VALUE);
    EXPECT_EQ(Engine.Pending().RecordingTime, 60000000);
    EXPECT_EQ(Engine.ExpectedDuration, 60000000);
    // -1 leaves the program id at 0.
    Engine.SetProgramID(-1);
    EXPECT_EQ(Engine.Pending().OptProgramID, 0);
    Engine.SetProgramID(2);
    EXPECT_EQ(Engine.Pending().OptProgramID, 2);
    // A negative volume keeps the default of 256.
    Engine.SetAudioVolume(-1);
    EXPECT_EQ(Engine.Pending().AudioVolume, 256);
    // 0 and -1 leave both mux values at their defaults (0.7 and 0.5), while a positive value is
    // taken.
    Engine.SetMuxMaxDelay(0);
    Engine.SetMuxPreload(-1);
    EXPECT_EQ(Engine.Pending().MuxMaxDelay, 0.7f);
    EXPECT_EQ(Engine.Pending().MuxPreload, 0.5f);
    Engine.SetMuxMaxDelay(1.5f);
    EXPECT_EQ(Engine.Pending().MuxMaxDelay, 1.5f);
    // Setting the preview flags also marks them as changed.
    Engine.SetPreviewFlags(3);
    EXPECT_EQ(Engine.PreviewFlags(), 3);
    EXPECT_TRUE(Engine.PreviewFlagsChanged());
    Engine.SetHookBitsPerPixel(16);
    EXPECT_EQ(Engine.HookBitsPerPixel(), 16);
    // 16 bits per pixel is accepted and 12 throws std::invalid_argument.
    EXPECT_THROW(Engine.SetHookBitsPerPixel(12), std::invalid_argument);
}

} // namespace
