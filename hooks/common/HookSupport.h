#pragma once

// What the shipped frame hooks share: their messages, their arguments and laying an RGBA image over a
// picture.

#include "framehook.h"

#include <QImage>

#include <cstdint>
#include <string>
#include <vector>

#define HOOK_EXPORT extern "C" __attribute__((visibility("default")))

namespace hooks {

// Writes one line into the host's log (through the media libraries' logging when the host has them
// loaded, else to the standard error), prefixed with the hook's name.
void HookLog(const char* Hook, const char* Format, ...) __attribute__((format(printf, 2, 3)));

// Reads a whole text as a number; false when anything else is in it.
bool ParseInt(const char* Text, int& Value);
bool ParseDouble(const char* Text, double& Value);

// The left (or top) coordinate of an image of Size placed at Position in a picture of PictureSize:
// a negative position puts the image's far edge that many pixels in from the picture's far edge.
int PlaceImage(int Position, int PictureSize, int Size);

// An image laid over pictures. Every pixel blends with its own alpha times the opacity; picture
// pixels outside the image's rectangle stay exactly as they were. Pixels of subsampled chroma planes
// change only where every picture pixel they cover lies inside the rectangle.
class TOverlay {
public:
    TOverlay() = default;
    TOverlay(const QImage& Image, double Opacity);

    bool Empty() const { return FWidth == 0 || FHeight == 0; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    // Lays the image with its top-left corner at (X, Y); false when the pixel format is not one of
    // the 8-bit planar YUV, grey or packed RGB formats (the picture is left as it is).
    bool Blend(FrameHookPicture* Picture, int PixFmt, int PictureWidth, int PictureHeight, int X,
               int Y) const;
    // Whether Blend handles the pixel format.
    static bool Supports(int PixFmt);

private:
    struct TPixel {
        uint8_t R, G, B, W; // W: the blend weight 0..255 (alpha times opacity)
    };
    const TPixel& At(int X, int Y) const { return FPixels[static_cast<size_t>(Y) * FWidth + X]; }

    int FWidth = 0;
    int FHeight = 0;
    std::vector<TPixel> FPixels;
};

} // namespace hooks
