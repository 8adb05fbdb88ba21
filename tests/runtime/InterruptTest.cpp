/*
 * Checks four things: how the per-thread interrupt registry picks the handler that answers, how
 * the global InterruptCallback consults InterruptCB() for the calling thread, how media opening
 * and reading react to it, and how CodecLockManager handles and logs its mutex operations.
 * Handlers are keyed by thread id, sender pointer and function, and the first matching entry for a
 * thread decides. The fixture clears the global registry after each test, because the registered
 * senders are locals that go out of scope.
 */
#include "runtime/CodecLock.h"
#include "runtime/FFLoad.h"
#include "runtime/FFLog.h"
#include "runtime/InterruptCB.h"
#include "runtime/Threads.h"
#include "runtime/URLSchemes.h"
#include "support/MediaLibs.h"
#include "support/TestPaths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

using testing::ElementsAre;

namespace {

// Records what the handler should answer and how many times it was asked, so a test can tell which
// registry entry was consulted.
struct TAnswer {
    bool Abort = false;
    int Asked = 0;
};

// Counts every call before answering, so an entry that was skipped keeps Asked at zero.
bool AskAnswer(void* sender) {
    auto* answer = static_cast<TAnswer*>(sender);
    ++answer->Asked;
    return answer->Abort;
}

// Exists only as a function different from AskAnswer, to show that Remove matches on the function
// as well as the sender.
bool AlwaysAbort(void*) {
    return true;
}

} // namespace

TEST(InterruptRegistry, TheFirstEntryOfTheThreadDecides) {
    TInterruptCB registry;
    const uint32_t me = CurrentThreadId();
    EXPECT_FALSE(registry.Query(me));

    TAnswer first{false}, second{true};
    registry.Add(me, &first, &AskAnswer);
    registry.Add(me, &second, &AskAnswer);
    registry.Add(me, &first, &AskAnswer); // already there
    // Only the first entry is asked: first.Asked becomes 1, second.Asked stays 0, although second
    // would abort.
    EXPECT_FALSE(registry.Query(me));
    EXPECT_EQ(first.Asked, 1);
    EXPECT_EQ(second.Asked, 0);
    // A thread id with no entries asks no handler and answers false.
    EXPECT_FALSE(registry.Query(me + 1));

    registry.Remove(me, &first, &AskAnswer);
    // With first gone, second (Abort true) decides, so Query turns true and second.Asked becomes
    // 1.
    EXPECT_TRUE(registry.Query(me));
    EXPECT_EQ(second.Asked, 1);
    registry.Remove(me, &second, &AlwaysAbort); // another handler: nothing removed
    EXPECT_TRUE(registry.Query(me));
    registry.Clear();
    EXPECT_FALSE(registry.Query(me));
}

// InterruptCallback is called with nullptr here, so its answer comes from the registry entry of
// the calling thread: 1 on this thread, 0 on a fresh thread that has no entry.
TEST(InterruptRegistry, TheCallbackAsksForTheCallingThread) {
    TAnswer answer{true};
    InterruptCB().Add(CurrentThreadId(), &answer, &AskAnswer);
    EXPECT_EQ(InterruptCallback(nullptr), 1);
    int onOtherThread = -1;
    std::thread([&] { onOtherThread = InterruptCallback(nullptr); }).join();
    EXPECT_EQ(onOtherThread, 0);
    InterruptCB().Remove(CurrentThreadId(), &answer, &AskAnswer);
    EXPECT_EQ(InterruptCallback(nullptr), 0);
}

// SetUp loads the media libraries and generates a 3-second, mono, 8 kHz, 16-bit PCM tone with
// ffmpeg. TearDown empties the global registry so no entry keeps pointing at a destroyed TAnswer.
class InterruptedIO : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(testsupport::LoadMedia());
        wav_ = dir_.File("tone.wav");
        ASSERT_NO_FATAL_FAILURE(
            testsupport::RunFFmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=3", "-ac", "1", "-ar",
                                    "8000", "-c:a", "pcm_s16le", wav_}));
    }
    void TearDown() override { InterruptCB().Clear(); }
    testsupport::ScratchDir dir_;
    std::string wav_;
};

TEST_F(InterruptedIO, AnAbortingHandlerStopsOpeningAndReading) {
    // Each check runs on the plain path and on the same file behind the unicode:utf8: scheme, so
    // both ways of opening must honour the callback.
    for (const std::string& url : {wav_, std::string("unicode:utf8:") + wav_}) {
        SCOPED_TRACE(url);
        TAnswer answer{true};
        InterruptCB().Add(CurrentThreadId(), &answer, &AskAnswer);
        TInputContext input;
        // An aborting handler makes OpenInput fail with AVERROR_EXIT and leave the context empty,
        // after asking the handler at least once.
        EXPECT_EQ(OpenInput(input, url), AVERROR_EXIT);
        EXPECT_EQ(input, nullptr);
        EXPECT_GT(answer.Asked, 0);

        // Opened without the handler, then interrupted while reading.
        answer.Abort = false;
        ASSERT_EQ(OpenInput(input, url), 0);
        // The opened context carries InterruptCallback, so switching Abort to true afterwards
        // affects the reads that follow.
        EXPECT_EQ(input->interrupt_callback.callback, &InterruptCallback);
        answer.Abort = true;
        AVPacket* packet = FF.av_packet_alloc();
        int error;
        // Reads until any error. The check below needs that error to be AVERROR_EXIT from the
        // handler, not end of file.
        while ((error = FF.av_read_frame(input.get(), packet)) >= 0)
            FF.av_packet_unref(packet);
        FF.av_packet_free(&packet);
        EXPECT_EQ(error, AVERROR_EXIT);
        // Must clear before the next iteration, because answer is destroyed at the end of this
        // one.
        InterruptCB().Clear();
    }
}

TEST(CodecLockManager, OperationsAndMessages) {
    ASSERT_NO_FATAL_FAILURE(testsupport::LoadMedia());
    TFFLogger logger;
    logger.SetLogLevel(llDebug);
    logger.SetTriggerEventInMainThread(false);
    std::vector<std::pair<TLogLevel, std::string>> messages;
    std::mutex m;
    logger.SetOnLog([&](const void*, uint32_t, TLogLevel level, const std::string& text) {
        std::lock_guard guard(m);
        messages.emplace_back(level, text);
    });
    // Copies and empties the collected messages under the lock, so each check sees only what was
    // logged since the previous take.
    auto take = [&] {
        std::lock_guard guard(m);
        auto copy = messages;
        messages.clear();
        return copy;
    };
    using Msg = std::pair<TLogLevel, std::string>;

    void* slot = nullptr;
    ASSERT_EQ(CodecLockManager(&slot, lockCreate), 0);
    ASSERT_NE(slot, nullptr);
    const auto created = take();
    ASSERT_EQ(created.size(), 1u);
    int handle = 0;
    // The handle number is parsed from the create message because every later message names it.
    // The next create is expected to get handle + 1.
    ASSERT_EQ(std::sscanf(created[0].second.c_str(), "create codec mutex [%d].", &handle), 1);
    EXPECT_EQ(created[0].first, llDebug);
    const std::string h = std::to_string(handle);

    EXPECT_EQ(CodecLockManager(&slot, lockObtain), 0);
    // The mutex is recursive for its owner. Two obtains need two releases, and a third release
    // fails with -1.
    EXPECT_EQ(CodecLockManager(&slot, lockObtain), 0); // the owner may obtain again
    int fromOtherThread = 0;
    // A release from a thread that does not hold the mutex fails with -1 and logs an EPERM error,
    // without disturbing the owner's two holds.
    std::thread([&] { fromOtherThread = CodecLockManager(&slot, lockRelease); }).join();
    EXPECT_EQ(fromOtherThread, -1);
    EXPECT_EQ(CodecLockManager(&slot, lockRelease), 0);
    EXPECT_EQ(CodecLockManager(&slot, lockRelease), 0);
    EXPECT_EQ(CodecLockManager(&slot, lockRelease), -1); // not held any more
    EXPECT_THAT(
        take(),
        ElementsAre(
            Msg{llDebug, "obtain codec mutex [" + h + "]."}, Msg{llDebug, "obtain codec mutex [" + h + "]."},
            Msg{llError, "error, could not release codec mutex [" + h + "]: " + std::strerror(EPERM) + "."},
            Msg{llDebug, "release codec mutex [" + h + "]."},
            Msg{llDebug, "release codec mutex [" + h + "]."},
            Msg{llError, "error, could not release codec mutex [" + h + "]: " + std::strerror(EPERM) + "."}));

    // Creating again on a slot that still holds a mutex fails and names the existing handle.
    EXPECT_EQ(CodecLockManager(&slot, lockCreate), -1);
    EXPECT_THAT(take(), ElementsAre(Msg{llError, "error, codec mutex [" + h + "] already exist."}));

    // A create on a fresh slot while the mutex lives replaces it, with a warning.
    void* other = nullptr;
    EXPECT_EQ(CodecLockManager(&other, lockCreate), 0);
    auto replaced = take();
    ASSERT_EQ(replaced.size(), 2u);
    EXPECT_EQ(replaced[0], (Msg{llWarning, "warning, local codec mutex [" + h + "] not destroyed."}));
    // The replacement gets the next handle number, handle + 1.
    EXPECT_EQ(replaced[1].second, "create codec mutex [" + std::to_string(handle + 1) + "].");

    EXPECT_EQ(CodecLockManager(&other, lockDestroy), 0);
    EXPECT_EQ(other, nullptr);
    EXPECT_THAT(take(),
                ElementsAre(Msg{llDebug, "destory codec mutex [" + std::to_string(handle + 1) + "]."}));
    // Destroy on a slot already set to nullptr returns 0 and logs nothing.
    EXPECT_EQ(CodecLockManager(&other, lockDestroy), 0); // already destroyed: silent
    EXPECT_TRUE(take().empty());

    void* none = nullptr;
    // A null slot, or a null pointer to the slot, gives -1 with "not available". The value 7 is
    // rejected as an invalid operation.
    EXPECT_EQ(CodecLockManager(&none, lockObtain), -1);
    EXPECT_EQ(CodecLockManager(nullptr, lockRelease), -1);
    EXPECT_EQ(CodecLockManager(&none, 7), -1);
    EXPECT_THAT(take(), ElementsAre(Msg{llError, "error, codec mutex not available."},
                                    Msg{llError, "error, codec mutex not available."},
                                    Msg{llError, "error, invalid codec mutex operation 7."}));
}
