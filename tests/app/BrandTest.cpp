/*
 * Checks how a brand file is read and applied, and how a brand title picks its icon and help
 * links. Each BrandKeys case may write a brand file into a scratch folder. The case reads it with
 * ReadBrandFile and applies it with ApplyBrandKeys to a record made by Before(), against the fixed
 * program folder PF, then hands both results to its own check. Separate tests cover a Skin that is
 * not a whole number, where the brand file lies, the icon table's shape and lookup order, the
 * built-in icon images, and the brand files in the source tree.
 */
#include "AppTestSupport.h"

#include "app/AppStart.h"
#include "app/BrandIcon.h"
#include "app/HelpLinkFuncs.h"
#include "core/UtilFuncs.h"
#include "core/globals.h"

#include <QImage>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>

using namespace app;
using apptest::ReadFile;
using apptest::WriteFile;

namespace {

// One parameterised case. Its name becomes the test-name suffix, so it must stay a valid test-name
// word; `check` receives the brand as read and the record after ApplyBrandKeys.
struct TBrandCase {
    const char* name;
    const char* text; // nullptr: no brand file at all
    std::function<void(const TBrandInfo&, const TGlobalVars&)> check;
};

// The record as it stands before the brand keys are applied, with values the keys may or may not change.
TGlobalVars Before() {
    // Each field set here differs from what the cases expect when a key is absent or refused. That
    // lets a case tell a value the keys wrote (class 0 in NoFile) from one they left alone (class
    // 1 in ClassOutOfRangeLeavesTheClass). ResourceFolder keeps its default, which BrandSkin
    // expects to read back as an empty string.
    TGlobalVars v;
    v.OutputFormatClass = 1;
    v.OutputVideoFormat = 4;
    v.OutputDeviceFormat = 4;
    v.OutputAudioFormat = 4;
    v.Skin = 9;
    return v;
}

// The program folder handed to ApplyBrandKeys. It ends in a slash, and the expected resource
// folders are built by appending to it.
const std::string PF = "/opt/app/";

const std::vector<TBrandCase> BrandCases{
    {"NoFile", nullptr,
     [](const TBrandInfo& b, const TGlobalVars& v) {
         // With no file every text field reads empty and Skin reads as the text "0". Applying
         // still overwrites the record: Skin 9 and every class and format from Before() become 0,
         // and the resource folder becomes PF + "sounds/res/".
         EXPECT_EQ(b.Name, "");
         EXPECT_EQ(b.Version, "");
         EXPECT_EQ(b.Copyright, "");
         EXPECT_EQ(b.Res, "");
         EXPECT_EQ(b.Skin, "0");
         EXPECT_EQ(b.Video, (std::array<bool, 10>{}));
         EXPECT_EQ(b.Device, (std::array<bool, 7>{}));
         EXPECT_EQ(b.Audio, (std::array<bool, 8>{}));
         EXPECT_EQ(v.ResourceFolder, PF + "sounds/res/");
         EXPECT_EQ(v.Skin, 0);
         EXPECT_EQ(v.OutputFormatClass, 0); // DefaultClass 0 is a class
         EXPECT_EQ(v.OutputVideoFormat, 0);
         EXPECT_EQ(v.OutputDeviceFormat, 0);
         EXPECT_EQ(v.OutputAudioFormat, 0);
     }},
    {"EmptySection", "[SYSTEM]\n",
     [](const TBrandInfo& b, const TGlobalVars& v) {
         EXPECT_EQ(b.Name, "");
         EXPECT_EQ(b.Skin, "0");
         EXPECT_EQ(v.Skin, 0);
         EXPECT_EQ(v.OutputFormatClass, 0);
     }},
    {"OtherSectionOnly", "[Other]\nName=Wrong\nSkin=x\nMP4=1\n",
     [](const TBrandInfo& b, const TGlobalVars& v) {
         // Keys outside the system section have no effect: Name, MP4 and Skin written under
         // another section change nothing.
         EXPECT_EQ(b.Name, "");
         EXPECT_FALSE(b.Video[1]);
         EXPECT_EQ(v.Skin, 0);
     }},
    {"EveryKey",
     "[system]\nName=Tessaphine DVD Converter\nVersion=2.5.1\nCopyright=Tessaphine Media\nRes=2\nSkin=3\n"
     "MP4=1\nMOV=1\nIPAD=2\nPSP=0\nWAV=0x1\nMP3=yes\nDefaultVideo=7\nDefaultDevice=6\nDefaultAudio=0x7\n"
     "DefaultClass=2\n",
     [](const TBrandInfo& b, const TGlobalVars& v) {
         // The section header is lowercase here and uppercase in the other cases, and both are
         // read.
         EXPECT_EQ(b.Name, "Tessaphine DVD Converter");
         EXPECT_EQ(b.Version, "2.5.1");
         EXPECT_EQ(b.Copyright, "Tessaphine Media");
         // Across the switches the values are 1, 2, 0, 0x1 and yes; these expected arrays fix
         // which entry each key sets and which values count as on.
         EXPECT_EQ(b.Video, (std::array<bool, 10>{false, true, false, false, false, false, false, true, false,
                                                  false}));
         EXPECT_EQ(b.Device, (std::array<bool, 7>{false, false, false, false, false, false, true}));
         EXPECT_EQ(b.Audio, (std::array<bool, 8>{true, false, false, false, false, false, false, false}));
         // The folder is "sounds/res" followed by the Res text and a slash: Res=2 gives res2, and
         // in ResWithText "_blue" gives res_blue.
         EXPECT_EQ(v.ResourceFolder, PF + "sounds/res2/");
         // Skin is taken as a number: 3 here; 0x2 reads as 2, and 7 is kept without a range check.
         EXPECT_EQ(v.Skin, 3);
         // DefaultClass=2 is taken. The three class cases below show that 5 and -1 leave
         // Before()'s class 1 alone, while a value that is not a number sets 0.
         EXPECT_EQ(v.OutputFormatClass, 2);
         EXPECT_EQ(v.OutputVideoFormat, 7);
         EXPECT_EQ(v.OutputDeviceFormat, 6);
         EXPECT_EQ(v.OutputAudioFormat, 7);
     }},
    {"ClassOutOfRangeLeavesTheClass", "[SYSTEM]\nDefaultClass=5\n",
     [](const TBrandInfo&, const TGlobalVars& v) { EXPECT_EQ(v.OutputFormatClass, 1); }},
    {"NegativeClassLeavesTheClass", "[SYSTEM]\nDefaultClass=-1\n",
     [](const TBrandInfo&, const TGlobalVars& v) { EXPECT_EQ(v.OutputFormatClass, 1); }},
    {"ClassNotANumberIsTheDefault", "[SYSTEM]\nDefaultClass=audio\n",
     [](const TBrandInfo&, const TGlobalVars& v) { EXPECT_EQ(v.OutputFormatClass, 0); }},
    {"DefaultFormatsAreBytes", "[SYSTEM]\nDefaultVideo=257\nDefaultDevice=-1\nDefaultAudio=0x1FF\n",
     [](const TBrandInfo&, const TGlobalVars& v) {
         // A default format keeps only its low byte: 257 is 0x101 and becomes 1, -1 becomes 255,
         // and 0x1FF becomes 255.
         EXPECT_EQ(v.OutputVideoFormat, 1);
         EXPECT_EQ(v.OutputDeviceFormat, 255);
         EXPECT_EQ(v.OutputAudioFormat, 255);
     }},
    {"SkinHexadecimal", "[SYSTEM]\nSkin=0x2\n",
     [](const TBrandInfo&, const TGlobalVars& v) { EXPECT_EQ(v.Skin, 2); }},
    {"SkinOutOfRangeIsKept", "[SYSTEM]\nSkin=7\n",
     [](const TBrandInfo&, const TGlobalVars& v) { EXPECT_EQ(v.Skin, 7); }},
    {"ResWithText", "[SYSTEM]\nRes=_blue\n",
     [](const TBrandInfo&, const TGlobalVars& v) { EXPECT_EQ(v.ResourceFolder, PF + "sounds/res_blue/"); }},
};

class BrandKeys : public ::testing::TestWithParam<TBrandCase> {};

TEST_P(BrandKeys, ReadAndApplied) {
    testsupport::ScratchDir dir;
    // Without text no file is written, so ReadBrandFile meets a missing file and must give the
    // empty brand that NoFile expects.
    if (GetParam().text) WriteFile(dir.File("dadod.dll"), GetParam().text);
    const TBrandInfo brand = ReadBrandFile(dir.File("dadod.dll"));
    TGlobalVars v = Before();
    ApplyBrandKeys(brand, PF, v);
    GetParam().check(brand, v);
}

// The case name is the suffix of each test name, as in Cases/BrandKeys.ReadAndApplied/EveryKey.
INSTANTIATE_TEST_SUITE_P(Cases, BrandKeys, ::testing::ValuesIn(BrandCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BrandSkin, NotAWholeNumberIsAnErrorThatChangesNothing) {
    // Each text fails whole-number reading: letters, nothing at all, a fraction, trailing letters,
    // and a hex prefix with no digits.
    for (const char* skin : {"abc", "", "1.5", "2x", "0x"}) {
        testsupport::ScratchDir dir;
        WriteFile(dir.File("dadod.dll"), std::string("[SYSTEM]\nRes=3\nSkin=") + skin + "\nDefaultClass=2\n");
        const TBrandInfo brand = ReadBrandFile(dir.File("dadod.dll"));
        TGlobalVars v = Before();
        try {
            ApplyBrandKeys(brand, PF, v);
            ADD_FAILURE() << "Skin \"" << skin << "\" was taken";
        } catch (const EConvertError& e) {
            // The message must contain the key name in double quotes.
            EXPECT_NE(std::string(e.what()).find("\"Skin\""), std::string::npos) << e.what();
        }
        // Res and DefaultClass come before Skin in the file, yet the record keeps Before()'s
        // values and an empty folder. So ApplyBrandKeys must check Skin before it writes any
        // field.
        EXPECT_EQ(v.ResourceFolder, "");
        EXPECT_EQ(v.Skin, 9);
        EXPECT_EQ(v.OutputFormatClass, 1);
    }
}

TEST(BrandFile, LiesInTheProgramFolder) {
    // ProgramFolder is shared global state, so it is saved and put back for later tests. EXPECT_EQ
    // does not return early, so the restore runs whether or not the check passes.
    const std::string saved = ProgramFolder;
    ProgramFolder = "/some/where/";
    EXPECT_EQ(BrandFileName(), "/some/where/dadod.dll");
    ProgramFolder = saved;
}

// The icon table: first match wins; the prefix row takes titles starting with its 12-character word
// that no earlier row took.
TEST(BrandIcons, TableShape) {
    const auto& rows = BrandIconTable();
    std::set<std::string> icons;
    int prefixRows = 0;
    for (const TBrandIconRow& r : rows) {
        icons.insert(r.icon);
        // A non-zero prefixLength marks a row matched by the start of a title rather than the
        // whole title; exactly one such row may exist.
        if (r.prefixLength != 0) {
            ++prefixRows;
            EXPECT_EQ(r.prefixLength, 12);
            EXPECT_STREQ(r.title, "Quorvandelix");
        }
    }
    // Thirty rows share 17 icons, so several titles map to one icon.
    EXPECT_EQ(rows.size(), 30u);
    EXPECT_EQ(icons.size(), 17u);
    EXPECT_EQ(prefixRows, 1);
}

TEST(BrandIcons, FirstMatchWins) {
    const auto& rows = BrandIconTable();
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string title = rows[i].title;
        // The row that should win: the first one matching the title.
        std::string expected;
        // Row i matches its own title, so this scan always finds an icon. When an earlier row also
        // matches, that earlier row's icon is the expected one.
        for (size_t j = 0; j <= i && expected.empty(); ++j) {
            // rfind(word, 0) == 0 is a starts-with test; the other rows need the whole title to be
            // equal.
            const bool m = rows[j].prefixLength ? title.rfind(rows[j].title, 0) == 0 : title == rows[j].title;
            if (m) expected = rows[j].icon;
        }
        EXPECT_EQ(BrandIconName(title), expected) << title;
    }
    EXPECT_EQ(BrandIconName("Quorvandelix DVD Ripper"), "dvdripper"); // its own row comes first
    // The prefix must appear in full and with the same case. Eleven of its characters, or a
    // lowercase first letter, find nothing, while text after the full word, with or without a
    // space, still matches.
    EXPECT_EQ(BrandIconName("Quorvandelix Video Converter"), "quorvandelix");
    EXPECT_EQ(BrandIconName("Quorvandelix"), "quorvandelix");
    EXPECT_EQ(BrandIconName("QuorvandelixPro"), "quorvandelix");
    EXPECT_EQ(BrandIconName("Quorvandeli"), "");
    EXPECT_EQ(BrandIconName("quorvandelix Video Converter"), "");
    EXPECT_EQ(BrandIconName("Tessaphine dvd converter"), ""); // case matters
    // Whole-title rows do no trimming: a trailing space defeats the match, and an empty title
    // finds nothing.
    EXPECT_EQ(BrandIconName("Tessaphine DVD Converter "), "");
    EXPECT_EQ(BrandIconName(""), "");
}

QImage IconImage(const QIcon& icon) {
    // Renders the icon at 48 by 48 and converts it to ARGB32, so each comparison sets pixels of
    // the same format against each other.
    return icon.pixmap(48, 48).toImage().convertToFormat(QImage::Format_ARGB32);
}

TEST(BrandIcons, EveryIconIsABuiltInImageOfItsOwn) {
    std::set<std::string> names;
    for (const TBrandIconRow& r : BrandIconTable())
        names.insert(r.icon);
    std::vector<QImage> images;
    for (const std::string& n : names) {
        // Every icon name must have a PNG under the :/icons/ resource prefix; ASSERT stops the
        // test at the first one missing.
        const QImage img(QString::fromStdString(":/icons/" + n + ".png"));
        ASSERT_FALSE(img.isNull()) << n;
        images.push_back(img.convertToFormat(QImage::Format_ARGB32));
    }
    const QImage def = IconImage(DefaultAppIcon());
    ASSERT_FALSE(def.isNull());
    // Pairwise checks: no two icons, and no icon and the default icon, may have the same pixels.
    for (size_t i = 0; i < images.size(); ++i) {
        EXPECT_NE(images[i], def);
        for (size_t j = i + 1; j < images.size(); ++j)
            EXPECT_NE(images[i], images[j]) << i << " " << j;
    }
    EXPECT_EQ(IconImage(BrandIcon("Zentravo DVD to FLV")),
              QImage(":/icons/dvdtoflv.png").convertToFormat(QImage::Format_ARGB32));
    // A title with no table row, the empty title included, falls back to DefaultAppIcon.
    EXPECT_EQ(IconImage(BrandIcon("Unknown Brand")), def);
    EXPECT_EQ(IconImage(BrandIcon("")), def);
}

// The brand files shipped with the application.
TEST(ShippedBrands, TitlesAreInTheTablesAndSwitchesAsIntended) {
    // Brand files from the source tree, read by the same ReadBrandFile the application uses.
    const std::string dir = testsupport::SourceDir() + "data/brands/";
    const TBrandInfo all = ReadBrandFile(dir + "all-formats.ini");
    const TBrandInfo audio = ReadBrandFile(dir + "audio-only.ini");
    const TBrandInfo skin1 = ReadBrandFile(dir + "skin1.ini");
    for (const TBrandInfo* b : {&all, &audio, &skin1}) {
        EXPECT_FALSE(BrandIconName(b->Name).empty()) << b->Name;
        // Each of the six help-link lookups must give an https address for every shipped title.
        for (auto lookup : {HelpContentURL, HowToURL, HomePageURL, MoreToolsURL, CheckUpdatesURL, ContactURL})
            EXPECT_TRUE(lookup(b->Name).starts_with("https://")) << b->Name;
        EXPECT_FALSE(b->Version.empty());
        EXPECT_FALSE(b->Copyright.empty());
    }
    const auto count = [](const auto& a) { return std::count(a.begin(), a.end(), true); };
    // The 24 formats of the original line-up and the Matroska format added later.
    EXPECT_EQ(count(all.Video) + count(all.Device) + count(all.Audio), 25);
    // Video[9] is on for both brands that convert video and off for the audio-only one.
    EXPECT_TRUE(all.Video[9]);
    EXPECT_TRUE(skin1.Video[9]);
    EXPECT_FALSE(audio.Video[9]);
    EXPECT_EQ(count(audio.Video) + count(audio.Device), 0);
    // The audio-only brand turns on all eight Audio entries and nothing else, and its default
    // class is 2.
    EXPECT_EQ(count(audio.Audio), 8);
    EXPECT_EQ(audio.DefaultClass, 2);
    EXPECT_EQ(skin1.Skin, "1");
    EXPECT_EQ(skin1.Res, "1");

    // The application folder of this build holds one of them as its brand file.
    const std::string built = ReadFile(testsupport::AppDir() + "dadod.dll");
    // The built brand file must equal one shipped file byte for byte; once a match is found, ||
    // skips reading the remaining files.
    bool found = false;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        found = found || ReadFile(e.path().string()) == built;
    EXPECT_TRUE(found);
    // Every shipped brand's skin folder exists in the application folder.
    for (const TBrandInfo* b : {&all, &audio, &skin1})
        EXPECT_TRUE(std::filesystem::is_directory(testsupport::AppDir() + "sounds/res" + b->Res)) << b->Res;
}

} // namespace
