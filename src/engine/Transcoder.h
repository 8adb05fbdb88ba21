#pragma once

// One transcode of an engine's run: its setup (stream tables, mapping, stream copy or encoding per
// output stream, filters, two-pass logs, codecs, metadata and chapters, headers), its loop, the audio,
// video and subtitle output paths, the muxing, the reports and the DVD titles' lengths. The engine
// makes a transcoder when a run's setup starts and ends the transcode by destroying it: the
// destructor gives the held chapters back, closes the codecs that are still open, ends the output
// streams' run state and removes the stop interrupt; the session's state goes with it.
//
// The member functions are split by concern: Transcode.cpp (creation, end, trailers),
// TranscodeSetup.cpp, StreamMapping.cpp, StreamSetup.cpp, FilterSetup.cpp and
// MetadataAndChapters.cpp (setup), TranscodeLoop.cpp and PacketDecoding.cpp (the loop), AudioOut.cpp
// and VideoOut.cpp (output paths), EncodeStages.cpp (the video encoders' stage threads), Muxing.cpp,
// Reports.cpp and TitleLength.cpp.

#include "engine/EngineClock.h"
#include "engine/EngineEvents.h"
#include "engine/FileSet.h"
#include "engine/IOWatch.h"
#include "engine/OpenedCodecs.h"
#include "engine/OptionParser.h"
#include "engine/RunController.h"
#include "engine/StreamRecords.h"
#include "engine/TitleTracks.h"
#include "engine/TranscodeSession.h"
#include "engine/VideoHooks.h"
#include "runtime/LibraryPtr.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class TCustomFFmpeg;

// What a transcode reaches of the engine that runs it, given by the engine when it makes one. The
// transcoder's member functions use these under the names the engine's parts have there.
struct TTranscodeContext {
    TCustomFFmpeg* FEngine; // the sender of the log lines and events
    int32_t FMaxFiles;
    TOptionParser& FOptions;
    TFileSet& FFiles;
    TTitleTracks& FTracks;
    TVideoHooks& FHooks;
    TIOWatch& FIO;
    TOpenedCodecs& FOpenedCodecs;
    TRunController& FRun;
    const bool& FJoinMode;
    std::string& FLastError;
    // Set when a run handed no packet to the muxers: the engine then removes the output files.
    bool& FRemoveOutputs;
    // The engine's settings and events as they are when the transcode reads them.
    const int64_t& ProgressInterval;
    const TProgressEntry& ProgressEntry;
    const TAudioHookEntry& AudioHookEntry;
    const TVideoHookEntry& VideoInputHookEntry;
    const TVideoHookEntry& VideoOutputHookEntry;
    const std::atomic<int64_t>& ExpectedDuration;
    // When the video encoders run on stage threads of their own.
    TEncodeStageMode EncodeStageMode;
};

class TTranscoder : private TTranscodeContext {
public:
    explicit TTranscoder(const TTranscodeContext& Context);
    ~TTranscoder();
    TTranscoder(const TTranscoder&) = delete;
    TTranscoder& operator=(const TTranscoder&) = delete;

    // The state of this transcode: stream tables, reading and writing state, statistics, buffers.
    TTranscodeSession& Session() { return FSession; }
    const TTranscodeSession& Session() const { return FSession; }

    // Builds the stream tables, maps the streams, sets up stream copy or encoding per output stream,
    // the video filter chains and two-pass logs, opens encoders and decoders, copies metadata and
    // chapters, writes the headers and logs the mapping. Raises FFmpegException on any failure (the
    // engine then destroys the transcoder, which frees what was built).
    void TranscodeSetup();
    // The loop of a run and its end (flush, trailers, final report, codecs closed; TranscodeLoop.cpp).
    void TranscodeLoop();
    // The end of a run: flushes nothing, writes the trailer of every output (join mode: the first),
    // makes the final report and closes the encoders and decoders of the tables.
    void TranscodeEnd();

    // --- audio and video output paths (AudioOut.cpp, VideoOut.cpp) ---
    // Synchronises, converts, frames and encodes one block of decoded samples for an output stream.
    void DoAudioOut(AVFormatContext* OS, TOutputStream& Ost, TInputStream& Ist, const AVFrame* Samples);
    // End of the stream's input: the samples left in the FIFO and the encoder's delayed packets.
    void FlushAudioOut(AVFormatContext* OS, TOutputStream& Ost);
    // Once per decoded picture: deinterlacing, the input hooks and a DVD title's subtitles. Picture null
    // flushes the deinterlacer. The pictures ready for the outputs are appended to Ready, each with
    // its time in microseconds as pts.
    void PreProcessVideoFrame(TInputStream& Ist, AVFrame* Picture, std::vector<TFramePtr>& Ready);
    // Writes one picture to an output stream as often as the video sync rule says; FrameSize: bytes of
    // the last encoded frame written (0 when none).
    void DoVideoOut(AVFormatContext* OS, TOutputStream& Ost, TInputStream& Ist, AVFrame* Picture,
                    int& FrameSize);
    // End of the stream's input: the encoder's delayed packets.
    void FlushVideoOut(AVFormatContext* OS, TOutputStream& Ost);

    // --- muxing and reports (Muxing.cpp, Reports.cpp) ---
    // Encodes one subtitle and writes it (DVB subtitles: two packets). Pts in the input stream's time
    // base of Ist.
    void DoSubtitleOut(AVFormatContext* S, TOutputStream& Ost, TInputStream& Ist, AVSubtitle* Sub,
                       int64_t Pts);
    // Passes a packet through the bitstream filters of Ost into the interleaving muxer. The packet is
    // consumed (it is empty afterwards).
    void WriteFrame(AVFormatContext* S, AVPacket* Pkt, TOutputStream& Ost);
    // The same with the codec context and the filter chain given apart. Codec may be null (stream copy).
    void WriteFrame(AVFormatContext* S, AVPacket* Pkt, AVCodecContext* Codec,
                    std::vector<TBSFContextPtr>& Chain);
    // Writes one line per encoded video frame into the statistics file ("vstats").
    void DoVideoStats(AVFormatContext* S, TOutputStream& Ost, int FrameSize);
    // Progress: the progress entry or a report line; the last report adds the size summary.
    void PrintReport(bool IsLast, int FileIndex);
    // The loop's report after a packet processed without error: PrintReport when more than
    // ProgressInterval has passed since the last report (or since the setup ended).
    void ReportProgress(int FileIndex);
    // The time written so far on an output stream (seconds; 0 before its first packet).
    double OutputStreamTime(const TOutputStream& Ost) const;

    // --- the video encoders' stage threads (EncodeStages.cpp, EncodeStage.h) ---
    // The cores a machine needs for Automatic to choose the stage threads.
    static constexpr unsigned MinStageCores = 4;
    // Whether a run with these settings encodes video on stage threads: never with one thread asked
    // for ("threads" 1), nor when the video statistics file or the output size limit need each frame
    // written at once; Automatic also wants at least MinStageCores logical cores.
    static bool EncodesOnStages(const TPendingSettings& Settings, TEncodeStageMode Mode);
    // This run's choice, made when the transcoder is made.
    bool EncodesOnStages() const { return FEncodesOnStages; }

private:
    static int64_t Now() { return EngineNow(); }

    // --- the steps of the setup, in their order (TranscodeSetup.cpp, StreamMapping.cpp,
    //     StreamSetup.cpp, FilterSetup.cpp, MetadataAndChapters.cpp) ---
    void BuildInputTables();
    void CheckOutputsAndMaps();
    void BuildOutputTable();
    void ChooseSource(TOutputStream& Ost, size_t TableIndex);
    void SetupStreamParameters();
    void EncodeUncopyableAudio();
    void OpenEncoders();
    void ResetInputTimestamps();
    void CopyMetadataAndChapters();
    void WriteHeaders();
    // The source of an output stream without stream maps (-1: none).
    int FindUnmappedSource(const TOutputStream& Ost, AVMediaType Type) const;
    bool InSelectedProgram(const TInputStream& Ist) const;
    // The one failure routine of the setup: prints the mapping first when asked, logs the message at
    // llError and raises it.
    [[noreturn]] void FailSetup(const std::string& Message, bool PrintMapping);
    // A failure about one output file: its description, then the message raised.
    [[noreturn]] void FailOutput(int FileIndex, const std::string& Message);
    // Logs the outputs' descriptions and the stream mapping.
    void PrintStreamMapping();
    // Opens the decoder of an input stream (once) and records it in the opened-decoder list.
    void OpenDecoder(TInputStream& Ist, int IstIndex);
    // The configuration of an output stream's video filter chain; 0 or a negative library code.
    int ConfigureVideoFilters(TInputStream& Ist, TOutputStream& Ost);
    // Per output stream: the stream-copy parameters from the source, or the encoder's side (sample
    // FIFO, scaler, filters, two-pass log). Shared: a join's later logical output (its codec and
    // stream belong to output file 0's record, only the record's own state is set up).
    void SetupStreamCopy(TOutputStream& Ost, TInputStream& Ist, bool Shared);
    void SetupEncoding(TOutputStream& Ost, TInputStream& Ist, int TableIndex, bool Shared);
    void SetupTwoPassLog(TOutputStream& Ost, int TableIndex);
    void CopyMappedMetadata();
    void CopyChapters(int InputIndex, int OutputIndex, int64_t JoinShift = 0);
    // Drops the chapters of an output that begin after what was written and ends the last there.
    void TrimChaptersToWritten(int OutputIndex);
    // Muxers that write chapters with the trailer get them only then, so that a stopped run's
    // chapters end with what was written: held back from the header, given back before the trailer.
    void HoldChaptersForTrailer(int OutputIndex);
    void ReturnHeldChapters(int OutputIndex);
    void InitBitstreamFilters();

    // --- the loop (TranscodeLoop.cpp, PacketDecoding.cpp) ---
    // Deinterlacing and the chosen subtitle of DVD titles, as their inputs' scheme describes them.
    void PrepareTitleInputs();
    void FeedOverlay(TInputStream& Ist, const AVPacket* Pkt);
    // One packet read from an input: timestamps corrected, decoded or copied, written, reported.
    void HandlePacket(int Chosen, AVPacket* Pkt);
    void AdjustTimestamps(int Chosen, TInputStream& Ist, AVPacket* Pkt);
    // The start of the loop: its timer and report time, every input pollable, the stop interrupt, and
    // the DVD titles' settings and lengths.
    void BeginLoop();
    // The end of the loop (flushes, trailers, final report); a read failure is raised after that.
    void EndLoop(int ReadError, int ReadErrorFile);
    // A decoded picture: its corrected time, the input hooks, the outputs it feeds.
    void TakeDecodedPicture(TInputStream& Ist, AVFrame* Frame, const std::vector<TOutputStream*>& Outputs);
    // The end of a stream's input: the pictures the deinterlacer holds, then (FlushEncoders) the
    // delayed packets of the encoders it feeds.
    void FlushStream(TInputStream& Ist, const std::vector<TOutputStream*>& Outputs, bool FlushEncoders);
    // The input to read next, or -1 when none may be read.
    int ChooseInput(int Current);
    // The first output has reached the output size limit ("fs").
    bool SizeLimitReached() const;
    // Join mode: input K ended; false when it was the last one.
    bool JoinNextInput(int K);
    // Decodes (or copies) one packet and feeds the outputs of its stream; Pkt null flushes the
    // decoder (and, with FlushEncoders, the encoders it feeds). 0 or -1 on a decoding error.
    int OutputPacket(TInputStream& Ist, int IstIndex, const AVPacket* Pkt, bool FlushEncoders);
    void DispatchAudio(TInputStream& Ist, AVFrame* Samples, const std::vector<TOutputStream*>& Outputs);
    void DispatchVideo(TInputStream& Ist, AVFrame* Picture, const std::vector<TOutputStream*>& Outputs);
    // Writes the pictures the stream's filter chain took and has not given back yet (a Picture of
    // null: the chain's input has ended, and it gives back what it still holds).
    void WriteFilteredVideo(TInputStream& Ist, AVFrame* Picture, TOutputStream& Ost);
    void RateEmulation(const TInputStream& Ist) const;
    void CopyPacket(TOutputStream& Ost, TInputStream& Ist, const AVPacket* Pkt);
    void KeepCopyMonotonic(TOutputStream& Ost, AVPacket* Out) const;

    // --- the steps of the output paths (AudioOut.cpp, VideoOut.cpp) ---
    // The time of an output stream's sync input in seconds from the start time.
    double SyncInputTime(const TOutputStream& Ost) const;
    // The encoder an output stream feeds (in join mode the records of later logical outputs feed the
    // encoders of output file 0).
    AVCodecContext* EncoderOf(const TOutputStream& Ost) const;
    // The resampler or sample-format converter the block needs, made or remade when the input's
    // rate, layout or format changes.
    void PrepareAudioConverters(TOutputStream& Ost, const TInputStream& Ist, const AVFrame* Samples,
                                const AVCodecContext* Enc);
    // Drops samples, puts silence before them or stretches the resampler to follow the sync input's
    // clock; Planes and Count describe the block and are updated. False when no sample is left.
    bool SyncAudioToClock(TOutputStream& Ost, TInputStream& Ist, const AVFrame* Samples, int EncRate,
                          std::vector<const uint8_t*>& Planes, int& Count);
    // Frames the converted samples (through the FIFO for fixed frame sizes), encodes and writes them.
    void EncodeAudioSamples(AVFormatContext* OS, TOutputStream& Ost, AVCodecContext* Enc,
                            const std::vector<const uint8_t*>& Planes, int Count);
    // The video sync rule: how many times the picture is written (0: dropped).
    int64_t VideoSyncCopies(AVFormatContext* OS, TOutputStream& Ost, const TInputStream& Ist,
                            const AVCodecContext* Enc);
    // The picture at the encoder's size and pixel format: Picture itself or a scaled copy held in Scaled.
    const AVFrame* ScaleForEncoder(TOutputStream& Ost, const TInputStream& Ist, AVFrame* Picture,
                                   const AVCodecContext* Enc, TFramePtr& Scaled);
    // Encodes and writes the picture Nb times with its picture type, quality and time.
    void EncodeVideoCopies(AVFormatContext* OS, TOutputStream& Ost, const AVCodecContext* Enc,
                           const AVFrame* Picture, const AVFrame* Final, int64_t Nb, int& FrameSize);
    // Sends a frame (null: drains) to the stream's encoder and writes every packet it gives back; the
    // bytes written. A library failure raises FailMessage.
    int64_t EncodeAndWrite(AVFormatContext* OS, TOutputStream& Ost, const AVFrame* Frame,
                           const char* FailMessage);
    // The one place where the output paths hand a packet (in the encoder's time base) to the muxer.
    void WritePacket(AVFormatContext* OS, TOutputStream& Ost, AVPacket* Pkt);

    // --- the steps of the video encoders' stage threads (EncodeStages.cpp) ---
    // The stage that encodes for the output stream's video encoder (made on first use), or null
    // when the run thread encodes.
    TEncodeStage* EncodeStageOf(const TOutputStream& Ost);
    // Pictures of the output stream's encoder waiting in its stage's queue: the reports count a
    // picture once the encoder has it, as when the run thread encodes.
    int32_t QueuedPictures(const TOutputStream& Ost) const;
    // On a stage's thread: one job (a picture, or the drain at the end of the encoder's input).
    void EncodeStageJob(TEncodeStage::TJob& Job);
    // Ends the encoder's stage (with Drained: after what it was given is done) and raises its
    // failure; false when the encoder has none.
    bool EndEncodeStage(const AVCodecContext* Enc, bool Drained);
    // The end of the loop: every stage left ends (drained unless the run is stopped).
    void FinishEncodeStages();
    // Any way out of the loop: the stages end without doing what waits.
    void DropEncodeStages() noexcept;
    // The lock of the muxers and of what the muxing keeps (TTranscodeSession::MuxLock). A run on the
    // main thread serves its pending hand-overs while it waits for it.
    std::unique_lock<std::mutex> LockMuxers() const;

    // --- DVD titles' known lengths (TitleLength.cpp) ---
    // The lengths of the inputs that are DVD titles and the time no output may run past.
    void PrepareTitleLimits();
    // Widens the span of times read from input File by the packet (as read, before any correction).
    void NoteReadSpan(int File, const AVPacket* Pkt);
    // Every output fed by the stream has reached the titles' length.
    bool PastTitleLength(const TInputStream& Ist) const;
    // How many more pictures the output stream may take before it passes the titles' length.
    int64_t FramesWithinTitleLength(const TOutputStream& Ost, const AVCodecContext* Enc) const;
    // When every title input ended well before its length: the message that says so; else "".
    std::string ShortTitleMessage() const;
    std::string ShortTrackMessage() const;
    void PadSilence();
    // Where an input's content ends on the output's clock, in seconds (0: unknown).
    double InputEndTime(int File) const;
    int64_t RunLength(int File) const;

    // --- what the transcode reaches of the engine ---
    bool StopRequested() const { return FRun.StopRequested(); }
    // The pause gate of the run: blocks while the task is paused.
    void PassPauseGate() { FRun.PassPauseGate(); }
    const TPauseGate& PauseGate() const { return FRun.PauseGate(); }
    void InstallStopInterrupt() { FIO.InstallStopInterrupt(); }
    void RemoveStopInterrupt() { FIO.RemoveStopInterrupt(); }
    // A title's subtitle packets put together whole (the title tracks' part says how).
    bool WholeSubtitlePacket(TInputStream& Ist, AVPacket* Pkt) {
        return FTracks.WholeSubtitlePacket(Ist, Pkt);
    }
    // The video hooks and the preview on a decoded picture and on one about to be encoded (the
    // hooks' part, FHooks, says how).
    bool CallVideoInputHook(TInputStream& Ist, AVFrame* Picture, int64_t PTS) {
        return FHooks.CallInputHook(Picture, PTS, static_cast<int32_t>(Ist.DecodedPictures));
    }
    bool CallVideoOutputHook(TOutputStream& /*Ost*/, AVFrame* Picture, int64_t PTS, int32_t FrameNumber) {
        return FHooks.CallOutputHook(Picture, PTS, FrameNumber);
    }
    void ShowPreview(AVFrame* Picture, bool BitmapMade, int64_t PTS, int32_t FrameNumber) {
        FHooks.ShowPreview(Picture, BitmapMade, PTS, FrameNumber);
    }

    // Pieces of the parts above, under the names the engine gives them.
    TPendingSettings& FSettings;
    TGenericOptionStore& FGenericOptions;
    const std::atomic<int32_t>& FPreviewFlags;
    // The loop says when it writes its outputs (the I/O timer's).
    std::atomic<bool>& FWriting;
    // Whether this run's video encoders run on stage threads (decided when the transcoder is made).
    const bool FEncodesOnStages;

    // The state of this transcode; destroyed with the transcoder, after the destructor's cleanup.
    TTranscodeSession FSession;
};
