#pragma once

// Option names and flag values of older media libraries, as most shipped preset files, the output
// presets' option blocks and old preset files still write them, translated into what the current
// libraries (and libx264 through its private options) call the same setting.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One current option that an old one stands for.
struct TTranslatedOption {
    std::string Name;
    std::string Value;
    // True: a private option of encoders or muxers (such as libx264's), set only in the private data
    // of a codec or format that has it. False: goes through the generic option search as usual.
    bool PrivateOnly = true;
};

// Settings whose current form depends on earlier ones: old flag words and strengths accumulated
// over several options (a preset that clears one flag keeps the ones an earlier preset set).
struct TLegacyOptionState {
    // libx264's feature switches of the old "flags2" word, starting from the old libraries' default
    // word (fast P-skip, psychovisual optimisation and macroblock-tree rate control on).
    uint32_t X264Flags2;
    // The old "partitions" word, empty by default.
    uint32_t Partitions = 0;
    // The old loop-filter flag; unset until an option names it.
    std::optional<bool> LoopFilter;
    int DeblockAlpha = 0;
    int DeblockBeta = 0;
    double PsyRd = 1.0;
    double PsyTrellis = 0.0;

    TLegacyOptionState();
};

struct TLegacyTranslation {
    // False: name and value are current as they stand.
    bool Translated = false;
    // The current options, in the order they are to be set.
    std::vector<TTranslatedOption> Options;
    // Old names or flags with no current equivalent (each is reported and skipped).
    std::vector<std::string> Dropped;
};

// Translates one option. Values of the old flag words ("flags", "flags2", "partitions") are split
// into their flags; a flag the current libraries still know stays where it was.
TLegacyTranslation TranslateLegacyOption(const std::string& Name, const std::string& Value,
                                         TLegacyOptionState& State);

// True when the name is an old option name of the translation table.
bool IsLegacyOptionName(const std::string& Name);
