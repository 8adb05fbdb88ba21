// The interrupt checks of an engine and its I/O timer.

#include "engine/IOWatch.h"
#include "runtime/FFLog.h"
#include "runtime/InterruptCB.h"
#include "runtime/Threads.h"

void TIOWatch::InstallTimeoutInterrupt() {
    InterruptCB().Add(CurrentThreadId(), this, &TimeoutCheck);
}

void TIOWatch::RemoveTimeoutInterrupt() {
    InterruptCB().Remove(CurrentThreadId(), this, &TimeoutCheck);
}

void TIOWatch::InstallStopInterrupt() {
    if (!IsMainThread()) InterruptCB().Add(CurrentThreadId(), this, &StopCheck);
}

void TIOWatch::RemoveStopInterrupt() {
    if (!IsMainThread()) InterruptCB().Remove(CurrentThreadId(), this, &StopCheck);
}

void TIOWatch::ArmTimer() {
    FStartTime = FSources.Now();
}

void TIOWatch::DisarmTimer() {
    FStartTime = INT64_MAX;
}

bool TIOWatch::TimeoutCheck(void* Watch) {
    auto* watch = static_cast<TIOWatch*>(Watch);
    if (!watch || watch->FSources.Timeout <= 0) return false;
    const int64_t start = watch->FStartTime;
    if (start == INT64_MAX) return false; // disarmed
    if (start != 0 && watch->FSources.Now() - start <= int64_t(watch->FSources.Timeout) * 1000) return false;
    LogMessage(watch->FSources.Sender, llInfo,
               start == 0 ? "connecting/reading/writing canceled" : "connecting/reading/writing timeout");
    return true;
}

bool TIOWatch::StopCheck(void* Watch) {
    auto* watch = static_cast<TIOWatch*>(Watch);
    // Reads are cut short, writes are not: an output being written when the stop comes is finished
    // and finalised.
    return watch && watch->FSources.StopRequested() && !watch->Writing;
}
