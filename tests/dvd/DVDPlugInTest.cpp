// The DVD plug-in binding against the real plug-in and the sample DVD: loading and its failures,
// the title records, the name tables, the drives and volume labels, and "opendvd:" addresses opened
// through the runtime's opener and read by the media libraries.

#include "dvd/DVDPlugIn.h"
#include "DVDAddress.h"
#include "runtime/FFLoad.h"
#include "runtime/LibraryPtr.h"
#include "runtime/URLSchemes.h"
#include "support/MediaLibs.h"
#include "support/SampleManifest.h"
#include "support/Spawn.h"
#include "support/TestPaths.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// Every expectation about titles, chapters, streams and labels is read from this one manifest of
// the sample DVD, so the tests follow the sample if it changes.
const TManifest& Manifest() {
    return SampleManifest();
}

// ASSERT_TRUE in a void helper only returns from the helper, so callers wrap it in
// ASSERT_NO_FATAL_FAILURE to stop the test when loading fails.
void LoadPlugIn() {
    ASSERT_TRUE(LoadDVDPlugIn(AppDir() + "lib", "")) << DVDPlugInLastError();
}

// An empty source means the sample DVD folder. An audio or subtitle ID of 0 chooses no such
// stream, as the stream counts in AddressesOpenThroughTheRuntime expect.
std::string Address(int title, int from, int to, int audio, int subtitle, const std::string& source = "") {
    dvd::TDVDAddress a;
    a.Source = source.empty() ? SampleDVDFolder() : source;
    a.Title = title;
    a.FromChapter = from;
    a.ToChapter = to;
    a.AudioID = audio;
    a.SubtitleID = subtitle;
    return dvd::FormatDVDAddress(a);
}

// Reads an opened input to its end, decoding its video; the number of pictures and the last read result.
struct ReadResult {
    // Counts decoded pictures, not packets, so it matches the manifest's per-chapter frame counts.
    int Frames = 0;
    // The value that ended the read loop: AVERROR_EOF on a clean end, another negative code on a
    // failed read.
    int LastError = 0;
    // The I/O context's sticky error, or 0 when the input has no I/O context.
    int IOError = 0;
};

// Sends only the video stream's packets to the decoder and drains it after each one. After
// av_read_frame stops, it records why, then flushes the decoder with a null packet so the pictures
// it still holds are counted too.
ReadResult DecodeVideoToEnd(AVFormatContext* ctx) {
    ReadResult result;
    const int video = FF.av_find_best_stream(ctx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    EXPECT_GE(video, 0);
    if (video < 0) return result;
    const AVCodec* codec = FF.avcodec_find_decoder(ctx->streams[video]->codecpar->codec_id);
    TCodecContextPtr dec(FF.avcodec_alloc_context3(codec));
    FF.avcodec_parameters_to_context(dec.get(), ctx->streams[video]->codecpar);
    EXPECT_EQ(FF.avcodec_open2(dec.get(), codec, nullptr), 0);
    TPacketPtr pkt(FF.av_packet_alloc());
    TFramePtr frame(FF.av_frame_alloc());
    // Pulls frames until receive_frame returns nonzero (it needs more input or has reached its
    // end). Each frame is unreferenced so the same frame object can be reused.
    auto drain = [&] {
        while (FF.avcodec_receive_frame(dec.get(), frame.get()) == 0) {
            ++result.Frames;
            FF.av_frame_unref(frame.get());
        }
    };
    int ret;
    while ((ret = FF.av_read_frame(ctx, pkt.get())) >= 0) {
        if (pkt->stream_index == video) {
            FF.avcodec_send_packet(dec.get(), pkt.get());
            drain();
        }
        FF.av_packet_unref(pkt.get());
    }
    // Taken before the flush, so it reflects the demuxer's last read and not the decoder's.
    result.LastError = ret;
    result.IOError = ctx->pb ? ctx->pb->error : 0;
    // A null packet puts the decoder into draining mode. The final drain then returns the frames
    // it held back.
    FF.avcodec_send_packet(dec.get(), nullptr);
    drain();
    return result;
}

} // namespace

// Checks each code against all three tables at once. Stream types 0 to 7 are named, norm and
// aspect only 0 and 1; anything past that, and -1, reads "Unknown".
TEST(DVDPlugInNames, CodeTables) {
    const struct {
        int code;
        const char *type, *norm, *aspect;
    } rows[] = {
        {0, "Unknown", "PAL", "TV(4:3)"},     {1, "MPEG-1", "NTSC", "HDTV(16:9)"},
        {2, "MPEG-2", "Unknown", "Unknown"},  {3, "MPA", "Unknown", "Unknown"},
        {4, "AC3", "Unknown", "Unknown"},     {5, "DTS", "Unknown", "Unknown"},
        {6, "LPCM", "Unknown", "Unknown"},    {7, "SUB", "Unknown", "Unknown"},
        {8, "Unknown", "Unknown", "Unknown"}, {-1, "Unknown", "Unknown", "Unknown"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(StreamTypeName(r.code), r.type) << r.code;
        EXPECT_EQ(NormName(r.code), r.norm) << r.code;
        EXPECT_EQ(AspectName(r.code), r.aspect) << r.code;
    }
}

// The track texts of the listings: the coding and the channel layout of an audio track.
TEST(DVDPlugInNames, AudioTrackFormats) {
    // Each row pairs a coding and a channel count with the expected text. Six channels read 5.1,
    // eight read 7.1, three read 3.0, and a count of 0 leaves only the coding name.
    const struct {
        int type, channels;
        const char* text;
    } rows[] = {
        {DVD_STREAM_AC3, 6, "AC-3 5.1"},        {DVD_STREAM_AC3, 2, "AC-3 2.0"},
        {DVD_STREAM_LPCM, 2, "LPCM 2.0"},       {DVD_STREAM_MPA, 2, "MPEG audio 2.0"},
        {DVD_STREAM_DTS, 6, "DTS 5.1"},         {DVD_STREAM_LPCM, 8, "LPCM 7.1"},
        {DVD_STREAM_MPA, 1, "MPEG audio 1.0"},  {DVD_STREAM_AC3, 3, "AC-3 3.0"},
        {DVD_STREAM_UNKNOWN, 2, "Unknown 2.0"}, {DVD_STREAM_DTS, 0, "DTS"},
    };
    for (const auto& r : rows) {
        TDVDAudioStream audio{};
        audio.StreamType = r.type;
        audio.Channels = r.channels;
        EXPECT_EQ(AudioTrackFormat(audio), r.text) << r.type << " " << r.channels;
    }
}

// A fresh binding has no library. EnumTitles must throw with this exact message, and GetTitle must
// throw too rather than fill the title.
TEST(DVDPlugInBinding, RefusesUseBeforeLoading) {
    TDVDPlugInBinding binding;
    TDVDTitle title;
    EXPECT_FALSE(binding.Loaded());
    try {
        binding.EnumTitles(SampleDVDFolder());
        FAIL() << "no error";
    } catch (const EDVDPlugInError& e) {
        EXPECT_STREQ(e.what(), "DVD plug-in library is not loaded.");
    }
    EXPECT_THROW(binding.GetTitle(0, title), EDVDPlugInError);
}

// Three separate bindings cover three failure points: the library file is missing, a required
// export is missing, and the plug-in's initialization refuses. rfind(prefix, 0) == 0 checks that
// the message starts with the prefix; the OS's own text follows it.
TEST(DVDPlugInBinding, LoadFailuresLeaveItUnloaded) {
    {
        TDVDPlugInBinding binding;
        EXPECT_FALSE(binding.Load("/nonexistent/folder", ""));
        EXPECT_EQ(binding.LastError().rfind("Load library /nonexistent/folder/libdvddec.so error: ", 0), 0u)
            << binding.LastError();
        EXPECT_FALSE(binding.Loaded());
    }
    {
        // The entry point is never called, but a plug-in without it is not taken.
        TDVDPlugInBinding binding;
        EXPECT_FALSE(binding.Load(std::string(FAKE_PLUGIN_DIR) + "fakedvddec_nolibversion", ""));
        EXPECT_EQ(binding.LastError().rfind("Load function DVDGetLibVersion@libdvddec.so error: ", 0), 0u)
            << binding.LastError();
        EXPECT_FALSE(binding.Loaded());
        EXPECT_THROW(binding.EnumTitles(SampleDVDFolder()), EDVDPlugInError);
    }
    {
        TDVDPlugInBinding binding;
        EXPECT_FALSE(binding.Load(std::string(FAKE_PLUGIN_DIR) + "fakedvddec_refusing", ""));
        // A refusal at initialization reaches LastError as the plug-in's text behind a fixed
        // prefix.
        EXPECT_EQ(binding.LastError(), "DVD plug-in initialization failed: the stand-in refuses");
        EXPECT_FALSE(binding.Loaded());
    }
    // The "opendvd" scheme must never stay registered while no plug-in is loaded, so failed loads
    // register nothing.
    EXPECT_FALSE(URLSchemeRegistered("opendvd") && !DVDPlugInLoaded());
}

TEST(DVDPlugInBinding, DescribesEveryTitleOfFolderAndImage) {
    ASSERT_NO_FATAL_FAILURE(LoadPlugIn());
    // Once loaded, a further load with another folder still reports success without reloading.
    EXPECT_TRUE(LoadDVDPlugIn("/elsewhere", "")) << "a second load is a no-op";
    EXPECT_TRUE(URLSchemeRegistered("opendvd"));
    const TManifest& m = Manifest();
    ASSERT_FALSE(m.Titles.empty());
    for (const std::string& source : {SampleDVDFolder(), SampleISO()}) {
        SCOPED_TRACE(source);
        // GetDVDTitle is called only after EnumDVDTitles for the same source, and the test relies
        // on it reading that source's titles.
        ASSERT_EQ(EnumDVDTitles(source), static_cast<int>(m.Titles.size()));
        for (const TManifestTitle& mt : m.Titles) {
            SCOPED_TRACE(mt.Number);
            TDVDTitle t;
            // GetDVDTitle takes a zero-based index while the manifest numbers titles from 1.
            ASSERT_TRUE(GetDVDTitle(mt.Number - 1, t));
            EXPECT_NEAR(t.Length, mt.Length, 0.1);
            EXPECT_EQ(t.ChapterCount, static_cast<int>(mt.ChapterLengths.size()));
            EXPECT_EQ(NormName(t.Norm), mt.Norm);
            EXPECT_EQ(t.Width, mt.Width);
            EXPECT_EQ(t.Height, mt.Height);
            ASSERT_EQ(t.AudioCount, static_cast<int>(mt.Audio.size()));
            for (size_t i = 0; i < mt.Audio.size(); ++i) {
                EXPECT_EQ(t.Audio[i].ID, mt.Audio[i].ID);
                EXPECT_EQ(StreamTypeName(t.Audio[i].StreamType), mt.Audio[i].Type);
                EXPECT_EQ(t.Audio[i].Channels, mt.Audio[i].Channels);
                EXPECT_STREQ(t.Audio[i].LangCode, mt.Audio[i].Lang.c_str());
            }
            ASSERT_EQ(t.SubtitleCount, static_cast<int>(mt.Subtitles.size()));
            for (size_t i = 0; i < mt.Subtitles.size(); ++i)
                EXPECT_EQ(t.Subtitle[i].ID, mt.Subtitles[i].ID);
        }
        TDVDTitle t;
        // An index equal to the title count is one past the end and must be refused.
        EXPECT_FALSE(GetDVDTitle(static_cast<int>(m.Titles.size()), t));
    }
    // A folder that holds no DVD may give 0 or a negative count; only a positive count would fail.
    EXPECT_LE(EnumDVDTitles(SourceDir()), 0) << "a folder that holds no DVD";
}

// Each address through the runtime's opener: the chosen streams only, the chapter range's duration,
// every picture of the range, and a seek to the middle.
TEST(DVDPlugInStreams, AddressesOpenThroughTheRuntime) {
    // Both the media libraries and the plug-in are needed, because the address is opened and
    // decoded through the libraries.
    ASSERT_NO_FATAL_FAILURE(LoadMedia());
    ASSERT_NO_FATAL_FAILURE(LoadPlugIn());
    const TManifest& m = Manifest();
    struct Case {
        int title, from, to, audio, subtitle;
    };
    std::vector<Case> cases;
    for (const TManifestTitle& t : m.Titles) {
        const int chapters = static_cast<int>(t.ChapterLengths.size());
        // The first case per title takes chapters 1 to at most 5, its last audio track and first
        // subtitle. The second takes no streams over chapter 2 alone or chapters 2 to 3. With 8
        // chapters that gives 1–5 and 2–3; with 2 chapters, 1–2 and 2–2; with 1 chapter, only 1–1.
        cases.push_back({t.Number, 1, std::min(chapters, 5), t.Audio.empty() ? 0 : t.Audio.back().ID,
                         t.Subtitles.empty() ? 0 : t.Subtitles.front().ID});
        if (chapters > 1) cases.push_back({t.Number, 2, chapters == 2 ? 2 : 3, 0, 0});
    }
    for (const Case& c : cases) {
        const std::string url = Address(c.title, c.from, c.to, c.audio, c.subtitle);
        SCOPED_TRACE(url);
        // Indexing by Number - 1 assumes the manifest lists titles numbered consecutively from 1.
        const TManifestTitle& mt = m.Titles[c.title - 1];
        double seconds = 0;
        int frames = 0;
        // The expected duration and picture count are the sums of the chosen chapters' manifest
        // entries.
        for (int ch = c.from; ch <= c.to; ++ch) {
            seconds += mt.ChapterLengths[ch - 1];
            frames += mt.ChapterFrames[ch - 1];
        }

        TInputContext ctx;
        ASSERT_EQ(OpenInput(ctx, url), 0);
        ASSERT_GE(FindStreamInfo(ctx.get()), 0);
        int video = 0, audio = 0, subtitle = 0;
        for (unsigned i = 0; i < ctx->nb_streams; ++i) {
            const AVStream* st = ctx->streams[i];
            switch (st->codecpar->codec_type) {
            case AVMEDIA_TYPE_VIDEO:
                ++video;
                break;
            case AVMEDIA_TYPE_AUDIO:
                ++audio;
                EXPECT_EQ(st->id & 0xFF, c.audio) << "program streams carry MPEG audio as 0x1C0+n";
                break;
            case AVMEDIA_TYPE_SUBTITLE:
                ++subtitle;
                // Subtitle streams keep the chosen ID as their stream id unchanged, unlike audio.
                EXPECT_EQ(st->id, c.subtitle);
                break;
            default:
                break;
            }
        }
        EXPECT_EQ(video, 1);
        // A chosen stream must appear exactly once; an ID of 0 must leave that kind of stream out
        // entirely.
        EXPECT_EQ(audio, c.audio ? 1 : 0);
        EXPECT_EQ(subtitle, c.subtitle ? 1 : 0);
        // The duration is in microseconds. Half a second of slack allows for chapter boundaries
        // not falling exactly on picture edges.
        EXPECT_NEAR(ctx->duration / 1e6, seconds, 0.5);

        const ReadResult read = DecodeVideoToEnd(ctx.get());
        EXPECT_EQ(read.Frames, frames);
        EXPECT_EQ(read.LastError, AVERROR_EOF);

        // A seek to the middle lands within a second of it.
        const int64_t start = ctx->start_time == AV_NOPTS_VALUE ? 0 : ctx->start_time;
        // The target is counted from the stream's start time, or from 0 when it has none, in the
        // same microsecond units as duration.
        const int64_t middle = start + static_cast<int64_t>(seconds / 2 * 1e6);
        // Stream index -1 makes the timestamps microseconds. The unbounded minimum and maximum let
        // the demuxer land on any position near the target.
        ASSERT_GE(FF.avformat_seek_file(ctx.get(), -1, INT64_MIN, middle, INT64_MAX, 0), 0);
        TPacketPtr pkt(FF.av_packet_alloc());
        int64_t landed = AV_NOPTS_VALUE;
        // Reads until the first video packet that carries a timestamp, then rescales it to
        // microseconds to compare with the target.
        while (landed == AV_NOPTS_VALUE && FF.av_read_frame(ctx.get(), pkt.get()) >= 0) {
            const AVStream* st = ctx->streams[pkt->stream_index];
            if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && pkt->pts != AV_NOPTS_VALUE)
                landed = FF.av_rescale_q(pkt->pts, st->time_base, AVRational{1, 1000000});
            FF.av_packet_unref(pkt.get());
        }
        ASSERT_NE(landed, AV_NOPTS_VALUE);
        EXPECT_NEAR((landed - middle) / 1e6, 0.0, 1.0);
    }
}

// An opened title tells the reader of its content the choices its address made, through the scheme;
// an input opened from a plain file tells nothing.
TEST(DVDPlugInStreams, OpenedTitlesDescribeTheirChoices) {
    ASSERT_NO_FATAL_FAILURE(LoadMedia());
    ASSERT_NO_FATAL_FAILURE(LoadPlugIn());
    const TManifestTitle& t = Manifest().Titles.at(0);
    ASSERT_FALSE(t.Subtitles.empty());
    struct Case {
        int subtitle, deinterlace;
    } cases[] = {{0, 0}, {t.Subtitles.front().ID, 0}, {0, -1}, {t.Subtitles.front().ID, -1}};
    for (const Case& c : cases) {
        dvd::TDVDAddress a;
        // Address has no deinterlace parameter, so the formatted address is parsed back, given the
        // field, and formatted again.
        ASSERT_TRUE(dvd::ParseDVDAddress(Address(1, 1, 1, t.Audio.front().ID, c.subtitle), a));
        a.Deinterlace = c.deinterlace;
        const std::string url = dvd::FormatDVDAddress(a);
        SCOPED_TRACE(url);
        TInputContext ctx;
        ASSERT_EQ(OpenInput(ctx, url), 0);
        const std::optional<TInputDescription> d = SchemeInputDescription(ctx.get());
        ASSERT_TRUE(d.has_value());
        // Expected true in every case, including those that choose no subtitle.
        EXPECT_TRUE(d->SubtitlesOnPicture);
        EXPECT_EQ(d->SubtitleID, c.subtitle);
        EXPECT_EQ(d->Deinterlace, c.deinterlace != 0);
    }
    TInputContext file;
    // A VOB opened by its plain path goes through no scheme and so carries no description.
    ASSERT_EQ(OpenInput(file, SampleDVDFolder() + "VIDEO_TS/VTS_01_1.VOB"), 0);
    EXPECT_FALSE(SchemeInputDescription(file.get()).has_value());
}

// A copy whose first title set's video file is cut short still lists its titles; reading the first
// title ends early with an error instead of hanging or crashing.
TEST(DVDPlugInStreams, CutVOBEndsWithAnError) {
    ASSERT_NO_FATAL_FAILURE(LoadMedia());
    ASSERT_NO_FATAL_FAILURE(LoadPlugIn());
    ScratchDir scratch;
    const fs::path copy = fs::path(scratch.Path()) / "cut";
    fs::copy(SampleDVDFolder(), copy, fs::copy_options::recursive);
    const fs::path vob = copy / "VIDEO_TS" / "VTS_01_1.VOB";
    ASSERT_TRUE(fs::exists(vob));
    // Cuts the VOB to two fifths of its size, rounded down to whole 2048-byte sectors. For
    // example, 10,240,000 bytes becomes 20,480,000 / 5 = 4,096,000, which is 2000 sectors and
    // stays 4,096,000.
    fs::resize_file(vob, fs::file_size(vob) * 2 / 5 / 2048 * 2048);

    const std::string folder = copy.string() + "/";
    // Only the video file is cut and the navigation files are intact, so all titles must still be
    // listed.
    ASSERT_EQ(EnumDVDTitles(folder), static_cast<int>(Manifest().Titles.size()));
    const TManifestTitle& mt = Manifest().Titles[0];
    TInputContext ctx;
    ASSERT_EQ(
        OpenInput(ctx, Address(1, 1, static_cast<int>(mt.ChapterLengths.size()), mt.Audio[0].ID, 0, folder)),
        0);
    // The result is ignored because probing a cut file may fail without stopping the read that
    // follows.
    FindStreamInfo(ctx.get());
    const ReadResult read = DecodeVideoToEnd(ctx.get());
    EXPECT_LT(read.Frames, mt.Frames);
    // Either the I/O context records an error or the last read failed with something other than a
    // clean end.
    EXPECT_TRUE(read.IOError < 0 || (read.LastError < 0 && read.LastError != AVERROR_EOF))
        << "last read " << read.LastError << ", I/O error " << read.IOError;
}

// A disc whose navigation data makes the reading library crash lists no titles; the binding keeps
// the plug-in's reason for the user.
TEST(DVDPlugInBinding, ADamagedDiscListsNoTitlesAndSaysWhy) {
    ASSERT_NO_FATAL_FAILURE(LoadPlugIn());
    ScratchDir scratch;
    const fs::path copy = fs::path(scratch.Path()) / "damaged";
    fs::copy(SampleDVDFolder(), copy, fs::copy_options::recursive);
    // Cutting both the navigation file and its backup copy leaves no intact navigation data to
    // fall back on.
    for (const char* name : {"VIDEO_TS.IFO", "VIDEO_TS.BUP"})
        fs::resize_file(copy / "VIDEO_TS" / name, 3508);
    // A damaged disc yields exactly 0 titles, and the reason stays readable through
    // DVDPlugInLastError.
    EXPECT_EQ(EnumDVDTitles(copy.string() + "/"), 0);
    EXPECT_EQ(DVDPlugInLastError().rfind("The disc's navigation data is damaged", 0), 0u)
        << DVDPlugInLastError();
    // A path that does not exist gives no positive count, and the error names the path.
    EXPECT_LE(EnumDVDTitles((copy / "missing").string()), 0);
    EXPECT_NE(DVDPlugInLastError().find("missing"), std::string::npos) << DVDPlugInLastError();
}

// The scheme name is found without regard to case, as the plug-in reads the rest of the address.
TEST(DVDPlugInStreams, TheSchemeNameIsReadInAnyCase) {
    ASSERT_NO_FATAL_FAILURE(LoadMedia());
    ASSERT_NO_FATAL_FAILURE(LoadPlugIn());
    for (const char* scheme : {"OPENDVD:", "OpenDVD:"}) {
        // Replaces only the scheme's case and keeps the rest of the formatted address unchanged.
        const std::string url = scheme + Address(2, 1, 1, 0x80, 0).substr(std::strlen("opendvd:"));
        SCOPED_TRACE(url);
        EXPECT_TRUE(FindURLScheme(url));
        TInputContext ctx;
        ASSERT_EQ(OpenInput(ctx, url), 0);
        // Opens title 2, so its duration is compared with the second manifest entry.
        EXPECT_NEAR(ctx->duration / 1e6, Manifest().Titles[1].Length, 0.5);
    }
}

// An address that the plug-in refuses reaches the user with the plug-in's own reason, not with the
// bare meaning of the error code ("Invalid argument").
struct TRefusedAddress {
    // Used only as the readable test name.
    const char* name;
    // A function rather than a string, because the address is built from the sample folder when
    // the test runs; captureless lambdas convert to this pointer.
    std::string (*address)();
    // Text that must appear in the error output after the address.
    const char* reason;
};

class RefusedAddress : public ::testing::TestWithParam<TRefusedAddress> {};

// Runs the ffengine tool as a separate process on the refused address. It must exit with 1 and
// print the address followed by ": ", with the reason later in the output. The generic "Invalid
// argument" must not appear anywhere, and no output file may be created.
TEST_P(RefusedAddress, ReachesTheUserWithThePlugInsReason) {
    ScratchDir scratch;
    const std::string address = GetParam().address();
    const TToolRun run = SpawnTool(AppDir() + "ffengine", {"-i", address, scratch.File("out.mpg")}, 120);
    EXPECT_EQ(run.ExitCode, 1) << run.Errors;
    const size_t line = run.Errors.find(address + ": ");
    ASSERT_NE(line, std::string::npos) << run.Errors;
    // The search starts at the address's line, so the reason must follow it rather than appear
    // anywhere.
    EXPECT_NE(run.Errors.find(GetParam().reason, line), std::string::npos) << run.Errors;
    EXPECT_EQ(run.Errors.find("Invalid argument"), std::string::npos) << run.Errors;
    EXPECT_FALSE(fs::exists(scratch.File("out.mpg")));
}

// The last case writes the scheme in upper case to show that a refusal keeps the plug-in's reason
// whatever the scheme's case.
INSTANTIATE_TEST_SUITE_P(
    Addresses, RefusedAddress,
    ::testing::Values(
        TRefusedAddress{"NoSuchTitle", [] { return Address(9, 1, 1, 0, 0); }, "title 9 does not exist"},
        TRefusedAddress{"NoSuchChapter", [] { return Address(1, 99, 99, 0, 0); },
                        "chapters 99 to 99 do not exist"},
        TRefusedAddress{"NoSuchAudio", [] { return Address(1, 1, 1, 0xC0, 0); }, "has no audio stream 0xC0"},
        TRefusedAddress{"Malformed", [] { return "opendvd:" + SampleDVDFolder() + "|Title=x"; },
                        "Malformed DVD address"},
        TRefusedAddress{"UpperCaseScheme",
                        [] { return "OPENDVD" + Address(9, 1, 1, 0, 0).substr(std::strlen("opendvd")); },
                        "title 9 does not exist"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OpticalDrives, FromTheKernelTableOrTheDevices) {
    ScratchDir scratch;
    {
        std::ofstream info(scratch.File("info"));
        // The kernel table lists drives on a "drive name:" line separated by tabs, here in reverse
        // order.
        info << "CD-ROM information, Id: cdrom.c 3.20 2003/12/17\n\n"
                "drive name:\t\tsr1\tsr0\ndrive speed:\t\t24\t24\n";
    }
    std::vector<std::string> list{"kept"};
    // Found drives are appended after what the list already holds, sorted by number and prefixed
    // with the device folder; the return value counts only the found drives.
    EXPECT_EQ(GetOpticalDrives(&list, scratch.File("info"), "/dev/"), 2);
    EXPECT_EQ(list, (std::vector<std::string>{"kept", "/dev/sr0", "/dev/sr1"}));

    // Without the table, the sr devices of the device folder, in number order.
    fs::create_directory(scratch.File("dev"));
    // Only names that are sr followed by digits count, so sda and srx are skipped. Sorting is by
    // number, which puts sr10 after sr2, unlike plain string order.
    for (const char* name : {"sr10", "sda", "sr2", "sr0", "srx"})
        std::ofstream(scratch.File("dev/") + name).put('x');
    list.clear();
    EXPECT_EQ(GetOpticalDrives(&list, scratch.File("missing"), scratch.File("dev/")), 3);
    EXPECT_EQ(list, (std::vector<std::string>{scratch.File("dev/sr0"), scratch.File("dev/sr2"),
                                              scratch.File("dev/sr10")}));

    // A machine without optical drives.
    fs::create_directory(scratch.File("empty"));
    list.clear();
    // A null list is allowed; the drives are then only counted.
    EXPECT_EQ(GetOpticalDrives(nullptr, scratch.File("missing"), scratch.File("empty/")), 0);
    EXPECT_EQ(GetOpticalDrives(&list, scratch.File("missing"), scratch.File("empty/")), 0);
    EXPECT_TRUE(list.empty());
}

TEST(OpticalDrives, VolumeLabels) {
    EXPECT_EQ(GetVolumeLabel(SampleISO()), Manifest().Label);
    // A device path that cannot be opened reads as a drive with no medium.
    EXPECT_EQ(GetVolumeLabel("/nonexistent/sr9"), "No CD Present");

    ScratchDir scratch;
    // Too short to hold a volume descriptor: as a drive without a readable medium.
    std::ofstream(scratch.File("short")) << "not a disc";
    EXPECT_EQ(GetVolumeLabel(scratch.File("short")), "No CD Present");

    // A primary volume descriptor whose name is blank: a medium without a label.
    std::string image(17 * 2048, '\0');
    // ISO 9660 keeps the primary volume descriptor in sector 16 of 2048-byte sectors: type byte 1,
    // then the "CD001" identifier.
    image[16 * 2048] = 1;
    image.replace(16 * 2048 + 1, 5, "CD001");
    // The 32-byte volume identifier starts at byte 40 of the descriptor. All spaces there must
    // read back as an empty label, not as "No CD Present".
    image.replace(16 * 2048 + 40, 32, std::string(32, ' '));
    std::ofstream(scratch.File("blank.iso"), std::ios::binary) << image;
    EXPECT_EQ(GetVolumeLabel(scratch.File("blank.iso")), "");
}
