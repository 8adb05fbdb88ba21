/*
 * Holds the log window and the application's message dialog. Every line, whether added by
 * AddLogLine or by the logger through LoggerHandler and FFLoggerLog, becomes an entry in entries_
 * on the main thread. Entries that pass the Errors only filter are also shown in MemoLog, and
 * ShowEntries rebuilds the view from entries_ whenever the filter changes. The bottom buttons are
 * placed by hand on each panel resize. The window's position is loaded on show and saved on close.
 */
#include "app/FormLog.h"

#include "app/DesktopFuncs.h"
#include "app/WindowPlacement.h"
#include "core/globals.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QShowEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QThread>
#include <QVBoxLayout>

#include <map>
#include <memory>

namespace app {

namespace {

constexpr int ButtonWidth = 75;
constexpr int ButtonHeight = 25;
constexpr int ButtonGap = 8;
constexpr int PanelHeight = 40;

// mbAll has no standard Qt button, so it maps to NoButton here and MessageDialog adds it with its
// own caption.
QMessageBox::StandardButton StandardButtonOf(TMsgDlgBtn button) {
    switch (button) {
    case mbYes:
        return QMessageBox::Yes;
    case mbNo:
        return QMessageBox::No;
    case mbOK:
        return QMessageBox::Ok;
    case mbCancel:
        return QMessageBox::Cancel;
    case mbAbort:
        return QMessageBox::Abort;
    case mbRetry:
        return QMessageBox::Retry;
    case mbIgnore:
        return QMessageBox::Ignore;
    case mbAll:
        break; // a button of its own
    case mbNoToAll:
        return QMessageBox::NoToAll;
    case mbYesToAll:
        return QMessageBox::YesToAll;
    case mbHelp:
        return QMessageBox::Help;
    }
    return QMessageBox::NoButton;
}

// Help closes with no modal result, so it gives mrNone.
TModalResult ResultOf(TMsgDlgBtn button) {
    switch (button) {
    case mbYes:
        return mrYes;
    case mbNo:
        return mrNo;
    case mbOK:
        return mrOk;
    case mbCancel:
        return mrCancel;
    case mbAbort:
        return mrAbort;
    case mbRetry:
        return mrRetry;
    case mbIgnore:
        return mrIgnore;
    case mbAll:
        return mrAll;
    case mbNoToAll:
        return mrNoToAll;
    case mbYesToAll:
        return mrYesToAll;
    case mbHelp:
        break;
    }
    return mrNone;
}

QMessageBox::Icon IconOf(TMsgDlgType kind) {
    switch (kind) {
    case mtWarning:
        return QMessageBox::Warning;
    case mtError:
        return QMessageBox::Critical;
    case mtInformation:
        return QMessageBox::Information;
    case mtConfirmation:
        return QMessageBox::Question;
    case mtCustom:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

// Compares each sample glyph's advance with that of "M". For a proportional face the narrow "i",
// first in the sample, already differs. A zero width also fails, so a face whose glyphs all
// measure zero is not taken as fixed.
bool HasEqualAdvances(const QFont& font) {
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(QLatin1Char('M'));
    const QString sample = QStringLiteral("il.:|W0m #_");
    for (const QChar c : sample)
        if (metrics.horizontalAdvance(c) != width) return false;
    return width > 0;
}

// Tries the desktop's fixed font first, then each installed family at the same point size in the
// order QFontDatabase lists them. When none passes, it returns the desktop font with only a
// typewriter style hint.
QFont FixedWidthFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (HasEqualAdvances(font)) return font;
    for (const QString& family : QFontDatabase::families()) {
        const QFont candidate(family, font.pointSize());
        if (HasEqualAdvances(candidate)) return candidate;
    }
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

TMessageBeep MessageBeepOf(TMsgDlgType kind) {
    switch (kind) {
    case mtWarning:
        return beepExclamation;
    case mtError:
        return beepHand;
    case mtConfirmation:
        return beepQuestion;
    default:
        return beepDefault;
    }
}

void PlayMessageBeep(TMessageBeep) {
    QApplication::beep();
}

int MessageDialog(const std::string& text, const std::string& caption, TMsgDlgType kind,
                  const TMsgDlgButtons& buttons, const std::vector<std::string>& buttonCaptions,
                  QWidget* parent) {
    QMessageBox box(IconOf(kind), QString::fromStdString(caption), QString::fromStdString(text),
                    QMessageBox::NoButton, parent);
    std::map<QAbstractButton*, TModalResult> results;
    std::map<TMsgDlgBtn, QAbstractButton*> made;
    size_t index = 0;
    // A std::set iterates in enum order, so the buttons are added in TMsgDlgBtn order whatever
    // order the caller wrote them in.
    for (TMsgDlgBtn button : buttons) {
        QAbstractButton* b = nullptr;
        if (button == mbAll)
            b = box.addButton(QMessageBox::tr("&All"), QMessageBox::YesRole);
        else
            b = box.addButton(StandardButtonOf(button));
        // A button Qt could not make is skipped and uses up no caption. With {mbYes, mbNo} and
        // captions {"Keep"}, Yes shows "Keep" and No keeps its own text.
        if (!b) continue;
        if (index < buttonCaptions.size()) b->setText(QString::fromStdString(buttonCaptions[index]));
        ++index;
        results[b] = ResultOf(button);
        made[button] = b;
    }
    // The first of OK, then Yes, that was made becomes the default; qobject_cast turns it back
    // into the QPushButton the call needs.
    for (TMsgDlgBtn button : {mbOK, mbYes})
        if (made.count(button)) {
            box.setDefaultButton(qobject_cast<QPushButton*>(made[button]));
            break;
        }
    for (TMsgDlgBtn button : {mbCancel, mbNo, mbOK})
        if (made.count(button)) {
            box.setEscapeButton(made[button]);
            break;
        }
    PlayMessageBeep(MessageBeepOf(kind));
    box.exec();
    // A close that chose no button in the map, or no button at all, counts as mrCancel.
    const auto chosen = results.find(box.clickedButton());
    return chosen == results.end() ? mrCancel : chosen->second;
}

std::string LoggerLine(uint32_t threadId, TLogLevel level, const std::string& message) {
    // Example: thread 12, level ordinal 3 and "x" give "#12.3: x".
    return "#" + std::to_string(threadId) + "." + std::to_string(static_cast<int>(level)) + ": " + message;
}

TFormLog::TFormLog(QWidget* parent) : QDialog(parent) {
    setObjectName("FormLog");
    setWindowTitle("Log");
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setModal(false);
    setMinimumSize(265, 125);
    resize(560, 360);

    MemoLog = new QPlainTextEdit(this);
    MemoLog->setObjectName("MemoLog");
    MemoLog->setAccessibleName("Log");
    MemoLog->setReadOnly(true);
    MemoLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoLog->setFont(FixedWidthFont());

    // The buttons are placed by PanelBottomResize, not by a layout.
    PanelBottom = new QWidget(this);
    PanelBottom->setObjectName("PanelBottom");
    PanelBottom->setFixedHeight(PanelHeight);
    auto button = [this](const char* caption, const char* name) {
        auto* b = new QPushButton(caption, PanelBottom);
        b->setObjectName(name);
        b->setFixedSize(ButtonWidth, ButtonHeight);
        // Only OK answers Enter; the other buttons never become default when they take the focus.
        b->setAutoDefault(false);
        return b;
    };
    ButtonOK = button("&OK", "ButtonOK");
    ButtonOK->setDefault(true);
    ButtonDelete = button("&Delete Log", "ButtonDelete");
    ButtonSave = button("&Save Log...", "ButtonSave");
    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonDelete, &QPushButton::clicked, this, &TFormLog::ButtonDeleteClick);
    connect(ButtonSave, &QPushButton::clicked, this, &TFormLog::ButtonSaveClick);
    // Resizes of the panel reach eventFilter, which places the buttons again.
    PanelBottom->installEventFilter(this);

    // Which of the logger's lines to show: a box at the panel's left where the width leaves room
    // beside the buttons, and the same choice in the lines' context menu at any width. Kept in the
    // settings record.
    CheckErrorsOnly = new QCheckBox("&Errors only", PanelBottom);
    CheckErrorsOnly->setChecked(GlobalVars.LogErrorsOnly);
    CheckErrorsOnly->setObjectName("CheckErrorsOnly");
    CheckErrorsOnly->setToolTip("Hide the warnings (level 4 after the thread number) and show the errors "
                                "(levels 0 to 3) and the program's own lines");
    CheckErrorsOnly->adjustSize();
    connect(CheckErrorsOnly, &QCheckBox::toggled, this, &TFormLog::SetErrorsOnly);
    MemoLog->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(MemoLog, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The menu is deleted as soon as exec returns; its action's toggle goes through
        // SetErrorsOnly, which moves the box too.
        const std::unique_ptr<QMenu> menu(MemoLog->createStandardContextMenu(at));
        menu->addSeparator();
        QAction* errorsOnly = menu->addAction("Errors only");
        errorsOnly->setCheckable(true);
        errorsOnly->setChecked(ErrorsOnly());
        connect(errorsOnly, &QAction::toggled, this, &TFormLog::SetErrorsOnly);
        menu->exec(MemoLog->viewport()->mapToGlobal(at));
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(MemoLog, 1);
    layout->addWidget(PanelBottom);

    SaveDialog = new QFileDialog(this);
    SaveDialog->setObjectName("SaveDialog");
    SaveDialog->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog->setFileMode(QFileDialog::AnyFile);
    SaveDialog->setDefaultSuffix("log");
    SaveDialog->setNameFilters({"Log-Files (*.log)", "Text-Files (*.txt)", "All Files (*.*)"});
    SaveDialog->setSizeGripEnabled(true);
    PanelBottomResize();
}

void TFormLog::ShowLine(const QString& line) {
    // lineCount_ tells a document holding one empty line apart from one holding none. Example:
    // after an empty line, "a" gets a new block, giving "" then "a".
    if (lineCount_ > 0 && MemoLog->document()->isEmpty()) {
        // The log holds one empty line, which the text box would reuse for the next one.
        QTextCursor cursor(MemoLog->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertBlock();
        cursor.insertText(line);
    } else {
        MemoLog->appendPlainText(line);
    }
    ++lineCount_;
}

bool TFormLog::Shown(const TEntry& entry) const {
    // The window's own lines carry level -1 and so always pass; logger lines pass at llError and
    // below.
    return !CheckErrorsOnly->isChecked() || entry.Level <= llError;
}

void TFormLog::AddEntry(TEntry entry) {
    if (QThread::currentThread() == thread()) {
        if (Shown(entry)) ShowLine(entry.Text);
        // Every entry is kept, whether shown or not, so unticking Errors only brings the hidden
        // lines back.
        entries_.push_back(std::move(entry));
        return;
    }
    // Queued without waiting: a writer never blocks on the main thread, and the lines of one thread
    // arrive in the order it wrote them.
    QMetaObject::invokeMethod(
        this, [this, entry] { AddEntry(entry); }, Qt::QueuedConnection);
}

void TFormLog::AddLogLine(const std::string& text) {
    AddEntry({QString::fromStdString(text), -1});
}

void TFormLog::ShowEntries() {
    MemoLog->clear();
    lineCount_ = 0;
    for (const TEntry& entry : entries_)
        if (Shown(entry)) ShowLine(entry.Text);
}

void TFormLog::ClearLog() {
    entries_.clear();
    ShowEntries();
}

void TFormLog::SetErrorsOnly(bool errorsOnly) {
    // A call from the context menu can differ from the box; the box is moved to match, and the
    // work is done once, in the nested call.
    if (CheckErrorsOnly->isChecked() != errorsOnly) {
        CheckErrorsOnly->setChecked(errorsOnly); // comes back here through the box's signal
        return;
    }
    // The choice is stored in the global settings, where the constructor reads it back for the
    // next window.
    GlobalVars.LogErrorsOnly = errorsOnly;
    ShowEntries();
    MemoLog->moveCursor(QTextCursor::End);
}

bool TFormLog::ErrorsOnly() const {
    return CheckErrorsOnly->isChecked();
}

QStringList TFormLog::Lines() const {
    // With no line shown, the document still has one empty block, which would otherwise come back
    // as one empty line.
    if (lineCount_ == 0) return {};
    QStringList lines;
    for (QTextBlock block = MemoLog->document()->begin(); block.isValid(); block = block.next())
        lines << block.text();
    return lines;
}

void TFormLog::FFLoggerLog(const void*, uint32_t AThreadID, TLogLevel ALogLevel, const std::string& ALogMsg) {
    AddEntry(
        {QString::fromStdString(LoggerLine(AThreadID, ALogLevel, ALogMsg)), static_cast<int>(ALogLevel)});
}

TLogEvent TFormLog::LoggerHandler(const void* librarySender) {
    // A QPointer turns null when the window is destroyed, so the returned handler can outlive the
    // window without calling into it.
    QPointer<TFormLog> window(this);
    return [window, librarySender](const void* sender, uint32_t threadId, TLogLevel level,
                                   const std::string& message) {
        // With a null librarySender nothing is filtered. Otherwise the logger's own warnings and
        // notes are dropped before they reach the window at all, so Errors only cannot bring them
        // back.
        if (librarySender && sender == librarySender && level > llError) return;
        if (window) window->FFLoggerLog(sender, threadId, level, message);
    };
}

bool TFormLog::SaveLog(const QString& fileName, std::string& errorText) const {
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an existing file as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        errorText =
            "Cannot create file \"" + fileName.toStdString() + "\". " + file.errorString().toStdString();
        return false;
    }
    QByteArray text;
    for (const QString& line : Lines())
        text += line.toUtf8() + "\r\n";
    // A short write counts as a failure, and so does a failed commit.
    if (file.write(text) != text.size() || !file.commit()) {
        errorText =
            "Cannot write file \"" + fileName.toStdString() + "\". " + file.errorString().toStdString();
        return false;
    }
    return true;
}

void TFormLog::PanelBottomResize() {
    const int groupWidth = 3 * ButtonWidth + 2 * ButtonGap; // right of "&Save Log..." - left of "&OK"
    // Example: a 560-pixel panel gives left = 280 - 120 = 160 and top = (40 - 25) / 2 = 7, with
    // Delete at 243 and Save at 326.
    const int left = PanelBottom->width() / 2 - groupWidth / 2;
    const int top = (PanelBottom->height() - ButtonHeight) / 2;
    ButtonOK->move(left, top);
    ButtonDelete->move(ButtonOK->x() + ButtonWidth + ButtonGap, top);
    ButtonSave->move(ButtonDelete->x() + ButtonWidth + ButtonGap, top);
    if (!CheckErrorsOnly) return;
    CheckErrorsOnly->move(ButtonGap, (PanelBottom->height() - CheckErrorsOnly->height()) / 2);
    // Shown only when it fits left of OK with a gap on each side; for example, a 100-pixel box
    // needs left to be at least 116.
    CheckErrorsOnly->setVisible(CheckErrorsOnly->width() + 2 * ButtonGap <= left);
}

void TFormLog::ButtonDeleteClick() {
    if (MessageDialog("Really delete log file?", "Delete log?", mtConfirmation, {mbYes, mbNo, mbCancel}, {},
                      this) != mrYes)
        return;
    ClearLog();
    ButtonSave->setEnabled(false);
}

void TFormLog::ButtonSaveClick() {
    if (SaveDialog->exec() != QDialog::Accepted) return;
    const QStringList chosen = SaveDialog->selectedFiles();
    if (chosen.isEmpty()) return;
    std::string errorText;
    // A failed save keeps the lines, and the reason goes to the standard error box.
    if (!SaveLog(chosen.first(), errorText)) ShowErrorMessage(this, errorText);
}

bool TFormLog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == PanelBottom && event->type() == QEvent::Resize) PanelBottomResize();
    return QDialog::eventFilter(watched, event);
}

void TFormLog::showEvent(QShowEvent* event) {
    // Only a show requested by the program restores the stored placement; spontaneous shows from
    // the window system leave the window where it is.
    if (!event->spontaneous()) {
        LoadWindowPlacement("FormLog", this);
        PanelBottomResize();
    }
    QDialog::showEvent(event);
}

void TFormLog::done(int result) {
    // A failure to store the placement is shown but does not stop the window from closing.
    try {
        SaveWindowPlacement("FormLog", this);
    } catch (const std::exception& e) {
        ShowErrorMessage(this, e.what());
    }
    QDialog::done(result);
}

} // namespace app
