#pragma once

#include "Disc.h"
#include "PackFilter.h"
#include "dvddec.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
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
    // The stretches of unreadable sectors skipped so far, in stream order.
    const std::vector<TDVDStreamGap>& Gaps() const { return gaps_; }

private:
    // A run of sectors of the title set and where it starts in the stream.
    struct TExtent {
        uint32_t FirstSector;
        uint32_t Sectors;
        int64_t Start; // byte position in the stream
    };

    // A chapter of the range: where its bytes lie in the stream and its time in the title.
    struct TChapterSpan {
        int64_t Start; // byte positions in the stream, End excluded
        int64_t End;
        double TitleSeconds; // where the chapter starts in the title
        double Seconds;
        bool OneCell; // the chapter is one cell: a navigation pack's cell time is its chapter time
    };
    // The last navigation pack read: where it lies in the stream and its time within its cell.
    struct TNavigationMark {
        int64_t Position = -1;
        double CellSeconds = 0;
    };
    // How a read of sectors ended.
    enum class TReadResult { Read, IOError, Missing };

    // Loads the sectors from `position` on into the buffer (as many as fit and read; a skipped
    // stretch as padding packs). false when the stream cannot go on at `position` (error_ says why).
    bool Fill(int64_t position);
    // Reads one sector with `attempts` tries.
    TReadResult ReadSector(uint32_t sector, uint8_t* data, int attempts);
    // The sector at extent `extent`, index `index` failed with an I/O error: finds where readable
    // data resumes (growing the step while reads keep failing, then closing in on the first
    // readable sector) and records the stretch as skipped. false when the disc stopped answering.
    bool SkipUnreadable(size_t extent, uint32_t index);
    // Whether the first packs of the range are scrambled (an encrypted disc read without the
    // decryption library).
    bool FirstPacksScrambled();
    // The skipped stretch that holds stream position `position`, or null.
    const TDVDStreamGap* GapAt(int64_t position) const;
    // The title time (microseconds from the title's start) of a stream position, estimated from
    // the position within its chapter, or better from the last navigation pack read before it in
    // the same one-cell chapter (its cell's elapsed time).
    int64_t TitleTimeAt(int64_t position, bool byNavigation = true) const;
    // Marks every later read as failed with `text`.
    void StopReading(const std::string& text);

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
    bool stopped_ = false;   // the disc stopped answering or is encrypted: every read fails
    bool scrambled_ = false; // the reads stopped at scrambled (encrypted) content
    std::string error_;
    std::vector<TDVDStreamTrack> tracks_;
    std::vector<TChapterSpan> chapters_;
    std::vector<TDVDStreamGap> gaps_;
    TNavigationMark lastNavigation_;
    // The last sector of the title set that read, and when a run of failing reads began (reset by
    // every good read).
    int64_t lastGoodSector_ = -1;
    std::optional<std::chrono::steady_clock::time_point> failingSince_;
};

} // namespace dvddec
