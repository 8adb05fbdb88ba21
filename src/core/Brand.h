#pragma once

// The brand file "dadod.dll" beside the application (an INI text file despite its name): the product
// title, the About texts, the skin, the formats offered and the format chosen on first use.

#include <array>
#include <cstdint>
#include <string>

namespace app {

struct TGlobalVars;

inline constexpr const char* BrandFile = "dadod.dll";
inline constexpr const char* BrandSection = "SYSTEM";

// Switch keys of the offered formats, in the numbering of the formats of each class.
// "MKV" came after the others: a brand file that does not name it does not offer it.
inline constexpr std::array<const char*, 10> BrandVideoKeys{"AVI", "MP4", "FLV", "SWF", "MPEG",
                                                            "RM",  "WMV", "MOV", "3GP", "MKV"};
inline constexpr std::array<const char*, 7> BrandDeviceKeys{"IPOD",       "IPHONE",      "APPLETV", "PSP",
                                                            "BLACKBERRY", "MOBILEPHONE", "IPAD"};
inline constexpr std::array<const char*, 8> BrandAudioKeys{"WAV", "MP3", "WMA",  "OGG",
                                                           "AAC", "M4A", "FLAC", "MP2"};

struct TBrandInfo {
    std::string Name;       // the application title
    std::string Version;    // About window: "Version %s"
    std::string Copyright;  // About window: copyright holder
    std::string Res;        // skin folder: "sounds/res" + Res + "/"
    std::string Skin = "0"; // skin layout variant, as written (a whole number once applied)
    std::array<bool, 10> Video{};
    std::array<bool, 7> Device{};
    std::array<bool, 8> Audio{};
    int32_t DefaultVideo = 0;
    int32_t DefaultDevice = 0;
    int32_t DefaultAudio = 0;
    int32_t DefaultClass = 0;
};

// ProgramFolder + "dadod.dll".
std::string BrandFileName();

// Every key of a brand file; a missing file or key gives its default.
TBrandInfo ReadBrandFile(const std::string& fileName);

// Puts the brand keys into the settings record: ResourceFolder from "Res" below programFolder, Skin,
// the three default formats (one byte each) and the default class when it is 0, 1 or 2 (any other
// value leaves the class as it is). Throws EConvertError, before changing anything, when "Skin" is
// not a whole number.
void ApplyBrandKeys(const TBrandInfo& brand, const std::string& programFolder, TGlobalVars& vars);

// The icon table: rows of brand titles and the icon each one selects. Rows are tried in order and the
// first match wins; a row matches the whole title (case-sensitive), or, for a prefix row, the title's
// first prefixLength characters.
struct TBrandIconRow {
    const char* title;
    int prefixLength; // 0: the whole title
    const char* icon; // name of the icon resource (":/icons/" + icon + ".png")
};
const std::array<TBrandIconRow, 30>& BrandIconTable();

// The icon resource name for a title; empty when no row matches.
std::string BrandIconName(const std::string& title);

} // namespace app
