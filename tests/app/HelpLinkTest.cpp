/*
 * Checks two kinds of help-link logic against tables of cases: ReduceBrandTitle, which turns a
 * product title into a short lowercase token, and six lookups that map a window title to its help,
 * how-to, home, more-tools, update and contact addresses. Each table is a value-parameterized
 * gtest suite, so every row runs as its own test. The link rows cover an exact whole-title row, a
 * row's second title, two prefix rules whose built addresses embed the reduced title, and titles
 * that match nothing.
 */
#include "app/HelpLinkFuncs.h"

#include <gtest/gtest.h>

#include <string>

using namespace app;

namespace {

// One row for ReduceBrandTitle: the title, the phrase to strip from it, and the token it must
// return.
struct TReduceCase {
    const char* title;
    const char* phrase;
    const char* expected;
};

class ReduceTitle : public ::testing::TestWithParam<TReduceCase> {};

// The expected tokens show the order of steps: the title is lowercased, every occurrence of the
// phrase is removed, then spaces are dropped, while tabs, hyphens and other characters stay.
TEST_P(ReduceTitle, LowerCaseRemovePhraseRemoveSpaces) {
    EXPECT_EQ(ReduceBrandTitle(GetParam().title, GetParam().phrase), GetParam().expected);
}

// A phrase match needs the title's spacing exactly, so the row with two spaces between the words
// keeps both of them. The match ignores case, so "FREE" and a trailing upper-case brand word are
// removed. Lowercasing reaches letters outside ASCII, as "Ü" becoming "ü" shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReduceTitle,
    ::testing::Values(TReduceCase{"Quorvandelix Video Converter", "quorvandelix", "videoconverter"},
                      TReduceCase{"Brellomy Free Disc Tool", "brellomy free", "disctool"},
                      // Not followed by "Free": the brand word stays, only spaces go.
                      TReduceCase{"Brellomy Disc Tool", "brellomy free", "brellomydisctool"},
                      TReduceCase{"Brellomy FREE Disc Tool", "brellomy free", "disctool"},
                      TReduceCase{"Brellomy  Free Tool", "brellomy free", "brellomyfreetool"},
                      TReduceCase{"Quorvandelix", "quorvandelix", ""},
                      TReduceCase{"Quorvandelix Quorvandelix Tool", "quorvandelix", "tool"},
                      TReduceCase{"Quorvandelix Tool by QUORVANDELIX", "quorvandelix", "toolby"},
                      TReduceCase{"Quorvandelix DVD-Ripper\tX", "quorvandelix", "dvd-ripper\tx"},
                      TReduceCase{"Brellomy Free Ünïcode Tool", "brellomy free", "ünïcodetool"}));

using TLookup = std::string (*)(const std::string&);

// Expected result of each of the six lookups for one title; an empty string marks a title that no
// rule matches.
struct TLinkCase {
    const char* title;
    std::string help, howTo, home, more, updates, contact;
};

// Site roots end with a slash; the expected addresses append a path to them, and the prefix rules'
// home page is the bare root.
const std::string Q = "https://www.quorvandelix.example.com/";
const std::string B = "https://www.brellomy.example.net/";

class Links : public ::testing::TestWithParam<TLinkCase> {};

// All six lookups are checked on every row, so each rule must give a full set of addresses, not
// only a help page.
TEST_P(Links, EachLookupGivesItsAddress) {
    const TLinkCase& c = GetParam();
    EXPECT_EQ(HelpContentURL(c.title), c.help);
    EXPECT_EQ(HowToURL(c.title), c.howTo);
    EXPECT_EQ(HomePageURL(c.title), c.home);
    EXPECT_EQ(MoreToolsURL(c.title), c.more);
    EXPECT_EQ(CheckUpdatesURL(c.title), c.updates);
    EXPECT_EQ(ContactURL(c.title), c.contact);
}

// The prefix rules key on a title's first 12 or 8 characters and compare them with case, so a
// lower-case title, a 7-character title and an upper-case brand word all miss. Their built
// addresses are root plus the reduced title plus "/help/<page>"; for example "Brellomy Disc Tool"
// reduces to "brellomydisctool". A bare 12-character title reduces to "", which leaves "//help" in
// its addresses. The 12-character rule keeps a fixed contact page, while the 8-character rule
// builds one. Whole-title matches are exact, so a change of case misses too.
INSTANTIATE_TEST_SUITE_P(
    Cases, Links,
    ::testing::Values(
        // A whole-title row placed before the prefix rules wins over them.
        TLinkCase{"Quorvandelix DVD Ripper", Q + "dvd-ripper/manual/index.html",
                  Q + "dvd-ripper/tutorials.html", Q + "dvd-ripper/", Q + "free-tools.html",
                  Q + "dvd-ripper/update.html", Q + "support/contact.html"},
        // The second title of a row shares its addresses.
        TLinkCase{"Quorvandelix DVD Audio Ripper", Q + "dvd-ripper/manual/index.html",
                  Q + "dvd-ripper/tutorials.html", Q + "dvd-ripper/", Q + "free-tools.html",
                  Q + "dvd-ripper/update.html", Q + "support/contact.html"},
        TLinkCase{"Tessaphine DVD Ripper", "https://tessaphine.example.org/help/dvd/",
                  "https://tessaphine.example.org/videos/dvd.html", "https://tessaphine.example.org/",
                  "https://tessaphine.example.org/products.html",
                  "https://tessaphine.example.org/updates/dvd.html",
                  "https://tessaphine.example.org/support.html"},
        TLinkCase{"Brellomy Free DVD Audio Extractor", B + "audio-extractor/help.html",
                  B + "audio-extractor/how-to.html", B + "audio-extractor/", B + "free/",
                  B + "audio-extractor/version.html", B + "contact.html"},
        // 12-character rule: built addresses, fixed home page and contact.
        TLinkCase{"Quorvandelix Video Converter", Q + "videoconverter/help/Help_Content.html",
                  Q + "videoconverter/help/HowTosVideoDemo.html", Q,
                  Q + "videoconverter/help/MoreFreeTools.html",
                  Q + "videoconverter/help/CheckForUpdates.html", Q + "support/contact.html"},
        TLinkCase{"Quorvandelix", Q + "/help/Help_Content.html", Q + "/help/HowTosVideoDemo.html", Q,
                  Q + "/help/MoreFreeTools.html", Q + "/help/CheckForUpdates.html",
                  Q + "support/contact.html"},
        // 8-character rule: built addresses, also for contact; fixed home page.
        TLinkCase{"Brellomy Free Disc Tool", B + "disctool/help/Help_Content.html",
                  B + "disctool/help/HowTosVideoDemo.html", B, B + "disctool/help/MoreFreeTools.html",
                  B + "disctool/help/CheckForUpdates.html", B + "disctool/help/Support.html"},
        TLinkCase{"Brellomy Disc Tool", B + "brellomydisctool/help/Help_Content.html",
                  B + "brellomydisctool/help/HowTosVideoDemo.html", B,
                  B + "brellomydisctool/help/MoreFreeTools.html",
                  B + "brellomydisctool/help/CheckForUpdates.html", B + "brellomydisctool/help/Support.html"},
        // Nothing matches: empty addresses.
        TLinkCase{"quorvandelix video converter", "", "", "", "", "", ""},
        TLinkCase{"Tessaphine dvd ripper", "", "", "", "", "", ""},
        TLinkCase{"Brellom", "", "", "", "", "", ""}, TLinkCase{"BRELLOMY Free Tool", "", "", "", "", "", ""},
        TLinkCase{"", "", "", "", "", "", ""}));

} // namespace
