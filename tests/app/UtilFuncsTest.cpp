/*
 * Checks the helpers from DesktopFuncs: time text in both directions, folder paths with a trailing
 * slash, handing addresses and folders to the desktop, and the two folder dialogs. For the dialog
 * tests, a modal watcher passes each modal window to a TDialogAnswer held in a shared pointer. The
 * answer records what the dialog showed, then accepts a chosen folder or cancels. The test reads
 * those records once the browse call has returned. Addresses passed to ShellOpen are read back
 * from a TOpenedUrls object created before the calls.
 */
#include "AppTestSupport.h"

#include "app/DesktopFuncs.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QUrl>
#include <gtest/gtest.h>

#include <filesystem>

using namespace app;

namespace {

// One parameter row: a count of seconds and the exact text SecondsToText must give for it.
struct TSecondsCase {
    int32_t seconds;
    const char* text;
};

class SecondsText : public ::testing::TestWithParam<TSecondsCase> {};

TEST_P(SecondsText, FormatsAndReadsBack) {
    EXPECT_EQ(SecondsToText(GetParam().seconds), GetParam().text);
    // The read-back is skipped from 100 hours on. There the hours take three digits, and the
    // fixed-position reader tested below would not see them.
    if (GetParam().seconds >= 0 && GetParam().seconds < 100 * 3600) {
        EXPECT_EQ(TextToSeconds(GetParam().text), GetParam().seconds);
    }
}

// The rows sit on each carry boundary: 59 to 60 seconds, 3599 to one hour, 86399 as the last
// second of a day with no day rollover, and 359999 as the last value with two hour digits.
INSTANTIATE_TEST_SUITE_P(Cases, SecondsText,
                         ::testing::Values(TSecondsCase{3725, "01:02:05"}, TSecondsCase{0, "00:00:00"},
                                           TSecondsCase{59, "00:00:59"}, TSecondsCase{60, "00:01:00"},
                                           TSecondsCase{3599, "00:59:59"}, TSecondsCase{86399, "23:59:59"},
                                           TSecondsCase{359999, "99:59:59"},
                                           // Hours take as many digits as they need.
                                           TSecondsCase{360000, "100:00:00"}));

// The remainder below a second is dropped, never rounded: 3725999 ms is 3725 s, giving "01:02:05".
// Hours do not wrap at 24: 90061000 ms is 90061 s, which is 25 h 0 min 61 s, giving "25:01:01".
TEST(TimeText, MillisecondsDropTheRest) {
    EXPECT_EQ(MillisecondsToText(3725999), "01:02:05");
    EXPECT_EQ(MillisecondsToText(0), "00:00:00");
    EXPECT_EQ(MillisecondsToText(999), "00:00:00");
    EXPECT_EQ(MillisecondsToText(1000), "00:00:01");
    EXPECT_EQ(MillisecondsToText(3600000 * 25 + 61000), "25:01:01");
}

// The separators are not checked and text after the fields is ignored, so "01-02-05 and more"
// reads as 3725. A one-digit last field still reads: "00:00:9" gives 9.
TEST(TimeText, TextToSecondsReadsFixedPositions) {
    EXPECT_EQ(TextToSeconds("01:02:05"), 3725);
    EXPECT_EQ(TextToSeconds("01-02-05 and more"), 3725); // only the digit positions count
    EXPECT_EQ(TextToSeconds("00:00:9"), 9);
}

TEST(TimeText, TextToSecondsRaisesOnNonNumbers) {
    // Each text must raise EConvertError: the empty text, one too short ("01:02"), one-digit hours
    // that shift every field ("1:02:05"), and a non-digit or space in any field.
    for (const char* bad : {"", "ab:cd:ef", "01:02", "1:02:05", "01:x2:05", "01:02:5x", "  :  :  "}) {
        EXPECT_THROW(TextToSeconds(bad), EConvertError) << "\"" << bad << "\"";
    }
    try {
        TextToSeconds("01:zz:05");
    } catch (const EConvertError& e) {
        // The message has to quote the offending text so the user can see which value was
        // rejected.
        EXPECT_NE(std::string(e.what()).find("01:zz:05"), std::string::npos) << e.what();
    }
}

// A "/" is appended only when the path does not already end in one, and an empty path becomes "/".
TEST(Folders, IncludeBackslash) {
    EXPECT_EQ(IncludeBackslash(""), "/");
    EXPECT_EQ(IncludeBackslash("/a"), "/a/");
    EXPECT_EQ(IncludeBackslash("/a/"), "/a/");
    EXPECT_EQ(IncludeBackslash("/"), "/");
}

// A web address is passed on unchanged and a local folder as a file URL. The empty call opens
// nothing, so four calls give three URLs. The last path shows that a space and "#" survive the
// conversion and read back as the same local path.
TEST(ShellOpen, AddressesAsTheyAreAndFoldersAsFileUrls) {
    testsupport::ScratchDir dir;
    apptest::TOpenedUrls opened;
    ShellOpen("https://www.quorvandelix.example.com/dvd-ripper/help/Help_Content.html");
    ShellOpen(dir.Path());
    ShellOpen("");
    ShellOpen(dir.Path() + "with space #1");
    ASSERT_EQ(opened.urls.size(), 3u);
    EXPECT_EQ(opened.urls[0].toString(),
              "https://www.quorvandelix.example.com/dvd-ripper/help/Help_Content.html");
    EXPECT_TRUE(opened.urls[1].isLocalFile());
    EXPECT_EQ(opened.urls[1].toLocalFile().toStdString(), dir.Path());
    EXPECT_EQ(opened.urls[2].toLocalFile().toStdString(), dir.Path() + "with space #1");
}

// Answers the next folder dialog: records its title and folder, then chooses a folder (or cancels).
struct TDialogAnswer {
    // The folder to accept; when empty, the dialog is rejected instead.
    std::string choose; // empty: cancel
    // What the dialog showed when it opened, for the test to check after the browse call returns.
    std::string seenTitle, seenFolder;
    bool seenFoldersOnly = false;
    void operator()(QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        // Any modal window other than a file dialog is closed so the test cannot wait on it
        // forever.
        if (!d) {
            w->close();
            return;
        }
        seenTitle = d->windowTitle().toStdString();
        seenFolder = d->directory().absolutePath().toStdString();
        // True only when the dialog was opened in folder-choosing mode.
        seenFoldersOnly = d->fileMode() == QFileDialog::Directory;
        if (choose.empty()) {
            d->reject();
            return;
        }
        // As a user does it: go into the folder, leave the name box empty, press the accept button.
        d->setDirectory(QString::fromStdString(choose));
        // The name box, when present, is cleared so the accepted result is the folder just entered
        // rather than a name inside it.
        if (auto* name = d->findChild<QLineEdit*>("fileNameEdit")) name->clear();
        QMetaObject::invokeMethod(d, "accept");
    }
};

TEST(BrowseForDVDFolder, ChosenFolderEndsInASlash) {
    testsupport::ScratchDir dir;
    std::filesystem::create_directories(dir.Path() + "VIDEO/VIDEO_TS");
    // The watcher keeps its own copy of the lambda, so the answer is shared to let the test read
    // what that copy recorded.
    auto answer = std::make_shared<TDialogAnswer>();
    answer->choose = dir.Path() + "VIDEO";
    apptest::TModalWatcher watch([answer](QWidget* w) { (*answer)(w); });
    std::string folder = dir.Path();
    // The dialog opens at dir.Path(), which ends in "/"; the dialog reports that folder without
    // the slash, hence the + "/" below. The chosen folder comes back with a trailing slash:
    // dir.Path() + "VIDEO/".
    ASSERT_TRUE(BrowseForDVDFolder("Select DVD Folder", "", folder));
    EXPECT_EQ(answer->seenTitle, "Select DVD Folder");
    EXPECT_EQ(answer->seenFolder + "/", dir.Path());
    EXPECT_TRUE(answer->seenFoldersOnly);
    EXPECT_EQ(folder, dir.Path() + "VIDEO/");
}

// A start folder that no longer exists is cleared in the caller's string, even though the user
// then cancels, and the dialog does not open at it. Cancelling returns false.
TEST(BrowseForDVDFolder, FolderThatIsGoneIsClearedAndCancelGivesFalse) {
    testsupport::ScratchDir dir;
    auto answer = std::make_shared<TDialogAnswer>();
    apptest::TModalWatcher watch([answer](QWidget* w) { (*answer)(w); });
    std::string folder = dir.Path() + "gone/";
    EXPECT_FALSE(BrowseForDVDFolder("Select DVD Folder", "", folder));
    EXPECT_EQ(folder, "");
    EXPECT_EQ(answer->seenTitle, "Select DVD Folder");
    EXPECT_NE(answer->seenFolder + "/", dir.Path() + "gone/");
}

// A relative folder is resolved against the current directory, which is moved into the scratch
// folder only for the call and restored before the checks so later tests run from the old
// directory. The absolute path is written back even on cancel, and the dialog opens there.
TEST(BrowseForDVDFolder, RelativeFolderIsMadeAbsolute) {
    testsupport::ScratchDir dir;
    std::filesystem::create_directories(dir.Path() + "disc");
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    auto answer = std::make_shared<TDialogAnswer>();
    apptest::TModalWatcher watch([answer](QWidget* w) { (*answer)(w); });
    std::string folder = "disc";
    EXPECT_FALSE(BrowseForDVDFolder("Select DVD Folder", "", folder));
    std::filesystem::current_path(cwd);
    EXPECT_EQ(folder, dir.Path() + "disc");
    EXPECT_EQ(answer->seenFolder, dir.Path() + "disc");
}

// Unlike BrowseForDVDFolder, this gives the chosen path without a trailing slash (dir.Path() +
// "out"). On cancel it returns false and leaves the caller's string untouched.
TEST(BrowseForFolder, StartsAtTheFolderAndGivesThePathWithoutASlash) {
    testsupport::ScratchDir dir;
    std::filesystem::create_directories(dir.Path() + "out");
    auto answer = std::make_shared<TDialogAnswer>();
    answer->choose = dir.Path() + "out";
    apptest::TModalWatcher watch([answer](QWidget* w) { (*answer)(w); });
    QWidget owner;
    std::string folder = dir.Path();
    ASSERT_TRUE(BrowseForFolder(&owner, folder, "Please select a folder"));
    EXPECT_EQ(answer->seenTitle, "Please select a folder");
    EXPECT_EQ(answer->seenFolder + "/", dir.Path());
    EXPECT_EQ(folder, dir.Path() + "out");

    answer->choose.clear();
    std::string kept = dir.Path();
    EXPECT_FALSE(BrowseForFolder(&owner, kept, "Please select a folder"));
    EXPECT_EQ(kept, dir.Path());
}

} // namespace
