/*
 * Builds a small test DVD from a TDecoyDisc description with ffmpeg, spumux and dvdauthor. It
 * encodes four colour clips, an intro and a menu background once per folder, and for a disc with
 * menu buttons it also builds a menu with one highlight box per button. It then writes a dvdauthor
 * XML with the first-play commands, menu buttons, intro and titles, and runs dvdauthor into Folder
 * + "dvd". Folder is used as a plain string prefix, so it must end with a path separator. Each
 * step asserts on failure and is wrapped in ASSERT_NO_FATAL_FAILURE, so a failure stops the rest.
 */
#include "DecoyDVD.h"

#include "MediaLibs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace testsupport {

namespace {

// Indexed by clip number 0 to 3.
const char* const kClipColours[] = {"red", "green", "blue", "yellow"};
constexpr int kClipSeconds = 16;
// Button b's box starts at y = 100 + b * 100, so the third button (b = 2) spans y 300 to 360.
constexpr int kButtonTop = 100, kButtonHeight = 60, kButtonGap = 40;

std::string Clip(const std::string& Folder, int k) {
    return Folder + "decoy_clip" + std::to_string(k) + ".mpg";
}

// A plain picture of a colour with silence (MPEG audio), quick to encode.
void PlainClip(const std::string& File, const std::string& Colour, int Seconds) {
    const std::string length = std::to_string(Seconds);
    RunFFmpeg({"-f", "lavfi", "-i", "color=c=" + Colour + ":s=720x576:r=25:d=" + length, "-f", "lavfi", "-i",
               "anullsrc=r=48000:cl=stereo", "-t", length, "-target", "pal-dvd", "-aspect", "4:3", "-c:a",
               "mp2", "-b:a", "192k", File});
}

// The four clips, the intro and the menu's background.
void MakeClips(const std::string& Folder) {
    // The clips are reused when the menu background, encoded last, already exists.
    if (std::filesystem::exists(Folder + "decoy_menu_bg.mpg")) return;
    for (int k = 0; k < 4; ++k)
        ASSERT_NO_FATAL_FAILURE(PlainClip(Clip(Folder, k), kClipColours[k], kClipSeconds));
    ASSERT_NO_FATAL_FAILURE(PlainClip(Folder + "decoy_intro.mpg", "gray", 3));
    ASSERT_NO_FATAL_FAILURE(PlainClip(Folder + "decoy_menu_bg.mpg", "navy", 1));
}

// The menu: its background with one highlight rectangle per button (the highlight subpicture).
void MakeMenu(const std::string& Folder, size_t Buttons) {
    std::ostringstream boxes, spu;
    // A transparent canvas on which each button's filled box is drawn; the image becomes the
    // menu's highlight picture.
    boxes << "color=c=black@0.0:s=720x576,format=rgba";
    spu << "<subpictures format=\"PAL\"><stream><spu start=\"00:00:00.00\" force=\"yes\" highlight=\""
        << Folder << "decoy_highlight.png\">";
    for (size_t b = 0; b < Buttons; ++b) {
        const int top = kButtonTop + int(b) * (kButtonHeight + kButtonGap);
        boxes << ",drawbox=x=100:y=" << top << ":w=200:h=" << kButtonHeight << ":color=yellow@1:t=fill";
        spu << "<button name=\"b" << b + 1 << "\" x0=\"100\" y0=\"" << top << "\" x1=\"300\" y1=\""
            << top + kButtonHeight << "\"/>";
    }
    spu << "</spu></stream></subpictures>\n";
    ASSERT_NO_FATAL_FAILURE(
        RunFFmpeg({"-f", "lavfi", "-i", boxes.str(), "-frames:v", "1", Folder + "decoy_highlight.png"}));
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // spumux reads it.
    std::ofstream(Folder + "decoy_menu.xml") << spu.str();
    std::string errors;
    // Goes through sh for spumux's input and output redirection; the single quotes keep paths with
    // spaces intact.
    ASSERT_EQ(RunTool("sh",
                      {"-c", "spumux -m dvd '" + Folder + "decoy_menu.xml' <'" + Folder +
                                 "decoy_menu_bg.mpg' >'" + Folder + "decoy_menu.mpg'"},
                      &errors),
              0)
        << errors;
}

} // namespace

void AuthorDecoyDVD(const std::string& Folder, const TDecoyDisc& Disc) {
    ASSERT_NO_FATAL_FAILURE(MakeClips(Folder));
    if (!Disc.MenuButtons.empty()) {
        ASSERT_NO_FATAL_FAILURE(MakeMenu(Folder, Disc.MenuButtons.size()));
    }

    std::ostringstream xml;
    xml << "<dvdauthor dest=\"" << Folder << "dvd\"><vmgm>";
    if (!Disc.FirstPlay.empty()) xml << "<fpc>" << Disc.FirstPlay << "</fpc>";
    xml << "<menus><video format=\"pal\" aspect=\"4:3\"/>";
    if (!Disc.MenuButtons.empty()) {
        xml << "<pgc>";
        // The button register takes the button number times 1024, so button 2 is written as 2048.
        if (Disc.HighlightedButton > 0) xml << "<pre>button = " << Disc.HighlightedButton * 1024 << ";</pre>";
        for (size_t b = 0; b < Disc.MenuButtons.size(); ++b)
            xml << "<button name=\"b" << b + 1 << "\">" << Disc.MenuButtons[b] << "</button>";
        xml << "<vob file=\"" << Folder << "decoy_menu.mpg\" pause=\"inf\"/></pgc>";
    }
    xml << "</menus></vmgm><titleset><titles><video format=\"pal\" aspect=\"4:3\"/><audio lang=\"en\"/>";
    if (Disc.Intro) {
        xml << "<pgc><vob file=\"" << Folder << "decoy_intro.mpg\"/>";
        if (!Disc.IntroPost.empty()) xml << "<post>" << Disc.IntroPost << "</post>";
        xml << "</pgc>";
    }
    for (int t = 0; t < Disc.Titles; ++t) {
        // Title t plays the clips from clip t on, forwards for the first four titles, backwards for the
        // next four (eight orders in all).
        xml << "<pgc>";
        // LongerTitle counts titles from 1; that title gets a fifth clip.
        const int clips = t + 1 == Disc.LongerTitle ? 5 : 4;
        for (int k = 0; k < clips; ++k) {
            // Title 1 plays clips 1, 2, 3, 0. Title 5 runs backwards: (9 - k) % 4 gives 1, 0, 3,
            // 2. Title 8 is forward again, 0, 1, 2, 3, and a fifth clip repeats the first.
            const int clip = ((t / 4) % 2 == 0 ? t + k : t + 4 - k) % 4;
            xml << "<vob file=\"" << Clip(Folder, clip) << "\"/>";
        }
        xml << "</pgc>";
    }
    xml << "</titles></titleset></dvdauthor>\n";
    std::ofstream(Folder + "decoy.xml") << xml.str();
    // Removes any earlier output so dvdauthor starts from an empty folder.
    std::filesystem::remove_all(Folder + "dvd");
    std::string errors;
    ASSERT_EQ(RunTool("dvdauthor", {"-x", Folder + "decoy.xml"}, &errors), 0) << errors;
}

} // namespace testsupport
