// The presets of the video files (class 0).
//
// A row's cells follow the format's columns; an empty cell {} leaves the field at its reset value.
// Texts are shown as they stand: where a text and its row differ (bit rates, frame rates, sizes),
// the row holds, since stored choices rely on it.

#include "core/formats/PresetTables.h"

namespace formats {

namespace {

// The picture format of the Motion JPEG rows.
constexpr char MjpegPictures[] = "pix_fmt=yuvj420p";

// clang-format off
// AVI
constexpr TPresetField ColumnsAVI[] = {pfVideoCodec, pfVideoTag, pfVideoPreset, pfFrameSize, pfFrameRate,
    pfAspectRatio, pfVideoBitrate, pfAudioCodec, pfAudioChannels, pfAudioSampleRate, pfAudioBitrate,
    pfExtOptions};
// AVI has 12 columns, but every row except 21 lists only 11 cells, so for them ExtOptions keeps
// its reset value. The trailing number is the row's index: PresetText and ApplyPreset look rows up
// by it, and the settings store it under OutputAVIPreset. Inserting a row anywhere but the end
// shifts the meaning of every later stored choice. Row 28 leaves VideoBitrate empty and writes PCM
// audio at 1411000.
constexpr TPresetRow PresetsAVI[] = {
    {"HD Video 720p: MPEG4 (DivX, XviD), 4500 kbps; Audio: MP3, 192 kbps",
     {"mpeg4", "XVID", {}, "1280x720", {}, "16:9", 4500000, "libmp3lame", 2, 44100, 192000}}, // 0
    {"HD Video 1080p: H.264/AVC, 4200 kbps; Audio: MP3, 256 kbps",
     {"libx264", {}, "libx264-default", "1920x1080", {}, "16:9", 4200000, "libmp3lame", 2, 44100, 256000}}, // 1
    {"Video: MPEG4 (DivX, XviD), 2500 kbps, Original; Audio: MP3, 256 kbps",
     {"mpeg4", "XVID", {}, {}, {}, {}, 2500000, "libmp3lame", 2, 44100, 256000}}, // 2
    {"Video: MPEG4 (DivX, XviD), 1500 kbps, Original; Audio: MP3, 192 kbps",
     {"mpeg4", "XVID", {}, {}, {}, {}, 1500000, "libmp3lame", 2, 44100, 192000}}, // 3
    {"Video: MPEG4 (DivX, XviD), 768 kbps, Original; Audio: MP3, 96 kbps",
     {"mpeg4", "XVID", {}, {}, {}, {}, 768000, "libmp3lame", 2, 44100, 96000}}, // 4
    {"Video: MPEG4 (DivX, XviD), 2500 kbps, 720x540; Audio: MP3, 256 kbps",
     {"mpeg4", "XVID", {}, "720x540", {}, {}, 2500000, "libmp3lame", 2, 44100, 256000}}, // 5
    {"Video: MPEG4 (DivX, XviD), 1500 kbps, 512x384; Audio: MP3, 192 kbps",
     {"mpeg4", "XVID", {}, "512x384", {}, {}, 1500000, "libmp3lame", 2, 44100, 192000}}, // 6
    {"Video: MPEG4 (DivX, XviD), 768 kbps, 320x240; Audio: MP3, 96 kbps",
     {"mpeg4", "XVID", {}, "320x240", {}, {}, 768000, "libmp3lame", 2, 44100, 96000}}, // 7
    {"Video: H.264/AVC, 1200 kbps; Audio: MP3, 192 kbps",
     {"libx264", {}, "libx264-default", {}, {}, {}, 1200000, "libmp3lame", 2, 44100, 192000}}, // 8
    {"Video: H.264/AVC, 768 kbps; Audio: MP3, 96 kbps",
     {"libx264", {}, "libx264-default", {}, {}, {}, 768000, "libmp3lame", 2, 44100, 96000}}, // 9
    {"BlackBerry 81xx - (MPEG4, 560 kbps, 320x240)",
     {"mpeg4", "FMP4", {}, "320x240", {}, {}, 460000, "libmp3lame", 2, 44100, 96000}}, // 10
    {"BlackBerry 8xxx - (MPEG4, 420 kbps, 240x180)",
     {"mpeg4", "FMP4", {}, "240x180", {}, {}, 324000, "libmp3lame", 2, 44100, 96000}}, // 11
    {"Archos AV500/700; 4-series (704,604,504,404) - (MPEG4, 1800 kbps, Original)",
     {"mpeg4", "XVID", {}, {}, {}, {}, 1600000, "libmp3lame", 2, 44100, 192000}}, // 12
    {"Archos AV500/700; 4-series (704,604,504,404) - (MPEG4, 900 kbps, 480x272)",
     {"mpeg4", "XVID", {}, "480x272", {}, {}, 760000, "libmp3lame", 2, 44100, 128000}}, // 13
    {"Creative Zen Vision W - (MPEG4, 1800 kbps, 720x480)",
     {"mpeg4", "XVID", {}, "720x480", {}, {}, 1400000, "libmp3lame", 2, 44100, 192000}}, // 14
    {"Creative Zen Vision - (MPEG4, 1200 kbps, 640x480)",
     {"mpeg4", "XVID", {}, "640x480", {}, {}, 1000000, "libmp3lame", 2, 44100, 192000}}, // 15
    {"Creative Zen Vision M - (MPEG4, 720 kbps, 320x240)",
     {"mpeg4", "XVID", {}, "320x240", {}, {}, 600000, "libmp3lame", 2, 44100, 128000}}, // 16
    {"Epson P3000/P4500/P5000 - (MPEG4, 2 mbps, 720x480, 30 fps)",
     {"mpeg4", "XVID", {}, "720x480", "30", {}, 1200000, "libmp3lame", 2, 44100, 705000}}, // 17
    {"iRiver U20(Clix) - (MPEG4, 320 kbps, 320x240, 15 fps)",
     {"mpeg4", "XVID", {}, "320x240", "15", {}, 224000, "libmp3lame", 2, 44100, 96000}}, // 18
    {"iRiver U10 Clix - (MPEG4, 560 kbps, 320x240, 15 fps)",
     {"mpeg4", "XVID", {}, "320x240", "15", {}, 460000, "libmp3lame", 2, 44100, 96000}}, // 19
    {"iAudio X5 - Optimized for hardware - (MPEG4, 600 kbps, 160x120, 15 fps)",
     {"mpeg4", "XVID", {}, "160x120", "15", {}, 480000, "libmp3lame", 2, 44100, 128000}}, // 20
    // 21: Mended: full-range pictures, the only ones the Motion JPEG encoder once took; it now also takes
    // limited-range ones but refuses to open with them unless told to break the standard.
    {"Nindendo Wii Clip",
     {"mjpeg", {}, {}, "640x480", {}, {}, 4096000, "pcm_s16le", 2, 44100, 1411000, MjpegPictures}}, // 21
    {"SanDisk Sansa View - Hight Quality - (MPEG4, 640x480; MP3, 128kbps)",
     {"mpeg4", "XVID", {}, "640x480", "25", {}, 1500000, "libmp3lame", 2, 44100, 128000}}, // 22
    {"SanDisk Sansa View - Normal Quality - (MPEG4, 320x240; MP3, 96kbps)",
     {"mpeg4", "XVID", {}, "320x240", "30", {}, 768000, "libmp3lame", 2, 44100, 96000}}, // 23
    {"Video for Google Video",
     {"mpeg4", "XVID", {}, "640x480", "30", {}, 2000000, "libmp3lame", 2, 44100, 128000}}, // 24
    {"Video for YouTube",
     {"mpeg4", "XVID", {}, "320x240", {}, {}, 2700000, "libmp3lame", 2, 44100, 128000}}, // 25
    {"Video for Myspace",
     {"mpeg4", "XVID", {}, "320x240", "25", {}, 1000000, "libmp3lame", 2, 44100, 128000}}, // 26
    {"Video: DivX; Audio: MP3, 192 kbps",
     {"mpeg4", "DIVX", {}, {}, {}, {}, 1200000, "libmp3lame", 2, 44100, 192000}}, // 27
    {"Video: Uncompressed, Original; Audio: PCM",
     {"rawvideo", {}, {}, {}, {}, {}, {}, "pcm_s16le", 2, 44100, 1411000}}, // 28
};

// MP4
constexpr TPresetField ColumnsMP4[] = {pfVideoCodec, pfVideoPreset, pfFrameSize, pfFrameRate, pfAspectRatio,
    pfVideoBitrate, pfForceFormat, pfAudioCodec, pfAudioChannels, pfAudioSampleRate, pfAudioBitrate,
    pfExtOptions};
// Every MP4 row fills all 12 columns. Rows that use a shared H.264 option block put the whole
// multi-line text into ExtOptions. They name the inline arrays OptionBlockAText and
// OptionBlockBText, because the OptionBlockA and OptionBlockB pointers are defined in another unit
// and cannot appear in these constant initializers. Only rows 5 to 8 set ForceFormat, each to
// "psp". Only row 4 sets VideoPreset. Rows 4 to 8 write 48000 Hz audio, where rows 0 to 3 write
// 44100.
constexpr TPresetRow PresetsMP4[] = {
    {"Apple iPod - (H.264, 320x240)",
     {"libx264", {}, "320x240", "30", {}, 640000, {}, "libfaac", 2, 44100, 128000, OptionBlockAText}}, // 0
    {"Apple iPod - (H.264, 640x480)",
     {"libx264", {}, "640x480", "30", {}, 640000, {}, "libfaac", 2, 44100, 128000, OptionBlockAText}}, // 1
    {"Apple iPod - (MPEG4, 320x240)",
     {"mpeg4", {}, "320x240", "30", {}, 600000, {}, "libfaac", 2, 44100, 128000, {}}}, // 2
    {"Apple iPhone/iTouch - (H.264,640x420)",
     {"libx264", {}, "640x420", "30", {}, 640000, {}, "libfaac", 2, 44100, 128000, OptionBlockAText}}, // 3
    {"Microsoft XBox360 - Normal HD Quality 480p - (H.264, 29.97 fps, 848x480)",
     {"libx264", "libx264-default", "848x480", "30000/1001", "16:9", 2600000, {}, "libfaac", 2, 48000, 256000, {}}}, // 4
    {"Sony PS3 - Normal HD Quality 480p - (H.264, 29.97 fps, 848x480)",
     {"libx264", {}, "848x480", "30000/1001", "16:9", 2600000, "psp", "libfaac", 2, 48000, 256000, OptionBlockBText}}, // 5
    {"Sony PS3 - Normal HD Quality 480p, Surround - (H.264, 29.97 fps, 848x480)",
     {"libx264", {}, "848x480", "30000/1001", "16:9", 2600000, "psp", "libfaac", 2, 48000, 768000, OptionBlockBText}}, // 6
    {"Sony PSP - Normal - (H.264, 29.97 fps, 368x208)",
     {"libx264", {}, "368x208", "30000/1001", "16:9", 520000, "psp", "libfaac", 2, 48000, 128000, OptionBlockBText}}, // 7
    {"Sony PSP - High Resolution - (H264, 29.97 fps, 480x272)",
     {"libx264", {}, "480x272", "30000/1001", "16:9", 720000, "psp", "libfaac", 2, 48000, 128000, OptionBlockBText}}, // 8
    {"Epson P2000/P4000 - High Quality - (MPEG4, 640x480)",
     {"mpeg4", {}, "640x480", {}, {}, 1200000, {}, "libfaac", 2, 24000, 96000, {}}}, // 9
    {"Epson P2000/P4000 - Economy Quality - (MPEG4, 320x240)",
     {"mpeg4", {}, "320x240", {}, {}, 640000, {}, "libfaac", 2, 22050, 64000, {}}}, // 10
    {"Epson P3000/P4500/P5000 - Best Quality - (MPEG4, 720x480)",
     {"mpeg4", {}, "720x480", {}, {}, 1200000, {}, "libfaac", 2, 48000, 96000, {}}}, // 11
    {"Mobile - Standard Quality - (MPEG4, 176x144, 15 fps)",
     {"mpeg4", {}, "176x144", "15", {}, 120000, {}, "libfaac", 2, 44100, 96000, {}}}, // 12
    {"Mobile - Economy Quality - (MPEG4, 128x96, 12 fps)",
     {"mpeg4", {}, "128x96", "12", {}, 56000, {}, "libfaac", 2, 22050, 56000, {}}}, // 13
    {"PC - High Quality - (MPEG4, 2500 kbps, Original Size, 25 fps)",
     {"mpeg4", {}, {}, "25", {}, 2500000, {}, "libfaac", 2, 48000, 256000, {}}}, // 14
    {"PC - Standard Quality - (MPEG4, 1200 kbps, Original Size, 25 fps)",
     {"mpeg4", {}, {}, "25", {}, 1200000, {}, "libfaac", 2, 48000, 192000, {}}}, // 15
    {"PC - Economy Quality - (MPEG4, 700 kbps, Original Size, 25 fps)",
     {"mpeg4", {}, {}, "25", {}, 700000, {}, "libfaac", 2, 48000, 128000, {}}}, // 16
    {"SanDisk Sansa View - Hight Quality - (MPEG4, 640x480; MPEG2/4 Audio, 128kbps)",
     {"mpeg4", {}, "640x480", "24", {}, 1500000, {}, "libfaac", 2, 48000, 128000, {}}}, // 17
    {"SanDisk Sansa View - Normal Quality - (MPEG4, 320x240; MPEG2/4 Audio, 96kbps)",
     {"mpeg4", {}, "320x240", "30", {}, 768000, {}, "libfaac", 2, 48000, 96000, {}}}, // 18
};

// FLV
constexpr TPresetField ColumnsFLV[] = {pfVideoCodec, pfVideoPreset, pfFrameSize, pfFrameRate, pfVideoBitrate,
    pfAudioChannels, pfAudioSampleRate, pfAudioBitrate};
// FLV has no audio codec column, so every row keeps the reset audio encoder and writes only
// channels, sample rate and audio bit rate. Rows 2 to 4 also leave VideoCodec and VideoPreset
// empty, so those keep their reset values while size, rate and video bit rate are still written.
// For example, row 2 writes 352x288 at 15 fps, 780000 for video and 64000 at 22050 Hz for audio.
// Row 4 alone writes a single audio channel.
constexpr TPresetRow PresetsFLV[] = {
    {"FLV - Best Quality - (H.264, 1200 kbps, Original; MP3, 160 kbps)",
     {"libx264", "libx264-default", {}, {}, 1200000, 2, 44100, 160000}}, // 0
    {"FLV - Normal Quality - (H.264, 920 kbps, Original size, 20 fps; MP3, 112 kbps)",
     {"libx264", "libx264-default", {}, "20", 930000, 2, 44100, 160000}}, // 1
    {"FLV - Optimal Quality - (H.263, 780 kbps, 352x288, 15 fps; MP3, 64 kbps)",
     {{}, {}, "352x288", "15", 780000, 2, 22050, 64000}}, // 2
    {"FLV - Low Quality - (H.263, 640 kbps, 320x240, 15 fps; MP3, 48 kbps)",
     {{}, {}, "320x240", "15", 640000, 2, 11025, 48000}}, // 3
    // 4: Mended: "176x144" as its text says ("276x144" stretched the picture). The text stays as it is.
    {"FLV - Least Quality - (H.263, 480 kbps, 176x144, 15 fps; MP3, 24 kbps)",
     {{}, {}, "176x144", "15", 480000, 1, 11025, 24000}}, // 4
};

// SWF
constexpr TPresetField ColumnsSWF[] = {pfFrameSize, pfFrameRate, pfVideoBitrate, pfAudioChannels,
    pfAudioSampleRate, pfAudioBitrate};
// SWF has no codec columns at all. Its six columns cover picture size, frame rate and bit rates,
// so both encoders come from the record's reset values. Rows 0 and 1 leave FrameSize empty and
// keep the source size. Row 1 writes 25 fps with a 920000 video rate, and row 3 writes 25 fps at
// 320x240. Only row 4 writes one audio channel.
constexpr TPresetRow PresetsSWF[] = {
    {"SWF - Best Quality - (H.263, Original; MP3, 160 kbps)",
     {{}, "25", 1200000, 2, 44100, 160000}}, // 0
    {"SWF - Normal Quality - (H.263, 920 kbps, Original size, 20 fps; MP3, 112 kbps)",
     {{}, "25", 920000, 2, 44100, 112000}}, // 1
    {"SWF - Optimal Quality - (H.263, 780 kbps, 352x288, 15 fps; MP3, 64 kbps)",
     {"352x288", "15", 780000, 2, 22050, 64000}}, // 2
    {"SWF - Low Quality - (H.263, 640 kbps, 320x240, 15 fps; MP3, 48 kbps)",
     {"320x240", "25", 640000, 2, 11025, 48000}}, // 3
    {"SWF - Least Quality - (H.263, 480 kbps, 176x144, 15 fps; MP3, 24 kbps)",
     {"176x144", "15", 480000, 1, 11025, 24000}}, // 4
};

// MPEG
constexpr TPresetField ColumnsMPEG[] = {pfVideoCodec, pfFrameSize, pfFrameRate, pfAspectRatio,
    pfVideoBitrate, pfVideoMinRate, pfVideoMaxRate, pfVideoBufSize, pfTargetType, pfNormType, pfAudioCodec,
    pfAudioChannels, pfAudioSampleRate, pfAudioBitrate, pfExtOptions};
// MPEG uses 15 of the 16 cell slots. One more column would need MaxPresetColumns raised, since
// ApplyPreset stops at that bound and TPresetRow holds no more cells. Rows 2, 3 and 10 to 13 leave
// VideoCodec and FrameSize empty and instead write TargetType and NormType numbers with their own
// rates. Rows 0 and 4 to 9 give equal average, minimum and maximum rates: row 4 writes 4000000
// three times with a 1835000 buffer. Row 1 sets only the average rate, and only rows 2 and 3 fill
// ExtOptions.
constexpr TPresetRow PresetsMPEG[] = {
    {"HD Video 1080p - (MPEG2, 15000 kbps, 1920x1080, 29.97 fps)",
     {"mpeg2video", "1920x1080", "30000/1001", "4:3", 15000000, 15000000, 15000000, 6881000, {}, {}, "mp2", 2, 48000, 224000}}, // 0
    {"HD Video 720p - (MPEG2, 9000 kbps, 1280x720, 29.97 fps)",
     {"mpeg2video", "1280x720", "30000/1001", "4:3", 9000000, {}, {}, {}, {}, {}, "mp2", 2, 48000, 224000}}, // 1
    // 2: Mended: the row's own audio bit rate. A target keeps its bit rates, and the DVD target's
    // 448 kbps, meant for AC-3, is more than the MPEG audio encoder that the row chooses can take.
    {"DVD NTSC compatible - (MPEG2, 4000 kbps, 720x480, 29.97 fps)",
     {{}, {}, "30000/1001", "4:3", 4000000, {}, {}, {}, 3, 2, "mp2", 2, 48000, 224000, "ab=224000"}}, // 2
    // 3: Mended: the row's own audio bit rate. A target keeps its bit rates, and the DVD target's
    // 448 kbps, meant for AC-3, is more than the MPEG audio encoder that the row chooses can take.
    {"DVD PAL compatible - (MPEG2, 4000 kbps, 720x576, 25 fps)",
     {{}, {}, "25", "4:3", 4000000, {}, {}, {}, 3, 1, "mp2", 2, 48000, 224000, "ab=224000"}}, // 3
    {"Video: MPEG1, 4000 kbps, Original size, 29.97 fps; Audio: 224 kbps",
     {"mpeg1video", {}, "30000/1001", {}, 4000000, 4000000, 4000000, 1835000, {}, {}, "mp2", 2, 44100, 224000}}, // 4
    {"Video: MPEG2, 4000 kbps, Original size, 29.97 fps; Audio: 224 kbps",
     {"mpeg2video", {}, "30000/1001", {}, 4000000, 4000000, 4000000, 1835000, {}, {}, "mp2", 2, 44100, 224000}}, // 5
    {"Creative ZEN Vision W - Best Quality - (MPEG1, 1150 kbps, 720x480, 29.97 fps)",
     {"mpeg1video", "720x480", "30000/1001", {}, 1150000, 1150000, 1150000, 527000, {}, {}, "mp2", 2, 44100, 128000}}, // 6
    {"Creative ZEN Vision - Standard Quality - (MPEG1, 860 kbps, 480x360, 29.97 fps)",
     {"mpeg1video", "720x480", "30000/1001", {}, 860000, 860000, 860000, 394000, {}, {}, "mp2", 2, 44100, 128000}}, // 7
    {"Creative ZEN Vision M - Normal Quality - (MPEG1, 780 kbps, 320x240, 29.97 fps)",
     {"mpeg1video", "320x240", "30000/1001", {}, 780000, 780000, 780000, 357000, {}, {}, "mp2", 2, 44100, 112000}}, // 8
    {"Epson P3000/P4500/P5000 - (MPEG2, 2000 kbps, 720x480, 30 fps)",
     {"mpeg1video", "720x480", "30", {}, 2000000, 2000000, 2000000, 917000, {}, {}, "mp2", 2, 44100, 192000}}, // 9
    {"SVCD NTSC compatible - (MPEG2, 2376 kbps, 480x480, 29.97 fps)",
     {{}, {}, "30000/1001", "4:3", 2376000, {}, {}, {}, 2, 2, "mp2", 2, 44100, 224000}}, // 10
    {"SVCD PAL compatible - (MPEG2, 2376 kbps, 480x576, 25 fps)",
     {{}, {}, "25", "4:3", 2376000, {}, {}, {}, 2, 1, "mp2", 2, 44100, 224000}}, // 11
    {"VCD NTSC compatible - (MPEG1, 1150 kbps, 352x240, 29.97 fps)",
     {{}, {}, "30000/1001", "4:3", 1150000, {}, {}, {}, 1, 2, "mp2", 2, 44100, 224000}}, // 12
    {"VCD PAL compatible - (MPEG1, 1150 kbps, 352x288, 25 fps)",
     {{}, {}, "25", "4:3", 1150000, {}, {}, {}, 1, 1, "mp2", 2, 44100, 224000}}, // 13
};

// RM
constexpr TPresetField ColumnsRM[] = {pfVideoCodec, pfVideoBitrate};
// RM has only two columns, so each row writes just the encoder and the video bit rate. Frame size,
// frame rate, aspect ratio and every audio field keep the values ResetOutputOptions gave them. The
// five rows differ only in bit rate, from 1024000 down to 128000.
constexpr TPresetRow PresetsRM[] = {
    {"RM - Best Quality - (1024 kbps, Original)",
     {"rv20", 1024000}}, // 0
    {"RM - Normal Quality - (750 kbps, Original)",
     {"rv20", 750000}}, // 1
    {"RM - Optimal Quality - (512 kbps, Original)",
     {"rv20", 512000}}, // 2
    {"RM - Low Quality  - (256 kbps, Original)",
     {"rv20", 256000}}, // 3
    {"RM - Least Quality  - (128 kbps, Original)",
     {"rv20", 128000}}, // 4
};

// WMV
constexpr TPresetField ColumnsWMV[] = {pfVideoCodec, pfFrameSize, pfFrameRate, pfVideoBitrate, pfAudioCodec,
    pfAudioChannels, pfAudioSampleRate, pfAudioBitrate};
// Every WMV row fills all eight of its columns. So the only fields left at their reset values are
// those WMV has no column for, such as VideoPreset, AspectRatio and ExtOptions. All rows name the
// same two encoders and differ only in size, frame rate, channels, sample rate and bit rates.
constexpr TPresetRow PresetsWMV[] = {
    {"HD Video 1080p: WMV 9, 9000 kbps; Audio: WMA Pro, 384kbps",
     {"wmv2", "1920x1080", "30000/1001", 9000000, "wmav2", 2, 48000, 384000}}, // 0
    {"HD Video 720p: WMV 9, 7000 kbps; Audio: WMA Pro, 384kbps",
     {"wmv2", "1280x720", "30000/1001", 7000000, "wmav2", 2, 48000, 384000}}, // 1
    {"Microsoft Zune - Best Quality - (1112 kbps, 320x240, 25 fps)",
     {"wmv2", "320x240", "25", 1112000, "wmav2", 2, 44100, 192000}}, // 2
    {"Microsoft Zune - Normal Quality - (568 kbps, 320x240, 25 fps)",
     {"wmv2", "320x240", "25", 568000, "wmav2", 2, 44100, 128000}}, // 3
    {"Video for Pocket PCs/PDAs",
     {"wmv2", "192x144", "20", 176000, "wmav2", 2, 32000, 48000}}, // 4
    {"Archos AV500/700; 4-series (704,604,504,404) - Highest Available Quality",
     {"wmv2", "352x288", "25", 920000, "wmav2", 2, 44100, 128000}}, // 5
    {"Archos AV500/700; 4-series (704,604,504,404) - Good Quality",
     {"wmv2", "320x240", "25", 600000, "wmav2", 2, 44100, 128000}}, // 6
    {"Archos AV500/700; 4-series (704,604,504,404) - Low Quality",
     {"wmv2", "352x288", "25", 400000, "wmav2", 2, 44100, 96000}}, // 7
    {"Creative ZEN Vision W - Highest Available Quality",
     {"wmv2", "480x272", "25", 700000, "wmav2", 2, 44100, 192000}}, // 8
    {"Creative ZEN Vision - Good Quality",
     {"wmv2", "320x240", "25", 720000, "wmav2", 2, 44100, 128000}}, // 9
    {"Creative ZEN Vision M - Normal Quality",
     {"wmv2", "320x240", "25", 480000, "wmav2", 2, 44100, 128000}}, // 10
    {"Epson Multimedia Storage Viewer P3000/P5000",
     {"wmv2", "352x288", "24", 768000, "wmav2", 2, 44100, 128000}}, // 11
    {"SanDisk Sansa View",
     {"wmv2", "320x240", "30", 768000, "wmav2", 2, 48000, 128000}}, // 12
    {"Palm Treo series",
     {"wmv2", "320x240", "25", 380000, "wmav2", 2, 44100, 128000}}, // 13
    {"HP iPaq series",
     {"wmv2", "320x240", "25", 220000, "wmav2", 2, 44100, 96000}}, // 14
    {"Windows Media Video 9 High Quality",
     {"wmv2", "320x240", "25", 2500000, "wmav2", 2, 48000, 196000}}, // 15
    {"Windows Media Video 9 Standard Quality",
     {"wmv2", "320x240", "25", 720000, "wmav2", 2, 44100, 128000}}, // 16
    {"Windows Media Video 9 Low Quality",
     {"wmv2", "320x240", "25", 480000, "wmav2", 2, 44100, 96000}}, // 17
};

// MOV
constexpr TPresetField ColumnsMOV[] = {pfVideoCodec, pfVideoPreset, pfFrameSize, pfVideoBitrate,
    pfAudioCodec, pfAudioChannels, pfAudioSampleRate, pfAudioBitrate, pfExtOptions};
// MOV has nine columns. Every row except 3 lists eight cells, so its ExtOptions cell is empty and
// that field keeps its reset value. Only row 3 fills it, with MjpegPictures. Rows 0 to 2 share
// encoder, preset and rates and differ only in FrameSize; row 0 keeps the source size. Row 9 swaps
// the MP3 encoder for ADPCM at 352000.
constexpr TPresetRow PresetsMOV[] = {
    {"Apple TV - Best Quality - (H.264, Original; MP2/4 (AAC), 320 kbps)",
     {"libx264", "libx264-default", {}, 1200000, "libfaac", 2, 48000, 320000}}, // 0
    {"Quick Time - HD Quality 480p - (H.264, 848x480; MP2/4 (AAC), 320 kbps)",
     {"libx264", "libx264-default", "848x480", 1200000, "libfaac", 2, 48000, 320000}}, // 1
    {"Quick Time - DVD Quality - (H.264, 720x576; MP2/4 (AAC), 320 kbps)",
     {"libx264", "libx264-default", "720x576", 1200000, "libfaac", 2, 48000, 320000}}, // 2
    // 3: Mended: full-range pictures, as AVI row 21.
    {"Quick Time - Photo Quality - (Photo Jpeg, Original; MP3, 256 kbps)",
     {"mjpeg", {}, {}, 16384000, "libmp3lame", 2, 44100, 256000, MjpegPictures}}, // 3
    {"Quick Time - Optimal Quality - (H.263, 352x288; MP3, 128 kbps)",
     {"h263", {}, "352x288", 6144000, "libmp3lame", 2, 44100, 128000}}, // 4
    {"Quick Time - Highest Available Quality - (MPEG4, Original; MP3, 192 kbps)",
     {"mpeg4", {}, {}, 921600, "libmp3lame", 2, 44100, 192000}}, // 5
    {"Quick Time - Standard Quality - (H.263, 176x144; MP3, 128 kbps)",
     {"h263", {}, "176x144", 4014080, "libmp3lame", 2, 44100, 128000}}, // 6
    {"Quick Time - Balanced Quality - (MPEG4, Original; MP3, 96 kbps)",
     {"mpeg4", {}, {}, 614400, "libmp3lame", 2, 44100, 96000}}, // 7
    {"Quick Time - Economy Quality - (Sorenson Video; MP3, 96 kbps)",
     {"svq1", {}, {}, 921600, "libmp3lame", 2, 44100, 96000}}, // 8
    {"Quick Time - Economy Quality - (Sorenson Video; IMA ADPCM)",
     {"svq1", {}, {}, 921600, "adpcm_ima_qt", 2, 44100, 352000}}, // 9
};

// 3GP
constexpr TPresetField Columns3GP[] = {pfVideoCodec, pfFrameSize, pfFrameRate, pfVideoBitrate, pfAudioCodec,
    pfAudioChannels, pfAudioSampleRate, pfAudioBitrate};
// Rows 0, 2, 3 and 4 leave AudioCodec empty. The record's reset audio encoder is used, while the
// row still writes one channel at 8000 Hz and a bit rate between 6700 and 12200. Only row 1 names
// an audio encoder: libfaac, mono, at 32000 Hz and 64000.
constexpr TPresetRow Presets3GP[] = {
    {"3GPP - Extended Mobile Support - (H.263, 240 kbps, 176x144, 12 fps; AMR)",
     {"h263", "176x144", "12", 240000, {}, 1, 8000, 12200}}, // 0
    {"3GPP - Mobile Highest Available Quality - (MPEG4, 104 kbps, 176x144, 15 fps; AAC)",
     {"mpeg4", "176x144", "15", 104000, "libfaac", 1, 32000, 64000}}, // 1
    {"3GPP - Mobile Standard Quality - (MPEG4, 64 kbps, 176x144, 12 fps; AMR)",
     {"mpeg4", "176x144", "12", 64000, {}, 1, 8000, 12200}}, // 2
    {"3GPP - Mobile Balanced Quality - (H.263, 140 kbps, 128x96, 10 fps; AMR)",
     {"h263", "128x96", "10", 140000, {}, 1, 8000, 10200}}, // 3
    {"3GPP - Mobile Smallest Size with Audio - (MPEG4, 44 kbps, 128x96, 10 fps; AMR)",
     {"mpeg4", "128x96", "10", 44000, {}, 1, 8000, 6700}}, // 4
};

// MKV: a copy of every stream, then constant-quality rows. Every audio track is kept as the disc
// carries it (AC-3, DTS and MPEG audio as they are; LPCM, which Matroska has no place for, as FLAC by
// the engine), in every row: a second lossy generation would only lose sound. Subtitles stay tracks
// of their own (DVD subtitle pictures), never drawn onto the video. Encoder speeds were
// measured on a 40-second PAL title on two busy cores: x265 "medium" took 38 s (its "fast" was ten
// times slower there and gave a lower SSIM), SVT-AV1 preset 8 took 23 s (preset 10: 10 s, a larger
// file and a lower SSIM), so both run at least in real time.
constexpr char X265High[] = "crf=20\r\npreset=medium";
// Like X265High, this is an ExtOptions text of lines joined by CR LF. Only crf differs, raised
// from 20 to 26, with the same encoder preset.
constexpr char X265Small[] = "crf=26\r\npreset=medium";
// The AV1 row's ExtOptions text, two lines joined by CR LF like the x265 texts.
constexpr char SvtAv1[] = "crf=32\r\npreset=8";
// The H.264 row's text adds a third line, level=41, to the crf and preset lines that the x265
// texts carry.
constexpr char X264Players[] = "crf=20\r\npreset=medium\r\nlevel=41";
// AudioBitrate is a column although every row leaves it empty. With audio copied, the field keeps
// its reset value. The ExtOptions column carries the per-encoder texts above, and row 0 leaves it
// empty.
constexpr TPresetField ColumnsMKV[] = {pfVideoCodec, pfAudioCodec, pfAudioBitrate, pfExtOptions};
// ApplyPreset applies this before any row, so every MKV preset sets SubtitleCodec to "copy". Its
// presence alone makes KeepsSubtitleTracks true for format 9.
constexpr TFieldSetting WideMKV[] = {{pfSubtitleCodec, "copy"}};
// Each row gives all four cells. Row 0 copies video and audio and writes no options. Rows 1 to 4
// re-encode only the video, and each points ExtOptions at one of the texts above, so adding an
// encoder row means adding a matching text.
constexpr TPresetRow PresetsMKV[] = {
    {"Copy: original video and sound, every track", {"copy", "copy", {}, {}}}, // 0
    {"H.265 high quality (RF 20)", {"libx265", "copy", {}, X265High}}, // 1
    {"H.265 small file (RF 26)", {"libx265", "copy", {}, X265Small}}, // 2
    {"AV1 (CRF 32)", {"libsvtav1", "copy", {}, SvtAv1}}, // 3
    {"H.264 for every player (RF 20)", {"libx264", "copy", {}, X264Players}}, // 4
};

// clang-format on

} // namespace

// Each entry's Number equals its position in the array. FindFormat indexes by position and never
// reads Number, so the two must be kept equal by hand, and a new format goes at the end to keep
// stored numbers valid. constinit makes this a static initialization, so code running during
// another unit's static initialization sees filled tables. The spans point into the arrays above,
// which last for the whole program. Only MKV has format-wide settings; every other format passes
// an empty span.
constinit const std::array<TFormatInfo, 10> VideoFormats = {{
    {fcVideo, 0, "AVI", "[AVI]", ".avi", "AVI", "OutputAVIPreset", ColumnsAVI, {}, PresetsAVI},
    {fcVideo, 1, "MP4", "[MP4]", ".mp4", "MP4", "OutputMP4Preset", ColumnsMP4, {}, PresetsMP4},
    {fcVideo, 2, "FLV", "[FLV]", ".flv", "FLV", "OutputFLVPreset", ColumnsFLV, {}, PresetsFLV},
    {fcVideo, 3, "SWF", "[SWF]", ".swf", "SWF", "OutputSWFPreset", ColumnsSWF, {}, PresetsSWF},
    {fcVideo, 4, "MPEG", "[MPEG]", ".mpg", "MPEG", "OutputMPEGPreset", ColumnsMPEG, {}, PresetsMPEG},
    {fcVideo, 5, "RM", "[RM]", ".rm", "RM", "OutputRMPreset", ColumnsRM, {}, PresetsRM},
    {fcVideo, 6, "WMV", "[WMV]", ".wmv", "WMV", "OutputWMVPreset", ColumnsWMV, {}, PresetsWMV},
    {fcVideo, 7, "MOV", "[MOV]", ".mov", "MOV", "OutputMOVPreset", ColumnsMOV, {}, PresetsMOV},
    {fcVideo, 8, "3GP", "[3GP]", ".3gp", "3GP", "Output3GPPreset", Columns3GP, {}, Presets3GP},
    {fcVideo, 9, "MKV", "[MKV]", ".mkv", "MKV", "OutputMKVPreset", ColumnsMKV, WideMKV, PresetsMKV},
}};

} // namespace formats
