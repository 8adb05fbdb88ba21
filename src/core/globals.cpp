/*
 * Keeps the process-wide settings record and moves it to and from one section of an INI settings
 * file. Table rows pair each key name with a pointer to the record field it holds, so resetting,
 * reading and writing all walk the same rows. ResetSettings sets the first-use values, and
 * LoadSettings then reads each key with the record's current value as its default, so the reset
 * has to come first for missing keys to get those values. SettingsFolder must be set before a load
 * or save, because an empty folder makes both of them do nothing.
 */
#include "core/globals.h"

#include "core/IniFile.h"
#include "core/UtilFuncs.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <array>

namespace app {

TGlobalVars GlobalVars;

namespace {

// Indexed by the format number within a class, as PresetField does, so the entry order must follow
// the numbering of OutputVideoFormat; video format 9 selects OutputMKVPreset.
constexpr std::array<int32_t TGlobalVars::*, 10> VideoPresetFields{
    &TGlobalVars::OutputAVIPreset, &TGlobalVars::OutputMP4Preset,  &TGlobalVars::OutputFLVPreset,
    &TGlobalVars::OutputSWFPreset, &TGlobalVars::OutputMPEGPreset, &TGlobalVars::OutputRMPreset,
    &TGlobalVars::OutputWMVPreset, &TGlobalVars::OutputMOVPreset,  &TGlobalVars::Output3GPPreset,
    &TGlobalVars::OutputMKVPreset};
constexpr std::array<int32_t TGlobalVars::*, 7> DevicePresetFields{
    &TGlobalVars::OutputiPodPreset,       &TGlobalVars::OutputiPhonePreset,
    &TGlobalVars::OutputAppleTVPreset,    &TGlobalVars::OutputPSPPreset,
    &TGlobalVars::OutputBlackBerryPreset, &TGlobalVars::OutputMobilePhonePreset,
    &TGlobalVars::OutputiPadPreset};
// This order is the format numbering and not the file order: AAC comes before M4A here, while
// PresetKeys has them the other way round.
constexpr std::array<int32_t TGlobalVars::*, 8> AudioPresetFields{
    &TGlobalVars::OutputWAVPreset,  &TGlobalVars::OutputMP3Preset, &TGlobalVars::OutputWMAPreset,
    &TGlobalVars::OutputOGGPreset,  &TGlobalVars::OutputAACPreset, &TGlobalVars::OutputM4APreset,
    &TGlobalVars::OutputFLACPreset, &TGlobalVars::OutputMP2Preset};

// One stored preset: its key, the field it fills, and the first-use value that ResetSettings
// assigns and WriteAll compares added keys against.
struct TPresetKey {
    const char* key;
    int32_t TGlobalVars::*field;
    int32_t reset;
};

// In the order of the settings file.
const std::array<TPresetKey, 24> PresetKeys{{
    {"OutputWAVPreset", &TGlobalVars::OutputWAVPreset, 3},
    {"OutputMP3Preset", &TGlobalVars::OutputMP3Preset, 2},
    {"OutputWMAPreset", &TGlobalVars::OutputWMAPreset, 1},
    {"OutputOGGPreset", &TGlobalVars::OutputOGGPreset, 3},
    {"OutputM4APreset", &TGlobalVars::OutputM4APreset, 0},
    {"OutputAACPreset", &TGlobalVars::OutputAACPreset, 3},
    {"OutputFLACPreset", &TGlobalVars::OutputFLACPreset, 5},
    {"OutputMP2Preset", &TGlobalVars::OutputMP2Preset, 0},
    {"OutputAVIPreset", &TGlobalVars::OutputAVIPreset, 3},
    {"OutputMP4Preset", &TGlobalVars::OutputMP4Preset, 3},
    {"OutputFLVPreset", &TGlobalVars::OutputFLVPreset, 1},
    {"OutputSWFPreset", &TGlobalVars::OutputSWFPreset, 1},
    {"OutputMPEGPreset", &TGlobalVars::OutputMPEGPreset, 5},
    {"OutputRMPreset", &TGlobalVars::OutputRMPreset, 1},
    {"OutputWMVPreset", &TGlobalVars::OutputWMVPreset, 16},
    {"OutputMOVPreset", &TGlobalVars::OutputMOVPreset, 7},
    {"Output3GPPreset", &TGlobalVars::Output3GPPreset, 1},
    {"OutputiPodPreset", &TGlobalVars::OutputiPodPreset, 5},
    {"OutputiPhonePreset", &TGlobalVars::OutputiPhonePreset, 1},
    {"OutputAppleTVPreset", &TGlobalVars::OutputAppleTVPreset, 1},
    {"OutputPSPPreset", &TGlobalVars::OutputPSPPreset, 1},
    {"OutputBlackBerryPreset", &TGlobalVars::OutputBlackBerryPreset, 1},
    {"OutputMobilePhonePreset", &TGlobalVars::OutputMobilePhonePreset, 1},
    {"OutputiPadPreset", &TGlobalVars::OutputiPadPreset, 0},
}};

// Stored as plain integers; on reading, the value is narrowed to uint8_t, so only its low byte is
// kept (a stored 258 reads as 2).
const std::array<std::pair<const char*, uint8_t TGlobalVars::*>, 4> ByteKeys{{
    {"OutputFormatClass", &TGlobalVars::OutputFormatClass},
    {"OutputAudioFormat", &TGlobalVars::OutputAudioFormat},
    {"OutputVideoFormat", &TGlobalVars::OutputVideoFormat},
    {"OutputDeviceFormat", &TGlobalVars::OutputDeviceFormat},
}};

// Keys of formats added after the original line-up. A file gets such a key only once its value
// differs from the first-use value (or the file has it already), so the files of users who never
// chose these formats keep exactly the keys they always had.
const std::array<TPresetKey, 1> AddedPresetKeys{{
    {"OutputMKVPreset", &TGlobalVars::OutputMKVPreset, 0},
}};

// Every key in the order of a new file.
void WriteAll(TIniFile& ini, const TGlobalVars& v) {
    // Writes into the file already loaded, so keys and sections not named here keep their place
    // and value.
    const char* s = SettingsSection;
    ini.WriteString(s, "LastOpenDir", v.LastOpenDir);
    ini.WriteString(s, "OutputFileDir", v.OutputFileDir);
    for (const auto& [key, field] : ByteKeys)
        ini.WriteInteger(s, key, v.*field);
    for (const TPresetKey& p : PresetKeys)
        ini.WriteInteger(s, p.key, v.*(p.field));
    // Example: OutputMKVPreset 0 in a file without the key writes nothing; once the user picks 2
    // it is written, and a later return to 0 is still written because the key now exists.
    for (const TPresetKey& p : AddedPresetKeys)
        if (v.*(p.field) != p.reset || ini.ValueExists(s, p.key)) ini.WriteInteger(s, p.key, v.*(p.field));
    ini.WriteInteger(s, "Volume", v.Volume);
    ini.WriteBool(s, "PlayASoundWhenFinished", v.PlayASoundWhenFinished);
    ini.WriteBool(s, "ShutDownWhenFinished", v.ShutDownWhenFinished);
    // Added later: written once they are on, so a first file keeps the original keys.
    for (const auto& [key, value] :
         {std::pair<const char*, bool>{"SeparateFiles", v.SeparateFiles}, {"LogErrorsOnly", v.LogErrorsOnly}})
        if (value || ini.ValueExists(s, key)) ini.WriteBool(s, key, value);
}

} // namespace

// An unknown name skips both lookups and leaves the folder empty, so it falls through to the home
// folder; "/" covers an empty home path.
std::string ShellFolder(const std::string& name) {
    QString folder;
    if (name == "AppData")
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    else if (name == "Personal")
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty()) folder = QDir::homePath();
    if (folder.isEmpty()) folder = "/";
    return folder.toStdString();
}

std::string MakeSettingsFolder(const std::string& title) {
    const std::string appData = IncludeBackslash(ShellFolder("AppData"));
    // The per-user data folder may not exist yet on a new account; the desktop makes it on demand.
    QDir().mkpath(QString::fromStdString(appData));
    std::string name = title;
    // Each "/" would nest the path past the single-level mkdir below, so "A/B" becomes "A B".
    std::replace(name.begin(), name.end(), '/', ' ');
    const std::string folder = IncludeBackslash(appData + name);
    const QString q = QString::fromStdString(folder);
    // Falls back to the data folder itself rather than an empty string, so the settings file still
    // gets a place; the mkpath result above is not checked, so this is the only check.
    if (!QFileInfo(q).isDir() && !QDir().mkdir(q)) return appData;
    return folder;
}

// SettingsFolder, ResourceFolder, Skin and ConvertStartTime are left alone, so the folder can be
// set before or after the reset.
void ResetSettings(TGlobalVars& vars) {
    vars.LastOpenDir = ShellFolder("Personal");
    vars.OutputFileDir = ShellFolder("Personal");
    for (const TPresetKey& p : PresetKeys)
        vars.*(p.field) = p.reset;
    for (const TPresetKey& p : AddedPresetKeys)
        vars.*(p.field) = p.reset;
    vars.Volume = 100;
    vars.PlayASoundWhenFinished = false;
    vars.ShutDownWhenFinished = false;
    vars.SeparateFiles = false;
    vars.LogErrorsOnly = false;
}

bool LoadSettings(TGlobalVars& v) {
    const std::string file = SettingsFile(v);
    if (file.empty()) return false;
    TIniFile ini(file);
    // A missing file is created at once from the values now in v, and false tells the caller that
    // nothing was read.
    if (!ini.FileExisted()) {
        WriteAll(ini, v);
        ini.UpdateFile();
        return false;
    }
    const char* s = SettingsSection;
    // Each read passes the current value as the default, so a key absent from the file leaves the
    // field as it was.
    v.LastOpenDir = ini.ReadString(s, "LastOpenDir", v.LastOpenDir);
    v.OutputFileDir = ini.ReadString(s, "OutputFileDir", v.OutputFileDir);
    for (const auto& [key, field] : ByteKeys)
        v.*field = static_cast<uint8_t>(ini.ReadInteger(s, key, v.*field));
    for (const TPresetKey& p : PresetKeys)
        v.*(p.field) = ini.ReadInteger(s, p.key, v.*(p.field));
    for (const TPresetKey& p : AddedPresetKeys)
        v.*(p.field) = ini.ReadInteger(s, p.key, v.*(p.field));
    v.Volume = ini.ReadInteger(s, "Volume", v.Volume);
    v.PlayASoundWhenFinished = ini.ReadBool(s, "PlayASoundWhenFinished", v.PlayASoundWhenFinished);
    v.ShutDownWhenFinished = ini.ReadBool(s, "ShutDownWhenFinished", v.ShutDownWhenFinished);
    v.SeparateFiles = ini.ReadBool(s, "SeparateFiles", v.SeparateFiles);
    v.LogErrorsOnly = ini.ReadBool(s, "LogErrorsOnly", v.LogErrorsOnly);
    return true;
}

void SaveSettings(const TGlobalVars& v) {
    const std::string file = SettingsFile(v);
    if (file.empty()) return;
    TIniFile ini(file);
    WriteAll(ini, v);
    ini.UpdateFile();
}

// Shrinks the window to the screen, moves it back until its far edge fits, then keeps the corner
// from going negative. Example: x 1800 with width 400 on a 1920-wide screen gives x 1520; width
// 2500 becomes 1920 and x becomes 0.
TWindowPos ClampWindowPlacement(int x, int y, int width, int height, int screenWidth, int screenHeight) {
    width = std::min(width, screenWidth);
    height = std::min(height, screenHeight);
    if (x + width > screenWidth) x = screenWidth - width;
    if (y + height > screenHeight) y = screenHeight - height;
    return {std::max(x, 0), std::max(y, 0)};
}

std::string SettingsFile(const TGlobalVars& vars) {
    return vars.SettingsFolder.empty() ? std::string() : vars.SettingsFolder + SettingsFileName;
}

// A negative format is refused before the cast to size_t, where it would become a huge index.
// Example: class 2, format 7 gives OutputMP2Preset; format 8, or class 3, gives null.
int32_t* PresetField(TGlobalVars& vars, int cls, int format) {
    if (format < 0) return nullptr;
    const auto f = static_cast<size_t>(format);
    switch (cls) {
    case 0:
        return f < VideoPresetFields.size() ? &(vars.*VideoPresetFields[f]) : nullptr;
    case 1:
        return f < DevicePresetFields.size() ? &(vars.*DevicePresetFields[f]) : nullptr;
    case 2:
        return f < AudioPresetFields.size() ? &(vars.*AudioPresetFields[f]) : nullptr;
    default:
        return nullptr;
    }
}

} // namespace app
