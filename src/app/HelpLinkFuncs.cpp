/*
 * Maps an application title to the web address of a help-menu entry. Lookup first scans LinkRows
 * for an exact, case-sensitive match on either title of a row and returns the column picked by a
 * member pointer. Failing that, it tries the two prefix rules in order; each one either returns a
 * fixed address given by the caller or builds base + reduced title + page path. Each public
 * function only chooses the column, the page path and, per rule, whether the address is fixed or
 * built. A title that matches nothing gives an empty string.
 */
#include "app/HelpLinkFuncs.h"

#include <QString>

#include <algorithm>
#include <array>

namespace app {

namespace {

// One row of the address table: title1 and title2 both lead to the same six addresses, one for
// each help-menu entry.
struct TLinkRow {
    const char* title1;
    const char* title2; // nullptr when the row has one title
    const char* help;
    const char* howTo;
    const char* home;
    const char* moreTools;
    const char* checkUpdates;
    const char* contact;
};

// Whole-title rows, tried first and in this order.
const std::array<TLinkRow, 8> LinkRows{{
    {"Quorvandelix DVD Ripper", "Quorvandelix DVD Audio Ripper",
     "https://www.quorvandelix.example.com/dvd-ripper/manual/index.html",
     "https://www.quorvandelix.example.com/dvd-ripper/tutorials.html",
     "https://www.quorvandelix.example.com/dvd-ripper/",
     "https://www.quorvandelix.example.com/free-tools.html",
     "https://www.quorvandelix.example.com/dvd-ripper/update.html",
     "https://www.quorvandelix.example.com/support/contact.html"},
    {"Tessaphine DVD Converter", "Tessaphine DVD Ripper", "https://tessaphine.example.org/help/dvd/",
     "https://tessaphine.example.org/videos/dvd.html", "https://tessaphine.example.org/",
     "https://tessaphine.example.org/products.html", "https://tessaphine.example.org/updates/dvd.html",
     "https://tessaphine.example.org/support.html"},
    {"Brellomy Free DVD Audio Extractor", nullptr,
     "https://www.brellomy.example.net/audio-extractor/help.html",
     "https://www.brellomy.example.net/audio-extractor/how-to.html",
     "https://www.brellomy.example.net/audio-extractor/", "https://www.brellomy.example.net/free/",
     "https://www.brellomy.example.net/audio-extractor/version.html",
     "https://www.brellomy.example.net/contact.html"},
    {"Marlowick DVD to iPhone", "Marlowick DVD to PSP", "https://marlowick.example.com/manual.html",
     "https://marlowick.example.com/guides.html", "https://marlowick.example.com/",
     "https://marlowick.example.com/more.html", "https://marlowick.example.com/latest.html",
     "https://marlowick.example.com/help-desk.html"},
    {"Zentravo DVD to MP3", nullptr, "https://zentravo.example.org/dvd-to-mp3/help/",
     "https://zentravo.example.org/dvd-to-mp3/demo/", "https://zentravo.example.org/dvd-to-mp3/",
     "https://zentravo.example.org/tools/", "https://zentravo.example.org/dvd-to-mp3/news/",
     "https://zentravo.example.org/contact/"},
    {"Oskelund DVD Ripper", "Oskelund DVD Converter", "https://oskelund.example.net/docs/dvd.html",
     "https://oskelund.example.net/docs/dvd-howto.html", "https://oskelund.example.net/",
     "https://oskelund.example.net/software.html", "https://oskelund.example.net/check.html",
     "https://oskelund.example.net/support.html"},
    {"Pommerant DVD/MP4/iPod Converter", nullptr, "https://pommerant.example.com/guide.html",
     "https://pommerant.example.com/tutorials.html", "https://pommerant.example.com/",
     "https://pommerant.example.com/freeware.html", "https://pommerant.example.com/update.html",
     "https://pommerant.example.com/support.html"},
    {"Virelda DVD Audio Extractor", "Virelda DVD to MP3 Converter", "https://virelda.example.org/help/",
     "https://virelda.example.org/learn/", "https://virelda.example.org/",
     "https://virelda.example.org/free/", "https://virelda.example.org/updates/",
     "https://virelda.example.org/support/"},
}};

// The two prefix rules: brand word, its length, the phrase removed by the reduction, and the site.
struct TPrefixRule {
    const char* word;
    // Must equal the character count of word, because StartsWithWord compares exactly this many
    // leading characters.
    size_t length;
    // Lower-case, because ReduceBrandTitle lower-cases the title before it searches for this
    // phrase.
    const char* phrase;
    const char* base;
};
const TPrefixRule QuorvandelixRule{"Quorvandelix", 12, "quorvandelix",
                                   "https://www.quorvandelix.example.com/"};
const TPrefixRule BrellomyRule{"Brellomy", 8, "brellomy free", "https://www.brellomy.example.net/"};

// What a prefix rule gives in one lookup: a fixed address, or (nullptr) an address built from the base.
struct TPrefixUse {
    // When non-null, it is returned as it is, and the rule's base and the lookup's page path are
    // ignored.
    const char* fixed;
};

// The size check comes first, so compare never reads past the end of a title shorter than the
// word.
bool StartsWithWord(const std::string& title, const TPrefixRule& rule) {
    return title.size() >= rule.length && title.compare(0, rule.length, rule.word) == 0;
}

// field picks the column of a matching row, so this one function serves all six lookups.
std::string Lookup(const std::string& title, const char* TLinkRow::*field, const char* pagePath,
                   TPrefixUse quorvandelix, TPrefixUse brellomy) {
    for (const TLinkRow& row : LinkRows)
        if (title == row.title1 || (row.title2 && title == row.title2)) return row.*field;
    // Order matters: the first rule whose word starts the title decides the result, built or
    // fixed, and the later rule is not tried.
    const std::pair<const TPrefixRule*, TPrefixUse> rules[] = {{&QuorvandelixRule, quorvandelix},
                                                               {&BrellomyRule, brellomy}};
    for (const auto& [rule, use] : rules) {
        if (!StartsWithWord(title, *rule)) continue;
        if (use.fixed) return use.fixed;
        // Example with a rule whose phrase is "acme free": the title "Acme Free DVD Tool" reduces
        // to "dvdtool", giving base + "dvdtool" + page path.
        return std::string(rule->base) + ReduceBrandTitle(title, rule->phrase) + pagePath;
    }
    return {};
}

// The "build it" choice for a rule, passed wherever a lookup has no fixed address for that rule.
constexpr TPrefixUse Built{nullptr};

} // namespace

std::string ReduceBrandTitle(const std::string& title, const std::string& phrase) {
    std::string t = QString::fromStdString(title).toLower().toStdString();
    // An empty phrase would be found at the same position forever without shrinking t, so it is
    // skipped. After an erase, at stays put because the text that followed has moved into that
    // place.
    if (!phrase.empty())
        for (size_t at = t.find(phrase); at != std::string::npos; at = t.find(phrase, at))
            t.erase(at, phrase.size());
    std::erase(t, ' ');
    return t;
}

std::string HelpContentURL(const std::string& title) {
    return Lookup(title, &TLinkRow::help, "/help/Help_Content.html", Built, Built);
}

std::string HowToURL(const std::string& title) {
    return Lookup(title, &TLinkRow::howTo, "/help/HowTosVideoDemo.html", Built, Built);
}

std::string HomePageURL(const std::string& title) {
    // The home page has no page path, and both rules are given fixed addresses, so nothing is
    // built here.
    return Lookup(title, &TLinkRow::home, "", {"https://www.quorvandelix.example.com/"},
                  {"https://www.brellomy.example.net/"});
}

std::string MoreToolsURL(const std::string& title) {
    return Lookup(title, &TLinkRow::moreTools, "/help/MoreFreeTools.html", Built, Built);
}

std::string CheckUpdatesURL(const std::string& title) {
    return Lookup(title, &TLinkRow::checkUpdates, "/help/CheckForUpdates.html", Built, Built);
}

std::string ContactURL(const std::string& title) {
    // Only the first rule has a fixed contact address; the second builds base + reduced title +
    // "/help/Support.html".
    return Lookup(title, &TLinkRow::contact, "/help/Support.html",
                  {"https://www.quorvandelix.example.com/support/contact.html"}, Built);
}

} // namespace app
