// The life of a run as the engine sees it: start, the run itself, stop and end requests (the threads,
// the run state and the pause gate are the run controller's), and the interrupt checks.

#include "engine/FFmpeg.h"
#include "runtime/FFLog.h"
#include "runtime/InterruptCB.h"
#include "runtime/Threads.h"

#include <chrono>

// --- start, run, end ---

void TCustomFFmpeg::FailStart(const std::string& Message) {
    RecordException(Message);
    Finish();
}

TConvertThread* TCustomFFmpeg::Start(bool Threaded, TThreadPriority Priority) {
    if (!FRun.CanStart()) return nullptr;
    if (FFiles.OutputCount == 0) {
        CloseAll();
        FailStart("At least one output file must be specified");
        return nullptr;
    }
    if (FFiles.InputCount == 0) {
        CloseAll();
        FailStart("At least one input file must be specified");
        return nullptr;
    }
    FRun.BeginRun();
    if (!Threaded) {
        Run();
        return nullptr;
    }
    return FRun.StartWorker(Priority);
}

void TCustomFFmpeg::Run() {
    FRun.SetFinished(false);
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
        FRun.SetFinished(!StopRequested());
    });
    guarded([this] { CloseOpenedCodecs(); });
    guarded([this] { CloseAll(); });
    guarded([this] { Finish(); });
}

// --- stop, pause, resume ---

void TCustomFFmpeg::Stop(bool Wait) {
    if (!FRun.Stop(Wait)) FIOStartTime = 0; // no worker: the next interrupt check reports a cancel
}

void TCustomFFmpeg::RequestEnd(bool Wait) {
    if (FRun.RequestEnd(Wait)) Stop(Wait);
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
    return engine && engine->StopRequested() && !engine->FWriting;
}
