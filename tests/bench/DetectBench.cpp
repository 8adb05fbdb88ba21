// Times the survey of a title that the MKV presets make before a rip (its black borders and the
// kind of its pictures, from one pass of samples), as the command-line ripper and the window run it.
//
// Usage: bench_detect LIBRARY_FOLDER ADDRESS [RUNS]
// Prints the survey's two log lines, then one line per run: "survey N: S s".

#include "core/AutoCrop.h"
#include "dvd/DVDPlugIn.h"
#include "runtime/FFLoad.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "Usage: %s LIBRARY_FOLDER ADDRESS [RUNS]\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    SetLibraryFolder(folder);
    if (!LoadMediaLibraries(EncoderLibraries)) {
        std::fprintf(stderr, "%s\n", LoaderLastError().c_str());
        return 1;
    }
    FF.av_log_set_level(AV_LOG_ERROR);
    if (!LoadDVDPlugIn(folder, "")) {
        std::fprintf(stderr, "%s\n", DVDPlugInLastError().c_str());
        return 1;
    }
    for (int n = 1; n <= runs; ++n) {
        const auto start = std::chrono::steady_clock::now();
        const app::TTitleSurvey survey = app::SurveyTitles({argv[2]});
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (n == 1) std::printf("%s\n%s\n", survey.Crop.Message.c_str(), survey.Pictures.Message.c_str());
        std::printf("survey %d: %.3f s\n", n, seconds);
    }
    return 0;
}
