#pragma once

// The state of one transcode: the stream tables the setup builds, what the loop, the output paths,
// the muxing and the reports keep while the run goes on, and the run's buffers. The transcoder
// (Transcoder.h) owns it and is made when a setup starts; destroying the transcoder ends it: what the
// setup built goes with it.

#include "engine/EncodeStage.h"
#include "engine/StreamRecords.h"

#include <array>
#include <atomic>
#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

struct AVChapter;

// The chapters of an output whose muxer takes them with the trailer, held back from the header.
// They go back to the output when the holder is given back or destroyed; when the output took other
// chapters meanwhile (or the list cannot be made) they are freed instead.
class THeldChapters {
public:
    THeldChapters() = default;
    THeldChapters(AVFormatContext* Output, std::vector<AVChapter*> Chapters)
        : FOutput(Output), FChapters(std::move(Chapters)) {}
    THeldChapters(THeldChapters&& Other) noexcept
        : FOutput(std::exchange(Other.FOutput, nullptr)), FChapters(std::move(Other.FChapters)) {
        Other.FChapters.clear();
    }
    THeldChapters& operator=(THeldChapters&&) = delete;
    THeldChapters(const THeldChapters&) = delete;
    THeldChapters& operator=(const THeldChapters&) = delete;
    ~THeldChapters() { GiveBack(); }
    void GiveBack();

private:
    AVFormatContext* FOutput = nullptr;
    std::vector<AVChapter*> FChapters;
};

struct TTranscodeSession {
    TTranscodeSession(int MaxFiles, int64_t StartTime)
        : NoPacket(MaxFiles, 0), HeaderWritten(MaxFiles, false), TimerStart(StartTime) {}
    TTranscodeSession(const TTranscodeSession&) = delete;
    TTranscodeSession& operator=(const TTranscodeSession&) = delete;

    // --- the stream tables ---
    std::vector<TInputFileRec> InputFileTable;
    std::vector<std::unique_ptr<TInputStream>> InputStreams;
    std::vector<TOutputStream*> OutputStreams; // output streams in table order (file by file)
    int NbOutputStreamsFile0 = 0;

    // --- reading ---
    std::vector<uint8_t> NoPacket; // per input: answered the last read with EAGAIN
    int NoPacketCount = 0;
    // Per input: the known length of a DVD title (0: not a title), and the first and last time read
    // from it in the current run of continuous timestamps, in microseconds, with the length of the
    // runs before it (a title's timestamps start again in each of its parts); the time no output may
    // run past (INT64_MAX: none).
    std::vector<int64_t> TitleLength;
    std::vector<std::pair<int64_t, int64_t>> ReadSpan;
    std::vector<int64_t> ReadBefore;
    std::vector<int> ReadRuns;
    int64_t OutputTimeLimit = INT64_MAX;

    // --- writing ---
    // The video encoders' stage threads write packets too: the muxers, the figures below that the
    // muxing keeps (stream times, packets muxed) and the encoders' reports on the output stream
    // records (CodedQuality and the rest) are only touched under this lock (see LockMuxers).
    mutable std::mutex MuxLock;
    // The time written on each output stream, in its time base (end of the last packet).
    std::map<const AVStream*, int64_t> StreamPts;
    std::vector<bool> HeaderWritten; // per output file slot
    // Packets handed to the muxers: none at the end means nothing was converted.
    int64_t PacketsMuxed = 0;
    // Timestamp jumps the video sync rule declined to fill with copies of one picture.
    int32_t TimestampJumps = 0;
    std::map<int, THeldChapters> HeldChapters; // output index -> chapters held back

    // --- statistics and reports ---
    std::atomic<int64_t> VideoSize = 0; // added to by the encoders' stage threads too
    int64_t AudioSize = 0;
    int64_t ExtraSize = 0;
    int32_t NbFramesDup = 0;
    int32_t NbFramesDrop = 0;
    bool DupDropChanged = false;
    int64_t TimerStart = 0;
    int64_t LastReportTime = 0;
    std::array<int64_t, 52> QPHistogram{}; // quantizer histogram of the reports ("qphist")

    // --- buffers: converted samples, samples with inserted silence, encoded subtitles ---
    std::vector<uint8_t> AudioBuf;
    std::vector<uint8_t> InputTmp;
    std::vector<uint8_t> SubtitleOut;
    static constexpr int SubtitleOutSize = 1048576;

    // --- the stage threads of the video encoders (by encoder), made on their first picture ---
    // Last, so that they end before anything they use goes.
    std::map<const AVCodecContext*, std::unique_ptr<TEncodeStage>> EncodeStages;
};
