#pragma once

// The threads of a run: the worker of a threaded run and the short-lived thread that delivers the end
// of a task that never ran.

#include "runtime/ThreadPriority.h"

#include <condition_variable>
#include <mutex>
#include <thread>

class TRunController;

// The worker thread of a threaded run. It is created suspended: Resume starts the run.
class TConvertThread {
public:
    TConvertThread(TRunController& Controller, TThreadPriority Priority);
    ~TConvertThread(); // waits for the thread to end (starting it first when it never ran)
    TConvertThread(const TConvertThread&) = delete;
    TConvertThread& operator=(const TConvertThread&) = delete;

    void Resume();
    bool Suspended() const;
    std::thread::id Id() const { return FThread.get_id(); }
    TThreadPriority Priority() const { return FPriority; }

private:
    void Body();

    TRunController& FController;
    const TThreadPriority FPriority;
    mutable std::mutex FLock;
    std::condition_variable FResumed;
    bool FStarted = false;
    std::thread FThread;
};

// A short-lived thread that delivers the end of a task that never ran.
class TDoTerminateThread {
public:
    explicit TDoTerminateThread(TRunController& Controller);
    ~TDoTerminateThread(); // waits for the delivery to end
    TDoTerminateThread(const TDoTerminateThread&) = delete;
    TDoTerminateThread& operator=(const TDoTerminateThread&) = delete;
    std::thread::id Id() const { return FThread.get_id(); }

private:
    std::thread FThread;
};
