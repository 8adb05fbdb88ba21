#pragma once

// Synchronisation objects of the engine: manual-reset events and the pause gate that a running
// transcode passes once per packet.

#include "runtime/ManualResetEvent.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

// The gate a worker passes once per packet. While the gate is closed (paused) the worker blocks in
// Pass, so it makes no progress and delivers no events; nothing stops the thread from outside while
// it may hold a lock. Opening the gate releases it.
class TPauseGate {
public:
    TPauseGate() = default;
    TPauseGate(const TPauseGate&) = delete;
    TPauseGate& operator=(const TPauseGate&) = delete;

    void Close();
    void Open();
    bool IsClosed() const;
    // Blocks while the gate is closed.
    void Pass();
    // True while a thread is blocked in Pass.
    bool HasWaiter() const;
    // Waits until a thread is blocked in Pass or the timeout passed; true when one is.
    bool WaitForWaiter(std::chrono::milliseconds Timeout) const;

private:
    mutable std::mutex FLock;
    mutable std::condition_variable FChanged;
    bool FClosed = false;
    int FWaiters = 0;
};
