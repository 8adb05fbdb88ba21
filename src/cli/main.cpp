// dvdripper-cli: rips DVD titles from the command line (see --help). Runs without a display.

#include "cli/CliRipper.h"

#include <QCoreApplication>

#include <clocale>
#include <iostream>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    // Numbers in option texts and files always use a point.
    std::setlocale(LC_NUMERIC, "C");
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    return cli::RunCli(args, std::cout, std::cerr);
}
