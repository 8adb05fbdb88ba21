/*
 * Keeps a mutex-guarded FIFO of owned packets between one thread that puts and threads that get.
 * Put moves a packet's reference into a newly allocated node, and the flush marker is stored as a
 * node with no packet. Get waits on the condition variable until a node arrives or Abort is
 * called. The abort mark stays set until Init clears it.
 */
#include "player/PacketQueue.h"

#include "runtime/FFLoad.h"

namespace {
// Flush packets are recognized only by this data pointer.
const char FlushText[] = "FLUSH";

AVPacket MakeFlushPacket() {
    AVPacket packet{};
    packet.pts = AV_NOPTS_VALUE;
    packet.dts = AV_NOPTS_VALUE;
    packet.pos = -1;
    packet.data = reinterpret_cast<uint8_t*>(const_cast<char*>(FlushText));
    packet.size = 0;
    return packet;
}
} // namespace

const AVPacket* FlushPacket() {
    static const AVPacket packet = MakeFlushPacket();
    return &packet;
}

bool IsFlushPacket(const AVPacket* packet) {
    // Compares pointers, not contents, so a copy of the flush packet handed out by Get still
    // matches.
    return packet->data == FlushPacket()->data;
}

void TPacketQueue::Init() {
    Flush();
    std::lock_guard guard(lock_);
    abortRequest_ = false;
}

int TPacketQueue::Put(AVPacket* packet) {
    if (IsFlushPacket(packet)) return PutFlush();
    if (FF.av_packet_make_refcounted(packet) < 0) return -1;
    TPacketPtr node(FF.av_packet_alloc());
    if (!node) return -1;
    FF.av_packet_move_ref(node.get(), packet);
    {
        std::lock_guard guard(lock_);
        // For example, a 1000-byte packet adds 1000 + NodeSize, and Get subtracts the same amount.
        size_ += node->size + NodeSize;
        nodes_.push_back({std::move(node)});
        ++nbPackets_;
    }
    cond_.notify_one();
    return 0;
}

int TPacketQueue::PutFlush() {
    {
        std::lock_guard guard(lock_);
        nodes_.push_back({nullptr});
        ++nbPackets_;
        size_ += NodeSize;
    }
    cond_.notify_one();
    return 0;
}

int TPacketQueue::Get(AVPacket* packet, bool block) {
    std::unique_lock guard(lock_);
    for (;;) {
        // Checked before any node is taken, so after Abort no queued packet is returned.
        if (abortRequest_) return -1;
        if (!nodes_.empty()) {
            TNode node = std::move(nodes_.front());
            nodes_.pop_front();
            --nbPackets_;
            if (node.Packet) {
                size_ -= node.Packet->size + NodeSize;
                FF.av_packet_move_ref(packet, node.Packet.get());
            } else {
                // The caller receives a plain copy of the static flush packet, so there is nothing
                // to unreference.
                size_ -= NodeSize;
                *packet = *FlushPacket();
            }
            return 1;
        }
        if (!block) return 0;
        // Wakeups may be spurious; the loop checks the abort mark and emptiness again.
        cond_.wait(guard);
    }
}

void TPacketQueue::Flush() {
    std::lock_guard guard(lock_);
    nodes_.clear();
    nbPackets_ = 0;
    size_ = 0;
}

void TPacketQueue::Abort() {
    {
        std::lock_guard guard(lock_);
        abortRequest_ = true;
    }
    // Wakes every blocked Get so each one returns -1.
    cond_.notify_all();
}

void TPacketQueue::End() {
    Flush();
    Abort();
}

int TPacketQueue::NbPackets() const {
    std::lock_guard guard(lock_);
    return nbPackets_;
}

int TPacketQueue::Size() const {
    std::lock_guard guard(lock_);
    return size_;
}

bool TPacketQueue::Aborted() const {
    std::lock_guard guard(lock_);
    return abortRequest_;
}

int64_t TPacketQueue::FirstPts() const {
    std::lock_guard guard(lock_);
    // Skips flush nodes and packets without a pts.
    for (const TNode& node : nodes_)
        if (node.Packet && node.Packet->pts != AV_NOPTS_VALUE) return node.Packet->pts;
    return AV_NOPTS_VALUE;
}
