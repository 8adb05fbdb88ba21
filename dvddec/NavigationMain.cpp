// dvddec-navigation: the plug-in's helper program. It reads the navigation files of one disc with
// the DVD reading library and writes what it found to standard output in the text form of
// Navigation.h. It runs as a process of its own because a damaged disc can make the reading
// library crash or hang; the plug-in then loses only this process.
//
// Usage: dvddec-navigation [--verbose] [--start-time SECONDS] SOURCE [TITLE]
//   SOURCE  a DVD folder, ISO image or device; TITLE (1-based) reads only that title.
//   --start-time  with every title: also follow the disc's own program to the title it starts, for
//           at most SECONDS (1..60; in a child process, so that a disc that crashes or hangs the
//           navigation library still gets its listing).
// Exit status 0 when the answer was written (also when it says that the disc cannot be read).

#include "DiscStart.h"
#include "Navigation.h"
#include "Options.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

int Usage() {
    std::fprintf(stderr, "Usage: dvddec-navigation [--verbose] [--start-time SECONDS] SOURCE [TITLE]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    int arg = 1;
    if (arg < argc && std::strcmp(argv[arg], "--verbose") == 0) {
        dvddec::Options().Verbose = true;
        ++arg;
    }
    int startSeconds = 0;
    if (arg + 1 < argc && std::strcmp(argv[arg], "--start-time") == 0) {
        char* end = nullptr;
        const long seconds = std::strtol(argv[arg + 1], &end, 10);
        if (!end || *end || seconds < 1 || seconds > 60) return Usage();
        startSeconds = int(seconds);
        arg += 2;
    }
    if (argc - arg < 1 || argc - arg > 2) return Usage();
    const std::string source = argv[arg];
    int onlyTitle = -1;
    if (argc - arg == 2) {
        char* end = nullptr;
        const long title = std::strtol(argv[arg + 1], &end, 10);
        if (!end || *end || title < 1 || title > 65535) return Usage();
        onlyTitle = int(title) - 1;
    }
    dvddec::TDiscNavigation navigation = dvddec::ReadNavigation(source, onlyTitle);
    if (startSeconds > 0 && onlyTitle < 0 && navigation.Error.empty()) {
        std::vector<double> seconds;
        for (const dvddec::TListedTitle& title : navigation.Titles)
            seconds.push_back(title.Error.empty() ? title.Info.Record.Length : -1.0);
        const dvddec::TDiscStart start = dvddec::FindDiscStartInChild(source, seconds, startSeconds);
        navigation.StartTitle = start.Title;
        navigation.StartRoute = start.Route;
    }
    const std::string answer = dvddec::SerialiseNavigation(navigation);
    return dvddec::WriteAll(STDOUT_FILENO, answer) ? 0 : 1;
}
