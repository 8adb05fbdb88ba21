#pragma once

// The translation table of older option names and flags, and the libx264 switches and partitions
// that the old flag words stand for (LegacyOptions.cpp translates with them).

#include <cstdint>
#include <span>
#include <string_view>

// What a row of the translation table does with the old option or flag.
enum TLegacyAction {
    laRename,       // the whole option under a current private name, value unchanged
    laUnquote,      // the same private option, its value without the quotes old command lines kept
    laMeMethod,     // motion-estimation method: libx264 "motion-est" and the MPEG encoders' "motion_est"
    laPartitions,   // old "+partXXX" words: libx264 "partitions" as a comma-separated list
    laDeblockAlpha, // one strength of libx264 "deblock" ("alpha:beta")
    laDeblockBeta,  //
    laPsyRd,        // one half of libx264 "psy-rd" ("rd:trellis")
    laPsyTrellis,   //
    laX264Flag2,    // a libx264 feature switch of the old "flags2" word (value: bit number)
    laPrivateBool,  // a flag that became a private Boolean option of some encoders
    laMpvFlag,      // a flag that moved into the MPEG encoders' "mpv_flags"
    laRenamedFlag,  // a flag of the same word that has a new name
    laGeneric,      // a flag that became a generic codec option (set to 1 or 0)
    laLoopFilter,   // the loop-filter flag: stays a codec flag, and is libx264's "deblock" switch
    laDropped,      // nothing in the current libraries does this: reported and skipped
};

struct TLegacyRow {
    const char* OldName;  // option name
    const char* OldFlag;  // flag of the option's value, or nullptr for the option itself
    TLegacyAction Action; //
    const char* Target;   // current name (option, flag or mpv flag)
    int Bit;              // laX264Flag2: the switch's bit in TLegacyOptionState::X264Flags2
};

// libx264 feature switches of the old "flags2" word.
enum : uint32_t {
    x2BPyramid = 1u << 0,
    x2WPred = 1u << 1,
    x2MixedRefs = 1u << 2,
    x2Dct8x8 = 1u << 3,
    x2FastPSkip = 1u << 4,
    x2Aud = 1u << 5,
    x2MbTree = 1u << 6,
    x2Psy = 1u << 7,
    x2Ssim = 1u << 8,
    x2IntraRefresh = 1u << 9,
};

// libx264's switches in the order they are set, with the value for on and off.
struct TX264Switch {
    uint32_t Bit;
    const char* On;
    const char* Off;
};

// The old "partitions" word: flag, bit, libx264's partition name.
struct TPartition {
    const char* Flag;
    uint32_t Bit;
    const char* Name;
};

// The rows of the table, libx264's switches in the order they are set and the partition flags.
std::span<const TLegacyRow> LegacyRows();
std::span<const TX264Switch> X264Switches();
std::span<const TPartition> PartitionFlags();

// The row of an old option name (nullptr: none).
const TLegacyRow* FindLegacyOption(std::string_view Name);
// The row of a flag of an old flag word (nullptr: none).
const TLegacyRow* FindLegacyFlag(std::string_view Option, std::string_view Flag);
// True when the option is an old flag word with rows of its own.
bool HasLegacyFlags(std::string_view Option);
