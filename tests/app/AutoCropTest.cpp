// Black borders found over a whole title on a DVD authored here, and the crop of an MKV rip.

#include "core/AutoCrop.h"
#include "DVDAddress.h"
#include "JobTestSupport.h"
#include "core/ConvertJob.h"
#include "core/globals.h"
#include "dvd/DVDPlugIn.h"
#include "runtime/FFLoad.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

using namespace app;
using testsupport::ScratchDir;

TEST(CropChoice, TextsAreReadOrRefused) {
    // A nullopt expected value marks a refusal. Refusals here include a negative field, 63, 4098,
    // a space at either end, "Auto", an empty field, and three or five fields.
    const std::vector<std::pair<std::string, std::optional<TCropChoice>>> cases = {
        {"auto", TCropChoice{TCropChoice::Auto, {}}},
        {"none", TCropChoice{TCropChoice::Off, {}}},
        {"64:62:0:2", TCropChoice{TCropChoice::Fixed, {64, 62, 0, 2}}},
        {"0:0:0:0", TCropChoice{TCropChoice::Fixed, {}}},
        {"", {}},
        {"64:64:0", {}},
        {"64:64:0:0:0", {}},
        {"-2:0:0:0", {}},
        {"63:0:0:0", {}},
        {"a:b:c:d", {}},
        {" 2:0:0:0", {}},
        {"2:0:0:0 ", {}},
        {"4098:0:0:0", {}},
        {"Auto", {}},
        {"64::0:0", {}},
    };
    for (const auto& [text, expected] : cases) {
        TCropChoice choice;
        // A refused parse must leave the choice untouched; 99 shows whether it was written.
        choice.Borders.Top = 99; // left alone on a refusal
        EXPECT_EQ(ParseCropChoice(text, choice), expected.has_value()) << text;
        if (expected) {
            EXPECT_EQ(choice.Mode, expected->Mode) << text;
            EXPECT_EQ(choice.Borders, expected->Borders) << text;
        } else {
            EXPECT_EQ(choice.Borders.Top, 99) << text;
        }
    }
    // Top 64, bottom 62, left 0, right 2 gives width iw-(0+2), height ih-(64+62)=ih-126, x offset
    // 0 and y offset 64. Zero borders give no filter.
    EXPECT_EQ(CropFilter({64, 62, 0, 2}), "crop=iw-2:ih-126:0:64");
    EXPECT_EQ(CropFilter({}), "");
}

TEST(CropChoice, OnlyTheMatroskaPresetsThatEncodeCrop) {
    // With 0 and 9, presets 1 to 4 crop and preset 0 does not. The 0,0 and 0,1 formats never crop.
    EXPECT_FALSE(CropsPictures(0, 9, 0)); // a copy keeps the pictures
    for (int preset = 1; preset <= 4; ++preset)
        EXPECT_TRUE(CropsPictures(0, 9, preset)) << preset;
    EXPECT_FALSE(CropsPictures(0, 0, 1)); // AVI
    EXPECT_FALSE(CropsPictures(0, 1, 0)); // MP4
}

namespace {

// A PAL 16:9 disc of three short titles: letterboxed (64 black lines above and below the
// picture), full frame, and letterboxed for its first half only.
class AutoCropDisc : public ::testing::Test {
protected:
    // Builds the disc once for the whole suite: media libraries, the DVD plug-in, three MPEG files
    // from ffmpeg, then a dvdauthor run.
    static void SetUpTestSuite() {
        ASSERT_NO_FATAL_FAILURE(testsupport::LoadMedia());
        FF.av_log_set_level(AV_LOG_ERROR);
        ASSERT_TRUE(LoadDVDPlugIn(testsupport::AppDir() + "lib", "")) << DVDPlugInLastError();
        Disc = std::make_unique<ScratchDir>();
        // A 720x448 picture padded into 720x576 at y 64 leaves 64 black lines above and
        // 576-448-64=64 below. Each title runs 3 seconds at 25 frames per second.
        const std::string letterbox = "testsrc2=size=720x448:rate=25:duration=3,pad=720:576:0:64";
        const std::string full = "testsrc2=size=720x576:rate=25:duration=3";
        const std::pair<const char*, std::string> titles[] = {
            {"letterbox.mpg", letterbox},
            {"full.mpg", full},
            {"changing.mpg", letterbox + "[a];" + full + "[b];[a][b]concat=n=2:v=1"},
        };
        for (const auto& [name, graph] : titles)
            testsupport::RunFFmpeg(
                {"-filter_complex", graph, "-an", "-target", "pal-dvd", "-aspect", "16:9", Disc->File(name)});
        std::ofstream xml(Disc->File("dvd.xml"));
        // One pgc per file, in the order of titles, makes title 1 letterboxed, title 2 full frame
        // and title 3 changing.
        xml << "<dvdauthor dest=\"" << Disc->File("dvd")
            << "\"><vmgm><menus><video format=\"pal\"/></menus></vmgm><titleset><titles>"
            << "<video format=\"pal\" aspect=\"16:9\" widescreen=\"nopanscan\"/>";
        for (const auto& [name, graph] : titles)
            xml << "<pgc><vob file=\"" << Disc->File(name) << "\"/></pgc>";
        xml << "</titles></titleset></dvdauthor>\n";
        xml.close();
        std::string errors;
        // The tool's error output is shown if dvdauthor fails.
        ASSERT_EQ(testsupport::RunTool("dvdauthor", {"-x", Disc->File("dvd.xml")}, &errors), 0) << errors;
    }
    static void TearDownTestSuite() { Disc.reset(); }

    static std::string Address(int title) {
        dvd::TDVDAddress a;
        a.Source = Disc->File("dvd");
        a.Title = title;
        return dvd::FormatDVDAddress(a);
    }

    // Shared by every test of the suite and freed in TearDownTestSuite.
    static std::unique_ptr<ScratchDir> Disc;
};

std::unique_ptr<ScratchDir> AutoCropDisc::Disc;

// "width height sar" of a file's video stream.
std::string VideoShape(const std::string& file) {
    // Prints bare values one per line; simplified() joins them with single spaces, as in "720 448
    // 64:45". The wait lasts up to 60 seconds.
    QProcess p;
    p.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                        "stream=width,height,sample_aspect_ratio", "-of", "default=nw=1:nk=1",
                        QString::fromStdString(file)});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).simplified().toStdString();
}

} // namespace

TEST_F(AutoCropDisc, BordersAreFoundOnlyWhereEverySampleHasThem) {
    const TCropDetection letterboxed = DetectCrop({Address(1)});
    EXPECT_TRUE(letterboxed.Found) << letterboxed.Message;
    EXPECT_EQ(letterboxed.Borders, (TCropBorders{64, 64, 0, 0})) << CropText(letterboxed.Borders);
    // 576 lines minus 64 and 64 gives 448.
    EXPECT_EQ(letterboxed.Message, "Auto-crop: 720x576 cut to 720x448 (top 64, bottom 64, left 0, right 0).");

    const TCropDetection full = DetectCrop({Address(2)});
    EXPECT_TRUE(full.Found) << full.Message;
    EXPECT_TRUE(full.Borders.None()) << CropText(full.Borders);
    EXPECT_EQ(full.Message, "Auto-crop: no black borders; no crop.");

    // Borders that come and go within the title, or differ between joined titles: no crop.
    for (const std::vector<std::string>& inputs :
         {std::vector{Address(3)}, std::vector{Address(1), Address(2)}}) {
        // Both a single title whose borders change and two joined titles that differ must refuse.
        const TCropDetection changing = DetectCrop(inputs);
        EXPECT_FALSE(changing.Found) << changing.Message;
        EXPECT_TRUE(changing.Borders.None());
        EXPECT_EQ(changing.Message, "Auto-crop: the black borders change within the title; no crop.");
    }
    // A file that is not there gives no detection.
    EXPECT_FALSE(DetectCrop({Disc->File("missing.mpg")}).Found);
}

// An H.264 MKV rip of the letterboxed title is cropped and keeps its pixels' shape (so the
// picture still shows at its true aspect); the full-frame title's preset is left as it was.
TEST_F(AutoCropDisc, AMatroskaRipIsCroppedOnlyWhereThereAreBorders) {
    ScratchDir out;
    jobtest::TRecordingView view;
    TConvertJob job(view);
    TJobRequest request;
    request.Addresses = {Address(1)};
    request.SourcePath = Disc->File("dvd");
    request.OutputFolder = out.Path();
    // Format 0,9 with preset 4 is one that CropsPictures reports as cropping.
    SetJobFormat(request, 0, 9, 4);
    // A value-initialised choice detects borders, as "auto" does.
    EXPECT_EQ(ApplyCrop(request, TCropChoice{}),
              "Auto-crop: 720x576 cut to 720x448 (top 64, bottom 64, left 0, right 0).");
    ASSERT_EQ(job.Start(request), TStartResult::Started);
    ASSERT_TRUE(jobtest::WaitFor([&] { return view.RunEnds == 1; }));
    EXPECT_TRUE(view.Errors.empty());
    // A sample aspect of 64:45 displays 720 pixels as 720*64/45 = 1024. The cropped 1024x448
    // picture keeps the 16:9 pixel shape of the uncropped 1024x576.
    EXPECT_EQ(VideoShape(job.OutputPath()), "720 448 64:45");

    TJobRequest fullFrame;
    fullFrame.Addresses = {Address(2)};
    SetJobFormat(fullFrame, 0, 9, 4);
    EXPECT_EQ(ApplyCrop(fullFrame, TCropChoice{}), "Auto-crop: no black borders; no crop.");
    TOutputOptions options;
    ResetOutputOptions(options);
    fullFrame.ApplyPreset(options);
    // Without borders the preset gets no crop filter.
    EXPECT_EQ(options.VideoFilters, "");

    // A crop given is taken as it is; none leaves the preset alone.
    TJobRequest fixed = fullFrame;
    // Borders 8,8,16,16 give width iw-32 (left plus right), height ih-16 (top plus bottom), x 16
    // and y 8.
    EXPECT_EQ(ApplyCrop(fixed, TCropChoice{TCropChoice::Fixed, {8, 8, 16, 16}}),
              "Crop: 8:8:16:16 (top:bottom:left:right).");
    ResetOutputOptions(options);
    fixed.ApplyPreset(options);
    EXPECT_EQ(options.VideoFilters, "crop=iw-32:ih-16:16:8");
    // Turning the crop off yields no message.
    EXPECT_EQ(ApplyCrop(fullFrame, TCropChoice{TCropChoice::Off, {}}), "");
}
