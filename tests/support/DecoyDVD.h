#pragma once

// DVD-Video folders authored at test time the way discs hide their feature: many titles of the same
// length, each the same clips in another order, and the disc's own start (a first-play program, a
// menu with a default button, an intro) leading to one of them, or to none.

#include <string>
#include <vector>

namespace testsupport {

struct TDecoyDisc {
    // Titles of the same length (64 s: four 16-second clips of a plain colour with silence, each title
    // in another order).
    int Titles = 6;
    // 1-based: that decoy plays one clip more than the others (the longest); 0: none does.
    int LongerTitle = 0;
    // A 3-second intro as title 1 (the decoys follow as titles 2 ...), with its closing commands.
    bool Intro = false;
    std::string IntroPost;
    // The first-play program, such as "jump title 4;"; empty: the authoring tool's own (which plays
    // title 1).
    std::string FirstPlay;
    // The commands of the disc menu's buttons, such as "jump title 3;"; empty: no menu.
    std::vector<std::string> MenuButtons;
    // The button highlighted when the menu starts (its opening commands set it); 0: the first.
    int HighlightedButton = 0;
};

// Authors the disc into Folder + "dvd"; the clips are made once per Folder. Fails the calling test
// when a tool fails: use under ASSERT_NO_FATAL_FAILURE.
void AuthorDecoyDVD(const std::string& Folder, const TDecoyDisc& Disc);

// The length in seconds of a decoy title and of the longer one.
inline constexpr double kDecoySeconds = 64;
inline constexpr double kLongerDecoySeconds = 80;

} // namespace testsupport
