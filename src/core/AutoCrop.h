#pragma once

// Black borders of a title: found by sampling pictures spread over the whole title (the media
// libraries' cropdetect filter on one decoded picture after each of several seek points), and the
// crop that removes them. A crop keeps every pixel's shape, so the display aspect stays right.
// The same samples, a short run of consecutive pictures at each point, tell how the pictures were
// made (progressive, interlaced, telecined film) and so what a rip does with them.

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

// How a title's pictures were made: whole pictures, two fields of different moments (interlaced
// video), or film of 23.976 pictures a second carried at 29.97 by repeated fields (3:2 pulldown),
// either flagged in the stream (the pictures whole, some shown a field longer) or burned into the
// pictures (telecined: two combed pictures in every five).
enum class TPictureKind { Unknown, Progressive, Interlaced, Telecined, FlaggedFilm };

// What the sampled pictures showed.
struct TPictureTally {
    int Decoded = 0;              // pictures decoded in the runs
    int Pictures = 0;             // pictures the interlace detector judged
    int Interlaced = 0;           // combed, either field first
    int Progressive = 0;          // whole
    int RepeatedFields = 0;       // a field the same as the picture before's (burned-in pulldown)
    int FlaggedRepeats = 0;       // flagged by the stream to show a field again (flagged pulldown)
    int RateNum = 0, RateDen = 1; // the stream's frame rate
};

struct TPictureDetection {
    TPictureKind Kind = TPictureKind::Unknown;
    TPictureTally Tally;
    std::string Message; // a line for the log
};

// Fewer decoded sample pictures than this tell nothing about the kind.
inline constexpr int kFewestKindPictures = 10;

// The kind the tally shows. Film is told only at the NTSC rate (30000/1001, or 60000/1001 for a
// stream timed by fields), where pulldown is made.
TPictureDetection ClassifyPictures(const TPictureTally& tally);

// One pass of samples serves both searches: at each of `samples` points spread over each input,
// `run` consecutive pictures; the first of each run is measured for its borders (as DetectCrop
// does), every picture of the run for its kind (a run of a few pictures shows the 3:2 pattern).
struct TTitleSurvey {
    TCropDetection Crop;
    TPictureDetection Pictures;
};
inline constexpr int kKindRunPictures = 10;
TTitleSurvey SurveyTitles(const std::vector<std::string>& inputs, int samples = 7,
                          int run = kKindRunPictures);

// What the conversion does with pictures of a kind: the filter text that comes before any crop
// (empty: none) and the output frame rate (empty: the input's).
struct TPictureHandling {
    std::string Filters;
    std::string FrameRate;
};
TPictureHandling PictureHandling(TPictureKind kind);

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
// For the presets that crop: the crop asked for and the handling of the pictures' kind, both from
// one pass of samples over the request's inputs (film restored to its pictures, interlaced video
// deinterlaced, progressive left alone). Inputs whose address asks for deinterlacing are
// deinterlaced as asked, whatever they hold. Returns the lines for the log.
std::vector<std::string> ApplyPictureChoices(TJobRequest& request, const TCropChoice& choice);

} // namespace app
