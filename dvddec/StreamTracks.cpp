/*
 * Builds the descriptions of the audio and subtitle streams that a stream choice keeps, for one
 * title. KeptTracks walks the stream control words of the title's first program chain together
 * with the title set's stream attributes. Each logical stream that the chain enables gives a
 * physical number. That number, added to a base that depends on the coding, becomes the pack
 * stream ID that TStreamChoice and FilterPack use. Only IDs that the choice keeps become tracks.
 * Languages go from two letters to three through a binary search of a sorted table, and each
 * subtitle track also gets the chain's palette converted to RGB and the picture size.
 */
#include "StreamTracks.h"

#include "Languages.h"
#include "TrackText.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

namespace dvddec {

namespace {

// Sorted by code: the two-letter codes the disc attributes use and their three-letter codes.
constexpr std::array<std::pair<std::string_view, std::string_view>, 72> kCodes3{{
    {"af", "afr"}, {"ar", "ara"}, {"be", "bel"}, {"bg", "bul"}, {"bn", "ben"}, {"bs", "bos"}, {"ca", "cat"},
    {"cs", "cze"}, {"cy", "wel"}, {"da", "dan"}, {"de", "ger"}, {"el", "gre"}, {"en", "eng"}, {"eo", "epo"},
    {"es", "spa"}, {"et", "est"}, {"eu", "baq"}, {"fa", "per"}, {"fi", "fin"}, {"fo", "fao"}, {"fr", "fre"},
    {"fy", "fry"}, {"ga", "gle"}, {"gd", "gla"}, {"gl", "glg"}, {"he", "heb"}, {"hi", "hin"}, {"hr", "hrv"},
    {"hu", "hun"}, {"hy", "arm"}, {"id", "ind"}, {"is", "ice"}, {"it", "ita"}, {"iw", "heb"}, {"ja", "jpn"},
    {"ka", "geo"}, {"kk", "kaz"}, {"km", "khm"}, {"ko", "kor"}, {"ku", "kur"}, {"la", "lat"}, {"lb", "ltz"},
    {"lt", "lit"}, {"lv", "lav"}, {"mk", "mac"}, {"ml", "mal"}, {"mn", "mon"}, {"ms", "may"}, {"mt", "mlt"},
    {"nl", "dut"}, {"no", "nor"}, {"pa", "pan"}, {"pl", "pol"}, {"pt", "por"}, {"ro", "rum"}, {"ru", "rus"},
    {"sk", "slo"}, {"sl", "slv"}, {"sq", "alb"}, {"sr", "srp"}, {"sv", "swe"}, {"sw", "swa"}, {"ta", "tam"},
    {"te", "tel"}, {"th", "tha"}, {"tl", "tgl"}, {"tr", "tur"}, {"uk", "ukr"}, {"ur", "urd"}, {"vi", "vie"},
    {"yi", "yid"}, {"zh", "chi"},
}};

// Copies at most size - 1 bytes and always ends with a terminator, so size must be at least 1; a
// longer text is cut, for example "eng" into a 4-byte field fills it exactly.
void CopyText(char* field, size_t size, std::string_view text) {
    const size_t count = std::min(text.size(), size - 1);
    std::memcpy(field, text.data(), count);
    field[count] = '\0';
}

// The two letters of a stream attribute's language, or "" when the disc gives none.
std::string Letters(unsigned langType, uint16_t langCode) {
    // The high byte holds the first letter.
    const char a = char(langCode >> 8), b = char(langCode & 0xFF);
    // Anything other than type 1 with two lower-case letters counts as no language, so upper-case
    // or blank codes give "" here and "und" after LanguageCode3.
    if (langType != 1 || a < 'a' || a > 'z' || b < 'a' || b > 'z') return {};
    return std::string{a, b};
}

// The format values match the bases chosen in KeptTracks; an unknown format gives an empty view,
// but KeptTracks drops such streams before it gets here.
std::string_view AudioCoding(unsigned format) {
    switch (format) {
    case 0:
        return "AC-3";
    case 2:
    case 3:
        return "MPEG Audio";
    case 4:
        return "LPCM";
    case 6:
        return "DTS";
    default:
        return {};
    }
}

// Unlisted codes give an empty view, which Joined leaves out.
std::string_view AudioExtension(unsigned code) {
    switch (code) {
    case 2:
        return "Visually impaired";
    case 3:
        return "Director's comments";
    case 4:
        return "Alternate director's comments";
    default:
        return {};
    }
}

std::string_view SubtitleExtension(unsigned code) {
    switch (code) {
    case 2:
        return "Large";
    case 3:
        return "Children";
    case 5:
        return "Captions";
    case 6:
        return "Large captions";
    case 7:
        return "Children's captions";
    case 9:
        return "Forced";
    case 13:
        return "Director's comments";
    case 14:
        return "Large director's comments";
    case 15:
        return "Director's comments for children";
    default:
        return {};
    }
}

// For example, ("French", "Forced") gives "French, Forced", ("", "Forced") gives "Forced" and
// ("French", "") gives "French".
std::string Joined(std::string text, std::string_view more) {
    if (more.empty()) return text;
    return text.empty() ? std::string(more) : text + ", " + std::string(more);
}

// A palette entry of the disc (Y, Cr, Cb) as 0xRRGGBB.
uint32_t ToRGB(uint32_t ycrcb) {
    // Y sits in bits 16-23, Cr in bits 8-15 and Cb in bits 0-7, with both chroma values centred on
    // 128; Y = Cr = Cb = 128 gives 0x808080.
    const double y = (ycrcb >> 16) & 0xFF, cr = ((ycrcb >> 8) & 0xFF) - 128.0, cb = (ycrcb & 0xFF) - 128.0;
    // Each channel is rounded and held to 0..255, so out-of-range results cannot spill into the
    // neighbouring byte.
    const auto clamp = [](double v) { return uint32_t(std::clamp(std::lround(v), 0L, 255L)); };
    return clamp(y + 1.402 * cr) << 16 | clamp(y - 0.344136 * cb - 0.714136 * cr) << 8 |
           clamp(y + 1.772 * cb);
}

// The first program chain of the title.
const pgc_t* FirstChain(ifo_handle_t* titleSet, int titleSetTitle) {
    // Every table and number is checked before use, and any gap gives nullptr, for which
    // KeptTracks returns no tracks.
    const vts_ptt_srpt_t* parts = titleSet->vts_ptt_srpt;
    const pgcit_t* chains = titleSet->vts_pgcit;
    if (!parts || !chains || titleSetTitle < 1 || titleSetTitle > parts->nr_of_srpts || !parts->title)
        return nullptr;
    const ttu_t& unit = parts->title[titleSetTitle - 1];
    if (unit.nr_of_ptts < 1 || !unit.ptt) return nullptr;
    // The 1-based chain number of the title's first chapter.
    const int number = unit.ptt[0].pgcn;
    if (number < 1 || number > chains->nr_of_pgci_srp || !chains->pgci_srp) return nullptr;
    return chains->pgci_srp[number - 1].pgc;
}

} // namespace

// lower_bound needs kCodes3 sorted by its first member. Both "he" and "iw" map to "heb", and an
// empty or unknown code gives "und".
std::string_view LanguageCode3(std::string_view code) {
    const auto it =
        std::lower_bound(kCodes3.begin(), kCodes3.end(), code,
                         [](const auto& entry, std::string_view key) { return entry.first < key; });
    return it != kCodes3.end() && it->first == code ? it->second : "und";
}

std::vector<TDVDStreamTrack> KeptTracks(TDisc& disc, const TTitleInfo& info, const TStreamChoice& choice) {
    std::vector<TDVDStreamTrack> tracks;
    ifo_handle_t* titleSet = disc.TitleSet(info.TitleSet);
    if (!titleSet || !titleSet->vtsi_mat) return tracks;
    const pgc_t* pgc = FirstChain(titleSet, info.TitleSetTitle);
    if (!pgc) return tracks;
    const vtsi_mat_t& mat = *titleSet->vtsi_mat;

    // Audio: the logical streams of the title, as the title record numbers them.
    for (int logical = 0; logical < 8 && logical < mat.nr_of_vts_audio_streams; ++logical) {
        // Bit 15 marks the stream as present in the title, and bits 8-10 hold its physical number.
        const uint16_t control = pgc->audio_control[logical];
        if (!(control & 0x8000)) continue;
        const int physical = (control >> 8) & 0x07;
        const audio_attr_t& attr = mat.vts_audio_attr[logical];
        // The same mapping as FillAudio, so these IDs match the ones the address was checked
        // against; AC-3 at physical 1 gives 0x81.
        const int base = attr.audio_format == 0                             ? 0x80
                         : attr.audio_format == 4                           ? 0xA0
                         : attr.audio_format == 6                           ? 0x88
                         : attr.audio_format == 2 || attr.audio_format == 3 ? 0xC0
                                                                            : 0;
        const int id = base + physical;
        // A base of 0 (an unknown coding) drops the stream.
        if (base == 0 || !(id == choice.AudioID || choice.AudioTracks.Contains(id))) continue;
        TDVDStreamTrack track{};
        track.Kind = DVD_TRACK_AUDIO;
        track.ID = id;
        CopyText(track.Language, sizeof track.Language,
                 LanguageCode3(Letters(attr.lang_type, attr.lang_code)));
        const std::string title =
            std::string(AudioCoding(attr.audio_format)) + " " + dvd::ChannelsText(attr.channels + 1);
        CopyText(track.Title, sizeof track.Title, Joined(title, AudioExtension(attr.code_extension)));
        tracks.push_back(track);
    }

    // Subtitles, with the title's colours and the picture they are drawn for.
    const video_attr_t& video = mat.vts_video_attr;
    // 16:9 titles take bits 16-20 of the control word and others take bits 24-28, as FillSubtitles
    // does, so the IDs agree with the checked ones.
    const bool wide = video.display_aspect_ratio == 3;
    static constexpr int kWidths[4] = {720, 704, 352, 352};
    // Format 0 gives 480 lines and any other format gives 576.
    const int lines = video.video_format == 0 ? 480 : 576;
    for (int logical = 0; logical < 32 && logical < mat.nr_of_vts_subp_streams; ++logical) {
        const uint32_t control = pgc->subp_control[logical];
        if (!(control & 0x80000000u)) continue;
        const int id = 0x20 + int(wide ? (control >> 16) & 0x1F : (control >> 24) & 0x1F);
        if (!(id == choice.SubtitleID || choice.SubtitleTracks.Contains(id))) continue;
        const subp_attr_t& attr = mat.vts_subp_attr[logical];
        TDVDStreamTrack track{};
        track.Kind = DVD_TRACK_SUBTITLE;
        track.ID = id;
        const std::string letters = Letters(attr.type, attr.lang_code);
        CopyText(track.Language, sizeof track.Language, LanguageCode3(letters));
        // LanguageName is only asked when letters exist; an empty name leaves only the extension
        // text in the title.
        const std::string_view name = letters.empty() ? std::string_view() : LanguageName(letters);
        CopyText(track.Title, sizeof track.Title,
                 Joined(std::string(name), SubtitleExtension(attr.code_extension)));
        for (int k = 0; k < 16; ++k)
            track.Palette[k] = ToRGB(pgc->palette[k]);
        track.Width = kWidths[video.picture_size & 3];
        // Picture size 3 also halves the lines, for example 352x288 for a 576-line title.
        track.Height = video.picture_size == 3 ? lines / 2 : lines;
        tracks.push_back(track);
    }
    // Audio tracks come first, then subtitles, because of the order of the two loops.
    return tracks;
}

} // namespace dvddec
