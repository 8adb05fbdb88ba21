/*
 * Builds records with one preset applied and checks them field by field for the preset tests.
 * Applied starts from a reset record and applies a single preset. FieldOf reads any preset field
 * out of a record as a string or a 32-bit integer. ExpectRecord walks every field index below
 * PresetFieldCount, expecting the listed values and the reset value everywhere else, and reports
 * each mismatch through Show.
 */
#pragma once

// Helpers of the preset tests: a record with a preset applied and the preset fields of a record.

#include "core/formats/OutputFormats.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <variant>

namespace formatstest {

using namespace formats;

// Resetting first makes every field the preset leaves alone hold its reset value, which
// ExpectRecord expects of unlisted fields.
inline TOutputOptions Applied(int Class, int Format, int Preset) {
    TOutputOptions options;
    ResetOutputOptions(options);
    ApplyPreset(Class, Format, Preset, options);
    return options;
}

using TValue = std::variant<std::string, int32_t>;

// Every field a preset may set, read from a record.
inline TValue FieldOf(const TOutputOptions& o, TPresetField f) {
    // Each member becomes whichever variant alternative its type converts to, and variant equality
    // compares the alternative first, so a string field never equals an int32_t expectation even
    // when they read alike.
    switch (f) {
    case pfVideoCodec:
        return o.VideoCodec;
    case pfVideoTag:
        return o.VideoTag;
    case pfVideoPreset:
        return o.VideoPreset;
    case pfFrameSize:
        return o.FrameSize;
    case pfFrameRate:
        return o.FrameRate;
    case pfAspectRatio:
        return o.AspectRatio;
    case pfVideoBitrate:
        return o.VideoBitrate;
    case pfVideoMinRate:
        return o.VideoMinRate;
    case pfVideoMaxRate:
        return o.VideoMaxRate;
    case pfVideoBufSize:
        return o.VideoBufSize;
    case pfTargetType:
        return o.TargetType;
    case pfNormType:
        return o.NormType;
    case pfForceFormat:
        return o.ForceFormat;
    case pfAudioCodec:
        return o.AudioCodec;
    case pfAudioChannels:
        return o.AudioChannels;
    case pfAudioSampleRate:
        return o.AudioSampleRate;
    case pfAudioBitrate:
        return o.AudioBitrate;
    case pfExtOptions:
        return o.ExtOptions;
    case pfSubtitleCodec:
        return o.SubtitleCodec;
    }
    // A value outside the listed cases falls through to an empty string.
    return std::string();
}

inline std::string Show(const TValue& v) {
    // Strings are quoted so an empty value shows as "" and stays distinct from a number; 5 prints
    // as 5, the string "5" as "5" in quotes.
    return std::holds_alternative<std::string>(v) ? "\"" + std::get<std::string>(v) + "\""
                                                  : std::to_string(std::get<int32_t>(v));
}

// The record holds the given values and the reset value in every other preset field.
inline void ExpectRecord(const TOutputOptions& options, const std::map<TPresetField, TValue>& expected,
                         const std::string& what) {
    TOutputOptions reset;
    ResetOutputOptions(reset);
    // Covers the integer indices 0 to PresetFieldCount - 1, each cast to a field, so no field is
    // skipped by the expected map.
    for (int f = 0; f < PresetFieldCount; ++f) {
        const auto field = static_cast<TPresetField>(f);
        const auto it = expected.find(field);
        // A listed value takes precedence; any field missing from the map must equal the reset
        // record's value.
        const TValue want = it != expected.end() ? it->second : FieldOf(reset, field);
        EXPECT_EQ(FieldOf(options, field), want)
            << what << ": " << PresetFieldName(field) << " is " << Show(FieldOf(options, field))
            << ", expected " << Show(want);
    }
}

} // namespace formatstest
