#pragma once

// Starting a test's tools (ffmpeg, ffprobe, the application's own programs) with posix_spawn.
//
// Tests start tools this way rather than through QProcess: QProcess clones the process with shared
// memory, after which ThreadSanitizer no longer sees the locks of the test's main thread and reports
// races that are none.

#include <string>
#include <vector>

namespace testsupport {

struct TToolRun {
    bool Started = false;  // false: the program could not be started (Errors says why)
    bool TimedOut = false; // killed after the time-out
    int ExitCode = -1;     // the exit status when it ended by itself, else -1
    int Signal = 0;        // the signal that ended it, else 0
    std::string Output;    // standard output
    std::string Errors;    // standard error
};

// Runs program (searched in PATH when it has no '/') with arguments, its standard input empty,
// collecting standard output and standard error; kills it after timeoutSeconds.
TToolRun SpawnTool(const std::string& program, const std::vector<std::string>& arguments,
                   int timeoutSeconds = 600);

} // namespace testsupport
