/*
 * Reads the brand INI into a TBrandInfo record, copies its skin, resource folder and default
 * formats into the settings record, and maps a product title to an icon name through a fixed
 * table. ReadBrandFile only reads and checks nothing. ApplyBrandKeys is where the skin text is
 * checked, so a bad value shows up when the record is applied. BrandIconName walks BrandIconTable
 * in order and returns the icon of the first matching row.
 */
#include "core/Brand.h"

#include "core/IniFile.h"
#include "core/Program.h"
#include "core/UtilFuncs.h"
#include "core/globals.h"

namespace app {

std::string BrandFileName() {
    // The name is joined with no separator added here.
    return ProgramFolder + BrandFile;
}

TBrandInfo ReadBrandFile(const std::string& fileName) {
    const TIniFile ini(fileName);
    const char* s = BrandSection;
    TBrandInfo b;
    // A missing section or key, or a missing file (TIniFile then holds no sections), gives the
    // default written beside each key.
    b.Name = ini.ReadString(s, "Name", "");
    b.Version = ini.ReadString(s, "Version", "");
    b.Copyright = ini.ReadString(s, "Copyright", "");
    b.Res = ini.ReadString(s, "Res", "");
    // Skin is kept as text so that ApplyBrandKeys can reject a value that is not a number and
    // quote it. ReadInteger would quietly give the default instead.
    b.Skin = ini.ReadString(s, "Skin", "0");
    // Each key array has the length of its bool array (10, 7, 8), so index i is the format's
    // number within its class.
    for (size_t i = 0; i < BrandVideoKeys.size(); ++i)
        b.Video[i] = ini.ReadBool(s, BrandVideoKeys[i], false);
    for (size_t i = 0; i < BrandDeviceKeys.size(); ++i)
        b.Device[i] = ini.ReadBool(s, BrandDeviceKeys[i], false);
    for (size_t i = 0; i < BrandAudioKeys.size(); ++i)
        b.Audio[i] = ini.ReadBool(s, BrandAudioKeys[i], false);
    // ReadInteger also gives 0 when the key is present but not a whole number, for example "abc".
    b.DefaultVideo = ini.ReadInteger(s, "DefaultVideo", 0);
    b.DefaultDevice = ini.ReadInteger(s, "DefaultDevice", 0);
    b.DefaultAudio = ini.ReadInteger(s, "DefaultAudio", 0);
    b.DefaultClass = ini.ReadInteger(s, "DefaultClass", 0);
    return b;
}

void ApplyBrandKeys(const TBrandInfo& brand, const std::string& programFolder, TGlobalVars& vars) {
    // Parsed before any field of vars is touched, so a throw leaves vars unchanged.
    const std::optional<int32_t> skin = ParseIniInteger(brand.Skin);
    if (!skin)
        throw EConvertError("The brand file's \"Skin\" value \"" + brand.Skin + "\" is not a whole number.");
    vars.ResourceFolder = IncludeBackslash(programFolder + "sounds/res" + brand.Res);
    vars.Skin = *skin;
    // A class of 3 or -1 keeps the class the record already had.
    if (brand.DefaultClass >= 0 && brand.DefaultClass <= 2)
        vars.OutputFormatClass = static_cast<uint8_t>(brand.DefaultClass);
    // The format numbers are not range-checked here, and the cast keeps only the low byte, so 257
    // becomes 1.
    vars.OutputVideoFormat = static_cast<uint8_t>(brand.DefaultVideo);
    vars.OutputDeviceFormat = static_cast<uint8_t>(brand.DefaultDevice);
    vars.OutputAudioFormat = static_cast<uint8_t>(brand.DefaultAudio);
}

// Brand titles and their icons. Rows before the prefix row win over it for their own titles.
const std::array<TBrandIconRow, 30>& BrandIconTable() {
    // The one prefix row (length 12, its whole title) catches every title that starts with its
    // text. Exact rows with that start keep their own icons only because they come before it.
    static const std::array<TBrandIconRow, 30> rows{{
        {"Quorvandelix DVD Ripper", 0, "dvdripper"},
        {"Quorvandelix DVD to MP4 Converter", 0, "mp4converter"},
        {"Quorvandelix DVD Audio Ripper", 0, "audioextractor"},
        {"Tessaphine DVD Converter", 0, "dvdconverter"},
        {"Tessaphine DVD Ripper", 0, "dvdripper"},
        {"Brellomy Free DVD Audio Extractor", 0, "audioextractor"},
        {"Brellomy Free DVD Ripper", 0, "dvdripper"},
        {"Brellomy Free DVD to iPod Converter", 0, "ipodconverter"},
        {"Marlowick DVD to iPhone", 0, "iphoneconverter"},
        {"Marlowick DVD to PSP", 0, "pspconverter"},
        {"Marlowick Mobile DVD", 0, "mobileconverter"},
        {"Quorvandelix", 12, "quorvandelix"},
        {"Zentravo DVD to MP3", 0, "mp3converter"},
        {"Zentravo DVD to AVI", 0, "dvdtoavi"},
        {"Zentravo DVD to WMV", 0, "dvdtowmv"},
        {"Zentravo DVD to FLV", 0, "dvdtoflv"},
        {"Zentravo DVD to MOV", 0, "dvdtomov"},
        {"Zentravo DVD to iPad", 0, "dvdtoipad"},
        {"Oskelund DVD Ripper", 0, "dvdripper"},
        {"Oskelund DVD Converter", 0, "dvdconverter"},
        {"Oskelund Video Converter", 0, "videoconverter"},
        {"Pommerant DVD Ripper Free", 0, "dvdripper"},
        {"Pommerant DVD/MP4/iPod Converter", 0, "mp4converter"},
        {"Pommerant DVD to Mobile", 0, "mobileconverter"},
        {"Virelda DVD Audio Extractor", 0, "audioextractor"},
        {"Virelda DVD to MP3 Converter", 0, "mp3converter"},
        {"Virelda DVD to iPhone Converter", 0, "iphoneconverter"},
        {"Brellomy DVD Toolbox", 0, "brellomy"},
        {"Brellomy Free DVD Toolbox", 0, "brellomy"},
        {"Calderix DVD to PSP Converter", 0, "pspconverter"},
    }};
    // Function-local static: built once on the first call and returned by reference after that.
    return rows;
}

std::string BrandIconName(const std::string& title) {
    for (const TBrandIconRow& row : BrandIconTable()) {
        // The size check comes first. compare(0, n, row.title) compares the title's first n
        // characters with the whole row title, so it matches only when that title has exactly n
        // characters. Every comparison is case-sensitive.
        const bool match = row.prefixLength == 0 ? title == row.title
                                                 : title.size() >= static_cast<size_t>(row.prefixLength) &&
                                                       title.compare(0, row.prefixLength, row.title) == 0;
        if (match) return row.icon;
    }
    // For example, a listed title written in lower case finds no row.
    return {};
}

} // namespace app
