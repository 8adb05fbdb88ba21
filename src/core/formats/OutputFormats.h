#pragma once

// The output formats of the three classes (video files, device profiles, audio-only files), the
// fixed preset list of every format and what each preset writes into an output record.
//
// Each format keeps its presets as one table: the fields its columns set, the settings that every
// row of the format shares, and one row of cells per preset. No widget lives here: the main window
// and the command-line ripper share this unit.

#include "encoder/FFEncodeRecords.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace formats {

// Format classes, numbered as the settings store them.
enum TFormatClass : int { fcVideo = 0, fcDevice = 1, fcAudio = 2 };
inline constexpr int FormatClassCount = 3;

// A field of TOutputOptions that a preset sets.
enum TPresetField : int {
    pfVideoCodec,
    pfVideoTag,
    pfVideoPreset,
    pfFrameSize,
    pfFrameRate,
    pfAspectRatio,
    pfVideoBitrate,
    pfVideoMinRate,
    pfVideoMaxRate,
    pfVideoBufSize,
    pfTargetType,
    pfNormType,
    pfForceFormat,
    pfAudioCodec,
    pfAudioChannels,
    pfAudioSampleRate,
    pfAudioBitrate,
    pfExtOptions,
    pfSubtitleCodec, // only the Matroska presets set it: DVD subtitles kept as tracks
};
inline constexpr int PresetFieldCount = pfSubtitleCodec + 1;

// The field's name as in TOutputOptions ("VideoCodec").
const char* PresetFieldName(TPresetField Field);
// True for the fields that hold a number (bit rates, rates, channels, target and norm).
bool IsNumberField(TPresetField Field);

// One cell of a preset table: empty (the field keeps its value), a text or a number.
struct TCell {
    enum TKind : uint8_t { Empty, Text, Number };
    TKind Kind = Empty;
    const char* TextValue = nullptr;
    int32_t NumberValue = 0;

    constexpr TCell() = default;
    constexpr TCell(const char* Value) : Kind(Text), TextValue(Value) {}
    constexpr TCell(int32_t Value) : Kind(Number), NumberValue(Value) {}
};

inline constexpr size_t MaxPresetColumns = 16;

// One preset: the text shown in its list and its cells, in the order of the format's columns.
struct TPresetRow {
    const char* Text;
    TCell Cells[MaxPresetColumns];
};

// A setting that every preset of a format shares.
struct TFieldSetting {
    TPresetField Field;
    TCell Value;
};

struct TFormatInfo {
    TFormatClass Class;
    int Number;            // within its class, as stored in the settings
    const char* Name;      // "AVI"
    const char* Label;     // "[AVI]"
    const char* Extension; // ".avi"
    const char* BrandKey;  // the brand file's switch that offers the format ("AVI", "IPOD")
    const char* PresetKey; // the settings key of the chosen preset ("OutputAVIPreset")
    std::span<const TPresetField> Columns;
    std::span<const TFieldSetting> FormatWide; // applied before the row
    std::span<const TPresetRow> Presets;
};

// The option texts that several device and MP4 presets share (lines joined by CR LF).
extern const char* const OptionBlockA;
extern const char* const OptionBlockB;

// The formats of a class in their numbering (empty for a class outside 0..2).
std::span<const TFormatInfo> FormatsOfClass(int Class);
// The format, or null when the class or number is outside the tables.
const TFormatInfo* FindFormat(int Class, int Format);
// The text of a preset, or empty when the class, format or preset is outside the tables.
std::string PresetText(int Class, int Format, int Preset);

// The format's file extension (".avi"), or empty for a class or format outside the tables.
std::string FormatExtension(int Class, int Format);

// True for a format that keeps DVD subtitles as tracks of their own (its presets copy subtitle
// streams); every other format draws a chosen subtitle onto the picture.
bool KeepsSubtitleTracks(int Class, int Format);

// Writes a preset into a record that the caller has reset with ResetOutputOptions: the class-wide
// setting (video: DisableVideo false; audio: DisableVideo true, so no video stream even where a row
// names a video encoder; device: none), the format-wide settings, then the preset's row. A preset
// outside the format's list writes only the class-wide and format-wide settings; a class or format
// outside the tables writes what it can of that and nothing else.
void ApplyPreset(int Class, int Format, int Preset, TOutputOptions& Options);

// Writes one cell into its field of a record (an empty cell leaves the field alone).
void ApplyCell(TPresetField Field, const TCell& Value, TOutputOptions& Options);

} // namespace formats
