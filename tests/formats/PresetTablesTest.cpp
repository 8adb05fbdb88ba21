// The format table and the preset tables as data.

#include "PresetRecords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace formats;

namespace {

// One expected row of the format table: class and number within the class, the texts compared with
// STREQ, and how many preset rows the format holds.
struct TFormatRow {
    int Class, Number;
    const char *Name, *Label, *Extension, *BrandKey, *PresetKey;
    size_t Presets;
};

// Rows run by class, then by number, with 10, 7 and 8 rows per class, the counts the first test
// checks against FormatsOfClass.
const std::vector<TFormatRow> ExpectedFormats = {
    {0, 0, "AVI", "[AVI]", ".avi", "AVI", "OutputAVIPreset", 29},
    {0, 1, "MP4", "[MP4]", ".mp4", "MP4", "OutputMP4Preset", 19},
    {0, 2, "FLV", "[FLV]", ".flv", "FLV", "OutputFLVPreset", 5},
    {0, 3, "SWF", "[SWF]", ".swf", "SWF", "OutputSWFPreset", 5},
    {0, 4, "MPEG", "[MPEG]", ".mpg", "MPEG", "OutputMPEGPreset", 14},
    {0, 5, "RM", "[RM]", ".rm", "RM", "OutputRMPreset", 5},
    {0, 6, "WMV", "[WMV]", ".wmv", "WMV", "OutputWMVPreset", 18},
    {0, 7, "MOV", "[MOV]", ".mov", "MOV", "OutputMOVPreset", 10},
    {0, 8, "3GP", "[3GP]", ".3gp", "3GP", "Output3GPPreset", 5},
    {0, 9, "MKV", "[MKV]", ".mkv", "MKV", "OutputMKVPreset", 5}, // added after the others
    {1, 0, "iPod", "[iPod]", ".mp4", "IPOD", "OutputiPodPreset", 10},
    {1, 1, "iPhone", "[iPhone]", ".mp4", "IPHONE", "OutputiPhonePreset", 3},
    {1, 2, "AppleTV", "[AppleTV]", ".mp4", "APPLETV", "OutputAppleTVPreset", 3},
    {1, 3, "PSP", "[PSP]", ".mp4", "PSP", "OutputPSPPreset", 3},
    {1, 4, "BlackBerry", "[BlackBerry]", ".mp4", "BLACKBERRY", "OutputBlackBerryPreset", 3},
    {1, 5, "MobilePhone", "[MobilePhone]", ".mp4", "MOBILEPHONE", "OutputMobilePhonePreset", 4},
    {1, 6, "iPad", "[iPad]", ".mp4", "IPAD", "OutputiPadPreset", 3},
    {2, 0, "WAV", "[WAV]", ".wav", "WAV", "OutputWAVPreset", 5},
    {2, 1, "MP3", "[MP3]", ".mp3", "MP3", "OutputMP3Preset", 4},
    {2, 2, "WMA", "[WMA]", ".wma", "WMA", "OutputWMAPreset", 5},
    {2, 3, "OGG", "[OGG]", ".ogg", "OGG", "OutputOGGPreset", 5},
    {2, 4, "AAC", "[AAC]", ".aac", "AAC", "OutputAACPreset", 5},
    {2, 5, "M4A", "[M4A]", ".m4a", "M4A", "OutputM4APreset", 2},
    {2, 6, "FLAC", "[FLAC]", ".flac", "FLAC", "OutputFLACPreset", 9},
    {2, 7, "MP2", "[MP2]", ".mp2", "MP2", "OutputMP2Preset", 3},
};

// Splits only on "\r\n"; a bare "\n" stays inside its line. A final "\r\n" adds no empty entry
// because the loop ends once start reaches the end: "a\r\nb\r\n" gives {"a", "b"}, while
// "a\r\n\r\nb" gives {"a", "", "b"}, and empty text gives no lines.
std::vector<std::string> SplitCrLf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        // Steps past both separator characters.
        start = end + 2;
    }
    return lines;
}

} // namespace

TEST(FormatTable, EveryFormatWithNumberLabelExtensionSwitchAndPresetKey) {
    EXPECT_EQ(FormatsOfClass(0).size(), 10u);
    EXPECT_EQ(FormatsOfClass(1).size(), 7u);
    EXPECT_EQ(FormatsOfClass(2).size(), 8u);
    for (const TFormatRow& row : ExpectedFormats) {
        // Lookup by class and number must return the row itself, so the number field must agree
        // with its place.
        const TFormatInfo* f = FindFormat(row.Class, row.Number);
        ASSERT_NE(f, nullptr) << row.Name;
        EXPECT_EQ(f->Class, row.Class);
        EXPECT_EQ(f->Number, row.Number);
        EXPECT_STREQ(f->Name, row.Name);
        EXPECT_STREQ(f->Label, row.Label);
        EXPECT_STREQ(f->Extension, row.Extension);
        EXPECT_STREQ(f->BrandKey, row.BrandKey);
        EXPECT_STREQ(f->PresetKey, row.PresetKey);
        EXPECT_EQ(f->Presets.size(), row.Presets) << row.Name;
        // The extension lookup by numbers must give the same text as the format's row.
        EXPECT_EQ(FormatExtension(row.Class, row.Number), row.Extension);
    }
}

TEST(FormatTable, NumbersOutsideTheTablesHaveNoFormatExtensionOrText) {
    // One past each class's last number, a class beyond the three, negatives and 255 all find no
    // format.
    for (const auto& [c, f] :
         std::vector<std::pair<int, int>>{{0, 10}, {1, 7}, {2, 8}, {3, 0}, {-1, 0}, {0, -1}, {255, 255}}) {
        EXPECT_EQ(FindFormat(c, f), nullptr) << c << "/" << f;
        EXPECT_EQ(FormatExtension(c, f), "") << c << "/" << f;
        EXPECT_EQ(PresetText(c, f, 0), "") << c << "/" << f;
    }
    // AVI holds 29 rows, 0 to 28, so 29 is the first number past the end.
    EXPECT_EQ(PresetText(0, 0, 29), "");
    EXPECT_EQ(PresetText(0, 0, -1), "");
    EXPECT_EQ(PresetText(2, 5, 1), "Best Quality - MPEG2/4 LC: 48000 Hz, Stereo, 256 kbps");
    // Texts keep their spaces as they stand.
    EXPECT_EQ(PresetText(1, 0, 1),
              "iPod Touch High Quality (H264, 30 fps, 480x320, 2500 kbps; AAC - 160 kbps) ");
    EXPECT_EQ(PresetText(0, 5, 3), "RM - Low Quality  - (256 kbps, Original)");
}

TEST(FormatTable, EveryCellFitsItsColumn) {
    for (int c = 0; c < FormatClassCount; ++c)
        for (const TFormatInfo& f : FormatsOfClass(c)) {
            // A format may not have more columns than a preset row holds cells.
            ASSERT_LE(f.Columns.size(), MaxPresetColumns);
            for (const TFieldSetting& s : f.FormatWide)
                EXPECT_EQ(s.Value.Kind, IsNumberField(s.Field) ? TCell::Number : TCell::Text) << f.Name;
            for (size_t r = 0; r < f.Presets.size(); ++r) {
                const TPresetRow& row = f.Presets[r];
                EXPECT_NE(std::string(row.Text), "") << f.Name << " " << r;
                for (size_t k = 0; k < MaxPresetColumns; ++k) {
                    const TCell& cell = row.Cells[k];
                    // Cells past the format's own columns must stay empty; within the columns an
                    // empty cell is allowed, and a filled one must match its column's field kind.
                    if (k >= f.Columns.size()) {
                        EXPECT_EQ(cell.Kind, TCell::Empty)
                            << f.Name << " " << r << ": a cell beyond the columns";
                    } else if (cell.Kind != TCell::Empty) {
                        EXPECT_EQ(cell.Kind, IsNumberField(f.Columns[k]) ? TCell::Number : TCell::Text)
                            << f.Name << " " << r << " " << PresetFieldName(f.Columns[k]);
                    }
                }
            }
        }
}

TEST(FormatTable, TheTwoOptionBlocks) {
    // The options are compared line by line as SplitCrLf gives them.
    const std::string a = OptionBlockA;
    EXPECT_EQ(SplitCrLf(a),
              (std::vector<std::string>{"flags=+loop", "cmp=+chroma", "deblockalpha=0", "deblockbeta=0",
                                        "crf=24", "refs=1", "coder=0", "me_range=16", "subq=5",
                                        "partitions=+parti4x4+parti8x8+partp8x8", "g=250", "keyint_min=25",
                                        "level=30", "qmin=10", "qmax=51", "trellis=2", "sc_threshold=40",
                                        "i_qfactor=0.71"}));
    // Block A ends in "\r\n", which SplitCrLf drops, so the ending is checked apart from the list.
    EXPECT_TRUE(a.ends_with("i_qfactor=0.71\r\n"));
    const std::string b = OptionBlockB;
    EXPECT_EQ(SplitCrLf(b), (std::vector<std::string>{
                                "flags=+loop",     "cmp=+chroma",    "partitions=+parti4x4+partp8x8+partb8x8",
                                "me_method=umh",   "subq=5",         "trellis=1",
                                "refs=2",          "bf=1",           "coder=1",
                                "me_range=16",     "g=300",          "keyint_min=25",
                                "sc_threshold=40", "i_qfactor=0.71", "bt=64k",
                                "maxrate=4M",      "bufsize=4M",     "rc_eq='blurCplx^(1-qComp)'",
                                "qcomp=0.6",       "qmin=10",        "qmax=51",
                                "qdiff=4",         "level=21"}));
    // Block B has no terminator after its last line, unlike block A.
    EXPECT_TRUE(b.ends_with("level=21"));
}

// The Matroska presets: a copy of every stream, then constant quality; every row copies the sound
// (the engine turns LPCM into FLAC) and keeps DVD subtitles as tracks.
TEST(FormatTable, MatroskaPresetsInTheirOrder) {
    const std::vector<std::string> texts = {"Copy: original video and sound, every track",
                                            "H.265 high quality (RF 20)", "H.265 small file (RF 26)",
                                            "AV1 (CRF 32)", "H.264 for every player (RF 20)"};
    const std::vector<std::string> video = {"copy", "libx265", "libx265", "libsvtav1", "libx264"};
    const std::vector<std::string> crf = {"", "crf=20", "crf=26", "crf=32", "crf=20"};
    // Class 0, number 9 is the Matroska format, with five rows, 0 to 4.
    for (int p = 0; p < 5; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(PresetText(0, 9, p), texts[p]);
        TOutputOptions o;
        ResetOutputOptions(o);
        ApplyPreset(0, 9, p, o);
        EXPECT_FALSE(o.DisableVideo);
        EXPECT_EQ(o.VideoCodec, video[p]);
        EXPECT_EQ(o.AudioCodec, "copy");
        EXPECT_EQ(o.SubtitleCodec, "copy");
        // -1 in both bit rates stands for no bit rate set, as the rows rely on quality factors or
        // copying.
        EXPECT_EQ(o.VideoBitrate, -1); // constant quality, no bit rate
        EXPECT_EQ(o.AudioBitrate, -1);
        // Only the first option line is compared; the copy row, whose options split into no lines,
        // expects the empty string.
        EXPECT_EQ(SplitCrLf(o.ExtOptions).empty() ? "" : SplitCrLf(o.ExtOptions)[0], crf[p]);
    }
}
