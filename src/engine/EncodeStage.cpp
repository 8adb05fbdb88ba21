#include "engine/EncodeStage.h"

#include <chrono>

namespace {

// How often a waiting thread looks at the run's pause and stop state (and a main-thread run at its
// pending hand-overs).
constexpr auto PollInterval = std::chrono::milliseconds(5);

} // namespace

TEncodeStage::TEncodeStage(THooks Hooks, size_t Depth)
    : FHooks(std::move(Hooks)), FDepth(Depth > 0 ? Depth : 1), FThread([this] { Body(); }) {}

TEncodeStage::~TEncodeStage() {
    End();
}

void TEncodeStage::Body() {
    auto stopping = [this] { return FHooks.Stopping && FHooks.Stopping(); };
    auto paused = [this] { return FHooks.Paused && FHooks.Paused(); };
    std::unique_lock guard(FLock);
    for (;;) {
        FChanged.wait(guard, [this] { return FQuit || !FQueue.empty(); });
        // A paused run encodes nothing: the stage waits with the run.
        while (!FQuit && paused() && !stopping()) {
            guard.unlock();
            std::this_thread::sleep_for(PollInterval);
            guard.lock();
        }
        if (FQuit) break;
        if (stopping()) {
            // A stopped run does not wait for the pictures still queued.
            FQueue.clear();
            break;
        }
        if (FQueue.empty()) continue;
        TJob job = std::move(FQueue.front());
        FQueue.pop_front();
        FBusy = true;
        guard.unlock();
        FChanged.notify_all(); // room in the queue
        std::exception_ptr failure;
        try {
            FHooks.Encode(job);
        } catch (...) {
            failure = std::current_exception();
        }
        job.Frame.reset();
        guard.lock();
        FBusy = false;
        ++FDone;
        FChanged.notify_all(); // a drain may be waiting for this job
        if (failure) {
            FFailure = failure;
            FQueue.clear();
            break;
        }
    }
    FBusy = false;
    FQuit = true; // nothing is taken any more
    guard.unlock();
    FChanged.notify_all();
}

void TEncodeStage::WaitForStage(std::unique_lock<std::mutex>& Lock) {
    if (FHooks.Paused && FHooks.Paused() && FHooks.PassGate) {
        // The stage takes nothing while the run is paused: the run thread waits at the run's gate.
        Lock.unlock();
        FHooks.PassGate();
        Lock.lock();
        return;
    }
    // In slices: a stop or a pause is seen within one.
    FChanged.wait_for(Lock, PollInterval);
    if (FHooks.WhileWaiting) {
        Lock.unlock();
        FHooks.WhileWaiting();
        Lock.lock();
    }
}

void TEncodeStage::Submit(TJob Job) {
    std::unique_lock guard(FLock);
    for (;;) {
        if (FFailure) std::rethrow_exception(FFailure);
        if (FQuit || (FHooks.Stopping && FHooks.Stopping())) return; // dropped
        if (FQueue.size() < FDepth) break;
        WaitForStage(guard);
    }
    FQueue.push_back(std::move(Job));
    guard.unlock();
    FChanged.notify_all();
}

void TEncodeStage::Drain() {
    std::unique_lock guard(FLock);
    for (;;) {
        if (FFailure) std::rethrow_exception(FFailure);
        if (FQuit || (FHooks.Stopping && FHooks.Stopping())) return;
        if (FQueue.empty() && !FBusy) return;
        WaitForStage(guard);
    }
}

void TEncodeStage::End() {
    std::deque<TJob> dropped;
    {
        std::unique_lock guard(FLock);
        FQuit = true;
        dropped.swap(FQueue);
        FChanged.notify_all();
        // The job under way finishes first. A main-thread run serves the stage's hand-overs
        // meanwhile (its log lines wait for them).
        while (FBusy) {
            FChanged.wait_for(guard, PollInterval);
            if (FHooks.WhileWaiting) {
                guard.unlock();
                FHooks.WhileWaiting();
                guard.lock();
            }
        }
    }
    if (FThread.joinable()) FThread.join();
}

void TEncodeStage::RaiseFailure() const {
    std::lock_guard guard(FLock);
    if (FFailure) std::rethrow_exception(FFailure);
}

size_t TEncodeStage::Done() const {
    std::lock_guard guard(FLock);
    return FDone;
}

bool TEncodeStage::Encoding() const {
    std::lock_guard guard(FLock);
    return FBusy;
}

size_t TEncodeStage::Queued() const {
    std::lock_guard guard(FLock);
    size_t pictures = 0;
    for (const TJob& job : FQueue)
        if (job.Frame) ++pictures;
    return pictures;
}
