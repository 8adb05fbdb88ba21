// The title catalogue on real widgets (offscreen) with the real plug-in and the sample DVD.

#include "app/TitleCatalogue.h"
#include "DVDAddress.h"
#include "dvd/DVDPlugIn.h"
#include "support/DecoyDVD.h"
#include "support/MediaLibs.h"
#include "support/SampleManifest.h"
#include "support/TestDVD.h"
#include "support/TestPaths.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <map>

using namespace testsupport;
using dvd::TTitleCatalogue;
namespace fs = std::filesystem;

namespace {

// The sample disc's recorded titles, tracks and chapter lengths, which give the expected values
// for every check on the sample.
const TManifest& Manifest() {
    return SampleManifest();
}

// Answers the next message box that opens, remembering its caption and text.
class MessageBoxWatcher {
public:
    // The timer fires only while an event loop runs, which includes the modal box's own loop. So
    // each box opened in the watcher's lifetime is recorded and accepted. The strings keep the
    // last box, and count keeps the total.
    MessageBoxWatcher() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                caption = box->windowTitle().toStdString();
                text = box->text().toStdString();
                informative = box->informativeText().toStdString();
                ++count;
                box->accept();
            }
        });
        timer_.start();
    }
    std::string caption, text, informative;
    int count = 0;

private:
    QTimer timer_;
};

struct Catalogue : ::testing::Test {
    void SetUp() override {
        // The plug-in must load before any LoadTitles call. The callbacks send the catalogue's log
        // lines, converting query and ticked state into the fixture's fields.
        ASSERT_TRUE(LoadDVDPlugIn(AppDir() + "lib", "")) << DVDPlugInLastError();
        cat.OnLogLine = [this](const std::string& line) { log.push_back(line); };
        cat.OnClearLog = [this] { log.clear(); };
        // TickingActions sets converting to true to make the catalogue refuse changes.
        cat.CheckConverting = [this] { return converting; };
        cat.OnTickedChanged = [this](bool any) { startEnabled = any; };
    }
    // On the sample, row i holds title number i + 1.
    QTreeWidgetItem* Row(int i) { return cat.lvTitles->topLevelItem(i); }
    // Both the current item and the selection are set, since the catalogue fills its controls from
    // the row that was chosen.
    void Select(int i) {
        cat.lvTitles->setCurrentItem(Row(i));
        Row(i)->setSelected(true);
    }
    // Ticked returns the address strings for ticked rows through the catalogue, while TickedRows
    // reads the check boxes directly. A ticked row that gives no address therefore shows in the
    // second but not the first.
    std::vector<std::string> Ticked() {
        std::vector<std::string> list;
        cat.TickedTitleAddresses(list);
        return list;
    }
    std::vector<int> TickedRows() {
        std::vector<int> rows;
        for (int i = 0; i < cat.lvTitles->topLevelItemCount(); ++i)
            if (Row(i)->checkState(0) == Qt::Checked) rows.push_back(i);
        return rows;
    }
    // On a parse failure, the failed expectation is recorded and a default address is returned, so
    // the calling check keeps running.
    dvd::TDVDAddress Parsed(const std::string& text) {
        dvd::TDVDAddress a;
        EXPECT_TRUE(dvd::ParseDVDAddress(text, a)) << text;
        return a;
    }

    TTitleCatalogue cat;
    std::vector<std::string> log;
    bool converting = false;
    bool startEnabled = false;
};

std::string LengthText(double seconds) {
    char text[32];
    const int s = static_cast<int>(seconds);
    snprintf(text, sizeof text, "%.2d:%.2d:%.2d", s / 3600, s % 3600 / 60, s % 60);
    return text;
}

} // namespace

// Columns are, in order: caption, length, chapter count, first chapter, last chapter, audio,
// subtitle and deinterlace. A new row starts at chapters 1 to the count, with the first audio and
// subtitle and with "No" for deinterlace.
TEST_F(Catalogue, ListsTheSampleWithItsColumnsAndDescription) {
    const TManifest& m = Manifest();
    ASSERT_TRUE(cat.LoadTitles(SampleDVDFolder()));
    EXPECT_EQ(cat.CurrentDVDPath(), SampleDVDFolder());
    ASSERT_EQ(cat.lvTitles->topLevelItemCount(), static_cast<int>(m.Titles.size()));
    for (const TManifestTitle& t : m.Titles) {
        SCOPED_TRACE(t.Number);
        QTreeWidgetItem* row = Row(t.Number - 1);
        char caption[16];
        // %.2d pads to two digits, so title 7 gives "Title_07".
        snprintf(caption, sizeof caption, "Title_%.2d", t.Number);
        EXPECT_EQ(row->text(0).toStdString(), caption);
        EXPECT_EQ(row->text(1).toStdString(), LengthText(t.Length));
        EXPECT_EQ(row->text(2).toInt(), static_cast<int>(t.ChapterLengths.size()));
        EXPECT_EQ(row->text(3), "1");
        EXPECT_EQ(row->text(4).toInt(), static_cast<int>(t.ChapterLengths.size()));
        // A title without audio or subtitles shows "N/A". Otherwise the column shows the first
        // track's id in hex and its language.
        char audio[64] = "N/A", subtitle[64] = "N/A";
        if (!t.Audio.empty())
            snprintf(audio, sizeof audio, "ID[0x%x], %s", t.Audio[0].ID, t.Audio[0].Lang.c_str());
        if (!t.Subtitles.empty())
            snprintf(subtitle, sizeof subtitle, "ID[0x%x], %s", t.Subtitles[0].ID,
                     t.Subtitles[0].Lang.c_str());
        EXPECT_EQ(row->text(5).toStdString(), audio);
        EXPECT_EQ(row->text(6).toStdString(), subtitle);
        EXPECT_EQ(row->text(7), "No");
    }
    // The first title is selected and its controls filled.
    EXPECT_EQ(cat.lvTitles->currentItem(), Row(0));
    EXPECT_TRUE(cat.cboAudio->isEnabled());
    // The audio list has one entry per stream plus a final "Disable".
    EXPECT_EQ(cat.cboAudio->count(), static_cast<int>(m.Titles[0].Audio.size()) + 1);
    EXPECT_EQ(cat.cboAudio->itemText(cat.cboAudio->count() - 1), "Disable");
    EXPECT_EQ(cat.cboAudio->currentIndex(), 0);

    // The description in the log.
    ASSERT_FALSE(log.empty());
    // Log lines are matched exactly, spelling included.
    EXPECT_EQ(log[0], "There are " + std::to_string(m.Titles.size()) + " title(s) in " + SampleDVDFolder());
    EXPECT_NE(std::find(log.begin(), log.end(), "  AduioCount: 2"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "  IsValid: True"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "    Chapter #1 Length: 1.20"), log.end());
    // A title of 100 or more chapters gets its count but no chapter lines.
    const auto big = std::find(log.begin(), log.end(), "  ChapterCount: 101");
    ASSERT_NE(big, log.end());
    EXPECT_EQ(*(big + 1), "  IsValid: True");
}

// A title whose video reads scrambled (an encrypted disc without libdvdcss) is marked in its row,
// with the advice in its hint and in the log; the other titles list as before.
TEST_F(Catalogue, AnEncryptedTitleIsMarkedWithAdvice) {
    ScratchDir scratch;
    const std::string copy = scratch.File("encrypted/");
    fs::copy(SampleDVDFolder(), copy, fs::copy_options::recursive);
    // Scrambles the video of the second title set in a copy, so that the sample itself stays
    // intact.
    ASSERT_GT(ScrambleVideoFile(copy + "VIDEO_TS/VTS_02_1.VOB"), 100);
    ASSERT_TRUE(cat.LoadTitles(copy));
    for (int i = 0; i < cat.lvTitles->topLevelItemCount(); ++i) {
        char caption[32];
        // Only row 2 gets the "(encrypted)" suffix and the hint; the other rows keep their plain
        // captions.
        snprintf(caption, sizeof caption, i == 2 ? "Title_%.2d (encrypted)" : "Title_%.2d", i + 1);
        EXPECT_EQ(Row(i)->text(0).toStdString(), caption);
        EXPECT_EQ(Row(i)->toolTip(0).contains("libdvd-pkg"), i == 2) << i;
    }
    // The log gives the advice once, not once per affected title.
    EXPECT_EQ(
        std::count_if(log.begin(), log.end(),
                      [](const std::string& line) { return line.find("libdvdcss") != std::string::npos; }),
        1);
}

// The manifest's coding names as the track lists say them.
std::string ListedFormat(const std::string& type) {
    // at() throws for a coding the map does not know, which fails the check that asked for it.
    static const std::map<std::string, std::string> names = {
        {"AC3", "AC-3"}, {"MPA", "MPEG audio"}, {"LPCM", "LPCM"}, {"DTS", "DTS"}};
    return names.at(type);
}

// Six or more channels count one as the LFE: 6 gives "5.1", 2 gives "2.0" and 1 gives "1.0".
std::string ListedLayout(int channels) {
    return channels >= 6 ? std::to_string(channels - 1) + ".1" : std::to_string(channels) + ".0";
}

// Every title's audio list names each track's language, id, coding and channels, and the
// subtitle list each subtitle's language name, as authored on the sample.
TEST_F(Catalogue, TrackListsNameCodingChannelsAndLanguage) {
    ASSERT_TRUE(cat.LoadTitles(SampleDVDFolder()));
    for (const TManifestTitle& t : Manifest().Titles) {
        SCOPED_TRACE(t.Number);
        Select(t.Number - 1);
        ASSERT_EQ(cat.cboAudio->count(), static_cast<int>(t.Audio.size()) + 1);
        for (size_t i = 0; i < t.Audio.size(); ++i) {
            char id[16];
            snprintf(id, sizeof id, "[0x%x] ", t.Audio[i].ID);
            // An audio entry reads name, hex id in brackets, then coding and layout; for example,
            // "French[0x81] AC-3 5.1".
            EXPECT_EQ(cat.cboAudio->itemText(static_cast<int>(i)).toStdString(),
                      t.Audio[i].Name + id + ListedFormat(t.Audio[i].Type) + " " +
                          ListedLayout(t.Audio[i].Channels));
        }
        ASSERT_EQ(cat.cboSubtitle->count(), static_cast<int>(t.Subtitles.size()) + 1);
        for (size_t i = 0; i < t.Subtitles.size(); ++i) {
            char id[16];
            snprintf(id, sizeof id, "[0x%x]", t.Subtitles[i].ID);
            // A subtitle entry is the name followed directly by the bracketed id, with no trailing
            // space.
            EXPECT_EQ(cat.cboSubtitle->itemText(static_cast<int>(i)).toStdString(), t.Subtitles[i].Name + id);
        }
    }
    // The sample's tracks cover stereo and 5.1 AC-3, MPEG audio and LPCM.
    EXPECT_EQ((Select(0), cat.cboAudio->itemText(1)), "French[0x81] AC-3 5.1");
    EXPECT_EQ((Select(2), cat.cboAudio->itemText(0)), "German[0xc0] MPEG audio 2.0");
    EXPECT_EQ((Select(3), cat.cboAudio->itemText(0)), "Spanish[0xa0] LPCM 2.0");
}

TEST_F(Catalogue, AddressFollowsTheTitleControls) {
    const TManifest& m = Manifest();
    ASSERT_TRUE(cat.LoadTitles(SampleDVDFolder()));
    Select(0);
    const TManifestTitle& t = m.Titles[0];
    ASSERT_GE(t.Audio.size(), 2u);
    ASSERT_GE(t.ChapterLengths.size(), 3u);

    cat.cboAudio->setCurrentIndex(1);
    // Changing a control rewrites the matching column of the selected row straight away.
    EXPECT_EQ(Row(0)->text(5).toStdString(), "ID[0x81], " + t.Audio[1].Lang);
    cat.cboSubtitle->setCurrentIndex(cat.cboSubtitle->count() - 1);
    EXPECT_EQ(Row(0)->text(6), "Disable");
    cat.chkDeinterlace->click();
    EXPECT_EQ(Row(0)->text(7), "Yes");
    cat.updFrom->setValue(2);
    EXPECT_EQ(Row(0)->text(3), "2");

    // The address is compared against one built field by field. The disabled subtitle gives
    // SubtitleID 0, and the ticked deinterlace box gives -1.
    std::string selected;
    ASSERT_TRUE(cat.SelectedTitleAddress(selected));
    dvd::TDVDAddress expected;
    expected.Source = SampleDVDFolder();
    expected.Title = 1;
    expected.FromChapter = 2;
    expected.ToChapter = static_cast<int>(t.ChapterLengths.size());
    expected.AudioID = t.Audio[1].ID;
    expected.SubtitleID = 0;
    expected.AudioChannels = 2;
    expected.Deinterlace = -1;
    EXPECT_EQ(selected, dvd::FormatDVDAddress(expected));
    EXPECT_NE(selected.find("|Title=1,FromChapter=2,"), std::string::npos);
    EXPECT_NE(selected.find(",Deinterlace=-1"), std::string::npos);

    // Audio "Disable" gives AudioID=0; the choices stay with their title when another is selected.
    cat.cboAudio->setCurrentIndex(cat.cboAudio->count() - 1);
    EXPECT_EQ(Row(0)->text(5), "Disable");
    Select(1);
    Select(0);
    EXPECT_EQ(cat.cboAudio->currentIndex(), cat.cboAudio->count() - 1);
    EXPECT_TRUE(cat.chkDeinterlace->isChecked());
    EXPECT_EQ(cat.updFrom->value(), 2);

    // Nothing ticked yet: no addresses and no start.
    EXPECT_TRUE(Ticked().empty());
    EXPECT_FALSE(startEnabled);
    // Ticking a row reaches OnTickedChanged, which turns on the start flag.
    Row(0)->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(startEnabled);
    const std::vector<std::string> ticked = Ticked();
    ASSERT_EQ(ticked.size(), 1u);
    // A ticked title's address carries its stored choices: the disabled audio gives 0, and the
    // first chapter stays at 2.
    EXPECT_EQ(Parsed(ticked[0]).AudioID, 0);
    EXPECT_EQ(Parsed(ticked[0]).FromChapter, 2);
}

TEST_F(Catalogue, ChapterRangeStaysOrdered) {
    ASSERT_TRUE(cat.LoadTitles(SampleDVDFolder()));
    Select(0);
    const int chapters = static_cast<int>(Manifest().Titles[0].ChapterLengths.size());
    EXPECT_EQ(cat.updFrom->minimum(), 1);
    EXPECT_EQ(cat.updTo->maximum(), chapters);
    cat.updTo->setValue(2);
    // Raising From above To carries To along, so both chapter columns read 3.
    cat.updFrom->setValue(3); // above To: To moves along
    EXPECT_EQ(cat.updTo->value(), 3);
    EXPECT_EQ(Row(0)->text(3), "3");
    EXPECT_EQ(Row(0)->text(4), "3");
    // Lowering To below From carries From down, so the address gives chapters 1 to 1.
    cat.updTo->setValue(1); // below From: From moves along
    EXPECT_EQ(cat.updFrom->value(), 1);
    std::string address;
    ASSERT_TRUE(cat.SelectedTitleAddress(address));
    EXPECT_EQ(Parsed(address).FromChapter, 1);
    EXPECT_EQ(Parsed(address).ToChapter, 1);

    // A title of one chapter: both ranges 1..1.
    for (const TManifestTitle& t : Manifest().Titles) {
        if (t.ChapterLengths.size() != 1) continue;
        Select(t.Number - 1);
        EXPECT_EQ(cat.updFrom->maximum(), 1);
        EXPECT_EQ(cat.updTo->maximum(), 1);
        ASSERT_TRUE(cat.SelectedTitleAddress(address));
        EXPECT_NE(address.find("FromChapter=1,ToChapter=1,"), std::string::npos);
    }
}

// The last title in the sample that has no audio is used.
TEST_F(Catalogue, TitleWithoutAudio) {
    ASSERT_TRUE(cat.LoadTitles(SampleDVDFolder()));
    int silent = -1;
    for (const TManifestTitle& t : Manifest().Titles)
        if (t.Audio.empty()) silent = t.Number - 1;
    ASSERT_GE(silent, 0) << "the sample has a title without audio";
    Select(silent);
    // Such a title's audio list holds only "N/A", with no "Disable", and the address gives AudioID
    // 0.
    ASSERT_EQ(cat.cboAudio->count(), 1);
    EXPECT_EQ(cat.cboAudio->itemText(0), "N/A");
    std::string address;
    ASSERT_TRUE(cat.SelectedTitleAddress(address));
    EXPECT_EQ(Parsed(address).AudioID, 0);
}

TEST_F(Catalogue, TickingActions) {
    ASSERT_TRUE(cat.LoadTitles(SampleDVDFolder()));
    const int count = cat.lvTitles->topLevelItemCount();
    // Entire Disc ticks every row, disables its own button and enables Main Movie.
    cat.ButtonEntrieDiscClick();
    EXPECT_EQ(TickedRows().size(), static_cast<size_t>(count));
    EXPECT_FALSE(cat.ButtonEntrieDisc->isEnabled());
    EXPECT_TRUE(cat.ButtonMainMovie->isEnabled());
    EXPECT_EQ(Ticked().size(), static_cast<size_t>(count));

    cat.ButtonMainMovieClick();
    // Lengths are compared as whole seconds with a strict "greater than", so the first of several
    // equal lengths is the one expected.
    int longest = 0;
    for (const TManifestTitle& t : Manifest().Titles)
        if (static_cast<int>(t.Length) > static_cast<int>(Manifest().Titles[longest].Length))
            longest = t.Number - 1;
    EXPECT_EQ(TickedRows(), std::vector<int>{longest});
    EXPECT_TRUE(cat.ButtonEntrieDisc->isEnabled());
    EXPECT_FALSE(cat.ButtonMainMovie->isEnabled());

    Select(1);
    // This ticks only the selected row; the next action ticks every row except it.
    cat.CheckthisTitleonly1Click();
    EXPECT_EQ(TickedRows(), std::vector<int>{1});
    cat.CheckallexcetpthisTitle1Click();
    const std::vector<int> others = TickedRows();
    EXPECT_EQ(others.size(), static_cast<size_t>(count - 1));
    EXPECT_EQ(std::count(others.begin(), others.end(), 1), 0);

    // While converting, nothing changes and the user is told why.
    converting = true;
    const std::vector<int> before = TickedRows();
    MessageBoxWatcher box;
    cat.ButtonMainMovieClick();
    EXPECT_EQ(box.text, "Please stop converting first.");
    EXPECT_EQ(TickedRows(), before);
    Row(1)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(TickedRows(), before) << "a tick by hand is put back";
    EXPECT_EQ(box.count, 2);
}

TEST_F(Catalogue, NoDVDKeepsTheOldCatalogue) {
    ASSERT_TRUE(cat.LoadTitles(SampleDVDFolder()));
    const int rows = cat.lvTitles->topLevelItemCount();
    ScratchDir empty;
    MessageBoxWatcher box;
    // A folder with no disc fails. The box names the folder in its informative text, and the
    // earlier rows and path stay as they were.
    EXPECT_FALSE(cat.LoadTitles(empty.Path()));
    EXPECT_EQ(box.caption, "Message");
    EXPECT_EQ(box.text, "No DVD title(s) found. Maybe not a valid DVD.");
    EXPECT_NE(box.informative.find(empty.Path()), std::string::npos) << box.informative;
    EXPECT_EQ(cat.lvTitles->topLevelItemCount(), rows);
    EXPECT_EQ(cat.CurrentDVDPath(), SampleDVDFolder());
}

// A disc whose navigation data crashes the reading library: the message says so below the usual text.
TEST_F(Catalogue, ADamagedDiscTellsWhyNoTitleWasFound) {
    ScratchDir scratch;
    const std::string root = scratch.Path() + "dvd/";
    std::filesystem::copy(SampleDVDFolder(), root, std::filesystem::copy_options::recursive);
    // Both copies of the disc's navigation file are cut to a fixed size in a copy of the sample.
    for (const char* name : {"VIDEO_TS.IFO", "VIDEO_TS.BUP"})
        std::filesystem::resize_file(root + "VIDEO_TS/" + name, 3508);
    MessageBoxWatcher box;
    EXPECT_FALSE(cat.LoadTitles(root));
    EXPECT_EQ(box.text, "No DVD title(s) found. Maybe not a valid DVD.");
    // rfind with position 0 checks that the informative text starts with the damaged-data message.
    EXPECT_EQ(box.informative.rfind("The disc's navigation data is damaged", 0), 0u) << box.informative;
    EXPECT_EQ(cat.lvTitles->topLevelItemCount(), 0);
}

// A title whose title set cannot be read is listed as invalid, gives no address and counts as the
// shortest; the longest of equal lengths is the first listed.
TEST_F(Catalogue, InvalidTitlesAndTies) {
    const TManifest& m = Manifest();
    ScratchDir scratch;
    const fs::path copy = fs::path(scratch.Path()) / "damaged";
    fs::copy(SampleDVDFolder(), copy, fs::copy_options::recursive);
    // The last title that has a title set of its own: both copies of its information file unreadable.
    int victim = static_cast<int>(m.Titles.size()) - 1;
    const auto sharesItsSet = [&](int k) {
        return std::count_if(m.Titles.begin(), m.Titles.end(),
                             [&](const auto& t) { return t.TitleSet == m.Titles[k].TitleSet; }) > 1;
    };
    while (victim > 0 && sharesItsSet(victim))
        --victim;
    char name[32];
    for (const char* ext : {"IFO", "BUP"}) {
        // %02d pads the set number; set 3 gives VTS_03_0.IFO and then VTS_03_0.BUP.
        snprintf(name, sizeof name, "VTS_%02d_0.%s", m.Titles[victim].TitleSet, ext);
        std::ofstream(copy / "VIDEO_TS" / name, std::ios::binary | std::ios::trunc)
            << std::string(4096, '\xff');
    }
    ASSERT_TRUE(cat.LoadTitles(copy.string()));
    // A path given without a trailing "/" is stored with one.
    EXPECT_EQ(cat.CurrentDVDPath(), copy.string() + "/");
    ASSERT_EQ(cat.lvTitles->topLevelItemCount(), static_cast<int>(m.Titles.size()));
    // The caption counts from 1, while the log line below uses the 0-based index.
    EXPECT_EQ(Row(victim)->text(0).toStdString(), "Title #" + std::to_string(victim + 1) + " is invalid");
    EXPECT_TRUE(Row(victim)->text(1).isEmpty());
    EXPECT_NE(
        std::find(log.begin(), log.end(), "Calling DVDGetTitle(#" + std::to_string(victim) + ") failed."),
        log.end());
    cat.ButtonEntrieDiscClick();
    // Entire Disc ticks every row, but the invalid title gives no address, so there is one fewer.
    EXPECT_EQ(Ticked().size(), m.Titles.size() - 1);
    Select(victim);
    std::string address;
    EXPECT_FALSE(cat.SelectedTitleAddress(address));
    EXPECT_FALSE(cat.cboAudio->isEnabled());
    EXPECT_FALSE(cat.updFrom->isEnabled());

    // Ties: a disc of three titles lasting 1, 2 and 2 seconds.
    const fs::path tie = fs::path(scratch.Path()) / "tie";
    for (const char* len : {"1", "2"})
        ASSERT_NO_FATAL_FAILURE(
            RunFFmpeg({"-f", "lavfi", "-i", std::string("testsrc=size=720x576:rate=25:d=") + len, "-f",
                       "lavfi", "-i", std::string("sine=d=") + len, "-target", "pal-dvd", "-shortest",
                       scratch.File(std::string("t") + len + ".mpg")}));
    std::ofstream(scratch.File("tie.xml"))
        << "<dvdauthor dest=\"" << tie.string()
        << "\"><vmgm><menus><video format=\"pal\"/></menus></vmgm><titleset><titles>"
        << "<pgc><vob file=\"" << scratch.File("t1.mpg") << "\"/></pgc>"
        << "<pgc><vob file=\"" << scratch.File("t2.mpg") << "\"/></pgc>"
        << "<pgc><vob file=\"" << scratch.File("t2.mpg") << "\"/></pgc>"
        << "</titles></titleset></dvdauthor>\n";
    std::string errors;
    ASSERT_EQ(RunTool("dvdauthor", {"-x", scratch.File("tie.xml")}, &errors), 0) << errors;
    ASSERT_TRUE(cat.LoadTitles(tie.string()));
    ASSERT_EQ(cat.lvTitles->topLevelItemCount(), 3);
    cat.ButtonMainMovieClick();
    EXPECT_EQ(TickedRows(), std::vector<int>{1});
}

// On discs that hide their feature among decoys of the same length, the list marks the title the
// disc starts (a star, the reason as the hint, a line in the log) and "Main Movie" ticks it; a disc
// whose own start leads to no title gets its longest title marked and ticked.
TEST_F(Catalogue, MainMovieIsTheTitleTheDiscStarts) {
    // For each case: the disc to author, the expected 0-based main-feature row, whether the disc's
    // own start reached it, and the start of the route text.
    struct TCase {
        const char* name;
        testsupport::TDecoyDisc disc;
        int row;
        bool started;
        const char* route; // the beginning of the plug-in's account
    };
    testsupport::TDecoyDisc firstPlay, menu, none;
    firstPlay.FirstPlay = "jump title 4;";
    menu.FirstPlay = "jump vmgm menu 1;";
    menu.MenuButtons = {"jump title 2;", "jump title 6;", "jump title 3;"};
    menu.HighlightedButton = 2;
    none.FirstPlay = "exit;";
    none.LongerTitle = 5;
    // First-play jumps to title 4, giving row 3. The menu's highlighted button 2 holds "jump title
    // 6", giving row 5. A disc that exits falls back to its longest title, LongerTitle 5, giving
    // row 4.
    const std::vector<TCase> cases = {
        {"first-play", firstPlay, 3, true, "first-play program > title 4"},
        {"menu", menu, 5, true, "first-play program > disc menu, button 2 > title 6"},
        {"no-start", none, 4, false, "first-play program: the disc's program stops before a title plays"},
    };
    ScratchDir scratch;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(testsupport::AuthorDecoyDVD(scratch.Path(), c.disc));
        ASSERT_TRUE(cat.LoadTitles(scratch.File("dvd")));
        ASSERT_EQ(cat.lvTitles->topLevelItemCount(), 6);
        EXPECT_EQ(cat.MainFeature().Index, c.row);
        EXPECT_EQ(cat.MainFeature().Started, c.started);
        EXPECT_EQ(cat.MainFeature().Route.rfind(c.route, 0), 0u) << cat.MainFeature().Route;
        const std::string line = dvd::MainFeatureLine(cat.MainFeature());
        // The log line names the title and then explains the choice, with wording that depends on
        // whether the disc started it. Every case's row is under 9, so "Title_0" plus the number
        // gives the two-digit caption.
        EXPECT_EQ(line.rfind("Main feature: Title_0" + std::to_string(c.row + 1) + ", " +
                                 (c.started ? "which the disc starts ("
                                            : "the longest title (the disc's own start: ") +
                                 c.route,
                             0),
                  0u)
            << line;
        EXPECT_EQ(log.back(), line) << "the log names it last";
        // Only the marked row carries the description, the icon and the column-1 hint. Every
        // caption stays plain.
        for (int r = 0; r < 6; ++r) {
            const bool marked = r == c.row;
            EXPECT_EQ(Row(r)->data(0, Qt::AccessibleDescriptionRole).toString(), marked ? "main feature" : "")
                << "row " << r;
            EXPECT_EQ(Row(r)->icon(0).isNull(), !marked) << "row " << r;
            EXPECT_EQ(Row(r)->toolTip(1).toStdString(), marked ? line : "") << "row " << r;
            EXPECT_EQ(Row(r)->text(0).toStdString(), "Title_0" + std::to_string(r + 1));
        }
        // Everything is ticked first, so Main Movie has something to change. It then leaves only
        // the marked row and disables itself.
        cat.ButtonEntrieDiscClick();
        cat.ButtonMainMovieClick();
        EXPECT_EQ(TickedRows(), std::vector<int>{c.row});
        EXPECT_FALSE(cat.ButtonMainMovie->isEnabled());
    }
    // Loading another disc takes the mark away with its rows; the sample starts only a short title,
    // so its longest is the main feature.
    ASSERT_TRUE(cat.LoadTitles(SampleDVDFolder()));
    // Reloading replaces the mark. The sample's first-play leads to a 6-second intro, so its main
    // feature is the longest title and counts as not started.
    EXPECT_FALSE(cat.MainFeature().Started);
    EXPECT_EQ(cat.MainFeature().Route.rfind("first-play program > title 1 (intro, 6 s)", 0), 0u)
        << cat.MainFeature().Route;
    EXPECT_EQ(cat.ButtonMainMovie->toolTip(), "Select the main feature");
}

TEST_F(Catalogue, DriveMenu) {
    // With no drives, the menu holds one disabled item saying so.
    cat.BuildDriveMenu(std::vector<std::string>{});
    ASSERT_EQ(cat.DriveMenu->actions().size(), 1);
    EXPECT_EQ(cat.DriveMenu->actions()[0]->text(), "No DVD Device found");
    EXPECT_FALSE(cat.DriveMenu->actions()[0]->isEnabled());

    // An image stands in for a drive: its caption carries the volume label, choosing it loads the
    // disc and ticks every title.
    cat.BuildDriveMenu({SampleISO()});
    ASSERT_EQ(cat.DriveMenu->actions().size(), 1);
    QMenu* devices = cat.DriveMenu->actions()[0]->menu();
    ASSERT_NE(devices, nullptr);
    EXPECT_EQ(cat.DriveMenu->actions()[0]->text(), "Select DVD Device");
    ASSERT_EQ(devices->actions().size(), 1);
    EXPECT_EQ(devices->actions()[0]->text().toStdString(), SampleISO() + " [" + Manifest().Label + "]");
    // Choosing the entry loads the image, ticks every title and makes the image path the source of
    // each address.
    devices->actions()[0]->trigger();
    EXPECT_EQ(cat.CurrentDVDPath(), SampleISO());
    EXPECT_EQ(TickedRows().size(), Manifest().Titles.size());
    std::vector<std::string> list;
    ASSERT_TRUE(cat.TickedTitleAddresses(list));
    EXPECT_EQ(Parsed(list[0]).Source, SampleISO());
}

// "All tracks" is offered only while the chosen format keeps several tracks, and is then what an
// untouched title has; chosen, the address keeps every audio stream and every subtitle as a track;
// withdrawn, the title reads as its first streams again, exactly as before.
TEST_F(Catalogue, AllTracksKeepsEveryStreamOnlyWhileOffered) {
    // Title 0 must have at least two audio streams and two subtitles, so the single-track and
    // all-track forms can be told apart.
    const TManifestTitle& t = Manifest().Titles[0];
    ASSERT_GE(t.Audio.size(), 2u);
    ASSERT_GE(t.Subtitles.size(), 2u);
    ASSERT_TRUE(cat.LoadTitles(SampleDVDFolder()));
    Select(0);
    const std::string plain = cat.TitleAddress(0);
    const int audioEntries = cat.cboAudio->count();
    EXPECT_EQ(cat.cboAudio->findText("All tracks"), -1);
    EXPECT_EQ(cat.cboSubtitle->findText("All tracks"), -1);

    // "All tracks" goes after the streams and before "Disable". A title the user has not changed
    // switches to it.
    cat.SetAllTracksOffered(true);
    ASSERT_EQ(cat.cboAudio->count(), audioEntries + 1);
    EXPECT_EQ(cat.cboAudio->itemText(static_cast<int>(t.Audio.size())), "All tracks");
    EXPECT_EQ(cat.cboAudio->itemText(cat.cboAudio->count() - 1), "Disable");
    EXPECT_EQ(cat.cboSubtitle->itemText(static_cast<int>(t.Subtitles.size())), "All tracks");
    EXPECT_EQ(cat.cboAudio->currentText(), "All tracks")
        << "a title the user has not touched keeps every track";
    EXPECT_EQ(cat.cboSubtitle->currentText(), "All tracks");

    cat.cboAudio->setCurrentIndex(static_cast<int>(t.Audio.size()));
    cat.cboSubtitle->setCurrentIndex(static_cast<int>(t.Subtitles.size()));
    EXPECT_EQ(Row(0)->text(TTitleCatalogue::colAudio), "All tracks");
    EXPECT_EQ(Row(0)->text(TTitleCatalogue::colSubtitle), "All tracks");
    // With all tracks kept, AudioID stays at the first stream, and SubtitleID is 0.
    dvd::TDVDAddress all = Parsed(cat.TitleAddress(0));
    EXPECT_TRUE(all.AudioTracks.All);
    EXPECT_TRUE(all.SubtitleTracks.All);
    EXPECT_EQ(all.AudioID, t.Audio[0].ID);
    EXPECT_EQ(all.SubtitleID, 0) << "subtitles kept as tracks are not drawn onto the pictures";
    // The choice stays with its title.
    Select(1);
    Select(0);
    EXPECT_EQ(cat.cboAudio->currentText(), "All tracks");
    EXPECT_EQ(cat.cboSubtitle->currentText(), "All tracks");

    // Another format: no "All tracks"; the title's first streams, one audio and one subtitle drawn.
    cat.SetAllTracksOffered(false);
    EXPECT_EQ(cat.cboAudio->findText("All tracks"), -1);
    EXPECT_EQ(cat.cboAudio->currentIndex(), 0);
    EXPECT_EQ(cat.cboSubtitle->currentIndex(), 0);
    EXPECT_EQ(Row(0)->text(TTitleCatalogue::colAudio).toStdString(), "ID[0x80], " + t.Audio[0].Lang);
    EXPECT_EQ(cat.TitleAddress(0), plain);
    const dvd::TDVDAddress first = Parsed(plain);
    EXPECT_EQ(first.SubtitleID, t.Subtitles[0].ID);
    EXPECT_TRUE(first.AudioTracks.Empty() && first.SubtitleTracks.Empty());

    // Back to the format that keeps tracks: the choice is still there.
    cat.SetAllTracksOffered(true);
    EXPECT_EQ(cat.cboAudio->currentText(), "All tracks");
    EXPECT_TRUE(Parsed(cat.TitleAddress(0)).AudioTracks.All);
    // A single stream chosen again keeps the one-track form.
    cat.cboAudio->setCurrentIndex(1);
    EXPECT_TRUE(Parsed(cat.TitleAddress(0)).AudioTracks.Empty());
    EXPECT_EQ(Parsed(cat.TitleAddress(0)).AudioID, t.Audio[1].ID);
}
