/*
 * Carries out the power action chosen after a run and shows the countdown before it.
 * ShutdownComputer maps a mode to a logind method name and hands it to the TPowerControl's
 * BusCall, which by default is CallLogind. Only when that hook is missing or returns false does it
 * run systemctl with the matching verb through Command, which by default is RunProgram. Mode 0
 * quits the application instead. TFormShutdown builds its labels and Cancel button, then ticks
 * once a second from CountdownSeconds, and closes itself with the result Accepted when the count
 * drops below zero.
 */
#include "app/Shutdown.h"

#include "app/AppStart.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace app {

namespace {

// Returns false when the login manager interface can't be reached on the system bus, and also when
// the call comes back as an error rather than a normal reply.
bool CallLogind(const std::string& method) {
    QDBusInterface manager("org.freedesktop.login1", "/org/freedesktop/login1",
                           "org.freedesktop.login1.Manager", QDBusConnection::systemBus());
    if (!manager.isValid()) return false;
    // Interactive: the system may ask the user for a password instead of refusing.
    const QDBusMessage reply = manager.call(QString::fromStdString(method), true);
    return reply.type() == QDBusMessage::ReplyMessage;
}

// Starts the program detached and reports only whether it started; it never waits for the program
// or reads its exit status.
bool RunProgram(const std::string& program, const std::vector<std::string>& arguments) {
    QStringList args;
    for (const std::string& a : arguments)
        args << QString::fromStdString(a);
    return QProcess::startDetached(QString::fromStdString(program), args);
}

} // namespace

QString TFormShutdown::DescriptionText() {
    return QString("If you don't press cancel now, %1 will shutdown the computer.")
        .arg(QString::fromStdString(ApplicationTitle()));
}

TPowerControl::TPowerControl() : BusCall(CallLogind), Command(RunProgram) {}

std::string LogindMethod(int mode) {
    switch (mode) {
    case smShutdownPowerOff:
    case smPowerOff:
        return "PowerOff";
    case smRestart:
        return "Reboot";
    case smHibernate:
        return "Hibernate";
    case smSuspend:
        return "Suspend";
    default:
        return {};
    }
}

std::string SystemctlVerb(int mode) {
    switch (mode) {
    case smShutdownPowerOff:
    case smPowerOff:
        return "poweroff";
    case smRestart:
        return "reboot";
    case smHibernate:
        return "hibernate";
    case smSuspend:
        return "suspend";
    default:
        return {};
    }
}

// For example, smRestart first asks BusCall for "Reboot"; if that returns false, it runs
// Command("systemctl", {"reboot"}).
void ShutdownComputer(int mode, const TPowerControl& power) {
    if (mode == smEndApplication) {
        // Ends the event loop with code 0; no power request is made.
        QCoreApplication::exit(0);
        return;
    }
    const std::string method = LogindMethod(mode);
    // Numbers outside TShutdownMode give an empty method, so nothing is requested at all.
    if (method.empty()) return;
    if (power.BusCall && power.BusCall(method)) return;
    if (power.Command) power.Command("systemctl", {SystemctlVerb(mode)});
}

TFormShutdown::TFormShutdown(QWidget* parent) : QDialog(parent) {
    setObjectName("FormShutdown");
    setWindowTitle("Shutdown");
    LabelWarning = new QLabel("Warning!", this);
    LabelWarning->setObjectName("LabelWarning");
    QFont bold = LabelWarning->font();
    bold.setBold(true);
    LabelWarning->setFont(bold);
    LabelShutdownDescription = new QLabel(this);
    LabelShutdownDescription->setObjectName("LabelShutdownDescription");
    LabelShutdownDescription->setWordWrap(true);
    LabelTimeOut = new QLabel(this);
    LabelTimeOut->setObjectName("LabelTimeOut");
    ButtonCancel = new QPushButton("&Cancel", this);
    ButtonCancel->setObjectName("ButtonCancel");
    // Cancel is the default button, so Enter cancels the shutdown rather than confirming it.
    ButtonCancel->setDefault(true);
    ButtonCancel->setAutoDefault(true);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LabelWarning);
    layout->addWidget(LabelShutdownDescription);
    layout->addWidget(LabelTimeOut);
    layout->addLayout(buttons);
    // The fixed width, together with the label's minimum of 300, makes the description wrap inside
    // the dialog.
    setFixedWidth(340);

    // Set now as well, so that the window is sized for the wrapped text before it is placed.
    LabelShutdownDescription->setText(DescriptionText());
    LabelShutdownDescription->setMinimumWidth(300);

    // The count starts at 30, so the label first reads "Time left: 30".
    counter_ = CountdownSeconds;
    LabelTimeOut->setText(QString::asprintf("Time left: %d", counter_));
    TimerShutdown = new QTimer(this);
    TimerShutdown->setInterval(1000);
    connect(TimerShutdown, &QTimer::timeout, this, &TFormShutdown::TimerShutdownTimer);
    TimerShutdown->start();
}

void TFormShutdown::showEvent(QShowEvent* event) {
    LabelShutdownDescription->setText(QString("If you don't press cancel now, %1 will shutdown the computer.")
                                          .arg(QString::fromStdString(ApplicationTitle())));
    QDialog::showEvent(event);
}

void TFormShutdown::TimerShutdownTimer() {
    // With the count starting at 30, the 30th tick shows "Time left: 0" and the 31st takes it to
    // -1 and accepts, about 31 seconds after the timer started.
    --counter_;
    if (counter_ < 0) {
        // The timer is stopped before accept so no later tick lowers the count again.
        TimerShutdown->stop();
        accept();
        return;
    }
    LabelTimeOut->setText(QString::asprintf("Time left: %d", counter_));
}

} // namespace app
