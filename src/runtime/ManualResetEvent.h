#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

// An event that stays signalled until it is reset; every waiter is released while it is set.
class TManualResetEvent {
public:
    explicit TManualResetEvent(bool Signalled) : FSignalled(Signalled) {}
    TManualResetEvent(const TManualResetEvent&) = delete;
    TManualResetEvent& operator=(const TManualResetEvent&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;
    // Waits without time limit.
    void Wait() const;
    // Waits at most Timeout; true when the event is signalled.
    bool WaitFor(std::chrono::milliseconds Timeout) const;

private:
    mutable std::mutex FLock;
    mutable std::condition_variable FChanged;
    bool FSignalled;
};
