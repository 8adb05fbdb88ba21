#pragma once

// Reads one input ahead of the transcode loop on a thread of its own, so that reading the disc and
// demuxing overlap decoding and encoding. The packets wait in a bounded queue in the order the
// demuxer gave them; the loop takes them one by one and sees the same packets and read results it
// would have read itself.

#include "runtime/FFHeaders.h"
#include "runtime/LibraryPtr.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class TPacketReader {
public:
    // What the reader's thread does around its reads, given by the run.
    struct THooks {
        // Called first and last on the reader's thread (the interrupt that aborts a blocking read
        // when the run is stopped is registered and removed there).
        std::function<void()> Enter;
        std::function<void()> Leave;
        // True while the run is paused: the reader reads nothing meanwhile.
        std::function<bool()> Paused;
        // True once the run is asked to stop.
        std::function<bool()> Stopping;
        // Called on the reader's thread with each packet read (the packet dump).
        std::function<void(const AVPacket*)> Read;
        // When set, Next waits in short slices and calls this between them (a run on the main
        // thread serves the hand-overs of other threads meanwhile, the reader's log lines among them).
        std::function<void()> WhileWaiting;
    };
    // By default the queue holds at most this many packets or bytes (a packet larger than the byte
    // limit is still queued alone).
    static constexpr size_t DefaultMaxPackets = 512;
    static constexpr size_t DefaultMaxBytes = 4 << 20;

    TPacketReader(AVFormatContext* Input, THooks Hooks, size_t MaxPackets = DefaultMaxPackets,
                  size_t MaxBytes = DefaultMaxBytes);
    ~TPacketReader(); // stops the thread and waits for it
    TPacketReader(const TPacketReader&) = delete;
    TPacketReader& operator=(const TPacketReader&) = delete;

    // The next packet of the input, moved into Pkt: 0; or the read's negative result: AVERROR(EAGAIN)
    // when the input had nothing at that moment, any other at the input's end or a read error (every
    // later call gives it again). Blocks until the reader has one.
    int Next(AVPacket* Pkt);

private:
    struct TEntry {
        TPacketPtr Packet; // null with a result
        int Result = 0;
    };
    void Body();
    void Push(TEntry Entry);

    AVFormatContext* FInput;
    THooks FHooks;
    size_t FMaxPackets;
    size_t FMaxBytes;
    std::mutex FLock;
    std::condition_variable FChanged;
    std::deque<TEntry> FQueue;
    size_t FBytes = 0;
    bool FEnded = false; // the last entry was a final result
    int FFinalResult = 0;
    bool FQuit = false;
    std::thread FThread;
};
