#pragma once

// Helpers shared by the player's source files.

#include "runtime/FFLoad.h"
#include "runtime/FFLog.h"
#include "runtime/StrFormat.h"

#include <atomic>

namespace player {

using runtime::StrFormat;

// The wall clock in microseconds and in seconds.
inline int64_t NowMicroseconds() {
    return FF.av_gettime_relative();
}
inline double NowSeconds() {
    return static_cast<double>(FF.av_gettime_relative()) / 1000000.0;
}

// Counts a running thread of the player for its lifetime.
class TThreadCount {
public:
    explicit TThreadCount(std::atomic<int>& count) : count_(count) { ++count_; }
    ~TThreadCount() { --count_; }
    TThreadCount(const TThreadCount&) = delete;
    TThreadCount& operator=(const TThreadCount&) = delete;

private:
    std::atomic<int>& count_;
};

// The offsets of the player's SDL events from its user event base.
enum TPlayerSDLEvent : int { evAllocate = 0, evRefresh = 1, evQuit = 2, evRelayout = 3 };

} // namespace player
