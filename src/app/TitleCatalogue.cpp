// The title catalogue: its controls, menus and layout, and the title blocks behind its rows.

#include "app/TitleCatalogue.h"
#include "core/TitleTexts.h"

#include "runtime/StrFormat.h"
#include "ui/NamedComboBox.h"
#include "ui/SkinButton.h"
#include "ui/SkinControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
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

using runtime::StrFormat;

namespace dvd {

// The order matters. The menus and the layout use the controls made first. Connections are made
// before FillTitleControls, which sets the title controls while no title is selected.
TTitleCatalogue::TTitleCatalogue(QWidget* parent) : QWidget(parent) {
    CreateControls();
    CreateMenus();
    LayOutControls();
    ConnectControls();
    FillTitleControls();
}

// The list, the title controls and the buttons, named as the handlers and the tests know them.
void TTitleCatalogue::CreateControls() {
    lvTitles = new QTreeWidget(this);
    lvTitles->setObjectName("lvTitles");
    lvTitles->setRootIsDecorated(false);
    lvTitles->setIconSize(QSize(12, 12)); // the main feature's star, within the row's height
    lvTitles->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvTitles->setSelectionMode(QAbstractItemView::SingleSelection);
    lvTitles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvTitles->setContextMenuPolicy(Qt::CustomContextMenu);
    lvTitles->setHeaderLabels(
        {"Title", "Length", "Chapters", "From", "To", "Audio", "Subtitle", "Deinterlace"});
    // The widths follow TColumn order; the loop's 8 matches the eight header labels.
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
    // The spin box's inner line edit is named so that it can be found as txtFrom. Making it
    // read-only blocks typing, so the chapter changes only by stepping.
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
    // The hint string is passed twice to TSkinButton; the object name is what the handlers and
    // tests look up.
    ButtonLoadDVD = button("ButtonLoadDVD", "Load DVD disc");
    ButtonLoadDVDFolder = button("ButtonLoadDVDFolder", "Load DVD folder");
    ButtonEntrieDisc = button("ButtonEntrieDisc", "Select all listed titles");
    ButtonMainMovie = button("ButtonMainMovie", "Select the main feature");
}

// The drive menu, and the list's own menu with its actions.
void TTitleCatalogue::CreateMenus() {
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
    // Adding the two actions to the catalogue itself, with a widget-with-children shortcut
    // context, makes Ctrl+O and Ctrl+D work while focus is anywhere inside the catalogue, not only
    // while the menu is open.
    addActions({loadDVD, loadFolder});
    for (QAction* a : {loadDVD, loadFolder})
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);

    connect(loadDVD, &QAction::triggered, this,
            [this] { DriveMenu->popup(QCursor::pos() - QPoint(50, 10)); });
    connect(loadFolder, &QAction::triggered, this, &TTitleCatalogue::ButtonLoadDVDFolderClick);
    connect(loadISO, &QAction::triggered, this, [this] {
        // The action is refused while a conversion runs. The dialog opens at lastDVDFolder_, a
        // cancelled dialog returns an empty name and does nothing, and only a load that found
        // titles goes on to tick them all.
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
}

void TTitleCatalogue::LayOutControls() {
    // The labels of the title controls are their buddies: a screen reader names each box by its label.
    const auto label = [this](const char* name, const char* text, QWidget* buddy) {
        auto* l = new QLabel(text, this);
        l->setObjectName(name);
        l->setBuddy(buddy);
        return l;
    };
    // Row 0 holds the audio and subtitle pairs; row 1 holds the chapter range and, in column 4,
    // the deinterlace box.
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
    // No margins, so the catalogue lines up with the edges of the window that holds it.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(buttons);
    // Stretch factor 1: the list takes all extra height, while the buttons and controls keep their
    // natural size.
    layout->addWidget(lvTitles, 1);
    layout->addLayout(controls);
}

void TTitleCatalogue::ConnectControls() {
    connect(ButtonLoadDVD, &QPushButton::clicked, this, &TTitleCatalogue::ButtonLoadDVDClick);
    connect(ButtonLoadDVDFolder, &QPushButton::clicked, this, &TTitleCatalogue::ButtonLoadDVDFolderClick);
    connect(ButtonEntrieDisc, &QPushButton::clicked, this, &TTitleCatalogue::ButtonEntrieDiscClick);
    connect(ButtonMainMovie, &QPushButton::clicked, this, &TTitleCatalogue::ButtonMainMovieClick);
    connect(lvTitles, &QTreeWidget::itemSelectionChanged, this, &TTitleCatalogue::lvTitlesSelectItem);
    connect(lvTitles, &QTreeWidget::itemChanged, this, &TTitleCatalogue::lvTitlesChange);
    connect(cboAudio, &QComboBox::currentIndexChanged, this, &TTitleCatalogue::cboAudioChange);
    connect(cboSubtitle, &QComboBox::currentIndexChanged, this, &TTitleCatalogue::cboSubtitleChange);
    connect(updFrom, &QSpinBox::valueChanged, this, &TTitleCatalogue::updFromChanging);
    connect(updTo, &QSpinBox::valueChanged, this, &TTitleCatalogue::updToChanging);
    // The box acts on its state, however it changed (mouse, keyboard, accessibility).
    connect(chkDeinterlace, &QCheckBox::toggled, this, &TTitleCatalogue::chkDeinterlaceClick);
}

TTitleCatalogue::~TTitleCatalogue() = default;

void TTitleCatalogue::Log(const std::string& line) const {
    // Without a hook the line is dropped.
    if (OnLogLine) OnLogLine(line);
}

bool TTitleCatalogue::Refused() const {
    // Refused only when the hook is set and reports a running conversion. It tells the user and
    // returns true, so the calling action stops at once. The const_cast is there because the
    // message box needs a non-const parent.
    if (CheckConverting && CheckConverting()) {
        QMessageBox::information(const_cast<TTitleCatalogue*>(this),
                                 QGuiApplication::applicationDisplayName(), "Please stop converting first.");
        return true;
    }
    return false;
}

TTitleData* TTitleCatalogue::TitleData(int row) const {
    // A row of -1, which indexOfTopLevelItem gives for an item not in the list, or a row past the
    // end yields null.
    return row >= 0 && row < static_cast<int>(blocks_.size()) ? blocks_[row].get() : nullptr;
}

QTreeWidgetItem* TTitleCatalogue::SelectedItem() const {
    // The list's selection is what counts, however it was made: a row selected through the
    // accessibility interface need not be the current one.
    const QList<QTreeWidgetItem*> selected = lvTitles->selectedItems();
    // Single selection allows at most one selected row, so the first one is the only one.
    return selected.isEmpty() ? nullptr : selected.front();
}

TTitleData* TTitleCatalogue::SelectedData(QTreeWidgetItem** item) const {
    QTreeWidgetItem* selected = SelectedItem();
    // The item is handed back even when its row has no block, so callers can tell "nothing
    // selected" (null item) apart from "selected but no data".
    if (item) *item = selected;
    return selected ? TitleData(lvTitles->indexOfTopLevelItem(selected)) : nullptr;
}

void TTitleCatalogue::ClearCatalogue() {
    // Rows and blocks share their index, so they are cleared together. The main feature is reset
    // so that no star or Main Movie choice refers to the old disc.
    lvTitles->clear();
    blocks_.clear();
    mainFeature_ = TMainFeature{};
}

} // namespace dvd
