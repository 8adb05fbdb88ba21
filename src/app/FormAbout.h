#pragma once

// The About window: title, icon, version, copyright, home page address and a warning paragraph.

#include <QDialog>

class QLabel;
class QPushButton;

namespace app {

class TFormAbout : public QDialog {
    Q_OBJECT
public:
    explicit TFormAbout(QWidget* parent = nullptr);

    QLabel* ImageIcon = nullptr;
    QLabel* LabelAppName = nullptr;
    QLabel* LabelVersion = nullptr;
    QLabel* LabelCopyright = nullptr;
    QLabel* LabelWeb = nullptr;
    QLabel* LabelWarning = nullptr;
    QPushButton* ButtonOK = nullptr;

    // Opens the home page address.
    void LabelWebClick();

private:
    void FormCreate();
};

// The position that centres a window of the given size on an owner window (integer halves rounded
// toward zero, so a larger window may get a position left of or above the owner's).
QPoint CentredOn(const QRect& owner, const QSize& size);

// Opens the About window modally, centred on the main window; it is destroyed when closed.
void ShowAboutWindow(QWidget* mainWindow);

} // namespace app
