// The life of a run: start, the worker and end-delivery threads, the run itself, its end, stop,
// pause and resume, and the interrupt checks.

#include "encoder/ThreadPriority.h"
#include "engine/FFmpeg.h"
#include "runtime/FFLog.h"
#include "runtime/InterruptCB.h"
#include "runtime/Threads.h"

#include <chrono>

// --- threads ---

TConvertThread::TConvertThread(TCustomFFmpeg& Engine, TThreadPriority Priority)
    : FEngine(Engine), FPriority(Priority), FThread([this] { Body(); }) {}

TConvertThread::~TConvertThread() {
    if (!FThread.joinable()) return;
    if (FThread.get_id() == std::this_thread::get_id()) {
        FThread.detach();
        return;
    }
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
        FResumed.wait(Guard, [this] { return FStarted; });
    }
    SetCurrentThreadPriority(FPriority);
    FEngine.ThreadBody();
}

TDoTerminateThread::TDoTerminateThread(TCustomFFmpeg& Engine)
    : FThread([&Engine] { Engine.TerminateThreadBody(); }) {}

TDoTerminateThread::~TDoTerminateThread() {
    if (!FThread.joinable()) return;
    if (FThread.get_id() == std::this_thread::get_id())
        FThread.detach();
    else
        FThread.join();
}

void TCustomFFmpeg::ThreadBody() {
    try {
        Run();
    } catch (...) {
        // Run guards each of its steps; nothing may leave the thread.
    }
    FRunDone.Set();
}

void TCustomFFmpeg::TerminateThreadBody() {
    try {
        Finish();
    } catch (const std::exception& e) {
        RecordException(e.what());
    } catch (...) {
    }
    FTerminateDone.Set();
}

// --- start, run, end ---

void TCustomFFmpeg::FailStart(const std::string& Message) {
    RecordException(Message);
    Finish();
}

TConvertThread* TCustomFFmpeg::Start(bool Threaded, TThreadPriority Priority) {
    {
        std::lock_guard Guard(FStateLock);
        if (FRunning || FTerminated || FTerminateThread) return nullptr;
    }
    if (FOutputFileCount == 0) {
        CloseAll();
        FailStart("At least one output file must be specified");
        return nullptr;
    }
    if (FInputFileCount == 0) {
        CloseAll();
        FailStart("At least one input file must be specified");
        return nullptr;
    }
    {
        std::lock_guard Guard(FStateLock);
        FRunning = true;
        FStopRequested = false;
        FFinished = false;
        FTerminated = false;
    }
    if (!Threaded) {
        Run();
        return nullptr;
    }
    // Reset here, not in the worker: a Stop(true) right after the start must wait for this run.
    FRunDone.Reset();
    FWorkerThread = std::make_unique<TConvertThread>(*this, Priority);
    std::lock_guard Guard(FStateLock);
    FWorker = FWorkerThread.get();
    return FWorker;
}

void TCustomFFmpeg::RecordException(const std::string& Message) {
    LogMessage(this, llQuiet, Message);
    std::lock_guard Guard(FStateLock);
    FHadException = true;
    FExceptionMessage = Message;
}

void TCustomFFmpeg::Run() {
    FFinished = false;
    auto guarded = [this](auto&& step) {
        try {
            step();
        } catch (const std::exception& e) {
            RecordException(e.what());
        } catch (...) {
            RecordException("Unknown error");
        }
    };
    guarded([this] {
        Transcode();
        FFinished = !FStopRequested;
    });
    guarded([this] { CloseOpenedCodecs(); });
    guarded([this] { CloseAll(); });
    guarded([this] { Finish(); });
}

void TCustomFFmpeg::Finish() {
    {
        std::lock_guard Guard(FStateLock);
        FRunning = false;
        FTerminated = true;
        FWorker = nullptr;
    }
    if (TerminateEntry) TerminateEntry(this);
}

// --- stop, pause, resume ---

void TCustomFFmpeg::WaitForEvent(const TManualResetEvent& Event) {
    if (IsMainThread()) {
        while (!Event.WaitFor(std::chrono::milliseconds(20)))
            ProcessPendingMessages();
    } else {
        Event.Wait();
    }
}

void TCustomFFmpeg::Stop(bool Wait) {
    FStopRequested = true;
    TConvertThread* worker = Worker();
    if (!worker) {
        FIOStartTime = 0; // the next interrupt check reports a cancel
        return;
    }
    worker->Resume();
    FPauseGate.Open();
    if (Wait && worker->Id() != std::this_thread::get_id()) WaitForEvent(FRunDone);
}

void TCustomFFmpeg::RequestEnd(bool Wait) {
    bool running = false;
    bool delivering = false;
    {
        std::lock_guard Guard(FStateLock);
        if (FRunning) {
            running = true;
        } else if (!FTerminated && !FTerminateThread) {
            FTerminateDone.Reset();
            FTerminateThread = std::make_unique<TDoTerminateThread>(*this);
            delivering = true;
        } else {
            delivering = FTerminateThread != nullptr && FTerminateThread->Id() != std::this_thread::get_id();
        }
    }
    if (running)
        Stop(Wait);
    else if (delivering && Wait)
        WaitForEvent(FTerminateDone);
}

void TCustomFFmpeg::Pause() {
    if (Worker() && FRunning) FPauseGate.Close();
}

void TCustomFFmpeg::Resume() {
    FPauseGate.Open();
}

// --- interrupt checks ---

void TCustomFFmpeg::InstallTimeoutInterrupt() {
    InterruptCB().Add(CurrentThreadId(), this, &IOTimeoutCheck);
}

void TCustomFFmpeg::RemoveTimeoutInterrupt() {
    InterruptCB().Remove(CurrentThreadId(), this, &IOTimeoutCheck);
}

void TCustomFFmpeg::InstallStopInterrupt() {
    if (!IsMainThread()) InterruptCB().Add(CurrentThreadId(), this, &StopCheck);
}

void TCustomFFmpeg::RemoveStopInterrupt() {
    if (!IsMainThread()) InterruptCB().Remove(CurrentThreadId(), this, &StopCheck);
}

void TCustomFFmpeg::ArmIOTimer() {
    FIOStartTime = Now();
}

void TCustomFFmpeg::DisarmIOTimer() {
    FIOStartTime = INT64_MAX;
}

bool TCustomFFmpeg::IOTimeoutCheck(void* Sender) {
    auto* engine = static_cast<TCustomFFmpeg*>(Sender);
    if (!engine || engine->IOTimeout <= 0) return false;
    const int64_t start = engine->FIOStartTime;
    if (start == INT64_MAX) return false; // disarmed
    if (start != 0 && Now() - start <= int64_t(engine->IOTimeout) * 1000) return false;
    LogMessage(engine, llInfo,
               start == 0 ? "connecting/reading/writing canceled" : "connecting/reading/writing timeout");
    return true;
}

bool TCustomFFmpeg::StopCheck(void* Sender) {
    auto* engine = static_cast<TCustomFFmpeg*>(Sender);
    // Reads are cut short, writes are not: an output being written when the stop comes is finished
    // and finalised.
    return engine && engine->FStopRequested && !engine->FWriting;
}
