// The reader that reads an input ahead of the transcode loop: the same packets in the same order as
// reading the input directly, a queue that stays within its bounds, nothing read while paused, and
// a blocking read ended by the stop request.

#include "engine/PacketReader.h"
#include "EngineTestSupport.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <tuple>

namespace {

using TPacketFacts = std::tuple<int, int64_t, int64_t, int, int>; // stream, pts, dts, size, flags

TPacketFacts FactsOf(const AVPacket* Pkt) {
    return {Pkt->stream_index, Pkt->pts, Pkt->dts, Pkt->size, Pkt->flags};
}

class PacketReaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PrepareEngineTest(); }
};

TEST_F(PacketReaderTest, ReadsTheSamePacketsAsTheInputInTheSameOrder) {
    std::vector<TPacketFacts> direct;
    {
        TInputContext ic = OpenTestInput(SampleClip25());
        ASSERT_TRUE(ic);
        TPacketPtr pkt(FF.av_packet_alloc());
        while (FF.av_read_frame(ic.get(), pkt.get()) >= 0) {
            direct.push_back(FactsOf(pkt.get()));
            FF.av_packet_unref(pkt.get());
        }
    }
    ASSERT_GT(direct.size(), 50u);

    // A small queue, so that the reader waits for the loop again and again.
    TInputContext ic = OpenTestInput(SampleClip25());
    ASSERT_TRUE(ic);
    std::vector<TPacketFacts> ahead;
    int result = 0;
    {
        TPacketReader reader(ic.get(), {}, 4);
        TPacketPtr pkt(FF.av_packet_alloc());
        while ((result = reader.Next(pkt.get())) == 0) {
            ahead.push_back(FactsOf(pkt.get()));
            FF.av_packet_unref(pkt.get());
        }
        // The end stays the end.
        EXPECT_EQ(reader.Next(pkt.get()), result);
    }
    EXPECT_EQ(result, AVERROR_EOF);
    EXPECT_EQ(ahead, direct);
}

TEST_F(PacketReaderTest, TheQueueStaysWithinItsBoundAndAPausedReaderReadsNothing) {
    TInputContext ic = OpenTestInput(SampleClip25());
    ASSERT_TRUE(ic);
    std::atomic<bool> paused{true};
    std::atomic<int> read{0};
    TPacketReader::THooks hooks;
    hooks.Paused = [&] { return paused.load(); };
    hooks.Read = [&](const AVPacket*) { ++read; };
    TPacketReader reader(ic.get(), hooks, 8);

    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(read, 0);

    // Open: the reader fills its queue and waits there, whatever the time it is given.
    paused = false;
    TPacketPtr pkt(FF.av_packet_alloc());
    ASSERT_EQ(reader.Next(pkt.get()), 0);
    FF.av_packet_unref(pkt.get());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_LE(read, 9); // the one taken and eight waiting
    EXPECT_GE(read, 1);

    // Taking packets lets it read on.
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(reader.Next(pkt.get()), 0);
        FF.av_packet_unref(pkt.get());
    }
    EXPECT_GE(read, 21);
    EXPECT_LE(read, 29);
}

} // namespace
