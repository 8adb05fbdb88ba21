/*
 * A background thread runs Body, which waits for room in a bounded queue, holds off while paused,
 * reads one packet at a time and queues it with its read result. Next, on the consumer side, takes
 * the entries in order and returns each result. One mutex guards the queue, the byte count, the
 * end state and the quit flag, and one condition variable wakes both sides on every change.
 */
#include "engine/PacketReader.h"

#include "runtime/FFLoad.h"

#include <chrono>

namespace {

// The pause-poll slice, and the wait slice Next uses when WhileWaiting is set.
constexpr auto PollInterval = std::chrono::milliseconds(5);
constexpr auto RetryInterval = std::chrono::milliseconds(10);

} // namespace

// The thread starts in the initializer, so FThread must stay declared after every member Body
// touches.
TPacketReader::TPacketReader(AVFormatContext* Input, THooks Hooks, size_t MaxPackets, size_t MaxBytes)
    : FInput(Input), FHooks(std::move(Hooks)), FMaxPackets(MaxPackets), FMaxBytes(MaxBytes),
      FThread([this] { Body(); }) {}

TPacketReader::~TPacketReader() {
    {
        std::lock_guard guard(FLock);
        // Set under the lock so Body's wait predicate sees it; the join below waits for any read
        // in progress to return.
        FQuit = true;
    }
    FChanged.notify_all();
    if (FThread.joinable()) FThread.join();
}

void TPacketReader::Push(TEntry Entry) {
    {
        std::lock_guard guard(FLock);
        // Result entries add no bytes. Room is checked as FBytes < FMaxBytes before a read, so one
        // large packet can push the total past the limit.
        if (Entry.Packet) FBytes += static_cast<size_t>(Entry.Packet->size);
        FQueue.push_back(std::move(Entry));
    }
    FChanged.notify_all();
}

void TPacketReader::Body() {
    if (FHooks.Enter) FHooks.Enter();
    auto quitting = [this] {
        std::lock_guard guard(FLock);
        return FQuit;
    };
    for (;;) {
        {
            // Room in the queue.
            std::unique_lock guard(FLock);
            FChanged.wait(guard,
                          [this] { return FQuit || (FQueue.size() < FMaxPackets && FBytes < FMaxBytes); });
            if (FQuit) break;
        }
        // A paused run reads nothing.
        while (FHooks.Paused && FHooks.Paused() && !(FHooks.Stopping && FHooks.Stopping()) && !quitting())
            std::this_thread::sleep_for(PollInterval);
        if (quitting()) break;

        TPacketPtr pkt(FF.av_packet_alloc());
        if (!pkt) {
            // Queued as a final result, so Next ends instead of blocking forever.
            Push({nullptr, AVERROR(ENOMEM)});
            break;
        }
        const int ret = FF.av_read_frame(FInput, pkt.get());
        if (ret == AVERROR(EAGAIN)) {
            // Not final: Next sets no end for EAGAIN, and the thread reads again after the sleep.
            Push({nullptr, ret});
            std::this_thread::sleep_for(RetryInterval);
            continue;
        }
        if (ret < 0) {
            Push({nullptr, ret});
            break;
        }
        if (FHooks.Read) FHooks.Read(pkt.get());
        Push({std::move(pkt), 0});
    }
    if (FHooks.Leave) FHooks.Leave();
}

int TPacketReader::Next(AVPacket* Pkt) {
    std::unique_lock guard(FLock);
    auto ready = [this] { return !FQueue.empty() || FEnded; };
    if (FHooks.WhileWaiting) {
        while (!ready()) {
            if (FChanged.wait_for(guard, PollInterval, ready)) break;
            guard.unlock();
            FHooks.WhileWaiting();
            guard.lock();
        }
    } else {
        FChanged.wait(guard, ready);
    }
    // Empty only after the end: the stored final result is returned again.
    if (FQueue.empty()) return FFinalResult;
    TEntry entry = std::move(FQueue.front());
    FQueue.pop_front();
    int result = entry.Result;
    if (entry.Packet) {
        // Taken before the move, which leaves the entry's packet empty.
        FBytes -= static_cast<size_t>(entry.Packet->size);
        FF.av_packet_move_ref(Pkt, entry.Packet.get());
    } else if (result != AVERROR(EAGAIN)) {
        FEnded = true;
        FFinalResult = result;
    }
    guard.unlock();
    // Wakes a Body waiting for room.
    FChanged.notify_all();
    return result;
}
