#pragma once

// The built-in presets of the "apre", "vpre" and "spre" options.

#include <string>

// One preset: its name and its option text (lines of key "=" value).
struct TOptionsPreset {
    const char* Name;
    const char* Text;
};

inline constexpr int BuiltinPresetCount = 36;
extern const TOptionsPreset BuiltinPresets[BuiltinPresetCount];

// The preset of that name (compared without regard to case), or null.
const TOptionsPreset* FindBuiltinPreset(const std::string& Name);
