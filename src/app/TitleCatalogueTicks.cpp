// Which titles of the catalogue are ticked: the tick boxes, the whole disc, the longest title, and
// the list menu's "this title only" and "all but this title".

#include "app/TitleCatalogue.h"

#include <QPushButton>
#include <QTreeWidget>

namespace dvd {

namespace {

// Seconds of a "Length" column text ("hh:mm:ss", hours may have more digits); 0 when unreadable.
int LengthTextSeconds(const QString& text) {
    const QStringList parts = text.split(':');
    if (parts.size() != 3) return 0;
    bool okH = false, okM = false, okS = false;
    const int h = parts[0].toInt(&okH), m = parts[1].toInt(&okM), s = parts[2].toInt(&okS);
    return okH && okM && okS ? h * 3600 + m * 60 + s : 0;
}

} // namespace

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

} // namespace dvd
