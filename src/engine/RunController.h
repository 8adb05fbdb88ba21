#pragma once

// The control of one engine's run: its state (running, stop requested, finished, terminated, the
// error that ended a step), the worker thread of a threaded run, the pause gate the loop passes, and
// the delivery of the end, exactly once, also for a task that never ran. What a run does and what
// the end delivers belong to the engine, which hands them in as callbacks.

#include "engine/EngineSync.h"
#include "engine/RunThreads.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class TRunController {
public:
    struct TCallbacks {
        std::function<void()> Run;                            // the whole run, in the caller's thread
        std::function<void()> EndDelivered;                   // after the end's state is set
        std::function<void(const std::string&)> LogException; // an error that ended a step
    };
    explicit TRunController(TCallbacks Callbacks) : FCallbacks(std::move(Callbacks)) {}
    ~TRunController() { JoinThreads(); }
    TRunController(const TRunController&) = delete;
    TRunController& operator=(const TRunController&) = delete;

    bool Running() const { return FRunning; }
    bool StopRequested() const { return FStopRequested; }
    bool Finished() const { return FFinished; }
    bool Terminated() const { return FTerminated; }
    bool HadException() const { return FHadException; }
    std::string ExceptionMessage() const;
    TConvertThread* Worker() const;

    // False when a run is under way or the end was delivered (or is being delivered).
    bool CanStart() const;
    // Marks the run as started: running, no stop asked, neither finished nor terminated.
    void BeginRun();
    // The worker of a threaded run, created suspended; it calls the Run callback when resumed.
    TConvertThread* StartWorker(TThreadPriority Priority);
    // The end of the run: Finished unless a stop was asked.
    void SetFinished(bool Value) { FFinished = Value; }
    // Records the error that ended a step (logged through LogException first).
    void RecordException(const std::string& Message);
    // Delivers the end: clears Running, sets Terminated, forgets the worker, calls EndDelivered.
    void Finish();

    // Asks the run to stop and opens the pause gate; with Wait, returns after the worker has left the
    // run (a main thread keeps its pending events running meanwhile). False when there is no worker.
    bool Stop(bool Wait);
    // The end of a task that does not run: delivered from a separate thread (with Wait: returns after
    // it was delivered). True when the task runs, which the caller then stops.
    bool RequestEnd(bool Wait);
    void Pause();
    void Resume() { FPauseGate.Open(); }
    bool Paused() const { return FPauseGate.IsClosed(); }
    void PassPauseGate() { FPauseGate.Pass(); }
    const TPauseGate& PauseGate() const { return FPauseGate; }
    // Waits for the worker and the end-delivery thread to end.
    void JoinThreads();

private:
    friend class TConvertThread;
    friend class TDoTerminateThread;
    void WorkerBody();    // the worker's body: the run, then the run-done event
    void TerminateBody(); // the end-delivery thread's body
    // Waits for an event; the main thread keeps its pending events running in 20 ms slices.
    static void WaitForEvent(const TManualResetEvent& Event);

    const TCallbacks FCallbacks;
    std::atomic<bool> FRunning{false};
    std::atomic<bool> FStopRequested{false};
    std::atomic<bool> FFinished{false};
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FHadException{false};
    mutable std::mutex FStateLock; // run-state transitions, the worker, the exception message
    std::string FExceptionMessage;
    TConvertThread* FWorker = nullptr;             // the running worker (forgotten at the end)
    std::unique_ptr<TConvertThread> FWorkerThread; // owns the worker's thread until destruction
    std::unique_ptr<TDoTerminateThread> FTerminateThread;
    TManualResetEvent FRunDone{true};
    TManualResetEvent FTerminateDone{true};
    TPauseGate FPauseGate;
};
