#pragma once

// Black borders of a title: found by sampling pictures spread over the whole title (the media
// libraries' cropdetect filter on one decoded picture after each of several seek points), and the
// crop that removes them. A crop keeps every pixel's shape, so the display aspect stays right.

#include <string>
#include <string_view>
#include <vector>

namespace app {

struct TCropBorders {
    int Top = 0, Bottom = 0, Left = 0, Right = 0;

    bool None() const { return Top == 0 && Bottom == 0 && Left == 0 && Right == 0; }
    bool operator==(const TCropBorders&) const = default;
};

// What a crop choice asks for: find the borders, no crop, or the borders given.
struct TCropChoice {
    enum TMode { Auto, Off, Fixed } Mode = Auto;
    TCropBorders Borders;
};

// Reads "auto", "none" or "TOP:BOTTOM:LEFT:RIGHT" (pixels, each 0..4096, even). False on anything
// else; `choice` is then left unchanged.
bool ParseCropChoice(std::string_view text, TCropChoice& choice);

// The outcome of a search for borders.
struct TCropDetection {
    bool Found = false;        // pictures were decoded and their borders agree
    TCropBorders Borders;      // even sizes; all 0 when the pictures fill the frame
    int Width = 0, Height = 0; // the pictures' size
    std::string Message;       // a line for the log, in either case
};

// Borders that agree between samples to within this many pixels count as the same.
inline constexpr int kCropTolerance = 4;

// Samples `samples` pictures of each input (addresses or file names) at points spread over its
// length. The borders must agree between all samples of all inputs within kCropTolerance; the crop
// is then the smallest border found on each side, rounded down to an even size.
TCropDetection DetectCrop(const std::vector<std::string>& inputs, int samples = 7);

// The video filter text that removes the borders (empty for none).
std::string CropFilter(const TCropBorders& borders);

// "TOP:BOTTOM:LEFT:RIGHT".
std::string CropText(const TCropBorders& borders);

struct TJobRequest;
// True for the presets that crop: those of a format keeping several tracks (MKV) that encode the
// pictures (a copy keeps them as they are).
bool CropsPictures(int formatClass, int format, int preset);
// Puts the crop asked for into the request's preset (found over the request's inputs for Auto) and
// returns the line for the log (empty for Off).
std::string ApplyCrop(TJobRequest& request, const TCropChoice& choice);

} // namespace app
