#pragma once

// Option text: the free "key=value" lines of an option record's ExtOptions, and the order in which
// the option records reach the engine's option setter when an input is added and when an output is
// set.
//
// Text rules: leading and trailing blanks and control characters are dropped; CR LF, a lone CR, a
// lone LF and the literal "<CRLF>" each end a line. A line's key is the text before its first "=",
// in lower case; its value is all the rest, untrimmed. A line without "=" is a key with an empty
// value.

#include "encoder/FFEncodeRecords.h"

#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class TCustomFFmpeg;

struct TOptionLine {
    std::string Key; // lower case
    std::string Value;
    bool operator==(const TOptionLine&) const = default;
};

// The text with its line ends made single LFs and its ends trimmed.
std::string NormalizeOptionText(const std::string& Text);
// The lines of a text, normalised first.
std::vector<TOptionLine> SplitOptionText(const std::string& Text);

// The codec, preset, frame-size and filter settings of one output: one "def_" entry per name (an
// empty value means absent) and the per-stream lines of the option text in their order.
class TDefaultList {
public:
    // Name without the prefix: "acodec", "vcodec", "scodec", "apre", "vpre", "spre", "s", "vf".
    const std::string& Default(const std::string& Name) const;
    void SetDefault(const std::string& Name, const std::string& Value);
    bool HasDefault(const std::string& Name) const { return !Default(Name).empty(); }

    void Append(const std::string& Name, const std::string& Value) { FLines.push_back({Name, Value}); }
    // Removes and returns the value of the first per-stream line of that name, if any.
    bool Take(const std::string& Name, std::string& Value);
    const std::vector<TOptionLine>& Lines() const { return FLines; }
    // "def_acodec=..." lines of the present defaults, then the per-stream lines.
    std::vector<std::string> Text() const;

private:
    std::vector<std::pair<std::string, std::string>> FDefaults;
    std::vector<TOptionLine> FLines;
};

// Hands the plain keys of a text to the engine's option setter. The per-stream, preset and filter
// keys are skipped; "acodec", "vcodec", "scodec" and "s" are passed only for inputs.
void ParseOptionText(TCustomFFmpeg& Engine, const std::string& Text, bool ForInput);
// The record's codec, preset, frame-size and filter fields, then the text's lines of those keys
// ("vfilters" read as "vf"); a field wins over the text, the first line of a key over later ones.
void BuildDefaultList(TDefaultList& List, const TOutputOptions& Options);
// The standard target of TargetType (1 "vcd", 2 "svcd", 3 "dvd") with its norms; 0 does nothing.
void ApplyTarget(TCustomFFmpeg& Engine, const TOutputOptions& Options);
// The record's scalar fields, in their fixed order.
void ApplyOutputOptions(TCustomFFmpeg& Engine, const TOutputOptions& Options);
// The "newaudio", "newvideo" and "newsubtitle" lines of a text, each with its stream's codec, preset,
// size and filter settings taken from the list.
void ApplyStreamOptions(TCustomFFmpeg& Engine, const std::string& Text, TDefaultList& List);
// Passes Name with the first list line of that name (removing it) or else with its default.
void TakeStreamOption(TCustomFFmpeg& Engine, TDefaultList& List, const std::string& Name);

// Everything of an output record up to the opening of the output: the defaults list, the target,
// codecs, presets, option text, scalar fields, frame size and filters. The hook switches are the
// encoder's. The list is kept for ApplyStreamOptions after the output is open.
void ApplyOutputRecord(TCustomFFmpeg& Engine, const TOutputOptions& Options, TDefaultList& List);
// An input record: option text, forced format, start time and program.
void ApplyInputRecord(TCustomFFmpeg& Engine, const TInputOptions& Options);

// A date-time counted in days from 1899-12-30 in local time, as whole seconds since 1970-01-01 UTC.
int64_t DateTimeToUnixTime(double Days);
// The recording time stamp of a TimeStamp field: none when negative, Now for 0.
std::optional<int64_t> RecordingTimestamp(double TimeStamp, std::time_t Now);
