/*
 * Keeps the program folder and the application title in process-wide strings, and derives the
 * executable's folder from Qt's application object.
 */
#include "core/Program.h"

#include "core/UtilFuncs.h"

#include <QCoreApplication>

namespace app {

std::string ProgramFolder;

namespace {
std::string Title;
} // namespace

const std::string& ApplicationTitle() {
    return Title;
}

void SetApplicationTitle(const std::string& title) {
    Title = title;
}

std::string ExecutableFolder() {
    return IncludeBackslash(QCoreApplication::applicationDirPath().toStdString());
}

} // namespace app
