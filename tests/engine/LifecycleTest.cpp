// The engine's life on threads: start, end delivery, stop with main-thread deliveries, pause gate,
// failures of a run, the closing of files and the interrupt checks.

#include "EngineTestSupport.h"
#include "runtime/InterruptCB.h"
#include "runtime/Threads.h"
#include "support/TestPaths.h"

#include <QCoreApplication>
#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Counts the end deliveries of an engine and remembers where and how the last one came.
struct TEndRecorder {
    std::mutex Lock;
    std::condition_variable Changed;
    int Count = 0;
    std::thread::id Thread;
    bool Finished = false;
    bool HadException = false;
    std::string Message;

    void Attach(TCustomFFmpeg& engine) {
        engine.TerminateEntry = [this](TCustomFFmpeg* sender) {
            std::lock_guard guard(Lock);
            ++Count;
            Thread = std::this_thread::get_id();
            Finished = sender->Finished();
            HadException = sender->HadException();
            Message = sender->ExceptionMessage();
            Changed.notify_all();
        };
    }
    // Waits for the first delivery while the main thread keeps its events running.
    bool WaitForEnd(std::chrono::seconds limit = 30s) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            {
                std::unique_lock guard(Lock);
                if (Changed.wait_for(guard, 10ms, [this] { return Count > 0; })) return true;
            }
            QCoreApplication::processEvents();
        }
        return false;
    }
};

// An engine whose transcode step is a minimal loop: per "packet" it passes the pause gate, counts and
// hands a progress delivery to the main thread; when stopped it hands over a final report, as the
// transcode loop does with its last report.
class TSteppingEngine : public TTestEngine {
public:
    ~TSteppingEngine() override { Stop(true); } // the step below lives in this class
    std::atomic<int> Packets{0};
    std::atomic<int> Delivered{0};
    std::atomic<bool> FinalDelivered{false};

protected:
    void Transcode() override {
        while (!StopRequested()) {
            PassPauseGate();
            ++Packets;
            RunInMainThread([this] { ++Delivered; });
        }
        RunInMainThread([this] { FinalDelivered = true; });
    }
};

// An engine whose transcode fails.
class TFailingEngine : public TTestEngine {
protected:
    void Transcode() override { throw FFmpegException("Video encoding failed"); }
};

class LifecycleTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(PrepareEngineTest()); }

    // Gives an engine one real input and one real output.
    void AddFiles(TTestEngine& engine, const std::string& outputName = "out.mkv") {
        engine.AppendInputFile(OpenTestInput(SampleClip25()));
        engine.AppendOutputFile(OpenTestOutput(Scratch.File(outputName)));
    }

    testsupport::ScratchDir Scratch;
};

TEST_F(LifecycleTest, MaxFilesBoundsTheFileTables) {
    EXPECT_THROW(TTestEngine(0), std::invalid_argument);
    EXPECT_THROW(TTestEngine(513), std::invalid_argument);
    TTestEngine engine(20);
    EXPECT_EQ(engine.MaxFiles(), 20);
    EXPECT_NO_THROW(engine.InputTsScale(19));
    EXPECT_THROW(engine.InputTsScale(20), std::out_of_range);
    for (int i = 0; i < 20; ++i)
        engine.AppendInputFile(OpenTestInput(SampleClip25()));
    EXPECT_EQ(engine.InputFileCount(), 20);
    EXPECT_THROW(engine.AppendInputFile(OpenTestInput(SampleClip25())), FFmpegException);
}

TEST_F(LifecycleTest, StartWithoutOutputsEndsOnceWithTheError) {
    TTestEngine engine;
    TEndRecorder end;
    end.Attach(engine);
    engine.AppendInputFile(OpenTestInput(SampleClip25()));
    EXPECT_EQ(engine.Start(true), nullptr);
    EXPECT_EQ(end.Count, 1);
    EXPECT_EQ(end.Thread, std::this_thread::get_id());
    EXPECT_TRUE(engine.HadException());
    EXPECT_EQ(engine.ExceptionMessage(), "At least one output file must be specified");
    EXPECT_TRUE(TLogCapture::Instance().Contains(llQuiet, "At least one output file must be specified"));
    EXPECT_TRUE(engine.Terminated());
    EXPECT_FALSE(engine.Running());
    EXPECT_FALSE(engine.Finished());
    EXPECT_EQ(engine.InputFileCount(), 0);  // closed
    EXPECT_EQ(engine.Start(true), nullptr); // a second start does nothing
    EXPECT_EQ(engine.Start(false), nullptr);
    EXPECT_EQ(end.Count, 1);
}

TEST_F(LifecycleTest, StartWithoutInputsEndsWithTheErrorAndRemovesTheEmptyOutput) {
    TTestEngine engine;
    TEndRecorder end;
    end.Attach(engine);
    engine.AppendOutputFile(OpenTestOutput(Scratch.File("empty.mkv")));
    ASSERT_TRUE(std::filesystem::exists(Scratch.File("empty.mkv")));
    EXPECT_EQ(engine.Start(false), nullptr);
    EXPECT_EQ(end.Count, 1);
    EXPECT_EQ(end.Message, "At least one input file must be specified");
    EXPECT_FALSE(std::filesystem::exists(Scratch.File("empty.mkv")));
}

TEST_F(LifecycleTest, RequestEndOnANeverStartedTaskDeliversFromAnotherThread) {
    TTestEngine engine;
    TEndRecorder end;
    end.Attach(engine);
    AddFiles(engine);
    engine.RequestEnd(true);
    EXPECT_EQ(end.Count, 1); // delivered before RequestEnd returned
    EXPECT_NE(end.Thread, std::this_thread::get_id());
    EXPECT_FALSE(end.Finished);
    EXPECT_FALSE(end.HadException);
    EXPECT_TRUE(engine.Terminated());
    engine.RequestEnd(true);
    EXPECT_EQ(engine.Start(true), nullptr);
    EXPECT_EQ(end.Count, 1);
}

TEST_F(LifecycleTest, ThreadedRunWhoseSetupFailsEndsWithTheErrorAndClosesItsFiles) {
    TTestEngine engine;
    TEndRecorder end;
    end.Attach(engine);
    AddFiles(engine, "empty.mkv");
    // A second output that received bytes stays.
    TOutputContext written = OpenTestOutput(Scratch.File("written.mkv"));
    const unsigned char bytes[16] = {1, 2, 3};
    FF.avio_write(written->pb, bytes, sizeof bytes);
    engine.AppendOutputFile(std::move(written));

    TConvertThread* worker = engine.Start(true, tpLower);
    ASSERT_NE(worker, nullptr);
    EXPECT_TRUE(worker->Suspended());
    EXPECT_TRUE(engine.Running());
    EXPECT_EQ(engine.Start(true), nullptr); // already running
    worker->Resume();
    ASSERT_TRUE(end.WaitForEnd());
    engine.Stop(true); // waits until the worker has left the run
    EXPECT_EQ(end.Count, 1);
    EXPECT_EQ(end.Thread, worker->Id()); // delivered by the worker
    // The outputs have no streams: the setup refuses them and the run ends with that error.
    EXPECT_FALSE(end.Finished);
    EXPECT_TRUE(end.HadException);
    EXPECT_EQ(end.Message, "Output file #0 does not contain any stream");
    EXPECT_FALSE(engine.Running());
    EXPECT_EQ(engine.Worker(), nullptr); // forgotten at the end
    EXPECT_EQ(engine.OutputFileCount(), 0);
    EXPECT_FALSE(std::filesystem::exists(Scratch.File("empty.mkv")));
    EXPECT_TRUE(std::filesystem::exists(Scratch.File("written.mkv")));
}

TEST_F(LifecycleTest, StopWithWaitKeepsMainThreadDeliveriesRunning) {
    TWatchdog watchdog(120s, "Stop(true) on the main thread");
    TSteppingEngine engine;
    TEndRecorder end;
    end.Attach(engine);
    AddFiles(engine);
    TConvertThread* worker = engine.Start(true);
    ASSERT_NE(worker, nullptr);
    worker->Resume();
    ASSERT_TRUE(ProcessUntil([&] { return engine.Delivered >= 3; }));
    // The worker now waits for the main thread with every packet; its last report is handed over
    // after the stop request, and only the waiting Stop can run it.
    engine.Stop(true);
    EXPECT_TRUE(engine.FinalDelivered);
    EXPECT_FALSE(engine.Running());
    EXPECT_EQ(end.Count, 1);
    EXPECT_FALSE(end.Finished); // stopped
    EXPECT_FALSE(end.HadException);
}

TEST_F(LifecycleTest, APausedTaskMakesNoProgressAndDeliversNothingUntilResumed) {
    TWatchdog watchdog(120s, "pause and resume");
    TSteppingEngine engine;
    TEndRecorder end;
    end.Attach(engine);
    AddFiles(engine);
    engine.Pause(); // not running: nothing to pause
    EXPECT_FALSE(engine.Paused());
    TConvertThread* worker = engine.Start(true);
    ASSERT_NE(worker, nullptr);
    worker->Resume();
    ASSERT_TRUE(ProcessUntil([&] { return engine.Delivered >= 2; }));

    engine.Pause();
    EXPECT_TRUE(engine.Paused());
    // The worker finishes the delivery it may be waiting in, then stops at the gate.
    ASSERT_TRUE(ProcessUntil([&] { return engine.PauseGate().HasWaiter(); }));
    const int packets = engine.Packets;
    const int delivered = engine.Delivered;
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(engine.Packets, packets);
    EXPECT_EQ(engine.Delivered, delivered);
    EXPECT_TRUE(engine.Running());
    EXPECT_EQ(end.Count, 0);

    engine.Resume();
    EXPECT_FALSE(engine.Paused());
    ASSERT_TRUE(ProcessUntil([&] { return engine.Delivered > delivered + 2; }));

    // A stop reaches a paused task too.
    engine.Pause();
    ASSERT_TRUE(ProcessUntil([&] { return engine.PauseGate().HasWaiter(); }));
    engine.Stop(true);
    EXPECT_FALSE(engine.Running());
    EXPECT_EQ(end.Count, 1);
    EXPECT_FALSE(end.Finished);
}

TEST_F(LifecycleTest, AFailingRunEndsWithItsMessage) {
    TFailingEngine engine;
    TEndRecorder end;
    end.Attach(engine);
    AddFiles(engine, "failed.mkv");
    EXPECT_EQ(engine.Start(false), nullptr); // unthreaded: ended before Start returns
    EXPECT_EQ(end.Count, 1);
    EXPECT_EQ(end.Thread, std::this_thread::get_id());
    EXPECT_TRUE(end.HadException);
    EXPECT_EQ(end.Message, "Video encoding failed");
    EXPECT_FALSE(end.Finished);
    EXPECT_TRUE(TLogCapture::Instance().Contains(llQuiet, "Video encoding failed"));
    EXPECT_EQ(engine.InputFileCount(), 0);
    EXPECT_FALSE(std::filesystem::exists(Scratch.File("failed.mkv")));
}

TEST_F(LifecycleTest, DestroyingARunningEngineStopsItFirst) {
    TWatchdog watchdog(120s, "destroying a running engine");
    TEndRecorder end;
    {
        TSteppingEngine engine;
        end.Attach(engine);
        AddFiles(engine);
        engine.Start(true)->Resume();
        ASSERT_TRUE(ProcessUntil([&] { return engine.Delivered >= 1; }));
    }
    EXPECT_EQ(end.Count, 1);
    EXPECT_FALSE(end.Finished);
}

// --- interrupt checks ---

TEST_F(LifecycleTest, TimeoutAndCancelOfBlockingCalls) {
    TTestEngine engine;
    auto& log = TLogCapture::Instance();
    engine.IOTimeout = 50;
    engine.InstallTimeoutInterrupt();
    EXPECT_FALSE(InterruptCB().Query(CurrentThreadId())); // disarmed
    engine.ArmIOTimer();
    EXPECT_FALSE(InterruptCB().Query(CurrentThreadId()));
    std::this_thread::sleep_for(80ms);
    EXPECT_TRUE(InterruptCB().Query(CurrentThreadId()));
    EXPECT_TRUE(log.Contains(llInfo, "connecting/reading/writing timeout"));
    engine.DisarmIOTimer();
    EXPECT_FALSE(InterruptCB().Query(CurrentThreadId()));

    engine.IOTimeout = 60000;
    engine.ArmIOTimer();
    EXPECT_FALSE(InterruptCB().Query(CurrentThreadId()));
    engine.Stop(false); // no worker: the blocking call is cancelled
    EXPECT_EQ(engine.IOStartTime(), 0);
    EXPECT_TRUE(InterruptCB().Query(CurrentThreadId()));
    EXPECT_TRUE(log.Contains(llInfo, "connecting/reading/writing canceled"));
    engine.RemoveTimeoutInterrupt();
    EXPECT_FALSE(InterruptCB().Query(CurrentThreadId()));
}

TEST_F(LifecycleTest, ABlockingOpenIsAbandonedByTheTimeoutAndByStop) {
    TWatchdog watchdog(120s, "blocking open");
    {
        // A UDP input on the loopback that nobody sends to: probing waits for data.
        TTestEngine engine;
        engine.IOTimeout = 300;
        engine.InstallTimeoutInterrupt();
        engine.ArmIOTimer();
        TInputContext ctx;
        const int ret = OpenInput(ctx, "udp://127.0.0.1:0");
        engine.DisarmIOTimer();
        engine.RemoveTimeoutInterrupt();
        EXPECT_EQ(ret, AVERROR_EXIT);
        EXPECT_TRUE(TLogCapture::Instance().Contains(llInfo, "connecting/reading/writing timeout"));
    }
    {
        TTestEngine engine;
        engine.IOTimeout = 600000;
        engine.InstallTimeoutInterrupt();
        engine.ArmIOTimer();
        std::thread stopper([&engine] {
            std::this_thread::sleep_for(200ms);
            engine.Stop(false);
        });
        TInputContext ctx;
        const int ret = OpenInput(ctx, "udp://127.0.0.1:0");
        stopper.join();
        engine.DisarmIOTimer();
        engine.RemoveTimeoutInterrupt();
        EXPECT_EQ(ret, AVERROR_EXIT);
        EXPECT_TRUE(TLogCapture::Instance().Contains(llInfo, "connecting/reading/writing canceled"));
    }
}

TEST_F(LifecycleTest, TheStopCheckServesRunsOutsideTheMainThread) {
    TTestEngine engine;
    bool before = true;
    bool after = false;
    bool removed = true;
    std::thread worker([&] {
        engine.InstallStopInterrupt();
        before = InterruptCB().Query(CurrentThreadId());
        engine.Stop(false);
        after = InterruptCB().Query(CurrentThreadId());
        engine.RemoveStopInterrupt();
        removed = InterruptCB().Query(CurrentThreadId());
    });
    worker.join();
    EXPECT_FALSE(before);
    EXPECT_TRUE(after);
    EXPECT_FALSE(removed);
    // On the main thread the stop check is not installed.
    engine.InstallStopInterrupt();
    EXPECT_FALSE(InterruptCB().Query(CurrentThreadId()));
}

} // namespace
