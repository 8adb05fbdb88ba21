// The setup of a transcode on the sample DVD's titles: the stream mapping against every kind of
// output, the headers the real ffprobe reads back, stream copy through WriteFrame, the progress
// reports, the video filter chain and every setup failure with nothing left behind.

#include "DVDAddress.h"
#include "SetupTestSupport.h"
#include "dvd/DVDPlugIn.h"
#include "mediainfo/FFUtils.h"
#include "runtime/StrFormat.h"
#include "support/SampleManifest.h"
#include "support/TestPaths.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>

using namespace testsupport;

namespace {

// Fixture over the sample-DVD base; the helpers are static so test bodies and the case tables
// below can share them, and Scratch gives each test its own directory for outputs and probe files.
class TranscodeSetupTest : public TSampleDVDTest {
protected:
    // Returns the first manifest title with at least one audio track. When none has audio it
    // records a non-fatal failure and falls back to title 0, so callers still get a reference;
    // `at(0)` throws if the manifest has no titles at all.
    static const TManifestTitle& TitleWithAudio() {
        for (const TManifestTitle& title : Manifest().Titles)
            if (!title.Audio.empty()) return title;
        ADD_FAILURE() << "the sample DVD has a title with audio";
        return Manifest().Titles.at(0);
    }
    // Builds an address that covers the whole title: chapters 1 through the count of
    // ChapterLengths, plus the first audio and subtitle track IDs, or 0 when the title has none.
    // For example, a title with 3 chapter lengths gives FromChapter 1 and ToChapter 3.
    static std::string Address(const TManifestTitle& Title) {
        dvd::TDVDAddress a;
        a.Source = SampleDVDFolder();
        a.Title = Title.Number;
        a.FromChapter = 1;
        a.ToChapter = static_cast<int>(Title.ChapterLengths.size());
        a.AudioID = Title.Audio.empty() ? 0 : Title.Audio[0].ID;
        a.SubtitleID = Title.Subtitles.empty() ? 0 : Title.Subtitles[0].ID;
        return dvd::FormatDVDAddress(a);
    }
    // The index of the first stream of a kind in input 0 (-1 when it has none).
    static int InputStreamOf(TCustomFFmpeg& Engine, AVMediaType Kind) {
        // Only input 0 is scanned, so this must run after OpenInputFile succeeded. The scan goes
        // in stream order, so the lowest index of the kind wins.
        AVFormatContext* ic = Engine.InputFile(0);
        for (unsigned k = 0; k < ic->nb_streams; ++k)
            if (ic->streams[k]->codecpar->codec_type == Kind) return static_cast<int>(k);
        return -1;
    }
    // Searches the process-wide log capture, so tests clear it first when an earlier line with the
    // same text could give a false match.
    static bool Logged(TLogLevel Level, const std::string& Text) {
        return TLogCapture::Instance().Contains(Level, Text);
    }
    // The text of the run's end: the exception message, "" when the run finished.
    static std::string RunToEnd(TCustomFFmpeg& Engine) {
        // The test expects Start(false) to return nullptr and the engine to be terminated right
        // after. The exception message is returned before Finished is checked, because a run that
        // failed is not finished.
        EXPECT_EQ(Engine.Start(false), nullptr);
        EXPECT_TRUE(Engine.Terminated());
        if (Engine.HadException()) return Engine.ExceptionMessage();
        EXPECT_TRUE(Engine.Finished());
        return "";
    }

    // Each test's output and probe files go here, through File and Path.
    ScratchDir Scratch;
};

// One output kind of the program, with the options that choose its encoders.
struct TOutputCase {
    const char* Name;
    const char* File;
    std::vector<std::pair<const char*, const char*>> Options;
    std::vector<std::string> Probed; // what ffprobe must read back, "type:codec"
    // When false, no video mapping line is expected and audio becomes output stream #0.0.
    bool HasVideo;
};

// For each output kind, opens the title and applies the options, then runs the whole transcode
// through RunToEnd. It then checks the mapping log and what ffprobe reads back from the written
// file.
TEST_F(TranscodeSetupTest, TitlesAreMappedAndHeadersWrittenForEveryOutputKind) {
    // A Probed entry may hold one "%s", which is filled with the title's "WIDTHxHEIGHT". Entries
    // without it pass through StrFormat unchanged.
    const std::vector<TOutputCase> cases = {
        // The muxer writes the tracks with the header when asked to ("empty_moov"), so the header
        // alone shows what the setup gave it.
        {"H.264/AAC MP4",
         "title.mp4",
         {{"vcodec", "libx264"}, {"acodec", "aac"}, {"b", "800k"}, {"movflags", "+empty_moov"}},
         // The title's chapters follow in a text track.
         {"video:h264:%s", "audio:aac", "data:bin_data"},
         true},
        {"MPEG-4/MP3 AVI",
         "title.avi",
         {{"vcodec", "mpeg4"}, {"acodec", "libmp3lame"}},
         {"video:mpeg4:%s", "audio:mp3"},
         true},
        {"WAV", "title.wav", {}, {"audio:pcm_s16le"}, false},
        {"scaled MPEG-4 AVI with a filter chain",
         "scaled.avi",
         {{"vcodec", "mpeg4"}, {"acodec", "mp2"}, {"s", "352x288"}, {"vf", "hflip"}},
         {"video:mpeg4:352x288", "audio:mp2"},
         true},
    };
    const TManifestTitle& title = TitleWithAudio();
    for (const TOutputCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Clearing the capture keeps the previous case's mapping lines from satisfying this case's
        // checks.
        TLogCapture::Instance().Clear();
        TSetupEngine engine;
        ASSERT_TRUE(engine.OpenInputFile(Address(title))) << engine.LastError();
        // These input indices go into the expected mapping lines below.
        const int video = InputStreamOf(engine, AVMEDIA_TYPE_VIDEO);
        const int audio = InputStreamOf(engine, AVMEDIA_TYPE_AUDIO);
        ASSERT_GE(video, 0);
        ASSERT_GE(audio, 0);
        // Options set here, between opening the input and opening the output, choose the output's
        // codecs, size, filters and muxer flags.
        for (const auto& [name, value] : c.Options)
            engine.SetOption(name, value);
        const std::string path = Scratch.File(c.File);
        // OpenOutputFile returns 1 on success in every test here.
        ASSERT_EQ(engine.OpenOutputFile(path, false), 1) << engine.LastError();

        EXPECT_EQ(RunToEnd(engine), "");
        EXPECT_TRUE(Logged(llVerbose, "Stream mapping:"));
        // out counts output stream indices: video, when present, takes #0.0 and audio takes the
        // next one. With video at input 0 and audio at input 1 the lines read "#0.0 -> #0.0
        // (Video)" and "#0.1 -> #0.1 (Audio)". For WAV, audio is "#0.1 -> #0.0".
        int out = 0;
        if (c.HasVideo) {
            EXPECT_TRUE(
                Logged(llVerbose, runtime::StrFormat("  Stream #0.%d -> #0.%d (Video)", video, out++)));
        }
        EXPECT_TRUE(Logged(llVerbose, runtime::StrFormat("  Stream #0.%d -> #0.%d (Audio)", audio, out)));
        // The header (and the trailer of a run that ended) make a file the real ffprobe reads.
        ASSERT_TRUE(std::filesystem::exists(path));
        // For a title of 720x576, "video:h264:%s" becomes "video:h264:720x576", while "audio:aac"
        // stays as it is.
        std::vector<std::string> expected;
        for (const std::string& stream : c.Probed)
            expected.push_back(runtime::StrFormat(
                stream.c_str(), runtime::StrFormat("%dx%d", title.Width, title.Height).c_str()));
        EXPECT_EQ(ProbeStreams(path, Scratch.Path()), expected);
        // After a finished run the engine has closed every file, so both counts are 0.
        EXPECT_EQ(engine.OutputFileCount(), 0);
        EXPECT_EQ(engine.InputFileCount(), 0);
    }
}

// TranscodeSetup is called directly here instead of Start, and CopyPackets then moves the title's
// packets without decoding.
TEST_F(TranscodeSetupTest, StreamCopyIntoAProgramStreamWritesTheTitlesPackets) {
    const TManifestTitle& title = TitleWithAudio();
    TSetupEngine engine;
    ASSERT_TRUE(engine.OpenInputFile(Address(title))) << engine.LastError();
    engine.SetOption("vcodec", "copy");
    engine.SetOption("acodec", "copy");
    const std::string path = Scratch.File("title.mpg");
    ASSERT_EQ(engine.OpenOutputFile(path, false), 1) << engine.LastError();
    engine.TranscodeSetup();

    // With two output streams, video is expected at index 0 and audio at 1.
    ASSERT_EQ(engine.Session().OutputStreams.size(), 2u);
    const TOutputStream& v = *engine.Session().OutputStreams[0];
    const TOutputStream& a = *engine.Session().OutputStreams[1];
    // Copy needs neither encoding nor decoding, and the output parameters keep the input's codec
    // and picture size.
    EXPECT_TRUE(v.StreamCopy);
    EXPECT_FALSE(v.EncodingNeeded);
    EXPECT_FALSE(v.SourceIst->DecodingNeeded);
    EXPECT_EQ(v.St->codecpar->codec_id, v.SourceIst->St->codecpar->codec_id);
    EXPECT_EQ(v.St->codecpar->width, title.Width);
    EXPECT_EQ(v.St->codecpar->height, title.Height);
    EXPECT_EQ(a.St->codecpar->codec_id, a.SourceIst->St->codecpar->codec_id);
    EXPECT_EQ(a.St->codecpar->sample_rate, title.Audio[0].Rate);
    // For an AC-3 copy the test expects block_align of 0 on the output parameters.
    if (a.St->codecpar->codec_id == AV_CODEC_ID_AC3) {
        EXPECT_EQ(a.St->codecpar->block_align, 0);
    }
    EXPECT_TRUE(Logged(llVerbose, "Stream mapping:"));

    // The packet limit must lie above the title's packet count, because the check at the end
    // expects every video frame to be written.
    const int written = engine.CopyPackets(1000000, [](const TOutputStream&) {});
    EXPECT_GT(written, 0);
    // The run is ended, cleaned up and closed before the file is probed, so ffprobe reads a
    // complete file.
    engine.TranscodeEnd();
    engine.TranscodeCleanup();
    engine.CloseAll();

    const std::vector<std::string> probed = ProbeStreams(path, Scratch.Path());
    ASSERT_EQ(probed.size(), 2u);
    EXPECT_EQ(probed[0], runtime::StrFormat("video:mpeg2video:%dx%d", title.Width, title.Height));
    EXPECT_EQ(probed[1], "audio:" + title.Audio[0].Codec);
    // Each video frame of the title is expected as exactly one packet in stream 0.
    EXPECT_EQ(ProbePacketCount(path, 0, Scratch.Path()), title.Frames);
}

// Runs a copy twice, once with video and audio and once with audio only, and records every
// ProgressEntry call.
TEST_F(TranscodeSetupTest, ProgressReportsRiseWithTheWrittenPackets) {
    const TManifestTitle& title = TitleWithAudio();
    for (const bool audioOnly : {false, true}) {
        SCOPED_TRACE(audioOnly ? "audio only" : "video and audio");
        TSetupEngine engine;
        ASSERT_TRUE(engine.OpenInputFile(Address(title))) << engine.LastError();
        // ExpectedDuration is known as soon as the input is open; every report's Total must equal
        // it.
        const int64_t expected = engine.ExpectedDuration;
        ASSERT_GT(expected, 0);
        // "vn" drops the video stream, so only audio is written, into an .ac3 file.
        if (audioOnly) engine.SetOption("vn", "1");
        engine.SetOption("vcodec", "copy");
        engine.SetOption("acodec", "copy");
        ASSERT_EQ(engine.OpenOutputFile(Scratch.File(audioOnly ? "a.ac3" : "av.mpg"), false), 1)
            << engine.LastError();
        struct TEntry {
            int32_t File, Frame, Fps;
            float Quality;
            int64_t Size, Duration, Total;
        };
        std::vector<TEntry> entries;
        // Records every argument except the unnamed float, and checks that Sender is this engine.
        engine.ProgressEntry = [&](TCustomFFmpeg* Sender, int32_t File, int32_t Frame, int32_t Fps,
                                   float Quality, float, int64_t Size, int64_t Duration, int64_t Total) {
            EXPECT_EQ(Sender, &engine);
            entries.push_back({File, Frame, Fps, Quality, Size, Duration, Total});
        };
        engine.TranscodeSetup();
        // Before a packet is written the reports of a video task say nothing; an audio-only one reports.
        engine.PrintReport(false, 0);
        EXPECT_EQ(entries.size(), audioOnly ? 1u : 0u);
        // Cleared so the checks below see only the reports from the copy and the final one.
        entries.clear();
        int n = 0;
        // Reports once every 40 written packets. For example, 400 packets give 10 reports, plus
        // the final one from TranscodeEnd.
        engine.CopyPackets(1000000, [&](const TOutputStream&) {
            if (++n % 40 == 0) engine.PrintReport(false, 0);
        });
        engine.TranscodeEnd(); // the last report
        engine.TranscodeCleanup();
        // At least three entries are needed so that one middle entry exists for the rising checks.
        ASSERT_GE(entries.size(), 3u);
        for (size_t i = 0; i < entries.size(); ++i) {
            const TEntry& e = entries[i];
            EXPECT_EQ(e.Total, expected);
            // Audio-only reports carry -1 for frame, fps and quality.
            if (audioOnly) {
                EXPECT_EQ(e.Frame, -1);
                EXPECT_EQ(e.Fps, -1);
                EXPECT_EQ(e.Quality, -1.0f);
            } else {
                EXPECT_GE(e.Frame, 1);
                EXPECT_EQ(e.Quality, -1.0f); // stream copy has no quantizer
            }
            // Only middle entries are compared with their predecessor; the final report is left
            // out, so it may repeat the previous duration. Duration must strictly rise and size
            // must not fall.
            if (i > 0 && i + 1 < entries.size()) {
                EXPECT_GT(e.Duration, entries[i - 1].Duration);
                EXPECT_GE(e.Size, entries[i - 1].Size);
            }
        }
        // The final report has File -1, the marker the interval test uses to tell the last report
        // from the others.
        EXPECT_EQ(entries.back().File, -1);
        EXPECT_GT(entries.back().Size, entries.front().Size);
        // The whole title was written: the last duration is its length.
        EXPECT_NEAR(static_cast<double>(entries.back().Duration) / 1e6, title.Length, 0.5);
        if (!audioOnly) {
            EXPECT_EQ(entries.back().Frame, title.Frames);
        }
    }
}

// Checks that ProgressInterval alone decides whether ReportProgress produces an entry, while the
// final report always comes.
TEST_F(TranscodeSetupTest, ProgressEntriesFollowTheConfiguredInterval) {
    const TManifestTitle& title = TitleWithAudio();
    struct TCase {
        int64_t Interval;
        bool EveryPacket;
    };
    // No time is measured: an interval below zero has always passed, an hour never within this run.
    for (const TCase c : {TCase{-1, true}, TCase{3600LL * 1000000, false}}) {
        SCOPED_TRACE(c.Interval);
        TSetupEngine engine;
        // Set before the input is opened.
        engine.ProgressInterval = c.Interval;
        ASSERT_TRUE(engine.OpenInputFile(Address(title))) << engine.LastError();
        engine.SetOption("vn", "1");
        engine.SetOption("acodec", "copy");
        ASSERT_EQ(engine.OpenOutputFile(Scratch.File("interval.ac3"), false), 1) << engine.LastError();
        // Entries with File -1 count as the final report; all others count as reports during the
        // run.
        int during = 0, last = 0;
        engine.ProgressEntry = [&](TCustomFFmpeg*, int32_t File, int32_t, int32_t, float, float, int64_t,
                                   int64_t, int64_t) { ++(File == -1 ? last : during); };
        engine.TranscodeSetup();
        // ReportProgress(0) is called after each written packet. With interval -1 that makes one
        // entry per packet, so 500 packets give during 500; with an hour, none.
        const int written =
            engine.CopyPackets(1000000, [&](const TOutputStream&) { engine.ReportProgress(0); });
        ASSERT_GT(written, 0);
        engine.TranscodeEnd();
        engine.TranscodeCleanup();
        EXPECT_EQ(during, c.EveryPacket ? written : 0);
        // Exactly one final report comes from TranscodeEnd, whatever the interval.
        EXPECT_EQ(last, 1);
    }
}

// With no ProgressEntry set, the reports and the summary go to the log as text lines.
TEST_F(TranscodeSetupTest, ReportLinesAndTheSizeSummaryWithoutAProgressEntry) {
    TSetupEngine engine;
    ASSERT_TRUE(engine.OpenInputFile(Address(TitleWithAudio()))) << engine.LastError();
    engine.SetOption("vcodec", "copy");
    engine.SetOption("acodec", "copy");
    ASSERT_EQ(engine.OpenOutputFile(Scratch.File("lines.mpg"), false), 1) << engine.LastError();
    engine.TranscodeSetup();
    // Only 50 packets are copied; the report lines do not need the whole title.
    engine.CopyPackets(50, [](const TOutputStream&) {});
    // Cleared after the copy, so only the forced report, the final report and the size summary are
    // collected.
    TLogCapture::Instance().Clear();
    engine.PrintReport(false, 0);
    engine.TranscodeEnd();
    engine.TranscodeCleanup();
    std::vector<std::string> lines;
    // Only verbose lines are kept: the report from PrintReport, the last report from TranscodeEnd
    // and the summary, in that order.
    for (const TLogLine& line : TLogCapture::Instance().Lines())
        if (line.Level == llVerbose) lines.push_back(line.Text);
    ASSERT_EQ(lines.size(), 3u);
    // rfind with position 0 is a prefix test: it returns 0 only when the line starts with
    // "frame=".
    EXPECT_EQ(lines[0].rfind("frame=", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("q=-1.0 size="), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(" L"), std::string::npos) << lines[1]; // the last report
    EXPECT_EQ(lines[2].rfind("video:", 0), 0u) << lines[2];
    EXPECT_NE(lines[2].find("muxing overhead "), std::string::npos);
    // The summary ends with the overhead percentage followed by "\r\n".
    EXPECT_EQ(lines[2].substr(lines[2].size() - 3), "%\r\n");
}

TEST_F(TranscodeSetupTest, AScaledFilterChainDeliversPicturesOfTheOutputSize) {
    const TManifestTitle& title = TitleWithAudio();
    TSetupEngine engine;
    ASSERT_TRUE(engine.OpenInputFile(Address(title))) << engine.LastError();
    engine.SetOption("vcodec", "mpeg4");
    engine.SetOption("s", "352x288");
    engine.SetOption("vf", "hflip");
    engine.SetOption("an", "1");
    ASSERT_EQ(engine.OpenOutputFile(Scratch.File("scaled.avi"), false), 1) << engine.LastError();
    // Scaling to 352x288 together with the "vf" text makes setup build a filter graph, whose
    // source and sink are kept on the input stream.
    engine.TranscodeSetup();
    ASSERT_EQ(engine.Session().OutputStreams.size(), 1u);
    TOutputStream& ost = *engine.Session().OutputStreams[0];
    TInputStream& ist = *ost.SourceIst;
    ASSERT_NE(ost.FilterGraph, nullptr);
    ASSERT_NE(ist.InputVideoFilter, nullptr);
    ASSERT_NE(ist.OutputVideoFilter, nullptr);
    EXPECT_EQ(ost.Codec->width, 352);
    EXPECT_EQ(ost.Codec->height, 288);
    // buffer -> scale -> the text's filter -> sink, in that order of links.
    const AVFilterContext* f = ist.InputVideoFilter;
    std::vector<std::string> chain;
    // Walks from the buffer source along each filter's first output link to its destination, until
    // a filter has no linked output, which is the sink.
    while (f) {
        chain.push_back(f->filter->name);
        f = f->nb_outputs > 0 && f->outputs[0] ? f->outputs[0]->dst : nullptr;
    }
    // Four is the least: buffer, scale, hflip and the sink. Other filters may sit between them,
    // which is why hflip is searched for rather than indexed.
    ASSERT_GE(chain.size(), 4u);
    EXPECT_EQ(chain.front(), "buffer");
    EXPECT_EQ(chain[1], "scale");
    EXPECT_NE(std::find(chain.begin(), chain.end(), "hflip"), chain.end());
    EXPECT_EQ(chain.back(), "buffersink");

    // A real decoded picture of the title comes out of the sink scaled, in the encoder's format.
    ASSERT_TRUE(ist.DecoderOpened);
    // Decoding runs by hand here, with the engine's own opened decoder and filter ends.
    AVFormatContext* ic = engine.InputFile(0);
    AVPacket* pkt = FF.av_packet_alloc();
    AVFrame* decoded = FF.av_frame_alloc();
    AVFrame* filtered = FF.av_frame_alloc();
    int got = 0;
    // timeBase starts at {0,1}, so the checks below show that GetFilteredVideoFrame set it.
    AVRational timeBase{0, 1};
    // Reads packets until one filtered picture comes out. Packets of other streams are only
    // released.
    while (got == 0 && FF.av_read_frame(ic, pkt) >= 0) {
        if (pkt->stream_index == ist.StIndex && FF.avcodec_send_packet(ist.DecCtx.get(), pkt) >= 0) {
            while (FF.avcodec_receive_frame(ist.DecCtx.get(), decoded) >= 0) {
                // Each decoded picture goes into the graph with pts 0.
                decoded->pts = 0;
                ASSERT_GE(FF.av_buffersrc_add_frame(ist.InputVideoFilter, decoded), 0);
                // A return of 1 means a picture came out of the sink into filtered.
                if (GetFilteredVideoFrame(ist.OutputVideoFilter, filtered, timeBase) == 1) got = 1;
            }
        }
        // Each packet is unreferenced so av_read_frame can refill the same packet.
        FF.av_packet_unref(pkt);
    }
    ASSERT_EQ(got, 1);
    EXPECT_EQ(filtered->width, 352);
    EXPECT_EQ(filtered->height, 288);
    EXPECT_EQ(filtered->format, ost.Codec->pix_fmt);
    // The sink's time base is expected to be 1/1000000, i.e. microseconds.
    EXPECT_EQ(timeBase.num, 1);
    EXPECT_EQ(timeBase.den, 1000000);
    FF.av_frame_free(&filtered);
    FF.av_frame_free(&decoded);
    FF.av_packet_free(&pkt);
    engine.TranscodeEnd();
    engine.TranscodeCleanup();
}

// A setup failure: its options, what to do to the output streams before the run, the message.
struct TFailureCase {
    const char* Name;
    std::vector<std::pair<std::string, std::string>> Options;
    // Runs after OpenOutputFile and before the run; it may be null.
    std::function<void(TSetupEngine&)> Prepare;
    std::string Message;
    // When true, the message must also be logged at error level; every case checks it at llQuiet.
    bool LoggedAsError;
};

TEST_F(TranscodeSetupTest, SetupFailuresEndTheRunWithTheirMessageAndLeaveNothingBehind) {
    // A directory of its own in which no pass log exists, so the second-pass case finds none.
    ScratchDir passLogs;
    const std::vector<TFailureCase> cases = {
        {"map to a stream the title lacks",
         {{"vcodec", "mpeg4"}, {"map", "0:9"}, {"map", "0:0"}},
         nullptr,
         "Could not find input stream #0.9",
         false},
        {"sync stream the title lacks",
         {{"vcodec", "mpeg4"}, {"map", "0:0:0:7"}, {"map", "0:1"}},
         nullptr,
         "Could not find sync stream #0.7",
         false},
        {"more maps than output streams",
         {{"vcodec", "mpeg4"}, {"map", "0:0"}, {"map", "0:0"}, {"map", "0:0"}},
         nullptr,
         "Number of stream maps must match number of output streams",
         false},
        {"audio mapped onto video",
         {{"vcodec", "mpeg4"}, {"map", "0:1"}, {"map", "0:0"}},
         nullptr,
         "Codec type mismatch for mapping #0.1 (Audio) -> #0.0 (Video)",
         false},
        {"encoder missing at setup",
         {{"vcodec", "mpeg4"}},
         [](TSetupEngine& e) {
             // Clearing the chosen codec and giving the stream a codec id with no encoder makes
             // setup search for an encoder and fail. The expected message carries the id's numeric
             // value.
             e.FFiles.OutputCodecs.at(0) = nullptr;
             e.OutputStreams(0).at(0)->EncCtx->codec_id = AV_CODEC_ID_VP6; // a codec without encoder
         },
         runtime::StrFormat("Encoder (codec id %d) not found for output stream #0.0 (Video)",
                            AV_CODEC_ID_VP6),
         true},
        {"sample format the encoder does not support",
         {{"vcodec", "mpeg4"}, {"acodec", "pcm_s16le"}},
         [](TSetupEngine& e) { e.OutputStreams(0).at(1)->EncCtx->sample_fmt = AV_SAMPLE_FMT_DBL; },
         "Error while opening encoder for output stream #0.1 (Audio) - maybe incorrect parameters such as "
         "bit_rate, "
         "rate, width or height. Please check error log message to find out more detail information.",
         true},
        {"audio copy with a volume",
         {{"vcodec", "mpeg4"}, {"acodec", "copy"}, {"vol", "512"}},
         nullptr,
         "-acodec copy and -vol are incompatible (frames are not decoded)",
         false},
        {"video copy with the preview",
         {{"vcodec", "copy"}, {"acodec", "mp2"}},
         [](TSetupEngine& e) { e.SetPreviewFlags(1); },
         "-vcodec copy and PostHooks are incompatible (frames are not decoded)",
         false},
        {"video copy with a video hook",
         {{"vcodec", "copy"}, {"acodec", "mp2"}},
         [](TSetupEngine& e) {
             // Any video hook that is set, even one that does nothing, is enough to refuse video
             // copy.
             e.VideoOutputHookEntry = [](TCustomFFmpeg*, TBitmap*, bool*, bool*, int64_t, int32_t) {};
         },
         "-vcodec copy and VideoHook are incompatible (frames are not decoded)",
         false},
        {"unknown filter in the chain",
         {{"vcodec", "mpeg4"}, {"vf", "nosuchfilter"}},
         nullptr,
         "Error opening filters: " + ErrorMessage(AVERROR(EINVAL)),
         false},
        {"second pass without the first pass's log",
         {{"vcodec", "mpeg4"}, {"pass", "2"}, {"passlogfile", passLogs.File("run")}},
         nullptr,
         "Cannot read file: Error reading log file \"" + passLogs.File("run") +
             "-0.log\" for pass-2 encoding",
         false},
    };
    const TManifestTitle& title = TitleWithAudio();
    for (const TFailureCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TLogCapture::Instance().Clear();
        TSetupEngine engine;
        ASSERT_TRUE(engine.OpenInputFile(Address(title))) << engine.LastError();
        // The case maps use fixed indices, so the title must have video at 0 and audio at 1.
        ASSERT_EQ(InputStreamOf(engine, AVMEDIA_TYPE_VIDEO), 0);
        ASSERT_EQ(InputStreamOf(engine, AVMEDIA_TYPE_AUDIO), 1);
        for (const auto& [name, value] : c.Options)
            engine.SetOption(name, value);
        const std::string path = Scratch.File("failed.avi");
        ASSERT_EQ(engine.OpenOutputFile(path, false), 1) << engine.LastError();
        // Prepare changes the opened output's state before Start, so the failure arises during
        // setup.
        if (c.Prepare) c.Prepare(engine);
        const std::string& expected = c.Message;
        // The run's exception message must equal the case's message exactly.
        EXPECT_EQ(RunToEnd(engine), expected);
        EXPECT_FALSE(engine.Finished());
        EXPECT_TRUE(Logged(llQuiet, expected));
        if (c.LoggedAsError) {
            EXPECT_TRUE(Logged(llError, expected));
        }
        // Nothing of the run stays: files closed, the empty output removed.
        EXPECT_EQ(engine.OutputFileCount(), 0);
        EXPECT_EQ(engine.InputFileCount(), 0);
        // After a failed setup the engine holds no transcoder.
        EXPECT_EQ(engine.FTranscoder, nullptr); // the stream tables went with the session
        // The file made by OpenOutputFile must have been removed.
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

// Pass 1 writes encoder statistics to the log file; pass 2 must open its encoder with that log as
// stats_in.
TEST_F(TranscodeSetupTest, TwoPassEncodingWritesTheLogAndReadsItInTheSecondPass) {
    const TManifestTitle& title = TitleWithAudio();
    const std::string prefix = Scratch.File("twopass");
    // The log name is the prefix plus "-0.log", the same form the failure case expects for pass 2.
    const std::string log = prefix + "-0.log";
    {
        TSetupEngine engine;
        ASSERT_TRUE(engine.OpenInputFile(Address(title))) << engine.LastError();
        engine.SetOption("vcodec", "mpeg4");
        engine.SetOption("an", "1");
        engine.SetOption("b", "8M"); // a first pass of a few frames needs room for their headers
        engine.SetOption("pass", "1");
        engine.SetOption("passlogfile", prefix);
        ASSERT_EQ(engine.OpenOutputFile(Scratch.File("pass1.avi"), false), 1) << engine.LastError();
        engine.TranscodeSetup();
        TOutputStream& ost = *engine.Session().OutputStreams.at(0);
        // Pass 1 gives the stream an open log file, and the loop below writes the encoder's
        // statistics into it.
        ASSERT_NE(ost.LogFile, nullptr);
        ASSERT_TRUE(ost.EncoderOpened);
        // Real frames through the opened first-pass encoder, its statistics into the log as the video
        // path writes them.
        AVCodecContext* enc = ost.Codec;
        AVFrame* frame = FF.av_frame_alloc();
        // A frame in the encoder's own pixel format and size, so it can be sent without
        // conversion.
        frame->format = enc->pix_fmt;
        frame->width = enc->width;
        frame->height = enc->height;
        ASSERT_GE(FF.av_frame_get_buffer(frame, 0), 0);
        AVPacket* pkt = FF.av_packet_alloc();
        // Sends five black frames with pts 0 to 4; at i = 5 it sends null to drain the encoder, so
        // every packet and its statistics come out.
        for (int i = 0; i <= 5; ++i) {
            if (i < 5) {
                ASSERT_GE(FF.av_frame_make_writable(frame), 0);
                // av_image_fill_black takes ptrdiff_t line sizes, so the frame's int linesizes are
                // copied into a four-entry array.
                const ptrdiff_t lines[4] = {frame->linesize[0], frame->linesize[1], frame->linesize[2], 0};
                FF.av_image_fill_black(frame->data, lines, enc->pix_fmt, AVCOL_RANGE_MPEG, enc->width,
                                       enc->height);
                frame->pts = i;
            }
            ASSERT_GE(FF.avcodec_send_frame(enc, i < 5 ? frame : nullptr), 0);
            while (FF.avcodec_receive_packet(enc, pkt) >= 0) {
                // After each packet, the statistics the encoder has in stats_out are appended to
                // the log.
                if (enc->stats_out) std::fputs(enc->stats_out, ost.LogFile.get());
                FF.av_packet_unref(pkt);
            }
        }
        FF.av_packet_free(&pkt);
        FF.av_frame_free(&frame);
        engine.TranscodeEnd();
        engine.TranscodeCleanup();
        // After cleanup the log pointer is reset, so the file is closed and complete before it is
        // read below.
        EXPECT_EQ(ost.LogFile, nullptr); // closed
    }
    ASSERT_TRUE(std::filesystem::exists(log));
    std::ifstream in(log);
    // Reads the whole log into one string for the comparison in pass 2.
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(written.empty());

    TSetupEngine engine;
    ASSERT_TRUE(engine.OpenInputFile(Address(title))) << engine.LastError();
    engine.SetOption("vcodec", "mpeg4");
    engine.SetOption("an", "1");
    engine.SetOption("b", "8M");
    engine.SetOption("pass", "2");
    engine.SetOption("passlogfile", prefix);
    ASSERT_EQ(engine.OpenOutputFile(Scratch.File("pass2.avi"), false), 1) << engine.LastError();
    engine.TranscodeSetup(); // the encoder opens with the first pass's statistics
    const TOutputStream& ost = *engine.Session().OutputStreams.at(0);
    EXPECT_TRUE(ost.EncoderOpened);
    // Pass 2 opens no log file for writing.
    EXPECT_EQ(ost.LogFile, nullptr);
    ASSERT_NE(ost.Codec->stats_in, nullptr);
    // The encoder splits its statistics in place while it reads them: the first entry is the log's.
    EXPECT_EQ(std::string(ost.Codec->stats_in), written.substr(0, written.find(';')));
    engine.TranscodeEnd();
    engine.TranscodeCleanup();
}

} // namespace

namespace {

// Encodes the title set's picture subtitles as DVB subtitles into MPEG-TS, then checks the spacing
// of the written packets against each subtitle's display time.
TEST_F(TranscodeSetupTest, DVBSubtitlesAreDrawnAndClearedByTwoPackets) {
    // The title set's own program stream carries the DVD's picture subtitles as a stream.
    const std::string vob = SampleDVDFolder() + "VIDEO_TS/VTS_01_1.VOB";
    TSetupEngine engine;
    ASSERT_TRUE(engine.OpenInputFile(vob)) << engine.LastError();
    ASSERT_GE(InputStreamOf(engine, AVMEDIA_TYPE_SUBTITLE), 0);
    engine.SetOption("vn", "1");
    engine.SetOption("an", "1");
    // Video and audio are dropped, so the only output stream is the subtitle stream.
    engine.SetOption("scodec", "dvbsub");
    const std::string path = Scratch.File("subtitles.ts");
    ASSERT_EQ(engine.OpenOutputFile(path, false), 1) << engine.LastError();
    engine.TranscodeSetup();
    ASSERT_EQ(engine.Session().OutputStreams.size(), 1u);
    TOutputStream& ost = *engine.Session().OutputStreams[0];
    TInputStream& ist = *ost.SourceIst;
    std::vector<int64_t> shown; // display time of each subtitle, milliseconds
    AVFormatContext* ic = engine.InputFile(0);
    AVPacket* pkt = FF.av_packet_alloc();
    while (FF.av_read_frame(ic, pkt) >= 0) {
        AVSubtitle sub{};
        int got = 0;
        // Each decoded subtitle with at least one rectangle is encoded through DoSubtitleOut with
        // its packet's pts. Subtitles without rectangles are only freed.
        if (pkt->stream_index == ist.StIndex &&
            FF.avcodec_decode_subtitle2(ist.DecCtx.get(), &sub, &got, pkt) >= 0 && got) {
            if (sub.num_rects > 0) {
                engine.DoSubtitleOut(engine.OutputFile(0), ost, ist, &sub, pkt->pts);
                // end_display_time is in milliseconds from the subtitle's start.
                shown.push_back(sub.end_display_time);
            }
            FF.avsubtitle_free(&sub);
        }
        FF.av_packet_unref(pkt);
    }
    FF.av_packet_free(&pkt);
    engine.TranscodeEnd();
    engine.TranscodeCleanup();
    engine.CloseAll();
    ASSERT_FALSE(shown.empty());

    // Read back: two packets per subtitle, the second 90 ticks of the 90 kHz clock per millisecond later.
    TInputContext out = OpenTestInput(path);
    // OpenTestInput returns null when the written file cannot be opened.
    ASSERT_NE(out, nullptr);
    std::vector<int64_t> times;
    AVPacket* back = FF.av_packet_alloc();
    while (FF.av_read_frame(out.get(), back) >= 0) {
        if (out->streams[back->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE)
            times.push_back(
                FF.av_rescale_q(back->pts, out->streams[back->stream_index]->time_base, {1, 90000}));
        FF.av_packet_unref(back);
    }
    FF.av_packet_free(&back);
    // Two packets per subtitle: the first draws it and the second clears it.
    ASSERT_EQ(times.size(), 2 * shown.size());
    for (size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GT(shown[i], 0);
        // For example, a subtitle shown for 2000 ms gives two packets 180000 ticks apart.
        EXPECT_EQ(times[2 * i + 1] - times[2 * i], 90 * shown[i]);
    }
}

} // namespace
