#include "app/FormLog.h"

#include "app/UtilFuncs.h"
#include "app/globals.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace app {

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
    MemoLog->setReadOnly(true);
    MemoLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoLog->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    PanelBottom = new QWidget(this);
    PanelBottom->setObjectName("PanelBottom");
    PanelBottom->setFixedHeight(40);
    ButtonOK = new QPushButton("&OK", PanelBottom);
    ButtonOK->setObjectName("ButtonOK");
    ButtonOK->setFixedSize(75, 25);
    ButtonOK->setDefault(true);
    auto* buttons = new QHBoxLayout(PanelBottom);
    buttons->addStretch();
    buttons->addWidget(ButtonOK);
    buttons->addStretch();
    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(MemoLog, 1);
    layout->addWidget(PanelBottom);
}

void TFormLog::AddLogLine(const std::string& text) {
    MemoLog->appendPlainText(QString::fromStdString(text));
}

void TFormLog::ClearLog() {
    MemoLog->clear();
}

QStringList TFormLog::Lines() const {
    if (MemoLog->document()->isEmpty()) return {};
    return MemoLog->toPlainText().split('\n');
}

void TFormLog::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) LoadWindowPlacement("FormLog", this);
    QDialog::showEvent(event);
}

void TFormLog::done(int result) {
    try {
        SaveWindowPlacement("FormLog", this);
    } catch (const std::exception& e) {
        ShowErrorMessage(this, e.what());
    }
    QDialog::done(result);
}

} // namespace app
