#pragma once

// Priorities of worker threads on Linux: a nice value per thread, and the idle scheduling class for
// tpIdle.

// Priority of a worker thread.
enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

// The nice value a priority stands for (tpIdle: the lowest, 19, besides the idle class).
int NiceValueOf(TThreadPriority Priority);

// Gives the calling thread the priority. A priority the process may not take (a nice value below
// what its limits allow) is logged once per priority at llInfo; the thread then keeps the priority it
// has. True when the priority was applied.
bool SetCurrentThreadPriority(TThreadPriority Priority);

// "tpIdle", "tpLowest", ...
const char* ThreadPriorityName(TThreadPriority Priority);
