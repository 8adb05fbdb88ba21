#pragma once

// Small DVD-Video folders authored at test time for what the sample disc does not show: titles whose
// tracks differ, subtitles that begin late in a title.

#include <string>
#include <vector>

namespace testsupport {

// One subtitle cue, in seconds from the title's start.
struct TTestCue {
    double Start = 0, End = 0;
    std::string Text;
};

// A PAL 16:9 title: a test picture with one tone per audio track (AC-3: 0x80, 0x81...; MPEG audio
// "mp2": 0xC0...; with their channel counts; languages en, fr, de, es in order) and subtitle streams
// (0x20, 0x21...; the same languages) with their cues.
struct TTestTitle {
    double Seconds = 4;
    std::string AudioCodec = "ac3"; // "pcm_s16be": LPCM (0xA0...)
    std::vector<int> AudioChannels{2};
    std::vector<std::vector<TTestCue>> Subtitles;
    // The sound's length when it ends before the pictures (0: as long as the title).
    double AudioSeconds = 0;
    // The title is made of this many parts, one after another, each with timestamps of its own from
    // its start (as the parts of a title often are on discs).
    int Parts = 1;
    // A still picture of one colour: pictures so small that several begin in one packet of the
    // stream, and only the first of them has a time.
    bool Still = false;
    // Titles that follow one another with the same number here share a title set, whose stream
    // attributes are the first one's (0: a title set of its own).
    int TitleSet = 0;
    // How the pictures are made: progressive PAL (25 whole pictures a second); NTSC film telecined
    // (23.976 pictures a second made 29.97 by 3:2 pulldown burned into the pictures, encoded
    // interlaced); NTSC film with the pulldown flagged in the stream (23.976 whole pictures, every
    // other one flagged to show a field again, top field first alternating as 3:2 wants); NTSC
    // interlaced video (59.94 moments a second woven into 29.97 pictures of two fields, encoded
    // interlaced).
    enum TPictures {
        PalProgressive,
        NtscTelecinedFilm,
        NtscFlaggedFilm,
        NtscInterlaced
    } Pictures = PalProgressive;
};

// Authors the titles into Folder + "dvd" (title n in title set n unless they share one by TitleSet, so
// that the titles' tracks may differ); fails the calling test when a tool fails. Use under
// ASSERT_NO_FATAL_FAILURE.
void AuthorTestDVD(const std::string& Folder, const std::vector<TTestTitle>& Titles);

// Turns an MPEG-2 video elementary stream of 23.976 progressive pictures (coded without B-pictures,
// so that coding order is showing order) into NTSC film with flagged pulldown: the sequence's rate
// becomes 29.97 and not progressive, and the pictures' top_field_first / repeat_first_field flags
// follow the 3:2 cycle (3 fields, 2, 3, 2). Returns the number of pictures flagged.
int FlagPulldown(const std::string& Path);

// Makes a DVD video file (a VOB) read as an encrypted disc reads without its decryption library:
// sets the PES_scrambling_control bits (to '01') of every video and audio packet (MPEG audio and
// private stream 1) of the packs from `firstPack` (0-based) on. The packs' payload stays as it was.
// Returns the number of packets marked; fails the calling test when the file cannot be rewritten.
int ScrambleVideoFile(const std::string& Path, int64_t FirstPack = 0);

} // namespace testsupport
