#pragma once

// The shutdown after a run: the window that counts 30 seconds down before the computer is switched
// off, and the power requests to the system (logind over D-Bus, or systemctl when the bus refuses).

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QTimer;

namespace app {

// What ShutdownComputer does, by mode.
enum TShutdownMode : int {
    smEndApplication = 0,
    smShutdownPowerOff = 1, // shut down and switch off (the completion actions use this one)
    smPowerOff = 2,
    smRestart = 3,
    smHibernate = 4,
    smSuspend = 5,
};

// How the power requests reach the system. Both calls can be replaced (tests never switch a machine
// off): BusCall asks logind for a method ("PowerOff", "Reboot", "Hibernate", "Suspend") and says
// whether the bus took it; Command runs a program with arguments and says whether it started.
struct TPowerControl {
    std::function<bool(const std::string& method)> BusCall;
    std::function<bool(const std::string& program, const std::vector<std::string>& arguments)> Command;
    TPowerControl(); // the system's bus and programs
};

// logind's method of a power mode, and the systemctl verb that does the same; empty for mode 0 and
// numbers outside the modes.
std::string LogindMethod(int mode);
std::string SystemctlVerb(int mode);

// Performs a mode: 0 ends the application; the others ask logind and, when it refuses, systemctl.
// The result of the request is not reported.
void ShutdownComputer(int mode, const TPowerControl& power);

class TFormShutdown : public QDialog {
    Q_OBJECT
public:
    static constexpr int CountdownSeconds = 30;

    explicit TFormShutdown(QWidget* parent = nullptr);

    QLabel* LabelWarning = nullptr;
    QLabel* LabelShutdownDescription = nullptr;
    QLabel* LabelTimeOut = nullptr;
    QPushButton* ButtonCancel = nullptr;
    // The one-second clock; tests stop it and call TimerShutdownTimer themselves.
    QTimer* TimerShutdown = nullptr;

    int Counter() const { return counter_; }
    // One tick of the clock: counts down; below 0 the window closes with the result Accepted.
    void TimerShutdownTimer();

protected:
    void showEvent(QShowEvent* event) override;

private:
    static QString DescriptionText();
    int32_t counter_ = CountdownSeconds;
};

} // namespace app
