// The Matroska format on a title with two audio and two subtitle tracks: the copy preset keeps the
// title's video packets as they are, every audio track and every subtitle as a track of its own.

#include "../encoder/EncoderTestSupport.h"
#include "DVDAddress.h"
#include "core/ConvertJob.h"
#include "core/formats/OutputFormats.h"
#include "runtime/URLSchemes.h"
#include "support/TestDVD.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>

using namespace formats;

namespace {

constexpr int MKV = 9;

class MatroskaRipTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(PrepareSampleDVDTest()); }

    // Rips Input with the MKV preset Row (the first RecordingTime microseconds when > 0) into the
    // scratch file Name, through the encoder component, the sound as Audio chooses (unset: the
    // preset's own); the task's end is in End.
    void Rip(const std::string& Input, int Row, int64_t RecordingTime, const std::string& Name,
             TTerminateInfo& End, std::optional<app::TAudioCodecChoice> Audio = std::nullopt) {
        app::TJobRequest request;
        app::SetJobFormat(request, fcVideo, MKV, Row);
        if (Audio) app::ApplyAudioCodec(request, *Audio);
        TOutputOptions options;
        ResetOutputOptions(options);
        request.ApplyPreset(options);
        if (RecordingTime > 0) options.RecordingTime = RecordingTime;
        TFFEncoder encoder;
        encoder.SetOnTerminate([&](TCustomEncoder*, const TTerminateInfo& info) {
            if (info.TaskIndex == 0) End = info;
        });
        ASSERT_EQ(encoder.AddTask(Input), 0) << encoder.LastErrorMessage();
        ASSERT_TRUE(encoder.SetOutputFile(0, scratch.File(Name), &options)) << encoder.LastErrorMessage();
        encoder.StartTask(0);
        ASSERT_FALSE(End.Exception) << End.ExceptionMsg;
    }

    testsupport::ScratchDir scratch;
};

// Title 1 of the sample DVD, every chapter, its first audio track and further tracks kept.
std::string KeepingAddress(const std::string& audioTracks, const std::string& subtitleTracks) {
    const testsupport::TManifestTitle& title = SampleTitle(1);
    dvd::TDVDAddress a;
    a.Source = testsupport::SampleDVDFolder();
    a.Title = title.Number;
    a.ToChapter = static_cast<int>(title.ChapterLengths.size());
    a.AudioID = title.Audio[0].ID;
    EXPECT_TRUE(dvd::ParseTrackList(audioTracks, a.AudioTracks));
    EXPECT_TRUE(dvd::ParseTrackList(subtitleTracks, a.SubtitleTracks));
    return dvd::FormatDVDAddress(a);
}

// The three-letter codes of the sample's languages.
std::string Code3(const std::string& code) {
    const std::map<std::string, std::string> codes = {
        {"en", "eng"}, {"fr", "fre"}, {"de", "ger"}, {"es", "spa"}};
    return codes.at(code);
}

// What the libraries read back of a written file's streams: language, title and extradata.
struct TWrittenStream {
    AVMediaType Type;
    std::string Language, Title, Extradata;
};

std::vector<TWrittenStream> WrittenStreams(const std::string& file) {
    std::vector<TWrittenStream> streams;
    TInputContext ic;
    if (OpenInput(ic, file) < 0) return streams;
    for (unsigned k = 0; k < ic->nb_streams; ++k) {
        const AVStream* st = ic->streams[k];
        const AVDictionaryEntry* language = FF.av_dict_get(st->metadata, "language", nullptr, 0);
        const AVDictionaryEntry* title = FF.av_dict_get(st->metadata, "title", nullptr, 0);
        streams.push_back({st->codecpar->codec_type, language ? language->value : "",
                           title ? title->value : "",
                           std::string(reinterpret_cast<const char*>(st->codecpar->extradata),
                                       static_cast<size_t>(st->codecpar->extradata_size))});
    }
    return streams;
}

// The chapter starts of a file, in seconds.
std::vector<double> ChapterStarts(const std::string& file) {
    std::vector<double> starts;
    TInputContext ic;
    if (OpenInput(ic, file) < 0) return starts;
    for (unsigned k = 0; k < ic->nb_chapters; ++k)
        starts.push_back(static_cast<double>(ic->chapters[k]->start) * av_q2d(ic->chapters[k]->time_base));
    return starts;
}

struct TPacketSum {
    int Count = 0;
    int64_t Bytes = 0;
};

// The video packets of an input as the libraries read them.
TPacketSum VideoPackets(const std::string& url) {
    TPacketSum sum;
    TInputContext ic;
    if (OpenInput(ic, url) < 0 || FindStreamInfo(ic.get()) < 0) return sum;
    const int video = FF.av_find_best_stream(ic.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    AVPacket* packet = FF.av_packet_alloc();
    while (FF.av_read_frame(ic.get(), packet) >= 0) {
        if (packet->stream_index == video) {
            ++sum.Count;
            sum.Bytes += packet->size;
        }
        FF.av_packet_unref(packet);
    }
    FF.av_packet_free(&packet);
    return sum;
}

TEST_F(MatroskaRipTest, CopyPresetKeepsTheVideoAndEveryTrack) {
    const std::string input = KeepingAddress("all", "all");
    TTerminateInfo end;
    ASSERT_NO_FATAL_FAILURE(Rip(input, 0, 0, "copy.mkv", end));
    ASSERT_TRUE(end.Finished);
    const std::string file = scratch.File("copy.mkv");

    const TProbedFile probe = ProbeFile(file);
    ASSERT_TRUE(probe.Ok);
    EXPECT_EQ(probe.Format, "matroska,webm");
    const testsupport::TManifestTitle& title = SampleTitle(1);
    std::vector<const TProbedStream*> audio, subtitles;
    for (const TProbedStream& s : probe.Streams) {
        if (s.Type == "audio") audio.push_back(&s);
        if (s.Type == "subtitle") subtitles.push_back(&s);
    }
    ASSERT_EQ(audio.size(), title.Audio.size());
    ASSERT_EQ(subtitles.size(), title.Subtitles.size());
    for (size_t k = 0; k < audio.size(); ++k) {
        EXPECT_EQ(audio[k]->Codec, title.Audio[k].Codec);
        EXPECT_EQ(audio[k]->Channels, title.Audio[k].Channels);
    }
    for (const TProbedStream* s : subtitles)
        EXPECT_EQ(s->Codec, "dvd_subtitle");

    // Languages and titles from the disc; the subtitles with the title's colours and picture size.
    std::vector<TWrittenStream> writtenAudio, writtenSubtitles;
    for (const TWrittenStream& s : WrittenStreams(file)) {
        if (s.Type == AVMEDIA_TYPE_AUDIO) writtenAudio.push_back(s);
        if (s.Type == AVMEDIA_TYPE_SUBTITLE) writtenSubtitles.push_back(s);
    }
    ASSERT_EQ(writtenAudio.size(), 2u);
    ASSERT_EQ(writtenSubtitles.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(writtenAudio[k].Language, Code3(title.Audio[k].Lang));
        EXPECT_EQ(writtenAudio[k].Title, title.Audio[k].Channels == 6 ? "AC-3 5.1" : "AC-3 Stereo");
        EXPECT_EQ(writtenSubtitles[k].Language, Code3(title.Subtitles[k].Lang));
        EXPECT_EQ(writtenSubtitles[k].Title, title.Subtitles[k].Name);
        const std::string& extradata = writtenSubtitles[k].Extradata;
        EXPECT_EQ(extradata.rfind("size: 720x576\npalette: ", 0), 0u) << extradata;
        EXPECT_EQ(std::count(extradata.begin(), extradata.end(), ','), 15) << extradata;
    }

    // The title's video packets, each as it was.
    const TPacketSum source = VideoPackets(input);
    const TPacketSum written = VideoPackets(file);
    EXPECT_EQ(source.Count, title.Frames);
    EXPECT_EQ(written.Count, source.Count);
    EXPECT_EQ(written.Bytes, source.Bytes);
    EXPECT_TRUE(DecodesCleanly(file));

    // The title's chapters at the disc's times, within one frame.
    const std::vector<double> starts = ChapterStarts(file);
    ASSERT_EQ(starts.size(), title.ChapterLengths.size());
    double at = 0;
    for (size_t k = 0; k < starts.size(); ++k) {
        EXPECT_NEAR(starts[k], at, 0.04) << "chapter " << k + 1;
        at += title.ChapterLengths[k];
    }
}

// An encoding preset with its sound encoded to AAC: the promised codecs, every track, each audio
// track with its own channels in the layout that players map to their speakers (the disc's 5.1 as
// the encoder's standard 5.1).
TEST_F(MatroskaRipTest, EncodingPresetKeepsEveryTrackWithItsChannels) {
    const testsupport::TManifestTitle& title = SampleTitle(1);
    TTerminateInfo end;
    ASSERT_NO_FATAL_FAILURE(
        Rip(KeepingAddress("all", "all"), 4, 1000000, "h264.mkv", end, app::TAudioCodecChoice::AAC));
    const std::string file = scratch.File("h264.mkv");

    const TProbedFile probe = ProbeFile(file);
    ASSERT_TRUE(probe.Ok);
    std::vector<std::string> kinds;
    std::vector<int> channels;
    std::vector<std::string> layouts;
    for (const TProbedStream& s : probe.Streams) {
        kinds.push_back(s.Type + ":" + s.Codec);
        if (s.Type == "audio") channels.push_back(s.Channels);
        if (s.Type == "audio") layouts.push_back(s.ChannelLayout);
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"video:h264", "audio:aac", "audio:aac",
                                               "subtitle:dvd_subtitle", "subtitle:dvd_subtitle"}));
    EXPECT_EQ(channels, (std::vector<int>{title.Audio[0].Channels, title.Audio[1].Channels}));
    ASSERT_EQ(title.Audio[1].Channels, 6);
    EXPECT_EQ(layouts, (std::vector<std::string>{"stereo", "5.1"}));
    EXPECT_TRUE(DecodesCleanly(file));
}

// Every encoding row: its codec at constant quality (the H.264 and H.265 encoders write their settings
// into the stream: the rate control and its factor), every audio track as the disc has it (AC-3, not
// a second lossy generation) and every subtitle track.
TEST_F(MatroskaRipTest, EveryEncodingRowWritesItsCodecAtItsQualityWithEveryTrack) {
    struct TRow {
        int Preset;
        std::string Codec, Settings;
    };
    for (const TRow& row : {TRow{1, "hevc", "rc=crf"}, TRow{2, "hevc", "rc=crf"}, TRow{3, "av1", ""},
                            TRow{4, "h264", "rc=crf"}}) {
        SCOPED_TRACE(row.Preset);
        const std::string name = "row" + std::to_string(row.Preset) + ".mkv";
        TTerminateInfo end;
        ASSERT_NO_FATAL_FAILURE(Rip(KeepingAddress("all", "all"), row.Preset, 200000, name, end));
        const std::string file = scratch.File(name);

        const TProbedFile probe = ProbeFile(file);
        ASSERT_TRUE(probe.Ok);
        std::vector<std::string> kinds;
        for (const TProbedStream& s : probe.Streams)
            kinds.push_back(s.Type + ":" + s.Codec);
        EXPECT_EQ(kinds, (std::vector<std::string>{"video:" + row.Codec, "audio:ac3", "audio:ac3",
                                                   "subtitle:dvd_subtitle", "subtitle:dvd_subtitle"}));
        if (row.Settings.empty()) continue;
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string factor = "crf=" + std::to_string(row.Preset == 2 ? 26 : 20) + ".0";
        EXPECT_NE(bytes.find(row.Settings), std::string::npos);
        EXPECT_NE(bytes.find(factor), std::string::npos) << factor;
    }
}

// The sound choice of the encoding presets: kept as the disc has it (the default), or encoded to AAC
// or Opus; each track keeps its channels and its title says what it holds, in the disc's words.
TEST_F(MatroskaRipTest, SoundChoiceGivesItsCodecAndTitlesSaySo) {
    const testsupport::TManifestTitle& title = SampleTitle(1);
    ASSERT_EQ(title.Audio.size(), 2u);
    ASSERT_EQ(title.Audio[0].Channels, 2);
    ASSERT_EQ(title.Audio[1].Channels, 6);
    struct TCase {
        std::optional<app::TAudioCodecChoice> Choice;
        std::string Codec, Name;
    };
    for (const TCase& c :
         {TCase{std::nullopt, "ac3", "AC-3"}, TCase{app::TAudioCodecChoice::Copy, "ac3", "AC-3"},
          TCase{app::TAudioCodecChoice::AAC, "aac", "AAC"},
          TCase{app::TAudioCodecChoice::Opus, "opus", "Opus"}}) {
        SCOPED_TRACE(c.Name + (c.Choice ? "" : " (preset's own)"));
        const std::string name = "sound-" + c.Codec + (c.Choice ? "" : "-preset") + ".mkv";
        TTerminateInfo end;
        ASSERT_NO_FATAL_FAILURE(Rip(KeepingAddress("all", "all"), 4, 1000000, name, end, c.Choice));
        const std::string file = scratch.File(name);
        const TProbedFile probe = ProbeFile(file);
        ASSERT_TRUE(probe.Ok);
        std::vector<std::string> codecs;
        std::vector<int> channels;
        for (const TProbedStream& s : probe.Streams)
            if (s.Type == "audio") {
                codecs.push_back(s.Codec);
                channels.push_back(s.Channels);
            }
        EXPECT_EQ(codecs, (std::vector<std::string>{c.Codec, c.Codec}));
        EXPECT_EQ(channels, (std::vector<int>{2, 6}));
        std::vector<std::string> titles;
        for (const TWrittenStream& s : WrittenStreams(file))
            if (s.Type == AVMEDIA_TYPE_AUDIO) titles.push_back(s.Title);
        EXPECT_EQ(titles, (std::vector<std::string>{c.Name + " Stereo", c.Name + " 5.1"}));
        EXPECT_TRUE(DecodesCleanly(file));
    }
}

// A subtitle that begins late in its title, after the part of the title that the demuxer reads
// to find the title's streams, is a track of its own all the same, with its cue.
TEST_F(MatroskaRipTest, ASubtitleThatBeginsLateIsKept) {
    testsupport::TTestTitle late;
    late.Seconds = 12;
    late.Subtitles = {{{0.5, 2.0, "Early"}}, {{8.0, 10.0, "Late words"}}};
    ASSERT_NO_FATAL_FAILURE(testsupport::AuthorTestDVD(scratch.Path(), {late}));
    dvd::TDVDAddress a;
    a.Source = scratch.File("dvd");
    a.Title = 1;
    a.AudioID = 0x80;
    a.SubtitleTracks.All = true;
    TTerminateInfo end;
    ASSERT_NO_FATAL_FAILURE(Rip(dvd::FormatDVDAddress(a), 0, 0, "late.mkv", end));
    const std::string file = scratch.File("late.mkv");

    // Each subtitle track with its language and its one cue, whole, at its time.
    TInputContext ic;
    ASSERT_GE(OpenInput(ic, file), 0);
    std::vector<std::string> languages;
    std::map<int, std::vector<double>> cues; // by stream index
    for (unsigned k = 0; k < ic->nb_streams; ++k)
        if (ic->streams[k]->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE) {
            const AVDictionaryEntry* language =
                FF.av_dict_get(ic->streams[k]->metadata, "language", nullptr, 0);
            languages.push_back(language ? language->value : "");
            cues[static_cast<int>(k)];
        }
    EXPECT_EQ(languages, (std::vector<std::string>{"eng", "fre"}));
    AVPacket* packet = FF.av_packet_alloc();
    while (FF.av_read_frame(ic.get(), packet) >= 0) {
        const AVStream* st = ic->streams[packet->stream_index];
        if (cues.count(packet->stream_index)) {
            cues[packet->stream_index].push_back(static_cast<double>(packet->pts) * av_q2d(st->time_base));
            // A subtitle packet holds its whole picture: the size in its first two bytes.
            EXPECT_EQ(packet->size >= 2 ? packet->data[0] << 8 | packet->data[1] : 0, packet->size);
        }
        FF.av_packet_unref(packet);
    }
    FF.av_packet_free(&packet);
    ASSERT_EQ(cues.size(), 2u);
    const std::vector<double>& early = cues.begin()->second;
    const std::vector<double>& lateCues = cues.rbegin()->second;
    ASSERT_EQ(early.size(), 1u);
    ASSERT_EQ(lateCues.size(), 1u);
    EXPECT_NEAR(early[0], 0.5, 0.1);
    EXPECT_NEAR(lateCues[0], 8.0, 0.1);
    EXPECT_TRUE(DecodesCleanly(file));
}

} // namespace
