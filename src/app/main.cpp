#include "app/AppStart.h"

#include <QApplication>

#include <clocale>

int main(int argc, char** argv) {
    // The preview panel is a native X11 window that SDL draws into: only it becomes native, and the
    // application runs on X11 (through XWayland on Wayland desktops) unless the user chose otherwise.
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
    // SDL must not turn SIGTERM and SIGINT into events of its own.
    qputenv("SDL_NO_SIGNAL_HANDLERS", "1");
    QApplication application(argc, argv);
    // Qt takes the locale from the environment; numbers in option texts and files always use a point.
    std::setlocale(LC_NUMERIC, "C");
    app::ProgramFolder = app::ExecutableFolder();
    app::TAppWindows windows = app::StartApplication(QApplication::arguments());
    return app::RunApplication(windows);
}
