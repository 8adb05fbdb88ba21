#include "engine/LegacyOptions.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <string_view>

namespace {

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

// The translation table: every old name and flag the engine knows, in one place.
// clang-format off
constexpr TLegacyRow LegacyTable[] = {
    // --- whole options ---
    {"directpred",      nullptr, laRename,       "direct-pred", 0},           // B-frame direct MV prediction (0 none, 1 spatial, 2 temporal, 3 auto)
    {"wpredp",          nullptr, laRename,       "weightp", 0},               // weighted prediction of P-frames (0 none, 1 simple, 2 smart)
    {"cqp",             nullptr, laRename,       "qp", 0},                    // constant quantizer rate control (0 = lossless)
    {"bframebias",      nullptr, laRename,       "b-bias", 0},                // bias towards B-frames
    {"aq_mode",         nullptr, laRename,       "aq-mode", 0},               // adaptive quantization method
    {"aq_strength",     nullptr, laRename,       "aq-strength", 0},           // adaptive quantization strength
    {"rc_lookahead",    nullptr, laRename,       "rc-lookahead", 0},          // frames of frame-type and rate-control lookahead
    {"complexityblur",  nullptr, laRename,       "cplxblur", 0},              // QP fluctuation reduction before curve compression
    {"nr",              nullptr, laRename,       "noise_reduction", 0},       // noise reduction strength (libx264 and MPEG encoders)
    {"lelim",           nullptr, laRename,       "luma_elim_threshold", 0},   // single-coefficient elimination, luma (MPEG encoders)
    {"celim",           nullptr, laRename,       "chroma_elim_threshold", 0}, // single-coefficient elimination, chroma (MPEG encoders)
    {"qns",             nullptr, laRename,       "quantizer_noise_shaping", 0}, // quantizer noise shaping (MPEG encoders)
    {"rc_qsquish",      nullptr, laRename,       "qsquish", 0},               // clipping of the quantizer between qmin and qmax (MPEG encoders)
    {"pre_me",          nullptr, laRename,       "mepre", 0},                 // pre motion estimation (MPEG encoders)
    {"rc_eq",           nullptr, laUnquote,      "rc_eq", 0},                 // rate-control equation; option texts wrote it in shell quotes
    {"me_method",       nullptr, laMeMethod,     nullptr, 0},                 // motion estimation method (dia, hex, umh, esa, tesa, epzs, full, zero, x1)
    {"partitions",      nullptr, laPartitions,   "partitions", 0},            // "+parti4x4+partp8x8..." -> "i4x4,p8x8"
    {"deblockalpha",    nullptr, laDeblockAlpha, "deblock", 0},               // loop filter alpha strength
    {"deblockbeta",     nullptr, laDeblockBeta,  "deblock", 0},               // loop filter beta strength
    {"psy_rd",          nullptr, laPsyRd,        "psy-rd", 0},                // psychovisual rate-distortion strength
    {"psy_trellis",     nullptr, laPsyTrellis,   "psy-rd", 0},                // psychovisual trellis strength
    {"mb_threshold",    nullptr, laDropped,      nullptr, 0},                 // macroblock threshold: removed from the encoders
    {"rc_strategy",     nullptr, laDropped,      nullptr, 0},                 // rate-control strategy: never had an effect, removed
    {"inter_threshold", nullptr, laDropped,      nullptr, 0},                 // inter threshold: never had an effect, removed
    {"dtg_active_format", nullptr, laDropped,    nullptr, 0},                 // decoder-side active format: removed
    {"ibias",           nullptr, laDropped,      nullptr, 0},                 // intra quantizer bias: removed from the encoders
    {"pbias",           nullptr, laDropped,      nullptr, 0},                 // inter quantizer bias: removed from the encoders
    {"sc_factor",       nullptr, laDropped,      nullptr, 0},                 // scene-change factor: removed
    // --- flags of "flags2" ---
    {"flags2", "bpyramid",      laX264Flag2,   "b-pyramid", x2BPyramid},        // B-frames as references (normal pyramid / none)
    {"flags2", "wpred",         laX264Flag2,   "weightb", x2WPred},             // weighted prediction of B-frames
    {"flags2", "mixed_refs",    laX264Flag2,   "mixed-refs", x2MixedRefs},      // one reference per partition
    {"flags2", "dct8x8",        laX264Flag2,   "8x8dct", x2Dct8x8},             // 8x8 transform (High profile)
    {"flags2", "fastpskip",     laX264Flag2,   "fast-pskip", x2FastPSkip},      // early P-skip detection
    {"flags2", "aud",           laX264Flag2,   "aud", x2Aud},                   // access unit delimiters
    {"flags2", "mbtree",        laX264Flag2,   "mbtree", x2MbTree},             // macroblock-tree rate control
    {"flags2", "psy",           laX264Flag2,   "psy", x2Psy},                   // psychovisual optimisations
    {"flags2", "ssim",          laX264Flag2,   "ssim", x2Ssim},                 // SSIM statistics
    {"flags2", "intra_refresh", laX264Flag2,   "intra-refresh", x2IntraRefresh}, // periodic intra refresh instead of IDR frames
    {"flags2", "sgop",          laMpvFlag,     "strict_gop", 0},                // strictly enforced GOP size (MPEG encoders)
    {"flags2", "skiprd",        laMpvFlag,     "skip_rd", 0},                   // RD-optimal residual skipping (MPEG encoders)
    {"flags2", "ivlc",          laPrivateBool, "intra_vlc", 0},                 // intra VLC table (MPEG-2)
    {"flags2", "non_linear_q",  laPrivateBool, "non_linear_quant", 0},          // non-linear quantizer (MPEG-2)
    {"flags2", "drop_frame_timecode", laPrivateBool, "drop_frame_timecode", 0}, // drop-frame timecode in GOP headers (MPEG-1/2)
    {"flags2", "reservoir",     laPrivateBool, "reservoir", 0},                 // bit reservoir (libmp3lame)
    {"flags2", "brdo",          laDropped,     nullptr, 0},                     // B-frame RD refinement: removed from x264
    // --- flags of "flags" ---
    {"flags", "loop",        laLoopFilter,  "loop", 0},                  // loop filter: codec flag, and libx264's deblocking switch
    {"flags", "4mv",         laRenamedFlag, "mv4", 0},                   // four motion vectors per macroblock
    {"flags", "qprd",        laMpvFlag,     "qp_rd", 0},                 // RD-optimal quantizer selection (MPEG encoders)
    {"flags", "cbp",         laMpvFlag,     "cbp_rd", 0},                // RD-optimal coded block pattern (MPEG encoders)
    {"flags", "mv0",         laMpvFlag,     "mv0", 0},                   // always try the zero motion vector (MPEG encoders)
    {"flags", "naq",         laMpvFlag,     "naq", 0},                   // normalised adaptive quantization (MPEG encoders)
    {"flags", "alt",         laPrivateBool, "alternate_scan", 0},        // alternate scan order (MPEG-2, MPEG-4)
    {"flags", "part",        laPrivateBool, "data_partitioning", 0},     // data partitioning (MPEG-4)
    {"flags", "umv",         laPrivateBool, "umv", 0},                   // unlimited motion vectors (H.263+)
    {"flags", "aiv",         laPrivateBool, "aiv", 0},                   // alternative inter VLC (H.263+)
    {"flags", "slice",       laPrivateBool, "structured_slices", 0},     // structured slices (H.263+)
    {"flags", "obmc",        laPrivateBool, "obmc", 0},                  // overlapped block motion compensation (H.263)
    {"flags", "scan_offset", laPrivateBool, "scan_offset", 0},           // scan offset user data (SVCD, MPEG-1/2)
    {"flags", "trell",       laGeneric,     "trellis", 0},               // trellis quantization
    {"flags", "gmc",         laDropped,     nullptr, 0},                 // global motion compensation: no encoder supports it now
    {"flags", "emu_edge",    laDropped,     nullptr, 0},                 // edge emulation: always done now
    {"flags", "input_preserved", laDropped, nullptr, 0},                 // input preservation: removed
    {"flags", "extern_huff", laDropped,     nullptr, 0},                 // external Huffman tables: removed
};
// clang-format on

// libx264's switches in the order they are set, with the value for on and off.
struct TX264Switch {
    uint32_t Bit;
    const char* On;
    const char* Off;
};
constexpr TX264Switch X264Switches[] = {
    {x2BPyramid, "normal", "none"}, {x2WPred, "1", "0"},     {x2MixedRefs, "1", "0"},
    {x2Dct8x8, "1", "0"},           {x2FastPSkip, "1", "0"}, {x2Aud, "1", "0"},
    {x2MbTree, "1", "0"},           {x2Psy, "1", "0"},       {x2Ssim, "1", "0"},
    {x2IntraRefresh, "1", "0"},
};

// The old "partitions" word: flag, bit, libx264's partition name.
struct TPartition {
    const char* Flag;
    uint32_t Bit;
    const char* Name;
};
constexpr TPartition Partitions[] = {
    {"parti4x4", 1u << 0, "i4x4"}, {"parti8x8", 1u << 1, "i8x8"}, {"partp4x4", 1u << 2, "p4x4"},
    {"partp8x8", 1u << 3, "p8x8"}, {"partb8x8", 1u << 4, "b8x8"},
};

const TLegacyRow* FindOption(std::string_view name) {
    for (const TLegacyRow& row : LegacyTable)
        if (!row.OldFlag && name == row.OldName) return &row;
    return nullptr;
}

const TLegacyRow* FindFlag(std::string_view option, std::string_view flag) {
    for (const TLegacyRow& row : LegacyTable)
        if (row.OldFlag && option == row.OldName && flag == row.OldFlag) return &row;
    return nullptr;
}

bool HasFlagRows(std::string_view option) {
    for (const TLegacyRow& row : LegacyTable)
        if (row.OldFlag && option == row.OldName) return true;
    return false;
}

// One flag of a flag word: '+' set, '-' clear, 0 no sign (the word is replaced).
struct TFlag {
    char Sign;
    std::string Name;
};

// Splits "+a-b+c" (or "a+b") into flags; false when the text is not a list of flag names.
bool SplitFlags(const std::string& value, std::vector<TFlag>& flags) {
    size_t i = 0;
    while (i < value.size()) {
        char sign = 0;
        if (value[i] == '+' || value[i] == '-') sign = value[i++];
        size_t start = i;
        while (i < value.size() && value[i] != '+' && value[i] != '-')
            ++i;
        std::string name = value.substr(start, i - start);
        if (name.empty()) return false;
        for (char c : name)
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
        flags.push_back({sign, std::move(name)});
    }
    return !flags.empty();
}

std::string JoinFlags(const std::vector<TFlag>& flags) {
    std::string text;
    for (const TFlag& f : flags) {
        if (f.Sign) text += f.Sign;
        text += f.Name;
    }
    return text;
}

// Numbers are written and read with "." whatever the C locale says.
std::string FormatNumber(double value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string("0");
}

TTranslatedOption DeblockOption(const TLegacyOptionState& state) {
    if (state.LoopFilter.has_value() && !*state.LoopFilter) return {"deblock", "false"};
    return {"deblock", std::to_string(state.DeblockAlpha) + ":" + std::to_string(state.DeblockBeta)};
}

void EmitX264Switches(const TLegacyOptionState& state, std::vector<TTranslatedOption>& out) {
    for (const TX264Switch& s : X264Switches)
        for (const TLegacyRow& row : LegacyTable)
            if (row.Action == laX264Flag2 && static_cast<uint32_t>(row.Bit) == s.Bit)
                out.push_back({row.Target, (state.X264Flags2 & s.Bit) ? s.On : s.Off});
}

// An integer as the old option parser read it (C syntax); false when the text is not one.
bool ParseInt(const std::string& text, long& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 0);
    return end && *end == '\0';
}

bool ParseDouble(const std::string& text, double& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// A flag word ("flags" or "flags2").
TLegacyTranslation TranslateFlagWord(const std::string& name, const std::string& value,
                                     TLegacyOptionState& state) {
    TLegacyTranslation result;
    std::vector<TFlag> flags;
    if (!SplitFlags(value, flags)) return result;
    bool any = false;
    for (const TFlag& f : flags)
        if (FindFlag(name, f.Name)) any = true;
    if (!any) return result;

    result.Translated = true;
    std::vector<TFlag> remaining; // flags the word still has
    std::vector<TTranslatedOption> extra;
    bool x264Touched = false;
    bool loopTouched = false;
    bool first = true;
    for (const TFlag& f : flags) {
        const bool on = f.Sign != '-';
        const TLegacyRow* row = FindFlag(name, f.Name);
        if (!row) {
            remaining.push_back(f);
        } else {
            switch (row->Action) {
            case laX264Flag2:
                if (first && f.Sign == 0) state.X264Flags2 = 0; // a word without sign replaces the old one
                if (on)
                    state.X264Flags2 |= static_cast<uint32_t>(row->Bit);
                else
                    state.X264Flags2 &= ~static_cast<uint32_t>(row->Bit);
                x264Touched = true;
                break;
            case laPrivateBool:
                extra.push_back({row->Target, on ? "1" : "0"});
                break;
            case laMpvFlag:
                extra.push_back({"mpv_flags", std::string(on ? "+" : "-") + row->Target});
                break;
            case laRenamedFlag:
                remaining.push_back({f.Sign, row->Target});
                break;
            case laGeneric:
                extra.push_back({row->Target, on ? "1" : "0", false});
                break;
            case laLoopFilter:
                remaining.push_back(f);
                state.LoopFilter = on;
                loopTouched = true;
                break;
            case laDropped:
                result.Dropped.push_back(name + "=" + (f.Sign ? std::string(1, f.Sign) : std::string()) +
                                         f.Name);
                break;
            default:
                break;
            }
        }
        first = false;
    }
    if (!remaining.empty()) result.Options.push_back({name, JoinFlags(remaining), false});
    result.Options.insert(result.Options.end(), extra.begin(), extra.end());
    if (x264Touched) EmitX264Switches(state, result.Options);
    if (loopTouched) result.Options.push_back(DeblockOption(state));
    return result;
}

} // namespace

TLegacyOptionState::TLegacyOptionState() : X264Flags2(x2FastPSkip | x2Psy | x2MbTree) {}

bool IsLegacyOptionName(const std::string& Name) {
    return FindOption(Name) != nullptr;
}

namespace {

// The old motion search method as libx264's and the MPEG encoders' options.
void AddMeMethodOptions(const std::string& Value, TLegacyTranslation& Result) {
    // libx264 knows dia, hex, umh, esa and tesa; the old libraries gave it dia for epzs, esa for
    // full and hex for anything else. The MPEG encoders search with zero, epzs or xone.
    static constexpr std::array<const char*, 5> x264Methods = {"dia", "hex", "umh", "esa", "tesa"};
    std::string x264 = "hex";
    for (const char* m : x264Methods)
        if (Value == m) x264 = m;
    if (Value == "epzs")
        x264 = "dia";
    else if (Value == "full")
        x264 = "esa";
    std::string mpeg = "epzs";
    if (Value == "zero")
        mpeg = "zero";
    else if (Value == "x1")
        mpeg = "xone";
    Result.Options.push_back({"motion-est", x264});
    Result.Options.push_back({"motion_est", mpeg});
}

// The old partition flags word, applied to the partitions set so far, as the current comma list.
void AddPartitionsOption(const std::string& Name, const std::string& Value, const char* Target,
                         TLegacyOptionState& State, TLegacyTranslation& Result) {
    std::vector<TFlag> flags;
    if (!SplitFlags(Value, flags)) {
        // Not the old word: the current comma list passes unchanged.
        Result.Options.push_back({Target, Value});
        return;
    }
    bool first = true;
    for (const TFlag& f : flags) {
        const TPartition* part = nullptr;
        for (const TPartition& p : Partitions)
            if (f.Name == p.Flag) part = &p;
        if (!part) {
            Result.Dropped.push_back(Name + "=" + f.Name);
            continue;
        }
        if (first && f.Sign == 0) State.Partitions = 0;
        if (f.Sign == '-')
            State.Partitions &= ~part->Bit;
        else
            State.Partitions |= part->Bit;
        first = false;
    }
    std::string list;
    for (const TPartition& p : Partitions)
        if (State.Partitions & p.Bit) list += (list.empty() ? "" : ",") + std::string(p.Name);
    Result.Options.push_back({Target, list.empty() ? "none" : list});
}

} // namespace

TLegacyTranslation TranslateLegacyOption(const std::string& Name, const std::string& Value,
                                         TLegacyOptionState& State) {
    if (HasFlagRows(Name)) return TranslateFlagWord(Name, Value, State);

    TLegacyTranslation result;
    const TLegacyRow* row = FindOption(Name);
    if (!row) return result;
    result.Translated = true;
    switch (row->Action) {
    case laRename:
        result.Options.push_back({row->Target, Value});
        break;
    case laUnquote: {
        std::string v = Value;
        if (v.size() >= 2 && (v.front() == '\'' || v.front() == '"') && v.back() == v.front())
            v = v.substr(1, v.size() - 2);
        result.Options.push_back({row->Target, v});
        break;
    }
    case laMeMethod:
        AddMeMethodOptions(Value, result);
        break;
    case laPartitions:
        AddPartitionsOption(Name, Value, row->Target, State, result);
        break;
    case laDeblockAlpha:
    case laDeblockBeta: {
        long v = 0;
        if (!ParseInt(Value, v)) {
            result.Translated = false; // let the generic search report the bad value
            break;
        }
        (row->Action == laDeblockAlpha ? State.DeblockAlpha : State.DeblockBeta) = static_cast<int>(v);
        result.Options.push_back(DeblockOption(State));
        break;
    }
    case laPsyRd:
    case laPsyTrellis: {
        double v = 0;
        if (!ParseDouble(Value, v)) {
            result.Translated = false;
            break;
        }
        (row->Action == laPsyRd ? State.PsyRd : State.PsyTrellis) = v;
        result.Options.push_back(
            {row->Target, FormatNumber(State.PsyRd) + ":" + FormatNumber(State.PsyTrellis)});
        break;
    }
    case laDropped:
        result.Dropped.push_back(Name);
        break;
    default:
        break;
    }
    return result;
}
