// Which titles of the catalogue are ticked: the tick boxes, the whole disc, the main feature, and
// the list menu's "this title only" and "all but this title".

#include "app/TitleCatalogue.h"

#include <QPushButton>
#include <QTreeWidget>

namespace dvd {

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

// Ticks the main feature alone: the title the disc starts by itself, else the first of the longest
// (chosen when the disc was loaded).
void TTitleCatalogue::ButtonMainMovieClick() {
    if (Refused() || lvTitles->topLevelItemCount() == 0) return;
    ++updatingCount_;
    for (int i = 0; i < lvTitles->topLevelItemCount(); ++i)
        lvTitles->topLevelItem(i)->setCheckState(colTitle,
                                                 i == mainFeature_.Index ? Qt::Checked : Qt::Unchecked);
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
