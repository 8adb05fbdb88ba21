#pragma once

// A drop-down list that screen readers and desktop automation know by what it chooses: its accessible
// name, or else the text of the label whose buddy it is ("Audio Track:"), rather than by its current
// entry. The current entry is its value. It keeps the list of entries as its one child and opens it
// on the "ShowMenu" and "Press" actions.

#include <QComboBox>

namespace ui {

class TNamedComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TNamedComboBox(QWidget* parent = nullptr);
};

} // namespace ui
