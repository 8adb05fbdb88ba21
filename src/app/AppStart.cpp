/*
 * Builds the windows after setting the title and icon from the brand file, hands the log and
 * progress windows to the main window, and runs the Qt event loop until the main window reports it
 * has closed.
 */
#include "app/AppStart.h"

#include "app/BrandIcon.h"
#include "app/FormLog.h"
#include "app/FormMain.h"
#include "app/FormProgress.h"
#include "core/IniFile.h"
#include "core/UtilFuncs.h"

#include <QApplication>

namespace app {

// Defined here, where the form classes are complete, because the header only declares them and
// unique_ptr needs the full types.
TAppWindows::TAppWindows() = default;
TAppWindows::TAppWindows(TAppWindows&&) noexcept = default;

TAppWindows::~TAppWindows() {
    FormProgress.reset();
    FormLog.reset();
    FormMain.reset();
}

TAppWindows StartApplication(const QStringList& arguments) {
    SetApplicationTitle(TIniFile(BrandFileName()).ReadString(BrandSection, "Name", ""));
    QApplication::setWindowIcon(BrandIcon(ApplicationTitle()));

    TAppWindows windows;
    windows.FormMain = std::make_unique<TFormMain>();
    windows.FormLog = std::make_unique<TFormLog>();
    windows.FormProgress = std::make_unique<TFormProgress>();
    windows.FormMain->AttachWindows(windows.FormLog.get(), windows.FormProgress.get());
    if (arguments.size() > 1) windows.FormMain->SetStartSource(arguments.at(1));
    return windows;
}

int RunApplication(TAppWindows& windows) {
    // With quitting on the last window turned off, only the queued MainWindowClosed ends exec,
    // after its emitter has returned.
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(windows.FormMain.get(), &TFormMain::MainWindowClosed, qApp, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    windows.FormMain->show();
    return QApplication::exec();
}

} // namespace app
