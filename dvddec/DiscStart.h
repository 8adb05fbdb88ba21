#pragma once

// The title a disc starts by itself: its first-play program is run as a player runs it, through the
// disc's menus (taking each menu's default button) and past short intros, until a title plays that
// is long enough to be the feature. Discs that hide their feature among decoy titles of the same
// length still start it this way.

#include <string>
#include <vector>

namespace dvddec {

// A title that plays for less than this many seconds is an intro (a logo, a warning, a trailer
// clip): the search goes on past it as the disc's own commands go on.
inline constexpr double kIntroSeconds = 60;

struct TDiscStart {
    int Title = -1;    // 0-based; -1 when the disc's program leads to no title
    std::string Route; // how it got there, or where it stopped, in words
};

// Runs the disc's program in this process with the disc-navigation library. `titleSeconds` holds
// the length of every title of the disc's title table (negative for a title that cannot be read).
// The search stops after a fixed number of steps, so a disc whose commands loop ends it too.
TDiscStart FindDiscStart(const std::string& path, const std::vector<double>& titleSeconds);

// FindDiscStart in a child process that may take `limitSeconds`: a disc whose program crashes the
// navigation library, or takes longer, gives no start rather than no listing.
TDiscStart FindDiscStartInChild(const std::string& path, const std::vector<double>& titleSeconds,
                                int limitSeconds);

// Writes the whole text to a file descriptor (through interrupted and partial writes); false when the
// descriptor refuses it. The helper program's answers go out this way.
bool WriteAll(int fd, const std::string& text);

} // namespace dvddec
