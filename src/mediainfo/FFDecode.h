#pragma once

// The media information component: describes an input that another component has opened (or one it
// opens itself) as a multi-line text and a record of file-level values.

#include "runtime/FFBaseComponent.h"
#include "runtime/FFHeaders.h"
#include "runtime/URLSchemes.h"

#include <cstdint>
#include <stdexcept>
#include <string>

// A media library that the component needs is not loaded.
class EDecoderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// File-level values of the attached input. Times are in microseconds; -1 when not known.
struct TFileStreamInfo {
    int64_t StartTime = -1;
    int64_t Duration = -1;
    int32_t BitRate = -1;   // bits per second
    int64_t TimeStamp = -1; // creation time, seconds since 1970-01-01 (UTC); 0 when the input has none
    int32_t Year = -1;      // 0 when the input has none
    int32_t Track = -1;     // 0 when the input has none
    std::string Title;
    std::string Author;
    std::string Copyright;
    std::string Comment;
    std::string Album;
    std::string Genre;
};

class TCustomDecoder : public TFFBaseComponent {
public:
    TCustomDecoder();
    ~TCustomDecoder() override;
    TCustomDecoder(const TCustomDecoder&) = delete;
    TCustomDecoder& operator=(const TCustomDecoder&) = delete;

    // Attaches an input opened with OpenInput (or detaches with nullptr); the caller keeps owning it.
    // Nothing happens when it is the one already attached. Raises EDecoderError (see CheckLibraries)
    // with the previous input still attached.
    void SetFormatContext(AVFormatContext* context);
    AVFormatContext* FormatContext() const { return context_; }
    // True when the attached input was opened by OpenFile (closing closes it).
    bool Owned() const { return owned_; }

    // Opens a file or URL through the program's opener, reads its stream information and attaches
    // it as an owned input. False with LastErrorMessage (reported at warning level) on failure; the
    // previous input is closed either way. Raises EDecoderError when a library is missing.
    bool OpenFile(const std::string& fileName);

    // Forgets the attached input (closing it when owned); every value becomes -1.
    void CloseFile();

    // The information text, every line ended by CR LF. Empty, with "file not loaded." reported, when
    // no input is attached.
    std::string FileInfoText();
    // Fills the record; without an input every number is -1, every text empty, and "file not loaded."
    // is reported.
    void GetFileStreamInfo(TFileStreamInfo& info);

    // Raises EDecoderError with the first missing library: "LibAVCodec not loaded.", "LibAVFormat not
    // loaded.", "LibAVUtil not loaded.", "LibSwScale not loaded.".
    void CheckLibraries() const;

    const std::string& LastErrorMessage() const { return lastErrorMessage_; }
    int64_t FileSize() const { return fileSize_; }
    int32_t StreamCount() const { return streamCount_; }
    int32_t ProgramCount() const { return programCount_; }
    int32_t AudioStreamCount() const { return audioStreamCount_; }
    int32_t VideoStreamCount() const { return videoStreamCount_; }
    int32_t SubtitleStreamCount() const { return subtitleStreamCount_; }
    int32_t FirstAudioStream() const { return firstAudioStream_; }
    int32_t FirstVideoStream() const { return firstVideoStream_; }
    int32_t FirstSubtitleStream() const { return firstSubtitleStream_; }

protected:
    // Logs the message at warning level and keeps it in LastErrorMessage.
    void ReportError(const std::string& message);

private:
    void ResetInformation();
    void ReadInformation();
    std::string StreamLine(int index) const;

    AVFormatContext* context_ = nullptr;
    TInputContext ownedContext_;
    bool owned_ = false;
    std::string lastErrorMessage_;
    int64_t fileSize_ = -1;
    int32_t streamCount_ = -1;
    int32_t programCount_ = -1;
    int32_t audioStreamCount_ = -1;
    int32_t videoStreamCount_ = -1;
    int32_t subtitleStreamCount_ = -1;
    int32_t firstAudioStream_ = -1;
    int32_t firstVideoStream_ = -1;
    int32_t firstSubtitleStream_ = -1;
};

class TFFDecoder : public TCustomDecoder {
public:
    TFFDecoder() = default;
};

// The text pieces of the information text.

// "%d Byte", "%.2f KB", "%.2f MB" or "%.2f GB" (each unit starts above 1024, 2^20, 2^30 bytes).
std::string FileSizeText(int64_t size);
// Microseconds as whole seconds "." six digits of microseconds ("-" in front of a negative time).
std::string SecondsText(int64_t microseconds);
// A time base reduced by the greatest common divisor of its terms: "%d/%d".
std::string TimeBaseText(AVRational timeBase);
// ", <value> <suffix>" the way rates are shown (value rounded to hundredths): two decimals when it is
// not whole, thousands with "k" when it is a whole number of thousands, else the whole number.
std::string RateText(double value, const char* suffix);
// The key shown for a metadata key: the common name of a container's native key, or the key itself.
std::string MetadataKeyShown(const std::string& key);
// A creation time of the metadata ("2020-01-02T03:04:05.000000Z" and the like) as seconds since
// 1970-01-01; 0 for an empty or unreadable text.
int64_t CreationTimeSeconds(const std::string& text);
// Seconds since 1970-01-01 as the local date-time "yyyy-mm-dd hh:nn:ss".
std::string LocalTimeText(int64_t seconds);
