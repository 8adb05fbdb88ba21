/*
 * A flag under a mutex plus a condition variable. Set wakes every waiter and Reset only clears the
 * flag. Both waits use a predicate, so a Set made before the wait and spurious wakeups are
 * handled.
 */
#include "runtime/ManualResetEvent.h"

void TManualResetEvent::Set() {
    {
        std::lock_guard Guard(FLock);
        FSignalled = true;
    }
    // Notifying after the lock is released spares woken waiters from blocking on it again.
    FChanged.notify_all();
}

void TManualResetEvent::Reset() {
    std::lock_guard Guard(FLock);
    FSignalled = false;
}

bool TManualResetEvent::IsSet() const {
    std::lock_guard Guard(FLock);
    return FSignalled;
}

void TManualResetEvent::Wait() const {
    std::unique_lock Guard(FLock);
    FChanged.wait(Guard, [this] { return FSignalled; });
}

bool TManualResetEvent::WaitFor(std::chrono::milliseconds Timeout) const {
    std::unique_lock Guard(FLock);
    return FChanged.wait_for(Guard, Timeout, [this] { return FSignalled; });
}
