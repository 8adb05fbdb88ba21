// Creation and destruction of the engine, its pending settings, setters, file tables and CloseAll.

#include "engine/FFmpeg.h"
#include "engine/OptionValues.h"
#include "mediainfo/FFUtils.h"
#include "runtime/FFLoad.h"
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

TCustomFFmpeg::TCustomFFmpeg(int32_t MaxFiles) : FGenericOptions(this), FMaxFiles(MaxFiles) {
    if (MaxFiles < 1 || MaxFiles > 512) throw std::invalid_argument("MaxFiles must be 1 to 512");
    FInputFiles.resize(MaxFiles);
    FInputTsOffset.assign(MaxFiles, 0);
    FInputTsScale.resize(MaxFiles);
    FOutputFiles.resize(MaxFiles);
    FOutputStreamsForFile.resize(MaxFiles);
    PresetFolders.push_back(ExecutableFolder() + "presets/");
    ResetSettings();
}

TCustomFFmpeg::~TCustomFFmpeg() {
    Stop(true);
    FWorkerThread.reset();
    FTerminateThread.reset();
    CloseAll();
}

void TCustomFFmpeg::ResetSettings() {
    if (!MediaLibrariesLoaded(EncoderLibraries)) return;
    FSettings = TPendingSettings();
    FGenericOptions.Create(FSettings.SwsFlags);
}

std::string TCustomFFmpeg::ExceptionMessage() const {
    std::lock_guard Guard(FStateLock);
    return FExceptionMessage;
}

TConvertThread* TCustomFFmpeg::Worker() const {
    std::lock_guard Guard(FStateLock);
    return FWorker;
}

AVFormatContext* TCustomFFmpeg::InputFile(int Index) const {
    return Index >= 0 && Index < FInputFileCount ? FInputFiles[Index].get() : nullptr;
}

AVFormatContext* TCustomFFmpeg::OutputFile(int Index) const {
    return Index >= 0 && Index < FOutputFileCount ? FOutputFiles[Index].get() : nullptr;
}

const std::vector<TBSFContextPtr>& TCustomFFmpeg::BitstreamFilters(AVMediaType Kind) const {
    switch (Kind) {
    case AVMEDIA_TYPE_AUDIO:
        return FBitstreamFilters[1];
    case AVMEDIA_TYPE_SUBTITLE:
        return FBitstreamFilters[2];
    default:
        return FBitstreamFilters[0];
    }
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

void TCustomFFmpeg::AppendInputFile(TInputContext Ctx) {
    if (FInputFileCount >= FMaxFiles)
        throw FFmpegException("max input files " + std::to_string(FMaxFiles) + " reached");
    FInputFiles[FInputFileCount++] = std::move(Ctx);
}

void TCustomFFmpeg::AppendOutputFile(TOutputContext Ctx) {
    if (FOutputFileCount >= FMaxFiles)
        throw FFmpegException("max output files " + std::to_string(FMaxFiles) + " reached");
    FOutputFiles[FOutputFileCount++] = std::shared_ptr<AVFormatContext>(Ctx.release(), TOutputCloser());
}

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

    // Output files: close the byte stream, free the context, delete a file that stayed empty.
    std::vector<std::string> written;
    for (int i = 0; i < FOutputFileCount; ++i) {
        std::shared_ptr<AVFormatContext> ctx = std::move(FOutputFiles[i]);
        if (!ctx || (FJoinMode && i > 0)) continue; // a joined output shares the first slot's context
        const bool writesFile = ctx->oformat && !(ctx->oformat->flags & AVFMT_NOFILE);
        if (writesFile && ctx->url) written.push_back(URLToFileName(ctx->url));
        CloseOutput(ctx.get());
    }
    for (auto& slot : FOutputFiles)
        slot.reset();
    for (const std::string& name : written) {
        std::error_code error;
        if (std::filesystem::is_regular_file(name, error) &&
            (FRemoveOutputs || std::filesystem::file_size(name, error) == 0))
            std::filesystem::remove(name, error);
    }
    FRemoveOutputs = false;
    // The output stream records.
    for (auto& streams : FOutputStreamsForFile)
        streams.clear();
    FOutputFileCount = 0;
    // Input files and their timestamp scales.
    for (int i = 0; i < FMaxFiles; ++i) {
        FInputFiles[i].reset();
        FInputTsScale[i].clear();
    }
    FInputFileCount = 0;
    // Everything else a run or the options allocated.
    FSettings.IntraMatrix.reset();
    FSettings.InterMatrix.reset();
    FSettings.VStatsFile.reset();
    FSettings.VStatsFileName.clear();
    FStreamIdMap.clear();
    FInputCodecs.clear();
    FOutputCodecs.clear();
    FStreamMaps.clear();
    FMetadataMaps.clear();
    FChapterMaps.clear();
    FSettings.VideoCodecName.clear();
    FSettings.AudioCodecName.clear();
    FSettings.SubtitleCodecName.clear();
    FSettings.VideoStandard.clear();
    FGenericOptions.Clear();
    FSettings.VideoRcOverride.clear();
    FSettings.Metadata.reset();
    for (auto& chain : FBitstreamFilters)
        chain.clear();
    FrameHookRelease(FFrameHooks);
    // The hooks' bitmaps and the preview window.
    FHookConverter.reset();
    std::lock_guard Guard(PreviewLock());
    FPreviewConverter.reset();
    FPreviewWindow.reset();
}
