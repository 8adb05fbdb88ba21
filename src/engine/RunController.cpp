// The run controller: the worker and end-delivery threads, the run state, stop, pause and the end.

#include "engine/RunController.h"
#include "runtime/ThreadPriority.h"
#include "runtime/Threads.h"

#include <chrono>
#include <thread>

// --- threads ---

TConvertThread::TConvertThread(TRunController& Controller, TThreadPriority Priority)
    : FController(Controller), FPriority(Priority), FThread([this] { Body(); }) {}

TConvertThread::~TConvertThread() {
    if (!FThread.joinable()) return;
    // Joining from the worker itself would never return, so the thread is detached instead.
    if (FThread.get_id() == std::this_thread::get_id()) {
        FThread.detach();
        return;
    }
    // A worker that was never resumed would wait forever; resuming it lets it run its body and
    // end.
    Resume();
    FThread.join();
}

void TConvertThread::Resume() {
    {
        std::lock_guard Guard(FLock);
        FStarted = true;
    }
    FResumed.notify_all();
}

bool TConvertThread::Suspended() const {
    std::lock_guard Guard(FLock);
    return !FStarted;
}

void TConvertThread::Body() {
    {
        std::unique_lock Guard(FLock);
        // Created suspended: nothing runs until Resume sets FStarted.
        FResumed.wait(Guard, [this] { return FStarted; });
    }
    SetCurrentThreadPriority(FPriority);
    FController.WorkerBody();
}

TDoTerminateThread::TDoTerminateThread(TRunController& Controller)
    : FThread([&Controller] { Controller.TerminateBody(); }) {}

TDoTerminateThread::~TDoTerminateThread() {
    if (!FThread.joinable()) return;
    if (FThread.get_id() == std::this_thread::get_id())
        FThread.detach();
    else
        FThread.join();
}

void TRunController::WorkerBody() {
    try {
        FCallbacks.Run();
    } catch (...) {
        // The run guards each of its steps; nothing may leave the thread.
    }
    // Set whether Run returned or threw, so a Stop(true) waiting on it always returns.
    FRunDone.Set();
}

void TRunController::TerminateBody() {
    try {
        Finish();
    } catch (const std::exception& e) {
        RecordException(e.what());
    } catch (...) {
    }
    // Set even when Finish threw, so RequestEnd(true) never waits forever.
    FTerminateDone.Set();
}

void TRunController::JoinThreads() {
    FWorkerThread.reset();
    FTerminateThread.reset();
}

// --- state ---

std::string TRunController::ExceptionMessage() const {
    std::lock_guard Guard(FStateLock);
    return FExceptionMessage;
}

TConvertThread* TRunController::Worker() const {
    std::lock_guard Guard(FStateLock);
    return FWorker;
}

bool TRunController::CanStart() const {
    std::lock_guard Guard(FStateLock);
    // A delivery thread that exists means the end is being or was delivered.
    return !FRunning && !FTerminated && !FTerminateThread;
}

void TRunController::BeginRun() {
    std::lock_guard Guard(FStateLock);
    FRunning = true;
    FStopRequested = false;
    FFinished = false;
    FTerminated = false;
}

TConvertThread* TRunController::StartWorker(TThreadPriority Priority) {
    // Reset here, not in the worker: a Stop(true) right after the start must wait for this run.
    FRunDone.Reset();
    FWorkerThread = std::make_unique<TConvertThread>(*this, Priority);
    std::lock_guard Guard(FStateLock);
    FWorker = FWorkerThread.get();
    return FWorker;
}

void TRunController::RecordException(const std::string& Message) {
    FCallbacks.LogException(Message);
    std::lock_guard Guard(FStateLock);
    FHadException = true;
    FExceptionMessage = Message;
}

void TRunController::Finish() {
    {
        std::lock_guard Guard(FStateLock);
        FRunning = false;
        FTerminated = true;
        FWorker = nullptr;
    }
    // Called after the state change, so the callback sees Running false and Terminated true.
    FCallbacks.EndDelivered();
}

// --- stop, pause ---

void TRunController::WaitForEvent(const TManualResetEvent& Event) {
    if (IsMainThread()) {
        // The main thread keeps handling its pending messages meanwhile, so work handed to it can
        // proceed.
        while (!Event.WaitFor(std::chrono::milliseconds(20)))
            ProcessPendingMessages();
    } else {
        Event.Wait();
    }
}

bool TRunController::Stop(bool Wait) {
    // Set even without a worker, so a run in the caller's own thread still sees it.
    FStopRequested = true;
    TConvertThread* worker = Worker();
    if (!worker) return false;
    // Starts a suspended worker and frees a paused loop, so the run reaches its stop check.
    worker->Resume();
    FPauseGate.Open();
    // The worker stopping itself does not wait for its own end.
    if (Wait && worker->Id() != std::this_thread::get_id()) WaitForEvent(FRunDone);
    return true;
}

bool TRunController::RequestEnd(bool Wait) {
    bool delivering = false;
    {
        std::lock_guard Guard(FStateLock);
        if (FRunning) return true;
        if (!FTerminated && !FTerminateThread) {
            // Reset before the thread starts, so a waiter cannot see the set state of an earlier
            // delivery.
            FTerminateDone.Reset();
            FTerminateThread = std::make_unique<TDoTerminateThread>(*this);
            delivering = true;
        } else {
            // A later request waits only for a delivery thread that exists and is not the current
            // thread.
            delivering = FTerminateThread != nullptr && FTerminateThread->Id() != std::this_thread::get_id();
        }
    }
    if (delivering && Wait) WaitForEvent(FTerminateDone);
    return false;
}

void TRunController::Pause() {
    // Only a threaded run that is running is paused; its loop blocks at the gate.
    if (Worker() && FRunning) FPauseGate.Close();
}
