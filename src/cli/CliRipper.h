#pragma once

// The command-line ripper: lists a disc's titles, lists the formats, and rips chosen titles with
// the same conversion job, presets, naming and settings as the window. Needs no display.

#include "cli/CliOptions.h"
#include "core/MainFeature.h"
#include "dvddec.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace cli {

// One title of the disc as the plug-in describes it (Valid false: the plug-in could not read it).
struct TDiscTitle {
    bool Valid = false;
    TDVDTitle Title{};
};

// The listing of a disc's titles: one line per title as the title list shows it, then its tracks;
// the main feature's line ends in "[main feature]", and a last line names it and why.
std::string TitleListing(const std::string& source, const std::vector<TDiscTitle>& titles,
                         const dvd::TMainFeature& mainFeature);
// The same listing as JSON text (the keys are described in the README):
//   {"source": path, "title_count": n, "titles": [{"number", "valid", and for a valid title:
//    "main_feature", "encrypted", "length" (seconds), "length_text" ("hh:mm:ss"), "chapter_count",
//    "chapters": [{"number", "start", "length"} (seconds; the first 100 chapters, whose lengths the disc
//    record holds)], "audio": [{"id", "id_text" ("0x80"), "language" (code, "" when none), "language_name",
//    "format" ("AC-3", "MPEG audio", "DTS", "LPCM"), "channels" (count), "layout" ("5.1"),
//    "sample_rate"}], "subtitles": [{"id", "id_text", "language", "language_name"}]}]}
std::string TitleListingJson(const std::string& source, const std::vector<TDiscTitle>& titles);
// The formats of the three classes with their presets and numbers.
std::string FormatListing();

// The "opendvd:" addresses of the chosen titles with the chosen chapters and tracks, in order, and
// their 1-based numbers (--main-feature takes mainFeature). Throws EArgumentError naming the argument
// that does not fit the disc.
std::vector<std::string> ChosenAddresses(const TCliOptions& options, const std::vector<TDiscTitle>& titles,
                                         std::vector<int>* numbers = nullptr,
                                         const dvd::TMainFeature& mainFeature = {});
// The main feature of titles just read from the plug-in.
dvd::TMainFeature MainFeatureOf(const std::vector<TDiscTitle>& titles);

// Runs a command line (without the program name); the exit code.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace cli
