// Every title's chosen sound reaches the output, in every kind of format: LPCM beside AC-3 in a title
// that follows another in its title set, copied into Matroska as well as encoded; the copy preset
// keeps every picture and every sound sample of every sample title; and a run whose chosen track is
// missing from its title, or reaches the output far shorter than the title, fails with the track named
// instead of passing for a rip.

#include "../encoder/EncoderTestSupport.h"
#include "DVDAddress.h"
#include "core/formats/OutputFormats.h"
#include "runtime/URLSchemes.h"
#include "support/TestDVD.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>

using namespace formats;

namespace {

// The class and number of a format by its name.
std::pair<int, int> Format(const std::string& Name) {
    for (int c = fcVideo; c <= fcAudio; ++c)
        for (const TFormatInfo& f : FormatsOfClass(c))
            if (Name == f.Name) return {c, f.Number};
    ADD_FAILURE() << "no format " << Name;
    return {0, 0};
}

// The address of a title of a DVD folder with its chosen audio track (0: none), and further tracks
// kept ("all", a list, or "").
std::string Address(const std::string& Source, int Title, int Chapters, int AudioID,
                    const std::string& AudioTracks = "", const std::string& SubtitleTracks = "") {
    dvd::TDVDAddress a;
    a.Source = Source;
    a.Title = Title;
    a.ToChapter = Chapters;
    a.AudioID = AudioID;
    if (!AudioTracks.empty()) {
        EXPECT_TRUE(dvd::ParseTrackList(AudioTracks, a.AudioTracks));
    }
    if (!SubtitleTracks.empty()) {
        EXPECT_TRUE(dvd::ParseTrackList(SubtitleTracks, a.SubtitleTracks));
    }
    return dvd::FormatDVDAddress(a);
}

// What the libraries decode of an input: its pictures, and the samples of each audio stream by the
// disc's stream id.
struct TDecoded {
    int Pictures = 0;
    std::map<int, int64_t> Samples;
    int Errors = 0;
};

TDecoded Decode(const std::string& Url, bool FromDisc) {
    TDecoded decoded;
    TInputContext ic;
    if (OpenInput(ic, Url) < 0 || FindStreamInfo(ic.get()) < 0) {
        ++decoded.Errors;
        return decoded;
    }
    std::vector<TCodecContextPtr> decoders(ic->nb_streams);
    for (unsigned k = 0; k < ic->nb_streams; ++k) {
        const AVCodecParameters* par = ic->streams[k]->codecpar;
        if (par->codec_type != AVMEDIA_TYPE_VIDEO && par->codec_type != AVMEDIA_TYPE_AUDIO) continue;
        const AVCodec* codec = FF.avcodec_find_decoder(par->codec_id);
        decoders[k].reset(FF.avcodec_alloc_context3(codec));
        if (!codec || FF.avcodec_parameters_to_context(decoders[k].get(), par) < 0 ||
            FF.avcodec_open2(decoders[k].get(), codec, nullptr) < 0)
            decoders[k].reset();
    }
    // Output tracks in their order stand for the disc's ids in rising order.
    std::map<unsigned, int> keyOf;
    for (unsigned k = 0, order = 0; k < ic->nb_streams; ++k)
        if (ic->streams[k]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            keyOf[k] = FromDisc ? (ic->streams[k]->id & 0xFF) : static_cast<int>(order++);
    TPacketPtr packet(FF.av_packet_alloc());
    TFramePtr frame(FF.av_frame_alloc());
    auto drain = [&](unsigned k) {
        while (FF.avcodec_receive_frame(decoders[k].get(), frame.get()) >= 0) {
            if (ic->streams[k]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
                ++decoded.Pictures;
            else
                decoded.Samples[keyOf[k]] += frame->nb_samples;
            if (frame->decode_error_flags) ++decoded.Errors;
            FF.av_frame_unref(frame.get());
        }
    };
    while (FF.av_read_frame(ic.get(), packet.get()) >= 0) {
        const unsigned k = static_cast<unsigned>(packet->stream_index);
        if (k < decoders.size() && decoders[k]) {
            if (FF.avcodec_send_packet(decoders[k].get(), packet.get()) < 0) ++decoded.Errors;
            drain(k);
        }
        FF.av_packet_unref(packet.get());
    }
    for (unsigned k = 0; k < decoders.size(); ++k)
        if (decoders[k]) {
            FF.avcodec_send_packet(decoders[k].get(), nullptr);
            drain(k);
        }
    return decoded;
}

// The loudness of the first audio stream of a file, second by second (root mean square, 0 to 1).
std::vector<double> LoudnessPerSecond(const std::string& File) {
    std::vector<double> sums;
    std::vector<int64_t> counts;
    TInputContext ic;
    if (OpenInput(ic, File) < 0 || FindStreamInfo(ic.get()) < 0) return {};
    const int index = FF.av_find_best_stream(ic.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0) return {};
    const AVCodecParameters* par = ic->streams[index]->codecpar;
    const AVCodec* codec = FF.avcodec_find_decoder(par->codec_id);
    TCodecContextPtr dec(FF.avcodec_alloc_context3(codec));
    if (!codec || FF.avcodec_parameters_to_context(dec.get(), par) < 0 ||
        FF.avcodec_open2(dec.get(), codec, nullptr) < 0)
        return {};
    TPacketPtr packet(FF.av_packet_alloc());
    TFramePtr frame(FF.av_frame_alloc());
    int64_t position = 0;
    auto drain = [&] {
        while (FF.avcodec_receive_frame(dec.get(), frame.get()) >= 0) {
            const bool planar = FF.av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame->format));
            const int channels = frame->ch_layout.nb_channels;
            for (int i = 0; i < frame->nb_samples; ++i, ++position) {
                const size_t second = static_cast<size_t>(position / frame->sample_rate);
                if (sums.size() <= second) {
                    sums.resize(second + 1);
                    counts.resize(second + 1);
                }
                for (int c = 0; c < channels; ++c) {
                    double v = 0;
                    switch (frame->format) {
                    case AV_SAMPLE_FMT_FLTP:
                    case AV_SAMPLE_FMT_FLT:
                        v = planar ? reinterpret_cast<const float*>(frame->extended_data[c])[i]
                                   : reinterpret_cast<const float*>(frame->data[0])[i * channels + c];
                        break;
                    case AV_SAMPLE_FMT_S16P:
                    case AV_SAMPLE_FMT_S16:
                        v = (planar ? reinterpret_cast<const int16_t*>(frame->extended_data[c])[i]
                                    : reinterpret_cast<const int16_t*>(frame->data[0])[i * channels + c]) /
                            32768.0;
                        break;
                    default:
                        break;
                    }
                    sums[second] += v * v;
                    ++counts[second];
                }
            }
            FF.av_frame_unref(frame.get());
        }
    };
    while (FF.av_read_frame(ic.get(), packet.get()) >= 0) {
        if (packet->stream_index == index && FF.avcodec_send_packet(dec.get(), packet.get()) >= 0) drain();
        FF.av_packet_unref(packet.get());
    }
    FF.avcodec_send_packet(dec.get(), nullptr);
    drain();
    std::vector<double> loudness;
    for (size_t k = 0; k < sums.size(); ++k)
        loudness.push_back(counts[k] ? std::sqrt(sums[k] / static_cast<double>(counts[k])) : 0);
    return loudness;
}

class TitleSoundTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(PrepareSampleDVDTest()); }

    // Rips Input with the named format's preset Row into the scratch file Name; the task's end is the
    // result.
    TTerminateInfo Rip(const std::string& Input, const std::string& FormatName, int Row,
                       const std::string& Name) {
        const auto [cls, format] = Format(FormatName);
        TOutputOptions options;
        ResetOutputOptions(options);
        ApplyPreset(cls, format, Row, options);
        TFFEncoder encoder;
        TTerminateInfo end;
        encoder.SetOnTerminate([&](TCustomEncoder*, const TTerminateInfo& info) {
            if (info.TaskIndex == 0) end = info;
        });
        if (encoder.AddTask(Input) != 0) {
            end.Exception = true;
            end.ExceptionMsg = encoder.LastErrorMessage();
            return end;
        }
        EXPECT_TRUE(encoder.SetOutputFile(0, scratch.File(Name), &options)) << encoder.LastErrorMessage();
        encoder.StartTask(0);
        return end;
    }

    testsupport::ScratchDir scratch;
};

// The sample's second title of its NTSC title set, its LPCM track chosen (the AC-3 track beside it
// first), in a video format, an audio format, and Matroska both copied and with its pictures encoded
// (the sound lossless as FLAC in both).
TEST_F(TitleSoundTest, LpcmOfATitleAfterAnotherReachesEveryKindOfFormat) {
    const testsupport::TManifestTitle& title = SampleTitle(7);
    ASSERT_EQ(title.Norm, "NTSC");
    ASSERT_EQ(SampleTitle(6).TitleSet, title.TitleSet);
    ASSERT_EQ(title.Audio.size(), 2u);
    ASSERT_EQ(title.Audio[1].Type, "LPCM");
    const int lpcm = title.Audio[1].ID;
    struct TCase {
        const char* Format;
        int Row;
        const char* Codec; // of the sound in the output
    };
    for (const TCase& c : {TCase{"MP4", 1, "aac"}, TCase{"AVI", 1, "mp3"}, TCase{"FLAC", 1, "flac"},
                           TCase{"MKV", 0, "flac"}, TCase{"MKV", 4, "flac"}}) {
        SCOPED_TRACE(std::string(c.Format) + " " + std::to_string(c.Row));
        const std::string name = std::string(c.Format) + std::to_string(c.Row) +
                                 FormatExtension(Format(c.Format).first, Format(c.Format).second);
        const TTerminateInfo end =
            Rip(Address(testsupport::SampleDVDFolder(), title.Number, 1, lpcm), c.Format, c.Row, name);
        ASSERT_FALSE(end.Exception) << end.ExceptionMsg;
        ASSERT_TRUE(end.Finished);
        const TProbedFile probe = ProbeFile(scratch.File(name));
        const TProbedStream* audio = probe.Find("audio");
        ASSERT_NE(audio, nullptr);
        EXPECT_EQ(audio->Codec, c.Codec);
        EXPECT_EQ(audio->Channels, 2);
        // The whole title's sound: every sample of it, give or take an encoder's frame.
        const TDecoded decoded = Decode(scratch.File(name), false);
        ASSERT_EQ(decoded.Samples.size(), 1u);
        EXPECT_NEAR(static_cast<double>(decoded.Samples.begin()->second) / audio->SampleRate, title.Length,
                    0.15);
        EXPECT_EQ(decoded.Errors, 0);
    }
}

// The copy preset on every sample title (any place in its title set, with or without sound, AC-3,
// MPEG audio or LPCM, MPEG-1 or MPEG-2, PAL or NTSC): every picture of the title, every sample of
// every track, decoded without an error; LPCM goes in as FLAC, the rest as it was.
TEST_F(TitleSoundTest, CopyPresetKeepsEveryPictureAndSampleOfEveryTitle) {
    for (const testsupport::TManifestTitle& title : testsupport::SampleManifest().Titles) {
        SCOPED_TRACE("title " + std::to_string(title.Number));
        const int chapters = static_cast<int>(title.ChapterLengths.size());
        const int first = title.Audio.empty() ? 0 : title.Audio[0].ID;
        const std::string input = Address(testsupport::SampleDVDFolder(), title.Number, chapters, first,
                                          title.Audio.empty() ? "" : "all", "all");
        const std::string name = "title" + std::to_string(title.Number) + ".mkv";
        const TTerminateInfo end = Rip(input, "MKV", 0, name);
        ASSERT_FALSE(end.Exception) << end.ExceptionMsg;
        const TDecoded source = Decode(input, true);
        const TDecoded written = Decode(scratch.File(name), false);
        EXPECT_EQ(source.Pictures, title.Frames);
        EXPECT_EQ(written.Pictures, title.Frames);
        EXPECT_EQ(written.Errors, 0);
        ASSERT_EQ(written.Samples.size(), title.Audio.size());
        ASSERT_EQ(source.Samples.size(), title.Audio.size());
        int order = 0;
        for (const auto& [id, samples] : source.Samples)
            EXPECT_EQ(written.Samples.at(order++), samples) << "track 0x" << std::hex << id;
        // LPCM goes in as FLAC, the rest as it was.
        std::vector<std::string> codecs;
        for (const TProbedStream& s : ProbeFile(scratch.File(name)).Streams)
            if (s.Type == "audio") codecs.push_back(s.Codec);
        ASSERT_EQ(codecs.size(), title.Audio.size());
        for (size_t k = 0; k < codecs.size(); ++k) {
            EXPECT_EQ(codecs[k], title.Audio[k].Type == "LPCM" ? "flac" : title.Audio[k].Codec);
        }
    }
}

// A title of two parts whose timestamps each start again, of a still picture (most of its pictures
// come without a time of their own): copied whole into Matroska, and encoded to its whole length.
TEST_F(TitleSoundTest, ATitleOfPartsWithUntimedPicturesRipsWhole) {
    const std::string folder = scratch.Path();
    testsupport::TTestTitle still;
    still.Parts = 2;
    still.Still = true;
    ASSERT_NO_FATAL_FAILURE(testsupport::AuthorTestDVD(folder, {still}));
    const std::string input = Address(folder + "dvd", 1, 2, 0x80); // a chapter per part
    const TDecoded source = Decode(input, true);
    EXPECT_EQ(source.Pictures, 2 * 4 * 25);
    for (const auto& [format, row] : {std::pair{"MKV", 0}, std::pair{"MP4", 1}}) {
        SCOPED_TRACE(format);
        const std::string name = std::string("parts.") + format;
        const TTerminateInfo end = Rip(input, format, row, name);
        ASSERT_FALSE(end.Exception) << end.ExceptionMsg;
        const TProbedFile probe = ProbeFile(scratch.File(name));
        EXPECT_NEAR(probe.Duration, 8.0, 0.2);
        const TDecoded written = Decode(scratch.File(name), false);
        EXPECT_EQ(written.Errors, 0);
        if (std::string(format) == "MKV") {
            EXPECT_EQ(written.Pictures, source.Pictures);
            EXPECT_EQ(written.Samples.at(0), source.Samples.at(0x80));
        }
    }
}

// Titles without sound between titles with sound: one file whose sound runs the whole length, silent
// where the silent titles are, in a video format, another and a sound format; the portable player's
// format, which must carry sound, on a silent title alone.
TEST_F(TitleSoundTest, SilentTitlesJoinTitlesWithSoundInSilence) {
    const std::string folder = scratch.Path();
    testsupport::TTestTitle silent, tone;
    silent.Seconds = tone.Seconds = 3;
    silent.AudioChannels.clear();
    ASSERT_NO_FATAL_FAILURE(testsupport::AuthorTestDVD(folder, {silent, tone, silent}));
    const std::string dvd = folder + "dvd";
    std::vector<std::string> inputs = {Address(dvd, 1, 1, 0), Address(dvd, 2, 1, 0x80),
                                       Address(dvd, 3, 1, 0)};
    for (const auto& [format, row] : {std::pair{"MP4", 1}, std::pair{"AVI", 3}, std::pair{"MP3", 1}}) {
        SCOPED_TRACE(format);
        const auto [cls, number] = Format(format);
        const std::string name = std::string("joined") + FormatExtension(cls, number);
        TOutputOptions options;
        ResetOutputOptions(options);
        ApplyPreset(cls, number, row, options);
        options.Join = true;
        TFFEncoder encoder;
        TTerminateInfo end;
        encoder.SetOnTerminate([&](TCustomEncoder*, const TTerminateInfo& info) {
            if (info.TaskIndex == 0) end = info;
        });
        ASSERT_EQ(encoder.AddTask(inputs[0]), 0) << encoder.LastErrorMessage();
        for (size_t k = 1; k < inputs.size(); ++k)
            ASSERT_TRUE(encoder.AddInputFile(0, inputs[k])) << encoder.LastErrorMessage();
        ASSERT_TRUE(encoder.SetOutputFile(0, scratch.File(name), &options)) << encoder.LastErrorMessage();
        encoder.StartTask(0);
        ASSERT_FALSE(end.Exception) << end.ExceptionMsg;
        const std::vector<double> loudness = LoudnessPerSecond(scratch.File(name));
        ASSERT_GE(loudness.size(), 9u);
        ASSERT_LE(loudness.size(), 10u);
        for (size_t second = 0; second < 9; ++second) {
            const bool sounds = second >= 3 && second < 6;
            // The seconds at the joins hold a little of either side.
            if (second == 3 || second == 5) continue;
            if (sounds)
                EXPECT_GT(loudness[second], 0.05) << "second " << second;
            else
                EXPECT_LT(loudness[second], 0.01) << "second " << second;
        }
    }
    // A silent title alone in the portable player's format: a silent track as long as the pictures.
    const TTerminateInfo psp = Rip(Address(dvd, 1, 1, 0), "PSP", 0, "silent.mp4");
    ASSERT_FALSE(psp.Exception) << psp.ExceptionMsg;
    const TProbedFile probe = ProbeFile(scratch.File("silent.mp4"));
    ASSERT_NE(probe.Find("audio"), nullptr);
    ASSERT_NE(probe.Find("video"), nullptr);
    EXPECT_NEAR(probe.Duration, 3.0, 0.3);
    const std::vector<double> quiet = LoudnessPerSecond(scratch.File("silent.mp4"));
    EXPECT_GE(quiet.size(), 2u);
    for (const double l : quiet)
        EXPECT_LT(l, 0.01);
}

// A title set whose titles carry other sound than it lists: the second title carries LPCM only,
// though the disc lists the first title's AC-3 track for it too. A title whose sound ends after a
// second of five.
TEST_F(TitleSoundTest, AChosenTrackTheTitleLacksFailsTheRipWithTheTrackNamed) {
    const std::string folder = scratch.Path();
    testsupport::TTestTitle ac3, lpcm, shortSound;
    ac3.TitleSet = lpcm.TitleSet = 1;
    lpcm.AudioCodec = "pcm_s16be";
    shortSound.Seconds = 5;
    shortSound.AudioSeconds = 1;
    ASSERT_NO_FATAL_FAILURE(testsupport::AuthorTestDVD(folder, {ac3, lpcm, shortSound}));
    const std::string dvd = folder + "dvd";

    // The track the title lacks: refused before anything is written, whatever the format.
    for (const auto& [format, row] : {std::pair{"MP4", 1}, std::pair{"MP3", 1}, std::pair{"MKV", 0}}) {
        SCOPED_TRACE(format);
        const std::string name = std::string("missing-") + format;
        const TTerminateInfo end = Rip(Address(dvd, 2, 1, 0x80), format, row, name);
        EXPECT_TRUE(end.Exception);
        EXPECT_NE(end.ExceptionMsg.find("Audio track 0x80 is missing from title 2"), std::string::npos)
            << end.ExceptionMsg;
        EXPECT_FALSE(std::filesystem::exists(scratch.File(name)));
    }
    // Its own track rips.
    const TTerminateInfo own = Rip(Address(dvd, 2, 1, 0xA0), "MP4", 1, "own.mp4");
    EXPECT_FALSE(own.Exception) << own.ExceptionMsg;

    // The sound that ends early: the run fails with the track and the lengths named.
    const TTerminateInfo cut = Rip(Address(dvd, 3, 1, 0x80), "MP4", 1, "short.mp4");
    EXPECT_TRUE(cut.Exception);
    EXPECT_NE(cut.ExceptionMsg.find("Audio track 0x80 of title 3 was lost: the output holds 1.0 s of its "
                                    "sound for the title's 5.0 s"),
              std::string::npos)
        << cut.ExceptionMsg;
}

} // namespace
