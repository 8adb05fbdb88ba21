#pragma once

#include "Disc.h"
#include "PackFilter.h"
#include "dvddec.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dvddec {

// The content of a chapter range of one title as a program stream: the sectors of the range's
// cells one after another, each pack filtered down to the video and the chosen streams.
class TTitleStream {
public:
    // Opens the content named by an address. 0 and `stream` set, or a negative errno with `error`.
    static int Open(const std::string& address, std::unique_ptr<TTitleStream>& stream, std::string& error);

    TTitleStream() = default;
    ~TTitleStream();
    TTitleStream(const TTitleStream&) = delete;
    TTitleStream& operator=(const TTitleStream&) = delete;

    int Read(uint8_t* buffer, int size);
    int64_t Seek(int64_t offset, int whence);
    int64_t Size() const { return size_; }
    int64_t DurationMicroseconds() const { return duration_; }
    const std::string& Error() const { return error_; }
    // What the disc tells about the audio and subtitle streams the stream keeps.
    const std::vector<TDVDStreamTrack>& Tracks() const { return tracks_; }

private:
    // A run of sectors of the title set and where it starts in the stream.
    struct TExtent {
        uint32_t FirstSector;
        uint32_t Sectors;
        int64_t Start; // byte position in the stream
    };

    // Loads the sectors from `position` on into the buffer (as many as fit and read). false when
    // the sector at `position` cannot be read.
    bool Fill(int64_t position);
    bool ReadSector(uint32_t sector, uint8_t* data);

    TDisc disc_;
    TFilePtr video_;
    int titleSet_ = 0;
    int title_ = 0;
    TStreamChoice choice_;
    std::vector<TExtent> extents_;
    int64_t size_ = 0;
    int64_t position_ = 0;
    int64_t duration_ = 0;

    std::vector<uint8_t> buffer_;
    int64_t bufferStart_ = 0; // stream position of buffer_[0]
    int64_t bufferLength_ = 0;
    int64_t badSector_ = -1; // stream position of the sector that failed last, or -1
    std::string error_;
    std::vector<TDVDStreamTrack> tracks_;
};

} // namespace dvddec
