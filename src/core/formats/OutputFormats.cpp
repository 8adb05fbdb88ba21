/*
 * Maps each preset field to a member of TOutputOptions and writes a format's preset table into an
 * output record. A fixed array, indexed by TPresetField, pairs each field with a member pointer of
 * the matching type. ApplyCell writes one cell through that pointer. ApplyPreset applies the
 * class-wide flag, then the format-wide settings, then one row's cells in column order. Every
 * lookup by class, format or preset checks its index and falls back to null, empty or false.
 */
#include "core/formats/OutputFormats.h"

#include "core/formats/PresetTables.h"

namespace formats {

// Runtime pointers to the inline arrays of PresetTables.h. The constexpr preset rows name the
// arrays themselves.
const char* const OptionBlockA = OptionBlockAText;
const char* const OptionBlockB = OptionBlockBText;

namespace {

// Each entry sets exactly one of Text and Number, matching the member's type. IsNumberField and
// ApplyCell tell a field's kind by which one is non-null.
struct TFieldInfo {
    const char* Name;
    std::string TOutputOptions::*Text;
    int32_t TOutputOptions::*Number;
};

// In the order of TPresetField.
const std::array<TFieldInfo, PresetFieldCount> Fields{{
    {"VideoCodec", &TOutputOptions::VideoCodec, nullptr},
    {"VideoTag", &TOutputOptions::VideoTag, nullptr},
    {"VideoPreset", &TOutputOptions::VideoPreset, nullptr},
    {"FrameSize", &TOutputOptions::FrameSize, nullptr},
    {"FrameRate", &TOutputOptions::FrameRate, nullptr},
    {"AspectRatio", &TOutputOptions::AspectRatio, nullptr},
    {"VideoBitrate", nullptr, &TOutputOptions::VideoBitrate},
    {"VideoMinRate", nullptr, &TOutputOptions::VideoMinRate},
    {"VideoMaxRate", nullptr, &TOutputOptions::VideoMaxRate},
    {"VideoBufSize", nullptr, &TOutputOptions::VideoBufSize},
    {"TargetType", nullptr, &TOutputOptions::TargetType},
    {"NormType", nullptr, &TOutputOptions::NormType},
    {"ForceFormat", &TOutputOptions::ForceFormat, nullptr},
    {"AudioCodec", &TOutputOptions::AudioCodec, nullptr},
    {"AudioChannels", nullptr, &TOutputOptions::AudioChannels},
    {"AudioSampleRate", nullptr, &TOutputOptions::AudioSampleRate},
    {"AudioBitrate", nullptr, &TOutputOptions::AudioBitrate},
    {"ExtOptions", &TOutputOptions::ExtOptions, nullptr},
    {"SubtitleCodec", &TOutputOptions::SubtitleCodec, nullptr},
}};

// The range check comes before indexing, so any int value outside 0..PresetFieldCount-1 gives null
// rather than a read past Fields.
const TFieldInfo* FieldInfo(TPresetField Field) {
    return Field >= 0 && Field < PresetFieldCount ? &Fields[Field] : nullptr;
}

} // namespace

const char* PresetFieldName(TPresetField Field) {
    const TFieldInfo* info = FieldInfo(Field);
    return info ? info->Name : "";
}

bool IsNumberField(TPresetField Field) {
    const TFieldInfo* info = FieldInfo(Field);
    return info && info->Number != nullptr;
}

std::span<const TFormatInfo> FormatsOfClass(int Class) {
    switch (Class) {
    case fcVideo:
        return VideoFormats;
    case fcDevice:
        return DeviceFormats;
    case fcAudio:
        return AudioFormats;
    default:
        return {};
    }
}

const TFormatInfo* FindFormat(int Class, int Format) {
    const std::span<const TFormatInfo> formats = FormatsOfClass(Class);
    if (Format < 0 || static_cast<size_t>(Format) >= formats.size()) return nullptr;
    return &formats[static_cast<size_t>(Format)];
}

std::string PresetText(int Class, int Format, int Preset) {
    const TFormatInfo* format = FindFormat(Class, Format);
    if (!format || Preset < 0 || static_cast<size_t>(Preset) >= format->Presets.size()) return {};
    return format->Presets[static_cast<size_t>(Preset)].Text;
}

std::string FormatExtension(int Class, int Format) {
    const TFormatInfo* format = FindFormat(Class, Format);
    return format ? format->Extension : std::string();
}

// Only the field's presence counts, not its value. Among the video formats, only MKV (number 9)
// lists pfSubtitleCodec in its format-wide settings.
bool KeepsSubtitleTracks(int Class, int Format) {
    const TFormatInfo* format = FindFormat(Class, Format);
    if (!format) return false;
    for (const TFieldSetting& setting : format->FormatWide)
        if (setting.Field == pfSubtitleCodec) return true;
    return false;
}

void ApplyCell(TPresetField Field, const TCell& Value, TOutputOptions& Options) {
    const TFieldInfo* info = FieldInfo(Field);
    if (!info) return;
    // A text cell aimed at a number field, or a number cell aimed at a text field, writes nothing.
    // A null text is written as an empty string.
    switch (Value.Kind) {
    case TCell::Empty:
        break;
    case TCell::Text:
        if (info->Text) Options.*(info->Text) = Value.TextValue ? Value.TextValue : "";
        break;
    case TCell::Number:
        if (info->Number) Options.*(info->Number) = Value.NumberValue;
        break;
    }
}

// Example: class 0, format 9, preset 1 clears DisableVideo and sets SubtitleCodec to "copy". It
// then sets VideoCodec to "libx265", AudioCodec to "copy" and ExtOptions to the x265 text, while
// its empty AudioBitrate cell leaves that field alone.
void ApplyPreset(int Class, int Format, int Preset, TOutputOptions& Options) {
    // These run before the format lookup, so an unknown format number still decides whether video
    // is written.
    if (Class == fcVideo) Options.DisableVideo = false;
    if (Class == fcAudio) Options.DisableVideo = true;

    const TFormatInfo* format = FindFormat(Class, Format);
    if (!format) return;
    for (const TFieldSetting& setting : format->FormatWide)
        ApplyCell(setting.Field, setting.Value, Options);
    if (Preset < 0 || static_cast<size_t>(Preset) >= format->Presets.size()) return;
    const TPresetRow& row = format->Presets[static_cast<size_t>(Preset)];
    // Cells past the end of a row's shorter initializer list are default-constructed, and so
    // empty; a row may stop early and leave its last fields alone. The MaxPresetColumns bound
    // keeps Cells from being read past its size.
    for (size_t column = 0; column < format->Columns.size() && column < MaxPresetColumns; ++column)
        ApplyCell(format->Columns[column], row.Cells[column], Options);
}

} // namespace formats
