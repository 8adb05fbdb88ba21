// The title records of the plug-in against what the sample DVD was authored with.

#include "dvddec.h"
#include "support/SampleManifest.h"
#include "support/TestPaths.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using testsupport::TManifest;
using testsupport::TManifestTitle;

// Returns the shared manifest by reference; every test compares the plug-in's records against what
// it lists.
const TManifest& Manifest() {
    return testsupport::SampleManifest();
}

// Maps the manifest's stream-type names to the plug-in's codes. An unknown name yields -1, which
// the compared field must then equal for the expectation to pass.
int StreamTypeCode(const std::string& name) {
    if (name == "MPEG-1") return DVD_STREAM_MPEG1;
    if (name == "MPEG-2") return DVD_STREAM_MPEG2;
    if (name == "MPA") return DVD_STREAM_MPA;
    if (name == "AC3") return DVD_STREAM_AC3;
    if (name == "DTS") return DVD_STREAM_DTS;
    if (name == "LPCM") return DVD_STREAM_LPCM;
    return -1;
}

// One way of pointing the plug-in at the sample disc: name labels the test instance, and path
// builds the location string when the test runs.
struct TSource {
    const char* name;
    std::string (*path)();
};

class DVDTitles : public ::testing::TestWithParam<TSource> {};

TEST_P(DVDTitles, RecordsMatchWhatWasAuthored) {
    const TManifest& manifest = Manifest();
    ASSERT_FALSE(manifest.Titles.empty());
    // An empty option string must initialize the plug-in before any enumeration. DVDEnumTitle
    // returns the number of titles found, and on a mismatch the plug-in's last error text is
    // printed.
    ASSERT_TRUE(DVDInitialize(""));
    const std::string path = GetParam().path();
    ASSERT_EQ(DVDEnumTitle(path.c_str()), int(manifest.Titles.size())) << DVDStreamError(nullptr);

    for (const TManifestTitle& expected : manifest.Titles) {
        SCOPED_TRACE("title " + std::to_string(expected.Number));
        TDVDTitle title;
        std::memset(&title, 0xAB, sizeof title); // the plug-in must fill every field it reports
        // The manifest numbers titles from 1 but DVDGetTitle indexes from 0, so manifest title 3
        // is fetched with index 2.
        ASSERT_NE(DVDGetTitle(expected.Number - 1, &title), 0);
        EXPECT_NE(title.IsValid, 0);
        EXPECT_NEAR(title.Length, expected.Length, 0.1);
        EXPECT_EQ(title.VideoType, StreamTypeCode(expected.VideoType));
        EXPECT_EQ(title.VideoID, 0xE0);
        EXPECT_EQ(title.Width, expected.Width);
        EXPECT_EQ(title.Height, expected.Height);
        // Any norm other than "PAL" is expected as NTSC, and any aspect other than "16:9" as 4:3.
        EXPECT_EQ(title.Norm, expected.Norm == "PAL" ? DVD_NORM_PAL : DVD_NORM_NTSC);
        EXPECT_EQ(title.Aspect, expected.Aspect == "16:9" ? DVD_ASPECT_16_9 : DVD_ASPECT_4_3);

        // Every chapter is counted; the first 100 have their length in the record.
        ASSERT_EQ(title.ChapterCount, int(expected.ChapterLengths.size()));
        double sum = 0;
        // Only the lengths the record can hold are compared: a title with 120 chapters checks 100
        // lengths and skips the sum check below.
        for (int c = 0; c < std::min(title.ChapterCount, int(DVD_MAX_CHAPTERS)); ++c) {
            EXPECT_NEAR(title.ChapterLength[c], expected.ChapterLengths[size_t(c)], 0.1)
                << "chapter " << c + 1;
            sum += title.ChapterLength[c];
        }
        // The chapter lengths can add up to the title length only when every chapter's length is
        // in the record; each side may differ by up to 0.1.
        if (title.ChapterCount <= DVD_MAX_CHAPTERS) {
            EXPECT_NEAR(sum, title.Length, 0.1);
        }

        // The counts are asserted before the loops, so indexing the expected arrays never runs
        // past their end.
        ASSERT_EQ(title.AudioCount, int(expected.Audio.size()));
        for (int a = 0; a < title.AudioCount; ++a) {
            SCOPED_TRACE("audio " + std::to_string(a));
            const TDVDAudioStream& audio = title.Audio[a];
            const auto& want = expected.Audio[size_t(a)];
            EXPECT_EQ(audio.ID, want.ID);
            EXPECT_EQ(audio.StreamType, StreamTypeCode(want.Type));
            EXPECT_EQ(audio.SampleRate, want.Rate);
            EXPECT_EQ(audio.Channels, want.Channels);
            EXPECT_STREQ(audio.LangCode, want.Lang.c_str());
            EXPECT_STREQ(audio.LangName, want.Name.c_str());
        }
        ASSERT_EQ(title.SubtitleCount, int(expected.Subtitles.size()));
        for (int s = 0; s < title.SubtitleCount; ++s) {
            SCOPED_TRACE("subtitle " + std::to_string(s));
            const TDVDSubtitleStream& subtitle = title.Subtitle[s];
            EXPECT_EQ(subtitle.StreamType, DVD_STREAM_SUB);
            EXPECT_EQ(subtitle.ID, expected.Subtitles[size_t(s)].ID);
            EXPECT_STREQ(subtitle.LangCode, expected.Subtitles[size_t(s)].Lang.c_str());
            EXPECT_STREQ(subtitle.LangName, expected.Subtitles[size_t(s)].Name.c_str());
        }
    }

    // Once every real title is checked, the index one past the last, a negative index and a null
    // output pointer must each be rejected with 0.
    TDVDTitle title{};
    EXPECT_EQ(DVDGetTitle(int(manifest.Titles.size()), &title), 0);
    EXPECT_EQ(DVDGetTitle(-1, &title), 0);
    EXPECT_EQ(DVDGetTitle(0, nullptr), 0);
}

std::string SampleFolder() {
    return testsupport::SampleDVDFolder();
}
// pop_back drops the folder path's last character, its trailing slash, to check that a path
// without one also works.
std::string SampleFolderWithoutSlash() {
    std::string path = testsupport::SampleDVDFolder();
    path.pop_back();
    return path;
}
std::string SampleVideoTS() {
    return testsupport::SampleDVDFolder() + "VIDEO_TS/";
}
std::string SampleImage() {
    return testsupport::SampleISO();
}

// The name generator turns each instance's label into its test name, for example
// Sources/DVDTitles.RecordsMatchWhatWasAuthored/Image.
INSTANTIATE_TEST_SUITE_P(Sources, DVDTitles,
                         ::testing::Values(TSource{"Folder", SampleFolder},
                                           TSource{"FolderWithoutSlash", SampleFolderWithoutSlash},
                                           TSource{"VideoTS", SampleVideoTS}, TSource{"Image", SampleImage}),
                         [](const auto& info) { return std::string(info.param.name); });

// The scratch folder holds only a text file, so enumeration must find no titles, leave a non-empty
// error, and clear titles enumerated earlier in the same process.
TEST(DVDTitlesOther, AFolderThatIsNoDVDHasNoTitles) {
    testsupport::ScratchDir scratch;
    std::ofstream(scratch.File("notes.txt")) << "no DVD here\n";
    EXPECT_EQ(DVDEnumTitle(scratch.Path().c_str()), 0);
    EXPECT_STRNE(DVDStreamError(nullptr), "");
    TDVDTitle title{};
    EXPECT_EQ(DVDGetTitle(0, &title), 0) << "the previous disc's titles must be gone";

    // A path that does not exist must fail with an error naming it; an empty or null path must
    // also fail.
    EXPECT_LE(DVDEnumTitle((scratch.Path() + "missing").c_str()), 0);
    EXPECT_NE(std::string(DVDStreamError(nullptr)).find("missing"), std::string::npos);
    EXPECT_LE(DVDEnumTitle(""), 0);
    EXPECT_LE(DVDEnumTitle(nullptr), 0);
}

TEST(DVDTitlesOther, AFileThatIsNoImageHasNoTitles) {
    testsupport::ScratchDir scratch;
    // A 100000-byte file of 'x' characters with an .iso name must not be taken for a disc image.
    std::ofstream(scratch.File("fake.iso")) << std::string(100000, 'x');
    EXPECT_LE(DVDEnumTitle(scratch.File("fake.iso").c_str()), 0);
}

TEST(DVDTitlesOther, ACutCopyStillListsItsTitlesAndMarksTheCutOnesInvalid) {
    testsupport::ScratchDir scratch;
    const std::string copy = scratch.Path() + "dvd/";
    // The sample is copied so that truncating its video file leaves the shared sample intact for
    // the other tests.
    std::filesystem::copy(testsupport::SampleDVDFolder(), copy, std::filesystem::copy_options::recursive);
    // Title set 1 holds titles 1 and 2; cut its video data in the middle of title 1.
    const std::string vob = copy + "VIDEO_TS/VTS_01_1.VOB";
    // Truncating the file to 2 MiB keeps the title records readable but cuts off the video data.
    ASSERT_TRUE(QFile::resize(QString::fromStdString(vob), 2 * 1024 * 1024));

    const TManifest& manifest = Manifest();
    ASSERT_EQ(DVDEnumTitle(copy.c_str()), int(manifest.Titles.size()));
    for (const TManifestTitle& expected : manifest.Titles) {
        TDVDTitle title{};
        ASSERT_NE(DVDGetTitle(expected.Number - 1, &title), 0) << "title " << expected.Number;
        EXPECT_NEAR(title.Length, expected.Length, 0.1);
        // Lengths still match for every title, while only the titles in title set 1 must come back
        // marked invalid.
        const bool cut = expected.TitleSet == 1;
        EXPECT_EQ(title.IsValid != 0, !cut) << "title " << expected.Number;
    }
}

// The built library is loaded directly; RTLD_NOW resolves every symbol at load, so unresolved
// dependencies fail here rather than at a later call.
TEST(DVDTitlesOther, TheApplicationFolderHoldsThePlugInWithItsEntryPoints) {
    const std::string file = testsupport::AppDir() + "lib/libdvddec.so";
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char* name :
         {"DVDInitialize", "DVDEnumTitle", "DVDGetTitle", "DVDSetParam", "DVDGetLibVersion", "DVDStreamOpen",
          "DVDStreamRead", "DVDStreamSeek", "DVDStreamDuration", "DVDStreamError", "DVDStreamClose"})
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    // DVDInitialize is called through the function-pointer type from dvddec.h, as a host loading
    // the plug-in would call it.
    auto initialize = reinterpret_cast<TDVDInitializeFunc>(dlsym(library, "DVDInitialize"));
    ASSERT_NE(initialize, nullptr);
    EXPECT_NE(initialize(""), 0);
    // Nothing of the plug-in's own code is exported besides its entry points.
    EXPECT_EQ(dlsym(library, "_ZN6dvddec10FilterPackEPhRKNS_13TStreamChoiceE"), nullptr);
    dlclose(library);
}

TEST(DVDTitlesOther, OptionsAreCheckedAndVersionIsGiven) {
    EXPECT_NE(DVDInitialize(""), 0);
    EXPECT_NE(DVDInitialize(nullptr), 0);
    // Options may be separated by semicolons or commas, with spaces and a trailing newline, and
    // names are matched regardless of case.
    EXPECT_NE(DVDInitialize("Verbose=0; ReadRetries=3"), 0);
    EXPECT_NE(DVDInitialize("readretries=1,verbose=0\n"), 0);
    // An unknown option is rejected with its name in the error text; a name without a value and a
    // non-numeric value are also rejected.
    EXPECT_EQ(DVDInitialize("Speed=4"), 0);
    EXPECT_NE(std::string(DVDStreamError(nullptr)).find("Speed"), std::string::npos);
    EXPECT_EQ(DVDInitialize("ReadRetries"), 0);
    EXPECT_EQ(DVDInitialize("Verbose=yes"), 0);
    // ReadRetries accepts 0 and 2 but rejects 17 and -1, and an unknown parameter name is
    // rejected.
    EXPECT_NE(DVDSetParam("ReadRetries", "0"), 0);
    EXPECT_EQ(DVDSetParam("ReadRetries", "17"), 0);
    EXPECT_EQ(DVDSetParam("ReadRetries", "-1"), 0);
    EXPECT_EQ(DVDSetParam("Nothing", "1"), 0);
    EXPECT_NE(DVDSetParam("ReadRetries", "2"), 0);
    // The version must be at least 1 << 16, that is 65536.
    EXPECT_GE(DVDGetLibVersion(), 1 << 16);
}

} // namespace
