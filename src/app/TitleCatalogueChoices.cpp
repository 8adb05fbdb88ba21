// The choices of the title catalogue's selected title (chapters, audio and subtitle streams,
// deinterlacing) and the DVD title addresses they make.

#include "app/TitleCatalogue.h"
#include "core/TitleTexts.h"

#include "DVDAddress.h"
#include "runtime/StrFormat.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QTreeWidget>

#include <algorithm>

using runtime::StrFormat;

namespace dvd {

// Rebuilds the chapter spinners, the audio and subtitle boxes and the deinterlace box from the
// selected title's block. Raising updatingCount_ makes every change handler return at once, so
// clearing and refilling the boxes cannot write half-built values back into the selection. With no
// selected title the boxes stay empty and every control is disabled.
void TTitleCatalogue::FillTitleControls() {
    ++updatingCount_;
    cboAudio->clear();
    cboSubtitle->clear();
    TTitleData* data = SelectedData();
    if (data) {
        const TDVDTitle& t = data->Title;
        const TTitleSelection& s = data->Selection;
        // A title that reports zero chapters still gets the range 1..1, so the spinners never
        // receive an empty range.
        const int chapters = std::max(1, t.ChapterCount);
        updTo->setRange(1, chapters);
        // The selection counts chapters from 0 and the spinners count from 1: FromChapter 0 shows
        // as 1.
        updTo->setValue(s.ToChapter + 1);
        updFrom->setRange(1, chapters);
        updFrom->setValue(s.FromChapter + 1);

        int selected = -1;
        // Only the first DVD_MAX_AUDIO entries of the fixed array are read, whatever the title's
        // count says.
        const int audioCount = std::min<int32_t>(t.AudioCount, DVD_MAX_AUDIO);
        for (int i = 0; i < audioCount; ++i) {
            cboAudio->addItem(Q(AudioTrackText(t.Audio[i])));
            // The first stream whose ID equals the saved AudioID becomes current. An AudioID of 0
            // matches nothing, so the last entry is picked.
            if (selected < 0 && s.AudioID != 0 && t.Audio[i].ID == s.AudioID) selected = i;
        }
        // "All tracks" sits right after the streams, at index audioCount. With 3 streams it is
        // entry 3 and the last entry is entry 4. A set AllAudio wins over a matching ID.
        if (allTracksOffered_ && audioCount > 0) {
            cboAudio->addItem(kAllTracks);
            if (s.AllAudio) selected = audioCount;
        }
        // The last entry is "Disable" when the title has streams and "N/A" when it has none. It is
        // also what gets chosen when nothing else matched.
        cboAudio->addItem(t.AudioCount > 0 ? "Disable" : "N/A");
        cboAudio->setCurrentIndex(selected >= 0 ? selected : cboAudio->count() - 1);

        selected = -1;
        const int subtitleCount = std::min<int32_t>(t.SubtitleCount, DVD_MAX_SUBTITLES);
        for (int i = 0; i < subtitleCount; ++i) {
            cboSubtitle->addItem(Q(SubtitleTrackText(t.Subtitle[i])));
            if (selected < 0 && s.SubtitleID != 0 && t.Subtitle[i].ID == s.SubtitleID) selected = i;
        }
        if (allTracksOffered_ && subtitleCount > 0) {
            cboSubtitle->addItem(kAllTracks);
            if (s.AllSubtitles) selected = subtitleCount;
        }
        cboSubtitle->addItem(t.SubtitleCount > 0 ? "Disable" : "N/A");
        cboSubtitle->setCurrentIndex(selected >= 0 ? selected : cboSubtitle->count() - 1);

        // Deinterlace is an int, and any nonzero value shows as ticked.
        chkDeinterlace->setChecked(s.Deinterlace != 0);
        // The entries name coding and channels too: the open list is as wide as its longest entry,
        // however narrow the skin draws the box.
        for (QComboBox* box : {cboAudio, cboSubtitle})
            box->view()->setMinimumWidth(box->view()->sizeHintForColumn(0) + 2 * box->view()->frameWidth() +
                                         4);
    }
    // This runs with or without a title, so the controls are disabled when nothing is selected.
    for (QWidget* w : std::initializer_list<QWidget*>{updFrom, updTo, cboAudio, cboSubtitle, chkDeinterlace})
        w->setEnabled(data != nullptr);
    --updatingCount_;
}

void TTitleCatalogue::lvTitlesSelectItem() {
    // A row selected without becoming current (through the accessibility interface) becomes current
    // too, so the keyboard goes on from there.
    if (QTreeWidgetItem* selected = SelectedItem(); selected && lvTitles->currentItem() != selected)
        lvTitles->setCurrentItem(selected, 0, QItemSelectionModel::NoUpdate);
    // The boxes always follow the newly selected row.
    FillTitleControls();
}

namespace {

// Takes entry `index` of a title's audio or subtitle list into the selection. After the streams
// come "All tracks" (when offered) and the entry that means none. "All tracks" keeps the first
// stream's identifier, so a format that keeps one track reads it as that stream.
template <class TEntry>
void ChooseStream(const TEntry* entries, int32_t count, int32_t limit, bool allOffered, int index,
                  int32_t& id, bool& all) {
    // Worked case: with 3 streams and "All tracks" offered, index 1 gives entries[1].ID, index 3
    // gives all = true with the first stream's ID, and index 4 ("Disable") gives ID 0. Without the
    // offer, index 3 is "Disable" and gives 0.
    const int streams = std::min(count, limit);
    all = allOffered && streams > 0 && index == streams;
    id = index < streams ? entries[index].ID : all ? entries[0].ID : 0;
}

// The column text of a stream choice.
template <class TEntry>
QString StreamText(const TEntry* entries, int32_t count, int32_t limit, int32_t id, bool all) {
    // "All tracks" hides the stored ID, which still holds the first stream's.
    if (all) return kAllTracks;
    for (int i = 0; i < std::min(count, limit); ++i)
        if (entries[i].ID == id) return Q(StrFormat("ID[0x%x], %s", id, Field(entries[i].LangCode).c_str()));
    // No matching stream, including ID 0, shows the same text as the box's last entry.
    return count > 0 ? "Disable" : "N/A";
}

} // namespace

// AllAudio and AllSubtitles only count while "All tracks" is offered, so a row shows its single
// stream when the offer is withdrawn.
void TTitleCatalogue::ShowStreamColumns(QTreeWidgetItem* item, const TTitleData& data) const {
    const TDVDTitle& t = data.Title;
    const TTitleSelection& s = data.Selection;
    item->setText(colAudio, StreamText(t.Audio, t.AudioCount, DVD_MAX_AUDIO, s.AudioID,
                                       allTracksOffered_ && s.AllAudio));
    item->setText(colSubtitle, StreamText(t.Subtitle, t.SubtitleCount, DVD_MAX_SUBTITLES, s.SubtitleID,
                                          allTracksOffered_ && s.AllSubtitles));
}

void TTitleCatalogue::SetAllTracksOffered(bool offered) {
    // An unchanged setting returns before redrawing every row.
    if (offered == allTracksOffered_) return;
    allTracksOffered_ = offered;
    for (int row = 0; row < lvTitles->topLevelItemCount(); ++row)
        if (const TTitleData* data = TitleData(row)) ShowStreamColumns(lvTitles->topLevelItem(row), *data);
    // Refilling the boxes adds or removes the "All tracks" entry.
    FillTitleControls();
}

void TTitleCatalogue::cboAudioChange(int index) {
    QTreeWidgetItem* item = nullptr;
    // While the boxes are being refilled, the emitted indexes are not taken as user choices.
    TTitleData* data = updatingCount_ > 0 ? nullptr : SelectedData(&item);
    // An index of -1 comes from a box left with no current entry.
    if (!data || index < 0) return;
    ChooseStream(data->Title.Audio, data->Title.AudioCount, DVD_MAX_AUDIO, allTracksOffered_, index,
                 data->Selection.AudioID, data->Selection.AllAudio);
    ShowStreamColumns(item, *data);
}

void TTitleCatalogue::cboSubtitleChange(int index) {
    QTreeWidgetItem* item = nullptr;
    TTitleData* data = updatingCount_ > 0 ? nullptr : SelectedData(&item);
    if (!data || index < 0) return;
    ChooseStream(data->Title.Subtitle, data->Title.SubtitleCount, DVD_MAX_SUBTITLES, allTracksOffered_, index,
                 data->Selection.SubtitleID, data->Selection.AllSubtitles);
    ShowStreamColumns(item, *data);
}

void TTitleCatalogue::updFromChanging(int newValue) {
    QTreeWidgetItem* item = nullptr;
    TTitleData* data = updatingCount_ > 0 ? nullptr : SelectedData(&item);
    if (!data) return;
    // From never passes To: moving From above To takes To along.
    if (newValue > updTo->value()) updTo->setValue(newValue);
    // The spinner's one-based value is stored zero-based, and the row shows it unchanged.
    data->Selection.FromChapter = newValue - 1;
    item->setText(colFrom, QString::number(newValue));
}

void TTitleCatalogue::updToChanging(int newValue) {
    QTreeWidgetItem* item = nullptr;
    TTitleData* data = updatingCount_ > 0 ? nullptr : SelectedData(&item);
    if (!data) return;
    // Lowering To below From pulls From down with it: To 2 with From 4 sets From to 2.
    if (newValue < updFrom->value()) updFrom->setValue(newValue);
    data->Selection.ToChapter = newValue - 1;
    item->setText(colTo, QString::number(newValue));
}

void TTitleCatalogue::chkDeinterlaceClick() {
    QTreeWidgetItem* item = nullptr;
    TTitleData* data = updatingCount_ > 0 ? nullptr : SelectedData(&item);
    if (!data) return;
    // A tick is stored as -1, not 1. FillTitleControls reads any nonzero value as ticked, and
    // TitleAddress passes the value on as it is.
    data->Selection.Deinterlace = chkDeinterlace->isChecked() ? -1 : 0;
    item->setText(colDeinterlace, chkDeinterlace->isChecked() ? "Yes" : "No");
}

// Builds the address of the title in row `row`. It returns an empty string for a row with no
// readable title. The title number is the row plus one.
std::string TTitleCatalogue::TitleAddress(int row) const {
    const TTitleData* data = TitleData(row);
    if (!data) return {};
    const TTitleSelection& s = data->Selection;
    TDVDAddress address;
    address.Source = currentDVDPath_;
    address.Title = row + 1;
    // The address counts chapters from 1, so the stored 0-based chapters are raised by one.
    address.FromChapter = s.FromChapter + 1;
    address.ToChapter = s.ToChapter + 1;
    address.AudioID = s.AudioID;
    address.SubtitleID = s.SubtitleID;
    address.AudioChannels = s.AudioChannels;
    address.Deinterlace = s.Deinterlace;
    // AudioID keeps the first stream's ID beside the all-tracks flag.
    if (allTracksOffered_ && s.AllAudio) address.AudioTracks.All = true;
    if (allTracksOffered_ && s.AllSubtitles) {
        address.SubtitleTracks.All = true; // kept as tracks, none drawn onto the pictures
        address.SubtitleID = 0;
    }
    return FormatDVDAddress(address);
}

// Clears `list`, then adds the address of each ticked row that has a readable title, in row order.
// It returns false when no address was added.
bool TTitleCatalogue::TickedTitleAddresses(std::vector<std::string>& list) const {
    list.clear();
    for (int i = 0; i < lvTitles->topLevelItemCount(); ++i)
        if (lvTitles->topLevelItem(i)->checkState(colTitle) == Qt::Checked && TitleData(i))
            list.push_back(TitleAddress(i));
    return !list.empty();
}

bool TTitleCatalogue::SelectedTitleAddress(std::string& address) const {
    QTreeWidgetItem* item = SelectedItem();
    // False leaves `address` as it was.
    if (!item || !TitleData(lvTitles->indexOfTopLevelItem(item))) return false;
    address = TitleAddress(lvTitles->indexOfTopLevelItem(item));
    return true;
}

} // namespace dvd
