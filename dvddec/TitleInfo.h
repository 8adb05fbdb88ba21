#pragma once

#include "Disc.h"
#include "dvddec.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dvddec {

// A run of sectors of a title set's video data, both ends included.
struct TCellRange {
    uint32_t FirstSector = 0;
    uint32_t LastSector = 0;
};

struct TChapterInfo {
    double Length = 0;             // seconds
    std::vector<TCellRange> Cells; // first angle only
};

// What the plug-in knows about one title: the record it hands out and the cells of every chapter.
struct TTitleInfo {
    int TitleSet = 0;      // 1-based
    int TitleSetTitle = 0; // 1-based number of the title within its title set
    TDVDTitle Record{};
    std::vector<TChapterInfo> Chapters; // all chapters, also those beyond the record's 100
    std::vector<int> AudioIDs;          // all audio streams, also those beyond the record's 8
    std::vector<int> SubtitleIDs;       // all subtitle streams, also those beyond the record's 32
};

// Reads title `index` (0-based) of an open disc. false with `error` filled when its title set,
// chapter table or program chains cannot be read.
bool ReadTitleInfo(TDisc& disc, int index, TTitleInfo& info, std::string& error);

// Seconds of a playback time of the disc (BCD hours, minutes, seconds and frames).
double PlaybackSeconds(const dvd_time_t& time);

} // namespace dvddec
