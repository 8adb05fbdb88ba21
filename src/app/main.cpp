#include "app/AppStart.h"

#include <QApplication>

#include <clocale>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // Qt takes the locale from the environment; numbers in option texts and files always use a point.
    std::setlocale(LC_NUMERIC, "C");
    app::ProgramFolder = app::ExecutableFolder();
    app::TAppWindows windows = app::StartApplication(QApplication::arguments());
    return app::RunApplication(windows);
}
