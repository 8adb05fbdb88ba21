/*
 * Keeps the process-wide options in one function-local static. SetOption checks and stores a
 * single option, matching its name without regard to case. ApplyOptionText splits a text into
 * Name=Value items and applies them in order.
 */
#include "Options.h"

#include "DVDAddress.h"

namespace dvddec {

using dvd::EqualNoCase;
using dvd::ParseInt;

TOptions& Options() {
    // Created on first use; the language makes this initialisation safe across threads.
    static TOptions options;
    return options;
}

// Each option has its own inclusive range. A value that fails leaves the stored option unchanged
// and fills error.
bool SetOption(std::string_view name, std::string_view value, std::string& error) {
    int number = 0;
    if (EqualNoCase(name, "Verbose")) {
        if (!ParseInt(value, number) || (number != 0 && number != 1)) {
            error = "Option Verbose takes 0 or 1, not \"" + std::string(value) + "\".";
            return false;
        }
        Options().Verbose = number == 1;
        return true;
    }
    if (EqualNoCase(name, "ReadRetries")) {
        if (!ParseInt(value, number) || number < 0 || number > 16) {
            error = "Option ReadRetries takes a number from 0 to 16, not \"" + std::string(value) + "\".";
            return false;
        }
        Options().ReadRetries = number;
        return true;
    }
    if (EqualNoCase(name, "NavigationTimeout")) {
        if (!ParseInt(value, number) || number < 1 || number > 600) {
            error = "Option NavigationTimeout takes a number of seconds from 1 to 600, not \"" +
                    std::string(value) + "\".";
            return false;
        }
        Options().NavigationTimeout = number;
        return true;
    }
    if (EqualNoCase(name, "StartSearchTime")) {
        if (!ParseInt(value, number) || number < 0 || number > 60) {
            error = "Option StartSearchTime takes a number of seconds from 0 to 60, not \"" +
                    std::string(value) + "\".";
            return false;
        }
        Options().StartSearchTime = number;
        return true;
    }
    error = "Unknown option \"" + std::string(name) + "\".";
    return false;
}

// "Verbose=1; ReadRetries=3" applies two items. The first bad item stops the loop, and items
// applied before it stay in effect.
bool ApplyOptionText(std::string_view text, std::string& error) {
    // Values cannot contain any of these characters, since they end an item.
    constexpr std::string_view separators = ";, \t\r\n";
    size_t pos = 0;
    while (pos < text.size()) {
        pos = text.find_first_not_of(separators, pos);
        if (pos == std::string_view::npos) break;
        size_t end = text.find_first_of(separators, pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view item = text.substr(pos, end - pos);
        // Splits at the first '=', so "A=B=C" sets A to "B=C".
        const size_t equals = item.find('=');
        if (equals == std::string_view::npos) {
            error = "Option \"" + std::string(item) + "\" has no value (expected Name=Value).";
            return false;
        }
        if (!SetOption(item.substr(0, equals), item.substr(equals + 1), error)) return false;
        pos = end;
    }
    return true;
}

} // namespace dvddec
