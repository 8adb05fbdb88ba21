// Option text: how ExtOptions lines are read, the defaults list, and the time stamps of the
// metadata records.

#include "EncoderTestSupport.h"

#include <ctime>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// The helper turns a braced list into a vector so that EXPECT_EQ can compare it with
// SplitOptionText's result.
std::vector<TOptionLine> Lines(std::initializer_list<TOptionLine> L) {
    return L;
}

} // namespace

// --- reading the text ---

TEST(OptionText, EveryLineSeparatorReadsTheSame) {
    const auto expected = Lines({{"flags", "+loop"}, {"g", "250"}, {"qmin", "10"}});
    // The exact token "<CRLF>", "\r\n", "\r" and "\n" all split lines, even mixed in one text.
    // Whitespace around the whole text is trimmed.
    for (const std::string text :
         {"flags=+loop<CRLF>g=250<CRLF>qmin=10", "flags=+loop\r\ng=250\r\nqmin=10",
          "flags=+loop\rg=250\rqmin=10", "flags=+loop\ng=250\nqmin=10", "flags=+loop\r\ng=250\rqmin=10",
          "  \t\r\nflags=+loop\ng=250<CRLF>qmin=10\r\n "}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(SplitOptionText(text), expected);
    }
}

TEST(OptionText, LowerCaseAngleBracketsAreNoSeparator) {
    // Only the exact upper-case token splits; other spellings stay inside the value.
    EXPECT_EQ(SplitOptionText("title=a<crlf>b"), Lines({{"title", "a<crlf>b"}}));
    EXPECT_EQ(SplitOptionText("title=a<CrLf>b"), Lines({{"title", "a<CrLf>b"}}));
}

TEST(OptionText, KeysAreLowerCasedValuesKeptWhole) {
    struct TCase {
        std::string Text;
        TOptionLine Line;
    };
    // Keys are lowercased, and the value is everything after the first '='. A line without '='
    // gives an empty value.
    const TCase cases[] = {
        {"Flags=+loop", {"flags", "+loop"}},
        {"metadata=title=a=b", {"metadata", "title=a=b"}},
        {"VCodec= libx264 ", {"vcodec", " libx264"}}, // the text's end is trimmed, a line's inside is not
        {"sameq", {"sameq", ""}},
        {"=5", {"", "5"}},
        {"Title=MiXeD", {"title", "MiXeD"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(SplitOptionText(c.Text), std::vector<TOptionLine>{c.Line});
    }
    // An empty line between two others stays as an empty key and value, while a text of only
    // whitespace gives no lines at all.
    EXPECT_EQ(SplitOptionText("a=1\n\nb=2"), Lines({{"a", "1"}, {"", ""}, {"b", "2"}}));
    EXPECT_TRUE(SplitOptionText(" \r\n ").empty());
}

// --- the defaults list ---

TEST(DefaultList, RecordFieldsWinAndTheFirstLineOfAKeySetsItsDefault) {
    // The record's AudioCodec overrides every acodec line as the default.
    TOutputOptions o;
    o.AudioCodec = "libmp3lame";
    o.ExtOptions = "acodec=aac\r\nvfilters=hflip\r\nacodec=mp2\r\nacodec=\r\nvf=vflip\r\nscodec=ass\r\ng=12";
    TDefaultList list;
    BuildDefaultList(list, o);
    EXPECT_EQ(list.Default("acodec"), "libmp3lame");
    EXPECT_EQ(list.Default("vf"), "hflip");
    EXPECT_EQ(list.Default("scodec"), "ass");
    EXPECT_FALSE(list.HasDefault("vcodec"));
    // The def_ lines come first, then the lines in order. "vfilters" appears as "vf", and the
    // empty "acodec=" and "g=12" lines do not appear.
    EXPECT_EQ(list.Text(),
              (std::vector<std::string>{"def_acodec=libmp3lame", "def_scodec=ass", "def_vf=hflip",
                                        "acodec=aac", "vf=hflip", "acodec=mp2", "vf=vflip", "scodec=ass"}));
}

TEST(DefaultList, TakeRemovesTheFirstLineOfAName) {
    TDefaultList list;
    // The default is not one of the lines Take returns; only the appended acodec lines come back,
    // in order.
    list.SetDefault("acodec", "mp2");
    list.Append("acodec", "aac");
    list.Append("vcodec", "mpeg4");
    list.Append("acodec", "ac3");
    std::string value;
    ASSERT_TRUE(list.Take("acodec", value));
    EXPECT_EQ(value, "aac");
    ASSERT_TRUE(list.Take("acodec", value));
    EXPECT_EQ(value, "ac3");
    EXPECT_FALSE(list.Take("acodec", value));
    // Setting an empty default removes the default.
    list.SetDefault("acodec", "");
    EXPECT_FALSE(list.HasDefault("acodec"));
}

// --- time stamps ---

TEST(OptionText, TimeStampsCountDaysFrom1899InLocalTime) {
    // now is fixed, so the result for 0.0 can be compared exactly.
    const std::time_t now = 1700000000;
    // Any negative value, even -0.5, gives no stamp.
    EXPECT_FALSE(RecordingTimestamp(-1.0, now).has_value());
    EXPECT_FALSE(RecordingTimestamp(-0.5, now).has_value());
    EXPECT_EQ(RecordingTimestamp(0.0, now), now);
    // 2010-06-15 12:30:00 local time is day 40344 and a half plus half an hour.
    std::tm local{};
    local.tm_year = 110;
    local.tm_mon = 5;
    local.tm_mday = 15;
    local.tm_hour = 12;
    local.tm_min = 30;
    local.tm_isdst = -1;
    const std::time_t expected = std::mktime(&local);
    // 12.5/24 of a day is 12 hours 30 minutes past the start of the day.
    EXPECT_EQ(RecordingTimestamp(40344.0 + 12.5 / 24.0, now), expected);
    EXPECT_EQ(DateTimeToUnixTime(40344.0 + 12.5 / 24.0), expected);
}

TEST(OptionText, TimeStampsFollowTheLocalZoneAndItsSummerTime) {
    // TZ is saved and later restored, or unset if it was absent, because the change affects the
    // whole process.
    const char* saved = std::getenv("TZ");
    const std::string savedZone = saved ? saved : "";
    setenv("TZ", "Europe/Berlin", 1);
    // tzset makes the new zone apply to the conversions that follow.
    tzset();
    // 2010-01-15 12:00 is 11:00 UTC in winter; 2010-06-15 12:00 is 10:00 UTC in summer.
    EXPECT_EQ(DateTimeToUnixTime(40193.5), 1263553200);
    EXPECT_EQ(DateTimeToUnixTime(40344.5), 1276596000);
    if (saved)
        setenv("TZ", savedZone.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}
