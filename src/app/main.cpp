#include "app/AppStart.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    app::ProgramFolder = app::ExecutableFolder();
    app::TAppWindows windows = app::StartApplication(QApplication::arguments());
    return app::RunApplication(windows);
}
