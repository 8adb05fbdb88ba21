#pragma once

// Deinterlacing of decoded pictures with the libraries' "yadif" filter. The filter looks one picture
// ahead, so a picture comes out after the next one went in; a flush at the end gives the last one.

#include "runtime/LibraryPtr.h"

#include <string>

class TDeinterlacer {
public:
    TDeinterlacer() = default;
    TDeinterlacer(const TDeinterlacer&) = delete;
    TDeinterlacer& operator=(const TDeinterlacer&) = delete;

    // Hands a picture over (its pts in microseconds); null flushes. The filter is (re)built for the
    // picture's size and format. False with LastError when the filter fails.
    bool Push(const AVFrame* Picture);
    // Takes the next deinterlaced picture into Out (pts in microseconds); false when none is ready.
    bool Pull(AVFrame* Out);
    const std::string& LastError() const { return FLastError; }

private:
    bool Build(const AVFrame* Picture);

    TFilterGraphPtr FGraph;
    AVFilterContext* FSource = nullptr;
    AVFilterContext* FSink = nullptr;
    int FWidth = 0;
    int FHeight = 0;
    int FFormat = -1;
    bool FFlushed = false;
    std::string FLastError;
};
