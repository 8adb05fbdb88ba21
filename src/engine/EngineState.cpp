// Creation and destruction of the engine, setters, file tables, what the options reach in the engine
// and CloseAll.

#include "engine/FFmpeg.h"
#include "engine/OptionValues.h"
#include "mediainfo/FFUtils.h"
#include "runtime/FFLoad.h"
#include "runtime/FFLog.h"
#include "runtime/StrFormat.h"
#include "runtime/UnicodeProtocol.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

using runtime::StrFormat;

namespace {
int32_t CheckedMaxFiles(int32_t MaxFiles) {
    // A bad count throws before FFiles sizes its slot vectors: 0 would leave no slots at all, and
    // 1000 would allocate 1000 input and 1000 output records.
    if (MaxFiles < 1 || MaxFiles > 512) throw std::invalid_argument("MaxFiles must be 1 to 512");
    return MaxFiles;
}
} // namespace

// Members initialise in declaration order: FOptions first, then FFiles, where the check throws
// before any slot is made; FRun gets the run body, the end callback and the llQuiet logger for
// recorded errors.
TCustomFFmpeg::TCustomFFmpeg(int32_t MaxFiles)
    : FOptions(*this, this), FFiles(CheckedMaxFiles(MaxFiles)), FMaxFiles(MaxFiles),
      FRun({[this] { Run(); },
            [this] {
                // The end reaches the caller only when a function is assigned.
                if (TerminateEntry) TerminateEntry(this);
            },
            [this](const std::string& Message) { LogMessage(this, llQuiet, Message); }}) {
    PresetFolders.push_back(ExecutableFolder() + "presets/");
    ResetSettings();
}

TCustomFFmpeg::~TCustomFFmpeg() {
    // Stop and join the worker and end threads first, so no thread touches the transcoder or the
    // files while they are torn down.
    Stop(true);
    FRun.JoinThreads();
    TranscodeCleanup(); // a transcode still open ends before the files close
    CloseAll();
}

AVFormatContext* TCustomFFmpeg::InputFile(int Index) const {
    return Index >= 0 && Index < FFiles.InputCount ? FFiles.Inputs[Index].Context.get() : nullptr;
}

AVFormatContext* TCustomFFmpeg::OutputFile(int Index) const {
    return Index >= 0 && Index < FFiles.OutputCount ? FFiles.Outputs[Index].Context.get() : nullptr;
}

void TCustomFFmpeg::ScaleNextInputTimestamps(int32_t Stream, double Scale) {
    // The scale belongs to the next input to open, the slot at InputCount; with every slot taken
    // there is none. For example, Stream 3 on empty scales resizes them to four entries filled
    // with 0.0, then sets index 3.
    if (FFiles.InputCount >= FMaxFiles)
        throw FFmpegException(StrFormat("max input files %d reached", FMaxFiles));
    std::vector<double>& scales = FFiles.Inputs[FFiles.InputCount].TsScale;
    if (scales.size() <= static_cast<size_t>(Stream)) scales.resize(Stream + 1, 0.0);
    scales[Stream] = Scale;
}

// --- setters ---

void TCustomFFmpeg::SetStartTime(int64_t Value) {
    if (Value != AV_NOPTS_VALUE) FSettings.StartTime = Value;
}

void TCustomFFmpeg::SetRecordingTime(int64_t Value) {
    if (Value == AV_NOPTS_VALUE) return;
    FSettings.RecordingTime = Value;
    ExpectedDuration = Value;
}

void TCustomFFmpeg::SetProgramID(int32_t Value) {
    if (Value >= 0) FSettings.OptProgramID = Value;
}

void TCustomFFmpeg::SetAudioVolume(int32_t Value) {
    if (Value >= 0) FSettings.AudioVolume = Value;
}

void TCustomFFmpeg::SetAudioSyncMethod(int32_t Value) {
    FSettings.AudioSyncMethod = Value;
}

void TCustomFFmpeg::SetVideoSyncMethod(int32_t Value) {
    FSettings.VideoSyncMethod = Value;
}

void TCustomFFmpeg::SetMuxMaxDelay(float Value) {
    if (Value > 0) FSettings.MuxMaxDelay = Value;
}

void TCustomFFmpeg::SetMuxPreload(float Value) {
    if (Value > 0) FSettings.MuxPreload = Value;
}

void TCustomFFmpeg::SetVerbosity(int32_t Value) {
    FSettings.Verbosity = Value;
}

void TCustomFFmpeg::SetPreviewFlags(int32_t Value) {
    FHooks.SetPreviewFlags(Value);
}

void TCustomFFmpeg::SetHookBitsPerPixel(int32_t Value) {
    FHooks.SetBitsPerPixel(Value);
}

int TCustomFFmpeg::AddFrameHook(const std::vector<std::string>& Args) {
    return FHooks.AddFrameHook(Args);
}

std::vector<TReadGap> TCustomFFmpeg::ReadGaps() const {
    // Returns a copy under the lock, since CloseAll may append from the run's thread while a
    // caller reads.
    std::lock_guard guard(FReadGapsLock);
    return FReadGaps;
}

void TCustomFFmpeg::CloseAll() {
    // Nothing is closed or freed unless the encoder libraries are loaded.
    if (!MediaLibrariesLoaded(EncoderLibraries)) return;

    {
        // What the inputs could not read is kept past their closing, for the end of the run.
        std::lock_guard guard(FReadGapsLock);
        for (int32_t i = 0; i < FFiles.InputCount; ++i) {
            // The gaps must be read before FFiles.Close resets the input contexts.
            const std::vector<TReadGap> gaps = SchemeReadGaps(FFiles.Inputs[i].Context.get());
            FReadGaps.insert(FReadGaps.end(), gaps.begin(), gaps.end());
        }
    }
    FFiles.Close(FJoinMode, FRemoveOutputs);
    FTracks.ForgetSilence();
    // Reset so that a later CloseAll removes only empty outputs, unless a run sets it again.
    FRemoveOutputs = false;
    // Everything else a run or the options allocated.
    FFiles.InputCodecs.clear();
    FFiles.OutputCodecs.clear();
    FOptions.Clear();
    FHooks.Release();
}
