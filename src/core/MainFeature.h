#pragma once

// The main feature of a disc: what "Main Movie" in the window and --main-feature on the command line
// choose, and what their listings mark. It is the title the disc starts by itself (the plug-in follows
// the disc's own program to it), so that decoy titles of the same length do not hide it; a disc whose
// program leads to no title falls back to its longest title.

#include <string>
#include <vector>

namespace dvd {

// The mark of the main feature in the listings.
inline constexpr const char* kMainFeatureMark = "main feature";

struct TMainFeature {
    int Index = -1;       // 0-based position in the list; -1 for an empty list
    bool Started = false; // true: the disc starts it; false: the longest title
    std::string Route;    // the plug-in's account of the disc's own start, or why there is none
};

// lengths: seconds of every listed title, negative for a title that cannot be read. The disc's start
// (0-based, -1 for none) wins when it is a title that can be read; otherwise the first of the longest
// titles by whole seconds, as the lists show lengths (a title that cannot be read counts as 0 s).
TMainFeature ChooseMainFeature(const std::vector<double>& lengths, int startTitle, const std::string& route);

// ChooseMainFeature with the start of the disc the plug-in enumerated last.
TMainFeature MainFeatureOfDisc(const std::vector<double>& lengths);

// The line that names it: "Main feature: Title_04, which the disc starts (first-play program > title
// 4)" or "Main feature: Title_05, the longest title (the disc's own start: ...)".
std::string MainFeatureLine(const TMainFeature& feature);

} // namespace dvd
