/*
 * Implements the pause gate: one mutex guards the closed flag and the waiter count, and one
 * condition variable wakes both Pass and WaitForWaiter.
 */
#include "engine/EngineSync.h"

void TPauseGate::Close() {
    std::lock_guard Guard(FLock);
    FClosed = true;
}

void TPauseGate::Open() {
    {
        std::lock_guard Guard(FLock);
        FClosed = false;
    }
    FChanged.notify_all();
}

bool TPauseGate::IsClosed() const {
    std::lock_guard Guard(FLock);
    return FClosed;
}

void TPauseGate::Pass() {
    std::unique_lock Guard(FLock);
    if (!FClosed) return;
    ++FWaiters;
    // This wakes a thread in WaitForWaiter, so a pauser learns the worker now blocks; Open's
    // notify later ends the wait below.
    FChanged.notify_all();
    FChanged.wait(Guard, [this] { return !FClosed; });
    --FWaiters;
}

bool TPauseGate::HasWaiter() const {
    std::lock_guard Guard(FLock);
    return FWaiters > 0;
}

bool TPauseGate::WaitForWaiter(std::chrono::milliseconds Timeout) const {
    std::unique_lock Guard(FLock);
    return FChanged.wait_for(Guard, Timeout, [this] { return FWaiters > 0; });
}
