#pragma once

// The interrupt checks of one engine, which the libraries' blocking calls ask through the interrupt
// callback of their thread: while files are opened or probed, a timeout of the I/O timer or a cancel
// by a stop; during a run in another thread than the main thread, a stop request.

#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>

// What the checks take from the engine that owns them.
struct TIOWatchSources {
    const void* Sender;                  // the engine: the sender of the checks' log lines
    const int32_t& Timeout;              // milliseconds; 0 or less: no timeout
    std::function<bool()> StopRequested; // the engine's run was asked to stop
    int64_t (*Now)();                    // microseconds of a steady clock
};

class TIOWatch {
public:
    explicit TIOWatch(TIOWatchSources Sources) : FSources(std::move(Sources)) {}
    TIOWatch(const TIOWatch&) = delete;
    TIOWatch& operator=(const TIOWatch&) = delete;

    // The timeout check on the calling thread (while files are opened or probed).
    void InstallTimeoutInterrupt();
    void RemoveTimeoutInterrupt();
    // The stop check on the calling thread, unless it is the main thread.
    void InstallStopInterrupt();
    void RemoveStopInterrupt();
    void ArmTimer();    // before a blocking open, probe, seek or output open
    void DisarmTimer(); // after it
    // A stop without a worker thread: the next timeout check reports a cancel.
    void Cancel() { FStartTime = 0; }
    // When the timer was armed (INT64_MAX: disarmed; 0: cancelled).
    int64_t StartTime() const { return FStartTime; }

    // The run writes its outputs (a stop does not interrupt that).
    std::atomic<bool> Writing{false};

private:
    static bool TimeoutCheck(void* Watch);
    static bool StopCheck(void* Watch);

    TIOWatchSources FSources;
    std::atomic<int64_t> FStartTime{INT64_MAX};
};
