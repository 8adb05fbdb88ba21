#pragma once

// The web addresses behind the help menu, looked up by the application title.
//
// Each lookup tries rows in order: rows that compare the whole title (case-sensitive; some rows list
// two titles sharing one address), then the rule for titles starting with "Quorvandelix" (first 12
// characters), then the rule for titles starting with "Brellomy" (first 8 characters). A prefix rule
// gives a fixed address or builds one: base + the reduced title + the lookup's page path. A title that
// matches nothing gives an empty text.

#include <string>

namespace app {

// The reduced title of a built address: lower-cased, every occurrence of phrase removed, then every
// space removed. The phrases are "quorvandelix" (12-character rule) and "brellomy free" (8-character
// rule).
std::string ReduceBrandTitle(const std::string& title, const std::string& phrase);

std::string HelpContentURL(const std::string& title);  // "Help Content" (F1)
std::string HowToURL(const std::string& title);        // "How Tos && Tutorial Videos..."
std::string HomePageURL(const std::string& title);     // "Home Page...", the About window's address
std::string MoreToolsURL(const std::string& title);    // "More Free Tools...", "more free tools..."
std::string CheckUpdatesURL(const std::string& title); // "Check for Updates..."
std::string ContactURL(const std::string& title);      // "Contact Technical Support..."

} // namespace app
