// The presets of the device profiles (class 1); every one writes an MP4 file.
//
// A row's cells follow the format's columns; an empty cell {} leaves the field at its reset value.
// Texts are shown as they stand: where a text and its row differ (bit rates, frame rates, sizes),
// the row holds, since stored choices rely on it.

#include "core/formats/PresetTables.h"

namespace formats {

namespace {

// clang-format off
// iPod
constexpr TPresetField ColumnsiPod[] = {pfFrameSize, pfFrameRate, pfVideoBitrate, pfAudioChannels,
    pfAudioSampleRate, pfAudioBitrate};
// The fixed settings choose libx264 video and libfaac audio for every iPod row and add
// OptionBlockAText as the extra options. The iPhone, AppleTV and iPad tables use the same three
// settings.
constexpr TFieldSetting FormatWideiPod[] = {{pfVideoCodec, "libx264"}, {pfAudioCodec, "libfaac"},
    {pfExtOptions, OptionBlockAText}};
// The cells come in column order: frame size and frame rate as text, then video bit rate,
// channels, sample rate and audio bit rate as numbers. Row 0 thus asks for 640x480 at 30 fps,
// 2500000 bit/s video, stereo 48000 Hz and 160000 bit/s audio. The trailing numbers count rows
// from 0, so new rows go at the end to keep each number naming the same row.
constexpr TPresetRow PresetsiPod[] = {
    {"iPod Highest Quality (H264, 30 fps, 640x480, 2500 kbps; AAC - 160 kbps)",
     {"640x480", "30", 2500000, 2, 48000, 160000}}, // 0
    {"iPod Touch High Quality (H264, 30 fps, 480x320, 2500 kbps; AAC - 160 kbps) ",
     {"480x320", "30", 2500000, 2, 48000, 160000}}, // 1
    {"iPod Touch Standard Quality (H264, 24 fps, 480x320, 1300 kbps; AAC - 128 kbps)",
     {"480x320", "24", 1300000, 2, 44100, 128000}}, // 2
    {"iPod Touch Economy Quality (H264, 15 fps, 320x240, 500 kbps; AAC - 128 kbps) ",
     {"320x240", "15", 500000, 2, 44100, 128000}}, // 3
    {"iPod Classic High Quality (H264, 30 fps, 320x240, 2500 kbps; AAC - 160 kbps)",
     {"320x240", "30", 2500000, 2, 48000, 160000}}, // 4
    {"iPod Classic Standard Quality (H264, 24 fps, 320x240, 1000 kbps; AAC - 128 kbps)",
     {"320x240", "24", 1000000, 2, 44100, 128000}}, // 5
    {"iPod Classic Economy Quality (H264, 15 fps, 320x240, 500 kbps; AAC - 128 kbps)",
     {"320x240", "15", 500000, 2, 44100, 128000}}, // 6
    {"iPod Nano High Quality (H264, 30 fps, 320x240, 2500 kbps; AAC - 160 kbps)",
     {"320x240", "30", 2500000, 2, 48000, 160000}}, // 7
    {"iPod Nano Standard Quality (H264, 24 fps, 320x240, 1000 kbps; AAC - 128 kbps)",
     {"320x240", "24", 1000000, 2, 44100, 128000}}, // 8
    {"iPod Nano Economy Quality (H264, 15 fps, 320x240, 500 kbps; AAC - 128 kbps)",
     {"320x240", "15", 500000, 2, 44100, 128000}}, // 9
};

// iPhone
constexpr TPresetField ColumnsiPhone[] = {pfFrameSize, pfFrameRate, pfVideoBitrate, pfAudioChannels,
    pfAudioSampleRate, pfAudioBitrate};
// The fixed settings are the same as for iPod; only the rows differ.
constexpr TFieldSetting FormatWideiPhone[] = {{pfVideoCodec, "libx264"}, {pfAudioCodec, "libfaac"},
    {pfExtOptions, OptionBlockAText}};
// Three rows numbered 0 to 2, whose sizes step down from 640x480 through 480x320 to 320x240.
constexpr TPresetRow PresetsiPhone[] = {
    {"iPhone High Quality (H264, 30 fps, 640x480, 2500 kbps; AAC - 160 kbps)",
     {"640x480", "30", 2500000, 2, 48000, 160000}}, // 0
    {"iPhone Standard Quality (H264, 24 fps, 480x320, 1300 kbps; AAC - 128 kbps)",
     {"480x320", "30", 1300000, 2, 44100, 128000}}, // 1
    {"iPhone Economy Quality (H264, 15 fps, 320x240, 500 kbps; AAC - 128 kbps)",
     {"320x240", "15", 500000, 2, 44100, 128000}}, // 2
};

// AppleTV
constexpr TPresetField ColumnsAppleTV[] = {pfFrameSize, pfFrameRate, pfVideoBitrate, pfAudioChannels,
    pfAudioSampleRate, pfAudioBitrate};
// The fixed settings are the same as for iPod.
constexpr TFieldSetting FormatWideAppleTV[] = {{pfVideoCodec, "libx264"}, {pfAudioCodec, "libfaac"},
    {pfExtOptions, OptionBlockAText}};
// The frame rate cell is 24 in every AppleTV row; size and bit rate cells set the quality steps.
constexpr TPresetRow PresetsAppleTV[] = {
    {"AppleTV High Quality (H264, 24 fps, 1280x720, 5000 kbps; AAC - 160 kbps)",
     {"640x480", "24", 5000000, 2, 48000, 160000}}, // 0
    {"AppleTV Standard Quality (H264, 24 fps, 720x540, 2000 kbps; AAC - 128 kbps)",
     {"720x540", "24", 2000000, 2, 44100, 128000}}, // 1
    {"AppleTV Economy Quality (H264, 24 fps, 480x360, 1000 kbps; AAC - 128 kbps)",
     {"480x360", "24", 1000000, 2, 44100, 128000}}, // 2
};

// PSP
constexpr TPresetField ColumnsPSP[] = {pfFrameSize, pfFrameRate, pfVideoBitrate, pfAudioChannels,
    pfAudioSampleRate, pfAudioBitrate};
// PSP alone among these profiles adds pfForceFormat with "psp", and it takes OptionBlockBText in
// place of the block the other libx264 profiles use.
constexpr TFieldSetting FormatWidePSP[] = {{pfForceFormat, "psp"}, {pfAudioCodec, "libfaac"},
    {pfVideoCodec, "libx264"}, {pfExtOptions, OptionBlockBText}};
// The sizes are 480x272 and 368x208, and rows 1 and 2 differ only in frame rate and video bit
// rate.
constexpr TPresetRow PresetsPSP[] = {
    {"PSP Highest Quality (H264, 30 fps, 480x272, 1500 kbps; AAC - 160 kbps)",
     {"480x272", "30", 1500000, 2, 48000, 160000}}, // 0
    {"PSP Optimal Quality (H264, 24 fps, 368x208, 1000 kbps; AAC - 128 kbps)",
     {"368x208", "24", 1000000, 2, 44100, 128000}}, // 1
    {"PSP Economy Quality (H264, 15 fps, 368x208, 500 kbps; AAC - 128 kbps)",
     {"368x208", "15", 500000, 2, 44100, 128000}}, // 2
};

// BlackBerry
constexpr TPresetField ColumnsBlackBerry[] = {pfVideoCodec, pfVideoPreset, pfFrameSize, pfFrameRate,
    pfVideoBitrate, pfAudioCodec, pfAudioChannels, pfAudioSampleRate, pfAudioBitrate};
// BlackBerry has no fixed settings ({} in its entry), so video codec, video preset and audio codec
// are cells of every row. That gives nine cells against six for iPod, and no extra option text is
// set.
constexpr TPresetRow PresetsBlackBerry[] = {
    {"BlackBerry High Quality (H264, 30 fps, 640x480, 2500 kbps; AAC - 160 kbps)",
     {"libx264", "libx264-default", "640x480", "30", 2500000, "libfaac", 2, 48000, 160000}}, // 0
    {"BlackBerry Standard Quality (H264, 24 fps, 480x320, 1300 kbps; AAC - 128 kbps)",
     {"libx264", "libx264-default", "480x320", "30", 1300000, "libfaac", 2, 44100, 128000}}, // 1
    {"BlackBerry Economy Quality (H264, 15 fps, 320x240, 500 kbps; AAC - 128 kbps)",
     {"libx264", "libx264-default", "320x240", "15", 500000, "libfaac", 2, 44100, 128000}}, // 2
};

// MobilePhone
constexpr TPresetField ColumnsMobilePhone[] = {pfVideoCodec, pfFrameSize, pfFrameRate, pfVideoBitrate,
    pfAudioCodec, pfAudioChannels, pfAudioSampleRate, pfAudioBitrate};
// Rows choose the mpeg4 video codec in a cell and lower size, frame rate and both bit rates step
// by step. Row 3 asks for 128x96 at 10 fps, 119000 bit/s video, stereo 22050 Hz and 64000 bit/s
// audio. As with BlackBerry, no extra option text is set.
constexpr TPresetRow PresetsMobilePhone[] = {
    {"Mobile MP4 High Quality (MPEG4, 15 fps, 320x240, 600 kbps; AAC - 192 kbps)",
     {"mpeg4", "320x240", "15", 600000, "libfaac", 2, 48000, 192000}}, // 0
    {"Mobile MP4 Standard Quality (MPEG4, 15 fps, 176x144, 256 kbps; AAC - 128 kbps)",
     {"mpeg4", "176x144", "15", 256000, "libfaac", 2, 44100, 128000}}, // 1
    {"Mobile MP4 Balanced Quality (MPEG4, 12 fps, 176x144, 146 kbps; AAC - 96 kbps)",
     {"mpeg4", "176x144", "12", 146000, "libfaac", 2, 32000, 96000}}, // 2
    {"Mobile MP4 Economy Quality (MPEG4, 10 fps, 128x96, 119 kbps; AAC - 64 kbps)",
     {"mpeg4", "128x96", "10", 119000, "libfaac", 2, 22050, 64000}}, // 3
};

// iPad
constexpr TPresetField ColumnsiPad[] = {pfFrameSize, pfFrameRate, pfVideoBitrate, pfAudioChannels,
    pfAudioSampleRate, pfAudioBitrate};
// The fixed settings are the same as for iPod.
constexpr TFieldSetting FormatWideiPad[] = {{pfVideoCodec, "libx264"}, {pfAudioCodec, "libfaac"},
    {pfExtOptions, OptionBlockAText}};
// These cells match the iPhone rows one for one.
constexpr TPresetRow PresetsiPad[] = {
    {"iPad High Quality (H264, 30 fps, 640x480, 2500 kbps; AAC - 160 kbps)",
     {"640x480", "30", 2500000, 2, 48000, 160000}}, // 0
    {"iPad Standard Quality (H264, 24 fps, 480x320, 1300 kbps; AAC - 128 kbps)",
     {"480x320", "30", 1300000, 2, 44100, 128000}}, // 1
    {"iPad Economy Quality (H264, 15 fps, 320x240, 500 kbps; AAC - 128 kbps)",
     {"320x240", "15", 500000, 2, 44100, 128000}}, // 2
};

// clang-format on

} // namespace

// The formats of class fcDevice, each writing ".mp4". Each entry's second field equals its
// position, followed by the name, the bracketed name, the extension, an upper-case name, the
// "Output…Preset" text and the three tables. Entries with {} as fixed settings put their codecs in
// the columns instead. constinit makes the array constant-initialised, and a new profile needs the
// 7 raised.
constinit const std::array<TFormatInfo, 7> DeviceFormats = {{
    {fcDevice, 0, "iPod", "[iPod]", ".mp4", "IPOD", "OutputiPodPreset", ColumnsiPod, FormatWideiPod,
     PresetsiPod},
    {fcDevice, 1, "iPhone", "[iPhone]", ".mp4", "IPHONE", "OutputiPhonePreset", ColumnsiPhone,
     FormatWideiPhone, PresetsiPhone},
    {fcDevice, 2, "AppleTV", "[AppleTV]", ".mp4", "APPLETV", "OutputAppleTVPreset", ColumnsAppleTV,
     FormatWideAppleTV, PresetsAppleTV},
    {fcDevice, 3, "PSP", "[PSP]", ".mp4", "PSP", "OutputPSPPreset", ColumnsPSP, FormatWidePSP, PresetsPSP},
    {fcDevice,
     4,
     "BlackBerry",
     "[BlackBerry]",
     ".mp4",
     "BLACKBERRY",
     "OutputBlackBerryPreset",
     ColumnsBlackBerry,
     {},
     PresetsBlackBerry},
    {fcDevice,
     5,
     "MobilePhone",
     "[MobilePhone]",
     ".mp4",
     "MOBILEPHONE",
     "OutputMobilePhonePreset",
     ColumnsMobilePhone,
     {},
     PresetsMobilePhone},
    {fcDevice, 6, "iPad", "[iPad]", ".mp4", "IPAD", "OutputiPadPreset", ColumnsiPad, FormatWideiPad,
     PresetsiPad},
}};

} // namespace formats
