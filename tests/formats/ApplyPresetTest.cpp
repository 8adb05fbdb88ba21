// What ApplyPreset writes into a reset record: one row of every format value for value, the class-wide
// and format-wide settings, numbers outside the tables and the rows worth a second look.

#include "PresetRecords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace formats;
using namespace formatstest;

// One row of every format, value for value, with every other preset field at its reset value.
TEST(ApplyPreset, OneRowOfEveryFormat) {
    // Class, Format and Preset index the preset tables. Fields lists only the values expected to
    // differ from a reset record.
    struct TCase {
        int Class, Format, Preset;
        std::map<TPresetField, TValue> Fields;
    };
    // Copies of the two option blocks, so that table entries can hold them as string values.
    const std::string A = OptionBlockA, B = OptionBlockB;
    // clang-format off
    const std::vector<TCase> cases = {
        {0, 0, 0, {{pfVideoCodec, "mpeg4"}, {pfVideoTag, "XVID"}, {pfFrameSize, "1280x720"},
                   {pfAspectRatio, "16:9"}, {pfVideoBitrate, 4500000}, {pfAudioCodec, "libmp3lame"},
                   {pfAudioChannels, 2}, {pfAudioSampleRate, 44100}, {pfAudioBitrate, 192000}}},
        {0, 0, 21, {{pfVideoCodec, "mjpeg"}, {pfFrameSize, "640x480"}, {pfVideoBitrate, 4096000},
                   {pfAudioCodec, "pcm_s16le"}, {pfAudioChannels, 2}, {pfAudioSampleRate, 44100},
                   {pfAudioBitrate, 1411000}, {pfExtOptions, "pix_fmt=yuvj420p"}}},
        {0, 1, 4, {{pfVideoCodec, "libx264"}, {pfVideoPreset, "libx264-default"}, {pfFrameSize, "848x480"},
                   {pfFrameRate, "30000/1001"}, {pfAspectRatio, "16:9"}, {pfVideoBitrate, 2600000},
                   {pfAudioCodec, "libfaac"}, {pfAudioChannels, 2}, {pfAudioSampleRate, 48000},
                   {pfAudioBitrate, 256000}}},
        {0, 2, 1, {{pfVideoCodec, "libx264"}, {pfVideoPreset, "libx264-default"}, {pfFrameRate, "20"},
                   {pfVideoBitrate, 930000}, {pfAudioChannels, 2}, {pfAudioSampleRate, 44100},
                   {pfAudioBitrate, 160000}}},
        {0, 3, 3, {{pfFrameSize, "320x240"}, {pfFrameRate, "25"}, {pfVideoBitrate, 640000}, {pfAudioChannels, 2},
                   {pfAudioSampleRate, 11025}, {pfAudioBitrate, 48000}}},
        {0, 4, 0, {{pfVideoCodec, "mpeg2video"}, {pfFrameSize, "1920x1080"}, {pfFrameRate, "30000/1001"},
                   {pfAspectRatio, "4:3"}, {pfVideoBitrate, 15000000}, {pfVideoMinRate, 15000000},
                   {pfVideoMaxRate, 15000000}, {pfVideoBufSize, 6881000}, {pfAudioCodec, "mp2"},
                   {pfAudioChannels, 2}, {pfAudioSampleRate, 48000}, {pfAudioBitrate, 224000}}},
        {0, 4, 13, {{pfFrameRate, "25"}, {pfAspectRatio, "4:3"}, {pfVideoBitrate, 1150000}, {pfTargetType, 1},
                   {pfNormType, 1}, {pfAudioCodec, "mp2"}, {pfAudioChannels, 2}, {pfAudioSampleRate, 44100},
                   {pfAudioBitrate, 224000}}},
        {0, 5, 4, {{pfVideoCodec, "rv20"}, {pfVideoBitrate, 128000}}},
        {0, 6, 15, {{pfVideoCodec, "wmv2"}, {pfFrameSize, "320x240"}, {pfFrameRate, "25"},
                   {pfVideoBitrate, 2500000}, {pfAudioCodec, "wmav2"}, {pfAudioChannels, 2},
                   {pfAudioSampleRate, 48000}, {pfAudioBitrate, 196000}}},
        {0, 7, 9, {{pfVideoCodec, "svq1"}, {pfVideoBitrate, 921600}, {pfAudioCodec, "adpcm_ima_qt"},
                   {pfAudioChannels, 2}, {pfAudioSampleRate, 44100}, {pfAudioBitrate, 352000}}},
        {0, 8, 4, {{pfVideoCodec, "mpeg4"}, {pfFrameSize, "128x96"}, {pfFrameRate, "10"}, {pfVideoBitrate, 44000},
                   {pfAudioChannels, 1}, {pfAudioSampleRate, 8000}, {pfAudioBitrate, 6700}}},
        {1, 0, 0, {{pfVideoCodec, "libx264"}, {pfAudioCodec, "libfaac"}, {pfExtOptions, A},
                   {pfFrameSize, "640x480"}, {pfFrameRate, "30"}, {pfVideoBitrate, 2500000}, {pfAudioChannels, 2},
                   {pfAudioSampleRate, 48000}, {pfAudioBitrate, 160000}}},
        {1, 1, 1, {{pfVideoCodec, "libx264"}, {pfAudioCodec, "libfaac"}, {pfExtOptions, A},
                   {pfFrameSize, "480x320"}, {pfFrameRate, "30"}, {pfVideoBitrate, 1300000}, {pfAudioChannels, 2},
                   {pfAudioSampleRate, 44100}, {pfAudioBitrate, 128000}}},
        {1, 2, 0, {{pfVideoCodec, "libx264"}, {pfAudioCodec, "libfaac"}, {pfExtOptions, A},
                   {pfFrameSize, "640x480"}, {pfFrameRate, "24"}, {pfVideoBitrate, 5000000}, {pfAudioChannels, 2},
                   {pfAudioSampleRate, 48000}, {pfAudioBitrate, 160000}}},
        {1, 3, 2, {{pfForceFormat, "psp"}, {pfAudioCodec, "libfaac"}, {pfVideoCodec, "libx264"}, {pfExtOptions, B},
                   {pfFrameSize, "368x208"}, {pfFrameRate, "15"}, {pfVideoBitrate, 500000}, {pfAudioChannels, 2},
                   {pfAudioSampleRate, 44100}, {pfAudioBitrate, 128000}}},
        {1, 4, 0, {{pfVideoCodec, "libx264"}, {pfVideoPreset, "libx264-default"}, {pfFrameSize, "640x480"},
                   {pfFrameRate, "30"}, {pfVideoBitrate, 2500000}, {pfAudioCodec, "libfaac"}, {pfAudioChannels, 2},
                   {pfAudioSampleRate, 48000}, {pfAudioBitrate, 160000}}},
        {1, 5, 3, {{pfVideoCodec, "mpeg4"}, {pfFrameSize, "128x96"}, {pfFrameRate, "10"}, {pfVideoBitrate, 119000},
                   {pfAudioCodec, "libfaac"}, {pfAudioChannels, 2}, {pfAudioSampleRate, 22050},
                   {pfAudioBitrate, 64000}}},
        {1, 6, 2, {{pfVideoCodec, "libx264"}, {pfAudioCodec, "libfaac"}, {pfExtOptions, A},
                   {pfFrameSize, "320x240"}, {pfFrameRate, "15"}, {pfVideoBitrate, 500000}, {pfAudioChannels, 2},
                   {pfAudioSampleRate, 44100}, {pfAudioBitrate, 128000}}},
        {2, 0, 2, {{pfAudioCodec, "pcm_s24le"}, {pfAudioChannels, 2}, {pfAudioSampleRate, 22050}}},
        {2, 1, 3, {{pfAudioCodec, "libmp3lame"}, {pfAudioChannels, 2}, {pfAudioSampleRate, 48000},
                   {pfAudioBitrate, 320000}}},
        {2, 2, 4, {{pfAudioCodec, "wmav2"}, {pfAudioChannels, 2}, {pfAudioSampleRate, 48000}}},
        {2, 3, 4, {{pfVideoCodec, "libtheora"}, {pfAudioCodec, "libvorbis"}, {pfAudioSampleRate, 48000},
                   {pfExtOptions, "aq=8.05"}}},
        {2, 4, 1, {{pfAudioCodec, "libfaac"}, {pfAudioChannels, 1}, {pfAudioSampleRate, 22500},
                   {pfAudioBitrate, 112000}}},
        {2, 5, 0, {{pfAudioChannels, 2}, {pfAudioSampleRate, 44100}, {pfAudioBitrate, 96000}}},
        {2, 6, 8, {{pfAudioCodec, "flac"}, {pfExtOptions, "compression_level=8"}}},
        {2, 7, 2, {{pfAudioChannels, 2}, {pfAudioSampleRate, 22050}, {pfAudioBitrate, 128000}}},
    };
    // clang-format on
    for (const TCase& c : cases)
        ExpectRecord(Applied(c.Class, c.Format, c.Preset), c.Fields,
                     FindFormat(c.Class, c.Format)->Name + std::string(" ") + std::to_string(c.Preset));
}

// ApplyPreset writes over whatever the record holds, without a reset. Only the class-wide setting
// decides DisableVideo here.
TEST(ApplyPreset, ClassWideSettingComesFirst) {
    TOutputOptions options;
    ResetOutputOptions(options);
    options.DisableVideo = true;
    // A class 0 preset clears the DisableVideo flag that was set by hand.
    ApplyPreset(0, 0, 3, options);
    EXPECT_FALSE(options.DisableVideo);
    // A class 2 preset sets DisableVideo again.
    ApplyPreset(2, 1, 0, options);
    EXPECT_TRUE(options.DisableVideo);
    // The device class has no class-wide setting.
    ApplyPreset(1, 0, 0, options);
    EXPECT_TRUE(options.DisableVideo);
    // On a reset record, a class 1 preset leaves DisableVideo false.
    EXPECT_FALSE(Applied(1, 0, 0).DisableVideo);
}

// Audio files have no video, even the OGG rows that name a video encoder.
TEST(ApplyPreset, OggRowsNameAVideoEncoderYetDisableVideo) {
    // Checks rows 0 to 4 of class 2, format 3.
    for (int p = 0; p < 5; ++p) {
        const TOutputOptions o = Applied(2, 3, p);
        EXPECT_TRUE(o.DisableVideo);
        EXPECT_EQ(o.VideoCodec, "libtheora");
        EXPECT_EQ(o.AudioCodec, "libvorbis");
    }
    // Row 0's quality option differs from row 4's "aq=8.05", so the option text comes from the
    // row.
    EXPECT_EQ(Applied(2, 3, 0).ExtOptions, "aq=4.97");
}

TEST(ApplyPreset, PresetOutsideTheListWritesClassAndFormatWideSettingsOnly) {
    // Row 10 lies past this list, yet the class-wide and format-wide values are still written.
    ExpectRecord(Applied(1, 0, 10),
                 {{pfVideoCodec, "libx264"}, {pfAudioCodec, "libfaac"}, {pfExtOptions, OptionBlockA}},
                 "iPod 10");
    // A negative row behaves the same as a row past the end.
    ExpectRecord(Applied(1, 3, -1),
                 {{pfForceFormat, "psp"},
                  {pfAudioCodec, "libfaac"},
                  {pfVideoCodec, "libx264"},
                  {pfExtOptions, OptionBlockB}},
                 "PSP -1");
    // Row 4 is outside the MP3 list, but the class-wide DisableVideo and the format-wide encoder
    // are still applied.
    EXPECT_TRUE(Applied(2, 1, 4).DisableVideo);
    ExpectRecord(Applied(2, 1, 4), {{pfAudioCodec, "libmp3lame"}}, "MP3 4");
    // A format outside the class: the class-wide setting only.
    const TOutputOptions audio = Applied(2, 8, 0);
    EXPECT_TRUE(audio.DisableVideo);
    ExpectRecord(audio, {}, "audio format 8");
    // A class outside the tables: nothing.
    TOutputOptions other = Applied(3, 0, 0);
    EXPECT_FALSE(other.DisableVideo);
    ExpectRecord(other, {}, "class 3");
}

// Rows 8 and 9 share the size, the audio values, the encoders and the options. They differ only in
// frame rate and video bit rate.
TEST(ApplyPreset, IpodRowsEightAndNine) {
    const TOutputOptions nine = Applied(1, 0, 9);
    EXPECT_EQ(nine.FrameSize, "320x240");
    EXPECT_EQ(nine.FrameRate, "15");
    EXPECT_EQ(nine.VideoBitrate, 500000);
    EXPECT_EQ(nine.AudioSampleRate, 44100);
    EXPECT_EQ(nine.AudioBitrate, 128000);
    const TOutputOptions eight = Applied(1, 0, 8);
    EXPECT_EQ(eight.FrameSize, "320x240");
    EXPECT_EQ(eight.FrameRate, "24");
    EXPECT_EQ(eight.VideoBitrate, 1000000);
    EXPECT_EQ(eight.AudioSampleRate, 44100);
    EXPECT_EQ(eight.AudioBitrate, 128000);
    for (const TOutputOptions& o : {nine, eight}) {
        EXPECT_EQ(o.VideoCodec, "libx264");
        EXPECT_EQ(o.AudioCodec, "libfaac");
        EXPECT_EQ(o.ExtOptions, OptionBlockA);
        EXPECT_EQ(o.AudioChannels, 2);
    }
}

// This row sets TargetType and NormType in place of an encoder and a size, while still giving a
// frame rate and bit rates. Row 11 sets different target and norm values.
TEST(ApplyPreset, MpegRowTwoSetsTargetAndNormAndNoEncoderOrSize) {
    const TOutputOptions o = Applied(0, 4, 2);
    EXPECT_EQ(o.TargetType, 3);
    EXPECT_EQ(o.NormType, 2);
    EXPECT_EQ(o.VideoCodec, "");
    EXPECT_EQ(o.FrameSize, "");
    EXPECT_EQ(o.FrameRate, "30000/1001");
    EXPECT_EQ(o.VideoBitrate, 4000000);
    EXPECT_EQ(o.AudioCodec, "mp2");
    const TOutputOptions svcd = Applied(0, 4, 11);
    EXPECT_EQ(svcd.TargetType, 2);
    EXPECT_EQ(svcd.NormType, 1);
}

TEST(ApplyPreset, Mp4RowsFiveToEightForcePspAndKeepTheMp4Extension) {
    // Checks all 19 rows. Rows 5 to 8 get "psp" and OptionBlockB, rows 0, 1 and 3 get
    // OptionBlockA, and every other row gets no option text.
    for (int p = 0; p < 19; ++p) {
        const TOutputOptions o = Applied(0, 1, p);
        EXPECT_EQ(o.ForceFormat, p >= 5 && p <= 8 ? "psp" : "") << p;
        EXPECT_EQ(o.ExtOptions, p >= 5 && p <= 8     ? OptionBlockB
                                : (p <= 1 || p == 3) ? OptionBlockA
                                                     : "")
            << p;
    }
    // Forcing the PSP format does not change the file extension.
    EXPECT_EQ(FormatExtension(0, 1), ".mp4");
}

// Rows whose values broke them are mended; their texts stay.
TEST(ApplyPreset, MendedRows) {
    // The row's sample rate is 48000, matching its text.
    EXPECT_EQ(Applied(2, 5, 1).AudioSampleRate, 48000);
    EXPECT_EQ(PresetText(2, 5, 1), "Best Quality - MPEG2/4 LC: 48000 Hz, Stereo, 256 kbps");
    // The row's sample rate is 44100, as its CD-quality text implies.
    EXPECT_EQ(Applied(2, 0, 4).AudioSampleRate, 44100);
    EXPECT_EQ(PresetText(2, 0, 4), "Uncompressed (CD Audio Quality)");
    // The row's frame size is 176x144, matching its text.
    EXPECT_EQ(Applied(0, 2, 4).FrameSize, "176x144");
    EXPECT_EQ(PresetText(0, 2, 4), "FLV - Least Quality - (H.263, 480 kbps, 176x144, 15 fps; MP3, 24 kbps)");
    // The DVD rows bring their own audio bit rate past the target, which keeps its AC-3 rate.
    for (int p : {2, 3}) {
        const TOutputOptions o = Applied(0, 4, p);
        EXPECT_EQ(o.AudioBitrate, 224000);
        EXPECT_EQ(o.ExtOptions, "ab=224000");
    }
    // The Motion JPEG rows ask for full-range pictures.
    EXPECT_EQ(Applied(0, 0, 21).ExtOptions, "pix_fmt=yuvj420p");
    EXPECT_EQ(Applied(0, 7, 3).ExtOptions, "pix_fmt=yuvj420p");
    // No other row of those tables has option text.
    for (int p = 0; p < 29; ++p)
        EXPECT_EQ(Applied(0, 0, p).ExtOptions, p == 21 ? "pix_fmt=yuvj420p" : "") << "AVI " << p;
    for (int p = 0; p < 14; ++p)
        EXPECT_EQ(Applied(0, 4, p).ExtOptions, p == 2 || p == 3 ? "ab=224000" : "") << "MPEG " << p;
}

// Where a text and its row differ otherwise, the row holds.
TEST(ApplyPreset, RowsThatDifferFromTheirTextKeepTheirValues) {
    // Each of these rows keeps its table value even where its text says otherwise.
    EXPECT_EQ(Applied(0, 0, 10).VideoBitrate, 460000);
    EXPECT_EQ(Applied(1, 1, 1).FrameRate, "30");
    EXPECT_EQ(Applied(1, 2, 0).FrameSize, "640x480");
    EXPECT_EQ(Applied(0, 4, 7).FrameSize, "720x480");
    EXPECT_EQ(Applied(0, 3, 3).FrameRate, "25");
}

// Rows that name no encoder leave the container's default.
TEST(ApplyPreset, RowsWithoutAnEncoderKeepTheContainerDefault) {
    // An empty encoder name leaves the choice to the container.
    for (int p = 0; p < 2; ++p)
        EXPECT_EQ(Applied(2, 5, p).AudioCodec, "") << "M4A " << p;
    for (int p = 0; p < 3; ++p)
        EXPECT_EQ(Applied(2, 7, p).AudioCodec, "") << "MP2 " << p;
    for (int p = 0; p < 5; ++p) {
        EXPECT_EQ(Applied(0, 5, p).AudioCodec, "") << "RM " << p;
        EXPECT_EQ(Applied(0, 3, p).VideoCodec, "") << "SWF " << p;
        EXPECT_EQ(Applied(0, 3, p).AudioCodec, "") << "SWF " << p;
        // Among the 3GP rows, only row 1 names an audio encoder.
        EXPECT_EQ(Applied(0, 8, p).AudioCodec, p == 1 ? "libfaac" : "") << "3GP " << p;
    }
    for (int p = 2; p < 5; ++p)
        EXPECT_EQ(Applied(0, 2, p).VideoCodec, "") << "FLV " << p;
}
