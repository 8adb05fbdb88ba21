// The video encoders' stage threads of a run: which encoders get one, their making on the first
// picture, their end (drained at the end of the input, or dropped when the run stops or fails), and
// the muxers' lock that the stage threads and the run thread share.

#include "engine/EncodeStage.h"
#include "engine/FFmpeg.h"
#include "runtime/Threads.h"

#include <chrono>
#include <thread>

bool TCustomFFmpeg::EncodesOnStages() const {
    // One thread asked for: the run encodes on its own thread, as the tool it compares with does.
    if (FSettings.ThreadCount == 1) return false;
    // The video statistics file wants each frame's size, and the output size limit the file's size,
    // as soon as the picture is encoded.
    return FSettings.VStatsFileName.empty() && FSettings.LimitFileSize == 0;
}

TEncodeStage* TCustomFFmpeg::EncodeStageOf(const TOutputStream& Ost) {
    AVCodecContext* enc = EncoderOf(Ost);
    if (!enc || enc->codec_type != AVMEDIA_TYPE_VIDEO || !EncodesOnStages()) return nullptr;
    std::unique_ptr<TEncodeStage>& stage = FSession->EncodeStages[enc];
    if (!stage) {
        TEncodeStage::THooks hooks;
        hooks.Encode = [this](TEncodeStage::TJob& Job) { EncodeStageJob(Job); };
        hooks.Paused = [this] { return PauseGate().IsClosed(); };
        hooks.Stopping = [this] { return StopRequested(); };
        hooks.PassGate = [this] { PassPauseGate(); };
        if (IsMainThread()) hooks.WhileWaiting = [] { ProcessPendingMessages(); };
        stage = std::make_unique<TEncodeStage>(std::move(hooks));
    }
    return stage.get();
}

int32_t TCustomFFmpeg::QueuedPictures(const TOutputStream& Ost) const {
    if (!FSession) return 0;
    const auto it = FSession->EncodeStages.find(EncoderOf(Ost));
    return it == FSession->EncodeStages.end() || !it->second ? 0 : static_cast<int32_t>(it->second->Queued());
}

void TCustomFFmpeg::EncodeStageJob(TEncodeStage::TJob& Job) {
    AVCodecContext* enc = EncoderOf(*Job.Ost);
    if (!enc) return;
    if (Job.SampleAspect.num) enc->sample_aspect_ratio = Job.SampleAspect;
    FSession->VideoSize += EncodeAndWrite(Job.Output, *Job.Ost, Job.Frame.get(), "Video encoding failed");
}

bool TCustomFFmpeg::EndEncodeStage(const AVCodecContext* Enc, bool Drained) {
    const auto it = FSession->EncodeStages.find(Enc);
    if (it == FSession->EncodeStages.end()) return false;
    std::unique_ptr<TEncodeStage> stage = std::move(it->second);
    FSession->EncodeStages.erase(it);
    if (Drained) stage->Drain();
    stage->End();
    stage->RaiseFailure();
    return true;
}

void TCustomFFmpeg::FinishEncodeStages() {
    while (!FSession->EncodeStages.empty())
        EndEncodeStage(FSession->EncodeStages.begin()->first, !StopRequested());
}

void TCustomFFmpeg::DropEncodeStages() noexcept {
    if (FSession) FSession->EncodeStages.clear();
}

std::unique_lock<std::mutex> TCustomFFmpeg::LockMuxers() const {
    std::unique_lock guard(FSession->MuxLock, std::defer_lock);
    if (!IsMainThread()) {
        guard.lock();
        return guard;
    }
    // A stage thread may hold the lock while its log line waits for the main thread.
    while (!guard.try_lock()) {
        ProcessPendingMessages();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return guard;
}
