/*
 * Maps a two-letter language code, in either letter case, to its English name by a binary search
 * of a table kept sorted by code; "he" and "iw" both give Hebrew.
 */
#include "Languages.h"

#include <algorithm>
#include <array>
#include <utility>

namespace dvddec {

namespace {

// Sorted by code.
constexpr std::array<std::pair<std::string_view, std::string_view>, 72> kLanguages{{
    {"af", "Afrikaans"},  {"ar", "Arabic"},        {"be", "Belarusian"}, {"bg", "Bulgarian"},
    {"bn", "Bengali"},    {"bs", "Bosnian"},       {"ca", "Catalan"},    {"cs", "Czech"},
    {"cy", "Welsh"},      {"da", "Danish"},        {"de", "German"},     {"el", "Greek"},
    {"en", "English"},    {"eo", "Esperanto"},     {"es", "Spanish"},    {"et", "Estonian"},
    {"eu", "Basque"},     {"fa", "Persian"},       {"fi", "Finnish"},    {"fo", "Faroese"},
    {"fr", "French"},     {"fy", "Frisian"},       {"ga", "Irish"},      {"gd", "Gaelic"},
    {"gl", "Galician"},   {"he", "Hebrew"},        {"hi", "Hindi"},      {"hr", "Croatian"},
    {"hu", "Hungarian"},  {"hy", "Armenian"},      {"id", "Indonesian"}, {"is", "Icelandic"},
    {"it", "Italian"},    {"iw", "Hebrew"},        {"ja", "Japanese"},   {"ka", "Georgian"},
    {"kk", "Kazakh"},     {"km", "Khmer"},         {"ko", "Korean"},     {"ku", "Kurdish"},
    {"la", "Latin"},      {"lb", "Luxembourgish"}, {"lt", "Lithuanian"}, {"lv", "Latvian"},
    {"mk", "Macedonian"}, {"ml", "Malayalam"},     {"mn", "Mongolian"},  {"ms", "Malay"},
    {"mt", "Maltese"},    {"nl", "Dutch"},         {"no", "Norwegian"},  {"pa", "Punjabi"},
    {"pl", "Polish"},     {"pt", "Portuguese"},    {"ro", "Romanian"},   {"ru", "Russian"},
    {"sk", "Slovak"},     {"sl", "Slovenian"},     {"sq", "Albanian"},   {"sr", "Serbian"},
    {"sv", "Swedish"},    {"sw", "Swahili"},       {"ta", "Tamil"},      {"te", "Telugu"},
    {"th", "Thai"},       {"tl", "Tagalog"},       {"tr", "Turkish"},    {"uk", "Ukrainian"},
    {"ur", "Urdu"},       {"vi", "Vietnamese"},    {"yi", "Yiddish"},    {"zh", "Chinese"},
}};

// std::lower_bound below depends on this order, so an entry added out of place stops the build
// instead of making lookups miss.
static_assert(std::is_sorted(kLanguages.begin(), kLanguages.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; }));

} // namespace

// Only ASCII letters are lowered: "EN" and "En" both find "English", while a code of another
// length, or one not in the table, gives an empty view. Names returned point into the static table
// and stay valid for the life of the program.
std::string_view LanguageName(std::string_view code) {
    if (code.size() != 2) return {};
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    const char key[2] = {lower(code[0]), lower(code[1])};
    const std::string_view wanted(key, 2);
    auto it = std::lower_bound(kLanguages.begin(), kLanguages.end(), wanted,
                               [](const auto& entry, std::string_view c) { return entry.first < c; });
    if (it == kLanguages.end() || it->first != wanted) return {};
    return it->second;
}

} // namespace dvddec
