// The preset options "apre", "vpre", "spre" and "fpre": preset files, the copies of the shipped ones
// that the engine carries, and the option text they hold.

#include "engine/EmbeddedPresets.h"
#include "engine/FFmpegException.h"
#include "engine/OptionParser.h"
#include "engine/OptionValues.h"
#include "runtime/StrFormat.h"

#include <filesystem>
#include <fstream>
#include <sstream>

using runtime::StrFormat;

namespace {

bool IsFile(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

} // namespace

std::optional<std::string> TOptionParser::FindPresetFile(const std::string& Name, AVMediaType Kind) const {
    if (IsFile(Name)) return Name;
    // A bare name is also looked for in the preset folders, as it is, with ".ffpreset", and after
    // the pending codec name of its kind.
    std::vector<std::string> names = {Name, Name + ".ffpreset"};
    const std::string& codec = Kind == AVMEDIA_TYPE_AUDIO      ? Settings.AudioCodecName
                               : Kind == AVMEDIA_TYPE_VIDEO    ? Settings.VideoCodecName
                               : Kind == AVMEDIA_TYPE_SUBTITLE ? Settings.SubtitleCodecName
                                                               : std::string();
    if (!codec.empty()) {
        names.push_back(codec + "-" + Name);
        names.push_back(codec + "-" + Name + ".ffpreset");
    }
    if (Name.find('/') == std::string::npos)
        for (const std::string& folder : PresetFolders)
            for (const std::string& name : names) {
                std::string path = folder;
                if (!path.empty() && path.back() != '/') path += '/';
                path += name;
                if (IsFile(path)) return path;
            }
    return std::nullopt;
}

// Each preset has one source, its preset file: a file found by path or in the preset folders (the
// user's own and the program's "presets/"), otherwise the engine's copy of the shipped file of that
// name (the engine then needs no data folder).
void TOptionParser::OptionPreset(const std::string& Name, const std::string& Value) {
    if (Value.empty()) return;
    const AVMediaType kind = Name == "apre"   ? AVMEDIA_TYPE_AUDIO
                             : Name == "vpre" ? AVMEDIA_TYPE_VIDEO
                             : Name == "spre" ? AVMEDIA_TYPE_SUBTITLE
                                              : AVMEDIA_TYPE_UNKNOWN;
    const std::optional<std::string> path = FindPresetFile(Value, kind);
    if (!path && kind != AVMEDIA_TYPE_UNKNOWN) {
        const TOptionsPreset* preset = FindEmbeddedPreset(Value);
        const std::string& codec = kind == AVMEDIA_TYPE_AUDIO   ? Settings.AudioCodecName
                                   : kind == AVMEDIA_TYPE_VIDEO ? Settings.VideoCodecName
                                                                : Settings.SubtitleCodecName;
        if (!preset && !codec.empty()) preset = FindEmbeddedPreset(codec + "-" + Value);
        if (preset) {
            ApplyPresetText(preset->Name, preset->Text);
            return;
        }
    }
    if (!path) throw FFmpegException(StrFormat("Preset \"%s\" not found", Value.c_str()));
    std::ifstream file(*path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    if (!file) throw FFmpegException(StrFormat("Preset \"%s\" not found", Value.c_str()));
    ApplyPresetText(*path, text.str());
}

void TOptionParser::ApplyPresetText(const std::string& PresetName, const std::string& Text) {
    for (const std::string& rawLine : SplitLines(Trim(Text))) {
        const std::string line = Trim(rawLine);
        if (line.empty() || line[0] == '#') continue;
        const size_t pos = line.find('=');
        const std::string key = pos == std::string::npos ? line : line.substr(0, pos);
        const std::string value = pos == std::string::npos ? std::string() : line.substr(pos + 1);
        if (key.empty() || value.empty())
            throw FFmpegException(StrFormat("%s: Invalid syntax: \"%s\"", PresetName.c_str(), line.c_str()));
        if (SameText(key, "acodec"))
            OptionCodecName(AVMEDIA_TYPE_AUDIO, value);
        else if (SameText(key, "vcodec"))
            OptionCodecName(AVMEDIA_TYPE_VIDEO, value);
        else if (SameText(key, "scodec"))
            OptionCodecName(AVMEDIA_TYPE_SUBTITLE, value);
        else if (!SetGeneric(key, value) && FHost.RaisesOnBadOption())
            throw FFmpegException(
                StrFormat("%s\r\n%s: Invalid option or argument: \"%s\", parsed as \"%s\" = \"%s\"",
                          GenericOptions.LastError().c_str(), PresetName.c_str(), line.c_str(), key.c_str(),
                          value.c_str()));
    }
}
