#include "app/TitleCatalogue.h"

#include "DVDAddress.h"
#include "dvd/DVDPlugIn.h"
#include "runtime/StrFormat.h"
#include "ui/NamedComboBox.h"
#include "ui/SkinButton.h"
#include "ui/SkinControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

using runtime::StrFormat;

namespace dvd {

namespace {

// The choice that keeps every stream of a kind as a track of its own.
constexpr const char* kAllTracks = "All tracks";

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Seconds of a "Length" column text ("hh:mm:ss", hours may have more digits); 0 when unreadable.
int LengthTextSeconds(const QString& text) {
    const QStringList parts = text.split(':');
    if (parts.size() != 3) return 0;
    bool okH = false, okM = false, okS = false;
    const int h = parts[0].toInt(&okH), m = parts[1].toInt(&okM), s = parts[2].toInt(&okS);
    return okH && okM && okS ? h * 3600 + m * 60 + s : 0;
}

// A C text field of the plug-in's record, which need not be terminated when it fills the field.
template <size_t N> std::string Field(const char (&text)[N]) {
    return std::string(text, strnlen(text, N));
}

} // namespace

std::string TitleLengthText(double seconds) {
    const long long whole = seconds > 0 ? static_cast<long long>(seconds) : 0;
    return StrFormat("%.2lld:%.2lld:%.2lld", whole / 3600, whole % 3600 / 60, whole % 60);
}

TTitleCatalogue::TTitleCatalogue(QWidget* parent) : QWidget(parent) {
    lvTitles = new QTreeWidget(this);
    lvTitles->setObjectName("lvTitles");
    lvTitles->setRootIsDecorated(false);
    lvTitles->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvTitles->setSelectionMode(QAbstractItemView::SingleSelection);
    lvTitles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvTitles->setContextMenuPolicy(Qt::CustomContextMenu);
    lvTitles->setHeaderLabels(
        {"Title", "Length", "Chapters", "From", "To", "Audio", "Subtitle", "Deinterlace"});
    const int widths[] = {100, 100, 60, 50, 50, 100, 100, 80};
    for (int c = 0; c < 8; ++c)
        lvTitles->setColumnWidth(c, widths[c]);
    lvTitles->headerItem()->setTextAlignment(colLength, Qt::AlignCenter);

    cboAudio = new ui::TNamedComboBox(this);
    cboAudio->setObjectName("cboAudio");
    cboSubtitle = new ui::TNamedComboBox(this);
    cboSubtitle->setObjectName("cboSubtitle");
    updFrom = new QSpinBox(this);
    updFrom->setObjectName("updFrom");
    updFrom->findChild<QLineEdit*>()->setObjectName("txtFrom");
    updFrom->findChild<QLineEdit*>()->setReadOnly(true);
    updTo = new QSpinBox(this);
    updTo->setObjectName("updTo");
    updTo->findChild<QLineEdit*>()->setObjectName("txtTo");
    updTo->findChild<QLineEdit*>()->setReadOnly(true);
    chkDeinterlace = new ui::TSkinCheckBox("Deinterlace", this);
    chkDeinterlace->setObjectName("chkDeinterlace");
    // Screen readers and desktop automation find the list and the chapter boxes by these names.
    lvTitles->setAccessibleName("Titles");
    updFrom->setAccessibleName("From chapter");
    updFrom->findChild<QLineEdit*>()->setAccessibleName("From chapter");
    updTo->setAccessibleName("To chapter");
    updTo->findChild<QLineEdit*>()->setAccessibleName("To chapter");

    const auto button = [this](const char* name, const char* hint) {
        auto* b = new ui::TSkinButton(hint, hint, this);
        b->setObjectName(name);
        return b;
    };
    ButtonLoadDVD = button("ButtonLoadDVD", "Load DVD disc");
    ButtonLoadDVDFolder = button("ButtonLoadDVDFolder", "Load DVD folder");
    ButtonEntrieDisc = button("ButtonEntrieDisc", "Select all listed titles");
    ButtonMainMovie = button("ButtonMainMovie", "Select the longest title");

    DriveMenu = new QMenu(this);
    PopupMenuTitles = new QMenu(this);
    QAction* loadDVD = PopupMenuTitles->addAction("&Load DVD");
    loadDVD->setShortcut(QKeySequence("Ctrl+O"));
    QAction* loadFolder = PopupMenuTitles->addAction("&Load DVD Folder");
    loadFolder->setShortcut(QKeySequence("Ctrl+D"));
    QAction* loadISO = PopupMenuTitles->addAction("Load &ISO Image...");
    PopupMenuTitles->addSeparator();
    QAction* entire = PopupMenuTitles->addAction("Choose &Entrie disc");
    QAction* mainMovie = PopupMenuTitles->addAction("Choose &Main movie");
    PopupMenuTitles->addSeparator();
    QAction* thisOnly = PopupMenuTitles->addAction("&Check this Title only");
    QAction* allExcept = PopupMenuTitles->addAction("Check &all excetp this Title");
    addActions({loadDVD, loadFolder});
    for (QAction* a : {loadDVD, loadFolder})
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);

    // The labels of the title controls are their buddies: a screen reader names each box by its label.
    const auto label = [this](const char* name, const char* text, QWidget* buddy) {
        auto* l = new QLabel(text, this);
        l->setObjectName(name);
        l->setBuddy(buddy);
        return l;
    };
    auto* controls = new QGridLayout;
    controls->addWidget(label("LabelAudioTrack", "Audio Track:", cboAudio), 0, 0);
    controls->addWidget(cboAudio, 0, 1);
    controls->addWidget(label("LabelSubtitle", "Subtitle:", cboSubtitle), 0, 2);
    controls->addWidget(cboSubtitle, 0, 3);
    controls->addWidget(label("LabelChapter", "Chapter:", updFrom), 1, 0);
    controls->addWidget(updFrom, 1, 1);
    controls->addWidget(label("LabelChapterTo", "to", updTo), 1, 2);
    controls->addWidget(updTo, 1, 3);
    controls->addWidget(chkDeinterlace, 1, 4);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {ButtonLoadDVD, ButtonLoadDVDFolder, ButtonEntrieDisc, ButtonMainMovie})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(buttons);
    layout->addWidget(lvTitles, 1);
    layout->addLayout(controls);

    connect(ButtonLoadDVD, &QPushButton::clicked, this, &TTitleCatalogue::ButtonLoadDVDClick);
    connect(ButtonLoadDVDFolder, &QPushButton::clicked, this, &TTitleCatalogue::ButtonLoadDVDFolderClick);
    connect(ButtonEntrieDisc, &QPushButton::clicked, this, &TTitleCatalogue::ButtonEntrieDiscClick);
    connect(ButtonMainMovie, &QPushButton::clicked, this, &TTitleCatalogue::ButtonMainMovieClick);
    connect(loadDVD, &QAction::triggered, this,
            [this] { DriveMenu->popup(QCursor::pos() - QPoint(50, 10)); });
    connect(loadFolder, &QAction::triggered, this, &TTitleCatalogue::ButtonLoadDVDFolderClick);
    connect(loadISO, &QAction::triggered, this, [this] {
        if (Refused()) return;
        const QString file = QFileDialog::getOpenFileName(this, "Select DVD Image", Q(lastDVDFolder_),
                                                          "ISO Images (*.iso *.ISO);;All Files (*)");
        if (file.isEmpty()) return;
        if (LoadTitles(file.toStdString())) ButtonEntrieDiscClick();
    });
    connect(entire, &QAction::triggered, this, &TTitleCatalogue::ButtonEntrieDiscClick);
    connect(mainMovie, &QAction::triggered, this, &TTitleCatalogue::ButtonMainMovieClick);
    connect(thisOnly, &QAction::triggered, this, &TTitleCatalogue::CheckthisTitleonly1Click);
    connect(allExcept, &QAction::triggered, this, &TTitleCatalogue::CheckallexcetpthisTitle1Click);
    connect(lvTitles, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenuTitles->popup(lvTitles->viewport()->mapToGlobal(pos)); });
    connect(lvTitles, &QTreeWidget::itemSelectionChanged, this, &TTitleCatalogue::lvTitlesSelectItem);
    connect(lvTitles, &QTreeWidget::itemChanged, this, &TTitleCatalogue::lvTitlesChange);
    connect(cboAudio, &QComboBox::currentIndexChanged, this, &TTitleCatalogue::cboAudioChange);
    connect(cboSubtitle, &QComboBox::currentIndexChanged, this, &TTitleCatalogue::cboSubtitleChange);
    connect(updFrom, &QSpinBox::valueChanged, this, &TTitleCatalogue::updFromChanging);
    connect(updTo, &QSpinBox::valueChanged, this, &TTitleCatalogue::updToChanging);
    // The box acts on its state, however it changed (mouse, keyboard, accessibility).
    connect(chkDeinterlace, &QCheckBox::toggled, this, &TTitleCatalogue::chkDeinterlaceClick);

    FillTitleControls();
}

TTitleCatalogue::~TTitleCatalogue() = default;

void TTitleCatalogue::Log(const std::string& line) const {
    if (OnLogLine) OnLogLine(line);
}

bool TTitleCatalogue::Refused() const {
    if (CheckConverting && CheckConverting()) {
        QMessageBox::information(const_cast<TTitleCatalogue*>(this),
                                 QGuiApplication::applicationDisplayName(), "Please stop converting first.");
        return true;
    }
    return false;
}

TTitleData* TTitleCatalogue::TitleData(int row) const {
    return row >= 0 && row < static_cast<int>(blocks_.size()) ? blocks_[row].get() : nullptr;
}

QTreeWidgetItem* TTitleCatalogue::SelectedItem() const {
    // The list's selection is what counts, however it was made: a row selected through the
    // accessibility interface need not be the current one.
    const QList<QTreeWidgetItem*> selected = lvTitles->selectedItems();
    return selected.isEmpty() ? nullptr : selected.front();
}

TTitleData* TTitleCatalogue::SelectedData(QTreeWidgetItem** item) const {
    QTreeWidgetItem* selected = SelectedItem();
    if (item) *item = selected;
    return selected ? TitleData(lvTitles->indexOfTopLevelItem(selected)) : nullptr;
}

void TTitleCatalogue::ClearCatalogue() {
    lvTitles->clear();
    blocks_.clear();
}

bool TTitleCatalogue::LoadTitles(const std::string& path) {
    int32_t count = 0;
    try {
        count = EnumDVDTitles(path);
    } catch (const std::exception& e) {
        QMessageBox::critical(this, QGuiApplication::applicationDisplayName(), e.what());
        return false;
    }
    if (count <= 0) {
        // The plug-in's reason (a damaged disc, an unreadable folder) goes below the message.
        QMessageBox box(QMessageBox::Information, "Message", "No DVD title(s) found. Maybe not a valid DVD.",
                        QMessageBox::Ok, this);
        box.setInformativeText(Q(DVDPlugInLastError()));
        box.exec();
        return false;
    }

    // A folder is kept with its trailing delimiter, like every folder of the program.
    std::string source = path;
    if (QFileInfo(Q(path)).isDir() && !source.empty() && source.back() != '/') source += '/';
    currentDVDPath_ = source;
    ++updatingCount_;
    lvTitles->setUpdatesEnabled(false);

    ClearCatalogue();
    if (OnClearLog) OnClearLog();
    Log(StrFormat("There are %d title(s) in %s", count, path.c_str()));

    for (int32_t index = 0; index < count; ++index) {
        auto block = std::make_unique<TTitleData>();
        auto* item = new QTreeWidgetItem;
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(colTitle, Qt::Unchecked);
        if (!GetDVDTitle(index, block->Title)) {
            item->setText(colTitle, QString("Title #%1 is invalid").arg(index + 1));
            lvTitles->addTopLevelItem(item);
            blocks_.push_back(nullptr);
            Log(StrFormat("Calling DVDGetTitle(#%d) failed.", index));
            continue;
        }
        const TDVDTitle& t = block->Title;
        TTitleSelection& s = block->Selection;
        s.TitleIndex = index;
        s.FromChapter = 0;
        s.ToChapter = t.ChapterCount - 1;
        s.AudioID = t.AudioCount > 0 ? t.Audio[0].ID : 0;
        s.SubtitleID = t.SubtitleCount > 0 ? t.Subtitle[0].ID : 0;
        // A format that keeps several tracks keeps them all until the user picks one.
        s.AllAudio = t.AudioCount > 0;
        s.AllSubtitles = t.SubtitleCount > 0;
        s.AudioChannels = 2;
        s.Deinterlace = 0;

        item->setText(colTitle, Q(StrFormat("Title_%.2d", index + 1)));
        item->setText(colLength, Q(TitleLengthText(t.Length)));
        item->setTextAlignment(colLength, Qt::AlignCenter);
        item->setText(colChapters, QString::number(t.ChapterCount));
        item->setText(colFrom, "1");
        item->setText(colTo, QString::number(t.ChapterCount));
        ShowStreamColumns(item, *block);
        item->setText(colDeinterlace, "No");
        lvTitles->addTopLevelItem(item);

        Log(StrFormat("Title #%d Length: %.2f", index + 1, t.Length));
        Log(StrFormat("  Video Type[%s], ID[0x%x], Frame Size[%dx%d], Norm[%s], Aspect[%s]",
                      StreamTypeName(t.VideoType).c_str(), t.VideoID, t.Width, t.Height,
                      NormName(t.Norm).c_str(), AspectName(t.Aspect).c_str()));
        Log(StrFormat("  AduioCount: %d", t.AudioCount));
        for (int i = 0; i < std::min<int32_t>(t.AudioCount, DVD_MAX_AUDIO); ++i) {
            const TDVDAudioStream& a = t.Audio[i];
            Log(StrFormat("    Audio #%d Type[%s], ID[0x%x], SampleRate[%d], Channels[%d], Language[%s, %s]",
                          i, StreamTypeName(a.StreamType).c_str(), a.ID, a.SampleRate, a.Channels,
                          Field(a.LangCode).c_str(), Field(a.LangName).c_str()));
        }
        Log(StrFormat("  SubtitleCount: %d", t.SubtitleCount));
        for (int i = 0; i < std::min<int32_t>(t.SubtitleCount, DVD_MAX_SUBTITLES); ++i) {
            const TDVDSubtitleStream& sub = t.Subtitle[i];
            Log(StrFormat("    Subtitle #%d Type[%s], ID[0x%x], Language[%s, %s]", i,
                          StreamTypeName(sub.StreamType).c_str(), sub.ID, Field(sub.LangCode).c_str(),
                          Field(sub.LangName).c_str()));
        }
        Log(StrFormat("  ChapterCount: %d", t.ChapterCount));
        if (t.ChapterCount < DVD_MAX_CHAPTERS)
            for (int j = 1; j <= t.ChapterCount; ++j)
                Log(StrFormat("    Chapter #%d Length: %.2f", j, t.ChapterLength[j - 1]));
        Log(t.IsValid ? "  IsValid: True" : "  IsValid: False");
        blocks_.push_back(std::move(block));
    }

    if (lvTitles->topLevelItemCount() > 0) {
        lvTitles->setCurrentItem(lvTitles->topLevelItem(0));
        lvTitles->topLevelItem(0)->setSelected(true);
    }
    FillTitleControls();
    lvTitles->setUpdatesEnabled(true);
    --updatingCount_;
    TickedChanged();
    return true;
}

void TTitleCatalogue::FillTitleControls() {
    ++updatingCount_;
    cboAudio->clear();
    cboSubtitle->clear();
    TTitleData* data = SelectedData();
    if (data) {
        const TDVDTitle& t = data->Title;
        const TTitleSelection& s = data->Selection;
        const int chapters = std::max(1, t.ChapterCount);
        updTo->setRange(1, chapters);
        updTo->setValue(s.ToChapter + 1);
        updFrom->setRange(1, chapters);
        updFrom->setValue(s.FromChapter + 1);

        int selected = -1;
        const int audioCount = std::min<int32_t>(t.AudioCount, DVD_MAX_AUDIO);
        for (int i = 0; i < audioCount; ++i) {
            cboAudio->addItem(Q(StrFormat("%s[0x%x]", Field(t.Audio[i].LangName).c_str(), t.Audio[i].ID)));
            if (selected < 0 && s.AudioID != 0 && t.Audio[i].ID == s.AudioID) selected = i;
        }
        if (allTracksOffered_ && audioCount > 0) {
            cboAudio->addItem(kAllTracks);
            if (s.AllAudio) selected = audioCount;
        }
        cboAudio->addItem(t.AudioCount > 0 ? "Disable" : "N/A");
        cboAudio->setCurrentIndex(selected >= 0 ? selected : cboAudio->count() - 1);

        selected = -1;
        const int subtitleCount = std::min<int32_t>(t.SubtitleCount, DVD_MAX_SUBTITLES);
        for (int i = 0; i < subtitleCount; ++i) {
            cboSubtitle->addItem(
                Q(StrFormat("%s[0x%x]", Field(t.Subtitle[i].LangName).c_str(), t.Subtitle[i].ID)));
            if (selected < 0 && s.SubtitleID != 0 && t.Subtitle[i].ID == s.SubtitleID) selected = i;
        }
        if (allTracksOffered_ && subtitleCount > 0) {
            cboSubtitle->addItem(kAllTracks);
            if (s.AllSubtitles) selected = subtitleCount;
        }
        cboSubtitle->addItem(t.SubtitleCount > 0 ? "Disable" : "N/A");
        cboSubtitle->setCurrentIndex(selected >= 0 ? selected : cboSubtitle->count() - 1);

        chkDeinterlace->setChecked(s.Deinterlace != 0);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{updFrom, updTo, cboAudio, cboSubtitle, chkDeinterlace})
        w->setEnabled(data != nullptr);
    --updatingCount_;
}

void TTitleCatalogue::lvTitlesSelectItem() {
    // A row selected without becoming current (through the accessibility interface) becomes current
    // too, so the keyboard goes on from there.
    if (QTreeWidgetItem* selected = SelectedItem(); selected && lvTitles->currentItem() != selected)
        lvTitles->setCurrentItem(selected, 0, QItemSelectionModel::NoUpdate);
    FillTitleControls();
}

void TTitleCatalogue::lvTitlesChange(QTreeWidgetItem* item, int column) {
    if (updatingCount_ > 0 || column != colTitle || !item) return;
    if (CheckConverting && CheckConverting()) {
        // Ticks do not change while a conversion runs: put the box back.
        ++updatingCount_;
        item->setCheckState(colTitle,
                            item->checkState(colTitle) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        --updatingCount_;
        Refused();
        return;
    }
    TickedChanged();
}

void TTitleCatalogue::TickedChanged() {
    bool any = false;
    for (int i = 0; i < lvTitles->topLevelItemCount() && !any; ++i)
        any = lvTitles->topLevelItem(i)->checkState(colTitle) == Qt::Checked;
    if (OnTickedChanged) OnTickedChanged(any);
}

namespace {

// Takes entry `index` of a title's audio or subtitle list into the selection. After the streams
// come "All tracks" (when offered) and the entry that means none. "All tracks" keeps the first
// stream's identifier, so a format that keeps one track reads it as that stream.
template <class TEntry>
void ChooseStream(const TEntry* entries, int32_t count, int32_t limit, bool allOffered, int index,
                  int32_t& id, bool& all) {
    const int streams = std::min(count, limit);
    all = allOffered && streams > 0 && index == streams;
    id = index < streams ? entries[index].ID : all ? entries[0].ID : 0;
}

// The column text of a stream choice.
template <class TEntry>
QString StreamText(const TEntry* entries, int32_t count, int32_t limit, int32_t id, bool all) {
    if (all) return kAllTracks;
    for (int i = 0; i < std::min(count, limit); ++i)
        if (entries[i].ID == id) return Q(StrFormat("ID[0x%x], %s", id, Field(entries[i].LangCode).c_str()));
    return count > 0 ? "Disable" : "N/A";
}

} // namespace

void TTitleCatalogue::ShowStreamColumns(QTreeWidgetItem* item, const TTitleData& data) const {
    const TDVDTitle& t = data.Title;
    const TTitleSelection& s = data.Selection;
    item->setText(colAudio, StreamText(t.Audio, t.AudioCount, DVD_MAX_AUDIO, s.AudioID,
                                       allTracksOffered_ && s.AllAudio));
    item->setText(colSubtitle, StreamText(t.Subtitle, t.SubtitleCount, DVD_MAX_SUBTITLES, s.SubtitleID,
                                          allTracksOffered_ && s.AllSubtitles));
}

void TTitleCatalogue::SetAllTracksOffered(bool offered) {
    if (offered == allTracksOffered_) return;
    allTracksOffered_ = offered;
    for (int row = 0; row < lvTitles->topLevelItemCount(); ++row)
        if (const TTitleData* data = TitleData(row)) ShowStreamColumns(lvTitles->topLevelItem(row), *data);
    FillTitleControls();
}

void TTitleCatalogue::cboAudioChange(int index) {
    QTreeWidgetItem* item = nullptr;
    TTitleData* data = updatingCount_ > 0 ? nullptr : SelectedData(&item);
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
    data->Selection.FromChapter = newValue - 1;
    item->setText(colFrom, QString::number(newValue));
}

void TTitleCatalogue::updToChanging(int newValue) {
    QTreeWidgetItem* item = nullptr;
    TTitleData* data = updatingCount_ > 0 ? nullptr : SelectedData(&item);
    if (!data) return;
    if (newValue < updFrom->value()) updFrom->setValue(newValue);
    data->Selection.ToChapter = newValue - 1;
    item->setText(colTo, QString::number(newValue));
}

void TTitleCatalogue::chkDeinterlaceClick() {
    QTreeWidgetItem* item = nullptr;
    TTitleData* data = updatingCount_ > 0 ? nullptr : SelectedData(&item);
    if (!data) return;
    data->Selection.Deinterlace = chkDeinterlace->isChecked() ? -1 : 0;
    item->setText(colDeinterlace, chkDeinterlace->isChecked() ? "Yes" : "No");
}

void TTitleCatalogue::ButtonEntrieDiscClick() {
    if (Refused() || lvTitles->topLevelItemCount() == 0) return;
    ++updatingCount_;
    for (int i = 0; i < lvTitles->topLevelItemCount(); ++i)
        lvTitles->topLevelItem(i)->setCheckState(colTitle, Qt::Checked);
    --updatingCount_;
    ButtonEntrieDisc->setEnabled(false);
    ButtonMainMovie->setEnabled(true);
    TickedChanged();
}

void TTitleCatalogue::ButtonMainMovieClick() {
    if (Refused() || lvTitles->topLevelItemCount() == 0) return;
    int longest = 0, longestSeconds = -1;
    ++updatingCount_;
    for (int i = 0; i < lvTitles->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = lvTitles->topLevelItem(i);
        item->setCheckState(colTitle, Qt::Unchecked);
        const int seconds = TitleData(i) ? LengthTextSeconds(item->text(colLength)) : 0;
        if (seconds > longestSeconds) {
            longestSeconds = seconds;
            longest = i;
        }
    }
    lvTitles->topLevelItem(longest)->setCheckState(colTitle, Qt::Checked);
    --updatingCount_;
    ButtonMainMovie->setEnabled(false);
    ButtonEntrieDisc->setEnabled(true);
    TickedChanged();
}

void TTitleCatalogue::CheckthisTitleonly1Click() {
    if (Refused()) return;
    QTreeWidgetItem* selected = SelectedItem();
    if (!selected) return;
    ++updatingCount_;
    for (int i = 0; i < lvTitles->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = lvTitles->topLevelItem(i);
        item->setCheckState(colTitle, item == selected ? Qt::Checked : Qt::Unchecked);
    }
    --updatingCount_;
    TickedChanged();
}

void TTitleCatalogue::CheckallexcetpthisTitle1Click() {
    if (Refused()) return;
    QTreeWidgetItem* selected = SelectedItem();
    ++updatingCount_;
    for (int i = 0; i < lvTitles->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = lvTitles->topLevelItem(i);
        item->setCheckState(colTitle, item == selected ? Qt::Unchecked : Qt::Checked);
    }
    --updatingCount_;
    TickedChanged();
}

std::string TTitleCatalogue::TitleAddress(int row) const {
    const TTitleData* data = TitleData(row);
    if (!data) return {};
    const TTitleSelection& s = data->Selection;
    TDVDAddress address;
    address.Source = currentDVDPath_;
    address.Title = row + 1;
    address.FromChapter = s.FromChapter + 1;
    address.ToChapter = s.ToChapter + 1;
    address.AudioID = s.AudioID;
    address.SubtitleID = s.SubtitleID;
    address.AudioChannels = s.AudioChannels;
    address.Deinterlace = s.Deinterlace;
    if (allTracksOffered_ && s.AllAudio) address.AudioTracks.All = true;
    if (allTracksOffered_ && s.AllSubtitles) {
        address.SubtitleTracks.All = true; // kept as tracks, none drawn onto the pictures
        address.SubtitleID = 0;
    }
    return FormatDVDAddress(address);
}

bool TTitleCatalogue::TickedTitleAddresses(std::vector<std::string>& list) const {
    list.clear();
    for (int i = 0; i < lvTitles->topLevelItemCount(); ++i)
        if (lvTitles->topLevelItem(i)->checkState(colTitle) == Qt::Checked && TitleData(i))
            list.push_back(TitleAddress(i));
    return !list.empty();
}

bool TTitleCatalogue::SelectedTitleAddress(std::string& address) const {
    QTreeWidgetItem* item = SelectedItem();
    if (!item || !TitleData(lvTitles->indexOfTopLevelItem(item))) return false;
    address = TitleAddress(lvTitles->indexOfTopLevelItem(item));
    return true;
}

void TTitleCatalogue::BuildDriveMenu() {
    std::vector<std::string> drives;
    GetOpticalDrives(&drives);
    BuildDriveMenu(drives);
}

void TTitleCatalogue::BuildDriveMenu(const std::vector<std::string>& drives) {
    DriveMenu->clear();
    if (drives.empty()) {
        DriveMenu->addAction("No DVD Device found")->setEnabled(false);
        return;
    }
    QMenu* devices = DriveMenu->addMenu("Select DVD Device");
    for (const std::string& root : drives) {
        const QString caption = Q(root + " [" + GetVolumeLabel(root) + "]");
        QAction* action = devices->addAction(caption);
        connect(action, &QAction::triggered, this, [this, action] { DriveItemClick(action->text()); });
    }
}

void TTitleCatalogue::DriveItemClick(const QString& caption) {
    if (Refused()) return;
    // The caption is the device path, " [", the volume label and "]".
    QString root = caption;
    root.remove('&');
    const int bracket = root.indexOf(" [");
    if (bracket >= 0) root.truncate(bracket);
    if (LoadTitles(root.toStdString())) ButtonEntrieDiscClick();
}

void TTitleCatalogue::ButtonLoadDVDClick() {
    if (Refused()) return;
    DriveMenu->popup(ButtonLoadDVD->mapToGlobal(QPoint(0, ButtonLoadDVD->height())));
}

void TTitleCatalogue::ButtonLoadDVDFolderClick() {
    if (Refused()) return;
    std::string folder = lastDVDFolder_;
    if (!BrowseDVDFolder || !BrowseDVDFolder(folder)) return;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    lastDVDFolder_ = folder;
    if (LoadTitles(folder)) ButtonEntrieDiscClick();
}

} // namespace dvd
