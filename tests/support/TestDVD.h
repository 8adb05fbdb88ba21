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

} // namespace testsupport
