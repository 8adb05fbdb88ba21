/*
 * Checks the parse and format pair for "opendvd:" addresses. Well-formed texts must parse to the
 * listed field values and format back to the very same text. Field names and the scheme are read
 * in any case and any order, and malformed texts are refused without touching the target. The
 * source runs up to the last bar, so sources may hold commas, bars or text that looks like fields.
 */
#include "DVDAddress.h"

#include <gtest/gtest.h>

namespace {

using dvd::FormatDVDAddress;
using dvd::ParseDVDAddress;
using dvd::TDVDAddress;

// One well-formed text and its address. The braces give, in order: source, title, from chapter, to
// chapter, audio ID, subtitle ID, audio channels, deinterlace, then the audio and subtitle track
// lists, where {true, {}} means all and {false, {a, b}} lists IDs.
struct TRoundTrip {
    const char* text;
    TDVDAddress address;
};

class DVDAddressRoundTrip : public ::testing::TestWithParam<TRoundTrip> {};

// Four checks. The text parses, it gives the expected address, formatting that address gives the
// input back character for character, and the expected address survives a format and parse.
TEST_P(DVDAddressRoundTrip, ParsesAndWritesBackUnchanged) {
    const TRoundTrip& c = GetParam();
    TDVDAddress parsed;
    ASSERT_TRUE(ParseDVDAddress(c.text, parsed)) << c.text;
    EXPECT_EQ(parsed, c.address);
    EXPECT_EQ(FormatDVDAddress(parsed), c.text);
    TDVDAddress again;
    // Formats c.address rather than parsed, so a parser fault in the first half cannot hide a
    // formatter fault here.
    ASSERT_TRUE(ParseDVDAddress(FormatDVDAddress(c.address), again));
    EXPECT_EQ(again, c.address);
}

// Sources with a comma and a bar, a drive letter with a backslash, a field-like path and non-ASCII
// UTF-8 all survive. The track list 33+32 keeps its order, so lists are not sorted. "all" formats
// as the word itself.
INSTANTIATE_TEST_SUITE_P(
    Addresses, DVDAddressRoundTrip,
    ::testing::Values(
        TRoundTrip{"opendvd:/media/cdrom/|Title=3,FromChapter=1,ToChapter=12,AudioID=128,SubtitleID=0,"
                   "AudioChannels=2,Deinterlace=0",
                   {"/media/cdrom/", 3, 1, 12, 128, 0, 2, 0, {}, {}}},
        TRoundTrip{"opendvd:/dev/sr0|Title=1,FromChapter=2,ToChapter=2,AudioID=192,SubtitleID=33,"
                   "AudioChannels=2,Deinterlace=-1",
                   {"/dev/sr0", 1, 2, 2, 192, 33, 2, -1, {}, {}}},
        TRoundTrip{"opendvd:/home/u/Films/a,b|c.iso|Title=12,FromChapter=5,ToChapter=99,AudioID=160,"
                   "SubtitleID=63,AudioChannels=6,Deinterlace=0",
                   {"/home/u/Films/a,b|c.iso", 12, 5, 99, 160, 63, 6, 0, {}, {}}},
        TRoundTrip{"opendvd:D:\\|Title=3,FromChapter=1,ToChapter=12,AudioID=128,SubtitleID=0,AudioChannels=2,"
                   "Deinterlace=0",
                   {"D:\\", 3, 1, 12, 128, 0, 2, 0, {}, {}}},
        TRoundTrip{"opendvd:/tmp/Title=1,x|Title=1,FromChapter=1,ToChapter=1,AudioID=0,SubtitleID=0,"
                   "AudioChannels=2,Deinterlace=0",
                   {"/tmp/Title=1,x", 1, 1, 1, 0, 0, 2, 0, {}, {}}},
        TRoundTrip{"opendvd:/mnt/DVD ÄÖÜ 映画/|Title=2,FromChapter=1,ToChapter=3,AudioID=136,SubtitleID=32,"
                   "AudioChannels=2,Deinterlace=0",
                   {"/mnt/DVD ÄÖÜ 映画/", 2, 1, 3, 136, 32, 2, 0, {}, {}}},
        // Further tracks kept as streams of their own.
        TRoundTrip{"opendvd:/d|Title=1,FromChapter=1,ToChapter=2,AudioID=128,SubtitleID=0,AudioChannels=2,"
                   "Deinterlace=0,AudioTracks=all,SubtitleTracks=33+32",
                   {"/d", 1, 1, 2, 128, 0, 2, 0, {true, {}}, {false, {33, 32}}}},
        TRoundTrip{"opendvd:/d|Title=1,FromChapter=1,ToChapter=2,AudioID=0,SubtitleID=32,AudioChannels=2,"
                   "Deinterlace=0,AudioTracks=129",
                   {"/d", 1, 1, 2, 0, 32, 2, 0, {false, {129}}, {}}},
        TRoundTrip{"opendvd:/d|Title=1,FromChapter=1,ToChapter=2,AudioID=128,SubtitleID=0,AudioChannels=2,"
                   "Deinterlace=0,SubtitleTracks=all",
                   {"/d", 1, 1, 2, 128, 0, 2, 0, {}, {true, {}}}}));

// Scheme, field names and the word ALL match in any case, and fields may come in any order.
// Formatting such a text would not give it back, which is why it is not a round-trip case.
TEST(DVDAddress, AcceptsFieldsInAnyOrderAndCase) {
    TDVDAddress parsed;
    ASSERT_TRUE(ParseDVDAddress("OpenDVD:/d|deinterlace=-1,audiochannels=2,SUBTITLEID=32,AudioID=129,"
                                "ToChapter=4,FromChapter=2,Title=7",
                                parsed));
    EXPECT_EQ(parsed, (TDVDAddress{"/d", 7, 2, 4, 129, 32, 2, -1, {}, {}}));
    ASSERT_TRUE(ParseDVDAddress("opendvd:/d|subtitletracks=ALL,Title=1,FromChapter=1,ToChapter=1,AudioID=0,"
                                "audiotracks=130+128,SubtitleID=0,AudioChannels=2,Deinterlace=0",
                                parsed));
    // The list keeps the order written, 130 before 128.
    EXPECT_EQ(parsed.AudioTracks, (dvd::TTrackList{false, {130, 128}}));
    EXPECT_TRUE(parsed.SubtitleTracks.All);
    // A list marked All contains any ID, such as 63. A listed one contains only its members: 128
    // yes, 129 no.
    EXPECT_TRUE(parsed.SubtitleTracks.Contains(63));
    EXPECT_TRUE(parsed.AudioTracks.Contains(128));
    EXPECT_FALSE(parsed.AudioTracks.Contains(129));
}

// why is printed with each failing expectation to tell the cases apart.
struct TMalformed {
    const char* why;
    const char* text;
};

class DVDAddressMalformed : public ::testing::TestWithParam<TMalformed> {};

// The target is filled with "/keep" and nines first. A refused text must leave every field as it
// was, so a partial result must never reach the target.
TEST_P(DVDAddressMalformed, IsRefusedAndLeavesTheAddressAlone) {
    const TMalformed& c = GetParam();
    TDVDAddress address{"/keep", 9, 9, 9, 9, 9, 9, 9, {}, {}};
    const TDVDAddress before = address;
    EXPECT_FALSE(ParseDVDAddress(c.text, address)) << c.why;
    EXPECT_EQ(address, before) << c.why;
}

// A valid field list starting with its bar. It is used below to build a source that itself reads
// as a field list.
constexpr const char* kTail =
    "|Title=1,FromChapter=1,ToChapter=2,AudioID=128,SubtitleID=0,AudioChannels=2,Deinterlace=0";

// Refused kinds: wrong or missing scheme, no bar, empty source, fields missing, doubled or
// unknown, a trailing comma, and numbers that are not plain decimal or overflow. Also refused:
// title or chapter 0, a backwards range, IDs above 255, negative subtitle or channels, and bad
// track lists. Deinterlace=-1 is accepted elsewhere, so negative values are not refused for every
// field. In "comma list" the 129 after the comma would be read as a field with no name.
INSTANTIATE_TEST_SUITE_P(
    Texts, DVDAddressMalformed,
    ::testing::Values(
        TMalformed{"empty", ""}, TMalformed{"scheme only", "opendvd:"},
        TMalformed{"other scheme", "file:/d|Title=1,FromChapter=1,ToChapter=2,AudioID=128,SubtitleID=0,"
                                   "AudioChannels=2,Deinterlace=0"},
        TMalformed{"no scheme",
                   "/d|Title=1,FromChapter=1,ToChapter=2,AudioID=128,SubtitleID=0,AudioChannels=2,"
                   "Deinterlace=0"},
        TMalformed{"no bar", "opendvd:/d Title=1,FromChapter=1,ToChapter=2,AudioID=128,SubtitleID=0,"
                             "AudioChannels=2,Deinterlace=0"},
        TMalformed{"empty source", "opendvd:|Title=1,FromChapter=1,ToChapter=2,AudioID=128,SubtitleID=0,"
                                   "AudioChannels=2,Deinterlace=0"},
        TMalformed{"field missing", "opendvd:/d|Title=1,FromChapter=1,ToChapter=2,AudioID=128,SubtitleID=0,"
                                    "AudioChannels=2"},
        TMalformed{"field twice", "opendvd:/d|Title=1,Title=1,FromChapter=1,ToChapter=2,AudioID=128,"
                                  "SubtitleID=0,AudioChannels=2,Deinterlace=0"},
        TMalformed{"unknown field", "opendvd:/d|Title=1,FromChapter=1,ToChapter=2,AudioID=128,SubtitleID=0,"
                                    "AudioChannels=2,Deinterlace=0,Angle=1"},
        TMalformed{"not a number", "opendvd:/d|Title=one,FromChapter=1,ToChapter=2,AudioID=128,SubtitleID=0,"
                                   "AudioChannels=2,Deinterlace=0"},
        TMalformed{"hexadecimal", "opendvd:/d|Title=1,FromChapter=1,ToChapter=2,AudioID=0x80,SubtitleID=0,"
                                  "AudioChannels=2,Deinterlace=0"},
        TMalformed{"empty value", "opendvd:/d|Title=,FromChapter=1,ToChapter=2,AudioID=128,SubtitleID=0,"
                                  "AudioChannels=2,Deinterlace=0"},
        TMalformed{"space in value", "opendvd:/d|Title= 1,FromChapter=1,ToChapter=2,AudioID=128,SubtitleID=0,"
                                     "AudioChannels=2,Deinterlace=0"},
        TMalformed{"trailing comma", "opendvd:/d|Title=1,FromChapter=1,ToChapter=2,AudioID=128,SubtitleID=0,"
                                     "AudioChannels=2,Deinterlace=0,"},
        TMalformed{"too big", "opendvd:/d|Title=99999999999,FromChapter=1,ToChapter=2,AudioID=128,"
                              "SubtitleID=0,AudioChannels=2,Deinterlace=0"},
        TMalformed{"title 0", "opendvd:/d|Title=0,FromChapter=1,ToChapter=2,AudioID=128,SubtitleID=0,"
                              "AudioChannels=2,Deinterlace=0"},
        TMalformed{"chapter 0", "opendvd:/d|Title=1,FromChapter=0,ToChapter=2,AudioID=128,SubtitleID=0,"
                                "AudioChannels=2,Deinterlace=0"},
        TMalformed{"range backwards", "opendvd:/d|Title=1,FromChapter=3,ToChapter=2,AudioID=128,SubtitleID=0,"
                                      "AudioChannels=2,Deinterlace=0"},
        TMalformed{"audio id too big",
                   "opendvd:/d|Title=1,FromChapter=1,ToChapter=2,AudioID=256,SubtitleID=0,"
                   "AudioChannels=2,Deinterlace=0"},
        TMalformed{"negative subtitle", "opendvd:/d|Title=1,FromChapter=1,ToChapter=2,AudioID=128,"
                                        "SubtitleID=-1,AudioChannels=2,Deinterlace=0"},
        TMalformed{"negative channels", "opendvd:/d|Title=1,FromChapter=1,ToChapter=2,AudioID=128,"
                                        "SubtitleID=0,AudioChannels=-2,Deinterlace=0"},
        TMalformed{"track list twice",
                   "opendvd:/d|Title=1,FromChapter=1,ToChapter=2,AudioID=128,SubtitleID=0,"
                   "AudioChannels=2,Deinterlace=0,AudioTracks=128,AudioTracks=129"},
        TMalformed{"empty track list",
                   "opendvd:/d|Title=1,FromChapter=1,ToChapter=2,AudioID=128,SubtitleID=0,"
                   "AudioChannels=2,Deinterlace=0,AudioTracks="},
        TMalformed{"track 0", "opendvd:/d|Title=1,FromChapter=1,ToChapter=2,AudioID=128,SubtitleID=0,"
                              "AudioChannels=2,Deinterlace=0,SubtitleTracks=0"},
        TMalformed{"track too big", "opendvd:/d|Title=1,FromChapter=1,ToChapter=2,AudioID=128,SubtitleID=0,"
                                    "AudioChannels=2,Deinterlace=0,SubtitleTracks=32+256"},
        TMalformed{"track twice", "opendvd:/d|Title=1,FromChapter=1,ToChapter=2,AudioID=128,SubtitleID=0,"
                                  "AudioChannels=2,Deinterlace=0,AudioTracks=128+128"},
        TMalformed{"all and more", "opendvd:/d|Title=1,FromChapter=1,ToChapter=2,AudioID=128,SubtitleID=0,"
                                   "AudioChannels=2,Deinterlace=0,AudioTracks=all+128"},
        TMalformed{"dangling plus", "opendvd:/d|Title=1,FromChapter=1,ToChapter=2,AudioID=128,SubtitleID=0,"
                                    "AudioChannels=2,Deinterlace=0,AudioTracks=128+"},
        TMalformed{"comma list", "opendvd:/d|Title=1,FromChapter=1,ToChapter=2,AudioID=128,SubtitleID=0,"
                                 "AudioChannels=2,Deinterlace=0,AudioTracks=128,129"}));

// Two complete field lists separated by bars: the split is at the last bar. The first list stays
// part of Source, and Title 2 and FromChapter 3 come from the second.
TEST(DVDAddress, FieldsAfterTheLastBarWinEvenWhenTheSourceLooksLikeFields) {
    TDVDAddress parsed;
    const std::string text = std::string("opendvd:/a") + kTail +
                             "|Title=2,FromChapter=3,ToChapter=4,AudioID=0,"
                             "SubtitleID=0,AudioChannels=2,Deinterlace=0";
    ASSERT_TRUE(ParseDVDAddress(text, parsed));
    EXPECT_EQ(parsed.Source, std::string("/a") + kTail);
    EXPECT_EQ(parsed.Title, 2);
    EXPECT_EQ(parsed.FromChapter, 3);
}

} // namespace
