#pragma once

// The log window: text lines written for diagnosis by the windows, the media components and the
// logger. Created hidden at start-up; closing only hides it. The standard message dialog of the
// application lives here as well.

#include "runtime/FFLog.h"

#include <QDialog>
#include <QFont>
#include <QStringList>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class QCheckBox;
class QFileDialog;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace app {

// The kinds of message dialog.
enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
// The buttons of a message dialog; a dialog shows its buttons in this order.
enum TMsgDlgBtn {
    mbYes,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbAll,
    mbNoToAll,
    mbYesToAll,
    mbHelp
};
using TMsgDlgButtons = std::set<TMsgDlgBtn>;
// The results of a modal dialog (the button chosen; Help has none).
enum TModalResult {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10
};
// The message beeps.
enum TMessageBeep { beepDefault, beepExclamation, beepHand, beepQuestion };

// The beep that belongs to a kind of dialog: warning the exclamation, error the hand, confirmation the
// question, every other kind the default beep.
TMessageBeep MessageBeepOf(TMsgDlgType kind);
// Plays a message beep (the desktop has one beep sound for all of them).
void PlayMessageBeep(TMessageBeep beep);

// The standard message dialog of the kind with the buttons; the first buttons' captions are replaced
// by buttonCaptions, in order. Plays the kind's beep, shows the dialog modally over parent and returns
// the chosen button's result (closing the dialog without a button gives mrCancel). Enter chooses OK,
// else Yes; Esc chooses Cancel, else No, else OK.
int MessageDialog(const std::string& text, const std::string& caption, TMsgDlgType kind,
                  const TMsgDlgButtons& buttons, const std::vector<std::string>& buttonCaptions = {},
                  QWidget* parent = nullptr);

// The log window's line for a logger message: "#" + thread id + "." + level ordinal + ": " + message.
std::string LoggerLine(uint32_t threadId, TLogLevel level, const std::string& message);

// A face whose glyphs all advance by one width, for text laid out in columns. fontconfig leaves the
// spacing flag off some monospaced faces (Noto Sans Mono has none), so the desktop's fixed font is
// checked on its advances and replaced by the first such face installed when it fails.
QFont FixedWidthFont();
// True when the sample glyphs of the font all have one advance width.
bool HasEqualAdvances(const QFont& font);

class TFormLog : public QDialog {
    Q_OBJECT
public:
    explicit TFormLog(QWidget* parent = nullptr);

    // Appends one line (an empty text appends an empty line). Any thread may call it: a line from
    // another thread is handed to the main thread, behind the lines that thread wrote before.
    void AddLogLine(const std::string& text);
    // Removes all lines (main thread).
    void ClearLog();
    // The lines shown, one per entry (with "Errors only" ticked, the logger's warnings and notes are
    // left out; they come back when it is unticked).
    QStringList Lines() const;

    // The logger's event: appends LoggerLine of the message, which carries its level.
    void FFLoggerLog(const void* Sender, uint32_t AThreadID, TLogLevel ALogLevel, const std::string& ALogMsg);
    // FFLoggerLog as the handler for TFFLogger::SetOnLog; it does nothing once the window is gone.
    // The lines of librarySender (the logger itself: the media libraries' own lines) are taken at
    // error level and below only: the libraries warn about every odd packet, the program's components
    // only about what the user should know.
    TLogEvent LoggerHandler(const void* librarySender = nullptr);

    // Writes the lines shown to a file, each ended by CR LF (an existing file is replaced). False with
    // the reason in errorText when the file cannot be written; the lines stay either way.
    bool SaveLog(const QString& fileName, std::string& errorText) const;

    // "Errors only": shows the window's own lines and the logger's errors, hides its warnings.
    void SetErrorsOnly(bool errorsOnly);
    bool ErrorsOnly() const;

    QCheckBox* CheckErrorsOnly = nullptr;
    QPlainTextEdit* MemoLog = nullptr;
    QWidget* PanelBottom = nullptr;
    QPushButton* ButtonOK = nullptr;
    QPushButton* ButtonDelete = nullptr;
    QPushButton* ButtonSave = nullptr;
    QFileDialog* SaveDialog = nullptr;

    // Closing by OK, Esc or the window's close button: the position is stored, the window hidden.
    void done(int result) override;

    // Centres the three buttons as a group in the bottom panel, 8 pixels apart.
    void PanelBottomResize();
    // "&Delete Log": asks, and only on Yes clears the lines and disables "&Save Log..." for good.
    void ButtonDeleteClick();
    // "&Save Log...": the save dialog, then the lines into the chosen file; a failure is shown in the
    // standard error box.
    void ButtonSaveClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A line and the logger level it came with; -1 for the window's own lines, which carry none.
    struct TEntry {
        QString Text;
        int Level = -1;
    };
    // Adds an entry from any thread (see AddLogLine).
    void AddEntry(TEntry entry);
    bool Shown(const TEntry& entry) const;
    void ShowLine(const QString& line);
    // Shows the entries that pass the "Errors only" choice, from the first.
    void ShowEntries();

    std::vector<TEntry> entries_;
    // Lines shown since the last clearing (an empty document may hold one empty line).
    int lineCount_ = 0;
};

} // namespace app
