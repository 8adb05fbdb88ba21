// Creation and destruction of the engine, setters, file tables, what the options reach in the engine
// and CloseAll.

#include "engine/FFmpeg.h"
#include "engine/OptionValues.h"
#include "mediainfo/FFUtils.h"
#include "runtime/FFLoad.h"
#include "runtime/FFLog.h"
#include "runtime/StrFormat.h"
#include "runtime/Threads.h"
#include "runtime/UnicodeProtocol.h"

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <thread>

using runtime::StrFormat;

// Guards every engine's PreviewFlags changes against the video output path.
std::mutex& PreviewLock() {
    static std::mutex lock;
    return lock;
}

namespace {
int32_t CheckedMaxFiles(int32_t MaxFiles) {
    if (MaxFiles < 1 || MaxFiles > 512) throw std::invalid_argument("MaxFiles must be 1 to 512");
    return MaxFiles;
}
} // namespace

TCustomFFmpeg::TCustomFFmpeg(int32_t MaxFiles)
    : FOptions(*this, this), FFiles(CheckedMaxFiles(MaxFiles)), FMaxFiles(MaxFiles),
      FRun({[this] { Run(); },
            [this] {
                if (TerminateEntry) TerminateEntry(this);
            },
            [this](const std::string& Message) { LogMessage(this, llQuiet, Message); }}) {
    PresetFolders.push_back(ExecutableFolder() + "presets/");
    ResetSettings();
}

TCustomFFmpeg::~TCustomFFmpeg() {
    Stop(true);
    FRun.JoinThreads();
    CloseAll();
}

AVFormatContext* TCustomFFmpeg::InputFile(int Index) const {
    return Index >= 0 && Index < FFiles.InputCount ? FFiles.Inputs[Index].Context.get() : nullptr;
}

AVFormatContext* TCustomFFmpeg::OutputFile(int Index) const {
    return Index >= 0 && Index < FFiles.OutputCount ? FFiles.Outputs[Index].Context.get() : nullptr;
}

void TCustomFFmpeg::ScaleNextInputTimestamps(int32_t Stream, double Scale) {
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
    // A task's thread holds the lock while the main thread paints its preview: a main thread serves
    // its events while it waits for the lock.
    std::unique_lock Guard(PreviewLock(), std::defer_lock);
    if (IsMainThread()) {
        while (!Guard.try_lock()) {
            ProcessPendingMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    } else {
        Guard.lock();
    }
    FPreviewFlags = Value;
    FPreviewFlagsChanged = true;
    // Clearing bit 0 closes the preview window; setting it again makes a fresh one on the next frame.
    if (!(Value & 1)) FPreviewWindow.reset();
}

void TCustomFFmpeg::SetHookBitsPerPixel(int32_t Value) {
    // The depths of the frame converters' bitmaps.
    if (Value != 8 && Value != 15 && Value != 16 && Value != 24 && Value != 32)
        throw std::invalid_argument(StrFormat("Invalid BitsPixel %d", Value));
    FHookBitsPerPixel = Value;
}

// --- tables ---

namespace {
std::mutex& CodecListLock() {
    static std::mutex lock;
    return lock;
}
} // namespace

void TCustomFFmpeg::RegisterOpenedCodec(AVCodecContext* Ctx, bool Encoder) {
    std::lock_guard Guard(CodecListLock());
    (Encoder ? FOpenedEncoders : FOpenedDecoders).push_back(Ctx);
}

void TCustomFFmpeg::ForgetOpenedCodec(AVCodecContext* Ctx, bool Encoder) {
    std::lock_guard Guard(CodecListLock());
    auto& list = Encoder ? FOpenedEncoders : FOpenedDecoders;
    std::erase(list, Ctx);
}

void TCustomFFmpeg::CloseOpenedCodecs() {
    std::lock_guard Guard(CodecListLock());
    for (AVCodecContext* ctx : FOpenedEncoders) {
        FF.avcodec_close(ctx);
    }
    FOpenedEncoders.clear();
    for (AVCodecContext* ctx : FOpenedDecoders)
        FF.avcodec_close(ctx);
    FOpenedDecoders.clear();
}

int TCustomFFmpeg::AddFrameHook(const std::vector<std::string>& Args) {
    return FrameHookAdd(FFrameHooks, Args);
}

void TCustomFFmpeg::CloseAll() {
    if (!MediaLibrariesLoaded(EncoderLibraries)) return;

    FFiles.Close(FJoinMode, FRemoveOutputs);
    FRemoveOutputs = false;
    // Everything else a run or the options allocated.
    FFiles.InputCodecs.clear();
    FFiles.OutputCodecs.clear();
    FOptions.Clear();
    FrameHookRelease(FFrameHooks);
    // The hooks' bitmaps and the preview window.
    FHookConverter.reset();
    std::lock_guard Guard(PreviewLock());
    FPreviewConverter.reset();
    FPreviewWindow.reset();
}
