/*
 * Tests the conversion job end to end. It covers the output-naming helpers, the progress figures
 * built from one encoder report, full runs of TConvertJob on the sample DVD folder, and the
 * rewriting of addresses by KeepChosenTracks. In the JobRun fixture, SetUp loads the media
 * libraries and the DVD plug-in and resets the shared GlobalVars. Request and Address then build
 * job requests from the sample manifest. Each run test starts a job that reports to a
 * TRecordingView, waits until the view has counted one run end, then probes the written file.
 */
#include "JobTestSupport.h"

#include "DVDAddress.h"
#include "core/ConvertJob.h"
#include "core/UtilFuncs.h"
#include "core/globals.h"
#include "dvd/DVDPlugIn.h"
#include "encoder/FFEncode.h"
#include "runtime/FFLoad.h"
#include "support/SampleManifest.h"

#include <QFileInfo>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

using namespace app;
using jobtest::TRecordingView;
using jobtest::WaitFor;
using testsupport::ScratchDir;

namespace {

// Writes one byte so the name counts as taken; only the file's existence matters to the naming
// helpers.
void Touch(const std::string& file) {
    std::ofstream(file) << "x";
}

// --- naming ---

TEST(OutputNaming, FileNamesFollowTheSource) {
    ScratchDir dir;
    const std::string out = dir.File("out/");
    // The output folder is made first so the check for taken names looks in a real, empty folder.
    QDir().mkpath(QString::fromStdString(out));
    struct TCase {
        const char* label;
        const char* ext;
        const char* expected;
    } cases[] = {
        {"MY:MOVIE?", ".avi", "MY_MOVIE_.avi"}, // colon and question mark become "_"
        {"A\\B/C*D\"E<F>G|H", ".mp4", "A_B_C_D_E_F_G_H.mp4"},
        {"PART.ONE", ".avi", "PART.avi"},     // the text from the last "." is the old extension
        {"", ".avi", "Local_DVD.avi"},        // no label: not a hidden ".avi"
        {".HIDDEN", ".avi", "Local_DVD.avi"}, // a name that would start with "."
        {"MOVIE", "", "MOVIE"},               // an empty extension removes it
    };
    // Gives each case its own image file (disc0.iso, disc1.iso, ...) so no case reads another
    // case's label.
    int n = 0;
    for (const TCase& c : cases) {
        const std::string image =
            jobtest::MakeLabelledImage(dir, "disc" + std::to_string(n++) + ".iso", c.label);
        // Streaming the label into the failure message tells which case failed.
        EXPECT_EQ(OutputFileName(image, c.ext, out), c.expected) << "label \"" << c.label << "\"";
    }
}

// Taken names are counted up from (1), and each extension is checked on its own: MOVIE.mp4 is
// still free while MOVIE.avi and MOVIE(1).avi exist.
TEST(OutputNaming, TakenNamesAreNumbered) {
    ScratchDir dir;
    const std::string image = jobtest::MakeLabelledImage(dir, "movie.iso", "MOVIE");
    const std::string out = dir.File("out/");
    QDir().mkpath(QString::fromStdString(out));
    EXPECT_EQ(OutputFileName(image, ".avi", out), "MOVIE.avi");
    Touch(out + "MOVIE.avi");
    EXPECT_EQ(OutputFileName(image, ".avi", out), "MOVIE(1).avi");
    Touch(out + "MOVIE(1).avi");
    EXPECT_EQ(OutputFileName(image, ".avi", out), "MOVIE(2).avi");
    EXPECT_EQ(OutputFileName(image, ".mp4", out), "MOVIE.mp4");
}

// A folder holding VIDEO_TS is no image, so no label is read and the fallback name is used,
// numbered like any other.
TEST(OutputNaming, AFolderOrAnUnreadableSourceGivesLocalDVD) {
    ScratchDir dir;
    const std::string out = dir.File("out/");
    QDir().mkpath(QString::fromStdString(out));
    QDir().mkpath(QString::fromStdString(dir.File("DVD/VIDEO_TS")));
    EXPECT_EQ(OutputFileName(dir.File("DVD/"), ".avi", out), "Local_DVD.avi");
    Touch(out + "Local_DVD.avi");
    EXPECT_EQ(OutputFileName(dir.File("DVD/"), ".avi", out), "Local_DVD(1).avi");
    // A file that is no disc image and a path that is gone have no label either.
    Touch(dir.File("notes.txt"));
    EXPECT_EQ(OutputFileName(dir.File("notes.txt"), ".mp3", out), "Local_DVD.mp3");
    EXPECT_EQ(OutputFileName(dir.File("gone.iso"), ".mp3", out), "Local_DVD.mp3");
}

// The number goes in front of the last extension only: "a.b.avi" becomes "a.b(1).avi", and a name
// without one gets it at the end.
TEST(OutputNaming, UniqueFileNameAppendsTheNumberBeforeTheExtension) {
    ScratchDir dir;
    Touch(dir.File("a.b.avi"));
    EXPECT_EQ(UniqueFileName("a.b.avi", dir.Path()), "a.b(1).avi");
    Touch(dir.File("noext"));
    EXPECT_EQ(UniqueFileName("noext", dir.Path()), "noext(1)");
    EXPECT_EQ(UniqueFileName("free.avi", dir.Path()), "free.avi");
    EXPECT_EQ(ReplaceInvalidChars("a:b?c", "-"), "a-b-c");
    EXPECT_EQ(NameWithoutExtension("x.y.z"), "x.y");
    EXPECT_EQ(ChangeFileExt("x", ".avi"), "x.avi");
}

// --- progress figures ---

TEST(ProgressFigures, AReportGivesEveryFigure) {
    TProgressInfo p;
    p.FPS = 31;
    // The durations are in microseconds: 3725.999 s times 1,000,000 gives this value, and the
    // shown time truncates to 01:02:05 instead of rounding up.
    p.CurrentDuration = 3725999000LL; // 1 h 2 min 5.999 s
    // The total is four times the part written, so the gauge is 1/4, that is 25.
    p.TotalDuration = 4 * p.CurrentDuration;
    // 3.5 times 1,048,576 bytes, shown as "3.50 MB" with two decimals.
    p.CurrentSize = 3 * 1048576 + 524288;
    const double start = 45000.0;
    // Times are fractions of a day, so 10/86400 is ten seconds. At 25% after 10 s the estimate is
    // 40 s in all and 30 s left.
    const double now = start + 10.0 / 86400; // ten seconds later
    const TProgressFigures f = ComputeProgressFigures(p, start, now);
    EXPECT_EQ(f.Gauge, 25);
    EXPECT_EQ(f.FPS, "31 FPS");
    EXPECT_EQ(f.Time, "01:02:05");
    EXPECT_EQ(f.Size, "3.50 MB");
    EXPECT_EQ(f.Elapsed, "0:00:10");
    EXPECT_EQ(f.Estimated, "0:00:40");
    EXPECT_EQ(f.TimeLeft, "0:00:30");
}

TEST(ProgressFigures, TheFirstReportLeavesGaugeAndEstimatesAlone) {
    TProgressInfo p; // nothing written yet, total unknown
    p.TotalDuration = 0;
    // With a total of 0 there is no share to show, and with nothing written there is no rate to
    // extrapolate from, so these optionals stay empty.
    const TProgressFigures f = ComputeProgressFigures(p, 45000.0, 45000.0 + 1.0 / 86400);
    EXPECT_FALSE(f.Gauge);
    EXPECT_FALSE(f.Estimated);
    EXPECT_FALSE(f.TimeLeft);
    EXPECT_EQ(f.FPS, "0 FPS");
    EXPECT_EQ(f.Size, "0.00 MB");
    EXPECT_EQ(f.Elapsed, "0:00:01");
    // Known total but nothing written yet: the gauge moves to 0, the estimates stay.
    p.TotalDuration = 1000000;
    // Zero written out of a known total still gives a gauge of 0, but no estimate can be drawn
    // from zero progress.
    const TProgressFigures g = ComputeProgressFigures(p, 45000.0, 45000.0);
    EXPECT_EQ(g.Gauge, 0);
    EXPECT_FALSE(g.Estimated);
    // An audio-only run reports no frame rate.
    p.FPS = -1;
    EXPECT_EQ(ComputeProgressFigures(p, 45000.0, 45000.0).FPS, "...");
}

TEST(ProgressFigures, TimesOfADayOrMoreWrap) {
    // The argument is a fraction of a day: 0.5 is noon. Whole days are dropped, so 1 + 1/24 shows
    // as one o'clock, with no leading zero on the hour.
    EXPECT_EQ(TimeOfDayText(0.5), "12:00:00");
    EXPECT_EQ(TimeOfDayText(1.0 + 1.0 / 24), "1:00:00");
}

// --- runs ---

class JobRun : public ::testing::Test {
protected:
    void SetUp() override {
        // The libraries must be loaded before FF.av_log_set_level is called through them; a fatal
        // failure there ends the setup.
        ASSERT_NO_FATAL_FAILURE(testsupport::LoadMedia());
        FF.av_log_set_level(AV_LOG_ERROR);
        // The failure message carries the plug-in's own error text.
        ASSERT_TRUE(LoadDVDPlugIn(testsupport::AppDir() + "lib", "")) << DVDPlugInLastError();
        // Reset so settings and ConvertStartTime left by an earlier test do not carry over.
        GlobalVars = TGlobalVars{};
    }

    static std::string Address(int title, int from = 1, int to = 0) {
        // Titles are numbered from 1 and the manifest from 0. A "to" of 0 means through the
        // title's last chapter, and the audio ID is the title's first listed stream, or 0 when it
        // has none. For example, Address(1, 3, 3) gives only chapter 3 of title 1.
        const testsupport::TManifestTitle& t = testsupport::SampleManifest().Titles.at(title - 1);
        dvd::TDVDAddress a;
        a.Source = testsupport::SampleDVDFolder();
        a.Title = title;
        a.FromChapter = from;
        a.ToChapter = to > 0 ? to : static_cast<int>(t.ChapterLengths.size());
        a.AudioID = t.Audio.empty() ? 0 : t.Audio[0].ID;
        return dvd::FormatDVDAddress(a);
    }

    // Small MPEG-4 video and MP2 sound in an AVI file: quick to write.
    TJobRequest Request(std::vector<std::string> addresses) const {
        TJobRequest r;
        r.Addresses = std::move(addresses);
        r.SourcePath = testsupport::SampleDVDFolder();
        // The "rips" folder does not exist yet; Start makes it, as the output path checks below
        // show.
        r.OutputFolder = out.Path() + "rips";
        r.Extension = ".avi";
        // Applied to the job's output options, this sets a small frame size and common codecs.
        r.ApplyPreset = [](TOutputOptions& o) {
            o.VideoCodec = "mpeg4";
            o.FrameSize = "176x144";
            o.AudioCodec = "mp2";
            o.AudioChannels = 2;
            o.AudioSampleRate = 48000;
        };
        return r;
    }

    bool LineLogged(const std::string& line) const {
        // Only a whole-line match counts.
        return std::find(view.Lines.begin(), view.Lines.end(), line) != view.Lines.end();
    }

    // Scratch folder that receives the output of each run.
    ScratchDir out;
    // Records what the job reports: log lines, gauge values, progress figures, errors and run
    // ends.
    TRecordingView view;
};

TEST_F(JobRun, OneTitleBecomesOneFileNamedAfterTheFolder) {
    TConvertJob job(view);
    ASSERT_EQ(job.Start(Request({Address(2)})), TStartResult::Started);
    EXPECT_TRUE(job.Running());
    // The source is a folder with no label, so the file is named Local_DVD.
    EXPECT_EQ(job.OutputPath(), out.Path() + "rips/Local_DVD.avi");
    EXPECT_TRUE(LineLogged("***Can do convert."));
    // The start time is kept in days, so any present clock gives well above 40000, while an unset
    // value of 0 fails.
    EXPECT_GT(GlobalVars.ConvertStartTime, 40000.0);
    ASSERT_TRUE(WaitFor([&] { return view.RunEnds == 1; }));
    EXPECT_FALSE(job.Running());
    EXPECT_TRUE(view.Errors.empty());
    ASSERT_FALSE(view.Gauges.empty());
    // The gauge starts at 0 and the end of the task fills it to 100.
    EXPECT_EQ(view.Gauges.front(), 0);
    EXPECT_EQ(view.Gauges.back(), 100);
    const jobtest::TProbe probe = jobtest::Probe(job.OutputPath());
    ASSERT_TRUE(probe.Ok);
    // The written file must last as long as the title in the manifest, within 0.3 s.
    EXPECT_NEAR(probe.Duration, testsupport::SampleManifest().Titles[1].Length, 0.3);
    EXPECT_TRUE(jobtest::DecodesCleanly(job.OutputPath()));
}

TEST_F(JobRun, ThreeTitlesAreJoinedIntoOneFile) {
    const auto& titles = testsupport::SampleManifest().Titles;
    TConvertJob job(view);
    // Title 1's first chapter, title 2 and title 1's last chapter, in this order.
    ASSERT_EQ(job.Start(Request({Address(1, 1, 1), Address(2), Address(1, 3, 3)})), TStartResult::Started);
    // All three addresses become the input files of a single encoder task, not three tasks.
    ASSERT_EQ(job.Encoder().TaskCount(), 1);
    EXPECT_EQ(job.Encoder().Task(0)->InputFileCount(), 3);
    ASSERT_TRUE(WaitFor([&] { return view.RunEnds == 1; }));
    EXPECT_TRUE(view.Errors.empty());
    QDir rips(QString::fromStdString(out.Path() + "rips"));
    EXPECT_EQ(rips.entryList(QDir::Files), QStringList{"Local_DVD.avi"});
    // The expected length is the sum of the three parts; the wider tolerance allows for the two
    // joins.
    const double expected =
        titles[0].ChapterLengths.front() + titles[1].Length + titles[0].ChapterLengths.back();
    EXPECT_NEAR(jobtest::Probe(job.OutputPath()).Duration, expected, 0.4);
}

TEST_F(JobRun, AnInputThatCannotBeOpenedStartsNothing) {
    TConvertJob job(view);
    TJobRequest r = Request({Address(2), Address(2)});
    // The folder named here does not exist under the scratch folder, so opening the second input
    // fails.
    r.Addresses[1] = "opendvd:" + out.Path() +
                     "no-such-disc/|Title=1,FromChapter=1,ToChapter=1,AudioID=0,"
                     "SubtitleID=0,AudioChannels=2,Deinterlace=0";
    EXPECT_EQ(job.Start(r), TStartResult::OpenError);
    EXPECT_FALSE(job.Running());
    const auto error = std::find_if(view.Lines.begin(), view.Lines.end(), [](const std::string& l) {
        return l.rfind("***File open error: ", 0) == 0;
    });
    ASSERT_NE(error, view.Lines.end());
    EXPECT_GT(error->size(), std::string("***File open error: ").size()); // the reason follows
    EXPECT_FALSE(LineLogged("***Can do convert."));
    // Every input is opened before any output is made, so no encoder work begins and the folder
    // stays empty.
    EXPECT_FALSE(job.Encoder().Working());
    EXPECT_TRUE(QDir(QString::fromStdString(out.Path() + "rips")).entryList(QDir::Files).isEmpty());

    // The first input alone failing gives the same line.
    view.Lines.clear();
    // The right-hand side is built before the assignment, so the failing address is copied into
    // the new one-element list.
    r.Addresses = {r.Addresses[1]};
    EXPECT_EQ(job.Start(r), TStartResult::OpenError);
    EXPECT_EQ(std::count_if(view.Lines.begin(), view.Lines.end(),
                            [](const std::string& l) { return l.rfind("***File open error: ", 0) == 0; }),
              1);
}

TEST_F(JobRun, AnOutputThatCannotBeMadeStartsNothing) {
    TConvertJob job(view);
    TJobRequest r = Request({Address(2)});
    // An encoder name the libraries do not know makes the output fail after the task was added.
    r.ApplyPreset = [](TOutputOptions& o) { o.VideoCodec = "no-such-encoder"; };
    EXPECT_EQ(job.Start(r), TStartResult::OutputError);
    const auto error = std::find_if(view.Lines.begin(), view.Lines.end(), [](const std::string& l) {
        return l.rfind("***Cannot do convert, error: ", 0) == 0;
    });
    ASSERT_NE(error, view.Lines.end());
    EXPECT_FALSE(LineLogged("***Can do convert."));
    EXPECT_EQ(job.Encoder().TaskCount(), 0); // the task was removed
    EXPECT_FALSE(job.Running());
    EXPECT_TRUE(QDir(QString::fromStdString(out.Path() + "rips")).entryList(QDir::Files).isEmpty());

    // An extension the libraries know no container for.
    view.Lines.clear();
    r = Request({Address(2)});
    // No container is known for this extension, so the output cannot be made either.
    r.Extension = ".nosuchcontainer";
    EXPECT_EQ(job.Start(r), TStartResult::OutputError);
    EXPECT_EQ(job.Encoder().TaskCount(), 0);
}

TEST_F(JobRun, AFolderThatCannotBeMadeIsReported) {
    TConvertJob job(view);
    // A plain file stands where a folder is needed, so no folder can be made below it.
    Touch(out.File("plainfile"));
    TJobRequest r = Request({Address(2)});
    r.OutputFolder = out.File("plainfile/sub");
    EXPECT_EQ(job.Start(r), TStartResult::FolderError);
    // The error text names the target with a trailing "/"; nothing reaches the view's log.
    EXPECT_NE(job.ErrorText().find("Target: " + out.File("plainfile/sub/")), std::string::npos);
    EXPECT_TRUE(view.Lines.empty());
}

TEST_F(JobRun, NoTickedTitleDoesNothing) {
    TConvertJob job(view);
    // An empty address list is refused before anything is logged.
    EXPECT_EQ(job.Start(Request({})), TStartResult::NoTitles);
    EXPECT_TRUE(view.Lines.empty());
    EXPECT_FALSE(job.Running());
}

TEST_F(JobRun, ProgressFiguresOfARealRun) {
    TConvertJob job(view);
    // A short report interval gives several reports over a title of about 40 s.
    job.Encoder().SetProgressInterval(100);
    ASSERT_EQ(job.Start(Request({Address(5)})), TStartResult::Started);
    ASSERT_TRUE(WaitFor([&] { return view.RunEnds == 1; }));
    ASSERT_GE(view.Figures.size(), 2u);
    // The encoded position uses two-digit hours, while the elapsed and estimated clocks allow any
    // number of hour digits.
    const std::regex time(R"(\d\d:\d\d:\d\d)"), clock(R"(\d+:\d\d:\d\d)"), size(R"(\d+\.\d\d MB)"),
        fps(R"(\d+ FPS)");
    int lastGauge = 0;
    for (const TProgressFigures& f : view.Figures) {
        EXPECT_TRUE(std::regex_match(f.Time, time)) << f.Time;
        EXPECT_TRUE(std::regex_match(f.Size, size)) << f.Size;
        EXPECT_TRUE(std::regex_match(f.FPS, fps)) << f.FPS;
        EXPECT_TRUE(std::regex_match(f.Elapsed, clock)) << f.Elapsed;
        // The gauge may be missing from a report, but where it is given it never goes down.
        if (f.Gauge) {
            EXPECT_GE(*f.Gauge, lastGauge);
            lastGauge = *f.Gauge;
        }
        if (f.Estimated) {
            EXPECT_TRUE(std::regex_match(*f.Estimated, clock));
        }
    }
    // The final report: the whole title written, the file's size.
    const TProgressFigures& last = view.Figures.back();
    ASSERT_TRUE(last.Gauge);
    EXPECT_GE(*last.Gauge, 97); // the last frame's own duration may not be counted yet
    EXPECT_TRUE(last.Time == "00:00:40" || last.Time == "00:00:39") << last.Time; // 1010 frames, 40.4 s
    EXPECT_EQ(view.Gauges.back(), 100); // the task's end fills the gauge
    const double megabytes = QFileInfo(QString::fromStdString(job.OutputPath())).size() / 1048576.0;
    // std::stod reads the leading number and stops at " MB"; the last report must match the file's
    // size within 0.05 MB.
    EXPECT_NEAR(std::stod(last.Size), megabytes, 0.05);
    EXPECT_TRUE(last.Estimated && last.TimeLeft);
}

TEST_F(JobRun, APausedRunMakesNoProgressUntilResumed) {
    TConvertJob job(view);
    job.Encoder().SetProgressInterval(100);
    ASSERT_EQ(job.Start(Request({Address(5)})), TStartResult::Started);
    // Waiting for the first report ensures the run is under way before it is paused.
    ASSERT_TRUE(WaitFor([&] { return !view.Figures.empty(); }));
    job.Pause();
    // A report already sent when the pause came is let through before counting.
    jobtest::ServeFor(std::chrono::milliseconds(300)); // a report on its way is delivered
    const size_t reports = view.Figures.size();
    const qint64 size = QFileInfo(QString::fromStdString(job.OutputPath())).size();
    // For 1.5 s no report may arrive, the file must not grow and the run must not end.
    jobtest::ServeFor(std::chrono::milliseconds(1500));
    EXPECT_EQ(view.Figures.size(), reports);
    EXPECT_EQ(QFileInfo(QString::fromStdString(job.OutputPath())).size(), size);
    EXPECT_EQ(view.RunEnds, 0);
    job.Resume();
    ASSERT_TRUE(WaitFor([&] { return view.RunEnds == 1; }));
    // After resuming, the run goes on to its end and the gauge is filled.
    EXPECT_GT(view.Figures.size(), reports);
    EXPECT_EQ(view.Gauges.back(), 100);
}

TEST_F(JobRun, AStoppedRunKeepsAPlayableFile) {
    TConvertJob job(view);
    job.Encoder().SetProgressInterval(100);
    ASSERT_EQ(job.Start(Request({Address(5)})), TStartResult::Started);
    ASSERT_TRUE(WaitFor([&] { return !view.Figures.empty(); }));
    job.Pause(); // holds the run where it is: the stop then surely comes before its end
    job.Stop();
    ASSERT_TRUE(WaitFor([&] { return view.RunEnds == 1; }));
    EXPECT_TRUE(view.Errors.empty());
    // The stopped task never finished, so the gauge never reached 100.
    EXPECT_TRUE(std::find(view.Gauges.begin(), view.Gauges.end(), 100) == view.Gauges.end());
    const jobtest::TProbe probe = jobtest::Probe(job.OutputPath());
    ASSERT_TRUE(probe.Ok);
    // The file must still open and decode, and it is shorter than the whole 40.4 s title.
    EXPECT_LT(probe.Duration, 40.0);
    EXPECT_TRUE(jobtest::DecodesCleanly(job.OutputPath()));
}

} // namespace

// The Matroska format keeps the chosen subtitle as a track of its own; the other formats draw it.
TEST(KeepChosenTracks, OnlyTheMatroskaFormatKeepsTheSubtitleAsATrack) {
    // Only this address has a subtitle chosen (ID 33).
    const std::string chosen = "opendvd:/d|Title=1,FromChapter=1,ToChapter=2,AudioID=128,SubtitleID=33,"
                               "AudioChannels=2,Deinterlace=0";
    app::TGlobalVars vars;
    vars.OutputFormatClass = 0;
    // Class 0 with format 9 is the Matroska case named in the comment above.
    vars.OutputVideoFormat = 9;
    app::TJobRequest request;
    request.Addresses = {chosen, "opendvd:/d|Title=2,FromChapter=1,ToChapter=1,AudioID=0,SubtitleID=0,"
                                 "AudioChannels=2,Deinterlace=0"};
    app::KeepChosenTracks(request, vars);
    // The subtitle is no longer drawn (SubtitleID=0); the chosen audio and subtitle IDs are
    // appended as tracks to keep.
    EXPECT_EQ(request.Addresses[0], "opendvd:/d|Title=1,FromChapter=1,ToChapter=2,AudioID=128,SubtitleID=0,"
                                    "AudioChannels=2,Deinterlace=0,AudioTracks=128,SubtitleTracks=33");
    // An address with no subtitle chosen is left as it was.
    EXPECT_EQ(request.Addresses[1], "opendvd:/d|Title=2,FromChapter=1,ToChapter=1,AudioID=0,SubtitleID=0,"
                                    "AudioChannels=2,Deinterlace=0");
    for (const auto& [cls, format] : {std::pair{0, 1}, std::pair{1, 6}, std::pair{2, 1}}) {
        vars.OutputFormatClass = static_cast<uint8_t>(cls);
        const auto number = static_cast<uint8_t>(format);
        // All three format fields get the same number, so only the class decides which field
        // counts.
        vars.OutputVideoFormat = vars.OutputDeviceFormat = vars.OutputAudioFormat = number;
        request.Addresses = {chosen};
        app::KeepChosenTracks(request, vars);
        EXPECT_EQ(request.Addresses[0], chosen) << cls << "/" << format;
    }
    // A device format numbered like the Matroska format does not count as it.
    vars.OutputFormatClass = 1;
    vars.OutputDeviceFormat = 9;
    // Format 9 is read as the device format in class 1, so the address stays unchanged.
    app::KeepChosenTracks(request, vars);
    EXPECT_EQ(request.Addresses[0], chosen);
}
