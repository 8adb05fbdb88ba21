/*
 * Translates one old option name and value into current options, keeping a TLegacyOptionState
 * across calls so that flag words and split strengths build up over several options.
 * TranslateLegacyOption sends the flag words named in the table to TranslateFlagWord, which splits
 * the value into flags, keeps unknown and still-known flags in the word and adds private, generic
 * and mpv_flags options for the rest. Any other name is looked up in the table and handled by its
 * row's action. Options that depend on the state (the flags2 switches, deblock, psy-rd,
 * partitions) are written whole from the state each time, so changing one part sets all of it
 * again.
 */
#include "engine/LegacyOptions.h"

#include "engine/LegacyOptionTable.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <string_view>

namespace {

// One flag of a flag word: '+' set, '-' clear, 0 no sign (the word is replaced).
struct TFlag {
    char Sign;
    std::string Name;
};

// Splits "+a-b+c" (or "a+b") into flags; false when the text is not a list of flag names.
bool SplitFlags(const std::string& value, std::vector<TFlag>& flags) {
    // Each flag is an optional sign and the run of characters up to the next sign, so "+a-b" gives
    // ('+', "a") and ('-', "b"), and "a+b" gives (0, "a") and ('+', "b"). A sign with no name
    // after it, as in "+" or "a++b", or a name with anything but letters, digits and '_', makes
    // the whole text not a flag list.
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
    // Empty text yields no flags and so false.
    return !flags.empty();
}

// Writes the flags back the way SplitFlags reads them, with each sign, when there is one, directly
// before its name.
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
    // to_chars gives the shortest text that reads back as the same double, so 1.0 is written "1"
    // and 0.15 is written "0.15"; on failure the value is written "0".
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string("0");
}

TTranslatedOption DeblockOption(const TLegacyOptionState& state) {
    // A loop filter that has been switched off wins over the strengths, so "deblock" is "false".
    // Otherwise, whether the filter is on or was never named, the value is the two strengths, so
    // alpha -1 and beta 2 give "-1:2".
    if (state.LoopFilter.has_value() && !*state.LoopFilter) return {"deblock", "false"};
    return {"deblock", std::to_string(state.DeblockAlpha) + ":" + std::to_string(state.DeblockBeta)};
}

void EmitX264Switches(const TLegacyOptionState& state, std::vector<TTranslatedOption>& out) {
    // Every libx264 switch is written, not only the ones that changed, in X264Switches' order and
    // under the Target of the flags2 row with the same bit. With the default state, fast P-skip,
    // psy and mb-tree take their On values and the other switches their Off values.
    for (const TX264Switch& s : X264Switches())
        for (const TLegacyRow& row : LegacyRows())
            if (row.Action == laX264Flag2 && static_cast<uint32_t>(row.Bit) == s.Bit)
                out.push_back({row.Target, (state.X264Flags2 & s.Bit) ? s.On : s.Off});
}

// An integer as the old option parser read it (C syntax); false when the text is not one.
bool ParseInt(const std::string& text, long& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    // Base 0 accepts C prefixes, so "0x10" reads as 16 and "010" as 8. The whole text must be
    // used, so "1x" fails. Leading whitespace is accepted, and a value out of range is clamped
    // instead of failing.
    value = std::strtol(text.c_str(), &end, 0);
    return end && *end == '\0';
}

bool ParseDouble(const std::string& text, double& value) {
    // from_chars ignores the locale and accepts no leading '+' or whitespace, and the whole text
    // must be a number.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// A flag word ("flags" or "flags2").
TLegacyTranslation TranslateFlagWord(const std::string& name, const std::string& value,
                                     TLegacyOptionState& state) {
    TLegacyTranslation result;
    std::vector<TFlag> flags;
    // A value that is not a flag list, or that names none of the word's table flags, leaves
    // Translated false, so the option is set as given.
    if (!SplitFlags(value, flags)) return result;
    bool any = false;
    for (const TFlag& f : flags)
        if (FindLegacyFlag(name, f.Name)) any = true;
    if (!any) return result;

    result.Translated = true;
    std::vector<TFlag> remaining; // flags the word still has
    std::vector<TTranslatedOption> extra;
    bool x264Touched = false;
    bool loopTouched = false;
    bool first = true;
    for (const TFlag& f : flags) {
        // A flag with no sign counts as set.
        const bool on = f.Sign != '-';
        const TLegacyRow* row = FindLegacyFlag(name, f.Name);
        if (!row) {
            remaining.push_back(f);
        } else {
            switch (row->Action) {
            case laX264Flag2:
                // The switches are reset only when the word's first flag is a switch with no sign.
                // So "dct8x8+wpred" starts from an empty word, while "+dct8x8" keeps the switches
                // that earlier options left.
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
                // The flag stays in the word with its own sign, but under its new name.
                remaining.push_back({f.Sign, row->Target});
                break;
            case laGeneric:
                // The false marks a generic option rather than a private-only one.
                extra.push_back({row->Target, on ? "1" : "0", false});
                break;
            case laLoopFilter:
                // The flag stays in the word and also decides the deblock value written at the
                // end.
                remaining.push_back(f);
                state.LoopFilter = on;
                loopTouched = true;
                break;
            case laDropped:
                // The flag is reported with its word and sign, as in "flags=+name".
                result.Dropped.push_back(name + "=" + (f.Sign ? std::string(1, f.Sign) : std::string()) +
                                         f.Name);
                break;
            default:
                break;
            }
        }
        first = false;
    }
    // Output order is the rewritten word, then the separate options in flag order, then every
    // libx264 switch, then deblock. The word itself is left out when all of its flags moved
    // elsewhere.
    if (!remaining.empty()) result.Options.push_back({name, JoinFlags(remaining), false});
    result.Options.insert(result.Options.end(), extra.begin(), extra.end());
    if (x264Touched) EmitX264Switches(state, result.Options);
    if (loopTouched) result.Options.push_back(DeblockOption(state));
    return result;
}

} // namespace

TLegacyOptionState::TLegacyOptionState() : X264Flags2(x2FastPSkip | x2Psy | x2MbTree) {}

bool IsLegacyOptionName(const std::string& Name) {
    return FindLegacyOption(Name) != nullptr;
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
    // The MPEG encoders keep only zero and x1; every other value, libx264 names included, becomes
    // epzs.
    std::string mpeg = "epzs";
    if (Value == "zero")
        mpeg = "zero";
    else if (Value == "x1")
        mpeg = "xone";
    // Both options are always written, so "x1" gives motion-est hex and motion_est xone.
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
        for (const TPartition& p : PartitionFlags())
            if (f.Name == p.Flag) part = &p;
        // An unknown partition flag is reported without its sign and skipped, and it does not
        // count as the first flag.
        if (!part) {
            Result.Dropped.push_back(Name + "=" + f.Name);
            continue;
        }
        // As with flags2, only a first flag with no sign replaces the partitions set so far.
        if (first && f.Sign == 0) State.Partitions = 0;
        if (f.Sign == '-')
            State.Partitions &= ~part->Bit;
        else
            State.Partitions |= part->Bit;
        first = false;
    }
    std::string list;
    // The list follows PartitionFlags' order rather than the order given, and an empty set is
    // written "none".
    for (const TPartition& p : PartitionFlags())
        if (State.Partitions & p.Bit) list += (list.empty() ? "" : ",") + std::string(p.Name);
    Result.Options.push_back({Target, list.empty() ? "none" : list});
}

} // namespace

TLegacyTranslation TranslateLegacyOption(const std::string& Name, const std::string& Value,
                                         TLegacyOptionState& State) {
    // Flag words are handled before the table's option rows are looked up.
    if (HasLegacyFlags(Name)) return TranslateFlagWord(Name, Value, State);

    TLegacyTranslation result;
    const TLegacyRow* row = FindLegacyOption(Name);
    if (!row) return result;
    result.Translated = true;
    switch (row->Action) {
    case laRename:
        result.Options.push_back({row->Target, Value});
        break;
    case laUnquote: {
        std::string v = Value;
        // Quotes are removed only as a matching pair, so 'abc' and "abc" both become abc, while a
        // lone or mismatched quote stays.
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
        // Both halves are written again from the state, so psy-rd 0.8 with the trellis still at
        // its default gives "0.8:0".
        result.Options.push_back(
            {row->Target, FormatNumber(State.PsyRd) + ":" + FormatNumber(State.PsyTrellis)});
        break;
    }
    // The option is reported by name. Translated stays true with no options, so nothing is set.
    case laDropped:
        result.Dropped.push_back(Name);
        break;
    default:
        break;
    }
    return result;
}
