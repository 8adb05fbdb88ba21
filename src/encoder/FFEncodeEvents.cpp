// The entries the engine calls and the delivery of the encoder's events: progress and preview bitmaps
// (in the main thread when TriggerEventInMainThread), hooks (in the task's thread), end events (in
// helper threads for threaded runs) and the final end event of a run.

#include "encoder/FFEncode.h"

#include "runtime/FFLog.h"
#include "runtime/Threads.h"

#include <algorithm>
#include <exception>

namespace {

// An end handler's failure cannot end its task any more: it is logged, and the run goes on.
void CallEndHandler(const TTerminateEvent& Handler, TCustomEncoder* Sender, const TTerminateInfo& Info) {
    try {
        Handler(Sender, Info);
    } catch (const std::exception& e) {
        LogMessage(Sender, llError, std::string("Error occurs OnTerminate event: ") + e.what());
    } catch (...) {
        LogMessage(Sender, llError, "Error occurs OnTerminate event");
    }
}

// Runs an event handler in the main thread; what it raises is raised again in the calling thread,
// where it ends the task like any error of its run.
void CallInMainThread(const std::function<void()>& Call) {
    std::exception_ptr error;
    RunInMainThread([&] {
        try {
            Call();
        } catch (...) {
            error = std::current_exception();
        }
    });
    if (error) std::rethrow_exception(error);
}

} // namespace

// --- end events ---

void TCustomEncoder::NotifyTerminate(TCustomFFmpeg* Sender) {
    const TTerminateEvent handler = Handler(FOnTerminate);
    if (handler) {
        TTerminateInfo info;
        {
            std::lock_guard Guard(FTerminateLock);
            FTerminateInfo.TaskIndex = IndexOfTask(Sender);
            FTerminateInfo.Finished = Sender->Finished();
            FTerminateInfo.Exception = Sender->HadException();
            FTerminateInfo.ExceptionMsg = Sender->ExceptionMessage();
            FTerminateInfo.ReadGaps = Sender->ReadGaps();
            info = FTerminateInfo;
        }
        // The handler runs on a copy and without a lock held: it may stop the other tasks and wait
        // for their ends, which come through here from other threads.
        if (FThreaded || !FWorking)
            DeliverTerminateInHelper(info);
        else
            CallEndHandler(handler, this, info);
    }
    bool finish = false;
    bool startNext = false;
    {
        std::lock_guard Guard(FRunLock);
        ++FFinishedCount;
        if (FRemaining < 1) {
            finish = FFinishedCount >= static_cast<int32_t>(FTasks.size()) && !FFinishing;
            if (finish) FFinishing = true;
        } else {
            startNext = FThreaded;
        }
    }
    if (finish) FinishRun();
    if (startNext) StartNextTask();
}

void TCustomEncoder::FinishRun() {
    if (const TTerminateEvent handler = Handler(FOnTerminate)) {
        const TTerminateInfo final{-1, true, false, {}, {}};
        if (FThreaded || !FWorking) {
            // Set first: a final handler in its helper thread may clear the list.
            FAllDone = true;
            DeliverTerminateInHelper(final);
            return;
        }
        // Set after: a final handler in the task's own thread may not free the task it runs in.
        CallEndHandler(handler, this, final);
    }
    FAllDone = true;
}

void TCustomEncoder::DeliverTerminateInHelper(const TTerminateInfo& Info) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard Guard(FHelperLock);
    // Reap the helpers that have returned.
    std::erase_if(FHelpers, [](TDoTerminateThread& helper) {
        if (!*helper.Done) return false;
        helper.Thread.join();
        return true;
    });
    const bool final = Info.TaskIndex == -1;
    if (!final) ++FPendingDeliveries;
    FHelpers.push_back({std::thread([this, Info, final, done] {
                            DeliverTerminate(Info, final);
                            *done = true;
                        }),
                        done});
}

void TCustomEncoder::DeliverTerminate(const TTerminateInfo& Info, bool Final) {
    if (Final) {
        // The final event never overtakes the end of a task.
        std::unique_lock Wait(FHelperLock);
        FDeliveriesChanged.wait(Wait, [this] { return FPendingDeliveries == 0; });
    }
    if (const TTerminateEvent handler = Handler(FOnTerminate)) CallEndHandler(handler, this, Info);
    if (!Final) {
        std::lock_guard Count(FHelperLock);
        --FPendingDeliveries;
        FDeliveriesChanged.notify_all();
    }
}

void TCustomEncoder::JoinHelpers() {
    std::vector<TDoTerminateThread> helpers;
    {
        std::lock_guard Guard(FHelperLock);
        helpers.swap(FHelpers);
    }
    for (TDoTerminateThread& helper : helpers) {
        if (helper.Thread.get_id() == std::this_thread::get_id())
            helper.Thread.detach();
        else
            helper.Thread.join();
    }
}

// --- progress and preview ---

void TCustomEncoder::NotifyProgress(TCustomFFmpeg* Sender, int32_t AFileIndex, int32_t AFrameNumber,
                                    int32_t AFPS, float AQuality, float ABitRate, int64_t ACurrentSize,
                                    int64_t ACurrentDuration, int64_t ATotalDuration) {
    if (!Handler(FOnProgress)) return;
    const int32_t index = IndexOfTask(Sender);
    std::lock_guard Guard(FProgressLock);
    // Taken again under the lock: after the destructor has passed the lock, no handler is called.
    const TProgressEvent handler = Handler(FOnProgress);
    if (!handler) return;
    FProgressInfo = {index,    AFileIndex,   AFrameNumber,     AFPS,          AQuality,
                     ABitRate, ACurrentSize, ACurrentDuration, ATotalDuration};
    if (FTriggerEventInMainThread)
        CallInMainThread([&] { handler(this, &FProgressInfo); });
    else
        handler(this, &FProgressInfo);
}

void TCustomEncoder::NotifyPreviewBitmap(TCustomFFmpeg* Sender, TBitmap* ABitmap, int64_t APTS,
                                         int32_t AFrameNumber) {
    if (!Handler(FOnPreviewBitmap)) return;
    const int32_t index = IndexOfTask(Sender);
    std::lock_guard Guard(FPreviewLock);
    const TPreviewBitmapEvent handler = Handler(FOnPreviewBitmap);
    if (!handler) return;
    FPreviewInfo = {index, ABitmap, AFrameNumber, APTS};
    if (FTriggerEventInMainThread)
        CallInMainThread([&] { handler(this, FPreviewInfo); });
    else
        handler(this, FPreviewInfo);
}

// --- hooks, in the task's own thread ---

namespace {

template <typename THandler>
void CallVideoHook(TCustomEncoder* Encoder, const THandler& Handler, THookInfo& Info, int32_t TaskIndex,
                   TBitmap* Bitmap, bool* StopHook, bool* Update, int64_t PTS, int32_t FrameNumber) {
    Info.TaskIndex = TaskIndex;
    Info.Bitmap = Bitmap;
    Info.FrameNumber = FrameNumber;
    Info.PTS = PTS;
    Info.Update = *Update;
    Info.StopHook = *StopHook;
    Handler(Encoder, &Info);
    *Update = Info.Update;
    *StopHook = Info.StopHook;
}

} // namespace

void TCustomEncoder::NotifyVideoInputHook(TCustomFFmpeg* Sender, TBitmap* ABitmap, bool* AStopHook,
                                          bool* AUpdate, int64_t APTS, int32_t AFrameNumber) {
    if (!Handler(FOnVideoInputHook)) return;
    const int32_t index = IndexOfTask(Sender);
    std::lock_guard Guard(FVideoHookLock);
    const TVideoHookEvent handler = Handler(FOnVideoInputHook);
    if (!handler) return;
    CallVideoHook(this, handler, FHookInfo, index, ABitmap, AStopHook, AUpdate, APTS, AFrameNumber);
}

void TCustomEncoder::NotifyVideoOutputHook(TCustomFFmpeg* Sender, TBitmap* ABitmap, bool* AStopHook,
                                           bool* AUpdate, int64_t APTS, int32_t AFrameNumber) {
    if (!Handler(FOnVideoOutputHook)) return;
    const int32_t index = IndexOfTask(Sender);
    std::lock_guard Guard(FVideoHookLock);
    const TVideoHookEvent handler = Handler(FOnVideoOutputHook);
    if (!handler) return;
    CallVideoHook(this, handler, FHookInfo, index, ABitmap, AStopHook, AUpdate, APTS, AFrameNumber);
}

void TCustomEncoder::NotifyAudioHook(TCustomFFmpeg* Sender, uint8_t* ASamples, int64_t APTS, int ASize,
                                     int ASampleRate, int AChannels, AVSampleFormat ASampleFormat) {
    if (!Handler(FOnAudioHook)) return;
    const int32_t index = IndexOfTask(Sender);
    std::lock_guard Guard(FAudioHookLock);
    const TAudioHookEvent handler = Handler(FOnAudioHook);
    if (!handler) return;
    handler(this, index, APTS, ASamples, ASize, ASampleRate, AChannels, ASampleFormat);
}

void TCustomEncoder::NotifyBeforeFindStreamInfo(TCustomFFmpeg* Sender, AVFormatContext* AFormatContext) {
    if (const TBeforeFindStreamInfoEvent handler = Handler(FOnBeforeFindStreamInfo))
        handler(Sender, AFormatContext);
}
