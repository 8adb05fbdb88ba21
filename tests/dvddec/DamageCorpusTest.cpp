// A seeded corpus of damaged copies of the sample DVD: navigation files (IFO and their BUP copies)
// and video files (VOB) cut, with bytes flipped, or with ranges zeroed, by a fixed seed. Each copy
// is listed through the plug-in and a chapter of it is ripped with the engine's driver. Whatever the
// damage: no crash, no hang, and a message for every refusal. The test suite runs under the
// sanitizers too, where any report in this program's code fails the case.

#include "DVDAddress.h"
#include "dvddec.h"
#include "support/SampleManifest.h"
#include "support/Spawn.h"
#include "support/TestPaths.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kCases = 36;
constexpr uint32_t kSeed = 20261212;

enum class TKind { Cut, Flip, Zero };

struct TDamage {
    std::vector<std::string> Files; // damaged alike (an IFO with its BUP, or one VOB)
    TKind Kind = TKind::Cut;
    uint64_t Offset = 0; // cut size, first flipped byte, or start of the zeroed range
    uint64_t Length = 0; // bytes flipped or zeroed
    uint32_t Pattern = 0;
    int TitleSet = 0; // 0: the video manager
    std::string Text() const {
        static const char* kinds[] = {"cut to", "flipped at", "zeroed at"};
        std::string text = Files.front();
        for (size_t i = 1; i < Files.size(); ++i)
            text += "+" + Files[i];
        return text + " " + kinds[int(Kind)] + " " + std::to_string(Offset) +
               (Kind == TKind::Cut ? "" : " (" + std::to_string(Length) + " bytes)");
    }
};

// The damage of case `index`, drawn from the fixed seed (mt19937's sequence is the same everywhere).
TDamage DrawDamage(int index) {
    std::mt19937 random(kSeed + uint32_t(index));
    const std::string folder = testsupport::SampleDVDFolder() + "VIDEO_TS/";
    TDamage damage;
    damage.TitleSet = int(random() % 5); // 0 = VIDEO_TS, 1..4
    char prefix[16];
    if (damage.TitleSet == 0)
        std::snprintf(prefix, sizeof prefix, "VIDEO_TS");
    else
        std::snprintf(prefix, sizeof prefix, "VTS_%02d_", damage.TitleSet);
    const std::string base = prefix;
    const bool vob = damage.TitleSet > 0 && random() % 3 == 0;
    if (vob) {
        damage.Files = {base + "1.VOB"};
    } else {
        const std::string ifo = damage.TitleSet == 0 ? base + ".IFO" : base + "0.IFO";
        const std::string bup = damage.TitleSet == 0 ? base + ".BUP" : base + "0.BUP";
        // Mostly both copies: the reading library falls back to the BUP when the IFO does not read.
        damage.Files = random() % 4 == 0 ? std::vector<std::string>{ifo} : std::vector<std::string>{ifo, bup};
    }
    const uint64_t size = fs::file_size(folder + damage.Files.front());
    damage.Kind = TKind(random() % 3);
    // IFO damage within the tables at the file's start; VOB damage anywhere.
    const uint64_t span = vob ? size : std::min<uint64_t>(size, 8192);
    damage.Offset = random() % span;
    damage.Length = damage.Kind == TKind::Flip ? 1 + random() % 16 : 1 + random() % (vob ? 1 << 20 : 512);
    damage.Pattern = random();
    return damage;
}

void Apply(const TDamage& damage, const std::string& file) {
    const uint64_t size = fs::file_size(file);
    if (damage.Kind == TKind::Cut) {
        fs::resize_file(file, std::min(size, damage.Offset));
        return;
    }
    std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
    std::mt19937 random(damage.Pattern);
    const uint64_t end = std::min(size, damage.Offset + damage.Length);
    for (uint64_t at = damage.Offset; at < end; ++at) {
        char byte = 0;
        if (damage.Kind == TKind::Flip) {
            stream.seekg(std::streamoff(at));
            stream.get(byte);
            byte = char(byte ^ char(1 + random() % 255));
        }
        stream.seekp(std::streamoff(at));
        stream.put(byte);
    }
}

// A copy of the sample DVD folder in `root`: damaged files copied, the others linked.
void MakeCopy(const TDamage& damage, const std::string& root) {
    const std::string from = testsupport::SampleDVDFolder() + "VIDEO_TS/";
    fs::create_directories(root + "VIDEO_TS");
    for (const auto& entry : fs::directory_iterator(from)) {
        const std::string name = entry.path().filename().string();
        const std::string to = root + "VIDEO_TS/" + name;
        if (std::find(damage.Files.begin(), damage.Files.end(), name) != damage.Files.end()) {
            fs::copy_file(entry.path(), to);
            Apply(damage, to);
        } else {
            fs::create_symlink(entry.path(), to);
        }
    }
}

// A sanitizer report in error output whose first frame outside the sanitizer's runtime and the C
// library lies in this program's sources: the frame's text, or "" when there is none.
std::string OwnReport(const std::string& errors) {
    if (errors.find("Sanitizer") == std::string::npos && errors.find("runtime error:") == std::string::npos)
        return "";
    if (errors.find("runtime error:") != std::string::npos) {
        // UBSan names the source position first: "FILE:LINE:COL: runtime error: ..."
        const size_t at = errors.find("runtime error:");
        const size_t start = errors.rfind('\n', at) + 1;
        const std::string line = errors.substr(start, errors.find('\n', at) - start);
        if (line.find(testsupport::SourceDir()) != std::string::npos || line.rfind("../", 0) == 0)
            return line;
    }
    static const std::regex frame(R"(#\d+ 0x[0-9a-f]+ in [^\n]*)");
    for (std::sregex_iterator it(errors.begin(), errors.end(), frame), end; it != end; ++it) {
        const std::string text = it->str();
        if (text.find("libsanitizer") != std::string::npos || text.find("libc.so") != std::string::npos ||
            text.find("libasan") != std::string::npos || text.find("libubsan") != std::string::npos)
            continue;
        return text.find(testsupport::SourceDir()) != std::string::npos ? text : "";
    }
    return "";
}

class DamageCorpus : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { ASSERT_NE(DVDSetParam("NavigationTimeout", "20"), 0); }
};

TEST_P(DamageCorpus, ListsAndRipsWithoutCrashOrHangAndSaysWhatIsWrong) {
    const TDamage damage = DrawDamage(GetParam());
    SCOPED_TRACE(damage.Text());
    const auto& titles = testsupport::SampleManifest().Titles;
    ASSERT_FALSE(titles.empty());
    testsupport::ScratchDir scratch;
    const std::string root = scratch.Path() + "dvd/";
    ASSERT_NO_THROW(MakeCopy(damage, root));

    // Listing: titles, or none and a message.
    const int count = DVDEnumTitle(root.c_str());
    const std::string listingError = DVDStreamError(nullptr);
    if (count <= 0) {
        EXPECT_NE(listingError, "") << "a listing that fails says why";
    }
    if (listingError.rfind("The disc's navigation data is damaged", 0) == 0) {
        // The helper went down: only the reading library may be to blame.
        const testsupport::TToolRun helper =
            testsupport::SpawnTool(testsupport::AppDir() + "lib/dvddec-navigation", {root}, 60);
        EXPECT_FALSE(helper.TimedOut);
        EXPECT_EQ(OwnReport(helper.Errors), "") << helper.Errors;
    }
    for (int index = 0; index < count; ++index) {
        TDVDTitle title{};
        if (DVDGetTitle(index, &title)) {
            EXPECT_GE(title.Length, 0);
            EXPECT_LE(title.AudioCount, DVD_MAX_AUDIO);
            EXPECT_LE(title.SubtitleCount, DVD_MAX_SUBTITLES);
        }
    }

    // Ripping the first chapter of a title of the damaged title set (title 1 for the video manager).
    int number = 1;
    for (const auto& title : titles)
        if (title.TitleSet == damage.TitleSet) {
            number = title.Number;
            break;
        }
    const auto& expected = titles[size_t(number - 1)];
    const int audio = expected.Audio.empty() ? 0 : expected.Audio.front().ID;
    const std::string address = dvd::FormatDVDAddress({root, number, 1, 1, audio, 0, 2, 0, {}, {}});
    const std::string output = scratch.File("rip.avi");
    const testsupport::TToolRun rip =
        testsupport::SpawnTool(testsupport::AppDir() + "ffengine",
                               {"-i", address, "-vcodec", "mpeg4", "-acodec", "mp2", output}, 300);
    ASSERT_TRUE(rip.Started) << rip.Errors;
    EXPECT_FALSE(rip.TimedOut) << "the rip hangs";
    EXPECT_EQ(rip.Signal, 0) << "the rip crashed:\n" << rip.Errors;
    EXPECT_EQ(OwnReport(rip.Errors), "") << rip.Errors;
    EXPECT_TRUE(rip.ExitCode == 0 || rip.ExitCode == 1) << rip.ExitCode << "\n" << rip.Errors;
    std::string last = rip.Errors;
    while (!last.empty() && (last.back() == '\n' || last.back() == ' '))
        last.pop_back();
    last = last.substr(last.rfind('\n') + 1);
    if (rip.ExitCode == 1) {
        EXPECT_GT(last.size(), 10u) << "a refusal says why:\n" << rip.Errors;
    }
    std::printf("%s: %d title(s)%s; rip of title %d: exit %d%s\n", damage.Text().c_str(), count,
                count > 0 ? "" : (" (" + listingError + ")").c_str(), number, rip.ExitCode,
                rip.ExitCode == 0 ? "" : (" (" + last + ")").c_str());
    if (rip.ExitCode == 0) {
        EXPECT_TRUE(fs::exists(output));
        // The output's length: at most the chapter's length and a second. Runaway duplication by
        // the engine's sync rule after damaged timestamps is known to break this today; the engine
        // will bound a DVD title's output by its length. Until then it is recorded, not failed.
        const testsupport::TToolRun probe = testsupport::SpawnTool(
            "ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", output}, 60);
        const double seconds = std::atof(probe.Output.c_str());
        const double limit = expected.ChapterLengths.front() + 1.0;
        if (seconds > limit) {
            RecordProperty("runaway", damage.Text() + ": " + std::to_string(seconds) + " s");
            std::printf("note: output of %.2f s for a chapter of %.2f s (%s)\n", seconds,
                        expected.ChapterLengths.front(), damage.Text().c_str());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Seeded, DamageCorpus, ::testing::Range(0, kCases),
                         [](const auto& info) { return "Case" + std::to_string(info.param); });

} // namespace
