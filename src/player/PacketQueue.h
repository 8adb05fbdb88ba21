#pragma once

// A queue of media packets between the read thread and a decoder. Every queued packet owns its data;
// the flush packet (FlushPacket()) is queued by identity and tells the decoder to drop its state.

#include "runtime/FFHeaders.h"
#include "runtime/LibraryPtr.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

// The flush packet: no buffer, size 0, data pointing at the constant text "FLUSH".
const AVPacket* FlushPacket();
bool IsFlushPacket(const AVPacket* packet);

class TPacketQueue {
public:
    TPacketQueue() = default;
    ~TPacketQueue() { Flush(); }
    TPacketQueue(const TPacketQueue&) = delete;
    TPacketQueue& operator=(const TPacketQueue&) = delete;

    // Clears the abort mark (and every packet).
    void Init();
    // Takes the packet's content (packet is left blank); the flush packet is queued as itself.
    // 0, or -1 when the packet's data cannot be made its own.
    int Put(AVPacket* packet);
    int PutFlush();
    // 1: packet filled (the caller unreferences it; a flush packet needs nothing); 0: empty and not
    // blocking; -1: aborted.
    int Get(AVPacket* packet, bool block);
    void Flush();
    void Abort();
    // Flush and mark aborted for good.
    void End();

    int NbPackets() const;
    // Bytes: for every packet its data size plus the size of one node.
    int Size() const;
    bool Aborted() const;
    // The timestamp of the first queued packet that has one (AV_NOPTS_VALUE: none).
    int64_t FirstPts() const;

    static constexpr int NodeSize = static_cast<int>(sizeof(AVPacket) + sizeof(void*));

private:
    struct TNode {
        TPacketPtr Packet; // null for the flush packet
    };
    mutable std::mutex lock_;
    std::condition_variable cond_;
    std::deque<TNode> nodes_;
    int nbPackets_ = 0;
    int size_ = 0;
    bool abortRequest_ = false;
};
