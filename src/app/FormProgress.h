#pragma once

// The progress window that stands in for the main window while a conversion runs. Created hidden at
// start-up, captioned with the application title.

#include <QDialog>

namespace app {

class TFormProgress : public QDialog {
    Q_OBJECT
public:
    explicit TFormProgress(QWidget* parent = nullptr);
};

} // namespace app
