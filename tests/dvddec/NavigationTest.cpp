// The text answer of the navigation helper: what the helper reads from the sample DVD comes back
// whole, and an answer that is cut short or holds a value no disc has is refused.

#include "Navigation.h"
#include "support/SampleManifest.h"
#include "support/TestPaths.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

using dvddec::TDiscNavigation;

// The sample's answer, with a start as the helper adds it after the titles.
const std::string& SampleAnswer() {
    // Built once per test program and shared by the tests below; -1 reads every title. The start
    // is set by hand after reading, so the tests can check that it survives SerialiseNavigation
    // and ParseNavigation.
    static const std::string answer = [] {
        TDiscNavigation navigation = dvddec::ReadNavigation(testsupport::SampleDVDFolder(), -1);
        // StartTitle is a zero-based index while the route names the title by number: index 4 is
        // "title 5", as index 0 is "title 1" further down.
        navigation.StartTitle = 4;
        navigation.StartRoute = "first-play program > disc menu, button 2 > title 5";
        return dvddec::SerialiseNavigation(navigation);
    }();
    return answer;
}

TEST(NavigationAnswer, ComesBackWhole) {
    // The round trip is checked field by field against what was read directly, not against the
    // manifest, so any field the text form loses shows up here.
    const TDiscNavigation read = dvddec::ReadNavigation(testsupport::SampleDVDFolder(), -1);
    ASSERT_EQ(read.Error, "");
    ASSERT_EQ(read.TitleCount, int(testsupport::SampleManifest().Titles.size()));
    TDiscNavigation parsed;
    std::string error;
    ASSERT_TRUE(dvddec::ParseNavigation(dvddec::SerialiseNavigation(read), -1, parsed, error)) << error;
    ASSERT_EQ(parsed.TitleCount, read.TitleCount);
    ASSERT_EQ(parsed.Titles.size(), read.Titles.size());
    for (size_t t = 0; t < read.Titles.size(); ++t) {
        SCOPED_TRACE("title " + std::to_string(t + 1));
        const dvddec::TTitleInfo& a = read.Titles[t].Info;
        const dvddec::TTitleInfo& b = parsed.Titles[t].Info;
        EXPECT_EQ(parsed.Titles[t].Error, "");
        // Compared byte for byte, so every field of the record, including those this test does not
        // name, must come back from the text form.
        EXPECT_EQ(std::memcmp(&a.Record, &b.Record, sizeof a.Record), 0) << "the title record";
        EXPECT_EQ(b.TitleSet, a.TitleSet);
        EXPECT_EQ(b.TitleSetTitle, a.TitleSetTitle);
        EXPECT_EQ(b.AudioIDs, a.AudioIDs);
        EXPECT_EQ(b.SubtitleIDs, a.SubtitleIDs);
        ASSERT_EQ(b.Chapters.size(), a.Chapters.size());
        for (size_t c = 0; c < a.Chapters.size(); ++c) {
            EXPECT_EQ(b.Chapters[c].Length, a.Chapters[c].Length);
            ASSERT_EQ(b.Chapters[c].Cells.size(), a.Chapters[c].Cells.size());
            for (size_t k = 0; k < a.Chapters[c].Cells.size(); ++k) {
                EXPECT_EQ(b.Chapters[c].Cells[k].FirstSector, a.Chapters[c].Cells[k].FirstSector);
                EXPECT_EQ(b.Chapters[c].Cells[k].LastSector, a.Chapters[c].Cells[k].LastSector);
            }
        }
    }
}

TEST(NavigationAnswer, TheStartComesBack) {
    TDiscNavigation parsed;
    std::string error;
    ASSERT_TRUE(dvddec::ParseNavigation(SampleAnswer(), -1, parsed, error)) << error;
    EXPECT_EQ(parsed.StartTitle, 4);
    EXPECT_EQ(parsed.StartRoute, "first-play program > disc menu, button 2 > title 5");

    // A route that ends without reaching a title: the start stays -1 while the route text still
    // comes back, so a caller can tell why there is no start.
    TDiscNavigation none = dvddec::ReadNavigation(testsupport::SampleDVDFolder(), -1);
    none.StartRoute = "first-play program: the disc's program ends";
    ASSERT_TRUE(dvddec::ParseNavigation(dvddec::SerialiseNavigation(none), -1, parsed, error)) << error;
    EXPECT_EQ(parsed.StartTitle, -1);
    EXPECT_EQ(parsed.StartRoute, none.StartRoute);

    // Not looked for: no start line, no start.
    none.StartRoute.clear();
    ASSERT_TRUE(dvddec::ParseNavigation(dvddec::SerialiseNavigation(none), -1, parsed, error)) << error;
    EXPECT_EQ(parsed.StartTitle, -1);
    EXPECT_EQ(parsed.StartRoute, "");

    // A start never comes with one title, nor at a title that cannot be read.
    TDiscNavigation one = dvddec::ReadNavigation(testsupport::SampleDVDFolder(), 2);
    // The same one-title answer parses without a start in the next test, so this refusal is due to
    // the start alone.
    one.StartTitle = 2;
    one.StartRoute = "first-play program > title 3";
    EXPECT_FALSE(dvddec::ParseNavigation(dvddec::SerialiseNavigation(one), 2, parsed, error));
    TDiscNavigation unreadable;
    unreadable.TitleCount = 1;
    // A title that failed to read carries only its index and its error, with empty info; a start
    // pointing at it must be refused.
    unreadable.Titles.push_back({0, "Cannot read title set 1 of title 1.", {}});
    unreadable.StartTitle = 0;
    unreadable.StartRoute = "first-play program > title 1";
    EXPECT_FALSE(dvddec::ParseNavigation(dvddec::SerialiseNavigation(unreadable), -1, parsed, error));
}

TEST(NavigationAnswer, OneTitleAndFailuresComeBackToo) {
    // Reading index 2 alone gives one title that keeps Index 2 rather than being renumbered from
    // 0, and the parse must be told the same index.
    TDiscNavigation one = dvddec::ReadNavigation(testsupport::SampleDVDFolder(), 2);
    ASSERT_EQ(one.Titles.size(), 1u);
    TDiscNavigation parsed;
    std::string error;
    ASSERT_TRUE(dvddec::ParseNavigation(dvddec::SerialiseNavigation(one), 2, parsed, error)) << error;
    EXPECT_EQ(parsed.Titles.at(0).Index, 2);
    // The answer is for index 2, so parsing it as the answer for index 1 is refused.
    EXPECT_FALSE(dvddec::ParseNavigation(dvddec::SerialiseNavigation(one), 1, parsed, error))
        << "an answer for another title";

    TDiscNavigation failed;
    // The answer is line based, so the parse gives back a two-line error on one line, with the
    // break turned into a space: "...\".\nsecond line" becomes "...\". second line".
    failed.Error = "No DVD title table found in \"/x\".\nsecond line";
    ASSERT_TRUE(dvddec::ParseNavigation(dvddec::SerialiseNavigation(failed), -1, parsed, error)) << error;
    EXPECT_EQ(parsed.Error, "No DVD title table found in \"/x\". second line");

    TDiscNavigation titleFailed;
    titleFailed.TitleCount = 1;
    titleFailed.Titles.push_back({0, "Cannot read title set 1 of title 1.", {}});
    ASSERT_TRUE(dvddec::ParseNavigation(dvddec::SerialiseNavigation(titleFailed), -1, parsed, error))
        << error;
    EXPECT_EQ(parsed.Titles.at(0).Error, "Cannot read title set 1 of title 1.");
}

TEST(NavigationAnswer, EveryCutIsRefused) {
    const std::string& answer = SampleAnswer();
    TDiscNavigation parsed;
    std::string error;
    // Every prefix is tried, from empty up to one byte short; even a cut just before the closing
    // "end" line must fail, since that line is what marks an answer as whole.
    for (size_t size = 0; size < answer.size(); ++size)
        ASSERT_FALSE(dvddec::ParseNavigation(std::string_view(answer).substr(0, size), -1, parsed, error))
            << "cut to " << size << " bytes";
}

// One text edit of the sample answer: the first occurrence of from is replaced by to, and name
// becomes the test's name.
struct TChange {
    const char* name;
    const char* from;
    const char* to;
};

class NavigationAnswerChanged : public ::testing::TestWithParam<TChange> {};

TEST_P(NavigationAnswerChanged, IsRefused) {
    std::string answer = SampleAnswer();
    // Without this check, a from text that no longer appears in the answer would leave it
    // unchanged, and the case would fail for the wrong reason.
    const size_t at = answer.find(GetParam().from);
    ASSERT_NE(at, std::string::npos) << GetParam().from;
    answer.replace(at, std::strlen(GetParam().from), GetParam().to);
    TDiscNavigation parsed;
    std::string error;
    EXPECT_FALSE(dvddec::ParseNavigation(answer, -1, parsed, error));
    // A refusal must also say why.
    EXPECT_NE(error, "");
}

// The from texts follow the sample disc and SampleAnswer's start: for example "titles 7" for seven
// titles and "cell 500 1457" for its sectors. If the sample changes, the assertion on the found
// text fails first.
INSTANTIATE_TEST_SUITE_P(
    Changes, NavigationAnswerChanged,
    ::testing::Values(TChange{"Version", "dvddec-navigation 1\n", "dvddec-navigation 2\n"},
                      TChange{"NoHeader", "dvddec-navigation 1\n", ""},
                      TChange{"MoreTitlesThanListed", "titles 7\n", "titles 8\n"},
                      TChange{"FewerTitlesThanListed", "titles 7\n", "titles 6\n"},
                      TChange{"TitleOutOfOrder", "title 1 ", "title 2 "},
                      TChange{"TitleSetZero", "title 0 1 ", "title 0 0 "},
                      TChange{"LengthNotANumber", "length 6\n", "length nan\n"},
                      TChange{"NegativeLength", "length 6\n", "length -6\n"},
                      TChange{"TwoLengths", "length 6\n", "length 6\nlength 6\n"},
                      TChange{"VideoType", "video 2 224", "video 9 224"},
                      TChange{"VideoWidthCut", "video 2 224 720 576 0 1\n", "video 2 224 720\n"},
                      TChange{"Channels", "audio 4 128 48000 2 ", "audio 4 128 48000 99 "},
                      TChange{"AudioIDOfASubtitle", "audio 4 128 ", "audio 4 32 "},
                      TChange{"LanguageCode", " en English", " EN English"},
                      TChange{"ControlCharacter", " en English", " en Eng\x01lish"},
                      TChange{"SubtitleID", "subtitleid 32", "subtitleid 128"},
                      TChange{"CellBackwards", "cell 500 1457", "cell 1457 500"},
                      TChange{"CellBeforeChapter", "length 6\n", "length 6\ncell 1 2\n"},
                      TChange{"NumberWithGarbage", "cell 0 499", "cell 0 499x"},
                      TChange{"ExtraWord", "cell 0 499", "cell 0 499 7"},
                      TChange{"UnknownLine", "chapter 1.2\n", "chapter 1.2\nangle 2\n"},
                      TChange{"StartPastTheTitles", "start 4 ", "start 99 "},
                      TChange{"StartBelowNone", "start 4 ", "start -2 "},
                      TChange{"StartWithoutRoute",
                              "start 4 first-play program > disc menu, button 2 > title 5\n", "start 4\n"},
                      TChange{"TwoStarts", "start 4 ", "start 4 x\nstart 4 "},
                      TChange{"TextAfterTheEnd", "end\n", "end\nend\n"}, TChange{"NoEnd", "end\n", "\n"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
