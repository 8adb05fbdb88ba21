/*
 * Chooses a disc's main feature from its title lengths and the start title the DVD plug-in
 * reports, and words that choice for the listings. MainFeatureOfDisc asks the plug-in for the
 * start title and its route text. ChooseMainFeature decides, and MainFeatureLine turns the
 * resulting TMainFeature into one line. An empty list yields Index -1, which that line reports as
 * a disc without titles.
 */
#include "core/MainFeature.h"

#include "dvd/DVDPlugIn.h"
#include "runtime/StrFormat.h"

namespace dvd {

TMainFeature ChooseMainFeature(const std::vector<double>& lengths, int startTitle, const std::string& route) {
    TMainFeature feature;
    feature.Route = route;
    if (lengths.empty()) return feature;
    if (startTitle >= 0 && startTitle < static_cast<int>(lengths.size()) &&
        lengths[size_t(startTitle)] >= 0) {
        feature.Index = startTitle;
        feature.Started = true;
        return feature;
    }
    long long longest = -1;
    for (size_t i = 0; i < lengths.size(); ++i) {
        // Fractions are cut before comparing, and only a strictly longer title replaces the pick.
        // For example, lengths 5400.9, 5400.2 and -1 pick index 0.
        const long long seconds = lengths[i] >= 0 ? static_cast<long long>(lengths[i]) : 0;
        if (seconds > longest) {
            longest = seconds;
            feature.Index = static_cast<int>(i);
        }
    }
    return feature;
}

TMainFeature MainFeatureOfDisc(const std::vector<double>& lengths) {
    std::string route;
    const int start = GetDVDStartTitle(&route);
    return ChooseMainFeature(lengths, start, route);
}

std::string MainFeatureLine(const TMainFeature& feature) {
    if (feature.Index < 0) return "Main feature: none (the disc has no titles)";
    // The 0-based index is shown 1-based and with two digits, so Index 3 gives Title_04.
    const std::string title = runtime::StrFormat("Title_%.2d", feature.Index + 1);
    if (feature.Started) return "Main feature: " + title + ", which the disc starts (" + feature.Route + ")";
    if (feature.Route.empty()) return "Main feature: " + title + ", the longest title";
    return "Main feature: " + title + ", the longest title (the disc's own start: " + feature.Route + ")";
}

} // namespace dvd
