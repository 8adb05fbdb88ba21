#pragma once

// The clock of an engine's run times, report intervals, rate emulation, I/O timer and preview
// interval: the steady clock, so that a change of the wall clock while a task runs moves none of them.

#include <chrono>
#include <cstdint>

// Microseconds of the steady clock.
inline int64_t EngineNow() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
