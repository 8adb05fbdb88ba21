#pragma once

// The presets of the "apre", "vpre" and "spre" options that the engine carries: a copy of each
// shipped preset file (data/presets/*.ffpreset), made from the files when the engine is built.

#include <string>
#include <vector>

// One preset: its name and its option text (lines of key "=" value).
struct TOptionsPreset {
    const char* Name;
    const char* Text;
};

// The copies of the preset files, in the order of their names (generated at build time).
extern const TOptionsPreset EmbeddedPresetFiles[];
extern const int EmbeddedPresetFileCount;

// Every preset the engine carries: the preset files and the names that share the text of one of
// them (such as "libx264-medium_firstpass", the text of "libx264-fast_firstpass").
const std::vector<TOptionsPreset>& EmbeddedPresets();

// The preset of that name (compared without regard to case), or null.
const TOptionsPreset* FindEmbeddedPreset(const std::string& Name);
