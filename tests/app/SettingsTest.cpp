/*
 * Checks how the settings are stored. The checks cover where the settings folder is made, the
 * defaults that ResetSettings sets, how LoadSettings and SaveSettings read and rewrite the
 * [System] section of system.dat, and how the window-placement helpers use that same file. Most
 * checks follow one order: MakeSettingsFolder, then ResetSettings, then LoadSettings or
 * SaveSettings. The folder fixes the file's path, and the reset gives the values that a key
 * missing from the file leaves in place. Expected folders are built from the fixture's
 * apptest::TUserFolders, and the placement checks clamp against the primary screen's size.
 */
#include "AppTestSupport.h"

#include "app/WindowPlacement.h"
#include "core/IniFile.h"
#include "core/globals.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

#include <filesystem>

using namespace app;
using apptest::ReadFile;
using apptest::WriteFile;

namespace {

// Pointers to the 24 per-format preset members, so loops can set, gather or compare them all. The
// order matches the ResetSettings expectation vector, not the file: here AAC comes before M4A,
// while the file writes M4A first. OutputMKVPreset is not in the list; the last check handles it
// on its own.
const std::vector<int32_t TGlobalVars::*> PresetFields{
    &TGlobalVars::OutputWAVPreset,         &TGlobalVars::OutputMP3Preset,
    &TGlobalVars::OutputWMAPreset,         &TGlobalVars::OutputOGGPreset,
    &TGlobalVars::OutputAACPreset,         &TGlobalVars::OutputM4APreset,
    &TGlobalVars::OutputFLACPreset,        &TGlobalVars::OutputMP2Preset,
    &TGlobalVars::OutputAVIPreset,         &TGlobalVars::OutputMP4Preset,
    &TGlobalVars::OutputFLVPreset,         &TGlobalVars::OutputSWFPreset,
    &TGlobalVars::OutputMPEGPreset,        &TGlobalVars::OutputRMPreset,
    &TGlobalVars::OutputWMVPreset,         &TGlobalVars::OutputMOVPreset,
    &TGlobalVars::Output3GPPreset,         &TGlobalVars::OutputiPodPreset,
    &TGlobalVars::OutputiPhonePreset,      &TGlobalVars::OutputAppleTVPreset,
    &TGlobalVars::OutputPSPPreset,         &TGlobalVars::OutputBlackBerryPreset,
    &TGlobalVars::OutputMobilePhonePreset, &TGlobalVars::OutputiPadPreset};

// Base fixture; Placement derives from it, so the placement checks get the same user folders.
class Settings : public ::testing::Test {
protected:
    // Supplies the AppData, Documents and Home paths that every expected folder or default is
    // built from.
    apptest::TUserFolders user;
};

// ShellFolder maps "AppData" and "Personal" to the data and documents folders, and falls back to
// Home for a name it does not know.
TEST_F(Settings, ShellFoldersAreTheDesktopsDataAndDocumentsFolders) {
    EXPECT_EQ(ShellFolder("AppData"), user.AppData());
    EXPECT_EQ(ShellFolder("Personal"), user.Documents());
    EXPECT_EQ(ShellFolder("Unknown"), user.Home());
}

TEST_F(Settings, FolderIsNamedAfterTheTitleWithSlashesAsSpaces) {
    // Each "/" becomes a space, so the title gives one folder, "Pommerant DVD MP4 iPod Converter",
    // with a trailing slash. A nested path is not made.
    const std::string folder = MakeSettingsFolder("Pommerant DVD/MP4/iPod Converter");
    EXPECT_EQ(folder, user.AppData() + "/Pommerant DVD MP4 iPod Converter/");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // The data folder did not exist: it is made, as on a new account.
    EXPECT_EQ(MakeSettingsFolder("Plain"), user.AppData() + "/Plain/");
    // A lone "/" becomes a folder named by one space, while the empty title yields the data folder
    // itself followed by "/".
    EXPECT_EQ(MakeSettingsFolder("/"), user.AppData() + "/ /");
    EXPECT_EQ(MakeSettingsFolder(""), user.AppData() + "/");
}

TEST_F(Settings, FolderThatCannotBeMadeFallsBackToTheDataFolder) {
    // The data folder has to exist before a plain file can be placed in it to block the name.
    std::filesystem::create_directories(user.AppData());
    // A file of that name already stands there.
    WriteFile(user.AppData() + "/Taken Title", "");
    // A regular file with the folder's name cannot be turned into a directory, so the data folder
    // comes back instead.
    EXPECT_EQ(MakeSettingsFolder("Taken Title"), user.AppData() + "/");
    // A name too long for the file system.
    EXPECT_EQ(MakeSettingsFolder(std::string(300, 'n')), user.AppData() + "/");
}

TEST_F(Settings, ResetValuesBeforeLoading) {
    // These values differ from the defaults, so the checks below prove that ResetSettings
    // overwrites them rather than leaving them alone.
    TGlobalVars v;
    v.Volume = 3;
    v.PlayASoundWhenFinished = v.ShutDownWhenFinished = true;
    ResetSettings(v);
    EXPECT_EQ(v.LastOpenDir, user.Documents());
    EXPECT_EQ(v.OutputFileDir, user.Documents());
    std::vector<int32_t> presets;
    for (auto field : PresetFields)
        presets.push_back(v.*field);
    // Defaults in PresetFields order; for example, WAV 3, MP3 2, WMV 16, MOV 7 and iPad 0.
    EXPECT_EQ(presets, (std::vector<int32_t>{3, 2, 1,  3, 3, 0, 5, 0, 3, 3, 1, 1,
                                             5, 1, 16, 7, 1, 5, 1, 1, 1, 1, 1, 0}));
    EXPECT_EQ(v.Volume, 100);
    EXPECT_FALSE(v.PlayASoundWhenFinished);
    EXPECT_FALSE(v.ShutDownWhenFinished);
    EXPECT_FALSE(v.SeparateFiles);
    EXPECT_FALSE(v.LogErrorsOnly);
}

// The exact first-run file. Keys come in the order SaveSettings writes them, with M4A before AAC.
// There are no SeparateFiles or LogErrorsOnly keys, because those are written only once they have
// been switched on.
const char* const NewFileText = "[System]\n"
                                "LastOpenDir=/docs\n"
                                "OutputFileDir=/out/\n"
                                "OutputFormatClass=2\n"
                                "OutputAudioFormat=1\n"
                                "OutputVideoFormat=0\n"
                                "OutputDeviceFormat=6\n"
                                "OutputWAVPreset=3\n"
                                "OutputMP3Preset=2\n"
                                "OutputWMAPreset=1\n"
                                "OutputOGGPreset=3\n"
                                "OutputM4APreset=0\n"
                                "OutputAACPreset=3\n"
                                "OutputFLACPreset=5\n"
                                "OutputMP2Preset=0\n"
                                "OutputAVIPreset=3\n"
                                "OutputMP4Preset=3\n"
                                "OutputFLVPreset=1\n"
                                "OutputSWFPreset=1\n"
                                "OutputMPEGPreset=5\n"
                                "OutputRMPreset=1\n"
                                "OutputWMVPreset=16\n"
                                "OutputMOVPreset=7\n"
                                "Output3GPPreset=1\n"
                                "OutputiPodPreset=5\n"
                                "OutputiPhonePreset=1\n"
                                "OutputAppleTVPreset=1\n"
                                "OutputPSPPreset=1\n"
                                "OutputBlackBerryPreset=1\n"
                                "OutputMobilePhonePreset=1\n"
                                "OutputiPadPreset=0\n"
                                "Volume=100\n"
                                "PlayASoundWhenFinished=0\n"
                                "ShutDownWhenFinished=1\n";

// Defaults in a new settings folder, with the choices of the first-run file above.
TGlobalVars FirstRunChoices(const std::string& Folder) {
    // OutputVideoFormat is left at its reset value, which is why the first-run text stores
    // OutputVideoFormat=0.
    TGlobalVars v;
    v.SettingsFolder = MakeSettingsFolder(Folder);
    ResetSettings(v);
    v.LastOpenDir = "/docs";
    v.OutputFileDir = "/out/";
    v.OutputFormatClass = 2;
    v.OutputAudioFormat = 1;
    v.OutputDeviceFormat = 6;
    v.ShutDownWhenFinished = true;
    return v;
}

// With no system.dat present, LoadSettings returns false and writes the whole file from the
// current values.
TEST_F(Settings, FirstRunWritesEveryKeyInTheListedOrder) {
    TGlobalVars v = FirstRunChoices("First Run");
    EXPECT_FALSE(LoadSettings(v));
    EXPECT_EQ(ReadFile(v.SettingsFolder + "system.dat"), NewFileText);
    // The second run finds the file.
    EXPECT_TRUE(LoadSettings(v));
}

// "One file per title" and the log's "Errors only" joined the keys later: a file gets each once it is
// switched on, and then keeps it.
TEST_F(Settings, OneFilePerTitleIsWrittenOnceSwitchedOn) {
    // LoadSettings returns false here too, so it writes the first-run file without the two later
    // keys.
    TGlobalVars v = FirstRunChoices("Separate Files");
    EXPECT_FALSE(LoadSettings(v));
    const std::string file = v.SettingsFolder + "system.dat";
    EXPECT_EQ(ReadFile(file).find("SeparateFiles"), std::string::npos);
    v.SeparateFiles = true;
    // Switching the flag on appends its key after the listed keys.
    SaveSettings(v);
    EXPECT_EQ(ReadFile(file), std::string(NewFileText) + "SeparateFiles=1\n");
    v.SeparateFiles = false;
    // Once the key exists, turning the flag off rewrites it as 0 instead of removing it.
    SaveSettings(v);
    EXPECT_EQ(ReadFile(file), std::string(NewFileText) + "SeparateFiles=0\n");
    v.LogErrorsOnly = true;
    SaveSettings(v);
    // LogErrorsOnly is appended after SeparateFiles, in the order the two were switched on.
    EXPECT_EQ(ReadFile(file), std::string(NewFileText) + "SeparateFiles=0\nLogErrorsOnly=1\n");
    TGlobalVars w = FirstRunChoices("Separate Files");
    // Set to true before loading, so only the stored 0 can make it false.
    w.SeparateFiles = true;
    ASSERT_TRUE(LoadSettings(w));
    EXPECT_FALSE(w.SeparateFiles);
    EXPECT_TRUE(w.LogErrorsOnly);
}

// Writes every stored field with values that differ from the defaults, then reads them back into a
// freshly reset TGlobalVars.
TEST_F(Settings, RoundTripOfEveryStoredField) {
    TGlobalVars a;
    a.SettingsFolder = MakeSettingsFolder("Round Trip");
    a.LastOpenDir = "/media/Ünïcode DVD";
    a.OutputFileDir = "/home/u/Rips/";
    a.OutputFormatClass = 1;
    a.OutputAudioFormat = 7;
    a.OutputVideoFormat = 8;
    a.OutputDeviceFormat = 5;
    // The presets get 10, 11, and so on up to 33 in PresetFields order, so a value landing in the
    // wrong key would show up.
    int32_t n = 10;
    for (auto field : PresetFields)
        a.*field = n++;
    a.Volume = 37;
    a.PlayASoundWhenFinished = true;
    a.ShutDownWhenFinished = false;
    a.SeparateFiles = true;
    a.LogErrorsOnly = true;
    // Not stored.
    a.ResourceFolder = "/res/";
    a.Skin = 2;
    a.ConvertStartTime = 45000.5;
    SaveSettings(a);

    TGlobalVars b;
    b.SettingsFolder = a.SettingsFolder;
    ResetSettings(b);
    ASSERT_TRUE(LoadSettings(b));
    EXPECT_EQ(b.LastOpenDir, a.LastOpenDir);
    EXPECT_EQ(b.OutputFileDir, a.OutputFileDir);
    EXPECT_EQ(b.OutputFormatClass, 1);
    EXPECT_EQ(b.OutputAudioFormat, 7);
    EXPECT_EQ(b.OutputVideoFormat, 8);
    EXPECT_EQ(b.OutputDeviceFormat, 5);
    for (auto field : PresetFields)
        EXPECT_EQ(b.*field, a.*field);
    EXPECT_EQ(b.Volume, 37);
    EXPECT_TRUE(b.PlayASoundWhenFinished);
    EXPECT_FALSE(b.ShutDownWhenFinished);
    EXPECT_TRUE(b.SeparateFiles);
    EXPECT_TRUE(b.LogErrorsOnly);
    EXPECT_EQ(b.ResourceFolder, "");
    EXPECT_EQ(b.Skin, 0);
    EXPECT_EQ(b.ConvertStartTime, 0);
}

// Reading rules: section and key names match regardless of case, a 0x or 0X prefix reads as hex,
// and byte-sized fields keep only the low byte.
TEST_F(Settings, ValuesReadWithTheFileConventions) {
    TGlobalVars v;
    v.SettingsFolder = MakeSettingsFolder("Conventions");
    ResetSettings(v);
    // 0x104 is 260, which keeps 4 in one byte; -1 keeps 255; 0x32 is 50; 0X0C is 12.
    WriteFile(v.SettingsFolder + "system.dat", "[SYSTEM]\n"
                                               "outputformatclass=3\n"
                                               "OutputVideoFormat=0x104\n"
                                               "OutputAudioFormat=-1\n"
                                               "OutputDeviceFormat=many\n"
                                               "OutputWMVPreset=0X0C\n"
                                               "OutputMP3Preset=\n"
                                               "Volume=0x32\n"
                                               "PlayASoundWhenFinished=5\n"
                                               "ShutDownWhenFinished=no\n");
    // These values are set after the reset so the two keys that are not numbers can be seen to
    // leave them untouched.
    v.ShutDownWhenFinished = true;
    v.OutputDeviceFormat = 4;
    ASSERT_TRUE(LoadSettings(v));
    EXPECT_EQ(v.OutputFormatClass, 3);   // out of range, kept as stored
    EXPECT_EQ(v.OutputVideoFormat, 4);   // 0x104 into one byte
    EXPECT_EQ(v.OutputAudioFormat, 255); // -1 into one byte
    EXPECT_EQ(v.OutputDeviceFormat, 4);  // not a number: unchanged
    EXPECT_EQ(v.OutputWMVPreset, 12);
    EXPECT_EQ(v.OutputMP3Preset, 2); // empty: unchanged
    EXPECT_EQ(v.Volume, 50);
    EXPECT_TRUE(v.PlayASoundWhenFinished); // any number but 0
    EXPECT_TRUE(v.ShutDownWhenFinished);   // not a number: unchanged
    EXPECT_EQ(v.OutputFLACPreset, 5);      // missing: the reset value
    EXPECT_EQ(v.LastOpenDir, user.Documents());
}

// Saving keeps other sections and the file's own key order within [System]. Keys already present
// are updated in place, and missing ones are appended after them in the listed order, before the
// next section.
TEST_F(Settings, SavingKeepsTheFilesOwnOrderAndOtherSections) {
    TGlobalVars v;
    v.SettingsFolder = MakeSettingsFolder("Own Order");
    ResetSettings(v);
    const std::string file = v.SettingsFolder + "system.dat";
    // Volume, ShutDownWhenFinished and LastOpenDir exist in an unusual order. The appended tail
    // below therefore skips Volume and ShutDownWhenFinished, and starts at OutputFileDir.
    WriteFile(file,
              "[Form]\nx=1\n[System]\nVolume=10\nShutDownWhenFinished=1\nLastOpenDir=/a\n[FormLog]\ny=2\n");
    ASSERT_TRUE(LoadSettings(v));
    v.Volume = 90;
    SaveSettings(v);
    const std::string text = ReadFile(file);
    EXPECT_TRUE(text.starts_with("[Form]\nx=1\n[System]\nVolume=90\nShutDownWhenFinished=1\nLastOpenDir=/a\n"
                                 "OutputFileDir="))
        << text;
    EXPECT_TRUE(text.ends_with("ShutDownWhenFinished=1\n"
                               "LastOpenDir=/a\n"
                               "OutputFileDir=" +
                               user.Documents() +
                               "\n"
                               "OutputFormatClass=0\n"
                               "OutputAudioFormat=0\n"
                               "OutputVideoFormat=0\n"
                               "OutputDeviceFormat=0\n"
                               "OutputWAVPreset=3\n"
                               "OutputMP3Preset=2\n"
                               "OutputWMAPreset=1\n"
                               "OutputOGGPreset=3\n"
                               "OutputM4APreset=0\n"
                               "OutputAACPreset=3\n"
                               "OutputFLACPreset=5\n"
                               "OutputMP2Preset=0\n"
                               "OutputAVIPreset=3\n"
                               "OutputMP4Preset=3\n"
                               "OutputFLVPreset=1\n"
                               "OutputSWFPreset=1\n"
                               "OutputMPEGPreset=5\n"
                               "OutputRMPreset=1\n"
                               "OutputWMVPreset=16\n"
                               "OutputMOVPreset=7\n"
                               "Output3GPPreset=1\n"
                               "OutputiPodPreset=5\n"
                               "OutputiPhonePreset=1\n"
                               "OutputAppleTVPreset=1\n"
                               "OutputPSPPreset=1\n"
                               "OutputBlackBerryPreset=1\n"
                               "OutputMobilePhonePreset=1\n"
                               "OutputiPadPreset=0\n"
                               "PlayASoundWhenFinished=0\n"
                               "[FormLog]\ny=2\n"))
        << text;
}

// With SettingsFolder left empty, loading reports false, and neither save writes a file. The check
// runs in an empty scratch working folder, so a file written under a relative path would be found
// there.
TEST_F(Settings, NothingIsReadOrWrittenWhileTheFolderIsUnknown) {
    TGlobalVars v;
    ResetSettings(v);
    const auto cwdBefore = std::filesystem::current_path();
    testsupport::ScratchDir cwd;
    std::filesystem::current_path(cwd.Path());
    EXPECT_FALSE(LoadSettings(v));
    SaveSettings(v);
    QWidget w;
    SaveWindowPlacement("Form", &w, v);
    // The old working folder is restored before the check, so the rest of the run does not go on
    // inside the scratch folder.
    std::filesystem::current_path(cwdBefore);
    EXPECT_TRUE(std::filesystem::is_empty(cwd.Path()));
}

// A failed save (the write stops half-way) reports the error and leaves the last good file.
TEST_F(Settings, FailedSaveLeavesTheOldFile) {
    TGlobalVars v;
    v.SettingsFolder = MakeSettingsFolder("Failing Disk");
    ResetSettings(v);
    // No file exists yet, so this load creates system.dat and reports false.
    ASSERT_FALSE(LoadSettings(v));
    const std::string file = v.SettingsFolder + "system.dat";
    const std::string old = ReadFile(file);
    // The folder is replaced by one that cannot take new files: a file's name with "/" behind it.
    v.SettingsFolder = file + "/";
    v.Volume = 1;
    // The failure comes out as an EIniFileError, and the existing file keeps its previous content.
    EXPECT_THROW(SaveSettings(v), EIniFileError);
    EXPECT_EQ(ReadFile(file), old);
}

// Window position, window size and screen size in pixels, plus the top-left corner that
// ClampWindowPlacement should return.
struct TClampCase {
    int x, y, w, h, screenW, screenH;
    TWindowPos expected;
};

class PlacementClamp : public ::testing::TestWithParam<TClampCase> {};

// The corner is kept between 0 and the screen size minus the window size. For example, 1280 - 300
// = 980 and 1024 - 200 = 824. When the window is larger than the screen, the left or top edge wins
// and gives 0.
TEST_P(PlacementClamp, PullsTheWholeWindowOntoTheScreen) {
    const TClampCase& c = GetParam();
    EXPECT_EQ(ClampWindowPlacement(c.x, c.y, c.w, c.h, c.screenW, c.screenH), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlacementClamp,
    ::testing::Values(TClampCase{100, 50, 300, 200, 1280, 1024, {100, 50}},     // inside: unchanged
                      TClampCase{1100, 900, 300, 200, 1280, 1024, {980, 824}},  // off right and bottom
                      TClampCase{-40, -30, 300, 200, 1280, 1024, {0, 0}},       // off left and top
                      TClampCase{500, 400, 2000, 1500, 1280, 1024, {0, 0}},     // larger than the screen
                      TClampCase{980, 824, 300, 200, 1280, 1024, {980, 824}},   // touching the edges
                      TClampCase{981, 825, 300, 200, 1280, 1024, {980, 824}},   // one pixel over
                      TClampCase{-500, 100, 2000, 100, 1280, 1024, {0, 100}})); // wide, left of the screen

// Sets only the settings folder, with no reset, because the placement helpers read and write their
// own sections of system.dat.
class Placement : public Settings {
protected:
    void SetUp() override {
        vars.SettingsFolder = MakeSettingsFolder("Placement");
        file = vars.SettingsFolder + "system.dat";
        // The expected positions are worked out from the primary screen, so they hold at any
        // screen size.
        screen = QGuiApplication::primaryScreen()->geometry().size();
    }
    TGlobalVars vars;
    std::string file;
    QSize screen;
};

TEST_F(Placement, LoadMovesTheWindowOntoTheScreenWithoutResizingIt) {
    // The stored corner lies 100 by 50 pixels from the bottom-right edge. It is clamped with the
    // stored 300 by 200 size, giving width - 300 and height - 200. The widget's own 400 by 300
    // size is neither used for this nor changed.
    WriteFile(file, "[Form]\nx=" + std::to_string(screen.width() - 100) + "\ny=" +
                        std::to_string(screen.height() - 50) + "\nwidth=300\nheight=200\nmaximized=0\n");
    QWidget w;
    w.resize(400, 300);
    LoadWindowPlacement("Form", &w, vars);
    EXPECT_EQ(w.pos(), QPoint(screen.width() - 300, screen.height() - 200));
    EXPECT_EQ(w.size(), QSize(400, 300));
    EXPECT_FALSE(w.windowState() & Qt::WindowMaximized);
}

TEST_F(Placement, MissingValuesTakeTheWindowsOwnAndMaximizedIsApplied) {
    // The section name matches regardless of case, y reads 0x10 as 16, and the missing x keeps the
    // widget's 30.
    WriteFile(file, "[form]\nmaximized=1\ny=0x10\n");
    QWidget w;
    w.resize(200, 100);
    w.move(30, 40);
    LoadWindowPlacement("Form", &w, vars);
    EXPECT_EQ(w.pos(), QPoint(30, 16));
    EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);

    // A stored 0 clears the maximized state that the previous load set.
    WriteFile(file, "[Form]\nmaximized=0\n");
    LoadWindowPlacement("Form", &w, vars);
    EXPECT_FALSE(w.windowState() & Qt::WindowMaximized);
}

TEST_F(Placement, SaveWritesTheCurrentBoundsInItsOrder) {
    WriteFile(file, "[System]\nVolume=5\n");
    QWidget w;
    w.resize(321, 234);
    w.move(12, 34);
    SaveWindowPlacement("FormLog", &w, vars);
    // A new section is appended after the existing content, with keys in the order x, y, height,
    // width, maximized.
    EXPECT_EQ(ReadFile(file),
              "[System]\nVolume=5\n[FormLog]\nx=12\ny=34\nheight=234\nwidth=321\nmaximized=0\n");
    QWidget other;
    // A second widget loads the saved corner back, which ties the written keys to what the loader
    // reads.
    LoadWindowPlacement("FormLog", &other, vars);
    EXPECT_EQ(other.pos(), QPoint(12, 34));
}

} // namespace

// The Matroska format came after the others: a file written before it reads back as it was and is
// saved unchanged; its preset gets a key of its own once chosen, read back in later runs.
TEST_F(Settings, AddedFormatLeavesOlderFilesAsTheyWere) {
    // The file is written without an OutputMKVPreset key, as in a file from before that format
    // existed.
    TGlobalVars v = FirstRunChoices("Older File");
    const std::string file = v.SettingsFolder + "system.dat";
    WriteFile(file, NewFileText);
    TGlobalVars read;
    read.SettingsFolder = v.SettingsFolder;
    ResetSettings(read);
    // A non-zero value set before loading shows that the missing key leaves the field as it was.
    read.OutputMKVPreset = 3;
    ASSERT_TRUE(LoadSettings(read));
    EXPECT_EQ(read.OutputMKVPreset, 3); // a missing key keeps the value
    // Set to 0 so that the save below, with no key in the file, adds none and leaves the text byte
    // for byte as it was.
    read.OutputMKVPreset = 0;
    for (auto field : PresetFields)
        EXPECT_EQ(read.*field, v.*field);
    EXPECT_EQ(read.OutputFormatClass, 2);
    EXPECT_EQ(read.OutputDeviceFormat, 6);
    SaveSettings(read);
    EXPECT_EQ(ReadFile(file), NewFileText);

    // A non-zero preset makes the save add the OutputMKVPreset key, and it is read back in a new
    // load.
    read.OutputVideoFormat = 9;
    read.OutputMKVPreset = 4;
    SaveSettings(read);
    EXPECT_NE(ReadFile(file).find("OutputMKVPreset=4\n"), std::string::npos);
    TGlobalVars again;
    again.SettingsFolder = v.SettingsFolder;
    ResetSettings(again);
    ASSERT_TRUE(LoadSettings(again));
    EXPECT_EQ(again.OutputVideoFormat, 9);
    EXPECT_EQ(again.OutputMKVPreset, 4);
    // Back to the first-use value: the key stays and says so.
    again.OutputMKVPreset = 0;
    SaveSettings(again);
    EXPECT_NE(ReadFile(file).find("OutputMKVPreset=0\n"), std::string::npos);
}
