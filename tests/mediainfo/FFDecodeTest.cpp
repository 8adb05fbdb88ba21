// The media information component on media made with ffmpeg at test time.

#include "mediainfo/FFDecode.h"
#include "runtime/FFLoad.h"
#include "runtime/FFLog.h"
#include "runtime/URLSchemes.h"
#include "runtime/UnicodeProtocol.h"
#include "support/MediaLibs.h"
#include "support/TestPaths.h"

#include <QCoreApplication>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// The lines of an information text (each ended by CR LF).
std::vector<std::string> Lines(const std::string& text) {
    // Each CR LF found ends one line, and start then moves past those two characters; for
    // "a\r\nb\r\n" the result is {"a", "b"} and start ends at 6, the text size. Any text after the
    // last CR LF is dropped, and the check below reports it. An empty text gives no lines and no
    // failure.
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "text does not end with CR LF: " << text;
    return lines;
}

// The first line that starts with prefix, or nothing.
std::optional<std::string> LineStarting(const std::vector<std::string>& lines, const std::string& prefix) {
    // rfind with position 0 can only match at the start, so this is a starts-with test.
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0) return line;
    return std::nullopt;
}

// Index of the first line that starts with prefix (-1 when none).
int IndexOf(const std::vector<std::string>& lines, const std::string& prefix) {
    // Uses the same starts-with test; the index is returned as an int so that -1 can mean that no
    // line matched.
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
    return -1;
}

void WriteText(const std::string& name, const std::string& text) {
    // Binary mode writes "\n" unchanged, so the metadata file has LF line ends on every platform.
    std::ofstream(name, std::ios::binary) << text;
}

// The media of these tests, made once.
struct TMedia {
    testsupport::ScratchDir dir;
    // Full paths of the files that MakeMedia writes into dir.
    std::string ProgramStream, Mp4, Wav, Unicode, Mp3Tags, Matroska, Transport, RawH264, Widescreen, Opus;
    // Raw files whose sizes are exactly 1024 bytes, one byte over 1 KB, and one byte over 1 MB;
    // the file size edge cases use them.
    std::string Bytes1024, Bytes1025, Bytes1048577;
};
// Created by SetUpTestSuite and deleted by TearDownTestSuite; while it is null, every MediaInfo
// test skips.
TMedia* Media = nullptr;

// A raw unsigned 8-bit mono sound of exactly count bytes.
void RawBytes(const std::string& name, int count) {
    // 200 seconds at 8000 Hz gives 1,600,000 samples, which covers the largest count of 1048577.
    // atrim cuts the tone to exactly count samples, and unsigned 8-bit mono stores one byte per
    // sample, so the file holds exactly count bytes.
    testsupport::RunFFmpeg({"-f", "lavfi", "-i", "sine=f=440:r=8000:d=200", "-af",
                            "atrim=end_sample=" + std::to_string(count), "-c:a", "pcm_u8", "-ac", "1", "-f",
                            "u8", name});
}

void MakeMedia(TMedia& m) {
    const std::string d = m.dir.Path();
    m.ProgramStream = d + "program.mpg";
    // One video stream and two audio streams, two seconds long, in a VOB (MPEG program stream)
    // container. -ac:a:0 makes the first audio track stereo, while the second stays mono.
    testsupport::RunFFmpeg({"-f",           "lavfi",      "-i",   "testsrc=size=320x240:rate=25",
                            "-f",           "lavfi",      "-i",   "sine=f=440:r=48000",
                            "-f",           "lavfi",      "-i",   "sine=f=880:r=44100",
                            "-t",           "2",          "-map", "0:v",
                            "-map",         "1:a",        "-map", "2:a",
                            "-c:v",         "mpeg2video", "-c:a", "mp2",
                            "-ac:a:0",      "2",          "-f",   "vob",
                            m.ProgramStream});
    m.Mp4 = d + "film.mp4";
    // 30000/1001 frames per second with a 90000 video timescale; it carries a file-level creation
    // time and title, and a language on the audio stream.
    testsupport::RunFFmpeg({"-f",
                            "lavfi",
                            "-i",
                            "testsrc=size=352x288:rate=30000/1001",
                            "-f",
                            "lavfi",
                            "-i",
                            "sine=f=440:r=44100",
                            "-t",
                            "2",
                            "-c:v",
                            "libx264",
                            "-pix_fmt",
                            "yuv420p",
                            "-c:a",
                            "aac",
                            "-ac",
                            "2",
                            "-video_track_timescale",
                            "90000",
                            "-metadata",
                            "creation_time=2020-01-02T03:04:05Z",
                            "-metadata",
                            "title=Harbour Lights",
                            "-metadata:s:a:0",
                            "language=eng",
                            m.Mp4});
    m.Wav = d + "tone.wav";
    // 8000 samples per second of 16-bit mono, which is 128000 bits per second, or 128 kb/s.
    testsupport::RunFFmpeg({"-f", "lavfi", "-i", "sine=f=440:r=8000:d=1", "-c:a", "pcm_s16le", m.Wav});
    m.Unicode = d + "Fïlm ☂ Ünïcode – Ωmega.wav";
    // One second of 22050 Hz 16-bit mono is 44100 bytes of samples; together with the WAV header
    // this gives the 43.14 KB that the test checks.
    testsupport::RunFFmpeg({"-f", "lavfi", "-i", "sine=f=440:r=22050:d=1", "-c:a", "pcm_s16le", m.Unicode});

    // Ordinary tags appear next to native keys (IART, WM/Composer). The two chapters use a
    // millisecond time base, so START and END values of 0–1000 and 1000–2500 mean 0–1 s and 1–2.5
    // s.
    WriteText(d + "tags.txt", ";FFMETADATA1\n"
                              "title=Night Train\n"
                              "artist=The Conductors\n"
                              "IART=Native Artist\n"
                              "WM/Composer=Ada Brill\n"
                              "album=Rails\n"
                              "genre=Ambient\n"
                              "copyright=2009 Rails Records\n"
                              "comment=Recorded live\n"
                              "date=2009-05-01\n"
                              "track=3/12\n"
                              "\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\ntitle=Departure\n"
                              "\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=2500\ntitle=Arrival\n");
    m.Mp3Tags = d + "tags.mp3";
    // Input 1 is the metadata text, so both its tags and its chapters are copied into the MP3.
    testsupport::RunFFmpeg({"-f", "lavfi", "-i", "sine=f=440:r=44100:d=2.5", "-i", d + "tags.txt",
                            "-map_metadata", "1", "-map_chapters", "1", "-map", "0:a", "-c:a", "libmp3lame",
                            "-b:a", "64k", m.Mp3Tags});
    m.Matroska = d + "chapters.mkv";
    // The same tags and chapters are used again, this time from input 2, and the audio stream is
    // tagged with the language ger.
    testsupport::RunFFmpeg({"-f",
                            "lavfi",
                            "-i",
                            "testsrc=size=160x120:rate=25",
                            "-f",
                            "lavfi",
                            "-i",
                            "sine=r=44100",
                            "-i",
                            d + "tags.txt",
                            "-map_metadata",
                            "2",
                            "-map_chapters",
                            "2",
                            "-t",
                            "2.5",
                            "-map",
                            "0:v",
                            "-map",
                            "1:a",
                            "-c:v",
                            "mpeg4",
                            "-c:a",
                            "mp2",
                            "-metadata:s:a:0",
                            "language=ger",
                            m.Matroska});
    m.Transport = d + "broadcast.ts";
    // The service provider and service name are written as file metadata; the test expects them to
    // appear under the transport stream's program.
    testsupport::RunFFmpeg({"-f",
                            "lavfi",
                            "-i",
                            "testsrc=size=320x240:rate=25",
                            "-f",
                            "lavfi",
                            "-i",
                            "sine=r=44100",
                            "-t",
                            "2",
                            "-c:v",
                            "mpeg2video",
                            "-c:a",
                            "mp2",
                            "-metadata:s:a:0",
                            "language=deu",
                            "-metadata",
                            "service_provider=Coastal TV",
                            "-metadata",
                            "service_name=Channel Nine",
                            m.Transport});
    m.RawH264 = d + "raw.h264";
    // A raw H.264 elementary stream has no container, which gives the unknown durations and bit
    // rate tested later.
    testsupport::RunFFmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-t", "1", "-c:v", "libx264",
                            "-pix_fmt", "yuv420p", "-f", "h264", m.RawH264});
    m.Widescreen = d + "widescreen.mkv";
    // The video is copied without re-encoding, so the coded size stays 352x288 and only the
    // container's aspect ratio changes to 16:9.
    testsupport::RunFFmpeg({"-i", m.Mp4, "-map", "0:v", "-c", "copy", "-aspect", "16:9", m.Widescreen});
    // Opus in WebM starts before zero (the encoder's pre-skip).
    m.Opus = d + "voice.webm";
    testsupport::RunFFmpeg({"-f", "lavfi", "-i", "sine=r=48000:d=1", "-c:a", "libopus", m.Opus});
    m.Bytes1024 = d + "1024.u8";
    RawBytes(m.Bytes1024, 1024);
    m.Bytes1025 = d + "1025.u8";
    RawBytes(m.Bytes1025, 1025);
    m.Bytes1048577 = d + "1048577.u8";
    RawBytes(m.Bytes1048577, 1048577);
}

class MediaInfo : public ::testing::Test {
protected:
    // An ASSERT in a static function only returns from it. The unique_ptr frees partly made media,
    // and Media is set only after every file has been made.
    static void SetUpTestSuite() {
        ASSERT_NO_FATAL_FAILURE(testsupport::LoadMedia());
        if (!Media) {
            auto media = std::make_unique<TMedia>();
            ASSERT_NO_FATAL_FAILURE(MakeMedia(*media));
            Media = media.release();
        }
    }
    static void TearDownTestSuite() {
        // Resetting the pointer to null lets the next suite built on this fixture make the media
        // again.
        delete Media;
        Media = nullptr;
    }
    void SetUp() override {
        if (!Media) GTEST_SKIP() << "the test media could not be made";
    }

    // The information text of a file that the decoder opens itself.
    std::vector<std::string> InfoOf(const std::string& name) {
        // Each call uses a new decoder, which opens the file and owns it.
        TFFDecoder decoder;
        EXPECT_TRUE(decoder.OpenFile(name)) << decoder.LastErrorMessage();
        return Lines(decoder.FileInfoText());
    }
};

// Attaches inputs opened through the program's opener, as the player and the encoder do.
struct TOpened {
    TInputContext Input;
    explicit TOpened(const std::string& name, const char* format = nullptr) {
        // With no format name the input is probed; the raw u8 files cannot be probed, so they need
        // a forced format.
        const AVInputFormat* inputFormat = format ? FF.av_find_input_format(format) : nullptr;
        EXPECT_EQ(OpenInput(Input, name, inputFormat), 0) << name;
        if (Input) {
            // Stream info is read only when the open succeeded, and it fills in the codec details
            // that the stream lines show.
            EXPECT_GE(FindStreamInfo(Input.get()), 0) << name;
        }
    }
};

// Sets the local time zone for the life of the object.
class TTimeZone {
public:
    explicit TTimeZone(const char* zone) {
        // The old value is copied before setenv, because setenv may invalidate the pointer that
        // getenv returned.
        if (const char* old = std::getenv("TZ")) saved_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // Restores the previous TZ, or removes it if none was set, then calls tzset so that local time
    // follows the change.
    ~TTimeZone() {
        if (saved_)
            ::setenv("TZ", saved_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    // Empty when TZ was unset before the object was made.
    std::optional<std::string> saved_;
};

// A logger of the application's kind that records what reaches it.
struct TLogRecorder {
    struct TLine {
        const void* Sender;
        TLogLevel Level;
        std::string Text;
    };
    TFFLogger Logger;
    std::vector<TLine> Lines;
    TLogRecorder() {
        // Warning level lets the warnings tested below reach the callback.
        Logger.SetLogLevel(llWarning);
        Logger.SetOnLog([this](const void* sender, uint32_t, TLogLevel level, const std::string& text) {
            Lines.push_back({sender, level, text});
        });
    }
    // Clears the callback so that no later message reaches a lambda that holds this object's
    // address.
    ~TLogRecorder() { Logger.SetOnLog(nullptr); }
};

TEST_F(MediaInfo, ProgramStreamWithTwoAudioTracks) {
    TFFDecoder decoder;
    ASSERT_TRUE(decoder.OpenFile(Media->ProgramStream)) << decoder.LastErrorMessage();
    // Owned is true because the decoder opened the file itself.
    EXPECT_TRUE(decoder.Owned());
    EXPECT_EQ(decoder.StreamCount(), 3);
    // A program stream lists no programs, so its streams appear directly under the file lines.
    EXPECT_EQ(decoder.ProgramCount(), 0);
    EXPECT_EQ(decoder.VideoStreamCount(), 1);
    EXPECT_EQ(decoder.AudioStreamCount(), 2);
    EXPECT_EQ(decoder.SubtitleStreamCount(), 0);
    EXPECT_EQ(decoder.FirstVideoStream(), 0);
    EXPECT_EQ(decoder.FirstAudioStream(), 1);
    EXPECT_EQ(decoder.FirstSubtitleStream(), -1);
    EXPECT_EQ(decoder.FileSize(), static_cast<int64_t>(std::filesystem::file_size(Media->ProgramStream)));

    const std::vector<std::string> lines = Lines(decoder.FileInfoText());
    // Ten lines: seven file lines and one per stream, with no metadata or chapter lines.
    ASSERT_EQ(lines.size(), 10u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0], "File Name: " + Media->ProgramStream);
    EXPECT_EQ(lines[1], "Format Name: mpeg");
    EXPECT_EQ(lines[2], "Format Long Name: MPEG-PS (MPEG-2 Program Stream)");
    EXPECT_THAT(lines[3], ContainsRegex("^File Size: [0-9]+\\.[0-9][0-9] KB$"));
    EXPECT_THAT(lines[4], ContainsRegex("^Duration: 00:00:02\\.0[0-9][0-9]$"));
    EXPECT_THAT(lines[5], ContainsRegex("^StartTime: 0\\.[0-9]{6}$"));
    EXPECT_THAT(lines[6], ContainsRegex("^Bit Rate: [0-9]+ kb/s$"));
    // In a program stream, each stream line shows the stream's id in hex inside brackets.
    EXPECT_THAT(lines[7], ContainsRegex("^Stream #0\\[0x1e0\\], 1/90000: Video: mpeg2video .*, 320x240 .*, "
                                        "25 fps, 25 tbr, 90k tbn, StartTime: 0\\.[0-9]{6}, "
                                        "Duration: 00:00:02\\.000$"));
    EXPECT_THAT(lines[8],
                ContainsRegex("^Stream #1\\[0x1c0\\], 1/90000: Audio: mp2, 48000 Hz, stereo, .*384 kb/s, "
                              "StartTime: 0\\.[0-9]{6}, Duration: 00:00:02\\.0[0-9][0-9]$"));
    EXPECT_THAT(lines[9],
                ContainsRegex("^Stream #2\\[0x1c1\\], 1/90000: Audio: mp2, 44100 Hz, mono, .*384 kb/s, "
                              "StartTime: 0\\.[0-9]{6}, Duration: 00:00:02\\.0[0-9][0-9]$"));

    // After CloseFile the counts and the size report -1, meaning there is no input, rather than
    // zero.
    decoder.CloseFile();
    EXPECT_EQ(decoder.FormatContext(), nullptr);
    EXPECT_EQ(decoder.StreamCount(), -1);
    EXPECT_EQ(decoder.AudioStreamCount(), -1);
    EXPECT_EQ(decoder.FirstAudioStream(), -1);
    EXPECT_EQ(decoder.FileSize(), -1);
}

TEST_F(MediaInfo, AttachedMp4WithH264AndAacStaysTheCallersInput) {
    // POSIX TZ signs are the reverse of UTC offsets, so XYZ-2 is UTC+2 and 03:04:05Z is shown as
    // 05:04:05.
    TTimeZone zone("XYZ-2"); // two hours east of UTC, no daylight saving
    TOpened opened(Media->Mp4);
    ASSERT_TRUE(opened.Input);
    {
        TFFDecoder decoder;
        decoder.SetFormatContext(opened.Input.get());
        // An attached input is not owned: it stays the caller's to close.
        EXPECT_FALSE(decoder.Owned());
        EXPECT_EQ(decoder.FormatContext(), opened.Input.get());
        EXPECT_EQ(decoder.VideoStreamCount(), 1);
        EXPECT_EQ(decoder.AudioStreamCount(), 1);
        EXPECT_EQ(decoder.FirstAudioStream(), 1);
        decoder.SetFormatContext(opened.Input.get()); // the same input again: nothing changes
        EXPECT_EQ(decoder.StreamCount(), 2);

        const std::vector<std::string> lines = Lines(decoder.FileInfoText());
        EXPECT_EQ(lines.at(1), "Format Name: mov,mp4,m4a,3gp,3g2,mj2");
        EXPECT_EQ(LineStarting(lines, "Time Stamp: "), "Time Stamp: 2020-01-02 05:04:05");
        EXPECT_EQ(LineStarting(lines, "  title "), "  title           : Harbour Lights");
        // One line lies between Bit Rate and the file's Metadata block.
        EXPECT_EQ(lines.at(IndexOf(lines, "Bit Rate: ") + 2), "Metadata:");
        const int video = IndexOf(lines, "Stream #0");
        const int audio = IndexOf(lines, "Stream #1");
        ASSERT_GE(video, 0);
        ASSERT_GT(audio, video);
        EXPECT_THAT(
            lines[video],
            ContainsRegex("^Stream #0\\[0x1\\]\\(und\\), 1/90000: Video: h264 \\(High\\).*, 352x288 .*, "
                          "29\\.97 fps, 29\\.97 tbr, 90k tbn, StartTime: 0\\.000000, "
                          "Duration: 00:00:02\\.0[0-9][0-9]$"));
        EXPECT_THAT(lines[audio],
                    ContainsRegex("^Stream #1\\[0x2\\]\\(eng\\), 1/44100: Audio: aac \\(LC\\).*, "
                                  "44100 Hz, stereo, .*StartTime: 0\\.000000, "
                                  "Duration: 00:00:02\\.0[0-9][0-9]$"));
        // The stream's metadata block follows its line, without the language.
        EXPECT_EQ(lines.at(audio + 1), "  Metadata:");
        EXPECT_THAT(std::vector<std::string>(lines.begin() + audio + 1, lines.end()),
                    ::testing::Contains("    handler_name    : SoundHandler"));
        for (size_t i = audio + 1; i < lines.size(); ++i)
            EXPECT_THAT(lines[i], Not(HasSubstr("language")));

        TFileStreamInfo info;
        decoder.GetFileStreamInfo(info);
        // 1577934245 is 2020-01-02 03:04:05 UTC as Unix seconds; the value does not depend on the
        // time zone.
        EXPECT_EQ(info.TimeStamp, 1577934245);
        EXPECT_EQ(info.StartTime, 0);
        // Durations are in microseconds: 60 frames at 30000/1001 frames per second last 2.002 s,
        // and the tolerance is 30 ms.
        EXPECT_NEAR(static_cast<double>(info.Duration), 2002000, 30000);
        EXPECT_EQ(info.Title, "Harbour Lights");
        // With an input but no date or track tag, both values are 0; without an input they are -1.
        EXPECT_EQ(info.Year, 0);
        EXPECT_EQ(info.Track, 0);
        decoder.CloseFile();
        EXPECT_EQ(decoder.FormatContext(), nullptr);
    }
    // Neither closing nor destroying the decoder closed the caller's input.
    AVPacket* packet = FF.av_packet_alloc();
    EXPECT_GE(FF.av_read_frame(opened.Input.get(), packet), 0);
    FF.av_packet_free(&packet);
}

TEST_F(MediaInfo, WaveWithoutStartTime) {
    const std::vector<std::string> lines = InfoOf(Media->Wav);
    // A WAV gives no start time, so the file has no StartTime line and its stream line has no
    // StartTime part.
    EXPECT_EQ(IndexOf(lines, "StartTime"), -1);
    EXPECT_EQ(LineStarting(lines, "Duration: "), "Duration: 00:00:01.000");
    EXPECT_EQ(LineStarting(lines, "Bit Rate: "), "Bit Rate: 128 kb/s");
    EXPECT_THAT(LineStarting(lines, "Stream #0").value_or(""),
                ContainsRegex("^Stream #0, 1/8000: Audio: pcm_s16le .*, 8000 Hz, 1 channels, s16, 128 kb/s, "
                              "Duration: 00:00:01\\.000$"));
    // Streams follow the file lines and the file's metadata at once.
    EXPECT_EQ(IndexOf(lines, "Stream #0"), static_cast<int>(lines.size()) - 1);
}

TEST_F(MediaInfo, NonAsciiFileNameDirectAndAsUnicodeURL) {
    // The name is tried both as a plain path and with the Unicode URL prefix; the File Name line
    // shows the plain path in both cases.
    for (const std::string& name : {Media->Unicode, std::string(UnicodeURLPrefix) + Media->Unicode}) {
        SCOPED_TRACE(name);
        TFFDecoder decoder;
        ASSERT_TRUE(decoder.OpenFile(name)) << decoder.LastErrorMessage();
        EXPECT_EQ(decoder.FileSize(), static_cast<int64_t>(std::filesystem::file_size(Media->Unicode)));
        const std::vector<std::string> lines = Lines(decoder.FileInfoText());
        EXPECT_EQ(lines.at(0), "File Name: " + Media->Unicode);
        // Sizes above 1024 bytes are shown in KB with two decimals.
        EXPECT_EQ(lines.at(3), "File Size: 43.14 KB");
        EXPECT_THAT(LineStarting(lines, "Stream #0").value_or(""),
                    ContainsRegex("Audio: pcm_s16le .*, 22050 Hz, 1 channels, .*Duration: 00:00:01\\.000$"));
    }
}

TEST_F(MediaInfo, MetadataWithNativeKeysAndChapters) {
    TFFDecoder decoder;
    ASSERT_TRUE(decoder.OpenFile(Media->Mp3Tags)) << decoder.LastErrorMessage();
    const std::vector<std::string> lines = Lines(decoder.FileInfoText());
    const int metadata = IndexOf(lines, "Metadata:");
    // The MP3 has no creation time, so Metadata comes right after Bit Rate.
    ASSERT_EQ(metadata, IndexOf(lines, "Bit Rate: ") + 1) << ::testing::PrintToString(lines);
    // Each key is indented by two spaces and padded to 16 characters before ": ", and native keys
    // are shown under their common names.
    const std::vector<std::string> expected = {
        "Metadata:",
        "  title           : Night Train",
        "  artist          : The Conductors",
        "  artist          : Native Artist", // stored as IART
        "  composer        : Ada Brill",     // stored as WM/Composer
        "  album           : Rails",
        "  genre           : Ambient",
        "  copyright       : 2009 Rails Records",
        "  comment         : Recorded live",
        "  date            : 2009-05-01",
        "  track           : 3/12",
    };
    ASSERT_GE(lines.size(), metadata + expected.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin() + metadata, lines.begin() + metadata + expected.size()),
              expected);
    const int chapters = IndexOf(lines, "Chapter #0");
    ASSERT_GT(chapters, metadata);
    // Chapter lines give start and end in seconds with two decimals, each with its own indented
    // metadata; the single stream line comes last.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + chapters, lines.end()),
              (std::vector<std::string>{"Chapter #0: start 0.00, end 1.00", "  Metadata:",
                                        "    title           : Departure", "Chapter #1: start 1.00, end 2.50",
                                        "  Metadata:", "    title           : Arrival", lines.back()}));
    EXPECT_THAT(lines.back(), ContainsRegex("^Stream #0, 1/14112000: Audio: mp3, 44100 Hz, mono, .*64 kb/s, "
                                            "StartTime: 0\\.025057, Duration: 00:00:02\\.5[0-9][0-9]$"));

    TFileStreamInfo info;
    decoder.GetFileStreamInfo(info);
    EXPECT_EQ(info.Title, "Night Train");
    EXPECT_EQ(info.Author, "The Conductors");
    EXPECT_EQ(info.Album, "Rails");
    EXPECT_EQ(info.Genre, "Ambient");
    EXPECT_EQ(info.Copyright, "2009 Rails Records");
    EXPECT_EQ(info.Comment, "Recorded live");
    // The year is taken from the start of the date "2009-05-01", and the track from the number
    // before the slash in "3/12".
    EXPECT_EQ(info.Year, 2009);
    EXPECT_EQ(info.Track, 3);
    // 0 here means the file has no creation time; without an input the value is -1.
    EXPECT_EQ(info.TimeStamp, 0);
    // 25057 microseconds is the 0.025057 shown on the stream line.
    EXPECT_EQ(info.StartTime, 25057);
    EXPECT_NEAR(static_cast<double>(info.Duration), 2533000, 30000);
    EXPECT_NEAR(info.BitRate, 65000, 5000);
}

TEST_F(MediaInfo, MatroskaChaptersAndAStreamLanguageWithOtherMetadata) {
    const std::vector<std::string> lines = InfoOf(Media->Matroska);
    EXPECT_EQ(LineStarting(lines, "  artist "), "  artist          : Native Artist"); // stored as IART
    EXPECT_EQ(LineStarting(lines, "Chapter #1"), "Chapter #1: start 1.00, end 2.50");
    const int audio = IndexOf(lines, "Stream #1");
    ASSERT_GT(audio, IndexOf(lines, "Chapter #1"));
    // Matroska streams have no id in brackets, only the language in parentheses, and use a
    // millisecond time base.
    EXPECT_THAT(lines[audio], ContainsRegex("^Stream #1\\(ger\\), 1/1000: Audio: mp2, 44100 Hz, mono, "));
    ASSERT_LT(static_cast<size_t>(audio + 1), lines.size());
    // The language appears in the stream line and is left out of the stream's metadata block that
    // follows.
    EXPECT_EQ(lines[audio + 1], "  Metadata:");
    for (size_t i = audio + 1; i < lines.size(); ++i)
        EXPECT_THAT(lines[i], Not(HasSubstr("language")));
}

TEST_F(MediaInfo, TransportStreamListsItsStreamsUnderTheProgram) {
    TFFDecoder decoder;
    ASSERT_TRUE(decoder.OpenFile(Media->Transport)) << decoder.LastErrorMessage();
    EXPECT_EQ(decoder.ProgramCount(), 1);
    const std::vector<std::string> lines = Lines(decoder.FileInfoText());
    const int program = IndexOf(lines, "Program ");
    ASSERT_EQ(program, IndexOf(lines, "Bit Rate: ") + 1) << ::testing::PrintToString(lines);
    // Six lines follow Bit Rate: the program line, its metadata header, two entries, and two
    // streams; nothing comes after them.
    ASSERT_EQ(lines.size(), program + 6u) << ::testing::PrintToString(lines);
    // The program line shows the program number followed by the provider and the service name,
    // joined by @.
    EXPECT_EQ(lines[program], "Program 1 Coastal TV@Channel Nine");
    EXPECT_EQ(lines[program + 1], "  Metadata:");
    EXPECT_EQ(lines[program + 2], "    service_name    : Channel Nine");
    EXPECT_EQ(lines[program + 3], "    service_provider: Coastal TV");
    EXPECT_THAT(
        lines[program + 4],
        ContainsRegex("^Stream #0\\[0x100\\], 1/90000: Video: mpeg2video .*, 25 fps, 25 tbr, 90k tbn, "));
    // A language alone: in the line, and no metadata block.
    EXPECT_THAT(lines[program + 5], ContainsRegex("^Stream #1\\[0x101\\]\\(deu\\), 1/90000: Audio: mp2 "));
}

// Edge cases, each on a file that shows it.
struct TLineCase {
    const char* Name;
    // A pointer to member is used because the cases are built before the media exists; it is
    // resolved through Media when the test runs.
    std::string TMedia::*File;
    const char* Format; // forced input format, or null to probe
    // Each of these regexes must match at least one line.
    std::vector<std::string> Present;
    // None of these regexes may match any line.
    std::vector<std::string> Absent;
};

// gtest prints the case name instead of the raw bytes of the struct.
void PrintTo(const TLineCase& c, std::ostream* os) {
    *os << c.Name;
}

class MediaInfoLines : public MediaInfo, public ::testing::WithParamInterface<TLineCase> {};

TEST_P(MediaInfoLines, Shows) {
    const TLineCase& c = GetParam();
    // A forced format is needed for the raw u8 files, which cannot be probed.
    TOpened opened(Media->*c.File, c.Format);
    ASSERT_TRUE(opened.Input);
    TFFDecoder decoder;
    decoder.SetFormatContext(opened.Input.get());
    const std::vector<std::string> lines = Lines(decoder.FileInfoText());
    for (const std::string& pattern : c.Present)
        EXPECT_THAT(lines, ::testing::Contains(ContainsRegex(pattern))) << ::testing::PrintToString(lines);
    for (const std::string& pattern : c.Absent)
        EXPECT_THAT(lines, ::testing::Each(Not(ContainsRegex(pattern)))) << ::testing::PrintToString(lines);
}

// Cases are named after their Name field, which must be a valid test name.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, MediaInfoLines,
    ::testing::Values(
        TLineCase{"Size1024", &TMedia::Bytes1024, "u8", {"^File Size: 1024 Byte$"}, {}},
        TLineCase{"Size1025", &TMedia::Bytes1025, "u8", {"^File Size: 1\\.00 KB$"}, {}},
        TLineCase{"Size1048577", &TMedia::Bytes1048577, "u8", {"^File Size: 1\\.00 MB$"}, {}},
        TLineCase{
            "LanguageOnly", &TMedia::Transport, nullptr, {"^Stream #1\\[0x101\\]\\(deu\\), "}, {"language"}},
        TLineCase{"TwentyFiveFps", &TMedia::ProgramStream, nullptr, {", 25 fps, 25 tbr, 90k tbn, "}, {}},
        TLineCase{"NtscFps", &TMedia::Mp4, nullptr, {", 29\\.97 fps, 29\\.97 tbr, 90k tbn, "}, {}},
        TLineCase{"UnknownDuration",
                  &TMedia::RawH264,
                  nullptr,
                  {"^Duration: N/A$", "^Bit Rate: N/A$", ", 1200k tbn, Duration: N/A$"},
                  {"StartTime"}},
        TLineCase{"UnknownStart", &TMedia::Wav, nullptr, {"^Duration: 00:00:01\\.000$"}, {"StartTime"}},
        TLineCase{"StartBeforeZero",
                  &TMedia::Opus,
                  nullptr,
                  {", StartTime: -0\\.007000, "},
                  {"^StartTime", "0\\.-"}},
        TLineCase{"ContainerAspect",
                  &TMedia::Widescreen,
                  nullptr,
                  {"352x288 .*, PAR 16:11 DAR 16:9, 29\\.97 fps"},
                  {}}),
    [](const ::testing::TestParamInfo<TLineCase>& info) { return std::string(info.param.Name); });

TEST(MediaInfoText, Pieces) {
    // Up to 1024 bytes the size is shown in Byte; above that in KB up to 1048576 (1024.00 KB),
    // then in MB up to 1073741824, then in GB. For example, 5368709120 is 5 × 1073741824, which is
    // 5.00 GB.
    const std::pair<int64_t, const char*> sizes[] = {
        {0, "0 Byte"},        {1024, "1024 Byte"},        {1025, "1.00 KB"},       {1048576, "1024.00 KB"},
        {1048577, "1.00 MB"}, {1073741824, "1024.00 MB"}, {1073741825, "1.00 GB"}, {5368709120, "5.00 GB"},
    };
    for (const auto& [size, text] : sizes)
        EXPECT_EQ(FileSizeText(size), text) << size;

    // Time bases that no demuxer keeps unreduced.
    EXPECT_EQ(TimeBaseText({2, 50}), "1/25");
    EXPECT_EQ(TimeBaseText({1001, 30000}), "1001/30000");
    EXPECT_EQ(TimeBaseText({0, 0}), "0/0");

    // Whole rates are shown without decimals, fractional rates with two, and exact multiples of
    // 1000 with a k; 12800 is not a multiple of 1000, so it stays as it is.
    EXPECT_EQ(RateText(25, "fps"), ", 25 fps");
    EXPECT_EQ(RateText(30000.0 / 1001, "fps"), ", 29.97 fps");
    EXPECT_EQ(RateText(24000.0 / 1001, "tbr"), ", 23.98 tbr");
    EXPECT_EQ(RateText(90000, "tbn"), ", 90k tbn");
    EXPECT_EQ(RateText(12800, "tbn"), ", 12800 tbn");
    EXPECT_EQ(RateText(1000, "tbn"), ", 1k tbn");

    // Microseconds are shown as seconds with six decimals, and the sign is kept, so -7000 becomes
    // -0.007000.
    EXPECT_EQ(SecondsText(0), "0.000000");
    EXPECT_EQ(SecondsText(1429089), "1.429089");
    EXPECT_EQ(SecondsText(-7000), "-0.007000");
    EXPECT_EQ(SecondsText(-2500000), "-2.500000");

    // Known native keys are mapped to common names with a case-sensitive match; unknown keys are
    // returned unchanged.
    EXPECT_EQ(MetadataKeyShown("TPE1"), "artist");
    EXPECT_EQ(MetadataKeyShown("TRK"), "track");
    EXPECT_EQ(MetadataKeyShown("X-CreationTime"), "date");
    EXPECT_EQ(MetadataKeyShown("tpe1"), "tpe1"); // case-sensitive
    EXPECT_EQ(MetadataKeyShown("handler_name"), "handler_name");
}

TEST(MediaInfoText, CreationTimesAndLocalTime) {
    ASSERT_NO_FATAL_FAILURE(testsupport::LoadMedia());
    // ABC+5 is UTC-5, so 03:04:05 UTC on 2 January is shown as 22:04:05 on 1 January.
    TTimeZone zone("ABC+5"); // five hours west of UTC
    // Both the T and the space separator are accepted, as are fractional seconds; an empty or
    // unreadable text gives 0.
    EXPECT_EQ(CreationTimeSeconds("2020-01-02T03:04:05.000000Z"), 1577934245);
    EXPECT_EQ(CreationTimeSeconds("2020-01-02 03:04:05Z"), 1577934245);
    EXPECT_EQ(CreationTimeSeconds(""), 0);
    EXPECT_EQ(CreationTimeSeconds("yesterday"), 0);
    EXPECT_EQ(LocalTimeText(1577934245), "2020-01-01 22:04:05");
}

TEST_F(MediaInfo, WithoutAnInputNothingButAWarning) {
    TLogRecorder log;
    TFFDecoder decoder;
    // Without an input the text is empty, the message is kept, and one warning is logged with the
    // decoder as its sender.
    EXPECT_EQ(decoder.FileInfoText(), "");
    EXPECT_EQ(decoder.LastErrorMessage(), "file not loaded.");
    ASSERT_EQ(log.Lines.size(), 1u);
    EXPECT_EQ(log.Lines[0].Sender, &decoder);
    EXPECT_EQ(log.Lines[0].Level, llWarning);
    EXPECT_EQ(log.Lines[0].Text, "file not loaded.");

    TFileStreamInfo info;
    info.Title = "left over";
    info.Year = 1999;
    // Every field is overwritten, numbers with -1 and strings with empty text, so earlier values
    // do not survive; a second warning is logged.
    decoder.GetFileStreamInfo(info);
    EXPECT_EQ(info.StartTime, -1);
    EXPECT_EQ(info.Duration, -1);
    EXPECT_EQ(info.BitRate, -1);
    EXPECT_EQ(info.TimeStamp, -1);
    EXPECT_EQ(info.Year, -1);
    EXPECT_EQ(info.Track, -1);
    EXPECT_EQ(info.Title, "");
    EXPECT_EQ(info.Author, "");
    EXPECT_EQ(log.Lines.size(), 2u);
    EXPECT_EQ(decoder.StreamCount(), -1);
    EXPECT_EQ(decoder.FileSize(), -1);

    // At error level the warning is not passed on, but the message is still kept.
    log.Logger.SetLogLevel(llError);
    EXPECT_EQ(decoder.FileInfoText(), "");
    EXPECT_EQ(log.Lines.size(), 2u);
    EXPECT_EQ(decoder.LastErrorMessage(), "file not loaded.");
}

TEST_F(MediaInfo, AFileThatCannotBeOpenedIsReportedAndClosesThePrevious) {
    TLogRecorder log;
    TFFDecoder decoder;
    // A file is opened first so the test can show that the failed open closes it.
    ASSERT_TRUE(decoder.OpenFile(Media->Wav));
    const std::string missing = Media->dir.File("no such film.mpg");
    EXPECT_FALSE(decoder.OpenFile(missing));
    EXPECT_EQ(decoder.FormatContext(), nullptr);
    EXPECT_EQ(decoder.StreamCount(), -1);
    // The message is the path, then ": ", then the system's error text.
    EXPECT_EQ(decoder.LastErrorMessage(), missing + ": No such file or directory");
    ASSERT_FALSE(log.Lines.empty());
    EXPECT_EQ(log.Lines.back().Text, decoder.LastErrorMessage());
    EXPECT_EQ(log.Lines.back().Level, llWarning);

    // Not media at all.
    const std::string text = Media->dir.File("notes.txt");
    // An empty file cannot be opened as media; the message starts with the path and a colon.
    WriteText(text, "");
    EXPECT_FALSE(decoder.OpenFile(text));
    EXPECT_THAT(decoder.LastErrorMessage(), HasSubstr(text + ": "));
}
} // namespace
