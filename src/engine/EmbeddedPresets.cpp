/*
 * Gathers, once on first use, the embedded preset files plus alias names that reuse another file's
 * text, and looks presets up by name without regard to case.
 */
#include "engine/EmbeddedPresets.h"

#include "engine/OptionValues.h"

#include <cstring>

namespace {

// Names that share the text of another preset file.
struct TPresetAlias {
    const char* Name;
    const char* SameTextAs;
};
constexpr TPresetAlias PresetAliases[] = {
    {"libx264-medium_firstpass", "libx264-fast_firstpass"},
    {"libx264-placebo_firstpass", "libx264-placebo"},
    {"libx264-slower_firstpass", "libx264-slow_firstpass"},
};

std::vector<TOptionsPreset> CollectPresets() {
    // The alias entries share the Text pointer of their target file. An alias whose target is
    // absent adds nothing.
    std::vector<TOptionsPreset> presets(EmbeddedPresetFiles, EmbeddedPresetFiles + EmbeddedPresetFileCount);
    for (const TPresetAlias& alias : PresetAliases)
        for (int i = 0; i < EmbeddedPresetFileCount; ++i)
            if (std::strcmp(EmbeddedPresetFiles[i].Name, alias.SameTextAs) == 0)
                presets.push_back({alias.Name, EmbeddedPresetFiles[i].Text});
    return presets;
}

} // namespace

const std::vector<TOptionsPreset>& EmbeddedPresets() {
    // Built once as a function-local static, which the language initializes only once even when
    // threads race.
    static const std::vector<TOptionsPreset> presets = CollectPresets();
    return presets;
}

const TOptionsPreset* FindEmbeddedPreset(const std::string& Name) {
    // The first match wins, and the files come before the aliases.
    for (const TOptionsPreset& preset : EmbeddedPresets())
        if (SameText(Name, preset.Name)) return &preset;
    return nullptr;
}
