// Loading a disc into the title catalogue: its titles as rows with their first choices and their
// description in the log, the drive menu and the load buttons.

#include "app/TitleCatalogue.h"
#include "core/TitleTexts.h"

#include "dvd/DVDPlugIn.h"
#include "runtime/StrFormat.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

using runtime::StrFormat;

namespace dvd {

namespace {

// The star that marks the main feature in the list, drawn to the list's icon size.
QIcon MainFeatureIcon() {
    // Both a 16- and a 32-pixel pixmap go into the icon, so QIcon can pick the one nearest the
    // list's icon size.
    QIcon icon;
    for (const int size : {16, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath star;
        const double centre = size / 2.0, outer = size * 0.48, inner = size * 0.2;
        // Ten points alternate between the outer and inner radius, 36 degrees apart, starting
        // straight up at -π/2, which gives five tips.
        for (int k = 0; k < 10; ++k) {
            const double angle = -M_PI / 2 + k * M_PI / 5;
            const double radius = k % 2 == 0 ? outer : inner;
            const QPointF point(centre + radius * std::cos(angle), centre + radius * std::sin(angle));
            if (k == 0)
                star.moveTo(point);
            else
                star.lineTo(point);
        }
        star.closeSubpath();
        // The outline width grows with the size: 1 pixel at 16 and 2 at 32.
        painter.setPen(QPen(QColor(0x8a, 0x5a, 0x00), size / 16.0));
        painter.setBrush(QColor(0xf5, 0xb8, 0x00));
        painter.drawPath(star);
        // Painting is ended before the pixmap is copied into the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

// Returns false after showing a message box when the plug-in throws or finds no titles; the
// current catalogue is then left untouched. On success the path becomes the current source, the
// catalogue is rebuilt and the first row is selected.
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
    // Only folders get the trailing '/': a device path is kept as given.
    if (QFileInfo(Q(path)).isDir() && !source.empty() && source.back() != '/') source += '/';
    currentDVDPath_ = source;
    // The counter keeps the selection and check-state changes of the rebuild away from the
    // handlers. Turning off updates avoids a repaint for each added row.
    ++updatingCount_;
    lvTitles->setUpdatesEnabled(false);

    ClearCatalogue();
    if (OnClearLog) OnClearLog();
    Log(StrFormat("There are %d title(s) in %s", count, path.c_str()));

    // Each index adds exactly one row and one block (null for an unreadable title), so row i and
    // blocks_[i] always belong together.
    for (int32_t index = 0; index < count; ++index)
        AddTitle(index);
    MarkMainFeature();

    // Making the first row current and selected gives FillTitleControls a title to show.
    if (lvTitles->topLevelItemCount() > 0) {
        lvTitles->setCurrentItem(lvTitles->topLevelItem(0));
        lvTitles->topLevelItem(0)->setSelected(true);
    }
    FillTitleControls();
    lvTitles->setUpdatesEnabled(true);
    --updatingCount_;
    // This is called after the counter drops, so the listener learns that no row is ticked yet.
    TickedChanged();
    return true;
}

// One title of the disc: its row, its block with the first choices, and its description in the log.
void TTitleCatalogue::AddTitle(int32_t index) {
    // The block is owned here until it is moved into blocks_.
    auto block = std::make_unique<TTitleData>();
    auto* item = new QTreeWidgetItem;
    // Rows can be ticked and selected, but their text cannot be edited.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(colTitle, Qt::Unchecked);
    // An unreadable title still gets a row and a null block to keep indexes aligned. The log names
    // it by its 0-based index, while the row names it by number.
    if (!GetDVDTitle(index, block->Title)) {
        item->setText(colTitle, QString("Title #%1 is invalid").arg(index + 1));
        lvTitles->addTopLevelItem(item);
        blocks_.push_back(nullptr);
        Log(StrFormat("Calling DVDGetTitle(#%d) failed.", index));
        return;
    }
    const TDVDTitle& t = block->Title;
    TTitleSelection& s = block->Selection;
    s.TitleIndex = index;
    s.FromChapter = 0;
    // The whole title is chosen at first: chapters 0 to ChapterCount - 1.
    s.ToChapter = t.ChapterCount - 1;
    s.AudioID = t.AudioCount > 0 ? t.Audio[0].ID : 0;
    s.SubtitleID = t.SubtitleCount > 0 ? t.Subtitle[0].ID : 0;
    // A format that keeps several tracks keeps them all until the user picks one.
    s.AllAudio = t.AudioCount > 0;
    s.AllSubtitles = t.SubtitleCount > 0;
    s.AudioChannels = 2;
    s.Deinterlace = 0;

    // The number is padded to two digits: title 3 becomes "Title_03".
    item->setText(colTitle, Q(StrFormat("Title_%.2d", index + 1)));
    if (t.Flags & DVD_TITLE_ENCRYPTED) {
        item->setText(colTitle, item->text(colTitle) + " (" + kEncryptedMark + ")");
        item->setToolTip(colTitle, kEncryptedAdvice);
    }
    item->setText(colLength, Q(TitleLengthText(t.Length)));
    item->setTextAlignment(colLength, Qt::AlignCenter);
    item->setText(colChapters, QString::number(t.ChapterCount));
    item->setText(colFrom, "1");
    item->setText(colTo, QString::number(t.ChapterCount));
    // The stream columns show "All tracks" only while it is offered.
    ShowStreamColumns(item, *block);
    item->setText(colDeinterlace, "No");
    lvTitles->addTopLevelItem(item);

    LogTitle(index, t);
    blocks_.push_back(std::move(block));
}

// The main feature's row: a star and the reason as its hint; its name and reason in the log.
void TTitleCatalogue::MarkMainFeature() {
    std::vector<double> lengths;
    for (const auto& block : blocks_)
        lengths.push_back(block ? block->Title.Length : -1.0);
    mainFeature_ = MainFeatureOfDisc(lengths);
    // An Index below 0 means the disc has no main feature.
    if (mainFeature_.Index < 0 || !blocks_[size_t(mainFeature_.Index)]) return;
    QTreeWidgetItem* item = lvTitles->topLevelItem(mainFeature_.Index);
    const QString line = Q(MainFeatureLine(mainFeature_));
    // A star in its title column (bold text would not fit the column beside it) and the reason as
    // the hint of the whole row.
    for (int column = colTitle; column <= colDeinterlace; ++column)
        item->setToolTip(column, line);
    item->setIcon(colTitle, MainFeatureIcon());
    // The star is only an image, so the mark also goes into the accessible description as text.
    item->setData(colTitle, Qt::AccessibleDescriptionRole, QString(kMainFeatureMark));
    Log(line.toStdString());
}

void TTitleCatalogue::LogTitle(int32_t index, const TDVDTitle& t) const {
    Log(StrFormat("Title #%d Length: %.2f", index + 1, t.Length));
    Log(StrFormat("  Video Type[%s], ID[0x%x], Frame Size[%dx%d], Norm[%s], Aspect[%s]",
                  StreamTypeName(t.VideoType).c_str(), t.VideoID, t.Width, t.Height, NormName(t.Norm).c_str(),
                  AspectName(t.Aspect).c_str()));
    Log(StrFormat("  AduioCount: %d", t.AudioCount));
    // Only the first DVD_MAX_AUDIO streams are described, even when AudioCount is larger.
    for (int i = 0; i < std::min<int32_t>(t.AudioCount, DVD_MAX_AUDIO); ++i) {
        const TDVDAudioStream& a = t.Audio[i];
        Log(StrFormat("    Audio #%d Type[%s], ID[0x%x], SampleRate[%d], Channels[%d], Language[%s, %s]", i,
                      StreamTypeName(a.StreamType).c_str(), a.ID, a.SampleRate, a.Channels,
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
    // Chapter lengths are listed only when the count is below DVD_MAX_CHAPTERS. A title at or
    // above that limit logs its count alone.
    if (t.ChapterCount < DVD_MAX_CHAPTERS)
        for (int j = 1; j <= t.ChapterCount; ++j)
            Log(StrFormat("    Chapter #%d Length: %.2f", j, t.ChapterLength[j - 1]));
    Log(t.IsValid ? "  IsValid: True" : "  IsValid: False");
    if (t.Flags & DVD_TITLE_ENCRYPTED) Log(StrFormat("  %s", kEncryptedAdvice));
}

void TTitleCatalogue::BuildDriveMenu() {
    std::vector<std::string> drives;
    // The found device paths go to the overload below.
    GetOpticalDrives(&drives);
    BuildDriveMenu(drives);
}

void TTitleCatalogue::BuildDriveMenu(const std::vector<std::string>& drives) {
    // Clearing first keeps a rebuild from adding the devices twice.
    DriveMenu->clear();
    if (drives.empty()) {
        DriveMenu->addAction("No DVD Device found")->setEnabled(false);
        return;
    }
    QMenu* devices = DriveMenu->addMenu("Select DVD Device");
    for (const std::string& root : drives) {
        const QString caption = Q(root + " [" + GetVolumeLabel(root) + "]");
        QAction* action = devices->addAction(caption);
        // The click hands over the action's caption, which DriveItemClick cuts back to the device
        // path.
        connect(action, &QAction::triggered, this, [this, action] { DriveItemClick(action->text()); });
    }
}

void TTitleCatalogue::DriveItemClick(const QString& caption) {
    if (Refused()) return;
    // The caption is the device path, " [", the volume label and "]".
    QString root = caption;
    // Any '&' marks are removed before cutting, then everything from " [" on is dropped: "/dev/sr0
    // [MOVIE]" becomes "/dev/sr0".
    root.remove('&');
    const int bracket = root.indexOf(" [");
    if (bracket >= 0) root.truncate(bracket);
    // A loaded disc starts with every title ticked.
    if (LoadTitles(root.toStdString())) ButtonEntrieDiscClick();
}

void TTitleCatalogue::ButtonLoadDVDClick() {
    if (Refused()) return;
    // The menu opens just under the button, at its bottom-left corner.
    DriveMenu->popup(ButtonLoadDVD->mapToGlobal(QPoint(0, ButtonLoadDVD->height())));
}

void TTitleCatalogue::ButtonLoadDVDFolderClick() {
    if (Refused()) return;
    std::string folder = lastDVDFolder_;
    // The folder is shown first and picked in place. An unset callback, or a cancelled choice,
    // loads nothing.
    if (!BrowseDVDFolder || !BrowseDVDFolder(folder)) return;
    // Both the remembered folder and the loaded path keep a trailing '/'.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    lastDVDFolder_ = folder;
    if (LoadTitles(folder)) ButtonEntrieDiscClick();
}

} // namespace dvd
