// The video encoders' stage threads of a run: whether the run uses them, which encoders get one,
// their making on the first picture, their end (drained at the end of the input, or dropped when the
// run stops or fails), and the muxers' lock that the stage threads and the run thread share.

#include "engine/EncodeStage.h"
#include "engine/Transcoder.h"
#include "runtime/Threads.h"

#include <thread>

bool TTranscoder::EncodesOnStages(const TPendingSettings& Settings, TEncodeStageMode Mode) {
    if (Mode == TEncodeStageMode::Never) return false;
    // One thread asked for: the run encodes on its own thread, one picture after the other.
    if (Settings.ThreadCount == 1) return false;
    // The video statistics file wants each frame's size, and the output size limit the file's size,
    // as soon as the picture is encoded.
    if (!Settings.VStatsFileName.empty() || Settings.LimitFileSize != 0) return false;
    if (Mode == TEncodeStageMode::Always) return true;
    // The stage pays off when the run thread (decoding, deinterlacing, subtitles, scaling, sound) is
    // what holds the run back, which happens once the machine has more cores than the encoder's own
    // threads fill. With two cores the encoder already fills the machine, and handing each picture
    // over costs more than the overlap gives: the run thread encodes. An unknown count (0) counts as
    // too few.
    return std::thread::hardware_concurrency() >= MinStageCores;
}

TEncodeStage* TTranscoder::EncodeStageOf(const TOutputStream& Ost) {
    AVCodecContext* enc = EncoderOf(Ost);
    if (!enc || enc->codec_type != AVMEDIA_TYPE_VIDEO || !FEncodesOnStages) return nullptr;
    std::unique_ptr<TEncodeStage>& stage = FSession.EncodeStages[enc];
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

int32_t TTranscoder::QueuedPictures(const TOutputStream& Ost) const {
    const auto it = FSession.EncodeStages.find(EncoderOf(Ost));
    return it == FSession.EncodeStages.end() || !it->second ? 0 : static_cast<int32_t>(it->second->Queued());
}

void TTranscoder::EncodeStageJob(TEncodeStage::TJob& Job) {
    AVCodecContext* enc = EncoderOf(*Job.Ost);
    if (!enc) return;
    if (Job.SampleAspect.num) enc->sample_aspect_ratio = Job.SampleAspect;
    FSession.VideoSize += EncodeAndWrite(Job.Output, *Job.Ost, Job.Frame.get(), "Video encoding failed");
}

bool TTranscoder::EndEncodeStage(const AVCodecContext* Enc, bool Drained) {
    const auto it = FSession.EncodeStages.find(Enc);
    if (it == FSession.EncodeStages.end()) return false;
    std::unique_ptr<TEncodeStage> stage = std::move(it->second);
    FSession.EncodeStages.erase(it);
    if (Drained) stage->Drain();
    stage->End();
    stage->RaiseFailure();
    return true;
}

void TTranscoder::FinishEncodeStages() {
    while (!FSession.EncodeStages.empty())
        EndEncodeStage(FSession.EncodeStages.begin()->first, !StopRequested());
}

void TTranscoder::DropEncodeStages() noexcept {
    FSession.EncodeStages.clear();
}

std::unique_lock<std::mutex> TTranscoder::LockMuxers() const {
    // A stage thread may hold the lock while its log line waits for the main thread.
    return LockServingMessages(FSession.MuxLock);
}
