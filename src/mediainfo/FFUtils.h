#pragma once

// What the media components share: the frame converter between decoded pictures and RGB bitmaps,
// the texts of error codes, durations and media types, metadata lookup, the video sink of filter
// graphs with the picture pull from it, and the timestamp correction of decoded pictures.

#include "mediainfo/Bitmap.h"
#include "runtime/FFHeaders.h"
#include "runtime/LibraryPtr.h"

#include <cstdint>
#include <string>

// The description of the last converted picture (the layout of a bitmap: rows of WidthBytes bytes,
// first row at Bits).
struct TBitmapDescription {
    int Type = 0;
    int Width = 0;
    int Height = 0;
    int WidthBytes = 0;
    int Planes = 1;
    int BitsPixel = 0;
    uint8_t* Bits = nullptr;
};

// Converts a picture of any pixel format to an RGB bitmap (8, 15, 16, 24 or 32 bits) and back. One
// converter belongs to one owner and one thread at a time.
class TFormatConverter {
public:
    TFormatConverter();
    ~TFormatConverter();
    TFormatConverter(const TFormatConverter&) = delete;
    TFormatConverter& operator=(const TFormatConverter&) = delete;

    int BitsPixel() const { return bitsPixel_; }
    // 8, 15, 16, 24 or 32; anything else raises std::invalid_argument "Invalid BitsPixel %d".
    void SetBitsPixel(int bits);
    // The libraries' pixel format and the bitmap format of the current BitsPixel.
    AVPixelFormat PixelFormat() const { return pixelFormat_; }
    TBitmapFormat BitmapFormat() const { return bitmapFormat_; }

    // Converts a picture to RGB (no copy when it already has the bitmap's layout); with fillBitmap the
    // rows are copied into Bitmap(). False with LastErrorMessage when no scaler can be made.
    bool ToRGB(uint8_t* const data[4], const int linesize[4], AVPixelFormat pixelFormat, bool fillBitmap,
               int height, int width);
    bool ToRGB(AVFrame* frame, bool fillBitmap);
    // Copies Bitmap()'s rows back into the current RGB picture (requires a conversion before).
    void BitmapToPicture();
    // Converts the current RGB picture into the destination picture (requires a conversion before).
    bool FromRGB(uint8_t* const data[4], const int linesize[4], AVPixelFormat pixelFormat, int height,
                 int width);
    bool FromRGB(AVFrame* frame);

    TBitmap& Bitmap() { return bitmap_; }
    const TBitmapDescription& BitmapDescription() const { return description_; }
    const std::string& LastErrorMessage() const { return lastErrorMessage_; }
    // The size of the conversion buffer (0 before the first conversion that needed one).
    int BufferSize() const { return bufferSize_; }

private:
    void FreeBuffer();
    void PrepareBitmap(int width, int height);
    int RowBytes(int width) const;

    int bitsPixel_ = 0;
    AVPixelFormat pixelFormat_ = AV_PIX_FMT_NONE;
    TBitmapFormat bitmapFormat_ = TBitmapFormat::Invalid;
    TBitmap bitmap_;
    TBitmapDescription description_;
    TAVBuffer<uint8_t> buffer_; // from the libraries' allocator
    int bufferSize_ = 0;
    uint8_t* rgbData_[4] = {};
    int rgbLinesize_[4] = {};
    // The current RGB picture: the caller's (direct case) or the one over the buffer; none at first.
    bool haveCurrent_ = false;
    uint8_t* currentData_[4] = {};
    int currentLinesize_[4] = {};
    int currentWidth_ = 0;
    int currentHeight_ = 0;
    TSwsContextPtr toRGB_;
    TSwsContextPtr fromRGB_;
    std::string lastErrorMessage_;
};

// prefix + ": " + the message of a media library error code.
std::string ErrorText(const std::string& prefix, int errorCode);
// The message alone ("Error number %d occurred" for a code outside the table).
std::string ErrorMessage(int errorCode);

// Microseconds as "%.2d:%.2d:%.2d.%.3d" (hours not reduced modulo 24), or "N/A" for AV_NOPTS_VALUE.
std::string DurationToStr(int64_t microseconds);

// "Video", "Audio", "Data", "Subtitle", "Attachment" for 0..4, "Unknown" otherwise.
std::string MediaTypeName(int mediaType);

// The value of the first entry of metadata with the key (the libraries' lookup without flags), or def.
std::string MetadataValue(const AVDictionary* metadata, const std::string& key, const std::string& def);

// Creates the video sink of a filter graph: a "buffersink" named name that accepts exactly one pixel
// format. AV_PIX_FMT_NONE gives AVERROR(EINVAL). Returns 0 or a negative error code.
int CreateVideoSinkFilter(AVFilterGraph* graph, const char* name, AVPixelFormat pixelFormat,
                          AVFilterContext** sink);

// Takes the next filtered picture from a video sink into frame (which the caller unreferences after
// use): 1 with timeBase set; -2 when the graph has no picture yet; a negative library error (for
// example AVERROR_EOF) otherwise.
int GetFilteredVideoFrame(AVFilterContext* sink, AVFrame* frame, AVRational& timeBase);

// The state of the timestamp correction of one decoded stream.
struct TTimestampCorrection {
    int64_t FaultyDts = 0;
    int64_t FaultyPts = 0;
    int64_t LastDts = AV_NOPTS_VALUE;
    int64_t LastPts = AV_NOPTS_VALUE;
    void Reset() { *this = TTimestampCorrection(); }
};

// The better timestamp of a decoded picture from its decoding time and its reordered time (either
// may be AV_NOPTS_VALUE).
int64_t CorrectTimestamp(TTimestampCorrection& state, int64_t decodingTime, int64_t reorderedTime);
