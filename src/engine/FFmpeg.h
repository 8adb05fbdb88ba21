#pragma once

// The transcoding engine: one TCustomFFmpeg object per conversion task. It is the face its callers
// use (options, opening files, start, stop, pause, events) over parts with headers of their own:
//   FileSet.h           TFileSet: the input and output file slots, one record per file (context,
//                       timestamp offset and scales, output stream records), and closing them;
//   Transcoder.h        TTranscoder: one transcode (setup, loop, audio, video and subtitle output
//                       paths, muxing, reports, the DVD titles' lengths), made when a run's setup
//                       starts and destroyed at its end; it owns the transcode's state,
//                       TTranscodeSession (TranscodeSession.h: stream tables, reading and writing
//                       state, statistics, report times, buffers, held chapters), and reaches the
//                       parts below through the context the engine gives it;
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
// Files: OpenInput.cpp, OpenOutput.cpp, StreamCreation.cpp. Run control: EngineLifecycle.cpp (start,
// run, stop), EngineState.cpp (creation, setters, CloseAll). The transcode step: Transcode.cpp (the
// transcoder's files are listed in Transcoder.h).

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
#include "engine/Transcoder.h"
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
    // The stretches of the inputs that could not be read and were left out (unreadable sectors of
    // a DVD), as their inputs were closed.
    std::vector<TReadGap> ReadGaps() const;
    const std::string& LastError() const { return FLastError; }
    bool JoinMode() const { return FJoinMode; }
    TConvertThread* Worker() const { return FRun.Worker(); }

    // --- settings of the engine object ---
    bool RaiseOnBadOption = true;
    // Whether the video encoders run on stage threads of their own (EncodeStage.h); read when a
    // run's setup starts.
    TEncodeStageMode EncodeStageMode = TEncodeStageMode::Automatic;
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
    // The transcode step of a run: the transcoder's setup (TranscodeSetup), its loop with the end
    // (TranscodeLoop), and the cleanup that destroys it, which also runs when a step raises.
    virtual void Transcode();
    // The pause gate of the run: blocks while the task is paused.
    void PassPauseGate() { FRun.PassPauseGate(); }
    const TPauseGate& PauseGate() const { return FRun.PauseGate(); }

    // Records an error that ended a step of the run (logged at llQuiet).
    void RecordException(const std::string& Message) { FRun.RecordException(Message); }

    // What the options reach in the engine (EngineState.cpp, StreamCreation.cpp).
    bool RaisesOnBadOption() const override { return RaiseOnBadOption; }
    void ExpectDuration(int64_t Duration) override { ExpectedDuration = Duration; }
    void ScaleNextInputTimestamps(int32_t Stream, double Scale) override;
    void AddStreamToLastOutput(AVMediaType Kind) override;
    int AddFrameHook(const std::vector<std::string>& Args) override;

    // The interrupt checks and the I/O timer (IOWatch.h).
    TIOWatch FIO{{this, IOTimeout, [this] { return StopRequested(); }, &EngineNow}};
    void InstallStopInterrupt() { FIO.InstallStopInterrupt(); }
    void RemoveStopInterrupt() { FIO.RemoveStopInterrupt(); }

    // --- what the options set (the option parser's) ---
    TPendingSettings& FSettings = FOptions.Settings;
    TGenericOptionStore& FGenericOptions = FOptions.GenericOptions;

    // --- the input and output files ---
    TFileSet FFiles;
    // The tracks of the DVD titles among the inputs (TitleTracks.h).
    TTitleTracks FTracks{FFiles, this};

    // --- the video hooks and the preview (VideoHooks.h) ---
    TVideoHooks FHooks{{this, VideoInputHookEntry, VideoOutputHookEntry, PreviewBitmapEntry,
                        PreviewWindowFactory, PreviewInterval, &EngineNow}};

    // --- run state ---
    bool FJoinMode = false;
    std::string FLastError;
    mutable std::mutex FReadGapsLock;
    std::vector<TReadGap> FReadGaps;
    std::set<std::string> FStandInNotices; // encoder names whose stand-in was told

    // --- the transcode (Transcoder.h; Transcode.cpp) ---
    // Makes the transcoder of a run (TranscodeSetup does it first); TranscodeCleanup destroys it.
    void StartSession();
    // Makes the transcoder and runs its setup; when the setup raises, the transcoder is destroyed
    // (which frees what it built) and the error raised again.
    void TranscodeSetup();
    // Ends the transcode by destroying the transcoder: what the setup built goes with it, the codecs
    // still open are closed.
    void TranscodeCleanup();
    TTranscoder& Transcoder() { return *FTranscoder; }
    const TTranscoder& Transcoder() const { return *FTranscoder; }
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
    // The transcode under way (null outside one). Declared last: it reaches the parts above until it
    // is destroyed.
    std::unique_ptr<TTranscoder> FTranscoder;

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
