// A DVD title's chapters in the output: the range's chapters from 0 at the disc's times, titled with
// the disc's chapter numbers, and joined titles' chapters one after another.

#include "DVDAddress.h"
#include "EngineTestSupport.h"
#include "support/MediaLibs.h"
#include "support/SampleManifest.h"
#include "support/TestPaths.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace testsupport;

namespace {

// One chapter as ffprobe reports it: start and end in seconds and its title tag, left empty when a
// line has no third field.
struct TChapter {
    double Start = 0;
    double End = 0;
    std::string Title;
};

// The chapters of a file as the real ffprobe reads them.
std::vector<TChapter> ProbeChapters(const std::string& Path, const std::string& Scratch) {
    // ffprobe writes its CSV through "-o" into this file in the scratch folder, and the lines are
    // read back from there; each call overwrites the same name.
    const std::string out = Scratch + "chapters.txt";
    std::string error;
    EXPECT_EQ(RunTool("ffprobe",
                      {"-v", "error", "-show_entries", "chapter=start_time,end_time:chapter_tags=title",
                       "-of", "csv=p=0", "-o", out, Path},
                      &error),
              0)
        << error;
    std::vector<TChapter> chapters;
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string start, end, title;
        // Lines without both a start and an end field are skipped. The title takes the rest of the
        // line, so a comma inside it stays. For example, "0.000000,12.480000,Chapter 1" becomes
        // {0, 12.48, "Chapter 1"}.
        if (!std::getline(fields, start, ',') || !std::getline(fields, end, ',')) continue;
        std::getline(fields, title);
        chapters.push_back({std::stod(start), std::stod(end), title});
    }
    return chapters;
}

class ChapterTest : public TSampleDVDTest {
protected:
    // Title numbers start at 1 and the manifest's list at 0; at() throws for a number beyond the
    // manifest.
    static const TManifestTitle& Title(int Number) { return Manifest().Titles.at(Number - 1); }
    static dvd::TDVDAddress Address(const TManifestTitle& T, int From, int To) {
        dvd::TDVDAddress a;
        a.Source = SampleDVDFolder();
        a.Title = T.Number;
        a.FromChapter = From;
        a.ToChapter = To;
        // The title's first audio stream, or 0 when the manifest lists no audio for it.
        a.AudioID = T.Audio.empty() ? 0 : T.Audio[0].ID;
        return a;
    }
    // Copies the inputs (joined when more than one) into an MP4 and reads its chapters back.
    std::vector<TChapter> ChaptersOfCopy(const std::vector<dvd::TDVDAddress>& Inputs,
                                         const std::string& Name) {
        TTestEngine engine;
        for (const dvd::TDVDAddress& a : Inputs) {
            EXPECT_TRUE(engine.OpenInputFile(dvd::FormatDVDAddress(a))) << engine.LastError();
            // Each input carries its range's chapters, the first at the input's start.
            const AVFormatContext* ic = engine.InputFile(engine.InputFileCount() - 1);
            // InputFileCount() - 1 is the input just opened; for chapters 2 to 3 it must hold 2
            // chapters.
            EXPECT_EQ(ic->nb_chapters, static_cast<unsigned>(a.ToChapter - a.FromChapter + 1));
        }
        engine.SetOption("vcodec", "mpeg4");
        engine.SetOption("s", "176x144");
        engine.SetOption("acodec", "aac");
        const std::string path = Scratch.File(Name);
        // The second argument asks for a join only when there is more than one input.
        EXPECT_GT(engine.OpenOutputFile(path, Inputs.size() > 1), 0) << engine.LastError();
        engine.PrepareJoin();
        {
            // Start(false) runs the whole copy before it returns; the watchdog bounds it to 120 s
            // and stops watching when the block ends.
            TWatchdog watchdog(std::chrono::seconds(120), "chapters into " + Name);
            engine.Start(false);
        }
        EXPECT_FALSE(engine.HadException()) << engine.ExceptionMessage();
        return ProbeChapters(path, Scratch.Path());
    }
    // The expected chapters: the disc's chapter lengths one after another from Offset.
    static void AppendExpected(std::vector<TChapter>& Expected, const TManifestTitle& T, int From, int To) {
        // Starts at the previous chapter's end, so a second call for a joined title goes on where
        // the first stopped. For example, lengths 10 and 20 for chapters 2 to 3 give [0,10] and
        // [10,30], and the next title begins at 30.
        double start = Expected.empty() ? 0.0 : Expected.back().End;
        for (int c = From; c <= To; ++c) {
            const double length = T.ChapterLengths.at(c - 1);
            // Titles carry the disc's chapter numbers, not positions in the output: the range 2 to
            // 3 gives "Chapter 2" and "Chapter 3".
            Expected.push_back({start, start + length, "Chapter " + std::to_string(c)});
            start += length;
        }
    }
    static void ExpectChapters(const std::vector<TChapter>& Got, const std::vector<TChapter>& Expected,
                               double Frame) {
        // The ends are not compared, only each start within one frame and each title. A failed
        // ASSERT here leaves only this helper.
        ASSERT_EQ(Got.size(), Expected.size());
        for (size_t i = 0; i < Got.size(); ++i) {
            SCOPED_TRACE("chapter " + std::to_string(i));
            EXPECT_NEAR(Got[i].Start, Expected[i].Start, Frame);
            EXPECT_EQ(Got[i].Title, Expected[i].Title);
        }
        // The first chapter must start at zero, much tighter than the one-frame tolerance.
        EXPECT_NEAR(Got.front().Start, 0.0, 1e-6);
    }

    ScratchDir Scratch;
};

TEST_F(ChapterTest, TheRangesChaptersStartAtTheDiscsTimes) {
    const TManifestTitle& title = Title(1);
    // Both ranges below rely on the first title having exactly three chapters.
    ASSERT_EQ(title.ChapterLengths.size(), 3u);
    for (const auto& [from, to] : {std::pair{1, 3}, std::pair{2, 3}}) {
        SCOPED_TRACE("chapters " + std::to_string(from) + " to " + std::to_string(to));
        std::vector<TChapter> expected;
        AppendExpected(expected, title, from, to);
        const std::vector<TChapter> got =
            ChaptersOfCopy({Address(title, from, to)}, "range" + std::to_string(from) + ".mp4");
        // 1.0 / 25 is one frame at 25 fps, a tolerance of 0.04 s.
        ExpectChapters(got, expected, 1.0 / 25);
    }
}

TEST_F(ChapterTest, JoinedTitlesGiveTheirChaptersOneAfterAnother) {
    const TManifestTitle& first = Title(1);
    const TManifestTitle& second = Title(2);
    std::vector<TChapter> expected;
    AppendExpected(expected, first, 2, 3);
    // Every chapter of the second title, appended after the first title's chapters 2 to 3.
    AppendExpected(expected, second, 1, static_cast<int>(second.ChapterLengths.size()));
    const std::vector<TChapter> got = ChaptersOfCopy(
        {Address(first, 2, 3), Address(second, 1, static_cast<int>(second.ChapterLengths.size()))},
        "joined.mp4");
    ExpectChapters(got, expected, 1.0 / 25);
}

} // namespace
