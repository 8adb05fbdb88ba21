#pragma once

// The encoder component: a list of conversion tasks, each one engine object with its inputs and
// outputs, run one after another in the caller's thread or in worker threads, and followed through
// events (progress, one end per task and a final end, preview bitmaps, audio and video hooks).
//
// The class is split by concern: FFEncode.cpp (the task list and the run), FFEncodeEvents.cpp (the
// entries the engine calls and the delivery of events), FFEncodeOptionText.cpp (option records into
// engine options), ThreadPriority.cpp.

#include "encoder/FFEncodeOptionText.h"
#include "encoder/FFEncodeRecords.h"
#include "engine/FFmpeg.h"
#include "mediainfo/FFDecode.h"
#include "runtime/FFBaseComponent.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

class TCustomEncoder;

// Misuse of the encoder in a wrong state ("Cannot %s while working.").
class EncoderException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Events. An event counts as assigned when it holds a function.
using TProgressEvent = std::function<void(TCustomEncoder* Sender, PProgressInfo AProgressInfo)>;
using TTerminateEvent = std::function<void(TCustomEncoder* Sender, const TTerminateInfo& ATerminateInfo)>;
using TPreviewBitmapEvent = std::function<void(TCustomEncoder* Sender, const TPreviewInfo& APreviewInfo)>;
using TVideoHookEvent = std::function<void(TCustomEncoder* Sender, PHookInfo AHookInfo)>;
using TAudioHookEvent =
    std::function<void(TCustomEncoder* Sender, int32_t ATaskIndex, int64_t APTS, uint8_t* ASample,
                       int32_t ASize, int32_t ASampleRate, int32_t AChannels, AVSampleFormat ASampleFormat)>;
// Sender is the task's engine object.
using TBeforeFindStreamInfoEvent =
    std::function<void(TCustomFFmpeg* Sender, AVFormatContext* AFormatContext)>;

class TCustomEncoder : public TFFBaseComponent {
public:
    TCustomEncoder();
    // Detaches the events, lets a delivery in progress end, then stops and frees the tasks.
    ~TCustomEncoder() override;
    TCustomEncoder(const TCustomEncoder&) = delete;
    TCustomEncoder& operator=(const TCustomEncoder&) = delete;

    // --- media libraries ---
    // Loads the encoder's media libraries from the folder; false with the reason in LastErrorMessage.
    bool LoadMediaLibraries(const std::string& Folder);
    bool MediaLibrariesLoaded() const;

    // --- task list (the operations marked "guarded" raise "Cannot %s while working." while working) ---
    // Guarded. A new task with its first input: its index, or -1 with LastErrorMessage.
    int32_t AddTask(const std::string& FileName, TInputOptions* Options = nullptr);
    // Guarded. A further input of a task.
    bool AddInputFile(int32_t TaskIndex, const std::string& FileName, TInputOptions* Options = nullptr);
    // Guarded. An output of a task (a task may have several).
    bool SetOutputFile(int32_t TaskIndex, const std::string& FileName, TOutputOptions* Options = nullptr);
    // Guarded. Later tasks move down by one.
    void RemoveTask(int32_t TaskIndex);
    // Refused while tasks run; otherwise frees every task and returns to idle.
    void ClearTasks();
    // Guarded. ThreadCount > 0: starts that many tasks in worker threads and returns; each ended task
    // starts the next. ThreadCount <= 0: runs every task in this thread and returns after the last.
    void StartTask(int32_t ThreadCount);
    void PauseTasks();
    void ResumeTasks();
    // Stops every task; with Wait, returns after the running ones have ended (a main thread keeps its
    // events running meanwhile). Tasks that never started deliver their ends too.
    void StopTasks(bool Wait);

    int32_t TaskCount() const;
    // The engine object of a task (an index outside the list raises std::out_of_range).
    TFFmpeg* Task(int32_t TaskIndex) const;

    // --- state ---
    const std::string& LastErrorMessage() const { return FLastErrorMessage; }
    TFFDecoder& Decoder() { return FDecoder; }
    bool Working() const { return FWorking; }
    bool Threaded() const { return FThreaded; }
    bool Paused() const { return FPaused; }
    bool AllDone() const { return FAllDone; }

    // Fixed settings, copied into every task.
    static constexpr int32_t MaxFiles = 20;
    static constexpr bool RaiseOnBadOption = true;
    static constexpr int32_t IOTimeout = 10000;
    static constexpr int32_t EngineVerbosity = 1;

    // --- entries the engine calls (in the thread named at each) ---
    virtual void NotifyVideoInputHook(TCustomFFmpeg* Sender, TBitmap* ABitmap, bool* AStopHook, bool* AUpdate,
                                      int64_t APTS, int32_t AFrameNumber);
    virtual void NotifyVideoOutputHook(TCustomFFmpeg* Sender, TBitmap* ABitmap, bool* AStopHook,
                                       bool* AUpdate, int64_t APTS, int32_t AFrameNumber);
    virtual void NotifyPreviewBitmap(TCustomFFmpeg* Sender, TBitmap* ABitmap, int64_t APTS,
                                     int32_t AFrameNumber);
    virtual void NotifyProgress(TCustomFFmpeg* Sender, int32_t AFileIndex, int32_t AFrameNumber, int32_t AFPS,
                                float AQuality, float ABitRate, int64_t ACurrentSize,
                                int64_t ACurrentDuration, int64_t ATotalDuration);
    virtual void NotifyTerminate(TCustomFFmpeg* Sender);
    void NotifyAudioHook(TCustomFFmpeg* Sender, uint8_t* ASamples, int64_t APTS, int ASize, int ASampleRate,
                         int AChannels, AVSampleFormat ASampleFormat);
    void NotifyBeforeFindStreamInfo(TCustomFFmpeg* Sender, AVFormatContext* AFormatContext);

protected:
    // Raises "Cannot <Operation> while working." while working.
    void CheckNotWorking(const char* Operation) const;
    // Starts the task at NextIndex, if one remains.
    void StartNextTask();
    // The run's end: the final end event, then AllDone.
    void FinishRun();
    int32_t IndexOfTask(const TCustomFFmpeg* Task) const;
    std::shared_ptr<TFFmpeg> TaskAt(int32_t TaskIndex) const;
    void ApplyPreviewFlags();
    // Delivers an end event in a helper thread; the final one (TaskIndex -1) first waits until every
    // delivery started before it has returned.
    void DeliverTerminateInHelper(const TTerminateInfo& Info);
    // The body of a helper: waits when Final, delivers, counts the delivery as returned.
    void DeliverTerminate(const TTerminateInfo& Info, bool Final);
    void JoinHelpers();
    // Drops the handlers, lets a delivery in progress complete, stops every run and waits for it.
    // Called again by the base destructor, where it finds nothing left to do.
    void StopForDestruction();
    // A copy of an event, taken under the handler lock.
    template <typename T> T Handler(const T& Event) const {
        std::lock_guard Guard(FHandlerLock);
        return Event;
    }
    template <typename T> void SetHandler(T& Event, T Value) {
        std::lock_guard Guard(FHandlerLock);
        Event = std::move(Value);
    }

    // Published settings (TFFEncoder's properties).
    std::atomic<bool> FPreview{false};
    std::atomic<bool> FPreviewBitmap{false};
    TPreviewWindowFactory FPreviewWindowFactory; // none: no preview window
    std::atomic<int32_t> FProgressInterval{500};
    std::atomic<TThreadPriority> FThreadPriority{tpNormal};
    std::atomic<bool> FTriggerEventInMainThread{true};
    TAudioHookEvent FOnAudioHook;
    TBeforeFindStreamInfoEvent FOnBeforeFindStreamInfo;
    TPreviewBitmapEvent FOnPreviewBitmap;
    TProgressEvent FOnProgress;
    TTerminateEvent FOnTerminate;
    TVideoHookEvent FOnVideoInputHook;
    TVideoHookEvent FOnVideoOutputHook;
    mutable std::mutex FHandlerLock;

private:
    std::string FLastErrorMessage;
    TFFDecoder FDecoder;

    // The task list and the run state; never held while an event is delivered or a task started.
    mutable std::recursive_mutex FRunLock;
    std::vector<std::shared_ptr<TFFmpeg>> FTasks;
    std::atomic<bool> FWorking{false};
    std::atomic<bool> FThreaded{false};
    std::atomic<bool> FPaused{false};
    std::atomic<bool> FAllDone{false};
    bool FFinishing = false; // the final end event was started
    int32_t FFinishedCount = 0;
    int32_t FNextIndex = 0;
    std::atomic<int32_t> FRemaining{0};

    // The event locks and records.
    std::mutex FAudioHookLock;
    std::mutex FPreviewLock;
    std::mutex FProgressLock;
    std::mutex FTerminateLock;
    std::mutex FVideoHookLock;
    TProgressInfo FProgressInfo;
    TTerminateInfo FTerminateInfo;
    TPreviewInfo FPreviewInfo;
    THookInfo FHookInfo;

    // The short-lived threads that deliver end events of threaded runs, and the deliveries not yet
    // returned.
    struct TDoTerminateThread {
        std::thread Thread;
        std::shared_ptr<std::atomic<bool>> Done;
    };
    std::mutex FHelperLock;
    std::condition_variable FDeliveriesChanged;
    std::vector<TDoTerminateThread> FHelpers;
    int32_t FPendingDeliveries = 0;
};

// The encoder with its published properties.
class TFFEncoder : public TCustomEncoder {
public:
    TFFEncoder() = default;
    // The runs stop before the base part is destroyed: a worker reports through this object's
    // virtual functions until its run has stopped.
    ~TFFEncoder() override { StopForDestruction(); }

    bool Preview() const { return FPreview; }
    // Applies to every existing task at once.
    void SetPreview(bool Value);
    bool PreviewBitmap() const { return FPreviewBitmap; }
    void SetPreviewBitmap(bool Value);
    // Makes the preview window of a task (Preview shows frames there); tasks added later take it. The
    // window application gives its own; without one, Preview shows nothing.
    const TPreviewWindowFactory& PreviewWindowFactory() const { return FPreviewWindowFactory; }
    void SetPreviewWindowFactory(TPreviewWindowFactory Value) { FPreviewWindowFactory = std::move(Value); }
    int32_t ProgressInterval() const { return FProgressInterval; }
    // Milliseconds; any value of 100 or less is stored as 100.
    void SetProgressInterval(int32_t Value) { FProgressInterval = Value <= 100 ? 100 : Value; }
    TThreadPriority ThreadPriority() const { return FThreadPriority; }
    void SetThreadPriority(TThreadPriority Value) { FThreadPriority = Value; }
    bool TriggerEventInMainThread() const { return FTriggerEventInMainThread; }
    void SetTriggerEventInMainThread(bool Value) { FTriggerEventInMainThread = Value; }

    void SetOnAudioHook(TAudioHookEvent Value) { SetHandler(FOnAudioHook, std::move(Value)); }
    void SetOnBeforeFindStreamInfo(TBeforeFindStreamInfoEvent Value) {
        SetHandler(FOnBeforeFindStreamInfo, std::move(Value));
    }
    void SetOnPreviewBitmap(TPreviewBitmapEvent Value) { SetHandler(FOnPreviewBitmap, std::move(Value)); }
    void SetOnProgress(TProgressEvent Value) { SetHandler(FOnProgress, std::move(Value)); }
    void SetOnTerminate(TTerminateEvent Value) { SetHandler(FOnTerminate, std::move(Value)); }
    void SetOnVideoInputHook(TVideoHookEvent Value) { SetHandler(FOnVideoInputHook, std::move(Value)); }
    void SetOnVideoOutputHook(TVideoHookEvent Value) { SetHandler(FOnVideoOutputHook, std::move(Value)); }
};
