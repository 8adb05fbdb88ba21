#include "MediaLibs.h"

#include "TestPaths.h"
#include "runtime/FFLoad.h"

#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

namespace testsupport {

void LoadMedia() {
    SetLibraryFolder(AppDir() + "lib");
    ASSERT_TRUE(LoadMediaLibraries(AllLibraries - TMediaLibraries{mlAVDevice})) << LoaderLastError();
}

int RunTool(const std::string& program, const std::vector<std::string>& arguments, std::string* errorText) {
    QStringList args;
    for (const auto& a : arguments)
        args << QString::fromStdString(a);
    QProcess process;
    process.start(QString::fromStdString(program), args);
    if (!process.waitForStarted(-1)) return -1;
    process.closeWriteChannel();
    process.waitForFinished(-1);
    if (errorText) *errorText = process.readAllStandardError().toStdString();
    if (process.exitStatus() != QProcess::NormalExit) return -1;
    return process.exitCode();
}

void RunFFmpeg(const std::vector<std::string>& arguments) {
    std::vector<std::string> all{"-hide_banner", "-nostdin", "-loglevel", "error", "-y"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::string errors;
    ASSERT_EQ(RunTool("ffmpeg", all, &errors), 0) << errors;
}

} // namespace testsupport
