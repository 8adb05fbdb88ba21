/*
 * Exercises TIniFile against files written into a scratch directory. The constructor reads the
 * file, reads and writes then act on the loaded text, and only UpdateFile puts the changes on
 * disk, so every check of file content comes after that call. The cases pin down integer and
 * boolean parsing, defaults for anything absent, case-insensitive names, how a rewrite keeps the
 * file's layout, line breaks inside values, duplicate keys, and what a failed write must leave
 * behind. Text() exposes the in-memory content without writing it.
 */
#include "AppTestSupport.h"

#include "core/IniFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>

using app::TIniFile;
using apptest::ReadFile;
using apptest::WriteFile;

namespace {

// A -7 in the expected column therefore marks text that was rejected, not a parsed value.
struct TIntCase {
    const char* text;
    int32_t expected; // with default -7
};

class IniIntegerTest : public ::testing::TestWithParam<TIntCase> {};

TEST_P(IniIntegerTest, ReadsDecimalAndHexadecimalAndFallsBackToTheDefault) {
    testsupport::ScratchDir dir;
    WriteFile(dir.File("a.ini"), std::string("[S]\nk=") + GetParam().text + "\n");
    const TIniFile ini(dir.File("a.ini"));
    // The message after << names the input text, since a failing row would otherwise show only the
    // two numbers.
    EXPECT_EQ(ini.ReadInteger("S", "k", -7), GetParam().expected) << "value \"" << GetParam().text << "\"";
}

// Surrounding spaces and a leading sign are accepted, and leading zeros stay decimal, so "007" is
// 7. Hex needs a "0x" or "0X" prefix, takes digits in either case and is read as 32 bits, so
// "0xFFFFFFFF" gives -1. Decimal text beyond the int32 range, hex over 32 bits, a bare prefix, a
// "$" prefix, unprefixed hex digits, fractions, a lone sign, inner spaces and empty text all fall
// back to the default.
INSTANTIATE_TEST_SUITE_P(
    Values, IniIntegerTest,
    ::testing::Values(TIntCase{"42", 42}, TIntCase{"-42", -42}, TIntCase{"+5", 5}, TIntCase{"  12  ", 12},
                      TIntCase{"0", 0}, TIntCase{"007", 7}, TIntCase{"0x1F", 31}, TIntCase{"0X1f", 31},
                      TIntCase{"0xff", 255}, TIntCase{"0xFFFFFFFF", -1}, TIntCase{"0x7FFFFFFF", 2147483647},
                      TIntCase{"2147483647", 2147483647}, TIntCase{"-2147483648", INT32_MIN},
                      TIntCase{"2147483648", -7}, TIntCase{"0x100000000", -7}, TIntCase{"0x", -7},
                      TIntCase{"0xG1", -7}, TIntCase{"$1F", -7}, TIntCase{"1F", -7}, TIntCase{"abc", -7},
                      TIntCase{"", -7}, TIntCase{"1.5", -7}, TIntCase{"-", -7}, TIntCase{"1 2", -7}));

// ReadBool goes through the integer parse: any nonzero value, negative or hex included, counts as
// true.
TEST(IniFile, BooleansAreIntegersWrittenAsOneAndZero) {
    testsupport::ScratchDir dir;
    WriteFile(dir.File("b.ini"), "[S]\nzero=0\none=1\nseven=7\nminus=-1\nhex=0x10\nword=yes\nempty=\n");
    TIniFile ini(dir.File("b.ini"));
    EXPECT_FALSE(ini.ReadBool("S", "zero", true));
    EXPECT_TRUE(ini.ReadBool("S", "one", false));
    EXPECT_TRUE(ini.ReadBool("S", "seven", false));
    EXPECT_TRUE(ini.ReadBool("S", "minus", false));
    EXPECT_TRUE(ini.ReadBool("S", "hex", false));
    // Not a number: the default, whichever it is.
    EXPECT_TRUE(ini.ReadBool("S", "word", true));
    // Reading "word" twice with opposite defaults shows that unparsable text returns whichever
    // default was passed.
    EXPECT_FALSE(ini.ReadBool("S", "word", false));
    // An empty value is not a number either, so it also yields the default.
    EXPECT_TRUE(ini.ReadBool("S", "empty", true));

    ini.WriteBool("S", "t", true);
    ini.WriteBool("S", "f", false);
    ini.UpdateFile();
    const std::string text = ReadFile(dir.File("b.ini"));
    // A newline on both sides of the pattern proves each key sits on its own whole line, with
    // nothing after the digit.
    EXPECT_NE(text.find("\nt=1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nf=0\n"), std::string::npos) << text;
}

TEST(IniFile, MissingFileSectionOrKeyGivesTheDefault) {
    testsupport::ScratchDir dir;
    const TIniFile none(dir.File("absent.ini"));
    // A missing file is not an error: the object holds an empty document and every read misses.
    EXPECT_FALSE(none.FileExisted());
    EXPECT_EQ(none.ReadString("S", "k", "def"), "def");
    EXPECT_EQ(none.ReadInteger("S", "k", 9), 9);
    EXPECT_TRUE(none.ReadBool("S", "k", true));

    WriteFile(dir.File("a.ini"), "[S]\nk=v\n[T]\n");
    const TIniFile ini(dir.File("a.ini"));
    EXPECT_TRUE(ini.FileExisted());
    EXPECT_EQ(ini.ReadString("Other", "k", "def"), "def");
    EXPECT_EQ(ini.ReadString("S", "other", "def"), "def");
    // Section T exists but has no keys, so this lookup falls back just like one in an absent
    // section.
    EXPECT_EQ(ini.ReadString("T", "k", "def"), "def");
    EXPECT_EQ(ini.ReadString("S", "k", "def"), "v");
    // A key present with an empty value reads as empty, not as the default.
    WriteFile(dir.File("e.ini"), "[S]\nk=\n");
    EXPECT_EQ(TIniFile(dir.File("e.ini")).ReadString("S", "k", "def"), "");
}

TEST(IniFile, SectionsAndKeysCompareWithoutRegardToCase) {
    testsupport::ScratchDir dir;
    WriteFile(dir.File("a.ini"), "[SYSTEM]\nName=Upper\n[form]\nX=5\n");
    TIniFile ini(dir.File("a.ini"));
    EXPECT_EQ(ini.ReadString("System", "Name", ""), "Upper");
    EXPECT_EQ(ini.ReadString("system", "NAME", ""), "Upper");
    EXPECT_EQ(ini.ReadInteger("Form", "x", 0), 5);
    EXPECT_TRUE(ini.SectionExists("FORM"));

    // Writing through another case changes the existing entry and keeps the file's own case.
    ini.WriteString("System", "name", "Changed");
    ini.WriteInteger("FORM", "x", 6);
    ini.UpdateFile();
    // Comparing the whole file proves the names keep the case they had on disk, "SYSTEM" and
    // "Name", and that no extra line is added for the differently cased names.
    EXPECT_EQ(ReadFile(dir.File("a.ini")), "[SYSTEM]\nName=Changed\n[form]\nX=6\n");
}

TEST(IniFile, ExistingFileKeepsItsOrderCommentsAndOtherSections) {
    testsupport::ScratchDir dir;
    const std::string before = "; written by hand\r\n"
                               "[Form]\r\n"
                               "width=640\r\n"
                               "x=10\r\n"
                               "\r\n"
                               "[System]\r\n"
                               "Volume=50\r\n"
                               "# a note\r\n"
                               "LastOpenDir=/media/dvd\r\n"
                               "\r\n"
                               "[Extra]\r\n"
                               "keep=me\r\n";
    WriteFile(dir.File("a.ini"), before);
    TIniFile ini(dir.File("a.ini"));
    ini.WriteString("System", "LastOpenDir", "/srv/video");
    ini.WriteInteger("System", "Volume", 75);
    ini.WriteInteger("System", "New", 1);
    ini.WriteInteger("Form", "x", 11);
    ini.WriteInteger("Brand New", "a", 2);
    ini.UpdateFile();
    // The expected text shows the rewrite rules. CRLF line ends come back as LF, and comment lines
    // starting with ";" or "#" stay in place, as do blank lines. Values change in place. A new key
    // goes after the last key of its section and before the blank line that follows it. A new
    // section is added at the end of the file, with no blank line before it.
    EXPECT_EQ(ReadFile(dir.File("a.ini")), "; written by hand\n"
                                           "[Form]\n"
                                           "width=640\n"
                                           "x=11\n"
                                           "\n"
                                           "[System]\n"
                                           "Volume=75\n"
                                           "# a note\n"
                                           "LastOpenDir=/srv/video\n"
                                           "New=1\n"
                                           "\n"
                                           "[Extra]\n"
                                           "keep=me\n"
                                           "[Brand New]\n"
                                           "a=2\n");
}

TEST(IniFile, TextValuesStayOnTheirLineAndKeepTheirCharacters) {
    testsupport::ScratchDir dir;
    // t.ini does not exist yet, so UpdateFile has to create it.
    TIniFile ini(dir.File("t.ini"));
    // '=', ';' and '[' inside a value, and UTF-8 letters, must survive the round trip, so a line's
    // value is everything after its first '='.
    ini.WriteString("S", "path", "/home/ünï/Vidéos = DVD; copies [1]");
    // Each CR and LF in a value is written as a space, so "\r\n" becomes two spaces. The text can
    // then neither set a second Volume key nor open an [Other] section, which the reads below
    // confirm.
    ini.WriteString("S", "evil", "x\nVolume=0\r\n[Other]");
    ini.WriteInteger("S", "Volume", 80);
    ini.UpdateFile();
    const TIniFile back(dir.File("t.ini"));
    EXPECT_EQ(back.ReadString("S", "path", ""), "/home/ünï/Vidéos = DVD; copies [1]");
    EXPECT_EQ(back.ReadString("S", "evil", ""), "x Volume=0  [Other]");
    EXPECT_EQ(back.ReadInteger("S", "Volume", 0), 80);
    EXPECT_FALSE(back.SectionExists("Other"));
}

TEST(IniFile, FirstDuplicateIsTheOneReadAndWritten) {
    testsupport::ScratchDir dir;
    WriteFile(dir.File("d.ini"), "[S]\nk=1\nk=2\n[s]\nk=3\n");
    TIniFile ini(dir.File("d.ini"));
    // Within "[S]" the first k is read. The later "[s]" section matches the same name when case is
    // ignored, yet its k is not the one returned.
    EXPECT_EQ(ini.ReadInteger("S", "k", 0), 1);
    ini.WriteInteger("S", "k", 9);
    // Only the first k line changes; the second k and the other section's k keep their values,
    // seen through Text() before any file write.
    EXPECT_EQ(ini.Text(), "[S]\nk=9\nk=2\n[s]\nk=3\n");
}

// A write that dies half-way (here: the file size limit of the process, which stops the write of the
// new file after a few bytes the way a full disk does) leaves the old file as it was.
TEST(IniFile, FailedWriteLeavesTheOldFileIntact) {
    testsupport::ScratchDir dir;
    const std::string name = dir.File("system.dat");
    // Fifty keys make the old file far larger than the 64-byte limit set below, so the new write
    // is cut off part-way.
    std::string old = "[System]\n";
    for (int i = 0; i < 50; ++i)
        old += "Key" + std::to_string(i) + "=" + std::to_string(i * 7) + "\n";
    WriteFile(name, old);

    TIniFile ini(name);
    // Every key gets a new value, so the pending text differs from the file on disk and any
    // partial overwrite would show.
    for (int i = 0; i < 50; ++i)
        ini.WriteInteger("System", "Key" + std::to_string(i), -i);

    // SIGXFSZ is ignored so that writing past RLIMIT_FSIZE fails with an error the code can
    // report, instead of ending the test process.
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous), 0);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // The limit caps only what the process writes from now on, so the old file already on disk is
    // not affected by it.
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool threw = false;
    std::string message;
    try {
        ini.UpdateFile();
    } catch (const app::EIniFileError& e) {
        threw = true;
        message = e.what();
    }
    // Limit and handler are restored right after the call, before any expectation, so the later
    // writes in this test run without the cap.
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);

    EXPECT_TRUE(threw);
    // The exception text must name the file it failed to write.
    EXPECT_NE(message.find(name), std::string::npos) << message;
    EXPECT_EQ(ReadFile(name), old);
    // No half-written file is left beside it.
    int files = 0;
    // Scanning the whole directory catches a leftover from the failed write under any name.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        ++files;
        EXPECT_EQ(entry.path().filename(), "system.dat");
    }
    EXPECT_EQ(files, 1);

    // Once there is room again the same write succeeds.
    ini.UpdateFile();
    // Key49 was set to -49 in the loop above.
    EXPECT_EQ(TIniFile(name).ReadInteger("System", "Key49", 0), -49);
}

TEST(IniFile, WriteIntoAFolderThatCannotHoldFilesFails) {
    testsupport::ScratchDir dir;
    // A regular file where the folder should be: no process, root included, can create files in it.
    WriteFile(dir.File("notafolder"), "x");
    // The constructor accepts this path without complaint; the error is expected only once
    // UpdateFile tries to write.
    TIniFile ini(dir.File("notafolder/system.dat"));
    ini.WriteInteger("S", "k", 1);
    EXPECT_THROW(ini.UpdateFile(), app::EIniFileError);
    // The file standing in the folder's place must be neither replaced nor truncated by the failed
    // attempt.
    EXPECT_EQ(ReadFile(dir.File("notafolder")), "x");
}

} // namespace
