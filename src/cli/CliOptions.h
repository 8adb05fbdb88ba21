#pragma once

// The arguments of the command-line ripper and their reading. Reading checks the form of every
// argument; what depends on the disc (title numbers, chapters, track ids) is checked against it
// before anything is written.

#include "DVDAddress.h"
#include "core/AutoCrop.h"
#include "core/ConvertJob.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace cli {

// A bad argument: the message names it. The program ends with exit code 2.
class EArgumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Exit codes.
// ecPartlyRead: the rip is done, but parts of the disc could not be read and were skipped.
enum TExitCode : int { ecDone = 0, ecFailed = 1, ecBadArguments = 2, ecPartlyRead = 3, ecStopped = 130 };

struct TCliOptions {
    enum TMode { cmHelp, cmFormats, cmList, cmRip };
    enum TTitleChoice { tcNone, tcNumbers, tcLongest, tcMainFeature, tcAll };

    TMode Mode = cmHelp;
    std::string Source;
    TTitleChoice Titles = tcNone;
    std::vector<int> TitleNumbers; // 1-based, in the order given
    int FromChapter = 0;           // 1-based; 0: the title's first
    int ToChapter = 0;             // 1-based; 0: the title's last
    std::optional<int> AudioID;    // 0: no audio; unset: the title's first track
    std::optional<int> SubtitleID; // 0: no subtitle; unset: the title's first track
    // --audio all or a list: every track named is kept as a stream of its own.
    dvd::TTrackList AudioTracks;
    // --soft-subtitles: subtitles kept as tracks; unset: the format's default (every subtitle for
    // a format that keeps them, none elsewhere).
    std::optional<dvd::TTrackList> SoftSubtitles;
    bool Deinterlace = false;
    // --crop: unset means "auto" for the presets that crop (MKV rows that encode the pictures).
    std::optional<app::TCropChoice> Crop;
    // --audio-codec: the sound of the formats that keep every track (MKV); unset: kept as it is.
    std::optional<app::TAudioCodecChoice> AudioCodec;
    std::string Format;        // a format name ("MP4"); empty: the window's current choice
    std::optional<int> Preset; // unset: the preset chosen for that format in the window
    std::string Output;        // empty: the window's output folder
    // --separate / --join: one file per title or one joined file; unset: the window's stored choice.
    std::optional<bool> Separate;
    bool Json = false; // --json: the listing as JSON
    bool Quiet = false;
};

// Reads the arguments (without the program name). Throws EArgumentError.
TCliOptions ParseCliArguments(const std::vector<std::string>& args);

// The text of --help.
std::string UsageText();

} // namespace cli
