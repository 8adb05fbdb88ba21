/*
 * Reads one title's structure from an open disc into a TTitleInfo: its chapters with their
 * first-angle sector ranges, its length, and its video, audio and subtitle attributes.
 * ReadTitleInfo resolves the title entry to a title set and a title number within that set. It
 * then follows each chapter through its program chain to a run of cells and sums the cells'
 * playing times. After that it fills the handed-out record from the chains and from the title set
 * attributes, where FillVideo must run before FillSubtitles, which reads the aspect. Stream IDs
 * are gathered into lists that also hold streams beyond the record's limits.
 */
#include "TitleInfo.h"

#include "Languages.h"

#include <cstdio>
#include <cstring>
#include <set>

namespace dvddec {

namespace {

// Each nibble is one decimal digit, so 0x59 gives 59.
int FromBCD(uint8_t value) {
    return (value >> 4) * 10 + (value & 0x0F);
}

// Block type and mode of cells in an angle block: only the first cell of a block plays for the
// first angle.
constexpr unsigned kBlockTypeAngle = 1;
constexpr unsigned kBlockModeFirst = 1;

// Cells outside an angle block always count; inside a block only the cell whose mode marks it
// first counts.
bool IsFirstAngleCell(const cell_playback_t& cell) {
    return cell.block_type != kBlockTypeAngle || cell.block_mode == kBlockModeFirst;
}

void CopyText(char* field, size_t size, std::string_view text) {
    const size_t count = std::min(text.size(), size - 1);
    std::memcpy(field, text.data(), count);
    field[count] = '\0';
}

// Language of a stream attribute: code and English name.
void FillLanguage(unsigned langType, uint16_t langCode, char (&code)[4], char (&name)[64]) {
    // The high byte holds the first letter.
    const char letters[2] = {char(langCode >> 8), char(langCode & 0xFF)};
    const bool present =
        langType == 1 && letters[0] >= 'a' && letters[0] <= 'z' && letters[1] >= 'a' && letters[1] <= 'z';
    // A missing language gives an empty code and the name "Unknown".
    if (!present) {
        CopyText(code, sizeof code, "");
        CopyText(name, sizeof name, "Unknown");
        return;
    }
    const std::string_view text(letters, 2);
    CopyText(code, sizeof code, text);
    const std::string_view known = LanguageName(text);
    // A code with no known English name uses its two letters as the name.
    CopyText(name, sizeof name, known.empty() ? text : known);
}

// Also returns nullptr when a chain claims programs or cells but lacks the map or the table, so
// callers can index program_map and cell_playback within the claimed counts.
pgc_t* ProgramChain(ifo_handle_t* titleSet, int number) {
    const pgcit_t* table = titleSet->vts_pgcit;
    if (!table || number < 1 || number > table->nr_of_pgci_srp || !table->pgci_srp) return nullptr;
    pgc_t* pgc = table->pgci_srp[number - 1].pgc;
    if (!pgc || (pgc->nr_of_programs > 0 && !pgc->program_map) ||
        (pgc->nr_of_cells > 0 && !pgc->cell_playback))
        return nullptr;
    return pgc;
}

void FillVideo(const video_attr_t& video, TDVDTitle& record) {
    // Version 0 means MPEG-1; any other value is taken as MPEG-2.
    record.VideoType = video.mpeg_version == 0 ? DVD_STREAM_MPEG1 : DVD_STREAM_MPEG2;
    record.VideoID = 0xE0;
    record.Norm = video.video_format == 0   ? DVD_NORM_NTSC
                  : video.video_format == 1 ? DVD_NORM_PAL
                                            : DVD_NORM_UNKNOWN;
    record.Aspect = video.display_aspect_ratio == 0   ? DVD_ASPECT_4_3
                    : video.display_aspect_ratio == 3 ? DVD_ASPECT_16_9
                                                      : DVD_ASPECT_UNKNOWN;
    // The two low bits of picture_size pick the width, and size 3 also halves the lines, for
    // example 352x240 for NTSC.
    static constexpr int kWidths[4] = {720, 704, 352, 352};
    record.Width = kWidths[video.picture_size & 3];
    // An unknown norm gets 576 lines.
    const int lines = record.Norm == DVD_NORM_NTSC ? 480 : 576;
    record.Height = video.picture_size == 3 ? lines / 2 : lines;
}

void FillAudio(const vtsi_mat_t& mat, const pgc_t& pgc, TTitleInfo& info) {
    TDVDTitle& record = info.Record;
    for (int logical = 0; logical < 8 && logical < mat.nr_of_vts_audio_streams; ++logical) {
        const uint16_t control = pgc.audio_control[logical];
        if (!(control & 0x8000)) continue; // not present in this title
        const int physical = (control >> 8) & 0x07;
        const audio_attr_t& attr = mat.vts_audio_attr[logical];
        int type = DVD_STREAM_UNKNOWN, id = 0;
        switch (attr.audio_format) {
        case 0:
            type = DVD_STREAM_AC3, id = 0x80 + physical;
            break;
        case 2:
        case 3:
            type = DVD_STREAM_MPA, id = 0xC0 + physical;
            break;
        case 4:
            type = DVD_STREAM_LPCM, id = 0xA0 + physical;
            break;
        case 6:
            type = DVD_STREAM_DTS, id = 0x88 + physical;
            break;
        default:
            // Inside the switch, continue moves on to the next stream, so an unknown coding
            // appears neither in AudioIDs nor in the record.
            continue; // a coding no program stream reader knows
        }
        // The ID is stored before the limit check, so AudioIDs holds every stream even when the
        // record is full.
        info.AudioIDs.push_back(id);
        if (record.AudioCount >= DVD_MAX_AUDIO) continue;
        TDVDAudioStream& entry = record.Audio[record.AudioCount++];
        entry.StreamType = type;
        entry.ID = id;
        // The two low bits of sample_frequency index this table.
        static constexpr int kRates[4] = {48000, 96000, 44100, 32000};
        entry.SampleRate = kRates[attr.sample_frequency & 3];
        entry.Channels = attr.channels + 1;
        FillLanguage(attr.lang_type, attr.lang_code, entry.LangCode, entry.LangName);
    }
}

void FillSubtitles(const vtsi_mat_t& mat, const pgc_t& pgc, TTitleInfo& info) {
    TDVDTitle& record = info.Record;
    // Relies on FillVideo having set Aspect first.
    const bool wide = record.Aspect == DVD_ASPECT_16_9;
    for (int logical = 0; logical < 32 && logical < mat.nr_of_vts_subp_streams; ++logical) {
        const uint32_t control = pgc.subp_control[logical];
        if (!(control & 0x80000000u)) continue;
        // A 16:9 title carries the wide-screen picture of a subtitle; a 4:3 title the 4:3 one.
        const int physical = wide ? (control >> 16) & 0x1F : (control >> 24) & 0x1F;
        const int id = 0x20 + physical;
        // Stored before the limit check, as for audio.
        info.SubtitleIDs.push_back(id);
        if (record.SubtitleCount >= DVD_MAX_SUBTITLES) continue;
        TDVDSubtitleStream& entry = record.Subtitle[record.SubtitleCount++];
        entry.StreamType = DVD_STREAM_SUB;
        entry.ID = id;
        const subp_attr_t& attr = mat.vts_subp_attr[logical];
        FillLanguage(attr.type, attr.lang_code, entry.LangCode, entry.LangName);
    }
}

} // namespace

// The top two bits of frame_u give the rate: 1 means 25 fps and 3 means 30000/1001; other rates
// leave the frames out. For example, 01:02:03 with frame_u 0x4C gives rate 1 and 12 frames, so
// 3723 + 0.48 = 3723.48 s.
double PlaybackSeconds(const dvd_time_t& time) {
    const int rate = (time.frame_u & 0xC0) >> 6;
    const double fps = rate == 1 ? 25.0 : rate == 3 ? 30000.0 / 1001.0 : 0.0;
    const int frames = FromBCD(time.frame_u & 0x3F);
    return FromBCD(time.hour) * 3600.0 + FromBCD(time.minute) * 60.0 + FromBCD(time.second) +
           (fps > 0 ? frames / fps : 0.0);
}

bool ReadTitleInfo(TDisc& disc, int index, TTitleInfo& info, std::string& error) {
    const title_info_t* entry = disc.TitleEntry(index);
    if (!entry) {
        error = "Title " + std::to_string(index + 1) + " does not exist.";
        return false;
    }
    const int titleNumber = index + 1;
    // info is reset first, so nothing from an earlier call survives, even when a later step fails
    // and leaves it partly filled.
    info = TTitleInfo{};
    info.TitleSet = entry->title_set_nr;
    info.TitleSetTitle = entry->vts_ttn;

    ifo_handle_t* titleSet = disc.TitleSet(info.TitleSet);
    if (!titleSet || !titleSet->vtsi_mat || !titleSet->vts_ptt_srpt || !titleSet->vts_pgcit) {
        error = WithLibraryMessage("Cannot read title set " + std::to_string(info.TitleSet) + " of title " +
                                       std::to_string(titleNumber) + ".",
                                   disc);
        return false;
    }
    const vts_ptt_srpt_t* parts = titleSet->vts_ptt_srpt;
    if (info.TitleSetTitle < 1 || info.TitleSetTitle > parts->nr_of_srpts || !parts->title) {
        error = "Title " + std::to_string(titleNumber) + " is missing from the chapter table of title set " +
                std::to_string(info.TitleSet) + ".";
        return false;
    }
    const ttu_t& unit = parts->title[info.TitleSetTitle - 1];
    if (unit.nr_of_ptts == 0 || !unit.ptt) {
        error = "Title " + std::to_string(titleNumber) + " has no chapters.";
        return false;
    }

    // Chapters: each runs from its own program to the next chapter's program of the same chain, or
    // to the end of its chain.
    std::vector<int> chains;   // the title's program chains in order of first use
    bool cellsMissing = false; // a chapter whose program points past its chain's cells, or has none
    for (int j = 0; j < unit.nr_of_ptts; ++j) {
        const int chainNumber = unit.ptt[j].pgcn;
        const int program = unit.ptt[j].pgn;
        pgc_t* pgc = ProgramChain(titleSet, chainNumber);
        if (!pgc || program < 1 || program > pgc->nr_of_programs) {
            error = "Cannot read the program chain of chapter " + std::to_string(j + 1) + " of title " +
                    std::to_string(titleNumber) + ".";
            return false;
        }
        // Only the last entry is compared, so a chain that returns after another is listed twice;
        // the std::set below removes such repeats.
        if (chains.empty() || chains.back() != chainNumber) chains.push_back(chainNumber);
        // program_map gives the 1-based first cell of each program.
        const int firstCell = pgc->program_map[program - 1];
        if (firstCell < 1 || firstCell > pgc->nr_of_cells) cellsMissing = true;
        int lastCell = pgc->nr_of_cells;
        // A chapter stops before the next chapter's first cell only when that chapter is in the
        // same chain at a later program; otherwise it runs to the end of the chain. For example,
        // programs 1 and 3 starting at cells 1 and 5 give cells 1-4.
        if (j + 1 < unit.nr_of_ptts && unit.ptt[j + 1].pgcn == chainNumber && unit.ptt[j + 1].pgn > program &&
            unit.ptt[j + 1].pgn <= pgc->nr_of_programs)
            lastCell = pgc->program_map[unit.ptt[j + 1].pgn - 1] - 1;
        TChapterInfo chapter;
        // std::max starts a first cell of 0 at cell 1, and a first cell past the end gives no
        // cells.
        for (int cell = std::max(firstCell, 1); cell <= lastCell && cell <= pgc->nr_of_cells; ++cell) {
            const cell_playback_t& playback = pgc->cell_playback[cell - 1];
            if (!IsFirstAngleCell(playback)) continue;
            chapter.Length += PlaybackSeconds(playback.playback_time);
            // A reversed sector range is left out, but its time still counts.
            if (playback.last_sector >= playback.first_sector)
                chapter.Cells.push_back({playback.first_sector, playback.last_sector});
        }
        if (chapter.Cells.empty()) cellsMissing = true;
        info.Chapters.push_back(std::move(chapter));
    }

    TDVDTitle& record = info.Record;
    // The title's length comes from each chain's own time, each chain counted once, and not from
    // the sum of the chapters.
    for (int chainNumber : std::set<int>(chains.begin(), chains.end()))
        record.Length += PlaybackSeconds(ProgramChain(titleSet, chainNumber)->playback_time);
    record.ChapterCount = int32_t(info.Chapters.size());
    for (size_t j = 0; j < info.Chapters.size() && j < DVD_MAX_CHAPTERS; ++j)
        record.ChapterLength[j] = info.Chapters[j].Length;

    const vtsi_mat_t& mat = *titleSet->vtsi_mat;
    FillVideo(mat.vts_video_attr, record);
    // chains is not empty here, because every chapter either added its chain or returned an error,
    // and there is at least one chapter.
    const pgc_t& first = *ProgramChain(titleSet, chains.front());
    FillAudio(mat, first, info);
    FillSubtitles(mat, first, info);

    // Valid: the title has a length, every chapter has cells and all of them lie within the title
    // set's video data.
    const int64_t sectors = disc.TitleSetSectors(info.TitleSet);
    // An invalid title still returns true, with IsValid set to 0 in the record.
    bool valid = record.Length > 0 && sectors > 0 && !cellsMissing;
    for (const TChapterInfo& chapter : info.Chapters)
        for (const TCellRange& cell : chapter.Cells)
            if (int64_t(cell.LastSector) >= sectors) valid = false;
    record.IsValid = valid ? 1 : 0;
    return true;
}

} // namespace dvddec
