// The content of "opendvd:" addresses: read through the stream entry points, checked with the
// real ffprobe and against the disc's own sectors.

#include "DVDAddress.h"
#include "dvddec.h"
#include "support/SampleManifest.h"
#include "support/Spawn.h"
#include "support/TestPaths.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <barrier>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <memory>
#include <numeric>
#include <set>
#include <thread>
#include <vector>

namespace {

using testsupport::TManifest;
using testsupport::TManifestTitle;

// The description of the sample disc that every expectation here is compared against.
const TManifest& Manifest() {
    return testsupport::SampleManifest();
}

// Lets unique_ptr call DVDStreamClose when the pointer leaves scope, including when an ASSERT
// returns early.
struct TStreamCloser {
    void operator()(void* stream) const { DVDStreamClose(stream); }
};
using TStreamPtr = std::unique_ptr<void, TStreamCloser>;

// Canonical address text with 2 audio channels, deinterlace 0 and no further tracks.
std::string Address(const std::string& source, int title, int from, int to, int audio, int subtitle) {
    return dvd::FormatDVDAddress({source, title, from, to, audio, subtitle, 2, 0, {}, {}});
}

// DVDStreamError(nullptr) gives the text of the failed open. A failure is reported as a non-fatal
// expectation and yields an empty pointer, which callers check with ASSERT_TRUE.
TStreamPtr OpenStream(const std::string& address) {
    void* stream = nullptr;
    const int result = DVDStreamOpen(address.c_str(), &stream);
    EXPECT_EQ(result, 0) << address << ": " << DVDStreamError(nullptr);
    return TStreamPtr(result == 0 ? stream : nullptr);
}

// Reads to the end in pieces of `piece` bytes; `last` gets the result that ended the loop.
std::vector<uint8_t> ReadAll(void* stream, int piece, int* last = nullptr) {
    std::vector<uint8_t> data;
    std::vector<uint8_t> buffer(static_cast<size_t>(piece));
    int result;
    // The loop stops at the first result not above zero: 0 is the end of the stream, a negative
    // value an error. That value is what `last` receives.
    for (int calls = 0; (result = DVDStreamRead(stream, buffer.data(), piece)) > 0; ++calls) {
        // Only the bytes the call returned are kept, so short reads are fine.
        data.insert(data.end(), buffer.begin(), buffer.begin() + result);
        // A million calls of 65536 bytes is over 65 GB, far beyond any sample title.
        if (calls > 1000000) break; // a stream that never ends is a fault the checks below report
    }
    if (last) *last = result;
    return data;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& data) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// Runs ffprobe with frame counting and asks per-stream codec data and per-packet stream index and
// time, as JSON. A non-zero exit fails the test, but the output is still parsed, and text that is
// not JSON gives an empty object.
QJsonObject Probe(const std::string& path) {
    const testsupport::TToolRun ffprobe =
        testsupport::SpawnTool("ffprobe",
                               {"-v", "error", "-count_frames", "-show_entries",
                                "stream=index,id,codec_type,codec_name,channels,sample_rate,nb_read_frames:"
                                "packet=stream_index,pts_time",
                                "-of", "json", path},
                               120);
    EXPECT_EQ(ffprobe.ExitCode, 0) << ffprobe.Errors;
    return QJsonDocument::fromJson(QByteArray::fromStdString(ffprobe.Output)).object();
}

// ffprobe gives program stream ids with the start code prefix (0x1e0, 0x1c0) and substreams bare (0x80).
int IdOf(const QJsonObject& stream) {
    // Keeping the low byte turns 0x1e0 into 0xE0 and leaves 0x80 as is, so both compare with the
    // IDs in the address.
    return stream["id"].toString().toInt(nullptr, 16) & 0xFF;
}

// title is 1-based. from and to are an inclusive chapter range. audio and subtitle are stream IDs,
// with 0 for none, as the expected counts below show.
struct TContentCase {
    const char* name;
    int title, from, to, audio, subtitle;
};

void PrintTo(const TContentCase& c, std::ostream* os) {
    *os << "title " << c.title << " chapters " << c.from << "-" << c.to << " audio " << c.audio
        << " subtitle " << c.subtitle;
}

// The second parameter picks the ISO image (true) or the folder copy (false) of the same disc.
class DVDStreamContent : public ::testing::TestWithParam<std::tuple<TContentCase, bool>> {};

TEST_P(DVDStreamContent, HoldsTheVideoAndExactlyTheChosenStreams) {
    const auto& [c, image] = GetParam();
    const TManifest& manifest = Manifest();
    ASSERT_GE(int(manifest.Titles.size()), c.title);
    // Manifest titles are stored from 0, address titles count from 1.
    const TManifestTitle& title = manifest.Titles[size_t(c.title - 1)];
    const std::string source = image ? testsupport::SampleISO() : testsupport::SampleDVDFolder();

    TStreamPtr stream = OpenStream(Address(source, c.title, c.from, c.to, c.audio, c.subtitle));
    ASSERT_TRUE(stream);
    double seconds = 0;
    int frames = 0;
    // Expected length and frame count are sums over the chosen chapters. For example,
    // T1Chapters2To3 adds chapters 2 and 3 of title 1.
    for (int chapter = c.from; chapter <= c.to; ++chapter) {
        seconds += title.ChapterLengths[size_t(chapter - 1)];
        frames += title.ChapterFrames[size_t(chapter - 1)];
    }
    // The duration is in microseconds and must be within 0.1 s of the chapter sum.
    EXPECT_NEAR(DVDStreamDuration(stream.get()) / 1e6, seconds, 0.1);

    int last = 1;
    const std::vector<uint8_t> data = ReadAll(stream.get(), 65536, &last);
    // The read must end with 0, meaning the end of the stream, not an error, and the bytes read
    // must equal the size the stream reports.
    EXPECT_EQ(last, 0) << DVDStreamError(stream.get());
    EXPECT_EQ(int64_t(data.size()), DVDStreamSeek(stream.get(), 0, DVD_STREAM_SEEK_SIZE));
    // Content is whole 2048-byte packs.
    ASSERT_EQ(data.size() % 2048, 0u);

    testsupport::ScratchDir scratch;
    const std::string file = scratch.File("content.mpg");
    WriteFile(file, data);
    const QJsonObject probe = Probe(file);

    int videos = 0, audios = 0, subtitles = 0, others = 0;
    double videoStart = 1e9;
    int videoIndex = -1, subtitleIndex = -1;
    for (const QJsonValue& value : probe["streams"].toArray()) {
        const QJsonObject s = value.toObject();
        const QString type = s["codec_type"].toString();
        if (type == "video") {
            ++videos;
            videoIndex = s["index"].toInt();
            EXPECT_EQ(IdOf(s), 0xE0);
            EXPECT_EQ(s["codec_name"].toString().toStdString(),
                      title.VideoType == "MPEG-1" ? "mpeg1video" : "mpeg2video");
            // ffprobe gives frame counts and sample rates as strings in its JSON, hence toString
            // before toInt; channels is a number.
            EXPECT_EQ(s["nb_read_frames"].toString().toInt(), frames);
        } else if (type == "audio") {
            ++audios;
            EXPECT_EQ(IdOf(s), c.audio);
            for (const auto& audio : title.Audio)
                if (audio.ID == c.audio) {
                    EXPECT_EQ(s["codec_name"].toString().toStdString(), audio.Codec);
                    EXPECT_EQ(s["channels"].toInt(), audio.Channels);
                    EXPECT_EQ(s["sample_rate"].toString().toInt(), audio.Rate);
                }
        } else if (type == "subtitle") {
            ++subtitles;
            subtitleIndex = s["index"].toInt();
            EXPECT_EQ(IdOf(s), c.subtitle);
            EXPECT_EQ(s["codec_name"].toString(), "dvd_subtitle");
        } else {
            ++others; // navigation packets would show up as a data stream
        }
    }
    // One video stream, the chosen audio and subtitle only if asked for, and nothing else. Packets
    // of other streams must not appear as streams of their own.
    EXPECT_EQ(videos, 1);
    EXPECT_EQ(audios, c.audio ? 1 : 0);
    EXPECT_EQ(subtitles, c.subtitle ? 1 : 0);
    EXPECT_EQ(others, 0);

    // The subtitles of a whole title appear when they were authored to.
    if (c.subtitle && c.from == 1 && c.to == int(title.ChapterLengths.size())) {
        std::vector<double> starts;
        for (const QJsonValue& value : probe["packets"].toArray()) {
            const QJsonObject p = value.toObject();
            if (!p.contains("pts_time")) continue;
            const double pts = p["pts_time"].toString().toDouble();
            if (p["stream_index"].toInt() == videoIndex) videoStart = std::min(videoStart, pts);
            // Subtitle packets within 0.2 s of the last recorded start count as the same cue. Only
            // a later packet opens a new one.
            if (p["stream_index"].toInt() == subtitleIndex && (starts.empty() || pts - starts.back() > 0.2))
                starts.push_back(pts);
        }
        for (const auto& subtitle : title.Subtitles)
            if (subtitle.ID == c.subtitle) {
                // Each cue is timed from the first video time, found in the same packet loop, and
                // must be within 0.1 s.
                ASSERT_EQ(starts.size(), subtitle.Cues.size());
                for (size_t k = 0; k < starts.size(); ++k)
                    EXPECT_NEAR(starts[k] - videoStart, subtitle.Cues[k].Start, 0.1) << subtitle.Cues[k].Text;
            }
    }
}

// Ten ranges, each read from the folder and from the image, make twenty tests named such as
// "T1AllEnglishFolder". T5LastChapters needs a title with at least 101 chapters.
INSTANTIATE_TEST_SUITE_P(
    Ranges, DVDStreamContent,
    ::testing::Combine(::testing::Values(TContentCase{"T1AllEnglish", 1, 1, 3, 0x80, 0x20},
                                         TContentCase{"T1AllFrench", 1, 1, 3, 0x81, 0x21},
                                         TContentCase{"T1Chapters2To3", 1, 2, 3, 0x81, 0x20},
                                         TContentCase{"T1Chapter2Bare", 1, 2, 2, 0, 0},
                                         TContentCase{"T1Chapter1SubtitleOnly", 1, 1, 1, 0, 0x21},
                                         TContentCase{"T2", 2, 1, 1, 0x81, 0},
                                         TContentCase{"T3AllGerman", 3, 1, 2, 0xC0, 0x20},
                                         TContentCase{"T3Chapter2", 3, 2, 2, 0xC0, 0},
                                         TContentCase{"T4Lpcm", 4, 1, 1, 0xA0, 0},
                                         TContentCase{"T5LastChapters", 5, 99, 101, 0, 0}),
                       ::testing::Bool()),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "Image" : "Folder");
    });

// MPEG program stream packets of one 2048-byte pack: offset, length (with the 6-byte start) and
// stream id; the substream for private stream 1.
struct TPacket {
    int offset, length, id, substream;
};

// Splits one MPEG program stream pack into its packets. A sector that does not start with the pack
// start code 00 00 01 BA gives an empty list.
std::vector<TPacket> Packets(const uint8_t* pack) {
    std::vector<TPacket> packets;
    if (pack[0] != 0 || pack[1] != 0 || pack[2] != 1 || pack[3] != 0xBA) return packets;
    // The pack header is 14 bytes plus the stuffing count in the low three bits of byte 13. With
    // 0xF8 there, the first packet starts at byte 14.
    int pos = 14 + (pack[13] & 7);
    // Stops at the first spot that does not begin a packet, or when fewer than 6 bytes are left.
    while (pos + 6 <= 2048 && pack[pos] == 0 && pack[pos + 1] == 0 && pack[pos + 2] == 1) {
        // The length field counts the bytes after the 6-byte start, so 6 is added to match
        // TPacket.
        const int length = 6 + (pack[pos + 4] << 8 | pack[pos + 5]);
        int substream = -1;
        // For private stream 1, byte 8 holds the packet header's data length and the substream ID
        // is the first byte after that header.
        if (pack[pos + 3] == 0xBD) substream = pack[pos + 9 + pack[pos + 8]];
        packets.push_back({pos, length, pack[pos + 3], substream});
        pos += length;
    }
    return packets;
}

// The stream is compared with the title set's video file sector by sector: kept packets must be
// byte-identical, dropped ones replaced by padding of the same size.
TEST(DVDStreamPacks, OtherStreamsBecomePaddingOfTheSameLengthAndTheRestIsUntouched) {
    // Title 1 is the first thing in title set 1, so its content lines up with the start of the
    // title set's video file.
    const TManifestTitle& title = Manifest().Titles.at(0);
    TStreamPtr stream = OpenStream(
        Address(testsupport::SampleDVDFolder(), 1, 1, int(title.ChapterLengths.size()), 0x80, 0x20));
    ASSERT_TRUE(stream);
    const std::vector<uint8_t> content = ReadAll(stream.get(), 10000);
    std::ifstream vob(testsupport::SampleDVDFolder() + "VIDEO_TS/VTS_01_1.VOB", std::ios::binary);
    std::vector<uint8_t> disc(content.size());
    vob.read(reinterpret_cast<char*>(disc.data()), std::streamsize(disc.size()));
    // The video file must hold at least as many bytes as the stream.
    ASSERT_EQ(size_t(vob.gcount()), disc.size());

    std::map<std::string, int> padded;
    for (size_t sector = 0; sector < content.size() / 2048; ++sector) {
        const uint8_t* in = disc.data() + sector * 2048;
        const uint8_t* out = content.data() + sector * 2048;
        // The 14-byte pack header is never rewritten.
        ASSERT_EQ(std::memcmp(in, out, 14), 0) << "pack header of sector " << sector;
        const std::vector<TPacket> packets = Packets(in);
        ASSERT_FALSE(packets.empty()) << "sector " << sector;
        for (const TPacket& p : packets) {
            // Kept: video 0xE0 to 0xEF, the system header 0xBB, padding 0xBE, and private stream 1
            // only for the chosen substreams 0x80 and 0x20.
            const bool keep = (p.id >= 0xE0 && p.id <= 0xEF) || p.id == 0xBB || p.id == 0xBE ||
                              (p.id == 0xBD && (p.substream == 0x80 || p.substream == 0x20));
            // The start code and the length never change.
            ASSERT_EQ(std::memcmp(in + p.offset, out + p.offset, 3), 0);
            ASSERT_EQ(std::memcmp(in + p.offset + 4, out + p.offset + 4, 2), 0);
            if (keep) {
                ASSERT_EQ(std::memcmp(in + p.offset, out + p.offset, size_t(p.length)), 0)
                    << "sector " << sector << " stream " << std::hex << p.id;
            } else {
                // Dropped packets become padding stream 0xBE with every payload byte 0xFF.
                ASSERT_EQ(out[p.offset + 3], 0xBE) << "sector " << sector << " stream " << std::hex << p.id;
                for (int i = 6; i < p.length; ++i)
                    ASSERT_EQ(out[p.offset + i], 0xFF);
                // Tallied by ID and substream. Streams without a substream have -1, which masks to
                // FF, so navigation packets count as "BF/FF".
                char name[16];
                std::snprintf(name, sizeof name, "%02X/%02X", p.id, p.substream & 0xFF);
                ++padded[name];
            }
        }
    }
    // Each kind that should be dropped must really occur in the title, or the checks above would
    // prove nothing for it.
    EXPECT_GT(padded["BF/FF"], 0) << "navigation packets";
    EXPECT_GT(padded["BD/81"], 0) << "the other audio stream";
    EXPECT_GT(padded["BD/21"], 0) << "the other subtitle stream";
}

TEST(DVDStreamSeek, ReadsTheSameBytesAfterEverySeek) {
    TStreamPtr stream = OpenStream(Address(testsupport::SampleDVDFolder(), 1, 1, 3, 0x80, 0x20));
    ASSERT_TRUE(stream);
    void* s = stream.get();
    // 7777-byte pieces are no multiple of 2048, so reads cross sector borders.
    const std::vector<uint8_t> whole = ReadAll(s, 7777); // pieces that straddle sectors
    const int64_t size = DVDStreamSeek(s, 0, DVD_STREAM_SEEK_SIZE);
    ASSERT_EQ(size, int64_t(whole.size()));
    ASSERT_GT(size, 1000000);

    // Reads `count` bytes at the current position in as many calls as needed and compares them
    // with the first full read. An ASSERT here leaves only the lambda.
    auto expectBytesAt = [&](int64_t position, int count) {
        std::vector<uint8_t> buffer(static_cast<size_t>(count));
        int got = 0;
        while (got < count) {
            const int result = DVDStreamRead(s, buffer.data() + got, count - got);
            ASSERT_GT(result, 0) << "at " << position + got;
            got += result;
        }
        ASSERT_TRUE(std::equal(buffer.begin(), buffer.end(), whole.begin() + position)) << "at " << position;
    };

    // An offset in the middle of a sector.
    const int64_t middle = size / 2 + 1234;
    EXPECT_EQ(DVDStreamSeek(s, middle, SEEK_SET), middle);
    expectBytesAt(middle, 100000);
    // SEEK_CUR counts from after the 100000 bytes just read, so the result is middle + 50000.
    EXPECT_EQ(DVDStreamSeek(s, -50000, SEEK_CUR), middle + 100000 - 50000);
    expectBytesAt(middle + 50000, 3000);
    EXPECT_EQ(DVDStreamSeek(s, 0, DVD_STREAM_SEEK_SIZE), size);
    expectBytesAt(middle + 53000, 10); // asking for the size does not move
    // With the FORCE flag added, SEEK_SET still lands on the given offset.
    EXPECT_EQ(DVDStreamSeek(s, 17, SEEK_SET | DVD_STREAM_SEEK_FORCE), 17);
    expectBytesAt(17, 5000);
    EXPECT_EQ(DVDStreamSeek(s, -4096, SEEK_END), size - 4096);
    expectBytesAt(size - 4096, 4096);
    uint8_t byte;
    // After the last byte, a read gives 0.
    EXPECT_EQ(DVDStreamRead(s, &byte, 1), 0);

    // A seek past the end is accepted and reports the new position, but reads there give 0.
    EXPECT_EQ(DVDStreamSeek(s, size + 5000, SEEK_SET), size + 5000);
    EXPECT_EQ(DVDStreamRead(s, &byte, 1), 0);
    // A negative position and the unknown mode 7 are refused with a negative result and an error
    // text.
    EXPECT_LT(DVDStreamSeek(s, -1, SEEK_SET), 0);
    EXPECT_LT(DVDStreamSeek(s, 0, 7), 0);
    EXPECT_STRNE(DVDStreamError(s), "");
    // The stream still works after refused seeks.
    EXPECT_EQ(DVDStreamSeek(s, 0, SEEK_SET), 0);
    expectBytesAt(0, 2048);
}

// Three threads read the same title of the image through their own streams, in 30000-byte pieces
// unlike the reference's 65536. A thread whose open fails leaves its result empty, which fails the
// comparison.
TEST(DVDStreamSeek, StreamsOnSeveralThreadsAreIndependent) {
    const std::string address = Address(testsupport::SampleISO(), 1, 1, 3, 0x81, 0x21);
    TStreamPtr reference = OpenStream(address);
    ASSERT_TRUE(reference);
    const std::vector<uint8_t> expected = ReadAll(reference.get(), 65536);
    std::vector<std::vector<uint8_t>> results(3);
    std::vector<std::thread> threads;
    for (auto& result : results)
        threads.emplace_back([&address, &result] {
            void* stream = nullptr;
            if (DVDStreamOpen(address.c_str(), &stream) != 0) return;
            result = ReadAll(stream, 30000);
            DVDStreamClose(stream);
        });
    for (auto& thread : threads)
        thread.join();
    for (const auto& result : results)
        EXPECT_TRUE(result == expected);
}

// Positions that would overflow stop at the largest int64_t instead of wrapping.
TEST(DVDStreamSeek, FarSeeksFromTheCurrentPositionOrTheEndStopAtTheLimit) {
    TStreamPtr stream = OpenStream(Address(testsupport::SampleDVDFolder(), 2, 1, 1, 0x80, 0));
    ASSERT_TRUE(stream);
    void* s = stream.get();
    const int64_t size = DVDStreamSeek(s, 0, DVD_STREAM_SEEK_SIZE);
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    uint8_t byte;

    ASSERT_EQ(DVDStreamSeek(s, 1000, SEEK_SET), 1000);
    // 1000 plus kMax overflows, and the result is kMax.
    EXPECT_EQ(DVDStreamSeek(s, kMax, SEEK_CUR), kMax);
    EXPECT_EQ(DVDStreamRead(s, &byte, 1), 0);
    // The size plus kMax - 5 is past kMax for any size above 5, so it stops at kMax too.
    EXPECT_EQ(DVDStreamSeek(s, kMax - 5, SEEK_END), kMax);
    EXPECT_EQ(DVDStreamSeek(s, 1, SEEK_CUR), kMax);
    EXPECT_LT(DVDStreamSeek(s, kMin, SEEK_CUR), 0) << "kMax + kMin is -1: refused";
    // The size plus kMin is negative for any size the title has, so it is refused.
    EXPECT_LT(DVDStreamSeek(s, kMin, SEEK_END), 0);
    // Seeking back by the whole size from the end reaches 0, where a byte can be read.
    EXPECT_EQ(DVDStreamSeek(s, -size, SEEK_END), 0);
    EXPECT_EQ(DVDStreamRead(s, &byte, 1), 1);
}

TEST(DVDStreamSeek, ManyStreamsOfOneImageOpenAndReadAtOnce) {
    // Opening looks files up in the image's UDF file system, which the reading library does with
    // process-wide state: streams opened on several threads at once must still each get their own
    // title's bytes.
    const std::vector<std::string> addresses{Address(testsupport::SampleISO(), 1, 1, 1, 0x80, 0x20),
                                             Address(testsupport::SampleISO(), 2, 1, 1, 0x81, 0),
                                             Address(testsupport::SampleISO(), 3, 1, 1, 0xC0, 0),
                                             Address(testsupport::SampleISO(), 4, 1, 1, 0xA0, 0),
                                             Address(testsupport::SampleISO(), 5, 1, 20, 0, 0)};
    // Each title is read alone first; those bytes are what the concurrent streams must reproduce.
    std::vector<std::vector<uint8_t>> expected;
    for (const std::string& address : addresses) {
        TStreamPtr stream = OpenStream(address);
        ASSERT_TRUE(stream);
        expected.push_back(ReadAll(stream.get(), 65536));
        ASSERT_FALSE(expected.back().empty());
    }
    // Eight threads, forty rounds. A barrier starts each round's opens at the same moment.
    constexpr int kThreads = 8, kRounds = 40;
    std::vector<std::string> failures(kThreads);
    std::vector<std::thread> threads;
    std::barrier start(kThreads); // every round's opens begin together
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                start.arrive_and_wait();
                // (t + round) % 5 gives threads of one round different titles and walks each
                // thread through all five.
                const size_t which = size_t(t + round) % addresses.size();
                void* stream = nullptr;
                if (DVDStreamOpen(addresses[which].c_str(), &stream) != 0) {
                    // Only a thread's first failure is kept. Each thread writes just its own slot,
                    // so no lock is needed.
                    if (failures[size_t(t)].empty())
                        failures[size_t(t)] = "open: " + std::string(DVDStreamError(nullptr));
                    continue;
                }
                // Mostly the first bytes and the size, so that opens are many; now and then all of it.
                const std::vector<uint8_t>& whole = expected[which];
                std::vector<uint8_t> got;
                // One round in eight, rounds 7, 15 and so on, reads the whole stream; the others
                // read at most the first 64 KiB, looping over short reads.
                if (round % 8 == 7) {
                    got = ReadAll(stream, 30000);
                } else {
                    got.resize(std::min<size_t>(whole.size(), 65536));
                    size_t done = 0;
                    for (int n; done < got.size() &&
                                (n = DVDStreamRead(stream, got.data() + done, int(got.size() - done))) > 0;)
                        done += size_t(n);
                    got.resize(done);
                }
                // A round matches when the reported size, the bytes read and, on whole-read
                // rounds, the length all match the lone read.
                const bool same = DVDStreamSeek(stream, 0, DVD_STREAM_SEEK_SIZE) == int64_t(whole.size()) &&
                                  std::equal(got.begin(), got.end(), whole.begin()) &&
                                  (round % 8 != 7 || got.size() == whole.size());
                if (!same && failures[size_t(t)].empty())
                    failures[size_t(t)] = "other bytes than alone from " + addresses[which];
                DVDStreamClose(stream);
            }
        });
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(failures[size_t(t)], "") << "thread " << t;
}

// The address is built by a function so that the sample paths are looked up when the test runs.
// error is the negative errno expected.
struct TBadAddress {
    const char* name;
    std::string (*address)();
    int error;
};

class DVDStreamOpenFails : public ::testing::TestWithParam<TBadAddress> {};

TEST_P(DVDStreamOpenFails, WithAnErrorAndItsText) {
    // A non-null value first, so the check below shows that a failed open writes nullptr.
    void* stream = reinterpret_cast<void*>(1);
    EXPECT_EQ(DVDStreamOpen(GetParam().address().c_str(), &stream), GetParam().error);
    EXPECT_EQ(stream, nullptr);
    EXPECT_STRNE(DVDStreamError(nullptr), "");
}

std::string Folder() {
    return testsupport::SampleDVDFolder();
}

// Addresses that parse but name a title, chapter range or track the disc lacks give -EINVAL, as
// malformed text does. A folder that is no DVD or does not exist gives -ENOENT. NoChapter asks
// chapters 2 to 4 of title 1, which has three.
INSTANTIATE_TEST_SUITE_P(
    Addresses, DVDStreamOpenFails,
    ::testing::Values(
        TBadAddress{"Malformed", [] { return "opendvd:" + Folder() + "|Title=x"; }, -EINVAL},
        TBadAddress{"NoTitle", [] { return Address(Folder(), 9, 1, 1, 0, 0); }, -EINVAL},
        TBadAddress{"NoChapter", [] { return Address(Folder(), 1, 2, 4, 0x80, 0); }, -EINVAL},
        TBadAddress{"NoSuchAudio", [] { return Address(Folder(), 1, 1, 3, 0xC0, 0); }, -EINVAL},
        TBadAddress{"NoSuchSubtitle", [] { return Address(Folder(), 2, 1, 1, 0x80, 0x20); }, -EINVAL},
        TBadAddress{"NotADVD", [] { return Address(testsupport::SourceDir() + "scripts/", 1, 1, 1, 0, 0); },
                    -ENOENT},
        TBadAddress{"Missing", [] { return Address(Folder() + "missing/", 1, 1, 1, 0, 0); }, -ENOENT}),
    [](const auto& info) { return std::string(info.param.name); });

// The text without the "opendvd:" prefix opens the same way. A null address or a null out pointer
// gives -EINVAL, and closing null is accepted.
TEST(DVDStreamOpen, TakesAnAddressWithoutTheSchemeAndRefusesNullArguments) {
    std::string address = Address(Folder(), 4, 1, 1, 0xA0, 0);
    TStreamPtr stream = OpenStream(address.substr(dvd::kDVDAddressScheme.size()));
    EXPECT_TRUE(stream);
    void* none = nullptr;
    EXPECT_EQ(DVDStreamOpen(nullptr, &none), -EINVAL);
    EXPECT_EQ(DVDStreamOpen(address.c_str(), nullptr), -EINVAL);
    DVDStreamClose(nullptr);
}

// Unreadable sectors (the fault injector, preloaded by the test "dvddec_unreadable_stream", fails
// reads of a byte range of the video file with EIO): the stream keeps its size, the skipped sectors
// read as padding packs, every other byte is what a sound disc gives, and DVDStreamGap tells the
// stretch.
TEST(DVDStreamUnreadable, SkipsTheBadSectorsAsPaddingAndTellsThem) {
    // Without the fault injector preloaded nothing would fail, so the test is skipped.
    if (!std::getenv("LD_PRELOAD") || !std::strstr(std::getenv("LD_PRELOAD"), "libfailreads"))
        GTEST_SKIP() << "needs libfailreads.so";
    const std::string address = Address(testsupport::SampleDVDFolder(), 1, 1, 3, 0x80, 0x20);
    // The bytes of a sound read, taken before the fault is switched on.
    std::vector<uint8_t> sound;
    {
        TStreamPtr stream = OpenStream(address);
        ASSERT_TRUE(stream);
        sound = ReadAll(stream.get(), 65536);
    }
    // Title 1 starts at the video file's first sector: stream bytes are file bytes.
    const int64_t first = 2000000 / 2048, last = 2200000 / 2048; // the sectors the range touches
    // Set only around the second open and read, and cleared after, so later tests read normally.
    ASSERT_EQ(::setenv("DVDRIPPER_FAIL_READS", "VTS_01_1.VOB:2000000-2200000", 1), 0);
    TStreamPtr stream = OpenStream(address);
    ASSERT_TRUE(stream);
    int end = 0;
    const std::vector<uint8_t> data = ReadAll(stream.get(), 65536, &end);
    ::unsetenv("DVDRIPPER_FAIL_READS");
    // Bad sectors do not end the stream with an error, and its size is unchanged.
    EXPECT_EQ(end, 0) << DVDStreamError(stream.get());
    ASSERT_EQ(data.size(), sound.size());

    TDVDStreamGap gap{};
    // Gap 0 exists and gap 1 gives -ENOENT: the bad range is reported as one stretch.
    ASSERT_EQ(DVDStreamGap(stream.get(), 0, &gap), 0);
    EXPECT_EQ(DVDStreamGap(stream.get(), 1, &gap), -ENOENT) << "one stretch";
    ASSERT_EQ(DVDStreamGap(stream.get(), 0, &gap), 0);
    EXPECT_EQ(gap.Title, 1);
    EXPECT_EQ(gap.TitleSet, 1);
    // Sector numbers of the gap are those of the video file, which here equal stream sectors.
    // StreamEnd is exclusive, (1074 + 1) * 2048.
    EXPECT_EQ(gap.FirstSector, uint32_t(first));
    EXPECT_EQ(gap.LastSector, uint32_t(last));
    EXPECT_EQ(gap.StreamStart, first * 2048);
    EXPECT_EQ(gap.StreamEnd, (last + 1) * 2048);
    const double length = Manifest().Titles[0].Length;
    // Title times are in microseconds and lie strictly inside the title.
    EXPECT_GT(gap.TitleStart, 0);
    EXPECT_LT(gap.TitleStart, gap.TitleEnd);
    EXPECT_LT(gap.TitleEnd, int64_t(length * 1e6));
    // Estimated from the position: within a second of the share of the title's bytes.
    EXPECT_NEAR(double(gap.TitleStart) / 1e6, length * double(gap.StreamStart) / double(data.size()), 1.0);

    // Sectors outside the range equal the sound read. Each sector inside is a pack header plus one
    // padding packet that ends exactly at the sector's end.
    for (int64_t sector = 0; sector < int64_t(data.size() / 2048); ++sector) {
        const uint8_t* pack = data.data() + sector * 2048;
        if (sector < first || sector > last) {
            ASSERT_TRUE(std::equal(pack, pack + 2048, sound.data() + sector * 2048)) << "sector " << sector;
            continue;
        }
        // A pack header, then one padding packet to the end of the sector.
        ASSERT_TRUE(pack[0] == 0 && pack[1] == 0 && pack[2] == 1 && pack[3] == 0xBA) << sector;
        const uint8_t* packet = pack + 14 + (pack[13] & 7);
        ASSERT_TRUE(packet[0] == 0 && packet[1] == 0 && packet[2] == 1 && packet[3] == 0xBE) << sector;
        EXPECT_EQ(packet + 6 + ((packet[4] << 8) | packet[5]), pack + 2048) << sector;
    }
}

// One truncated copy, of the ISO image or of the folder.
struct TCutCase {
    const char* name;
    bool image;
};

class DVDStreamCut : public ::testing::TestWithParam<TCutCase> {};

TEST_P(DVDStreamCut, EndsEarlyWithAnError) {
    testsupport::ScratchDir scratch;
    std::string source;
    if (GetParam().image) {
        source = scratch.File("cut.iso");
        // 3 MiB of the image keeps the navigation data but ends inside title 1's video.
        std::filesystem::copy_file(testsupport::SampleISO(), source);
        // The image holds title set 1's video right after the disc information; cut it inside title 1.
        ASSERT_TRUE(QFile::resize(QString::fromStdString(source), 3 * 1024 * 1024));
    } else {
        source = scratch.Path() + "dvd/";
        std::filesystem::copy(testsupport::SampleDVDFolder(), source,
                              std::filesystem::copy_options::recursive);
        // The folder's first video file is cut to 2 MiB, inside title 1.
        ASSERT_TRUE(QFile::resize(QString::fromStdString(source + "VIDEO_TS/VTS_01_1.VOB"), 2 * 1024 * 1024));
    }
    // Navigation files are whole, so listing still gives every title; the cut shows only while
    // reading.
    ASSERT_EQ(DVDEnumTitle(source.c_str()), int(Manifest().Titles.size()));

    TStreamPtr stream = OpenStream(Address(source, 1, 1, 3, 0x80, 0x20));
    ASSERT_TRUE(stream);
    const int64_t size = DVDStreamSeek(stream.get(), 0, DVD_STREAM_SEEK_SIZE);
    int last = 0;
    const std::vector<uint8_t> data = ReadAll(stream.get(), 65536, &last);
    // Some bytes arrive, fewer than the reported size, and the last result is -EIO with a "Cannot
    // read sector" text.
    EXPECT_LT(int64_t(data.size()), size);
    EXPECT_GT(data.size(), 0u);
    EXPECT_EQ(last, -EIO);
    EXPECT_NE(std::string(DVDStreamError(stream.get())).find("Cannot read sector"), std::string::npos)
        << DVDStreamError(stream.get());
    uint8_t buffer[4096];
    // A further read at the failing spot gives -EIO again.
    EXPECT_EQ(DVDStreamRead(stream.get(), buffer, sizeof buffer), -EIO) << "the error stays";
    // What was read is the disc's content: reading it again from the start gives the same bytes.
    ASSERT_EQ(DVDStreamSeek(stream.get(), 0, SEEK_SET), 0);
    // After a seek to the start, reads succeed again and give the bytes read before the failure.
    ASSERT_EQ(DVDStreamRead(stream.get(), buffer, sizeof buffer), int(sizeof buffer));
    EXPECT_TRUE(std::equal(buffer, buffer + sizeof buffer, data.begin()));
}

// The same cut checked on a folder copy and on an image copy.
INSTANTIATE_TEST_SUITE_P(Copies, DVDStreamCut,
                         ::testing::Values(TCutCase{"Folder", false}, TCutCase{"Image", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

// An address that keeps further tracks: the stream holds them all, each once, and nothing else.
TEST(DVDStreamTracks, KeepsTheListedOrEveryTrack) {
    // Title 1, chapter 1, audio 0x80 and no subtitle. The track fields are appended after the
    // canonical fields.
    const std::string base = Address(testsupport::SampleDVDFolder(), 1, 1, 1, 0x80, 0);
    struct Case {
        std::string fields;
        std::set<int> audio, subtitles;
    } cases[] = {
        {",AudioTracks=all,SubtitleTracks=all", {0x80, 0x81}, {0x20, 0x21}},
        {",AudioTracks=129,SubtitleTracks=33", {0x80, 0x81}, {0x21}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        TStreamPtr stream = OpenStream(base + c.fields);
        ASSERT_TRUE(stream);
        testsupport::ScratchDir scratch;
        const std::string file = scratch.File("tracks.mpg");
        WriteFile(file, ReadAll(stream.get(), 65536, nullptr));
        // Multisets, so a track that appeared twice would fail the comparison with the expected
        // sets.
        std::multiset<int> audio, subtitles;
        for (const QJsonValue& value : Probe(file)["streams"].toArray()) {
            const QJsonObject s = value.toObject();
            if (s["codec_type"].toString() == "audio") audio.insert(IdOf(s));
            if (s["codec_type"].toString() == "subtitle") subtitles.insert(IdOf(s));
        }
        EXPECT_EQ(audio, std::multiset<int>(c.audio.begin(), c.audio.end()));
        EXPECT_EQ(subtitles, std::multiset<int>(c.subtitles.begin(), c.subtitles.end()));
    }
}
