// How a title's pictures were made, found from the same samples as its black borders, and what an
// MKV rip then does with them: telecined NTSC film back to its 23.976 whole pictures, interlaced
// video deinterlaced, progressive pictures left as they are, every one of them. On a DVD authored
// here: a progressive PAL title, a hard-telecined NTSC film title, an interlaced NTSC title and NTSC
// film with its pulldown flagged in the stream.

#include "DVDAddress.h"
#include "JobTestSupport.h"
#include "core/AutoCrop.h"
#include "core/ConvertJob.h"
#include "dvd/DVDPlugIn.h"
#include "runtime/FFLoad.h"
#include "support/Spawn.h"
#include "support/TestDVD.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <regex>

using namespace app;
using testsupport::ScratchDir;
using testsupport::TTestTitle;

namespace {

constexpr double kSeconds = 10;

class PictureKindDisc : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_NO_FATAL_FAILURE(testsupport::LoadMedia());
        FF.av_log_set_level(AV_LOG_ERROR);
        ASSERT_TRUE(LoadDVDPlugIn(testsupport::AppDir() + "lib", "")) << DVDPlugInLastError();
        Disc = std::make_unique<ScratchDir>();
        TTestTitle progressive, film, interlaced, flagged;
        progressive.Seconds = film.Seconds = interlaced.Seconds = flagged.Seconds = kSeconds;
        film.Pictures = TTestTitle::NtscTelecinedFilm;
        interlaced.Pictures = TTestTitle::NtscInterlaced;
        flagged.Pictures = TTestTitle::NtscFlaggedFilm;
        ASSERT_NO_FATAL_FAILURE(
            testsupport::AuthorTestDVD(Disc->Path(), {progressive, film, interlaced, flagged}));
    }
    static void TearDownTestSuite() { Disc.reset(); }

    static std::string Address(int title, bool deinterlace = false) {
        dvd::TDVDAddress a;
        a.Source = Disc->File("dvd");
        a.Title = title;
        a.AudioID = 0x80;
        a.Deinterlace = deinterlace ? -1 : 0;
        return dvd::FormatDVDAddress(a);
    }

    static std::unique_ptr<ScratchDir> Disc;
};

std::unique_ptr<ScratchDir> PictureKindDisc::Disc;

// What the ffmpeg tool finds in a file's video: the pictures counted by decoding, the stream's
// frame rate, and its interlace detector's verdicts (at the threshold at which the progressive test
// pattern reads as progressive).
struct TVideoFacts {
    int Pictures = 0;
    std::string Rate;
    int Combed = 0, Whole = 0;
};

TVideoFacts VideoFacts(const std::string& file) {
    TVideoFacts facts;
    const testsupport::TToolRun probe = testsupport::SpawnTool(
        "ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                    "stream=nb_read_frames,r_frame_rate", "-of", "default=nw=1", file});
    std::smatch m;
    if (std::regex_search(probe.Output, m, std::regex("nb_read_frames=(\\d+)")))
        facts.Pictures = std::stoi(m[1]);
    if (std::regex_search(probe.Output, m, std::regex("r_frame_rate=(\\S+)"))) facts.Rate = m[1];
    const testsupport::TToolRun idet =
        testsupport::SpawnTool("ffmpeg", {"-hide_banner", "-nostats", "-i", file, "-map", "0:v:0", "-vf",
                                          "idet=intl_thres=1.5", "-f", "null", "-"});
    if (std::regex_search(
            idet.Errors, m,
            std::regex("Single frame detection: TFF:\\s*(\\d+) BFF:\\s*(\\d+) Progressive:\\s*(\\d+)"))) {
        facts.Combed = std::stoi(m[1]) + std::stoi(m[2]);
        facts.Whole = std::stoi(m[3]);
    }
    return facts;
}

} // namespace

// One pass of samples tells each title's kind, and still finds the borders (none here).
TEST_F(PictureKindDisc, EachTitleIsToldByItsSamples) {
    struct TCase {
        int Title;
        TPictureKind Kind;
        const char* Start; // of the log line
    };
    for (const TCase& c : {TCase{1, TPictureKind::Progressive, "Pictures: progressive ("},
                           TCase{2, TPictureKind::Telecined, "Pictures: telecined film ("},
                           TCase{3, TPictureKind::Interlaced, "Pictures: interlaced ("},
                           TCase{4, TPictureKind::FlaggedFilm, "Pictures: film with pulldown flagged"}}) {
        SCOPED_TRACE(c.Title);
        const TTitleSurvey survey = SurveyTitles({Address(c.Title)});
        EXPECT_EQ(survey.Pictures.Kind, c.Kind) << survey.Pictures.Message;
        EXPECT_EQ(survey.Pictures.Message.rfind(c.Start, 0), 0u) << survey.Pictures.Message;
        EXPECT_EQ(survey.Pictures.Tally.Decoded, 7 * kKindRunPictures);
        EXPECT_TRUE(survey.Crop.Found) << survey.Crop.Message;
        EXPECT_TRUE(survey.Crop.Borders.None()) << CropText(survey.Crop.Borders);
    }
    // Too few pictures tell nothing; an unreadable input neither.
    TPictureTally few;
    few.Decoded = kFewestKindPictures - 1;
    EXPECT_EQ(ClassifyPictures(few).Kind, TPictureKind::Unknown);
    EXPECT_EQ(SurveyTitles({Disc->File("missing.mpg")}).Pictures.Kind, TPictureKind::Unknown);
}

// An MKV rip (H.264 preset) of each title: telecined film comes back as its 23.976 whole pictures
// (4 of every 5 pictures on the disc), flagged film as its pictures, each once, at 23.976,
// interlaced video as whole pictures, one per picture, and progressive pictures each as they were. A title
// whose deinterlacing was chosen is deinterlaced as chosen.
TEST_F(PictureKindDisc, AMatroskaRipRestoresFilmAndDeinterlaces) {
    struct TCase {
        int Title;
        bool Deinterlace;
        const char* Line;
        double PictureShare; // of the disc's pictures
        const char* Rate;
    };
    for (const TCase& c : {TCase{1, false, "Pictures: progressive (", 1.0, "25/1"},
                           TCase{2, false, "Pictures: telecined film (", 0.8, "24000/1001"},
                           TCase{3, false, "Pictures: interlaced (", 1.0, "30000/1001"},
                           TCase{4, false, "Pictures: film with pulldown flagged", 1.0, "24000/1001"},
                           TCase{1, true, "Pictures: deinterlaced, as chosen for the title.", 1.0, "25/1"}}) {
        SCOPED_TRACE(std::to_string(c.Title) + (c.Deinterlace ? " deinterlaced as chosen" : ""));
        ScratchDir out;
        jobtest::TRecordingView view;
        TConvertJob job(view);
        TJobRequest request;
        request.Addresses = {Address(c.Title, c.Deinterlace)};
        request.SourcePath = Disc->File("dvd");
        request.OutputFolder = out.Path();
        SetJobFormat(request, 0, 9, 4);
        const std::vector<std::string> lines = ApplyPictureChoices(request, TCropChoice{});
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], "Auto-crop: no black borders; no crop.");
        EXPECT_EQ(lines[1].rfind(c.Line, 0), 0u) << lines[1];
        ASSERT_EQ(job.Start(request), TStartResult::Started);
        ASSERT_TRUE(jobtest::WaitFor([&] { return view.RunEnds == 1; }));
        EXPECT_TRUE(view.Errors.empty());

        const std::string vob = Disc->File("dvd") + "/VIDEO_TS/VTS_0" + std::to_string(c.Title) + "_1.VOB";
        const TVideoFacts source = VideoFacts(vob);
        const TVideoFacts written = VideoFacts(job.OutputPath());
        ASSERT_GT(source.Pictures, 0);
        EXPECT_NEAR(written.Pictures, source.Pictures * c.PictureShare, 3)
            << written.Pictures << " of " << source.Pictures;
        EXPECT_EQ(written.Rate, c.Rate);
        // No combing left: the detector finds (nearly) every written picture whole.
        EXPECT_LE(written.Combed * 20, written.Combed + written.Whole)
            << written.Combed << " combed, " << written.Whole << " whole";
    }
}
