// The title a disc starts by itself, on discs that hide it among decoy titles of the same length:
// the plug-in follows the disc's first-play program, its menus' default buttons and its intros.

#include "dvddec.h"
#include "support/DecoyDVD.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace {

using testsupport::TDecoyDisc;

struct TStartCase {
    const char* name;
    TDecoyDisc disc;
    int start;         // 0-based; -1: none
    const char* route; // the whole route when the disc has a start, else how it begins
    const char* why;   // for a disc without a start: a part of the reason
};

void PrintTo(const TStartCase& c, std::ostream* out) {
    *out << c.name;
}

// The clips are made once for every disc of the suite.
testsupport::ScratchDir& Clips() {
    static testsupport::ScratchDir dir;
    return dir;
}

std::string StartRoute() {
    char route[512];
    std::memset(route, 'x', sizeof route);
    DVDStartTitle(route, sizeof route);
    return route;
}

class DVDStart : public ::testing::TestWithParam<TStartCase> {};

TEST_P(DVDStart, FollowsTheDiscsOwnProgram) {
    const TStartCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(testsupport::AuthorDecoyDVD(Clips().Path(), c.disc));
    ASSERT_TRUE(DVDInitialize(""));
    const std::string disc = Clips().File("dvd");
    const int count = c.disc.Titles + (c.disc.Intro ? 1 : 0);
    ASSERT_EQ(DVDEnumTitle(disc.c_str()), count) << DVDStreamError(nullptr);
    for (int t = c.disc.Intro ? 1 : 0; t < count; ++t) {
        TDVDTitle title{};
        ASSERT_NE(DVDGetTitle(t, &title), 0);
        const bool longer = t + 1 - (c.disc.Intro ? 1 : 0) == c.disc.LongerTitle;
        EXPECT_NEAR(title.Length, longer ? testsupport::kLongerDecoySeconds : testsupport::kDecoySeconds, 0.5)
            << "title " << t + 1;
    }
    EXPECT_EQ(DVDStartTitle(nullptr, 0), c.start);
    const std::string route = StartRoute();
    if (c.start >= 0) {
        EXPECT_EQ(route, c.route);
    } else {
        EXPECT_EQ(route.rfind(c.route, 0), 0u) << route;
        EXPECT_NE(route.find(c.why), std::string::npos) << route;
    }
}

TDecoyDisc FirstPlay(const char* commands) {
    TDecoyDisc disc;
    disc.FirstPlay = commands;
    return disc;
}

TDecoyDisc Menu(std::vector<std::string> buttons, int highlighted) {
    TDecoyDisc disc;
    disc.FirstPlay = "jump vmgm menu 1;";
    disc.MenuButtons = std::move(buttons);
    disc.HighlightedButton = highlighted;
    return disc;
}

TDecoyDisc Intro(const char* post, const char* firstPlay = "jump title 1;") {
    TDecoyDisc disc;
    disc.Intro = true;
    disc.IntroPost = post;
    disc.FirstPlay = firstPlay;
    return disc;
}

TDecoyDisc LoopingMenu() {
    TDecoyDisc disc = Intro("call vmgm menu 1;", "jump vmgm menu 1;");
    disc.MenuButtons = {"jump title 1;", "jump title 4;"};
    return disc;
}

TDecoyDisc NoStart() {
    TDecoyDisc disc = FirstPlay("exit;");
    disc.LongerTitle = 3;
    return disc;
}

INSTANTIATE_TEST_SUITE_P(
    Discs, DVDStart,
    ::testing::Values(
        TStartCase{"FirstPlayJumpsToATitle", FirstPlay("jump title 4;"), 3, "first-play program > title 4",
                   ""},
        TStartCase{"AuthoringToolsOwnStart", TDecoyDisc{}, 0, "first-play program > title 1", ""},
        TStartCase{"MenuDefaultButton", Menu({"jump title 2;", "jump title 5;", "jump title 3;"}, 2), 4,
                   "first-play program > disc menu, button 2 > title 5", ""},
        TStartCase{"MenuFirstButtonWithoutHighlight", Menu({"jump title 6;", "jump title 2;"}, 0), 5,
                   "first-play program > disc menu, button 1 > title 6", ""},
        TStartCase{"IntroThenTitle", Intro("jump title 5;"), 4,
                   "first-play program > title 1 (intro, 3 s) > title 5", ""},
        TStartCase{"IntroThenMenu",
                   [] {
                       TDecoyDisc disc = Intro("call vmgm menu 1;");
                       disc.MenuButtons = {"jump title 2;", "jump title 6;"};
                       disc.HighlightedButton = 2;
                       return disc;
                   }(),
                   5, "first-play program > title 1 (intro, 3 s) > disc menu, button 2 > title 6", ""},
        TStartCase{"NoStart", NoStart(), -1, "first-play program: ", "stops before a title plays"},
        TStartCase{"IntroLeadsNowhere", Intro(""), -1,
                   "first-play program > title 1 (intro, 3 s): ", "program ends"},
        TStartCase{"LoopingMenu", LoopingMenu(), -1,
                   "first-play program > disc menu, button 1 > title 1 (intro, 3 s) > disc menu, button 1",
                   "go round in circles"}),
    [](const auto& info) { return std::string(info.param.name); });

// Without the search the disc has no start and no route; the titles are listed as before.
TEST(DVDStartOption, ZeroSecondsDoesNotLook) {
    ASSERT_NO_FATAL_FAILURE(testsupport::AuthorDecoyDVD(Clips().Path(), FirstPlay("jump title 4;")));
    const std::string disc = Clips().File("dvd");
    ASSERT_TRUE(DVDInitialize("StartSearchTime=0"));
    EXPECT_EQ(DVDEnumTitle(disc.c_str()), 6);
    EXPECT_EQ(DVDStartTitle(nullptr, 0), -1);
    EXPECT_EQ(StartRoute(), "");
    ASSERT_TRUE(DVDInitialize("StartSearchTime=5"));
    EXPECT_EQ(DVDEnumTitle(disc.c_str()), 6);
    EXPECT_EQ(DVDStartTitle(nullptr, 0), 3);

    // A short buffer gets the beginning of the route, terminated.
    char route[8];
    EXPECT_EQ(DVDStartTitle(route, sizeof route), 3);
    EXPECT_STREQ(route, "first-p");

    EXPECT_FALSE(DVDSetParam("StartSearchTime", "61"));
    EXPECT_STREQ(DVDStreamError(nullptr),
                 "Option StartSearchTime takes a number of seconds from 0 to 60, not \"61\".");
    // A disc that cannot be read has no start either.
    EXPECT_LE(DVDEnumTitle(Clips().File("missing").c_str()), 0);
    EXPECT_EQ(DVDStartTitle(nullptr, 0), -1);
    EXPECT_EQ(StartRoute(), "");
}

// A disc whose program blocks the navigation library (its video file a FIFO that nobody writes)
// loses its start after the search's time, never its listing.
TEST(DVDStartOption, AHangingSearchKeepsTheListing) {
    ASSERT_NO_FATAL_FAILURE(testsupport::AuthorDecoyDVD(Clips().Path(), FirstPlay("jump title 4;")));
    const std::string video = Clips().File("dvd/VIDEO_TS/VTS_01_1.VOB");
    ASSERT_EQ(std::remove(video.c_str()), 0);
    ASSERT_EQ(::mkfifo(video.c_str(), 0600), 0);
    ASSERT_TRUE(DVDInitialize("StartSearchTime=1"));
    EXPECT_EQ(DVDEnumTitle(Clips().File("dvd").c_str()), 6) << DVDStreamError(nullptr);
    EXPECT_EQ(DVDStartTitle(nullptr, 0), -1);
    EXPECT_EQ(StartRoute(), "the disc's program reaches no title within 1 s");
    ASSERT_TRUE(DVDInitialize("StartSearchTime=5"));
}

} // namespace
