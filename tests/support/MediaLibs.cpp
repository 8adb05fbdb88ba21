/*
 * Test helpers that load the media libraries and run external tools, turning failures into gtest
 * fatal failures, so callers wrap them in ASSERT_NO_FATAL_FAILURE.
 */
#include "MediaLibs.h"

#include "Spawn.h"
#include "TestPaths.h"
#include "runtime/FFLoad.h"

#include <gtest/gtest.h>

namespace testsupport {

void LoadMedia() {
    SetLibraryFolder(AppDir() + "lib");
    ASSERT_TRUE(LoadMediaLibraries(AllLibraries - TMediaLibraries{mlAVDevice})) << LoaderLastError();
}

int RunTool(const std::string& program, const std::vector<std::string>& arguments, std::string* errorText) {
    const TToolRun run = SpawnTool(program, arguments);
    if (errorText) *errorText = run.Errors;
    // A failed start, a time-out and a killing signal all give -1; a real exit code runs from 0 to
    // 255, so -1 is never one.
    return run.Started && !run.TimedOut && run.Signal == 0 ? run.ExitCode : -1;
}

void RunFFmpeg(const std::vector<std::string>& arguments) {
    std::vector<std::string> all{"-hide_banner", "-nostdin", "-loglevel", "error", "-y"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::string errors;
    ASSERT_EQ(RunTool("ffmpeg", all, &errors), 0) << errors;
}

} // namespace testsupport
