#pragma once

// Reads the manifest that scripts/make-sample-dvd.sh writes beside the sample DVD: what was
// authored, title by title.

#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct TManifestAudio {
    int ID = 0;
    std::string Type;  // AC3, MPA, LPCM, DTS
    std::string Codec; // the media libraries' codec name
    int Rate = 0;
    int Channels = 0;
    std::string Lang;
    std::string Name;
};

struct TManifestCue {
    double Start = 0;
    double End = 0;
    std::string Text;
};

struct TManifestSubtitle {
    int ID = 0;
    std::string Lang;
    std::string Name;
    std::vector<TManifestCue> Cues;
};

struct TManifestTitle {
    int Number = 0;   // 1-based
    int TitleSet = 0; // 1-based
    double Length = 0;
    int Frames = 0;
    std::string Fps;
    std::vector<double> ChapterLengths;
    std::vector<int> ChapterFrames;
    std::string Norm;   // PAL, NTSC
    std::string Aspect; // 4:3, 16:9
    int Width = 0;
    int Height = 0;
    std::string VideoType; // MPEG-1, MPEG-2
    std::vector<TManifestAudio> Audio;
    std::vector<TManifestSubtitle> Subtitles;
};

struct TManifest {
    std::string Label;
    std::vector<TManifestTitle> Titles;
};

// Reads OUTDIR/manifest.txt; fails the calling test (and returns an empty manifest) when it cannot.
TManifest LoadSampleManifest(const std::string& path);

// The manifest of the sample DVD of this build tree, read once.
const TManifest& SampleManifest();

} // namespace testsupport
