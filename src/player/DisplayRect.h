#pragma once

// Where a picture goes in the window: the largest rectangle of the display aspect that fits,
// centred (letterboxed), with even width and height.

#include <cmath>

struct TDisplayRect {
    int X = 0, Y = 0, Width = 0, Height = 0;
    bool operator==(const TDisplayRect&) const = default;
};

// The aspect a picture is shown with: a positive forced ratio; below 0 the window's own ratio
// (stretched); otherwise the picture's own (sample aspect ratio x width / height).
inline double DisplayAspect(float aspectRatio, double pictureAspect, int windowWidth, int windowHeight) {
    if (aspectRatio < 0 && windowWidth > 0 && windowHeight > 0)
        return static_cast<double>(windowWidth) / windowHeight;
    if (aspectRatio > 0) return aspectRatio;
    return pictureAspect > 0 ? pictureAspect : 4.0 / 3.0;
}

inline TDisplayRect DisplayRectOf(int windowWidth, int windowHeight, double aspect) {
    TDisplayRect rect;
    if (windowWidth <= 0 || windowHeight <= 0 || aspect <= 0) return rect;
    int height = windowHeight;
    int width = static_cast<int>(std::lrint(height * aspect)) & ~1;
    if (width > windowWidth) {
        width = windowWidth & ~1;
        height = static_cast<int>(std::lrint(width / aspect)) & ~1;
    }
    rect.Width = width;
    rect.Height = height & ~1;
    rect.X = (windowWidth - rect.Width) / 2;
    rect.Y = (windowHeight - rect.Height) / 2;
    return rect;
}
