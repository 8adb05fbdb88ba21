#pragma once

#include "DVDAddress.h"

#include <cstdint>
#include <string>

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

// Whether a 2048-byte pack carries scrambled content: a video or audio packet (MPEG audio, or
// private stream 1) whose MPEG-2 header has its PES_scrambling_control bits set. An encrypted disc
// read without the decryption library gives such packs; decrypted packs have the bits cleared.
bool PackScrambled(const uint8_t* pack);

// The text of the refusal of an encrypted title (1-based).
std::string EncryptedTitleText(int title);

} // namespace dvddec
