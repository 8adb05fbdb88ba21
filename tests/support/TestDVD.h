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
    std::string AudioCodec = "ac3";
    std::vector<int> AudioChannels{2};
    std::vector<std::vector<TTestCue>> Subtitles;
};

// Authors the titles into Folder + "dvd" (title n in title set n, so that the titles' tracks may
// differ); fails the calling test when a tool fails. Use under ASSERT_NO_FATAL_FAILURE.
void AuthorTestDVD(const std::string& Folder, const std::vector<TTestTitle>& Titles);

// Makes a DVD video file (a VOB) read as an encrypted disc reads without its decryption library:
// sets the PES_scrambling_control bits (to '01') of every video and audio packet (MPEG audio and
// private stream 1) of the packs from `firstPack` (0-based) on. The packs' payload stays as it was.
// Returns the number of packets marked; fails the calling test when the file cannot be rewritten.
int ScrambleVideoFile(const std::string& Path, int64_t FirstPack = 0);

} // namespace testsupport
