// dvddec-navigation: the plug-in's helper program. It reads the navigation files of one disc with
// the DVD reading library and writes what it found to standard output in the text form of
// Navigation.h. It runs as a process of its own because a damaged disc can make the reading
// library crash or hang; the plug-in then loses only this process.
//
// Usage: dvddec-navigation [--verbose] SOURCE [TITLE]
//   SOURCE  a DVD folder, ISO image or device; TITLE (1-based) reads only that title.
// Exit status 0 when the answer was written (also when it says that the disc cannot be read).

#include "Navigation.h"
#include "Options.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

int Usage() {
    std::fprintf(stderr, "Usage: dvddec-navigation [--verbose] SOURCE [TITLE]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    int arg = 1;
    if (arg < argc && std::strcmp(argv[arg], "--verbose") == 0) {
        dvddec::Options().Verbose = true;
        ++arg;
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
    const std::string answer = dvddec::SerialiseNavigation(dvddec::ReadNavigation(source, onlyTitle));
    return WriteAll(STDOUT_FILENO, answer) ? 0 : 1;
}
