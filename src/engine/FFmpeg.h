#pragma once

// The transcoding engine: one TCustomFFmpeg object per conversion task. It is the face its callers
// use (options, opening files, start, stop, pause, events) over parts with headers of their own:
//   FileSet.h           TFileSet: the input and output file slots, one record per file (context,
//                       timestamp offset and scales, output stream records), and closing them;
//   TranscodeSession.h  TTranscodeSession: the state of one transcode (stream tables, reading and
//                       writing state, statistics, report times, buffers, held chapters), made when
//                       a setup starts and destroyed by its cleanup;
//   RunController.h     TRunController: run state, worker and end-delivery threads (RunThreads.h),
//                       the pause gate, stop and end requests;
//   OptionParser.h      TOptionParser: the option table, presets and generic options, and what
//                       they set (the pending settings that the next opened input or output takes,
//                       the stream, metadata and chapter maps, the bitstream filter chains);
//   VideoHooks.h        TVideoHooks: the application's video hooks, the frame-hook chain, the
//                       preview flags, the hooks' bitmap converters and the preview window;
//   IOWatch.h           TIOWatch: the I/O timer and the interrupt checks (timeout, cancel, stop);
//   TitleTracks.h       TTitleTracks: the kept tracks of DVD titles (how many streams, their facts,
//                       the tracks a join shares) and the titles' subtitle streams and packets;
//   OpenedCodecs.h      TOpenedCodecs: the codecs the setup and the loop opened, closed at the end.
// The member functions are split by concern over several files. Options: OptionParser.cpp,
// OptionTable.cpp, OptionHandlers.cpp and Presets.cpp (the parser), Target.cpp and CodecLookup.cpp.
// Files: OpenInput.cpp,
// OpenOutput.cpp, StreamCreation.cpp. Run control: EngineLifecycle.cpp (start, run, stop),
// EngineState.cpp (creation, setters, CloseAll). The transcode: Transcode.cpp,
// TranscodeSetup.cpp, StreamMapping.cpp, StreamSetup.cpp and FilterSetup.cpp (setup),
// TranscodeLoop.cpp and PacketDecoding.cpp (the loop), AudioOut.cpp and VideoOut.cpp (output paths),
// TitleLength.cpp (the DVD titles' lengths), Muxing.cpp and Reports.cpp.

#include "engine/EngineEvents.h"
#include "engine/EngineSync.h"
#include "engine/FFmpegException.h"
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
#include "runtime/URLSchemes.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

class TConvertThread;
class TCustomEncoder;

class TCustomFFmpeg : private TOptionHost {
    // The option parser comes first: the names below that stand for its parts refer into it.
    TOptionParser FOptions;

public:
    // MaxFiles: the number of input and of output slots, 1 to 512 (anything else is a programming
    // error and raises std::invalid_argument).
    explicit TCustomFFmpeg(int32_t MaxFiles);
    // Stops a running task and waits for it, then closes everything.
    virtual ~TCustomFFmpeg();
    TCustomFFmpeg(const TCustomFFmpeg&) = delete;
    TCustomFFmpeg& operator=(const TCustomFFmpeg&) = delete;

    // --- lifecycle ---
    // Starts the run. Not threaded: runs at once in this thread and returns null. Threaded: returns
    // the worker, created suspended; the caller starts it with Resume(). Returns null and does nothing
    // when the engine is running or its end was delivered; a start without outputs or inputs ends at
    // once with the error ("At least one output file must be specified", ... input ...).
    TConvertThread* Start(bool Threaded, TThreadPriority Priority = tpNormal);
    // Asks the run to stop; with Wait, returns after the worker has left the run (a main thread keeps
    // its pending events running meanwhile). Without a worker, a blocking open is cancelled.
    void Stop(bool Wait);
    // The encoder's stop for one task: stops a running task; a task that never started delivers its
    // end from a separate thread (with Wait: after that end was delivered).
    void RequestEnd(bool Wait);
    // A paused worker stops at its next packet and delivers nothing until resumed.
    void Pause() { FRun.Pause(); }
    void Resume() { FRun.Resume(); }
    bool Paused() const { return FRun.Paused(); }
    // Closes every file and frees every run resource; an output that received no bytes is deleted.
    void CloseAll();

    // --- run state ---
    int32_t MaxFiles() const { return FMaxFiles; }
    bool Running() const { return FRun.Running(); }
    bool StopRequested() const { return FRun.StopRequested(); }
    bool Finished() const { return FRun.Finished(); }
    bool Terminated() const { return FRun.Terminated(); }
    bool HadException() const { return FRun.HadException(); }
    std::string ExceptionMessage() const { return FRun.ExceptionMessage(); }
    const std::string& LastError() const { return FLastError; }
    bool JoinMode() const { return FJoinMode; }
    TConvertThread* Worker() const { return FRun.Worker(); }

    // --- settings of the engine object ---
    bool RaiseOnBadOption = true;
    int64_t ProgressInterval = 500000; // microseconds
    int64_t PreviewInterval = 100000;  // microseconds
    int32_t IOTimeout = 10000;         // milliseconds
    std::atomic<int64_t> ExpectedDuration{-1};
    int32_t PreviewFlags() const { return FHooks.PreviewFlags(); }
    bool PreviewFlagsChanged() const { return FHooks.PreviewFlagsChanged(); }

    // --- callbacks ---
    TAudioHookEntry AudioHookEntry;
    TBeforeFindStreamInfoEntry BeforeFindStreamInfoEntry;
    TVideoHookEntry VideoInputHookEntry;
    TVideoHookEntry VideoOutputHookEntry;
    TPreviewBitmapEntry PreviewBitmapEntry;
    // Makes the preview window (bit 0 of the preview flags) on the first frame it shows.
    TPreviewWindowFactory PreviewWindowFactory;
    TProgressEntry ProgressEntry;
    TTerminateEntry TerminateEntry;

    // --- setters used by the encoder ---
    void SetStartTime(int64_t Value);     // ignored when AV_NOPTS_VALUE
    void SetRecordingTime(int64_t Value); // ignored when AV_NOPTS_VALUE; also the expected duration
    void SetProgramID(int32_t Value);     // ignored when negative
    void SetAudioVolume(int32_t Value);   // ignored when negative
    void SetAudioSyncMethod(int32_t Value);
    void SetVideoSyncMethod(int32_t Value);
    void SetMuxMaxDelay(float Value); // ignored unless > 0
    void SetMuxPreload(float Value);  // ignored unless > 0
    void SetVerbosity(int32_t Value);
    void SetPreviewFlags(int32_t Value);
    void SetHookBitsPerPixel(int32_t Value);

    // --- options ---
    // Sets one option by its engine name (see the option table); raises FFmpegException with the
    // option's message on a bad value.
    void SetOption(const std::string& Name, const std::string& Value) { FOptions.Set(Name, Value); }
    // Sets an option of the libraries' codec, container or scaler contexts; false with the reason in
    // GenericOptions().LastError().
    bool SetGenericOption(const std::string& Name, const std::string& Value) {
        return FOptions.SetGeneric(Name, Value);
    }
    // Looks a codec up by name: an empty name gives AV_CODEC_ID_NONE and true; otherwise false with
    // LastError when it is unknown, of another type or experimental (Strictness > -2).
    bool FindCodec(const std::string& Name, AVMediaType Type, bool Encoder, int Strictness, AVCodecID& Id);
    // The encoder of that name, or the one that stands in for an encoder the libraries lack (with a
    // notice), or null.
    const AVCodec* FindEncoderByName(const std::string& Name);
    // The encoder of a codec id, or the stand-in for an id without encoder (with a notice), or null.
    const AVCodec* FindEncoder(AVCodecID Id);
    // The settings of a standard target. Type: "vcd", "svcd", "dvd", "dv", "dv50"; Norm: "pal",
    // "ntsc", "film" or anything else for automatic; DefaultNorm: used when automatic cannot decide.
    void ApplyTarget(const std::string& Type, const std::string& Norm,
                     const std::string& DefaultNorm) override;
    // Restores every pending setting to its default (only when the media libraries are loaded).
    void ResetSettings() { FOptions.Reset(); }
    // The folders searched for preset files given by name (default: "presets/" beside the program).
    std::vector<std::string>& PresetFolders = FOptions.PresetFolders;

    // --- files ---
    // Opens one input with the pending settings and copies its properties back into them. False with
    // LastError when it cannot be opened; some failures raise FFmpegException.
    bool OpenInputFile(const std::string& FileName);
    // Creates one output with its streams and opens its file: the new number of outputs, or -1 with
    // LastError. A failure leaves nothing of the output behind.
    int32_t OpenOutputFile(const std::string& FileName, bool Join);
    // In join mode: one logical output per input, all on the joined output's context.
    void PrepareJoin();
    // Stream creation on an output context (raise FFmpegException on failure).
    void AddVideoStream(AVFormatContext* OC, int FileIndex);
    void AddAudioStream(AVFormatContext* OC, int FileIndex);
    void AddSubtitleStream(AVFormatContext* OC, int FileIndex);

    // --- state for the caller and the tests ---
    const std::vector<std::unique_ptr<TOutputStream>>& OutputStreams(int FileIndex) const {
        return FFiles.Outputs.at(FileIndex).Streams;
    }
    // The encoder chosen for each created output stream in creation order (null for a stream copy).
    const std::vector<const AVCodec*>& OutputCodecs() const { return FFiles.OutputCodecs; }
    // The decoder named for each input stream in opening order (null: the stream's own).
    const std::vector<const AVCodec*>& InputCodecs() const { return FFiles.InputCodecs; }
    // What the options set: the pending settings, the generic options, maps and filter chains.
    const TOptionParser& Options() const { return FOptions; }
    const TPendingSettings& Pending() const { return FOptions.Settings; }
    const TGenericOptionStore& GenericOptions() const { return FOptions.GenericOptions; }
    int32_t InputFileCount() const { return FFiles.InputCount; }
    int32_t OutputFileCount() const { return FFiles.OutputCount; }
    AVFormatContext* InputFile(int Index) const;
    AVFormatContext* OutputFile(int Index) const;
    const std::vector<double>& InputTsScale(int InputIndex) const {
        return FFiles.Inputs.at(InputIndex).TsScale;
    }
    int64_t InputTsOffset(int InputIndex) const { return FFiles.Inputs.at(InputIndex).TsOffset; }
    int32_t HookBitsPerPixel() const { return FHooks.BitsPerPixel(); }

protected:
    // The run: transcode, close the codecs still open, CloseAll, deliver the end.
    void Run();
    // Delivers the end of the task (exactly once): clears Running, sets Terminated, calls TerminateEntry.
    void Finish() { FRun.Finish(); }
    // The transcode step of a run: the setup (TranscodeSetup), the loop with its end (TranscodeLoop),
    // and the cleanup, which also runs when a step raises.
    virtual void Transcode();
    // The pause gate of the run: blocks while the task is paused.
    void PassPauseGate() { FRun.PassPauseGate(); }
    const TPauseGate& PauseGate() const { return FRun.PauseGate(); }

    // --- audio and video output paths (AudioOut.cpp, VideoOut.cpp) ---
    // The time of an output stream's sync input in seconds from the start time.
    double SyncInputTime(const TOutputStream& Ost) const;
    // The encoder an output stream feeds (in join mode the records of later logical outputs feed the
    // encoders of output file 0).
    AVCodecContext* EncoderOf(const TOutputStream& Ost) const;
    // Synchronises, converts, frames and encodes one block of decoded samples for an output stream.
    void DoAudioOut(AVFormatContext* OS, TOutputStream& Ost, TInputStream& Ist, const AVFrame* Samples);
    // The steps of DoAudioOut. The resampler or sample-format converter the block needs, made or
    // remade when the input's rate, layout or format changes.
    void PrepareAudioConverters(TOutputStream& Ost, const TInputStream& Ist, const AVFrame* Samples,
                                const AVCodecContext* Enc);
    // Drops samples, puts silence before them or stretches the resampler to follow the sync input's
    // clock; Planes and Count describe the block and are updated. False when no sample is left.
    bool SyncAudioToClock(TOutputStream& Ost, TInputStream& Ist, const AVFrame* Samples, int EncRate,
                          std::vector<const uint8_t*>& Planes, int& Count);
    // Frames the converted samples (through the FIFO for fixed frame sizes), encodes and writes them.
    void EncodeAudioSamples(AVFormatContext* OS, TOutputStream& Ost, AVCodecContext* Enc,
                            const std::vector<const uint8_t*>& Planes, int Count);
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
    // The steps of DoVideoOut. The video sync rule: how many times the picture is written (0: dropped).
    int64_t VideoSyncCopies(AVFormatContext* OS, TOutputStream& Ost, const TInputStream& Ist,
                            const AVCodecContext* Enc);
    // The picture at the encoder's size and pixel format: Picture itself or a scaled copy held in Scaled.
    const AVFrame* ScaleForEncoder(TOutputStream& Ost, const TInputStream& Ist, AVFrame* Picture,
                                   const AVCodecContext* Enc, TFramePtr& Scaled);
    // Encodes and writes the picture Nb times with its picture type, quality and time.
    void EncodeVideoCopies(AVFormatContext* OS, TOutputStream& Ost, const AVCodecContext* Enc,
                           const AVFrame* Picture, const AVFrame* Final, int64_t Nb, int& FrameSize);
    // End of the stream's input: the encoder's delayed packets.
    void FlushVideoOut(AVFormatContext* OS, TOutputStream& Ost);
    // Sends a frame (null: drains) to the stream's encoder and writes every packet it gives back; the
    // bytes written. A library failure raises FailMessage.
    int64_t EncodeAndWrite(AVFormatContext* OS, TOutputStream& Ost, const AVFrame* Frame,
                           const char* FailMessage);
    // The one place where the output paths hand a packet (in the encoder's time base) to the muxer.
    void WritePacket(AVFormatContext* OS, TOutputStream& Ost, AVPacket* Pkt);
    // --- the loop (TranscodeLoop.cpp) ---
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
    // Join mode: input K ended; false when it was the last one.
    bool JoinNextInput(int K);
    // Decodes (or copies) one packet and feeds the outputs of its stream; Pkt null flushes the
    // decoder (and, with FlushEncoders, the encoders it feeds). 0 or -1 on a decoding error.
    int OutputPacket(TInputStream& Ist, int IstIndex, const AVPacket* Pkt, bool FlushEncoders);
    void DispatchAudio(TInputStream& Ist, AVFrame* Samples, const std::vector<TOutputStream*>& Outputs);
    void DispatchVideo(TInputStream& Ist, AVFrame* Picture, const std::vector<TOutputStream*>& Outputs);
    void RateEmulation(const TInputStream& Ist) const;
    void CopyPacket(TOutputStream& Ost, TInputStream& Ist, const AVPacket* Pkt);
    void KeepCopyMonotonic(TOutputStream& Ost, AVPacket* Out) const;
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

    // Records an error that ended a step of the run (logged at llQuiet).
    void RecordException(const std::string& Message) { FRun.RecordException(Message); }

    // What the options reach in the engine (EngineState.cpp, StreamCreation.cpp).
    bool RaisesOnBadOption() const override { return RaiseOnBadOption; }
    void ExpectDuration(int64_t Duration) override { ExpectedDuration = Duration; }
    void ScaleNextInputTimestamps(int32_t Stream, double Scale) override;
    void AddStreamToLastOutput(AVMediaType Kind) override;
    int AddFrameHook(const std::vector<std::string>& Args) override;

    // The interrupt checks and the I/O timer (IOWatch.h); the loop says when it writes its outputs.
    TIOWatch FIO{{this, IOTimeout, [this] { return StopRequested(); }, &Now}};
    std::atomic<bool>& FWriting = FIO.Writing;
    void InstallStopInterrupt() { FIO.InstallStopInterrupt(); }
    void RemoveStopInterrupt() { FIO.RemoveStopInterrupt(); }

    // --- what the options set (the option parser's) ---
    TPendingSettings& FSettings = FOptions.Settings;
    TGenericOptionStore& FGenericOptions = FOptions.GenericOptions;

    // --- the input and output files ---
    TFileSet FFiles;
    // The tracks of the DVD titles among the inputs (TitleTracks.h).
    TTitleTracks FTracks{FFiles, this};

    // --- the video hooks and the preview (VideoHooks.h), and their flags as the output paths read them ---
    TVideoHooks FHooks{{this, VideoInputHookEntry, VideoOutputHookEntry, PreviewBitmapEntry,
                        PreviewWindowFactory, PreviewInterval, &Now}};
    const std::atomic<int32_t>& FPreviewFlags = FHooks.PreviewFlags();

    // --- run state ---
    bool FJoinMode = false;
    std::string FLastError;
    std::set<std::string> FStandInNotices; // encoder names whose stand-in was told

    // --- transcode: setup, loop seam, muxing and reports (TranscodeSetup.cpp, FilterSetup.cpp,
    //     Transcode.cpp, Muxing.cpp, Reports.cpp) ---
    // Builds the stream tables, maps the streams, sets up stream copy or encoding per output stream,
    // the video filter chains and two-pass logs, opens encoders and decoders, copies metadata and
    // chapters, writes the headers and logs the mapping. Raises FFmpegException (after the cleanup)
    // on any failure.
    void TranscodeSetup();
    // Begins the state of one transcode (TranscodeSetup does it first); TranscodeCleanup ends it.
    void StartSession();
    TTranscodeSession& Session() { return *FSession; }
    const TTranscodeSession& Session() const { return *FSession; }
    // The state of the transcode under way (null outside one).
    std::unique_ptr<TTranscodeSession> FSession;
    // The steps of the setup, in their order.
    void BuildInputTables();
    void CheckOutputsAndMaps();
    void BuildOutputTable();
    void ChooseSource(TOutputStream& Ost, size_t TableIndex);
    void SetupStreamParameters();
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
    // The loop of a run and its end (flush, trailers, final report, codecs closed; TranscodeLoop.cpp).
    virtual void TranscodeLoop();
    // The end of a run: flushes nothing, writes the trailer of every output (join mode: the first),
    // makes the final report and closes the encoders and decoders of the tables.
    void TranscodeEnd();
    // Frees everything the setup built (also after a failure), closing the codecs this engine opened.
    void TranscodeCleanup();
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
    // Parses a forced key frame list (durations separated by commas) into codec time base units.
    std::vector<int64_t> ParseForcedKeyFrames(const std::string& Text, AVRational TimeBase);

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
    // Microseconds of the steady clock used for the run's timing and the I/O timer.
    static int64_t Now();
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

    // A run that handed no packet to the muxers converted nothing: CloseAll then removes the output
    // files.
    bool FRemoveOutputs = false;

private:
    void FailStart(const std::string& Message);

    const int32_t FMaxFiles;
    // The run's state, threads and pause gate; the run itself and the end's callback are this engine's.
    TRunController FRun;

protected:
    // The codecs opened by the setup and the loop (OpenedCodecs.h).
    TOpenedCodecs FOpenedCodecs;

private:
    int Strictness(AVMediaType Kind) const;
    // Steps of opening an input (OpenInput.cpp).
    void FillDemuxerOptions(AVDictionary*& Options) const;
    bool ForceDecoders(AVFormatContext* IC);
    bool SelectProgram(AVFormatContext* IC) const;
    void TakeInputStreams(AVFormatContext* IC);
    void TakeVideoStream(AVStream* St, int Index, int64_t Lowres);
    int64_t SeekToStart(AVFormatContext* IC, const std::string& FileName);
    void RecordInput(TInputContext IC, const std::string& FileName, int64_t Timestamp);
    void AddSchemeChapters(AVFormatContext* IC);
    // Steps of opening an output (OpenOutput.cpp).
    const AVOutputFormat* ChooseOutputFormat(const std::string& FileName, const std::string& URL);
    void InputKinds(bool Join, bool& HasVideo, bool& HasAudio, bool& HasSubtitle) const;
    void TakePendingMetadata(AVFormatContext* OC);
    void ApplyMuxerSettings(AVFormatContext* OC);
    // Opens the output's file under the I/O timer and the timeout interrupt; a library code.
    int OpenOutputIO(AVFormatContext* OC, const std::string& URL);
    std::string AddOutputStreams(AVFormatContext* OC, int FileIndex, bool Join, bool Video, bool Audio,
                                 bool Subtitle);
    // Several output streams of a kind, one per kept track of the DVD titles (OpenOutput.cpp).
    void AddKeptTrackStreams(AVFormatContext* OC, int FileIndex, AVMediaType Kind, int Count);
    // A title's subtitle packets put together whole (the title tracks' part says how).
    bool WholeSubtitlePacket(TInputStream& Ist, AVPacket* Pkt) {
        return FTracks.WholeSubtitlePacket(Ist, Pkt);
    }
    // Stream creation (StreamCreation.cpp).
    TOutputStream& NewOutputStream(AVFormatContext* OC, int FileIndex, AVMediaType Kind,
                                   const AVCodec*& Encoder);
    void ResetKindSettings(AVMediaType Kind);
    void FinishStream(TOutputStream& Ost);
};

// The engine object of one encoder task; it knows the encoder that owns it.
class TFFmpeg : public TCustomFFmpeg {
public:
    explicit TFFmpeg(int32_t MaxFiles, TCustomEncoder* AOwner = nullptr)
        : TCustomFFmpeg(MaxFiles), Owner(AOwner) {}
    TCustomEncoder* Owner;
};
