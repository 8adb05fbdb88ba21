#pragma once

// The subtitle pictures of a DVD title drawn onto its decoded video: each decoded subtitle (bitmap
// rectangles with their palettes) is kept from its start to its end display time and blended onto
// every picture shown in that span.

#include "runtime/LibraryPtr.h"

#include <array>
#include <cstdint>
#include <vector>

class TSubtitleOverlay {
public:
    // Takes a decoded subtitle whose times count from Pts (microseconds). A subtitle without an end
    // display time lasts until the next one starts. Text subtitles carry no picture and are ignored.
    void Add(const AVSubtitle& Subtitle, int64_t Pts);
    // Draws every subtitle shown at Pts (microseconds) onto a planar 8-bit YUV picture (made writable
    // first) and forgets those that ended before Pts. False when the picture cannot be written.
    bool Draw(AVFrame* Picture, int64_t Pts);
    // Subtitles waiting or shown.
    size_t Count() const { return FCues.size(); }

private:
    struct TRect {
        int X = 0, Y = 0, W = 0, H = 0;
        std::vector<uint8_t> Indices;     // W x H palette indices
        std::array<uint32_t, 256> Yuva{}; // palette as Y, U, V, alpha bytes (low to high)
    };
    struct TCue {
        int64_t Start = 0;
        int64_t End = INT64_MAX;
        bool OpenEnd = false;
        std::vector<TRect> Rects;
    };
    std::vector<TCue> FCues;
};
