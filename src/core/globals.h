#pragma once

// The settings record that every window reads and writes, and the settings file "system.dat" that
// keeps it from one run to the next, together with the window positions.

#include <cstdint>
#include <string>

namespace app {

struct TGlobalVars {
    std::string LastOpenDir;        // kept in the settings file, read and written back unchanged
    std::string OutputFileDir;      // output folder of converted files
    std::string SettingsFolder;     // folder of "system.dat", ends in "/" (not stored)
    uint8_t OutputFormatClass = 0;  // 0 video, 1 device, 2 audio
    uint8_t OutputAudioFormat = 0;  // 0 WAV ... 7 MP2
    uint8_t OutputVideoFormat = 0;  // 0 AVI ... 8 3GP, 9 MKV
    uint8_t OutputDeviceFormat = 0; // 0 iPod ... 6 iPad
    // Selected preset (row of the format's preset list), one per format.
    int32_t OutputWAVPreset = 0;
    int32_t OutputMP3Preset = 0;
    int32_t OutputWMAPreset = 0;
    int32_t OutputOGGPreset = 0;
    int32_t OutputAACPreset = 0;
    int32_t OutputM4APreset = 0;
    int32_t OutputFLACPreset = 0;
    int32_t OutputMP2Preset = 0;
    int32_t OutputAVIPreset = 0;
    int32_t OutputMP4Preset = 0;
    int32_t OutputFLVPreset = 0;
    int32_t OutputSWFPreset = 0;
    int32_t OutputMPEGPreset = 0;
    int32_t OutputRMPreset = 0;
    int32_t OutputWMVPreset = 0;
    int32_t OutputMOVPreset = 0;
    int32_t Output3GPPreset = 0;
    int32_t OutputiPodPreset = 0;
    int32_t OutputiPhonePreset = 0;
    int32_t OutputAppleTVPreset = 0;
    int32_t OutputPSPPreset = 0;
    int32_t OutputBlackBerryPreset = 0;
    int32_t OutputMobilePhonePreset = 0;
    int32_t OutputiPadPreset = 0;
    int32_t OutputMKVPreset = 0; // a key of its own: no older key changes meaning
    int32_t Volume = 100;        // preview player volume, 0 to 100
    double ConvertStartTime =
        0; // local start time of the running conversion, days since 1899-12-30 (not stored)
    bool PlayASoundWhenFinished = false;
    bool ShutDownWhenFinished = false;
    bool SeparateFiles = false; // "One file per title": each ticked title ripped to a file of its own
    bool LogErrorsOnly = false; // the log window's "Errors only": the logger's warnings hidden
    std::string ResourceFolder; // skin bitmap folder (not stored)
    int32_t Skin = 0;           // skin layout variant (not stored)
};

// The one settings record of the process.
extern TGlobalVars GlobalVars;

// Name of the settings file inside the settings folder.
inline constexpr const char* SettingsFileName = "system.dat";
// Section of the settings in the settings file.
inline constexpr const char* SettingsSection = "System";

// The per-user folder of that name, without a trailing "/": "AppData" is the per-user application
// data folder, "Personal" the documents folder. An unknown name, or a folder the desktop does not
// know, gives the home folder.
std::string ShellFolder(const std::string& name);

// The settings folder for a title: ShellFolder("AppData") + "/" + the title with every "/" replaced
// by a space + "/". The AppData folder is made when it is missing; when the title's folder does not
// exist and cannot be made (one level), the AppData folder itself ("/" at the end) is the result.
std::string MakeSettingsFolder(const std::string& title);

// The values the record takes before the settings file is read: both folders the documents folder,
// the preset numbers of first use, volume 100, both completion switches off.
void ResetSettings(TGlobalVars& vars);

// Reads the settings file of vars.SettingsFolder into vars. When the file does not exist, writes every
// key from vars at once and returns false; true when the file existed and was read. Throws
// EIniFileError when the new file cannot be written.
bool LoadSettings(TGlobalVars& vars = GlobalVars);
// Writes every key of vars into its settings file (other sections and the file's own order stay).
// Throws EIniFileError when the file cannot be written; the old file then stays as it was.
void SaveSettings(const TGlobalVars& vars = GlobalVars);

// The settings file of the record (empty while its folder is not known).
std::string SettingsFile(const TGlobalVars& vars);

// The record's preset number of a format (class 0 video, 1 device, 2 audio); null for a format or
// class outside the tables.
int32_t* PresetField(TGlobalVars& vars, int cls, int format);

struct TWindowPos {
    int x, y;
    bool operator==(const TWindowPos&) const = default;
};
// The clamping of LoadWindowPlacement: the position that keeps a window of the given size on a screen
// of the given size.
TWindowPos ClampWindowPlacement(int x, int y, int width, int height, int screenWidth, int screenHeight);

} // namespace app
