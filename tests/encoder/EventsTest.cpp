// The entries the engine calls for hooks and preview bitmaps: the records they fill, the flags they
// write back and the threads the application's handlers run in.

#include "EncoderTestSupport.h"
#include "runtime/Threads.h"
#include "ui/BitmapImage.h"

#include <QColor>
#include <QImage>
#include <atomic>
#include <gtest/gtest.h>

namespace {

class EncoderEvents : public ::testing::Test {
protected:
    // Runs once for the whole suite, before its first test, not before each test.
    static void SetUpTestSuite() { PrepareEncoderTest(); }
};

} // namespace

TEST_F(EncoderEvents, VideoHookEntriesFillTheRecordAndWriteTheHandlersFlagsBack) {
    TFFEncoder encoder;
    ASSERT_EQ(encoder.AddTask(SampleClip()), 0);
    ASSERT_EQ(encoder.AddTask(SampleClip()), 1);
    TBitmap bitmap(32, 16, TBitmapFormat::RGB888);
    ui::ImageOf(bitmap).fill(Qt::black);
    // Both flags start as the opposite of what the output handler below writes, so the checks can
    // show its writes reaching these variables.
    bool stop = false;
    bool update = true;
    // Unassigned: nothing happens.
    encoder.NotifyVideoOutputHook(encoder.Task(1), &bitmap, &stop, &update, 40000, 2);
    EXPECT_FALSE(stop);
    EXPECT_TRUE(update);

    // The handlers push copies of the records, made before the output handler changes them. The
    // checks on seen therefore show what the encoder passed in, not what the handler left behind.
    std::vector<THookInfo> seen;
    std::thread::id handlerThread;
    // The handler whitens the bitmap and writes the opposite flags into the record. The checks
    // after the join expect all three to reach the caller's bitmap, stop and update.
    encoder.SetOnVideoOutputHook([&](TCustomEncoder* Sender, PHookInfo Info) {
        EXPECT_EQ(Sender, &encoder);
        seen.push_back(*Info);
        handlerThread = std::this_thread::get_id();
        ui::ImageOf(*Info->Bitmap).fill(Qt::white);
        Info->StopHook = true;
        Info->Update = false;
    });
    // The input handler also pushes to seen. After the output call seen must hold one entry, which
    // shows that only the output handler ran.
    encoder.SetOnVideoInputHook([&](TCustomEncoder*, PHookInfo Info) { seen.push_back(*Info); });
    std::thread worker(
        [&] { encoder.NotifyVideoOutputHook(encoder.Task(1), &bitmap, &stop, &update, 40000, 2); });
    // The id is read before join, because a joined std::thread reports a default id.
    const std::thread::id workerId = worker.get_id();
    worker.join();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].TaskIndex, 1);
    EXPECT_EQ(seen[0].Bitmap, &bitmap);
    EXPECT_EQ(seen[0].FrameNumber, 2);
    EXPECT_EQ(seen[0].PTS, 40000);
    // The record arrives with the caller's flags as they stood at the call: update true, stop
    // false.
    EXPECT_TRUE(seen[0].Update);
    EXPECT_FALSE(seen[0].StopHook);
    EXPECT_EQ(handlerThread, workerId); // hooks run in the task's own thread
    EXPECT_TRUE(stop);
    EXPECT_FALSE(update);
    EXPECT_EQ(ui::ImageOf(bitmap).pixelColor(5, 5), QColor(Qt::white));

    // The flags are reset because the input handler below writes nothing back. They must therefore
    // stay as passed.
    stop = false;
    update = true;
    // Called from this thread, not from a worker. The record's TaskIndex must follow the task
    // passed in, here 0.
    encoder.NotifyVideoInputHook(encoder.Task(0), &bitmap, &stop, &update, 0, 1);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].TaskIndex, 0);
    EXPECT_FALSE(stop);
    EXPECT_TRUE(update);
}

TEST_F(EncoderEvents, PreviewBitmapsReachTheMainThreadWhenAsked) {
    TFFEncoder encoder;
    ASSERT_EQ(encoder.AddTask(SampleClip()), 0);
    TBitmap bitmap(8, 8, TBitmapFormat::RGB888);
    // The same delivery runs twice: once asked for in the main thread, once in the thread that
    // calls the entry.
    for (const bool inMain : {true, false}) {
        SCOPED_TRACE(inMain);
        encoder.SetTriggerEventInMainThread(inMain);
        // Atomic because the handler may set it on the worker while WaitServing reads it on this
        // thread.
        std::atomic<bool> delivered = false;
        std::thread::id handlerThread;
        TPreviewInfo info;
        encoder.SetOnPreviewBitmap([&](TCustomEncoder*, const TPreviewInfo& Info) {
            info = Info;
            handlerThread = std::this_thread::get_id();
            delivered = true;
        });
        std::thread worker([&] { encoder.NotifyPreviewBitmap(encoder.Task(0), &bitmap, 120000, 4); });
        const std::thread::id workerId = worker.get_id();
        // The wait comes before the join. When inMain is true the later check expects the handler
        // to have run on this thread, not on the worker.
        ASSERT_TRUE(WaitServing([&] { return delivered.load(); }));
        worker.join();
        // Exactly one of these two checks holds per pass: the handler ran on this thread when
        // inMain is true, otherwise on the worker.
        EXPECT_EQ(handlerThread == std::this_thread::get_id(), inMain);
        EXPECT_EQ(handlerThread == workerId, !inMain);
        EXPECT_EQ(info.TaskIndex, 0);
        EXPECT_EQ(info.Bitmap, &bitmap);
        EXPECT_EQ(info.FrameNumber, 4);
        EXPECT_EQ(info.PTS, 120000);
    }
}
