#pragma once

// What the plug-in learns from a disc's navigation files (the IFO files), in a form that crosses a
// process boundary: the navigation files are read by the helper program beside the plug-in, which
// writes this record to its standard output as text; the plug-in reads it back and checks every
// field before it trusts any of it.

#include "TitleInfo.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dvddec {

// One title of the disc: its information, or why it cannot be read.
struct TListedTitle {
    int Index = 0;     // 0-based
    std::string Error; // empty when Info holds the title
    TTitleInfo Info;
};

struct TDiscNavigation {
    std::string Error;  // non-empty: the disc has no readable title table, and why
    int TitleCount = 0; // titles in the disc's title table
    // Every title in order, or only the one asked for.
    std::vector<TListedTitle> Titles;
    // The title the disc starts by itself (0-based; -1: its program leads to none, or it was not
    // looked for), and the way there or where the way ended, in words (empty when not looked for).
    int StartTitle = -1;
    std::string StartRoute;
};

// The text form (ends in "end\n").
std::string SerialiseNavigation(const TDiscNavigation& navigation);

// Reads the text form back. false with `error` filled when the text is cut short, malformed, or
// holds a value no DVD can have. `onlyTitle` >= 0: the text must hold exactly that title.
bool ParseNavigation(std::string_view text, int onlyTitle, TDiscNavigation& navigation, std::string& error);

// Reads the navigation of the disc at `path` in this process: every title, or only title `onlyTitle`
// (0-based) when >= 0. This is the helper program's work; a damaged disc can crash the reading library.
TDiscNavigation ReadNavigation(const std::string& path, int onlyTitle);

} // namespace dvddec
