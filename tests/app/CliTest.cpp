/*
 * Tests the command-line ripper, first in process through ParseCliArguments and FormatListing. It
 * then runs the built dvdripper-cli program through the Cli fixture's Run, which gives each test
 * its own home, data and config folders inside a scratch folder. The program is fed the sample
 * disc as a folder and as an image, discs authored by the test, reads failed by a preloaded
 * library, and copies with scrambled video. Each test judges the exit code, the standard output
 * and error text, and the written files, which it probes with ffmpeg tools. CliUnreadable and
 * CliEncrypted reuse Run and vary the source or the scrambled copy per parameter.
 */
#include "JobTestSupport.h"

#include "cli/CliOptions.h"
#include "cli/CliRipper.h"
#include "core/formats/OutputFormats.h"
#include "support/DecoyDVD.h"
#include "support/SampleManifest.h"
#include "support/Spawn.h"
#include "support/TestDVD.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>

using namespace cli;
using testsupport::ScratchDir;

namespace {

// --- arguments ---

TEST(CliArguments, RipOptionsAreRead) {
    // Hex and decimal ids are both read, "none" as a subtitle gives id 0, and "2-5" splits into
    // first and last chapter.
    const TCliOptions o = ParseCliArguments({"/dvd", "--titles", "1,3", "--chapters", "2-5", "--audio",
                                             "0x81", "--subtitle", "none", "--deinterlace", "--format", "MP4",
                                             "--preset", "4", "--output", "/out", "--separate", "--quiet"});
    EXPECT_EQ(o.Mode, TCliOptions::cmRip);
    EXPECT_EQ(o.Source, "/dvd");
    EXPECT_EQ(o.Titles, TCliOptions::tcNumbers);
    EXPECT_EQ(o.TitleNumbers, (std::vector<int>{1, 3}));
    EXPECT_EQ(o.FromChapter, 2);
    EXPECT_EQ(o.ToChapter, 5);
    EXPECT_EQ(o.AudioID, 0x81);
    EXPECT_EQ(o.SubtitleID, 0);
    EXPECT_TRUE(o.Deinterlace && o.Separate.value_or(false) && o.Quiet);
    EXPECT_EQ(o.Format, "MP4");
    EXPECT_EQ(o.Preset, 4);
    EXPECT_EQ(o.Output, "/out");
    // A source alone lists the titles. Rip options need a title choice; BadArgumentsAreNamed shows
    // --format without one naming --titles.
    EXPECT_EQ(ParseCliArguments({"/dvd"}).Mode, TCliOptions::cmList);
    EXPECT_EQ(ParseCliArguments({"--formats"}).Mode, TCliOptions::cmFormats);
    EXPECT_EQ(ParseCliArguments({"/dvd", "--help"}).Mode, TCliOptions::cmHelp);
    // A single chapter number makes the last chapter that same number.
    EXPECT_EQ(ParseCliArguments({"/dvd", "--chapters", "3", "--longest"}).ToChapter, 3);
    EXPECT_EQ(ParseCliArguments({"/dvd", "--main-feature"}).Titles, TCliOptions::tcMainFeature);
    // Without --separate or --join the window's stored choice decides.
    EXPECT_FALSE(ParseCliArguments({"/dvd", "--all"}).Separate.has_value());
    // --join stores false rather than leaving Separate unset, so it overrides a stored
    // SeparateFiles choice, as TheWindowsChoicesServeWhenNoneAreGiven uses.
    EXPECT_EQ(ParseCliArguments({"/dvd", "--all", "--join"}).Separate, false);
    const TCliOptions json = ParseCliArguments({"/dvd", "--json"});
    EXPECT_EQ(json.Mode, TCliOptions::cmList);
    EXPECT_TRUE(json.Json);
    EXPECT_FALSE(o.AudioCodec); // the sound as the disc has it
    // Each accepted codec word maps to its choice; "flac" is refused in BadArgumentsAreNamed.
    const std::pair<const char*, app::TAudioCodecChoice> codecs[] = {{"copy", app::TAudioCodecChoice::Copy},
                                                                     {"aac", app::TAudioCodecChoice::AAC},
                                                                     {"opus", app::TAudioCodecChoice::Opus}};
    for (const auto& [text, codec] : codecs)
        EXPECT_EQ(ParseCliArguments({"/dvd", "--all", "--audio-codec", text}).AudioCodec, codec) << text;
}

TEST(CliArguments, SeveralTracksAreRead) {
    TCliOptions o = ParseCliArguments({"/dvd", "--all", "--audio", "all", "--soft-subtitles", "0x21,0x20"});
    EXPECT_TRUE(o.AudioTracks.All);
    EXPECT_FALSE(o.AudioID);
    ASSERT_TRUE(o.SoftSubtitles);
    EXPECT_EQ(o.SoftSubtitles->IDs, (std::vector<int>{0x21, 0x20}));
    // The list keeps the order given, and 128 is decimal, the same id as 0x80.
    o = ParseCliArguments({"/dvd", "--all", "--audio", "0x81,128", "--soft-subtitles", "all"});
    EXPECT_EQ(o.AudioTracks.IDs, (std::vector<int>{0x81, 0x80}));
    EXPECT_EQ(o.AudioID, 0x81); // the first listed leads
    EXPECT_TRUE(o.SoftSubtitles->All);
    // One id keeps its meaning: that track alone.
    o = ParseCliArguments({"/dvd", "--all", "--audio", "0x80"});
    // A single id is stored in AudioID alone and leaves the track list empty; without
    // --soft-subtitles the option stays unset.
    EXPECT_TRUE(o.AudioTracks.Empty());
    EXPECT_FALSE(o.SoftSubtitles);
}

TEST(CliArguments, BadArgumentsAreNamed) {
    // Each pair holds the arguments and the text the error message must begin with: SOURCE when no
    // source is given, otherwise the offending option, with its value where the check is about the
    // value. Options used without a title choice name --titles instead of themselves.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "SOURCE"},
        {{"/dvd", "--titles", "1,x"}, "--titles 1,x"},
        {{"/dvd", "--titles", "0"}, "--titles 0"},
        {{"/dvd", "--titles"}, "--titles"},
        {{"/dvd", "--titles", "1", "--all"}, "--all"},
        {{"/dvd", "--longest", "--main-feature"}, "--main-feature"},
        {{"/dvd", "--longest", "--chapters", "4-2"}, "--chapters 4-2"},
        {{"/dvd", "--longest", "--chapters", "a-b"}, "--chapters a-b"},
        {{"/dvd", "--all", "--audio", "300"}, "--audio 300"},
        {{"/dvd", "--all", "--subtitle", "en"}, "--subtitle en"},
        {{"/dvd", "--all", "--audio", "0x80,0x80"}, "--audio 0x80,0x80"},
        {{"/dvd", "--all", "--audio", "0x80,none"}, "--audio 0x80,none"},
        {{"/dvd", "--all", "--soft-subtitles", "some"}, "--soft-subtitles some"},
        {{"/dvd", "--soft-subtitles", "all"}, "--titles"},
        {{"/dvd", "--all", "--preset", "-1"}, "--preset"},
        {{"/dvd", "--all", "--format"}, "--format"},
        {{"/dvd", "--format", "MP4"}, "--titles"},
        {{"/dvd", "/other", "--all"}, "/other"},
        {{"/dvd", "--speed", "9"}, "--speed"},
        {{"/dvd", "--formats"}, "--formats"},
        {{"/dvd", "--all", "--crop", "64:64"}, "--crop 64:64"},
        {{"/dvd", "--all", "--crop", "63:0:0:0"}, "--crop 63:0:0:0"},
        {{"/dvd", "--all", "--crop"}, "--crop"},
        {{"/dvd", "--all", "--separate", "--join"}, "--join"},
        {{"/dvd", "--json", "--all"}, "--json"},
        {{"--formats", "--json"}, "--json"},
        {{"/dvd", "--all", "--audio-codec", "flac"}, "--audio-codec flac"},
        {{"/dvd", "--all", "--audio-codec"}, "--audio-codec"},
        {{"/dvd", "--audio-codec", "aac"}, "--titles"},
    };
    for (const auto& [args, named] : cases) {
        try {
            ParseCliArguments(args);
            ADD_FAILURE() << "accepted: " << named;
        } catch (const EArgumentError& e) {
            // rfind(named, 0) == 0 is a starts-with test on the message.
            EXPECT_EQ(std::string(e.what()).rfind(named, 0), 0u) << e.what();
        }
    }
}

TEST(CliArguments, FormatListingNamesEveryFormatAndPreset) {
    const std::string listing = FormatListing();
    int formatsSeen = 0;
    // Walks every format of every class. Each must have a heading "  Name (.ext)" and its preset 0
    // shown as " 0  " followed by the preset text.
    for (int c = 0; c < formats::FormatClassCount; ++c)
        for (const formats::TFormatInfo& f : formats::FormatsOfClass(c)) {
            ++formatsSeen;
            EXPECT_NE(listing.find(std::string("  ") + f.Name + " (" + f.Extension + ")"), std::string::npos);
            EXPECT_NE(listing.find(std::string(" 0  ") + f.Presets[0].Text), std::string::npos);
        }
    EXPECT_EQ(formatsSeen, 25); // the 24 formats of the original line-up and MKV
    // The MKV heading must be followed directly by its preset 0 line, so the exact two-line text
    // is checked.
    EXPECT_NE(listing.find("  MKV (.mkv)\n     0  Copy: original video and sound, every track\n"),
              std::string::npos);
}

// --- the program ---

// The start of a title's row in the listing: its name and its length column.
std::string StrFormatTitleRow(int title) {
    // Sixteen bytes hold "Title_", up to three digits, three spaces and the terminator. For
    // example, 4 gives "Title_04   ", whose trailing spaces lead into the length column.
    char row[16];
    std::snprintf(row, sizeof row, "Title_%02d   ", title);
    return row;
}

class Cli : public ::testing::Test {
protected:
    // Code stays -1 unless the program ends normally. A process killed by a signal also reports
    // -1, so a 130 in CtrlCStopsAndKeepsAPlayableFile means the program handled the interrupt
    // itself.
    struct TResult {
        int Code = -1;
        std::string Out, Err;
    };

    // Runs dvdripper-cli without a display, with per-user folders in the scratch folder. `failReads`:
    // the byte ranges whose reads fail (see tests/support/FailReads.cpp), or empty.
    TResult Run(const QStringList& args, const std::function<void(QProcess&)>& whileRunning = nullptr,
                const std::string& failReads = "") {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The display variables are removed so the child has no display to connect to.
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        // Home, data and config point into the scratch folder, so whatever settings the program
        // reads or writes belong to this test alone; TheWindowsChoicesServeWhenNoneAreGiven writes
        // its stored choices under data/ for this reason.
        env.insert("HOME", QString::fromStdString(scratch.File("home")));
        env.insert("XDG_DATA_HOME", QString::fromStdString(scratch.File("data")));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString(scratch.File("config")));
        if (!failReads.empty()) {
            // The preloaded library fails reads in the ranges given by DVDRIPPER_FAIL_READS;
            // FailingRanges builds that text.
            env.insert("LD_PRELOAD",
                       QString::fromStdString(testsupport::BuildDir() + "tests/libfailreads.so"));
            env.insert("DVDRIPPER_FAIL_READS", QString::fromStdString(failReads));
            // The sanitizers' runtimes want to come first; the fault injector only passes calls on.
            env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
        }
        p.setProcessEnvironment(env);
        p.start(QString::fromStdString(testsupport::AppDir() + "dvdripper-cli"), args);
        EXPECT_TRUE(p.waitForStarted());
        // whileRunning runs after the start and before the wait, so it can act on the live
        // process; output it reads is no longer in r.Out.
        if (whileRunning) whileRunning(p);
        // 300000 ms is five minutes per run.
        EXPECT_TRUE(p.waitForFinished(300000));
        TResult r;
        r.Code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.Out = p.readAllStandardOutput().toStdString();
        r.Err = p.readAllStandardError().toStdString();
        return r;
    }
    static QString DVD() { return QString::fromStdString(testsupport::SampleDVDFolder()); }
    static QString ISO() { return QString::fromStdString(testsupport::SampleISO()); }
    QString Out(const std::string& sub = "out") const { return QString::fromStdString(scratch.File(sub)); }
    QStringList Files(const std::string& sub = "out") const {
        // Sorted by name, so the result can be compared with a fixed QStringList.
        return QDir(Out(sub)).entryList(QDir::Files, QDir::Name);
    }

    // One scratch folder per test, shared by every Run in it; named subfolders keep one run's
    // files apart from another's.
    ScratchDir scratch;
};

TEST_F(Cli, ListsTheTitlesAsTheTitleListShowsThem) {
    const TResult r = Run({DVD()});
    ASSERT_EQ(r.Code, 0) << r.Err;
    const auto& titles = testsupport::SampleManifest().Titles;
    EXPECT_NE(r.Out.find("There are " + std::to_string(titles.size()) + " title(s) in"), std::string::npos);
    EXPECT_NE(r.Out.find("Title_01   00:00:06  3         1     3     ID[0x80], en     ID[0x20], en     No"),
              std::string::npos)
        << r.Out;
    // Each audio track with its coding and channels, each subtitle with its language's name.
    EXPECT_NE(r.Out.find("Audio: English[0x80] AC-3 2.0, French[0x81] AC-3 5.1\n"), std::string::npos)
        << r.Out;
    EXPECT_NE(r.Out.find("Subtitle: English[0x20], French[0x21]\n"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("Audio: German[0xc0] MPEG audio 2.0\n"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("Audio: Spanish[0xa0] LPCM 2.0\n"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("Title_05   00:00:40  101"), std::string::npos);
    // Listing only reads the disc: the data folder under scratch is never created.
    EXPECT_FALSE(QDir(QString::fromStdString(scratch.File("data"))).exists()); // no settings written
}

// The colour of the first picture of a video file, by its strongest channels.
std::string FirstPictureColour(const std::string& file) {
    // Scales the first frame to a single pixel and writes it as raw RGB, so three bytes come back.
    const testsupport::TToolRun run =
        testsupport::SpawnTool("ffmpeg", {"-v", "error", "-i", file, "-frames:v", "1", "-vf", "scale=1:1",
                                          "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    // A failure, or output of another size, returns text beginning "unreadable:", so the
    // comparison fails and shows ffmpeg's errors.
    if (run.ExitCode != 0 || run.Output.size() != 3) return "unreadable: " + run.Errors;
    // A channel counts as strong above 96. For example, bytes 200, 180, 40 give yellow, while 200,
    // 200, 200 match no colour and give "other".
    const auto high = [&](size_t c) { return static_cast<unsigned char>(run.Output[c]) > 96; };
    if (high(0) && high(1) && !high(2)) return "yellow";
    if (high(0) && !high(1) && !high(2)) return "red";
    if (!high(0) && high(1) && !high(2)) return "green";
    if (!high(0) && !high(1) && high(2)) return "blue";
    return "other";
}

// On discs that hide their feature among decoys of the same length, the listing marks the title the
// disc starts (or, without a start, the longest), and --main-feature rips that one: its first picture
// tells it from the others (each decoy starts with another clip).
TEST_F(Cli, MainFeatureIsTheTitleTheDiscStarts) {
    struct TCase {
        const char* name;
        testsupport::TDecoyDisc disc;
        int title;          // 1-based
        const char* line;   // the listing's last line
        const char* colour; // the first picture of the ripped title
    };
    // Three decoy discs. The first's first-play program jumps to title 4. The second's goes to a
    // menu whose highlighted button 2 jumps to title 3. The third's exits, and its title 2 is the
    // longer one.
    testsupport::TDecoyDisc firstPlay, menu, none;
    firstPlay.FirstPlay = "jump title 4;";
    menu.FirstPlay = "jump vmgm menu 1;";
    menu.MenuButtons = {"jump title 2;", "jump title 3;"};
    menu.HighlightedButton = 2;
    none.FirstPlay = "exit;";
    none.LongerTitle = 2;
    const std::vector<TCase> cases = {
        {"first-play", firstPlay, 4,
         "Main feature: Title_04, which the disc starts (first-play program > title 4)", "yellow"},
        {"menu", menu, 3,
         "Main feature: Title_03, which the disc starts (first-play program > disc menu, button 2 > title 3)",
         "blue"},
        {"no-start", none, 2,
         "Main feature: Title_02, the longest title (the disc's own start: first-play program: the disc's "
         "program stops before a title plays",
         "green"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case authors its own disc in its own folder.
        const std::string folder = scratch.File(c.name) + "/";
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
        ASSERT_NO_FATAL_FAILURE(testsupport::AuthorDecoyDVD(folder, c.disc));
        const QString disc = QString::fromStdString(folder + "dvd");

        const TResult list = Run({disc});
        ASSERT_EQ(list.Code, 0) << list.Err;
        const std::string row = StrFormatTitleRow(c.title);
        // Finds the title's row by its start and cuts it at the end of that line.
        const size_t at = list.Out.find(row);
        ASSERT_NE(at, std::string::npos) << list.Out;
        const std::string line = list.Out.substr(at, list.Out.find('\n', at) - at);
        EXPECT_TRUE(line.ends_with("No          [main feature]")) << line;
        // find and rfind agree only when the marker appears once, or not at all, which the line
        // check before catches.
        EXPECT_EQ(list.Out.find("[main feature]"), list.Out.rfind("[main feature]")) << "marked once";
        EXPECT_NE(list.Out.find(std::string("\n") + c.line), std::string::npos) << list.Out;

        // Its first chapter (the first clip) is enough to know it.
        const TResult rip = Run({disc, "--main-feature", "--chapters", "1", "--format", "MP4", "--preset",
                                 "7", "--output", Out(std::string(c.name) + "-out")});
        ASSERT_EQ(rip.Code, 0) << rip.Err;
        // The rip's output starts with the same main-feature line the listing ended with.
        EXPECT_EQ(rip.Out.rfind(c.line, 0), 0u) << rip.Out;
        const QStringList files = Files(std::string(c.name) + "-out");
        ASSERT_EQ(files.size(), 1);
        const std::string file = scratch.File(std::string(c.name) + "-out/" + files[0].toStdString());
        // Chapter 1 of these discs is expected to be about 16 s long, within half a second.
        EXPECT_NEAR(jobtest::Probe(file).Duration, 16, 0.5);
        // The first picture's colour tells which title was ripped.
        EXPECT_EQ(FirstPictureColour(file), c.colour);
    }
}

// The JSON listing holds what the text listing shows and what was authored on the sample.
TEST_F(Cli, JsonListingMatchesTheTextListingAndTheManifest) {
    const auto& m = testsupport::SampleManifest();
    // The JSON and text listings are both run on the folder and on the image.
    for (const QString& source : {DVD(), ISO()}) {
        SCOPED_TRACE(source.toStdString());
        const TResult r = Run({source, "--json"});
        ASSERT_EQ(r.Code, 0) << r.Err;
        const TResult text = Run({source});
        ASSERT_EQ(text.Code, 0) << text.Err;
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(r.Out), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << "\n"
                                                         << r.Out;
        const QJsonObject root = doc.object();
        // The JSON source must be the one named in the text listing's heading.
        EXPECT_NE(text.Out.find(" title(s) in " + root["source"].toString().toStdString() + "\n"),
                  std::string::npos);
        EXPECT_EQ(root["title_count"].toInt(), static_cast<int>(m.Titles.size()));
        const QJsonArray titles = root["titles"].toArray();
        ASSERT_EQ(titles.size(), static_cast<qsizetype>(m.Titles.size()));
        for (const testsupport::TManifestTitle& t : m.Titles) {
            SCOPED_TRACE(t.Number);
            // Titles are numbered from 1, so title n is element n - 1.
            const QJsonObject title = titles[t.Number - 1].toObject();
            EXPECT_EQ(title["number"].toInt(), t.Number);
            EXPECT_TRUE(title["valid"].toBool());
            // The sample's longest title is its main feature (it gives no start of its own).
            EXPECT_EQ(title["main_feature"].toBool(), t.Number == 5);
            EXPECT_FALSE(title["encrypted"].toBool());
            EXPECT_NEAR(title["length"].toDouble(), t.Length, 0.1);
            // The text listing's row: name, length and chapters.
            char row[64];
            // Rebuilds the start of the text row from the JSON fields. %-9s and %-9d pad to nine
            // columns and %-5d to five, so the text row's spacing is checked too.
            snprintf(row, sizeof row, "Title_%.2d   %-9s %-9d 1     %-5d", t.Number,
                     title["length_text"].toString().toStdString().c_str(), title["chapter_count"].toInt(),
                     title["chapter_count"].toInt());
            EXPECT_NE(text.Out.find(row), std::string::npos) << row;
            EXPECT_EQ(title["chapter_count"].toInt(), static_cast<int>(t.ChapterLengths.size()));
            const QJsonArray chapters = title["chapters"].toArray();
            // The JSON lists at most 100 chapters, even when the title has more.
            ASSERT_EQ(chapters.size(), std::min<qsizetype>(t.ChapterLengths.size(), 100));
            // Each chapter's start is the sum of the lengths before it: lengths 3.0, 4.5 and 2.0
            // give starts 0, 3.0 and 7.5.
            double start = 0;
            for (qsizetype c = 0; c < chapters.size(); ++c) {
                const QJsonObject chapter = chapters[c].toObject();
                EXPECT_EQ(chapter["number"].toInt(), c + 1);
                EXPECT_NEAR(chapter["start"].toDouble(), start, 0.05) << c;
                EXPECT_NEAR(chapter["length"].toDouble(), t.ChapterLengths[c], 0.05) << c;
                start += t.ChapterLengths[c];
            }
            const QJsonArray audio = title["audio"].toArray();
            ASSERT_EQ(audio.size(), static_cast<qsizetype>(t.Audio.size()));
            std::string tracks;
            for (qsizetype i = 0; i < audio.size(); ++i) {
                const QJsonObject a = audio[i].toObject();
                const testsupport::TManifestAudio& ma = t.Audio[i];
                EXPECT_EQ(a["id"].toInt(), ma.ID);
                EXPECT_EQ(a["language"].toString().toStdString(), ma.Lang);
                EXPECT_EQ(a["language_name"].toString().toStdString(), ma.Name);
                EXPECT_EQ(a["channels"].toInt(), ma.Channels);
                EXPECT_EQ(a["sample_rate"].toInt(), ma.Rate);
                // Maps the manifest's type codes to the listing's format names; at() throws on a
                // type missing from the map, which fails the test.
                static const std::map<std::string, std::string> formatNames = {
                    {"AC3", "AC-3"}, {"MPA", "MPEG audio"}, {"LPCM", "LPCM"}, {"DTS", "DTS"}};
                EXPECT_EQ(a["format"].toString().toStdString(), formatNames.at(ma.Type));
                // Builds the text listing's audio line from the JSON fields: name[id] format
                // layout, joined with ", ".
                tracks += (i ? ", " : "") + a["language_name"].toString().toStdString() + "[" +
                          a["id_text"].toString().toStdString() + "] " +
                          a["format"].toString().toStdString() + " " + a["layout"].toString().toStdString();
            }
            // A title without audio has no Audio line to look for.
            if (!tracks.empty()) {
                EXPECT_NE(text.Out.find("Audio: " + tracks + "\n"), std::string::npos) << tracks;
            }
            const QJsonArray subtitles = title["subtitles"].toArray();
            ASSERT_EQ(subtitles.size(), static_cast<qsizetype>(t.Subtitles.size()));
            for (qsizetype i = 0; i < subtitles.size(); ++i) {
                const QJsonObject sub = subtitles[i].toObject();
                EXPECT_EQ(sub["id"].toInt(), t.Subtitles[i].ID);
                EXPECT_EQ(sub["language"].toString().toStdString(), t.Subtitles[i].Lang);
                EXPECT_EQ(sub["language_name"].toString().toStdString(), t.Subtitles[i].Name);
            }
        }
    }
    // A source that holds no DVD: an error of the program's own, no JSON.
    const TResult bad = Run({Out("missing"), "--json"});
    EXPECT_EQ(bad.Code, 2);
    EXPECT_TRUE(bad.Out.empty());
    EXPECT_NE(bad.Err.find("no such DVD folder"), std::string::npos) << bad.Err;
}

TEST_F(Cli, RipsChosenTitlesIntoOneFile) {
    // Titles are given as 2,1, so title 2 comes first in the joined file.
    const TResult r = Run(
        {DVD(), "--titles", "2,1", "--chapters", "1", "--format", "MP4", "--preset", "7", "--output", Out()});
    ASSERT_EQ(r.Code, 0) << r.Err;
    ASSERT_EQ(Files(), QStringList{"Local_DVD.mp4"});
    const auto& titles = testsupport::SampleManifest().Titles;
    const jobtest::TProbe probe = jobtest::Probe(scratch.File("out/Local_DVD.mp4"));
    // Expected length: all of title 2 plus the first chapter of title 1, within 0.4 s.
    EXPECT_NEAR(probe.Duration, titles[1].Length + titles[0].ChapterLengths[0], 0.4);
    EXPECT_EQ(probe.Streams, (std::vector<std::string>{"video", "audio"}));
    // Not a terminal: plain progress lines, then the file.
    EXPECT_NE(r.Out.find("%  "), std::string::npos);
    EXPECT_EQ(r.Out.find('\r'), std::string::npos);
    // The Done line names the written file by its full path.
    EXPECT_NE(r.Out.find("Done: " + scratch.File("out/Local_DVD.mp4")), std::string::npos);
}

// The Matroska presets keep every audio track and every subtitle as a track unless told otherwise.
TEST_F(Cli, MatroskaKeepsEveryTrackOrTheChosenOnes) {
    // Each case pairs extra arguments with the stream kinds the file must hold, in order. With no
    // extra arguments, title 1's two audio tracks and two subtitles all become streams.
    const std::vector<std::pair<QStringList, std::vector<std::string>>> cases = {
        {{}, {"video", "audio", "audio", "subtitle", "subtitle"}},
        {{"--audio", "0x81", "--soft-subtitles", "0x21"}, {"video", "audio", "subtitle"}},
        {{"--audio", "0x80,0x81", "--subtitle", "none"}, {"video", "audio", "audio"}},
    };
    for (const auto& [args, streams] : cases) {
        SCOPED_TRACE(args.join(" ").toStdString());
        const TResult r = Run(QStringList{DVD(), "--titles", "1", "--chapters", "1", "--format", "MKV",
                                          "--preset", "0", "--output", Out(), "-q"} +
                              args);
        ASSERT_EQ(r.Code, 0) << r.Err;
        const jobtest::TProbe probe = jobtest::Probe(scratch.File("out/Local_DVD.mkv"));
        EXPECT_EQ(probe.Streams, streams);
        // Removed after each case. Otherwise the next run would write under another name, as
        // Local_DVD(1).mp3 shows in TheWindowsChoicesServeWhenNoneAreGiven, and the probe would
        // read the old file.
        QFile::remove(scratch.File("out/Local_DVD.mkv").c_str());
    }
}

// The MKV presets that encode the pictures keep the sound as the disc has it unless --audio-codec
// says otherwise, and say what they found in the pictures.
TEST_F(Cli, MatroskaSoundIsKeptOrEncodedAsAsked) {
    // With no option or with "copy" the sound stays AC-3; "aac" encodes it.
    const std::vector<std::pair<QStringList, std::string>> cases = {
        {{}, "ac3"}, {{"--audio-codec", "copy"}, "ac3"}, {{"--audio-codec", "aac"}, "aac"}};
    for (const auto& [args, codec] : cases) {
        SCOPED_TRACE(args.join(" ").toStdString());
        const TResult r = Run(QStringList{DVD(), "--titles", "1", "--chapters", "1", "--format", "MKV",
                                          "--preset", "4", "--output", Out()} +
                              args);
        ASSERT_EQ(r.Code, 0) << r.Err;
        // Preset 4 encodes the pictures, and the output must say it found them progressive.
        EXPECT_NE(r.Out.find("\nPictures: progressive ("), std::string::npos) << r.Out;
        const testsupport::TToolRun probe = testsupport::SpawnTool(
            "ffprobe", {"-v", "error", "-select_streams", "a", "-show_entries", "stream=codec_name", "-of",
                        "default=nw=1:nk=1", scratch.File("out/Local_DVD.mkv")});
        // ffprobe prints one codec name per audio stream, so title 1's two tracks give two lines.
        EXPECT_EQ(probe.Output, codec + "\n" + codec + "\n");
        QFile::remove(scratch.File("out/Local_DVD.mkv").c_str());
    }
}

// Joined titles whose tracks differ: the file keeps the tracks every title has, matched by stream id,
// and says which it left out; titles without an audio track in common are refused before anything
// is written.
TEST_F(Cli, JoinedTitlesKeepTheTracksTheyShare) {
    // Three 2 s titles: the first with two stereo tracks and a subtitle, the second with the test
    // title's defaults, and the third with its sound coded as mp2.
    testsupport::TTestTitle two, one, other;
    two.Seconds = one.Seconds = other.Seconds = 2;
    two.AudioChannels = {2, 2};
    two.Subtitles = {{{0.2, 1.0, "Only here"}}};
    other.AudioCodec = "mp2";
    ASSERT_NO_FATAL_FAILURE(testsupport::AuthorTestDVD(scratch.File(""), {two, one, other}));
    const QString disc = QString::fromStdString(scratch.File("dvd"));

    // Joining titles 1 and 2 keeps only the audio track both have; the length is 2 + 2 s.
    TResult r = Run({disc, "--titles", "1,2", "--format", "MKV", "--preset", "0", "--output", Out()});
    ASSERT_EQ(r.Code, 0) << r.Err;
    const jobtest::TProbe probe = jobtest::Probe(scratch.File("out/Local_DVD.mkv"));
    EXPECT_EQ(probe.Streams, (std::vector<std::string>{"video", "audio"}));
    EXPECT_NEAR(probe.Duration, 4, 0.4);
    EXPECT_NE(r.Err.find("Audio track 0x81 of joined title 1 is not in every joined title: the joined file "
                         "leaves it out."),
              std::string::npos)
        << r.Err;
    EXPECT_NE(r.Err.find("Subtitle track 0x20 of joined title 1 is not in every joined title"),
              std::string::npos);
    // Exactly two lines on standard error: the two leave-out notes and nothing more.
    EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 2) << r.Err; // those two lines alone
    std::string errors;
    // The whole file is decoded to ffmpeg's null output with only errors logged, and nothing may
    // be printed.
    EXPECT_EQ(
        testsupport::RunTool(
            "ffmpeg", {"-v", "error", "-i", scratch.File("out/Local_DVD.mkv"), "-f", "null", "-"}, &errors),
        0);
    EXPECT_EQ(errors, "");

    // Titles 1 and 3 share no audio track, so the run exits 1 and its output folder stays empty.
    r = Run({disc, "--titles", "1,3", "--format", "MKV", "--preset", "0", "--output", Out("refused")});
    EXPECT_EQ(r.Code, 1);
    EXPECT_NE(r.Err.find("The joined titles have no audio track in common"), std::string::npos) << r.Err;
    EXPECT_TRUE(Files("refused").isEmpty());
}

TEST_F(Cli, SeparateWritesOneFilePerTitleNamedAfterTheLabel) {
    // With neither --separate nor --join, and no stored choice in the fresh settings folders, the
    // titles are joined into one file named after the disc label.
    const TResult r = Run({ISO(), "--titles", "2,4", "--format", "MP3", "--output", Out(), "--quiet"});
    ASSERT_EQ(r.Code, 0) << r.Err; // joined first, then one file per title
    const TResult s =
        Run({ISO(), "--titles", "2,4", "--format", "MP3", "--output", Out(), "--separate", "-q"});
    ASSERT_EQ(s.Code, 0) << s.Err;
    // --quiet and -q both leave standard output empty.
    EXPECT_TRUE(r.Out.empty() && s.Out.empty());
    const std::string label = testsupport::SampleManifest().Label;
    EXPECT_EQ(Files(), (QStringList{QString::fromStdString(label + ".mp3"),
                                    QString::fromStdString(label + "_Title_02.mp3"),
                                    QString::fromStdString(label + "_Title_04.mp3")}));
    const auto& titles = testsupport::SampleManifest().Titles;
    // Title 4's own file is as long as title 4.
    EXPECT_NEAR(jobtest::Probe(scratch.File("out/" + label + "_Title_04.mp3")).Duration, titles[3].Length,
                0.3);
    EXPECT_EQ(jobtest::Probe(scratch.File("out/" + label + "_Title_02.mp3")).Streams,
              std::vector<std::string>{"audio"});
}

TEST_F(Cli, TheWindowsChoicesServeWhenNoneAreGiven) {
    // The settings of the window: audio class, MP3, an output folder.
    const std::string folder = scratch.File("data/");
    QDir().mkpath(QString::fromStdString(folder));
    // Takes the Name= value of the built brand file; if several lines have it, the last one wins.
    std::string title;
    {
        std::ifstream brand(testsupport::AppDir() + "dadod.dll");
        for (std::string line; std::getline(brand, line);)
            if (line.rfind("Name=", 0) == 0) title = line.substr(5);
    }
    // Slashes in the name become spaces so the name works as one folder name under the data
    // folder, where the program finds its stored settings.
    std::replace(title.begin(), title.end(), '/', ' ');
    QDir().mkpath(QString::fromStdString(folder + title));
    // Stored choices: an output folder, class 2 and audio format 1. A run that gives only a title
    // must write Local_DVD.mp3 into that folder.
    std::ofstream(folder + title + "/system.dat") << "[System]\nOutputFileDir=" << scratch.File("chosen/")
                                                  << "\nOutputFormatClass=2\nOutputAudioFormat=1\n";
    const TResult r = Run({DVD(), "--titles", "4"});
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(Files("chosen"), QStringList{"Local_DVD.mp3"});
    // "One file per title" ticked in the window: one file per title, unless --join says otherwise.
    std::ofstream(folder + title + "/system.dat", std::ios::app) << "SeparateFiles=1\n";
    const TResult separate = Run({DVD(), "--titles", "2,4"});
    ASSERT_EQ(separate.Code, 0) << separate.Err;
    const TResult joined = Run({DVD(), "--titles", "2,4", "--join"});
    ASSERT_EQ(joined.Code, 0) << joined.Err;
    // The joined run finds Local_DVD.mp3 from the first run and writes Local_DVD(1).mp3 instead.
    EXPECT_EQ(Files("chosen"), (QStringList{"Local_DVD(1).mp3", "Local_DVD.mp3", "Local_DVD_Title_02.mp3",
                                            "Local_DVD_Title_04.mp3"}));
}

TEST_F(Cli, BadArgumentsWriteNothing) {
    // Each case must fail before anything is written. Titles 9, preset 99, audio 0x99 and subtitle
    // 0x25 are checked against the sample disc, whose listing shows audio 0x80 and 0x81 and
    // subtitles 0x20 and 0x21.
    const std::vector<std::pair<QStringList, std::string>> cases = {
        {{DVD(), "--titles", "9", "--format", "MP4"}, "--titles 9"},
        {{DVD(), "--titles", "1", "--format", "XYZ"}, "--format XYZ"},
        {{DVD(), "--titles", "1", "--format", "MP4", "--preset", "99"}, "--preset 99"},
        {{DVD(), "--titles", "1", "--audio", "0x99", "--format", "MP4"}, "--audio 0x99"},
        {{DVD(), "--all", "--chapters", "2-3", "--format", "MP4"}, "--chapters 2-3"},
        {{Out("no-such-dvd"), "--all", "--format", "MP4"}, Out("no-such-dvd").toStdString()},
        {{DVD(), "--bogus"}, "--bogus"},
        {{DVD(), "--titles", "1", "--format", "MP4", "--soft-subtitles", "all"}, "--soft-subtitles"},
        {{DVD(), "--titles", "1", "--format", "MKV", "--soft-subtitles", "0x20,0x25"},
         "--soft-subtitles 0x25"},
        {{DVD(), "--titles", "1", "--format", "MKV", "--preset", "0", "--subtitle", "0x20"},
         "--subtitle 0x20"},
        {{DVD(), "--titles", "1", "--format", "MP3", "--audio", "all"}, "--audio"},
        {{DVD(), "--titles", "1", "--format", "MP4", "--crop", "auto"}, "--crop"},
        {{DVD(), "--titles", "1", "--format", "MKV", "--preset", "0", "--crop", "8:8:0:0"}, "--crop"},
        {{DVD(), "--titles", "1", "--format", "MP4", "--audio-codec", "aac"}, "--audio-codec"},
    };
    for (const auto& [args, named] : cases) {
        const TResult r = Run(args + QStringList{"--output", Out()});
        EXPECT_EQ(r.Code, 2) << named;
        // Errors are printed after the program's name and a colon.
        EXPECT_NE(r.Err.find("dvdripper-cli: " + named), std::string::npos) << r.Err;
        // The output folder is not even created for a refused run.
        EXPECT_FALSE(QDir(Out()).exists()) << named;
    }
    const TResult help = Run({"--help"});
    EXPECT_EQ(help.Code, 0);
    EXPECT_NE(help.Out.find("Exit codes: 0 done, 1 failed, 2 bad arguments, 3 done, but parts of the disc "
                            "could not be\nread (skipped), 130 stopped."),
              std::string::npos)
        << help.Out;
}

TEST_F(Cli, CtrlCStopsAndKeepsAPlayableFile) {
    // Reads standard output until a progress line appears or the program ends, then sends SIGINT
    // as Ctrl+C would.
    const TResult r = Run({DVD(), "--titles", "5", "--format", "AVI", "--output", Out()}, [](QProcess& p) {
        // Once the first progress line is out, the rip is under way.
        std::string seen;
        while (seen.find("%  ") == std::string::npos && p.state() == QProcess::Running) {
            p.waitForReadyRead(100);
            seen += p.readAllStandardOutput().toStdString();
        }
        ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    });
    // 130 arrives as a normal exit, so the program caught the interrupt and ended by itself.
    EXPECT_EQ(r.Code, 130) << r.Err;
    ASSERT_EQ(Files(), QStringList{"Local_DVD.avi"});
    const jobtest::TProbe probe = jobtest::Probe(scratch.File("out/Local_DVD.avi"));
    // The kept file holds part of title 5, which the listing shows as 40 s long, and must decode
    // without errors.
    EXPECT_GT(probe.Duration, 0.0);
    EXPECT_LT(probe.Duration, 40.0);
    EXPECT_TRUE(jobtest::DecodesCleanly(scratch.File("out/Local_DVD.avi")));
}

// --- unreadable sectors ---

// Where the sample image holds the first bytes of a video file of the sample folder (-1: nowhere).
int64_t OffsetInImage(const std::string& vob) {
    QFile image(QString::fromStdString(testsupport::SampleISO()));
    QFile video(QString::fromStdString(testsupport::SampleDVDFolder() + "VIDEO_TS/" + vob));
    if (!image.open(QIODevice::ReadOnly) || !video.open(QIODevice::ReadOnly)) return -1;
    // The first 64 KiB of the video file are enough to find it in the image.
    const QByteArray head = video.read(64 * 1024);
    // The whole image is read into memory.
    const QByteArray all = image.readAll();
    // Steps of 2048 bytes, the DVD sector size, since files in a disc image start on sector
    // boundaries.
    for (qsizetype at = 0; at + head.size() <= all.size(); at += 2048)
        if (std::memcmp(all.constData() + at, head.constData(), size_t(head.size())) == 0) return at;
    return -1;
}

// The failing byte ranges of a video file, for the folder or as they lie in the image; with
// `stopsDisc` the disc stops answering at each range's start.
std::string FailingRanges(bool image, const std::string& vob,
                          const std::vector<std::pair<int64_t, int64_t>>& ranges, bool stopsDisc = false) {
    // In the image, each range moves by the offset of the file; in the folder, ranges stay as
    // given.
    const int64_t base = image ? OffsetInImage(vob) : 0;
    std::string text = image ? "sample.iso:" : vob + ":";
    // For example, the folder with "VTS_01_1.VOB" and ranges 10 to 20 and 30 to 40 gives
    // "VTS_01_1.VOB:10-20,30-40"; with stopsDisc the same ranges give "VTS_01_1.VOB:!10,!30".
    for (const auto& [begin, end] : ranges)
        text += (stopsDisc ? "!" + std::to_string(base + begin)
                           : std::to_string(base + begin) + "-" + std::to_string(base + end)) +
                ",";
    // Drops the comma after the last range.
    text.pop_back();
    return text;
}

struct TSourceCase {
    const char* name;
    bool image;
};

class CliUnreadable : public Cli, public ::testing::WithParamInterface<TSourceCase> {
protected:
    // The image's output file is named after the disc label; the folder's is Local_DVD.
    QString Source() const { return GetParam().image ? ISO() : DVD(); }
    std::string Output() const {
        return scratch.File(GetParam().image ? "out/DVDRIPPER_SAMPLE.mp4" : "out/Local_DVD.mp4");
    }
};

// Two scratched places in title 1, the second running from 1.5 s before its end to the end of the
// video file: each is skipped, told with its title time and sectors, and the file plays through, as
// long as the title but for the skipped places; exit code 3 (a scratch at the end does not make the
// title pass for one that ends early).
TEST_P(CliUnreadable, SkipsEachBadPlaceTellsItAndEndsWithCode3) {
    // For the image, the video file must be found inside it, or the failing ranges would land in
    // the wrong place.
    ASSERT_TRUE(!GetParam().image || OffsetInImage("VTS_01_1.VOB") > 0);
    const int64_t fileEnd =
        std::filesystem::file_size(testsupport::SampleDVDFolder() + "VIDEO_TS/VTS_01_1.VOB");
    // The second range runs to the last byte of the video file.
    const std::vector<std::pair<int64_t, int64_t>> ranges = {{2000000, 2200000}, {3800000, fileEnd}};
    const TResult r = Run({Source(), "--titles", "1", "--format", "MP4", "--preset", "0", "--output", Out()},
                          nullptr, FailingRanges(GetParam().image, "VTS_01_1.VOB", ranges));
    EXPECT_EQ(r.Code, 3) << r.Err;
    EXPECT_NE(r.Out.find("Done: " + Output()), std::string::npos) << r.Out;
    EXPECT_NE(r.Err.find("Parts of the disc could not be read and were skipped (2 places)"),
              std::string::npos)
        << r.Err;
    const double length = testsupport::SampleManifest().Titles[0].Length;
    // "title 1 at 0:00:02.3 to 0:00:02.6 (sectors 976 to 1074 of title set 1)"
    const QRegularExpression line(
        R"(title 1 at 0:00:(\d\d\.\d) to 0:00:(\d\d\.\d) \(sectors (\d+) to (\d+) of title set 1\))");
    auto match = line.globalMatch(QString::fromStdString(r.Err));
    double skipped = 0;
    for (const auto& [begin, end] : ranges) {
        ASSERT_TRUE(match.hasNext()) << r.Err;
        const QRegularExpressionMatch m = match.next();
        // Every sector of the title the range touches, and no other (the last range runs on past the
        // title, into the next title of the file).
        EXPECT_EQ(m.captured(3).toLongLong(), begin / 2048) << r.Err;
        if (end == fileEnd)
            EXPECT_LT(m.captured(4).toLongLong(), end / 2048 - 1) << r.Err;
        else
            EXPECT_EQ(m.captured(4).toLongLong(), (end + 2047) / 2048 - 1) << r.Err;
        const double from = m.captured(1).toDouble(), to = m.captured(2).toDouble();
        EXPECT_LE(from, to);
        EXPECT_GT(from, 0.0);
        EXPECT_LE(to, length);
        skipped += to - from;
    }
    // No third place may be reported.
    EXPECT_FALSE(match.hasNext()) << r.Err;
    EXPECT_GT(skipped, 1.0) << "the title's end is lost: more than the tolerance of a title that ends early";

    const jobtest::TProbe probe = jobtest::Probe(Output());
    ASSERT_TRUE(probe.Ok);
    // The file is as long as the title minus the skipped time, within one second per place.
    EXPECT_NEAR(probe.Duration, length - skipped, 1.0 * double(ranges.size()));
    for (const char* kind : {"video", "audio"})
        EXPECT_NE(std::find(probe.Streams.begin(), probe.Streams.end(), kind), probe.Streams.end()) << kind;
    EXPECT_TRUE(jobtest::DecodesCleanly(Output()));
}

// A disc that stops answering in the middle of a title (every read fails from then on) ends the rip
// soon, with a message that says so, instead of hanging.
TEST_P(CliUnreadable, ADiscThatStopsAnsweringEndsTheRipSoonWithAMessage) {
    QElapsedTimer clock;
    clock.start();
    const TResult r = Run({Source(), "--titles", "5", "--format", "MP4", "--preset", "0", "--output", Out()},
                          nullptr, FailingRanges(GetParam().image, "VTS_04_1.VOB", {{1000000, 0}}, true));
    // The run must end within 30 s.
    EXPECT_LT(clock.elapsed(), 30000);
    EXPECT_EQ(r.Code, 1) << r.Err;
    EXPECT_NE(r.Err.find("The disc stopped answering"), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find("Is the disc still in the drive?"), std::string::npos) << r.Err;
}

// Listing a disc none of whose files read ends soon with a message; with the fault injector loaded
// but nothing failing, the listing is the plain one.
TEST_P(CliUnreadable, ListingAnUnreadableDiscEndsSoonAndASoundOneIsUnchanged) {
    const TResult plain = Run({Source()});
    ASSERT_EQ(plain.Code, 0) << plain.Err;
    // "nothing.vob" names no file of the disc, so the library is loaded but fails nothing, and the
    // listing must equal the plain one.
    const TResult sound = Run({Source()}, nullptr, "nothing.vob:0-");
    EXPECT_EQ(sound.Code, 0) << sound.Err;
    EXPECT_EQ(sound.Out, plain.Out);

    QElapsedTimer clock;
    clock.start();
    // Each entry fails a file from byte 0 with no end given; for the folder, several entries are
    // joined with ';'.
    const std::string everything = GetParam().image ? "sample.iso:0-"
                                                    : "VIDEO_TS.IFO:0-;VIDEO_TS.BUP:0-;VIDEO_TS.VOB:0-;"
                                                      "_0.IFO:0-;_0.BUP:0-;_1.VOB:0-";
    const TResult dead = Run({Source()}, nullptr, everything);
    EXPECT_LT(clock.elapsed(), 30000);
    // Any non-zero code will do; the message is what is checked.
    EXPECT_NE(dead.Code, 0);
    EXPECT_NE(dead.Err.find("no DVD title(s) found"), std::string::npos) << dead.Err;
}

// Each CliUnreadable test runs once on the folder and once on the image.
INSTANTIATE_TEST_SUITE_P(Sources, CliUnreadable,
                         ::testing::Values(TSourceCase{"Folder", false}, TSourceCase{"Image", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- encrypted titles ---

// A copy of the sample folder whose title 3 (title set 2) reads as an encrypted disc reads without
// libdvdcss: scrambled from its first pack, or from `firstPack` on.
struct TEncryptedCase {
    const char* name;
    int64_t firstPack;
};

class CliEncrypted : public Cli, public ::testing::WithParamInterface<TEncryptedCase> {
protected:
    // Copies the whole sample folder into scratch and scrambles its title set 2 video file from
    // firstPack on. The ASSERT stops the test when the scrambler returns 100 or less.
    void SetUp() override {
        copy = scratch.File("encrypted/");
        std::filesystem::copy(testsupport::SampleDVDFolder(), copy, std::filesystem::copy_options::recursive);
        ASSERT_GT(testsupport::ScrambleVideoFile(copy + "VIDEO_TS/VTS_02_1.VOB", GetParam().firstPack), 100);
    }
    std::string copy;
};

// The listing marks the encrypted title alone (when its start is scrambled); ripping it is refused
// with a message that names libdvdcss and how to get it, and no file is left; the disc's other
// titles rip.
TEST_P(CliEncrypted, IsMarkedAndRefusedWithAdviceAndNothingIsWritten) {
    const TResult listing = Run({QString::fromStdString(copy)});
    ASSERT_EQ(listing.Code, 0) << listing.Err;
    // The title is marked, and the install advice shown, only when scrambling starts at the first
    // pack; scrambled from pack 800 on, the listing shows the title plain.
    const bool fromStart = GetParam().firstPack == 0;
    EXPECT_EQ(listing.Out.find("Title_03 (encrypted)") != std::string::npos, fromStart) << listing.Out;
    EXPECT_EQ(listing.Out.find("(encrypted)"), listing.Out.rfind("(encrypted)")) << "one title marked";
    EXPECT_EQ(listing.Out.find("libdvd-pkg") != std::string::npos, fromStart) << listing.Out;

    const TResult rip = Run({QString::fromStdString(copy), "--titles", "3", "--format", "MP4", "--preset",
                             "0", "--output", Out()});
    // Ripping title 3 must be refused with code 1 in both cases, even when the listing did not
    // mark it.
    EXPECT_EQ(rip.Code, 1) << rip.Err;
    for (const char* words : {"Title 3 of this disc is encrypted", "libdvdcss", "libdvd-pkg"})
        EXPECT_NE(rip.Err.find(words), std::string::npos) << words << "\n" << rip.Err;
    EXPECT_TRUE(Files().isEmpty()) << Files().join(", ").toStdString();

    // Another title of the same copy still rips, and its file is the only one in the output
    // folder.
    const TResult other =
        Run({QString::fromStdString(copy), "--titles", "4", "--format", "MP3", "--output", Out()});
    EXPECT_EQ(other.Code, 0) << other.Err;
    EXPECT_EQ(Files(), QStringList{"Local_DVD.mp3"});
}

// FurtherOn starts scrambling at pack 800, so the title's first packs stay readable.
INSTANTIATE_TEST_SUITE_P(Scrambled, CliEncrypted,
                         ::testing::Values(TEncryptedCase{"FromTheStart", 0},
                                           TEncryptedCase{"FurtherOn", 800}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
