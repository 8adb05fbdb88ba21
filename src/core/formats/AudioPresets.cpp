// The presets of the audio-only files (class 2); the class setting leaves them without video.
//
// A row's cells follow the format's columns; an empty cell {} leaves the field at its reset value.
// Texts are shown as they stand: where a text and its row differ (bit rates, frame rates, sizes),
// the row holds, since stored choices rely on it.

#include "core/formats/PresetTables.h"

namespace formats {

namespace {

// clang-format off
// WAV
constexpr TPresetField ColumnsWAV[] = {pfAudioCodec, pfAudioChannels, pfAudioSampleRate};
// Each row is a shown text plus cells in the order of ColumnsWAV, so {"pcm_s16le", 1, 11025} sets
// the audio codec to pcm_s16le, one channel and 11025 Hz. Here the codec is a cell, so each row
// picks its own PCM sample width. The trailing numbers count rows from 0, so inserting or
// reordering rows changes which row a number names.
constexpr TPresetRow PresetsWAV[] = {
    {"For Mobiles - PCM: 11025 Hz, Mono, 16 bits",
     {"pcm_s16le", 1, 11025}}, // 0
    {"AM Radio Quality - PCM: 22050 Hz, Mono, 16 bits",
     {"pcm_s16le", 1, 22050}}, // 1
    {"FM Radio Quality - PCM: 22050 Hz, Sterro, 24 bits",
     {"pcm_s24le", 2, 22050}}, // 2
    {"HiFi Quality - PCM: 48000Hz, Stereo, 32 bits",
     {"pcm_s32le", 2, 48000}}, // 3
    // 4: Mended: 44100 Hz, the rate of CD audio (44000 Hz is none). The text stays as it is.
    {"Uncompressed (CD Audio Quality)",
     {"pcm_s16le", 2, 44100}}, // 4
};

// MP3
constexpr TPresetField ColumnsMP3[] = {pfAudioChannels, pfAudioSampleRate, pfAudioBitrate};
// MP3 rows all share one codec, so it is a fixed setting of the format rather than a column.
constexpr TFieldSetting FormatWideMP3[] = {{pfAudioCodec, "libmp3lame"}};
// Bit rates are in bits per second: 112000 is the 112 kbps of the text.
constexpr TPresetRow PresetsMP3[] = {
    {"For Mobile - MP3: 44100 Hz, Stereo, 112 kbps",
     {2, 44100, 112000}}, // 0
    {"For Media Player - MP3: 48000 Hz, Stereo, 128 kbps",
     {2, 48000, 128000}}, // 1
    {"Normal Quality - MP3: 48000 Hz, Stereo, 256 kbps",
     {2, 48000, 256000}}, // 2
    {"Best Quality - MP3: 48000 Hz, Stereo, 320 kbps",
     {2, 48000, 320000}}, // 3
};

// WMA
constexpr TPresetField ColumnsWMA[] = {pfAudioChannels, pfAudioSampleRate, pfAudioBitrate};
// WMA's codec is likewise fixed for the whole format.
constexpr TFieldSetting FormatWideWMA[] = {{pfAudioCodec, "wmav2"}};
// Row 4 leaves its bit rate cell empty, so the bit rate stays at its reset value.
constexpr TPresetRow PresetsWMA[] = {
    {"For Media Player Best Quality",
     {2, 48000, 192000}}, // 0
    {"For Media Player Economy Quality",
     {2, 44100, 96000}}, // 1
    {"For Pocket PCs/PDAs Normal Quality",
     {2, 44100, 128000}}, // 2
    {"For PC Normal Quality",
     {2, 44100, 128000}}, // 3
    {"WMA Losslesss Audio",
     {2, 48000, {}}}, // 4
};

// OGG
constexpr TPresetField ColumnsOGG[] = {pfAudioSampleRate, pfExtOptions};
// This audio-only format also names a video codec among its fixed settings.
constexpr TFieldSetting FormatWideOGG[] = {{pfVideoCodec, "libtheora"}, {pfAudioCodec, "libvorbis"}};
// Rows vary only the sample rate and the extra option text, here a quality value such as aq=4.97;
// no column sets the channel count.
constexpr TPresetRow PresetsOGG[] = {
    {"Telephone Quality - Ogg Vorbis: Quality - 4.97; 11025 Hz, Mono",
     {11025, "aq=4.97"}}, // 0
    {"AM Radio Quality - Ogg Vorbis: Quality - 4.97; 22050 Hz, Mono",
     {22050, "aq=4.97"}}, // 1
    {"FM Radio Quality - Ogg Vorbis: Quality - 4.97; 22050 Hz, Stereo",
     {22050, "aq=4.97"}}, // 2
    {"CD Quality - Ogg Vorbis: Quality - 4.97; 44100 Hz, Stereo",
     {44100, "aq=4.97"}}, // 3
    {"HiFi Quality - Ogg Vorbis: Quality - 8.05; 48000 Hz, Stereo",
     {48000, "aq=8.05"}}, // 4
};

// AAC
constexpr TPresetField ColumnsAAC[] = {pfAudioChannels, pfAudioSampleRate, pfAudioBitrate};
constexpr TFieldSetting FormatWideAAC[] = {{pfAudioCodec, "libfaac"}};
// The cells are channels, sample rate and bit rate, so {1, 16000, 96000} means mono, 16000 Hz and
// 96000 bit/s.
constexpr TPresetRow PresetsAAC[] = {
    {"For Mobiles - MPEG2/4 LC: 16000 Hz, Mono, 96 kbps",
     {1, 16000, 96000}}, // 0
    {"AM Quality - MPEG2/4 LC: 22500 Hz, Mono, 112 kbps",
     {1, 22500, 112000}}, // 1
    {"FM Quality - MPEG2/4 LC: 22500 Hz, Stereo, 224 kbps",
     {2, 22500, 224000}}, // 2
    {"CD Quality - MPEG2/4 LC: 44100 Hz, Stereo, 256 kbps",
     {2, 44100, 256000}}, // 3
    {"HiFi Quality - MPEG2/4 LC: 48000 Hz, Stereo, 256 kbps",
     {2, 48000, 256000}}, // 4
};

// M4A
constexpr TPresetField ColumnsM4A[] = {pfAudioChannels, pfAudioSampleRate, pfAudioBitrate};
// M4A has no fixed settings ({} in its entry) and no codec column, so its rows set no audio codec.
constexpr TPresetRow PresetsM4A[] = {
    {"Normal Quality - MPEG2/4 LC: 44100 Hz, Stereo, 96 kbps",
     {2, 44100, 96000}}, // 0
    // 1: Mended: 48000 Hz as its text says (44800 Hz is no AAC sample rate). The text stays as it is.
    {"Best Quality - MPEG2/4 LC: 48000 Hz, Stereo, 256 kbps",
     {2, 48000, 256000}}, // 1
};

// FLAC
constexpr TPresetField ColumnsFLAC[] = {pfExtOptions};
// FLAC's codec is fixed for the format, and only the option text changes per row.
constexpr TFieldSetting FormatWideFLAC[] = {{pfAudioCodec, "flac"}};
// The single column is the extra option text; row n sets compression_level=n, so a row's number
// equals its level.
constexpr TPresetRow PresetsFLAC[] = {
    {"Compression Level 0",
     {"compression_level=0"}}, // 0
    {"Compression Level 1",
     {"compression_level=1"}}, // 1
    {"Compression Level 2",
     {"compression_level=2"}}, // 2
    {"Compression Level 3",
     {"compression_level=3"}}, // 3
    {"Compression Level 4",
     {"compression_level=4"}}, // 4
    {"Compression Level 5 (Default)",
     {"compression_level=5"}}, // 5
    {"Compression Level 6",
     {"compression_level=6"}}, // 6
    {"Compression Level 7",
     {"compression_level=7"}}, // 7
    {"Compression Level 8",
     {"compression_level=8"}}, // 8
};

// MP2
constexpr TPresetField ColumnsMP2[] = {pfAudioChannels, pfAudioSampleRate, pfAudioBitrate};
// Like M4A, MP2 has no fixed settings, and its rows set no codec.
constexpr TPresetRow PresetsMP2[] = {
    {"For Mobiles - MPEG layer-2: 22050 Hz, Mono, 96 kbps",
     {1, 22050, 96000}}, // 0
    {"AM Quality - MPEG layer-2: 22050 Hz, Mono, 112 kbps",
     {1, 22050, 112000}}, // 1
    {"FM Quality - MPEG layer-2: 22050 Hz, Stereo, 128 kbps",
     {2, 22050, 128000}}, // 2
};

// clang-format on

} // namespace

// The formats of class fcAudio. Each entry's second field equals its position in the array, and
// its columns, fixed settings ({} for none) and rows come from the tables above. constinit makes
// the array constant-initialised, so it is ready before any dynamic initialisation runs. A new
// format needs the 8 raised and the next number.
constinit const std::array<TFormatInfo, 8> AudioFormats = {{
    {fcAudio, 0, "WAV", "[WAV]", ".wav", "WAV", "OutputWAVPreset", ColumnsWAV, {}, PresetsWAV},
    {fcAudio, 1, "MP3", "[MP3]", ".mp3", "MP3", "OutputMP3Preset", ColumnsMP3, FormatWideMP3, PresetsMP3},
    {fcAudio, 2, "WMA", "[WMA]", ".wma", "WMA", "OutputWMAPreset", ColumnsWMA, FormatWideWMA, PresetsWMA},
    {fcAudio, 3, "OGG", "[OGG]", ".ogg", "OGG", "OutputOGGPreset", ColumnsOGG, FormatWideOGG, PresetsOGG},
    {fcAudio, 4, "AAC", "[AAC]", ".aac", "AAC", "OutputAACPreset", ColumnsAAC, FormatWideAAC, PresetsAAC},
    {fcAudio, 5, "M4A", "[M4A]", ".m4a", "M4A", "OutputM4APreset", ColumnsM4A, {}, PresetsM4A},
    {fcAudio, 6, "FLAC", "[FLAC]", ".flac", "FLAC", "OutputFLACPreset", ColumnsFLAC, FormatWideFLAC,
     PresetsFLAC},
    {fcAudio, 7, "MP2", "[MP2]", ".mp2", "MP2", "OutputMP2Preset", ColumnsMP2, {}, PresetsMP2},
}};

} // namespace formats
