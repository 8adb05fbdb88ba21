// Runs that used to go wrong quietly: damaged DVD titles (made here from the sample disc), extreme
// options and times, an output named like its input, runs that convert nothing.

#include "DVDAddress.h"
#include "EngineTestSupport.h"
#include "support/MediaLibs.h"
#include "support/SampleManifest.h"
#include "support/TestPaths.h"

#include <climits>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// Opens the file with the tests' own reader and turns the container duration, which FFmpeg keeps
// in microseconds, into seconds; a file that cannot be opened gives -1, so a missing output fails
// any positive-length check.
double FileDuration(const std::string& Path) {
    TInputContext ic = OpenTestInput(Path);
    return ic ? ic->duration / 1e6 : -1;
}

// The DVD plug-in is loaded for every test: titles are opened by their addresses.
class ReliabilityTest : public TSampleDVDTest {};

// Adding the start to a recording time near INT64_MAX would overflow if done unchecked; the clip
// lasts about 2 s (the audio test at the end measures 2.0 s), so a correct run keeps the 1.5 s
// left after the start offset.
TEST_F(ReliabilityTest, ARecordingTimeNearTheLimitDoesNotWrapAround) {
    ScratchDir dir;
    TTestEngine engine;
    ASSERT_TRUE(engine.OpenInputFile(SampleClip25())) << engine.LastError();
    engine.SetStartTime(500000);
    engine.SetRecordingTime(INT64_MAX - 1);
    engine.SetOption("vcodec", "mpeg4");
    engine.SetOption("an", "1");
    ASSERT_EQ(engine.OpenOutputFile(dir.File("out.avi"), false), 1) << engine.LastError();
    engine.Start(false);
    ASSERT_FALSE(engine.HadException()) << engine.ExceptionMessage();
    EXPECT_NEAR(FileDuration(dir.File("out.avi")), 1.5, 0.2);
}

// --- damaged DVD titles ---

// A copy of the sample disc in a scratch folder, to be damaged by the test.
std::string CopySampleDisc(const ScratchDir& Dir) {
    // Works on a copy under the scratch folder so the shared sample disc stays intact; the
    // trailing slash lets callers append "VIDEO_TS/..." directly, as ShortTitle does.
    const fs::path copy = fs::path(Dir.Path()) / "disc";
    fs::copy(SampleDVDFolder(), copy, fs::copy_options::recursive);
    return copy.string() + "/";
}

std::vector<char> ReadAll(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& Path, const std::vector<char>& Data) {
    // Truncating makes the file hold exactly Data, so a copy rewritten from ReadAll keeps its
    // size.
    std::ofstream out(Path, std::ios::binary | std::ios::trunc);
    out.write(Data.data(), static_cast<std::streamsize>(Data.size()));
}

// Moves the presentation time of one video packet of the second half of a VOB (one that also carries
// a decoding time, which stays as it was) by Seconds, as a damaged pack would.
bool ShiftOnePresentationTime(const std::string& Vob, double Seconds) {
    std::vector<char> data = ReadAll(Vob);
    auto byte = [&](size_t i) { return static_cast<uint8_t>(data[i]); };
    // DVD data comes in 2048-byte sectors, so the search runs sector by sector; starting at
    // sectors / 2 puts the damage in the second half of the title.
    const size_t sectors = data.size() / 2048;
    for (size_t s = sectors / 2; s < sectors; ++s) {
        // Ends 14 bytes before the sector's end so the header up to the last time byte (i + 13)
        // lies inside this sector.
        for (size_t i = s * 2048; i + 14 < (s + 1) * 2048; ++i) {
            // 00 00 01 E0 opens a PES packet of the first MPEG video stream; anything else is
            // skipped byte by byte.
            if (byte(i) != 0 || byte(i + 1) != 0 || byte(i + 2) != 1 || byte(i + 3) != 0xE0) continue;
            // The top two bits of the second flag byte are the PTS/DTS flags, and 3 means both
            // times are present; any other value leaves this sector for the next, so only packets
            // that also carry a decoding time are shifted.
            if ((byte(i + 7) >> 6) != 3) break;
            const size_t p = i + 9;
            // Gathers the 33-bit, 90 kHz presentation time from its five bytes without the marker
            // bits: 3 bits from the first byte, 15 from the next two, 15 from the last two.
            int64_t pts = (static_cast<int64_t>((byte(p) >> 1) & 7) << 30) | (byte(p + 1) << 22) |
                          ((byte(p + 2) >> 1) << 15) | (byte(p + 3) << 7) | (byte(p + 4) >> 1);
            // 1000 s adds 90,000,000 ticks; the sum is cut to 33 bits, so a time near the top
            // wraps as the stream clock does.
            pts = (pts + static_cast<int64_t>(Seconds * 90000)) & ((int64_t{1} << 33) - 1);
            // Writes the time back in the same layout: the first byte keeps its four prefix bits
            // and each part gets its marker bit set to 1.
            data[p] = static_cast<char>((byte(p) & 0xF0) | ((pts >> 29) & 0x0E) | 1);
            data[p + 1] = static_cast<char>((pts >> 22) & 0xFF);
            data[p + 2] = static_cast<char>(((pts >> 14) & 0xFE) | 1);
            data[p + 3] = static_cast<char>((pts >> 7) & 0xFF);
            data[p + 4] = static_cast<char>(((pts << 1) & 0xFE) | 1);
            // Only the first matching packet changes, and the whole file is rewritten.
            WriteAll(Vob, data);
            return true;
        }
    }
    // No video packet with both times in the second half; the test asserts against this.
    return false;
}

// The sample disc's short single-title title set (title 4) and its address.
struct TShortTitle {
    // Stays null when the manifest has fewer than four titles; callers assert on it first.
    const TManifestTitle* Title = nullptr;
    std::string Vob;
    std::string Address;
};

TShortTitle ShortTitle(const std::string& Disc) {
    TShortTitle t;
    const TManifest& manifest = SampleManifest();
    if (manifest.Titles.size() < 4) return t;
    t.Title = &manifest.Titles[3];
    char vob[32];
    // The title set's first VOB part, e.g. title set 2 gives VIDEO_TS/VTS_02_1.VOB.
    std::snprintf(vob, sizeof vob, "VIDEO_TS/VTS_%02d_1.VOB", t.Title->TitleSet);
    t.Vob = Disc + vob;
    dvd::TDVDAddress a;
    a.Source = Disc;
    a.Title = t.Title->Number;
    // Ending at the last chapter spans the whole title, so output lengths compare with the
    // manifest's Length.
    a.ToChapter = static_cast<int>(t.Title->ChapterLengths.size());
    // The first audio stream's ID, or 0 when the title has none.
    a.AudioID = t.Title->Audio.empty() ? 0 : t.Title->Audio[0].ID;
    t.Address = dvd::FormatDVDAddress(a);
    return t;
}

TEST_F(ReliabilityTest, ADamagedTimestampDoesNotRunATitlePastItsLength) {
    ScratchDir dir;
    const TShortTitle title = ShortTitle(CopySampleDisc(dir));
    ASSERT_TRUE(title.Title);
    ASSERT_TRUE(ShiftOnePresentationTime(title.Vob, 1000));
    TTestEngine engine;
    ASSERT_TRUE(engine.OpenInputFile(title.Address)) << engine.LastError();
    engine.SetOption("vcodec", "mpeg4");
    engine.SetOption("an", "1");
    ASSERT_EQ(engine.OpenOutputFile(dir.File("out.avi"), false), 1) << engine.LastError();
    TWatchdog watchdog(std::chrono::seconds(120), "the damaged title");
    engine.Start(false);
    EXPECT_FALSE(engine.HadException()) << engine.ExceptionMessage();
    const double duration = FileDuration(dir.File("out.avi"));
    // Nearly the whole title (at most 0.5 s short) and at most 1 s more: the time moved 1000 s
    // ahead neither ends the run early nor stretches it.
    EXPECT_GT(duration, title.Title->Length - 0.5);
    EXPECT_LE(duration, title.Title->Length + 1.0);
}

TEST_F(ReliabilityTest, ATitleThatEndsEarlyIsAnErrorAndKeepsWhatWasRead) {
    ScratchDir dir;
    const TShortTitle title = ShortTitle(CopySampleDisc(dir));
    ASSERT_TRUE(title.Title);
    std::vector<char> data = ReadAll(title.Vob);
    // More than 200 sectors means zeroing from sector 100 keeps under half the file, which is why
    // the output must be shorter than half the title.
    ASSERT_GT(data.size(), 200u * 2048);
    std::fill(data.begin() + 100 * 2048, data.end(), 0); // the title's data after its first tenth
    WriteAll(title.Vob, data);
    TTestEngine engine;
    ASSERT_TRUE(engine.OpenInputFile(title.Address)) << engine.LastError();
    engine.SetOption("vcodec", "mpeg4");
    engine.SetOption("an", "1");
    ASSERT_EQ(engine.OpenOutputFile(dir.File("out.avi"), false), 1) << engine.LastError();
    engine.Start(false);
    // Running out of data before the title's length is an error, yet what was read stays in the
    // output.
    ASSERT_TRUE(engine.HadException());
    const std::string message = engine.ExceptionMessage();
    char length[32];
    // The message must give the expected length with two decimals, e.g. a Length of 7.5 gives "of
    // 7.50 s".
    std::snprintf(length, sizeof length, "of %.2f s", title.Title->Length);
    EXPECT_NE(message.find(length), std::string::npos) << message;
    EXPECT_NE(message.find("were read"), std::string::npos) << message;
    const double duration = FileDuration(dir.File("out.avi"));
    EXPECT_GT(duration, 0);
    EXPECT_LT(duration, title.Title->Length / 2);
}

TEST_F(ReliabilityTest, ATitleReadFromASeekOnIsWhole) {
    ScratchDir dir;
    // The undamaged sample disc's first title, whole, with the audio left at the address's
    // default.
    const TManifestTitle& title = SampleManifest().Titles.at(0);
    dvd::TDVDAddress a;
    a.Source = SampleDVDFolder();
    a.Title = title.Number;
    a.ToChapter = static_cast<int>(title.ChapterLengths.size());
    TTestEngine engine;
    // Set before OpenInputFile so the 3 s seek applies to this input; the output must then hold
    // the title less 3 s, within 0.5 s.
    engine.SetOption("ss", "3");
    ASSERT_TRUE(engine.OpenInputFile(dvd::FormatDVDAddress(a))) << engine.LastError();
    engine.SetOption("vcodec", "mpeg4");
    engine.SetOption("an", "1");
    ASSERT_EQ(engine.OpenOutputFile(dir.File("out.avi"), false), 1) << engine.LastError();
    engine.Start(false);
    ASSERT_FALSE(engine.HadException()) << engine.ExceptionMessage();
    EXPECT_NEAR(FileDuration(dir.File("out.avi")), title.Length - 3, 0.5);
}

// --- options out of range ---

TEST_F(ReliabilityTest, AbsurdRatesTimesAndSizesAreRefused) {
    // Each case uses a new engine; an accepted value leaves message empty, the find then fails, so
    // accepting counts as failure just as a wrong message does.
    const struct {
        const char* Name;
        const char* Value;
        const char* Says;
    } cases[] = {
        {"r", "1000000", "frame rate"},
        {"r", "0", "frame rate"},
        {"itsoffset", "9223372036854", "itsoffset"},
        {"itsoffset", "-9223372036854", "itsoffset"},
        {"ss", "-9223372036854", "ss"},
        {"ss", "-1", "ss"},
        {"ss", "9223372036854", "ss"},
        {"t", "9223372036854", "t"},
        {"s", "100000x100000", "too large"},
    };
    for (const auto& c : cases) {
        TTestEngine engine;
        std::string message;
        try {
            engine.SetOption(c.Name, c.Value);
        } catch (const FFmpegException& e) {
            message = e.what();
        }
        EXPECT_NE(message.find(c.Says), std::string::npos) << c.Name << " " << c.Value << ": " << message;
    }
    // Values at the edges of the sensible stay accepted.
    TTestEngine engine;
    // One engine takes all the in-range values in turn; any throw fails the test.
    for (const auto& [name, value] :
         {std::pair{"r", "240"}, std::pair{"ss", "0"}, std::pair{"itsoffset", "-2"}, std::pair{"t", "36000"},
          std::pair{"s", "1920x1080"}})
        EXPECT_NO_THROW(engine.SetOption(name, value)) << name;
}

// --- the output file ---

TEST_F(ReliabilityTest, AnOutputThatIsItsInputIsRefusedBeforeAnythingIsWritten) {
    ScratchDir dir;
    // A private copy, so the byte comparison sees only what this test could have written.
    const std::string input = dir.File("clip.avi");
    fs::copy_file(SampleClip25(), input);
    // sub must exist for sub/../clip.avi to be a real path to the input.
    fs::create_directory(dir.File("sub"));
    fs::create_symlink(input, dir.File("link.avi"));
    const std::vector<char> before = ReadAll(input);
    // Three spellings of one file: the same path, a path through sub and back, and a symbolic
    // link.
    for (const std::string& output : {input, dir.File("sub/../clip.avi"), dir.File("link.avi")}) {
        TTestEngine engine;
        ASSERT_TRUE(engine.OpenInputFile(input)) << engine.LastError();
        engine.SetOption("vcodec", "mpeg4");
        // -1, an error naming both paths and unchanged input bytes together show the clash is
        // caught before anything is opened for writing.
        EXPECT_EQ(engine.OpenOutputFile(output, false), -1) << output;
        const std::string error = engine.LastError();
        EXPECT_NE(error.find(output), std::string::npos) << error;
        EXPECT_NE(error.find(input), std::string::npos) << error;
        EXPECT_TRUE(ReadAll(input) == before) << output;
    }
}

TEST_F(ReliabilityTest, ARunThatConvertsNothingIsReportedAndLeavesNoFile) {
    // A zero recording time, and a start past the end of the 2 s clip, both yield no frames.
    for (const auto& [name, value] : {std::pair{"t", "0"}, std::pair{"ss", "30"}}) {
        // A fresh folder each round, so the exists check cannot see an earlier round's file.
        ScratchDir dir;
        TTestEngine engine;
        ASSERT_TRUE(engine.OpenInputFile(SampleClip25())) << engine.LastError();
        engine.SetOption(name, value);
        engine.SetOption("vcodec", "mpeg4");
        engine.SetOption("acodec", "mp2");
        const std::string out = dir.File("out.avi");
        // Opening still succeeds; the empty result shows only after Start, which must report it
        // and leave no file.
        ASSERT_EQ(engine.OpenOutputFile(out, false), 1) << engine.LastError();
        engine.Start(false);
        ASSERT_TRUE(engine.HadException()) << name;
        EXPECT_NE(engine.ExceptionMessage().find("Nothing was converted"), std::string::npos)
            << engine.ExceptionMessage();
        EXPECT_FALSE(fs::exists(out)) << name;
    }
}

// --- audio ---

TEST_F(ReliabilityTest, AnUnsupportedSampleRateTimesTheStreamAtTheEncodersRate) {
    ScratchDir dir;
    TTestEngine engine;
    ASSERT_TRUE(engine.OpenInputFile(SampleClip25())) << engine.LastError();
    engine.SetOption("vn", "1");
    engine.SetOption("acodec", "aac");
    // 1 Hz is refused by the AAC encoder; the output must carry 7350 Hz and still last about 2 s,
    // which holds only if timestamps count at 7350 Hz, not 1 Hz.
    engine.SetOption("ar", "1");
    ASSERT_EQ(engine.OpenOutputFile(dir.File("out.m4a"), false), 1) << engine.LastError();
    engine.Start(false);
    ASSERT_FALSE(engine.HadException()) << engine.ExceptionMessage();
    TInputContext ic = OpenTestInput(dir.File("out.m4a"));
    ASSERT_TRUE(ic);
    ASSERT_EQ(ic->nb_streams, 1u);
    EXPECT_EQ(ic->streams[0]->codecpar->sample_rate, 7350);
    EXPECT_NEAR(ic->duration / 1e6, 2.0, 0.3);
}

} // namespace
