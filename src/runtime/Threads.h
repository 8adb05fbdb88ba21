#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

// The kernel's id of the calling thread (the number the log window shows and the interrupt registry
// is keyed by).
uint32_t CurrentThreadId();

// True on the thread that runs the application's event loop (or when there is no application object).
bool IsMainThread();

// Runs method on the main thread and waits until it has returned; on the main thread, calls it directly.
void RunInMainThread(const std::function<void()>& method);

// Dispatches the events queued for the calling thread (a main thread waiting for workers calls this
// in short slices so that the workers' hand-overs are served).
void ProcessPendingMessages();

// Takes Lock. On the main thread it keeps serving the pending events until the lock is free, so that
// a worker holding the lock while it waits for the main thread (a log line, an event) can go on.
std::unique_lock<std::mutex> LockServingMessages(std::mutex& Lock);
