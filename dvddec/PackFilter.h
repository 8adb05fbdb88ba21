#pragma once

#include "DVDAddress.h"

#include <cstdint>

namespace dvddec {

constexpr int kSectorSize = 2048;

// The streams a title's content keeps besides its video.
struct TStreamChoice {
    int AudioID = 0;             // 0x80.., 0x88.., 0xA0.. (private stream 1) or 0xC0.. (MPEG audio); 0 = none
    int SubtitleID = 0;          // 0x20..0x3F (private stream 1); 0 = none
    dvd::TTrackList AudioTracks; // further audio streams kept
    dvd::TTrackList SubtitleTracks; // further subtitle streams kept
};

// Turns every packet of one 2048-byte pack that the choice does not keep (other audio streams,
// other subtitle streams, navigation packets of private stream 2) into a padding packet (stream
// 0xBE) of the same length, so that the pack keeps its size and its place. Video, padding and
// system headers stay. A pack that does not parse is left as it is from the first byte that does
// not parse.
void FilterPack(uint8_t* pack, const TStreamChoice& choice);

} // namespace dvddec
