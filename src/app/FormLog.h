#pragma once

// The log window: text lines written for diagnosis. Created hidden at start-up; closing only hides it.

#include <QDialog>

#include <string>

class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace app {

class TFormLog : public QDialog {
    Q_OBJECT
public:
    explicit TFormLog(QWidget* parent = nullptr);

    // Appends one line (an empty text appends an empty line).
    void AddLogLine(const std::string& text);
    // Removes all lines.
    void ClearLog();
    // The lines, one per entry.
    QStringList Lines() const;

    QPlainTextEdit* MemoLog = nullptr;
    QWidget* PanelBottom = nullptr;
    QPushButton* ButtonOK = nullptr;

    // Closing by OK, Esc or the window's close button: the position is stored, the window hidden.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace app
