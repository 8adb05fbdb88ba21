// The player's event ring and the event thread that delivers position and state events.

#include "player/FFPlay.h"
#include "player/PlayerInternal.h"
#include "runtime/Threads.h"

using namespace player;

// The handlers are the owner's, set on its thread: only the delivery looks at them (on the main
// thread unless TriggerEventInMainThread is off), never the player's threads that post the events.
void TCustomPlayer::SetState(TPlayState state) {
    currentState_ = state;
    PostEvent({2, static_cast<int32_t>(state), 0});
}

// Consecutive position events collapse into the last one; state events are all kept, in order, so
// that a handler sees every change (the oldest entry goes when the ring is full).
void TCustomPlayer::PostEvent(const TPlayerEvent& event) {
    {
        std::lock_guard guard(ringLock_);
        const int newest = (ringWrite_ + ring_.size() - 1) % ring_.size();
        if (ringRead_ != ringWrite_ && event.Kind == 1 && ring_[newest].Kind == 1) {
            ring_[newest] = event;
        } else {
            ringWrite_ = (ringWrite_ + 1) % ring_.size();
            if (ringWrite_ == ringRead_) ringRead_ = (ringRead_ + 1) % ring_.size();
            ring_[(ringWrite_ + ring_.size() - 1) % ring_.size()] = event;
        }
    }
    ringNotEmpty_.Set();
}

bool TCustomPlayer::TakeEvent(TPlayerEvent& event) {
    std::lock_guard guard(ringLock_);
    if (ringRead_ == ringWrite_) {
        event = TPlayerEvent();
        return false;
    }
    event = ring_[ringRead_];
    ringRead_ = (ringRead_ + 1) % ring_.size();
    if (ringRead_ == ringWrite_) ringNotEmpty_.Reset();
    return true;
}

void TCustomPlayer::Deliver(const std::function<void()>& call) {
    if (triggerEventInMainThread_)
        RunInMainThread(call);
    else
        call();
}

void TCustomPlayer::StartEventThread() {
    StopEventThread();
    eventThreadTerminated_ = false;
    runningEventThread_ = true;
    eventThread_ = std::thread(&TCustomPlayer::EventThreadRun, this);
}

// Lets a running event thread deliver what is queued (it ends after psStop), then ends it.
void TCustomPlayer::StopEventThread() {
    if (!eventThread_.joinable()) return;
    const int64_t deadline = NowMicroseconds() + 2000000;
    while (runningEventThread_ && ringNotEmpty_.IsSet() && NowMicroseconds() < deadline) {
        if (IsMainThread()) ProcessPendingMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    eventThreadTerminated_ = true;
    ringNotEmpty_.Set();
    // The thread may be handing an event to the main thread: keep serving while it ends.
    while (runningEventThread_)
        if (IsMainThread())
            ProcessPendingMessages();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    eventThread_.join();
    {
        std::lock_guard guard(ringLock_);
        ringRead_ = ringWrite_ = 0;
    }
    ringNotEmpty_.Reset();
}

void TCustomPlayer::EventThreadRun() {
    TThreadCount count(runningThreads_);
    while (!eventThreadTerminated_) {
        TPlayerEvent event;
        if (TakeEvent(event)) {
            if (event.Kind == 1) {
                deliveredPosition_ = event.Position;
                Deliver([this] {
                    if (OnPosition) OnPosition(this, deliveredPosition_);
                });
            } else if (event.Kind == 2) {
                deliveredState_ = static_cast<TPlayState>(event.State);
                if (deliveredState_ == psStop) RunInMainThread([this] { HostActive(false); });
                Deliver([this] {
                    if (OnState) OnState(this, deliveredState_);
                });
                if (deliveredState_ == psStop) break;
            }
        }
        while (!eventThreadTerminated_ && !ringNotEmpty_.WaitFor(std::chrono::milliseconds(100))) {
        }
    }
    runningEventThread_ = false;
}
