/*
 * Turns the command-line arguments into a TCliOptions and chooses what the program does.
 * ParseCliArguments walks the arguments once and hands values to the unnamed helpers. Those
 * helpers read numbers, stream ids, comma lists, titles and chapters, and they throw
 * EArgumentError with a message that names the bad argument. After the walk the mode is settled in
 * a fixed order: help first, then the format list, then a title listing when no titles were
 * chosen, else a rip. UsageText holds the text that --help prints.
 */
#include "cli/CliOptions.h"

#include <charconv>
#include <vector>

namespace cli {

namespace {

// A whole number, decimal or hexadecimal with "0x"; nullopt for anything else.
std::optional<int> ReadNumber(const std::string& text) {
    // The "0x" prefix is taken only when digits follow it. A lone "0x" stays base 10 and fails
    // because 'x' is not consumed. Example: "0x80" becomes base 16 over "80", which gives 128.
    int base = 10;
    std::string digits = text;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits = digits.substr(2);
    }
    int value = 0;
    // from_chars accepts a leading minus for int, so "-3" reads as -3; the callers check the
    // range. A value too large for int gives an error code and so nullopt.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    // Requiring end to reach the last character refuses trailing text, as in "12a" or "0x8g".
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// A stream id: a number from 0 to 255 (0, or "none": no stream).
int StreamID(const std::string& option, const std::string& text) {
    // "none" and "0" both give 0, which the options treat as no stream.
    if (text == "none") return 0;
    const std::optional<int> n = ReadNumber(text);
    if (!n || *n < 0 || *n > 255)
        throw EArgumentError(option + " " + text +
                             ": give a track id as the listing shows it (such as 0x80), or none");
    return *n;
}

// The items of a list separated by commas; empty items are kept (so that they are refused).
std::vector<std::string> CommaItems(const std::string& text) {
    // Always returns at least one item: "" gives {""}, "a,,b" gives {"a","","b"}, and a trailing
    // comma gives an empty last item.
    std::vector<std::string> items;
    size_t from = 0;
    while (true) {
        const size_t comma = text.find(',', from);
        // When no comma is left, npos as the length takes the rest of the text.
        items.push_back(text.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos) return items;
        from = comma + 1;
    }
}

// "all" or stream ids separated by commas (each 1 to 255, each once).
dvd::TTrackList TrackList(const std::string& option, const std::string& text) {
    dvd::TTrackList list;
    if (text == "all") {
        list.All = true;
        return list;
    }
    for (const std::string& item : CommaItems(text)) {
        const std::optional<int> n = ReadNumber(item);
        // 0 is refused here, unlike in StreamID, because a list names real streams. Contains
        // catches duplicates by value, so "0x80,128" is refused because both items are 128.
        if (!n || *n < 1 || *n > 255 || list.Contains(*n))
            throw EArgumentError(option + " " + text +
                                 ": give all, or track ids as the listing shows them, each once (such as "
                                 "0x80,0x81)");
        list.IDs.push_back(*n);
    }
    return list;
}

void SetTitleChoice(TCliOptions& o, TCliOptions::TTitleChoice choice, const std::string& option) {
    // Any earlier choice is refused, even the same one twice, such as --longest --longest.
    if (o.Titles != TCliOptions::tcNone)
        throw EArgumentError(
            option + ": choose the titles once, with one of --titles, --main-feature, --longest or --all");
    o.Titles = choice;
}

void ReadTitles(TCliOptions& o, const std::string& text) {
    // Only a lower bound is checked here. Duplicates are allowed, and the order is kept in
    // TitleNumbers.
    for (const std::string& item : CommaItems(text)) {
        const std::optional<int> n = ReadNumber(item);
        if (!n || *n < 1)
            throw EArgumentError("--titles " + text + ": \"" + item + "\" is not a title number (1, 2, ...)");
        o.TitleNumbers.push_back(*n);
    }
}

void ReadChapters(TCliOptions& o, const std::string& text) {
    // "3" has no dash, so first and last are both "3", which gives chapters 3 to 3. "2-5" gives 2
    // to 5. "-5" and "2-" fail on the empty side. "2-3-4" fails because "3-4" is not a whole
    // number.
    const size_t dash = text.find('-');
    const std::string first = text.substr(0, dash);
    const std::string last = dash == std::string::npos ? first : text.substr(dash + 1);
    const std::optional<int> a = ReadNumber(first), b = ReadNumber(last);
    if (!a || !b || *a < 1 || *b < 1)
        throw EArgumentError("--chapters " + text + ": give a chapter or a range such as 2-5");
    if (*b < *a) throw EArgumentError("--chapters " + text + ": the range ends before it starts");
    // A later --chapters overwrites an earlier one rather than being refused.
    o.FromChapter = *a;
    o.ToChapter = *b;
}

} // namespace

TCliOptions ParseCliArguments(const std::vector<std::string>& args) {
    TCliOptions o;
    bool help = false, formats = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Consumes the next argument by advancing i, so the loop skips it. A value that looks like
        // a long option ("--x") is refused, but "-5", "-q" or a bare "--" are taken as values.
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size() || (args[i + 1].rfind("--", 0) == 0 && args[i + 1].size() > 2))
                throw EArgumentError(a + ": a value must follow");
            return args[++i];
        };
        if (a == "--help" || a == "-h") {
            help = true;
        } else if (a == "--formats") {
            formats = true;
        } else if (a == "--titles") {
            SetTitleChoice(o, TCliOptions::tcNumbers, a);
            // The choice is recorded before the list is read, so a second title option is refused
            // even when its list would be bad.
            ReadTitles(o, value());
        } else if (a == "--main-feature") {
            SetTitleChoice(o, TCliOptions::tcMainFeature, a);
        } else if (a == "--longest") {
            SetTitleChoice(o, TCliOptions::tcLongest, a);
        } else if (a == "--all") {
            SetTitleChoice(o, TCliOptions::tcAll, a);
        } else if (a == "--chapters") {
            ReadChapters(o, value());
        } else if (a == "--audio") {
            const std::string& text = value();
            // "all" or any comma selects the list form, so "0x80," is read as a list and refused
            // for its empty item.
            if (text == "all" || text.find(',') != std::string::npos) {
                o.AudioTracks = TrackList(a, text);
                // The first listed id also becomes AudioID. With "all" the IDs are empty and
                // AudioID stays as it was.
                if (!o.AudioTracks.IDs.empty()) o.AudioID = o.AudioTracks.IDs.front();
            } else {
                // A single id sets only AudioID and leaves any earlier track list unchanged.
                o.AudioID = StreamID(a, text);
            }
        } else if (a == "--soft-subtitles") {
            o.SoftSubtitles = TrackList(a, value());
        } else if (a == "--subtitle") {
            o.SubtitleID = StreamID(a, value());
        } else if (a == "--crop") {
            const std::string& text = value();
            app::TCropChoice crop;
            if (!app::ParseCropChoice(text, crop))
                throw EArgumentError(
                    "--crop " + text +
                    ": give auto, none or TOP:BOTTOM:LEFT:RIGHT in even pixels (such as 72:72:0:0)");
            o.Crop = crop;
        } else if (a == "--audio-codec") {
            const std::string& text = value();
            app::TAudioCodecChoice codec;
            if (!app::ParseAudioCodecChoice(text, codec))
                throw EArgumentError("--audio-codec " + text +
                                     ": give copy (the sound as the disc has it), aac or opus");
            o.AudioCodec = codec;
        } else if (a == "--deinterlace") {
            o.Deinterlace = true;
        } else if (a == "--format") {
            // The name is not checked here, and neither is the preset's upper bound in the
            // --preset branch below.
            o.Format = value();
        } else if (a == "--preset") {
            const std::string& text = value();
            const std::optional<int> n = ReadNumber(text);
            if (!n || *n < 0)
                throw EArgumentError("--preset " + text + ": give a preset number as --formats lists it");
            o.Preset = *n;
        } else if (a == "--output") {
            o.Output = value();
            if (o.Output.empty()) throw EArgumentError("--output: the folder name is empty");
        } else if (a == "--separate" || a == "--join") {
            const bool separate = a == "--separate";
            // Separate has three states. Repeating the same option is accepted; mixing --separate
            // and --join is refused.
            if (o.Separate && *o.Separate != separate)
                throw EArgumentError(a + ": give one of --separate and --join");
            o.Separate = separate;
        } else if (a == "--json") {
            o.Json = true;
        } else if (a == "--quiet" || a == "-q") {
            o.Quiet = true;
        } else if (a.rfind("-", 0) == 0 && a.size() > 1) {
            throw EArgumentError(a + ": unknown option (see --help)");
        } else if (o.Source.empty()) {
            o.Source = a;
        } else {
            throw EArgumentError(a + ": only one source can be given (the source is " + o.Source + ")");
        }
    }

    // Help ends here, before the source and mode checks, so --help together with other valid
    // options still just asks for the usage text.
    if (help) {
        o.Mode = TCliOptions::cmHelp;
        return o;
    }
    if (formats) {
        // --formats stands alone: a source or --json with it is refused rather than ignored.
        if (!o.Source.empty())
            throw EArgumentError("--formats: lists the formats alone; give no source with it");
        if (o.Json) throw EArgumentError("--json: lists a disc's titles; give a source instead of --formats");
        o.Mode = TCliOptions::cmFormats;
        return o;
    }
    if (o.Source.empty())
        throw EArgumentError("SOURCE: give a DVD folder, an ISO image or a drive such as /dev/sr0");
    // These are optionals tested for presence, not for value. So --audio none (AudioID 0) and
    // --preset 0 still count as rip options. FromChapter is nonzero only after --chapters, because
    // ReadChapters needs at least 1.
    const bool ripOptions = o.FromChapter || o.AudioID || o.SubtitleID || o.Deinterlace ||
                            !o.AudioTracks.Empty() || o.AudioCodec || o.SoftSubtitles || !o.Format.empty() ||
                            o.Preset || !o.Output.empty() || o.Separate.has_value();
    if (o.Titles == TCliOptions::tcNone) {
        // Rip options without a title choice are refused, so they are never silently dropped by a
        // listing.
        if (ripOptions)
            throw EArgumentError(
                "--titles: choose the titles to rip with --titles, --main-feature, --longest or --all");
        o.Mode = TCliOptions::cmList;
        return o;
    }
    // --json belongs only to the listing, so it cannot be combined with any title choice.
    if (o.Json)
        throw EArgumentError("--json: lists the titles; give no --titles, --longest or --all with it");
    o.Mode = TCliOptions::cmRip;
    return o;
}

// The help text printed for --help; the exit codes it lists match TExitCode in the header.
std::string UsageText() {
    return "Usage:\n"
           "  dvdripper-cli SOURCE\n"
           "      Lists the titles of a DVD folder, an ISO image or a drive (such as /dev/sr0).\n"
           "  dvdripper-cli SOURCE --json\n"
           "      The same listing as JSON, for scripts (the keys are described in the README).\n"
           "  dvdripper-cli SOURCE (--titles 1,3 | --main-feature | --longest | --all) [options]\n"
           "      Rips the titles, joined one after another into one file.\n"
           "  dvdripper-cli --formats\n"
           "      Lists the output formats and their presets with their numbers.\n"
           "\n"
           "Options:\n"
           "  --titles LIST      the titles to rip, by number, separated by commas\n"
           "  --main-feature     the main feature: the title the disc starts by itself (through its menus'\n"
           "                     default buttons, past intros), else the longest title; the listing\n"
           "                     marks it\n"
           "  --longest          the longest title\n"
           "  --all              every title of the disc\n"
           "  --chapters A-B     only chapters A to B of each title (or one chapter: --chapters 3)\n"
           "  --audio ID         the audio track, by its id in the listing (such as 0x80); none: no sound\n"
           "  --audio all|IDS    every audio track, or those listed (such as 0x80,0x81), each a track\n"
           "  --subtitle ID      the subtitle drawn onto the picture, by its id in the listing (such as\n"
           "                     0x20); none: no subtitle\n"
           "  --soft-subtitles all|IDS\n"
           "                     every subtitle, or those listed, kept as tracks that players switch on\n"
           "                     and off (formats that hold DVD subtitles: MKV)\n"
           "  --audio-codec copy|aac|opus\n"
           "                     the sound of the MKV presets: every track kept as the disc has it (copy,\n"
           "                     the default; LPCM becomes lossless FLAC), or encoded to AAC or Opus\n"
           "  --deinterlace      deinterlace the pictures (the MKV presets that encode them find by\n"
           "                     themselves whether a title is interlaced, telecined film or progressive)\n"
           "  --crop auto|none|TOP:BOTTOM:LEFT:RIGHT\n"
           "                     black borders cut off by the MKV presets that encode the pictures (1 to\n"
           "                     4): found over the whole title (auto, the default), none, or given in\n"
           "                     even pixels\n"
           "  --format NAME      the output format (such as MP4, AVI, iPod, MP3); default: the one chosen "
           "in\n"
           "                     the window\n"
           "  --preset N         the format's preset number (see --formats); default: the one chosen in the\n"
           "                     window\n"
           "  --output DIR       the folder to write to (made when missing); default: the window's folder\n"
           "  --separate         one file per title (named ..._Title_NN) instead of one joined file\n"
           "  --join             one joined file; default: as \"One file per title\" is set in the window\n"
           "  --quiet            print nothing but errors\n"
           "  --help             this text\n"
           "\n"
           "Without --audio and --subtitle each title uses its first audio and subtitle track, as the\n"
           "window does; the MKV presets keep every audio track and every subtitle as a track. Ctrl+C\n"
           "stops the rip; the file keeps what was written so far.\n"
           "\n"
           "Sectors that cannot be read (a scratched or damaged disc) are skipped after a few tries;\n"
           "the rip goes on, and every skipped place is told with its title time and sectors.\n"
           "\n"
           "Exit codes: 0 done, 1 failed, 2 bad arguments, 3 done, but parts of the disc could not be\n"
           "read (skipped), 130 stopped.\n";
}

} // namespace cli
