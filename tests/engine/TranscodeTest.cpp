// Whole runs of the engine on the sample DVD: every title into the main output formats, joined
// titles, a title's subtitle drawn onto its pictures, deinterlacing, no audio, a stopped run and a
// title whose VOB is cut short. The outputs are checked with ffprobe and by decoding their pictures.

#include "DVDAddress.h"
#include "EngineTestSupport.h"
#include "dvd/DVDPlugIn.h"
#include "support/SampleManifest.h"
#include "support/TestPaths.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

using namespace testsupport;

namespace {

// What ffprobe finds in a file: its streams with their packets' times.
struct TProbeStream {
    std::string Type;
    std::string Codec;
    int Packets = 0;
    // Start and End begin at opposite extremes so that the first timed packet replaces both
    // through min and max. A stream that has no timed packet keeps them, and its End - Start is
    // then hugely negative.
    double Start = 1e300;
    double End = -1e300;
    // DtsBackwards is set once any packet's dts falls below the previous packet's dts in the same
    // stream. LastDts starts so low that the first packet can never set it.
    bool DtsBackwards = false;
    double LastDts = -1e300;
};
struct TProbe {
    bool Ok = false;
    double Duration = 0;
    std::map<int, TProbeStream> Streams;
    // std::map iterates in index order, so this returns the lowest-numbered stream of that type,
    // or nullptr if there is none.
    const TProbeStream* Find(const std::string& Type) const {
        for (const auto& [index, stream] : Streams)
            if (stream.Type == Type) return &stream;
        return nullptr;
    }
};

// Splits one compact ffprobe line at '|' into key=value pairs. Items without '=', such as the
// leading section name, are dropped, and a repeated key keeps its last value. The value is
// everything after the first '=', so "a=b=c" gives key "a" with value "b=c".
std::map<std::string, std::string> Fields(const std::string& Line) {
    std::map<std::string, std::string> fields;
    std::stringstream in(Line);
    std::string item;
    while (std::getline(in, item, '|')) {
        const size_t eq = item.find('=');
        if (eq != std::string::npos) fields[item.substr(0, eq)] = item.substr(eq + 1);
    }
    return fields;
}

// A missing, empty or "N/A" value gives Default, which is NaN unless a caller passes one, so
// callers can tell an absent time from zero with isnan. Any other text goes through strtod, which
// yields 0 when the text does not start with a number.
double Number(const std::map<std::string, std::string>& F, const std::string& Key, double Default = NAN) {
    const auto it = F.find(Key);
    if (it == F.end() || it->second.empty() || it->second == "N/A") return Default;
    return std::strtod(it->second.c_str(), nullptr);
}

// Reads ffprobe's compact output line by line: one stream line per stream, one packet line per
// packet and one format line holding the container duration.
TProbe Probe(const std::string& Path) {
    TProbe probe;
    // ffprobe's stderr is discarded, so a failure shows only through its exit status, which is
    // checked at pclose.
    const std::string command =
        "ffprobe -v error -show_entries stream=index,codec_type,codec_name:format=duration "
        "-show_entries packet=stream_index,pts_time,dts_time,duration_time -of compact '" +
        Path + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return probe;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        const std::string line = buffer;
        // The trailing CR/LF is cut off before splitting so the last field's value carries no
        // newline. A line made only of newlines gives npos + 1, which wraps to 0 and leaves an
        // empty string.
        const auto f = Fields(line.substr(0, line.find_last_not_of("\r\n") + 1));
        // rfind with position 0 can match only at the start, so this is a prefix test.
        if (line.rfind("stream|", 0) == 0) {
            // operator[] creates the entry when it is missing. Stream lines and packet lines for
            // the same index therefore fill the same record, whichever comes first.
            TProbeStream& s = probe.Streams[static_cast<int>(Number(f, "index", 0))];
            s.Type = f.count("codec_type") ? f.at("codec_type") : "";
            s.Codec = f.count("codec_name") ? f.at("codec_name") : "";
        } else if (line.rfind("packet|", 0) == 0) {
            TProbeStream& s = probe.Streams[static_cast<int>(Number(f, "stream_index", 0))];
            ++s.Packets;
            const double pts = Number(f, "pts_time"), dts = Number(f, "dts_time"),
                         duration = Number(f, "duration_time", 0);
            // The pts is preferred, and the dts is used only when the packet has no pts.
            const double t = std::isnan(pts) ? dts : pts;
            if (!std::isnan(t)) {
                s.Start = std::min(s.Start, t);
                // End is the latest time plus that packet's duration. For example, 25 packets of
                // 0.04 s starting at 0 give Start 0 and End 1.0.
                s.End = std::max(s.End, t + duration);
            }
            if (!std::isnan(dts)) {
                if (dts < s.LastDts) s.DtsBackwards = true;
                s.LastDts = dts;
            }
        } else if (line.rfind("format|", 0) == 0) {
            // Ok is raised only once a format section has been seen. Output without it counts as a
            // failed probe.
            probe.Duration = Number(f, "duration", 0);
            probe.Ok = true;
        }
    }
    // pclose is evaluated first, so the pipe is always closed. The result needs both a zero exit
    // status and a format section.
    probe.Ok = pclose(pipe) == 0 && probe.Ok;
    return probe;
}

// The luma plane of the first picture of a file at or after a time, decoded with the libraries.
std::vector<uint8_t> LumaAt(const std::string& Path, double Time, int& Width, int& Height) {
    // An empty result means failure at any step. Width and Height are written only when a picture
    // is found.
    std::vector<uint8_t> luma;
    TInputContext ic = OpenTestInput(Path);
    if (!ic) return luma;
    const int index = FF.av_find_best_stream(ic.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) return luma;
    AVStream* st = ic->streams[index];
    const AVCodec* codec = FF.avcodec_find_decoder(st->codecpar->codec_id);
    TCodecContextPtr dec(FF.avcodec_alloc_context3(codec));
    FF.avcodec_parameters_to_context(dec.get(), st->codecpar);
    if (FF.avcodec_open2(dec.get(), codec, nullptr) < 0) return luma;
    AVPacket* pkt = FF.av_packet_alloc();
    TFramePtr frame(FF.av_frame_alloc());
    // Once av_read_frame runs out, draining switches the loop from feeding packets to flushing
    // what the decoder still holds.
    bool done = false, draining = false;
    while (!done) {
        if (!draining) {
            if (FF.av_read_frame(ic.get(), pkt) < 0) {
                draining = true;
                // The null packet tells the decoder that input has ended, so its buffered frames
                // come out and the final receive reports EOF.
                FF.avcodec_send_packet(dec.get(), nullptr);
            } else if (pkt->stream_index == index) {
                FF.avcodec_send_packet(dec.get(), pkt);
                FF.av_packet_unref(pkt);
            } else {
                FF.av_packet_unref(pkt);
                // Packets of other streams are released and skipped without trying to receive, and
                // the loop reads the next packet.
                continue;
            }
        }
        int ret;
        // Receives until the decoder needs more input (EAGAIN) or is fully drained (EOF). Each
        // frame that is not wanted is unreferenced so the frame can be reused.
        while ((ret = FF.avcodec_receive_frame(dec.get(), frame.get())) >= 0) {
            // best_effort_timestamp is in the stream's time base. For example, a stamp of 90000 in
            // 1/90000 gives 1.0 s.
            const double t = frame->best_effort_timestamp * av_q2d(st->time_base);
            // The 1 ms slack lets a frame stamped a hair below the requested time still match.
            // Frames that are not YUV420P are passed over, and the search goes on to later ones.
            if (t + 0.001 >= Time && frame->format == AV_PIX_FMT_YUV420P) {
                Width = frame->width;
                Height = frame->height;
                // Rows are copied without the linesize padding, so the result is packed and holds
                // exactly width × height bytes.
                for (int y = 0; y < frame->height; ++y)
                    luma.insert(luma.end(), frame->data[0] + y * frame->linesize[0],
                                frame->data[0] + y * frame->linesize[0] + frame->width);
                done = true;
                break;
            }
            FF.av_frame_unref(frame.get());
        }
        // Ends once the drained decoder reports EOF. If no frame matched by then, the result stays
        // empty.
        if (draining && ret == AVERROR_EOF) break;
    }
    FF.av_packet_free(&pkt);
    return luma;
}

// Mean absolute difference of two luma planes over the rows from FromRow on.
double MeanDifference(const std::vector<uint8_t>& A, const std::vector<uint8_t>& B, int Width, int FromRow) {
    // A result of -1 marks planes that cannot be compared. It fails both the EXPECT_GT(..., 1.0)
    // and the EXPECT_EQ(..., 0.0) used below.
    if (A.size() != B.size() || A.empty()) return -1;
    double sum = 0;
    size_t n = 0;
    // Counting starts at row FromRow. For example, Width 720 and FromRow 288 start at byte 207360.
    for (size_t i = static_cast<size_t>(FromRow) * Width; i < A.size(); ++i, ++n)
        sum += std::abs(static_cast<int>(A[i]) - static_cast<int>(B[i]));
    // n is zero when FromRow lies at or beyond the last row, which also gives -1.
    return n ? sum / static_cast<double>(n) : -1;
}

class TranscodeTest : public TSampleDVDTest {
protected:
    // Titles are numbered from 1. at() throws for a number outside the manifest.
    static const TManifestTitle& Title(int Number) { return Manifest().Titles.at(Number - 1); }
    // To of 0 or less means the title's last chapter. AudioID is the first listed audio track, or
    // 0 when the title lists none.
    static dvd::TDVDAddress Address(const TManifestTitle& T, int From = 1, int To = 0) {
        dvd::TDVDAddress a;
        a.Source = SampleDVDFolder();
        a.Title = T.Number;
        a.FromChapter = From;
        a.ToChapter = To > 0 ? To : static_cast<int>(T.ChapterLengths.size());
        a.AudioID = T.Audio.empty() ? 0 : T.Audio[0].ID;
        return a;
    }
    // Adds the 1-based chapters From to To, both included. For example, chapters 3 to 12 add
    // entries 2 through 11 of ChapterLengths.
    static double RangeLength(const TManifestTitle& T, int From, int To) {
        double length = 0;
        for (int c = From; c <= To; ++c)
            length += T.ChapterLengths.at(c - 1);
        return length;
    }
    // Only the text "25" counts as 25 fps. Every other Fps string is taken as 30000/1001, about
    // 29.97.
    static double FrameRate(const TManifestTitle& T) { return T.Fps == "25" ? 25.0 : 30000.0 / 1001.0; }

    // Opens the inputs, sets the options, opens the output and runs the engine in this thread.
    static void Convert(TCustomFFmpeg& Engine, const std::vector<dvd::TDVDAddress>& Inputs,
                        const std::vector<std::pair<std::string, std::string>>& Options,
                        const std::string& Output) {
        // A failed ASSERT here returns only from Convert. Callers wrap Convert in
        // ASSERT_NO_FATAL_FAILURE so the test stops as well.
        for (const dvd::TDVDAddress& a : Inputs)
            ASSERT_TRUE(Engine.OpenInputFile(dvd::FormatDVDAddress(a))) << Engine.LastError();
        for (const auto& [name, value] : Options)
            Engine.SetOption(name, value);
        // The second argument is true for more than one input, which asks for a join. A count of
        // at least 1 is required.
        ASSERT_GT(Engine.OpenOutputFile(Output, Inputs.size() > 1), 0) << Engine.LastError();
        Engine.PrepareJoin();
        TWatchdog watchdog(std::chrono::seconds(120), "conversion of " + Output);
        // Start(false) runs the whole conversion in this thread, so it returns only when the run
        // is over, while the watchdog is still in scope.
        Engine.Start(false);
    }
};

struct TFormatCase {
    std::string Extension;
    std::vector<std::pair<std::string, std::string>> Options;
    std::string VideoCodec; // empty: audio only
    std::string AudioCodec;
};

// The function-local static is built once, on the first call, and every later call returns the
// same table.
const std::vector<TFormatCase>& FormatCases() {
    static const std::vector<TFormatCase> cases = {
        {"mp4", {{"vcodec", "libx264"}, {"acodec", "aac"}, {"b", "1200k"}}, "h264", "aac"},
        {"avi", {{"vcodec", "mpeg4"}, {"acodec", "libmp3lame"}}, "mpeg4", "mp3"},
        {"mpg", {{"vcodec", "mpeg2video"}, {"acodec", "mp2"}}, "mpeg2video", "mp2"},
        {"wav", {}, "", "pcm_s16le"},
    };
    return cases;
}

TEST_F(TranscodeTest, EveryTitleConvertsToEveryMainFormat) {
    ASSERT_EQ(Manifest().Titles.size(), 7u);
    for (const TManifestTitle& title : Manifest().Titles) {
        // The long title is converted over a chapter range, which also checks the range's length.
        const int from = title.ChapterLengths.size() > 10 ? 3 : 1;
        const int to = title.ChapterLengths.size() > 10 ? 12 : static_cast<int>(title.ChapterLengths.size());
        const double length = RangeLength(title, from, to);
        for (const TFormatCase& format : FormatCases()) {
            SCOPED_TRACE("title " + std::to_string(title.Number) + " to " + format.Extension);
            ScratchDir out;
            const std::string file = out.File("title." + format.Extension);
            TTestEngine engine;
            ASSERT_NO_FATAL_FAILURE(Convert(engine, {Address(title, from, to)}, format.Options, file));
            // A title without sound going into an audio-only format is the one case expected to
            // fail.
            if (title.Audio.empty() && format.VideoCodec.empty()) {
                // Nothing to write: the run fails with the reason and leaves no file.
                EXPECT_TRUE(engine.HadException());
                EXPECT_EQ(engine.ExceptionMessage(),
                          "Output file #0 does not contain any stream: the title has no sound to "
                          "make a sound file of; choose a video format, or a title with sound");
                EXPECT_FALSE(std::filesystem::exists(file));
                continue;
            }
            EXPECT_FALSE(engine.HadException()) << engine.ExceptionMessage();
            EXPECT_TRUE(engine.Finished());
            const TProbe probe = Probe(file);
            ASSERT_TRUE(probe.Ok);
            EXPECT_NEAR(probe.Duration, length, 0.5);
            const TProbeStream* video = probe.Find("video");
            const TProbeStream* audio = probe.Find("audio");
            if (!format.VideoCodec.empty()) {
                ASSERT_NE(video, nullptr);
                EXPECT_EQ(video->Codec, format.VideoCodec);
                // The first check compares the packet count with the span the packets cover, so no
                // pictures are missing or doubled. The second compares it with the chapter range.
                // For example, 10 s at 25 fps should give 250 ± 2 packets.
                EXPECT_NEAR(video->Packets, (video->End - video->Start) * FrameRate(title), 2.0);
                EXPECT_NEAR(video->Packets, length * FrameRate(title), 2.0);
            } else {
                EXPECT_EQ(video, nullptr);
            }
            if (title.Audio.empty()) {
                EXPECT_EQ(audio, nullptr);
            } else {
                ASSERT_NE(audio, nullptr);
                EXPECT_EQ(audio->Codec, format.AudioCodec);
                EXPECT_NEAR(audio->End - audio->Start, length, 0.5);
                if (video) {
                    // The sound and the pictures must end within 0.2 s of each other.
                    EXPECT_NEAR(audio->End, video->End, 0.2);
                }
            }
        }
    }
}

TEST_F(TranscodeTest, JoinedTitlesMakeOneContinuousFile) {
    const std::vector<int> titles = {1, 2, 4};
    std::vector<dvd::TDVDAddress> inputs;
    double total = 0;
    for (int n : titles) {
        inputs.push_back(Address(Title(n)));
        // The expected total adds each title's Length, unlike the other test, which adds chapter
        // lengths.
        total += Title(n).Length;
    }
    // Covers the MP4 and MPG rows of FormatCases.
    for (const TFormatCase& format : {FormatCases()[0], FormatCases()[2]}) {
        SCOPED_TRACE(format.Extension);
        ScratchDir out;
        const std::string file = out.File("joined." + format.Extension);
        TTestEngine engine;
        ASSERT_NO_FATAL_FAILURE(Convert(engine, inputs, format.Options, file));
        EXPECT_TRUE(engine.JoinMode());
        EXPECT_FALSE(engine.HadException()) << engine.ExceptionMessage();
        const TProbe probe = Probe(file);
        ASSERT_TRUE(probe.Ok);
        EXPECT_NEAR(probe.Duration, total, 1.0);
        // Besides the pictures and the sound an MP4 keeps the titles' chapters in a text track.
        std::map<int, TProbeStream> media = probe.Streams;
        // Data streams are removed before counting. This leaves exactly one video and one audio
        // stream, with at most one extra data stream in the full list.
        std::erase_if(media, [](const auto& Entry) { return Entry.second.Type == "data"; });
        ASSERT_EQ(media.size(), 2u);
        EXPECT_LE(probe.Streams.size(), 3u);
        for (const auto& [index, stream] : media) {
            SCOPED_TRACE(stream.Type);
            // The timestamps must keep increasing across every join.
            EXPECT_FALSE(stream.DtsBackwards);
            EXPECT_NEAR(stream.End - stream.Start, total, 1.0);
        }
        const TProbeStream* video = probe.Find("video");
        const TProbeStream* audio = probe.Find("audio");
        ASSERT_TRUE(video && audio);
        // Assumes all three joined titles run at 25 fps. The tolerance of 3 allows roughly one
        // frame per title.
        EXPECT_NEAR(video->Packets, total * 25, 3.0);
        EXPECT_NEAR(audio->End, video->End, 0.25);
    }
}

TEST_F(TranscodeTest, TheChosenSubtitleIsDrawnOntoThePicturesAtItsTimes) {
    const TManifestTitle& title = Title(1);
    ASSERT_FALSE(title.Subtitles.empty());
    ASSERT_FALSE(title.Subtitles[0].Cues.empty());
    const TManifestCue& cue = title.Subtitles[0].Cues[0];
    // Lossless pictures: what differs is the subtitle alone.
    const std::vector<std::pair<std::string, std::string>> options = {{"vcodec", "ffv1"}, {"an", "1"}};
    ScratchDir out;
    dvd::TDVDAddress plain = Address(title);
    dvd::TDVDAddress withSubtitle = plain;
    // The subtitle ID is the only difference between the two inputs.
    withSubtitle.SubtitleID = title.Subtitles[0].ID;
    TTestEngine a, b;
    ASSERT_NO_FATAL_FAILURE(Convert(a, {plain}, options, out.File("plain.mkv")));
    ASSERT_NO_FATAL_FAILURE(Convert(b, {withSubtitle}, options, out.File("subtitled.mkv")));
    ASSERT_FALSE(a.HadException()) << a.ExceptionMessage();
    ASSERT_FALSE(b.HadException()) << b.ExceptionMessage();

    int w = 0, h = 0;
    // Takes the middle of the first cue, well clear of its edges.
    const double shown = (cue.Start + cue.End) / 2;
    const auto plainShown = LumaAt(out.File("plain.mkv"), shown, w, h);
    // The second call overwrites w and h, which assumes both files have the same picture size.
    const auto subtitledShown = LumaAt(out.File("subtitled.mkv"), shown, w, h);
    ASSERT_FALSE(plainShown.empty());
    // The subtitle lies in the lower part of the picture and changes it there.
    EXPECT_GT(MeanDifference(plainShown, subtitledShown, w, h / 2), 1.0);

    // Outside every cue the pictures are the same: the middle of the longest gap between two cues.
    double hidden = -1, widest = 0;
    const auto& cues = title.Subtitles[0].Cues;
    // The k + 1 bound cannot underflow on an empty list. With one cue there is no gap, so widest
    // stays 0 and the assert after the loop fails.
    for (size_t k = 0; k + 1 < cues.size(); ++k)
        if (cues[k + 1].Start - cues[k].End > widest) {
            widest = cues[k + 1].Start - cues[k].End;
            hidden = (cues[k].End + cues[k + 1].Start) / 2;
        }
    ASSERT_GT(widest, 0.2) << "the title has a time without subtitle";
    const auto plainHidden = LumaAt(out.File("plain.mkv"), hidden, w, h);
    const auto subtitledHidden = LumaAt(out.File("subtitled.mkv"), hidden, w, h);
    // FFV1 is lossless, so outside the cues the planes must match exactly.
    EXPECT_EQ(MeanDifference(plainHidden, subtitledHidden, w, 0), 0.0);
}

TEST_F(TranscodeTest, ADeinterlacedTitleDiffersAndKeepsItsFrames) {
    const TManifestTitle& title = Title(2);
    const std::vector<std::pair<std::string, std::string>> options = {{"vcodec", "ffv1"}, {"an", "1"}};
    ScratchDir out;
    dvd::TDVDAddress plain = Address(title);
    dvd::TDVDAddress deinterlaced = plain;
    // Deinterlace is the only field that differs from the plain address.
    deinterlaced.Deinterlace = -1;
    TTestEngine a, b;
    ASSERT_NO_FATAL_FAILURE(Convert(a, {plain}, options, out.File("plain.mkv")));
    ASSERT_NO_FATAL_FAILURE(Convert(b, {deinterlaced}, options, out.File("deinterlaced.mkv")));
    ASSERT_FALSE(b.HadException()) << b.ExceptionMessage();
    const TProbe p = Probe(out.File("plain.mkv")), d = Probe(out.File("deinterlaced.mkv"));
    ASSERT_TRUE(p.Find("video") && d.Find("video"));
    // Deinterlacing must keep the frame count: both files have the same packet count, and it
    // equals the manifest's Frames.
    EXPECT_EQ(d.Find("video")->Packets, p.Find("video")->Packets);
    EXPECT_EQ(d.Find("video")->Packets, title.Frames);
    int w = 0, h = 0;
    const auto x = LumaAt(out.File("plain.mkv"), 1.0, w, h);
    const auto y = LumaAt(out.File("deinterlaced.mkv"), 1.0, w, h);
    // At 1 s, at least one luma byte must differ between the two files.
    EXPECT_GT(MeanDifference(x, y, w, 0), 0.0);
}

TEST_F(TranscodeTest, NoAudioChosenGivesAFileWithoutAudio) {
    dvd::TDVDAddress a = Address(Title(1));
    a.AudioID = 0;
    ScratchDir out;
    TTestEngine engine;
    ASSERT_NO_FATAL_FAILURE(Convert(engine, {a}, FormatCases()[0].Options, out.File("silent.mp4")));
    EXPECT_FALSE(engine.HadException()) << engine.ExceptionMessage();
    const TProbe probe = Probe(out.File("silent.mp4"));
    ASSERT_TRUE(probe.Ok);
    EXPECT_NE(probe.Find("video"), nullptr);
    EXPECT_EQ(probe.Find("audio"), nullptr);
}

TEST_F(TranscodeTest, AStoppedRunLeavesAPlayableFile) {
    const TManifestTitle& title = Title(5);
    ScratchDir out;
    const std::string file = out.File("stopped.mp4");
    TTestEngine engine;
    ASSERT_TRUE(engine.OpenInputFile(dvd::FormatDVDAddress(Address(title)))) << engine.LastError();
    engine.SetOption("vcodec", "libx264");
    ASSERT_EQ(engine.OpenOutputFile(file, false), 1) << engine.LastError();
    engine.ProgressInterval = 50000;
    std::atomic<int> frames{0};
    // The callback stores the latest frame number. It runs on the worker thread while this thread
    // polls, which is why the counter is atomic.
    engine.ProgressEntry = [&](TCustomFFmpeg*, int32_t, int32_t Frame, int32_t, float, float, int64_t,
                               int64_t, int64_t) { frames = Frame; };
    TWatchdog watchdog(std::chrono::seconds(120), "stopped run");
    // Start(true) hands back the worker thread instead of running the conversion here. The thread
    // is resumed and then polled from this thread.
    TConvertThread* worker = engine.Start(true);
    ASSERT_NE(worker, nullptr);
    worker->Resume();
    // Waits until at least 50 frames are reported or the run ends by itself, checking every 10 ms.
    while (frames < 50 && engine.Running())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Stops the run partway through, so it must not count as finished or as an exception.
    engine.Stop(true);
    EXPECT_FALSE(engine.Finished());
    EXPECT_FALSE(engine.HadException()) << engine.ExceptionMessage();
    const TProbe probe = Probe(file); // an MP4 without its trailer has no index and does not open
    ASSERT_TRUE(probe.Ok);
    const TProbeStream* video = probe.Find("video");
    ASSERT_NE(video, nullptr);
    // The file must hold at least the 50 reported frames but fewer than the whole title.
    EXPECT_GE(video->Packets, 50);
    EXPECT_LT(video->Packets, title.Frames);
}

TEST_F(TranscodeTest, AVOBCutShortEndsWithAnErrorAndAPlayableFile) {
    const TManifestTitle& title = Title(5);
    ScratchDir work;
    const std::string folder = work.Path() + "cut/";
    std::filesystem::copy(SampleDVDFolder(), folder, std::filesystem::copy_options::recursive);
    // Builds the name of the first VOB of the title's set inside the copy, so the sample folder
    // itself is not changed.
    const std::string vob = folder + "VIDEO_TS/VTS_0" + std::to_string(title.TitleSet) + "_1.VOB";
    ASSERT_TRUE(std::filesystem::exists(vob));
    // Halves the VOB and rounds it down to whole 2048-byte sectors. For example, 10,000,000 bytes
    // become 5,000,000, then 2441 sectors, which is 4,999,168 bytes.
    std::filesystem::resize_file(vob, std::filesystem::file_size(vob) / 2 / 2048 * 2048);
    dvd::TDVDAddress a = Address(title);
    a.Source = folder;
    const std::string file = work.File("cut.avi");
    TTestEngine engine;
    ASSERT_NO_FATAL_FAILURE(Convert(engine, {a}, {{"vcodec", "mpeg4"}}, file));
    EXPECT_TRUE(engine.HadException());
    EXPECT_NE(engine.ExceptionMessage().find("Error while reading input file #0"), std::string::npos)
        << engine.ExceptionMessage();
    const TProbe probe = Probe(file);
    ASSERT_TRUE(probe.Ok);
    // The file must be longer than 5 s, yet at least 5 s shorter than the title, showing that the
    // run stopped where the VOB was cut.
    EXPECT_GT(probe.Duration, 5.0);
    EXPECT_LT(probe.Duration, title.Length - 5.0);
}

} // namespace
