#pragma once

#include <atomic>
#include <string>
#include <string_view>

namespace dvddec {

// The plug-in's options, set by the initialisation text and by DVDSetParam.
struct TOptions {
    std::atomic<bool> Verbose{false};
    std::atomic<int> ReadRetries{2};
    // Seconds the helper program may take to read a disc's navigation files.
    std::atomic<int> NavigationTimeout{20};
    // Seconds the following of a disc's own program to the title it starts may take; 0: not done.
    std::atomic<int> StartSearchTime{5};
};

// The one options record of the process.
TOptions& Options();

// Sets one option; false with `error` filled when the name or the value is not known.
bool SetOption(std::string_view name, std::string_view value, std::string& error);
// Applies a text of Name=Value items separated by ";", "," or white space.
bool ApplyOptionText(std::string_view text, std::string& error);

} // namespace dvddec
