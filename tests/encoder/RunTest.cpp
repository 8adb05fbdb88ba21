// Runs of the encoder on the sample DVD: titles joined into one output, tasks one after another in a
// worker thread, two workers at once, pausing, and stopping from the main thread while the worker
// waits for it. Outputs are checked with ffprobe and by decoding them.

#include "EncoderTestSupport.h"
#include "runtime/Threads.h"
#include "support/TestPaths.h"

#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// Each test gets its own fixture object, so FOut is a fresh scratch folder per test, while
// SetUpTestSuite runs once before the first test of the suite.
class EncoderRun : public ::testing::Test {
protected:
    // The sample DVD is prepared once for the whole suite; every test after that reads titles
    // through SampleTitle and TitleAddress.
    static void SetUpTestSuite() { PrepareSampleDVDTest(); }

    // Small pictures keep the runs short; the DVD's pictures are decoded whole all the same.
    static TOutputOptions SmallAvi() {
        // Only codecs and frame size are set; every other field keeps the value a new
        // TOutputOptions starts with.
        TOutputOptions o;
        o.VideoCodec = "mpeg4";
        o.AudioCodec = "mp2";
        o.FrameSize = "176x144";
        return o;
    }

    // Returns the task's index, or the negative result of AddTask after recording a failure with
    // the engine's text; the output is set only when the task exists. O is taken by value, so
    // whatever SetOutputFile writes back into the record stays in this copy and never reaches the
    // caller.
    int AddTitleTask(TFFEncoder& Encoder, int Title, const std::string& Name, TOutputOptions O = SmallAvi()) {
        const int index = Encoder.AddTask(TitleAddress(SampleTitle(Title)));
        EXPECT_GE(index, 0) << Encoder.LastErrorMessage();
        if (index < 0) return index;
        EXPECT_TRUE(Encoder.SetOutputFile(index, FOut.File(Name), &O)) << Encoder.LastErrorMessage();
        return index;
    }

    // Keeps the recorder's order, which the tests below rely on when they check that frame
    // numbers, durations and file indexes never go back.
    static std::vector<TRecordedEvent> ProgressOf(const TEventRecorder& Events, int Task) {
        std::vector<TRecordedEvent> list;
        for (const TRecordedEvent& e : Events.Events())
            if (e.Kind == TRecordedEvent::Progress && e.TaskIndex == Task) list.push_back(e);
        return list;
    }

    // Blocks the main thread without processing its queue, so a worker whose next report must be
    // delivered in the main thread is left waiting for as long as the sleep lasts.
    static void SleepWithoutServing(std::chrono::milliseconds Time) { std::this_thread::sleep_for(Time); }
    // Processes queued events every 5 ms until Time has passed, so reports and handlers queued for
    // the main thread are delivered while it waits.
    static void Serve(std::chrono::milliseconds Time) {
        const auto end = std::chrono::steady_clock::now() + Time;
        while (std::chrono::steady_clock::now() < end) {
            ProcessPendingMessages();
            std::this_thread::sleep_for(5ms);
        }
    }

    ScratchDir FOut;
};

} // namespace

TEST_F(EncoderRun, ThreeTitlesJoinIntoOneOutput) {
    TFFEncoder encoder;
    // 100 is the smallest interval the encoder keeps (lower values read back as 100), so reports
    // come as often as they can.
    encoder.SetProgressInterval(100);
    TEventRecorder events;
    events.Attach(encoder);
    // The expected length and frame count of the joined output are the sums over the three titles.
    const std::vector<int> titles = {1, 2, 4};
    double total = 0;
    int frames = 0;
    for (int t : titles) {
        total += SampleTitle(t).Length;
        frames += SampleTitle(t).Frames;
    }
    // The first title opens task 0, and the other two become further inputs of that same task
    // rather than tasks of their own.
    ASSERT_EQ(encoder.AddTask(TitleAddress(SampleTitle(1))), 0) << encoder.LastErrorMessage();
    ASSERT_TRUE(encoder.AddInputFile(0, TitleAddress(SampleTitle(2)))) << encoder.LastErrorMessage();
    ASSERT_TRUE(encoder.AddInputFile(0, TitleAddress(SampleTitle(4)))) << encoder.LastErrorMessage();
    TOutputOptions o = SmallAvi();
    o.Join = true;
    ASSERT_TRUE(encoder.SetOutputFile(0, FOut.File("joined.avi"), &o)) << encoder.LastErrorMessage();
    EXPECT_TRUE(encoder.Task(0)->JoinMode());
    // One worker runs the task; the main thread serves events until the final end event, whose
    // task index is -1.
    encoder.StartTask(1);
    ASSERT_TRUE(WaitServing([&] { return events.FinalSeen(); }));

    const auto ends = events.Ends();
    // One end for task 0 and the final end of the whole run.
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_TRUE(ends[0].Terminate_.Finished);
    EXPECT_FALSE(ends[0].Terminate_.Exception) << ends[0].Terminate_.ExceptionMsg;
    const TProbedFile probe = ProbeFile(FOut.File("joined.avi"), true);
    ASSERT_TRUE(probe.Ok);
    EXPECT_NEAR(probe.Duration, total, 1.0);
    const TProbedStream* video = probe.Find("video");
    ASSERT_NE(video, nullptr);
    EXPECT_NEAR(video->Frames, frames, 3);
    EXPECT_EQ(video->Width, 176);
    ASSERT_NE(probe.Find("audio"), nullptr);

    // The progress follows the inputs in order and counts the whole join.
    const auto progress = ProgressOf(events, 0);
    // Every report is delivered in the main thread, since the encoder triggers its events there by
    // default.
    ASSERT_FALSE(progress.empty());
    int file = 0;
    std::set<int> files;
    for (const TRecordedEvent& e : progress) {
        EXPECT_TRUE(e.MainThread);
        // A file index of -1 marks the last report, so only non-negative indexes are checked to
        // rise through the inputs in order.
        if (e.Progress_.FileIndex >= 0) {
            EXPECT_GE(e.Progress_.FileIndex, file);
            file = e.Progress_.FileIndex;
            files.insert(file);
        }
        // TotalDuration is in microseconds and covers all three inputs, so dividing by 1e6 gives
        // seconds comparable with the summed lengths.
        EXPECT_NEAR(e.Progress_.TotalDuration / 1e6, total, 0.5);
    }
    // At least two different inputs must show up in the reports, proving that progress moves from
    // one input to the next.
    EXPECT_GE(files.size(), 2u);
    EXPECT_EQ(progress.back().Progress_.FileIndex, -1);
    EXPECT_NEAR(progress.back().Progress_.FrameNumber, frames, 3);
}

TEST_F(EncoderRun, AnUnthreadedRunHappensInTheCallersThread) {
    TFFEncoder encoder;
    encoder.SetProgressInterval(100);
    TEventRecorder events;
    events.Attach(encoder);
    ASSERT_EQ(AddTitleTask(encoder, 4, "mpeg1.avi"), 0);
    ASSERT_EQ(AddTitleTask(encoder, 3, "ntsc.avi"), 1);
    // With zero threads the run happens inside StartTask, so the events can be read as soon as it
    // returns, with no waiting.
    encoder.StartTask(0);
    // Everything was delivered before StartTask returned, in this thread.
    const auto ends = events.Ends();
    ASSERT_EQ(ends.size(), 3u);
    EXPECT_EQ(ends[0].TaskIndex, 0);
    EXPECT_EQ(ends[1].TaskIndex, 1);
    EXPECT_EQ(ends[2].TaskIndex, -1);
    for (const TRecordedEvent& e : events.Events())
        EXPECT_EQ(e.Thread, std::this_thread::get_id());
    // At least the last report of each task (short titles may end within one interval).
    EXPECT_GE(events.ProgressCount(), 2);
    // Each output must last as long as its title, within half a second.
    EXPECT_NEAR(ProbeFile(FOut.File("mpeg1.avi")).Duration, SampleTitle(4).Length, 0.5);
    EXPECT_NEAR(ProbeFile(FOut.File("ntsc.avi")).Duration, SampleTitle(3).Length, 0.5);
}

TEST_F(EncoderRun, OneThreadRunsThreeTasksStrictlyOneAfterAnother) {
    TFFEncoder encoder;
    encoder.SetProgressInterval(100);
    encoder.SetTriggerEventInMainThread(false); // progress in the workers themselves
    TEventRecorder events;
    events.Attach(encoder);
    const std::vector<int> titles = {2, 4, 3};
    for (size_t i = 0; i < titles.size(); ++i)
        ASSERT_EQ(AddTitleTask(encoder, titles[i], "task" + std::to_string(i) + ".avi"), static_cast<int>(i));
    // One thread at a time, yet each task is expected to report from a thread of its own.
    encoder.StartTask(1);
    ASSERT_TRUE(WaitServing([&] { return events.FinalSeen(); }));

    const auto all = events.Events();
    const auto ends = events.Ends();
    ASSERT_EQ(ends.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(ends[i].Terminate_.Finished) << i;
        EXPECT_FALSE(ends[i].Terminate_.Exception) << ends[i].Terminate_.ExceptionMsg;
    }
    EXPECT_EQ(ends.back().TaskIndex, -1);
    std::set<int> endedTasks;
    for (int i = 0; i < 3; ++i)
        endedTasks.insert(ends[i].TaskIndex);
    EXPECT_EQ(endedTasks, (std::set<int>{0, 1, 2}));

    // Each task reports from its own worker, ends with its final report, and no report of a later
    // task comes before it.
    std::set<std::thread::id> workers;
    // current holds the highest task index seen so far; a report from a lower index after it would
    // mean tasks overlapped.
    int current = 0;
    for (const TRecordedEvent& e : all) {
        if (e.Kind != TRecordedEvent::Progress) continue;
        EXPECT_FALSE(e.MainThread);
        EXPECT_GE(e.TaskIndex, current) << "a report of task " << e.TaskIndex << " after task " << current;
        current = e.TaskIndex;
        workers.insert(e.Thread);
    }
    // Three tasks reporting from their workers gives three distinct thread ids, even though only
    // one runs at once.
    EXPECT_EQ(workers.size(), 3u);
    for (int task = 0; task < 3; ++task) {
        const auto progress = ProgressOf(events, task);
        ASSERT_FALSE(progress.empty()) << task;
        EXPECT_EQ(progress.back().Progress_.FileIndex, -1);
        // The last report's frame count must match the title's within 2.
        EXPECT_NEAR(progress.back().Progress_.FrameNumber, SampleTitle(titles[task]).Frames, 2);
        for (const TRecordedEvent& e : progress)
            EXPECT_EQ(e.Thread, progress.front().Thread);
        // End events come from helper threads, neither the main thread nor the task's worker.
        for (const TRecordedEvent& end : ends) {
            EXPECT_FALSE(end.MainThread);
            EXPECT_EQ(workers.count(end.Thread), 0u);
        }
        // Each output must decode without errors.
        EXPECT_TRUE(DecodesCleanly(FOut.File("task" + std::to_string(task) + ".avi")));
    }
}

TEST_F(EncoderRun, TwoWorkersKeepTheirOwnFigures) {
    TFFEncoder encoder;
    encoder.SetProgressInterval(100);
    encoder.SetTriggerEventInMainThread(false);
    TEventRecorder events;
    events.Attach(encoder);
    const std::vector<int> titles = {1, 3};
    ASSERT_EQ(AddTitleTask(encoder, 1, "pal.avi"), 0);
    ASSERT_EQ(AddTitleTask(encoder, 3, "ntsc.avi"), 1);
    // Two workers run the two tasks at the same time, so each task's figures must stay its own and
    // never mix with the other's.
    encoder.StartTask(2);
    ASSERT_TRUE(WaitServing([&] { return events.FinalSeen(); }));
    ASSERT_EQ(events.Ends().size(), 3u);
    EXPECT_EQ(events.Ends().back().TaskIndex, -1);

    std::set<std::thread::id> threads;
    for (int task = 0; task < 2; ++task) {
        SCOPED_TRACE(task);
        const testsupport::TManifestTitle& title = SampleTitle(titles[task]);
        const auto progress = ProgressOf(events, task);
        ASSERT_FALSE(progress.empty());
        int frame = 0;
        int64_t duration = 0;
        // Within one task, frame numbers and current durations never go back, and every report
        // comes from the same thread.
        for (const TRecordedEvent& e : progress) {
            EXPECT_GE(e.Progress_.FrameNumber, frame);
            EXPECT_GE(e.Progress_.CurrentDuration, duration);
            // TotalDuration is in microseconds; it must match this task's own title, not the other
            // task's.
            EXPECT_NEAR(e.Progress_.TotalDuration / 1e6, title.Length, 0.3);
            frame = e.Progress_.FrameNumber;
            duration = e.Progress_.CurrentDuration;
            EXPECT_EQ(e.Thread, progress.front().Thread);
        }
        threads.insert(progress.front().Thread);
        EXPECT_EQ(progress.back().Progress_.FileIndex, -1);
        EXPECT_NEAR(progress.back().Progress_.FrameNumber, title.Frames, 2);
        EXPECT_NEAR(progress.back().Progress_.CurrentDuration / 1e6, title.Length, 0.3);
    }
    // The two tasks reported from two different threads.
    EXPECT_EQ(threads.size(), 2u);
    EXPECT_NEAR(ProbeFile(FOut.File("pal.avi")).Duration, SampleTitle(1).Length, 0.5);
    EXPECT_NEAR(ProbeFile(FOut.File("ntsc.avi")).Duration, SampleTitle(3).Length, 0.5);
}

TEST_F(EncoderRun, APausedTaskMakesNoProgressAndDeliversNothingUntilResumed) {
    TFFEncoder encoder;
    encoder.SetProgressInterval(100);
    TEventRecorder events;
    // A plain bool is enough here, since the handler runs in the main thread and WaitServing reads
    // the flag from that same thread.
    bool paused = false;
    // The callback runs for each recorded event; it pauses on the first report that still has an
    // input file index.
    events.Attach(encoder, [&](const TRecordedEvent& e) {
        // Paused in the middle of the run: the last report (file index -1) comes too late.
        if (e.Kind == TRecordedEvent::Progress && e.Progress_.FileIndex >= 0 && !paused) {
            paused = true;
            encoder.PauseTasks(); // in the main thread, while the worker waits for this handler
        }
    });
    // The whole 40-second title, so that the run lasts many progress intervals on a fast machine.
    ASSERT_EQ(AddTitleTask(encoder, 5, "paused.avi"), 0);
    const std::string file = FOut.File("paused.avi");
    encoder.StartTask(1);
    ASSERT_TRUE(WaitServing([&] { return paused; }));
    EXPECT_TRUE(encoder.Paused());
    // The first 300 ms lets anything queued before the pause be delivered; the counts taken after
    // it are the baseline that a further second of serving must leave unchanged.
    Serve(300ms);
    const int count = events.ProgressCount();
    const qint64 size = QFileInfo(QString::fromStdString(file)).size();
    Serve(1000ms);
    EXPECT_EQ(events.ProgressCount(), count);
    EXPECT_EQ(QFileInfo(QString::fromStdString(file)).size(), size);
    // No end has come, so the paused task is still running.
    EXPECT_TRUE(events.Ends().empty());

    // After resuming, the task reports again, finishes, and its output has the title's full
    // length.
    encoder.ResumeTasks();
    ASSERT_TRUE(WaitServing([&] { return events.FinalSeen(); }));
    EXPECT_GT(events.ProgressCount(), count);
    const auto ends = events.Ends();
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_TRUE(ends[0].Terminate_.Finished);
    EXPECT_NEAR(ProbeFile(file).Duration, SampleTitle(5).Length, 0.5);
}

TEST_F(EncoderRun, StoppingFromTheMainThreadWhileTheWorkerWaitsForItReturnsAndLeavesAPlayableFile) {
    TFFEncoder encoder;
    encoder.SetProgressInterval(100);
    TEventRecorder events;
    events.Attach(encoder);
    ASSERT_EQ(AddTitleTask(encoder, 5, "stopped.avi"), 0);
    encoder.StartTask(1);
    // Waiting for the first report makes sure the worker has started encoding before the main
    // thread stops serving.
    ASSERT_TRUE(WaitServing([&] { return events.ProgressCount() > 0; }));
    // Not serving: the worker's next report waits for the main thread.
    SleepWithoutServing(500ms);
    {
        // The watchdog's scope covers only StopTasks, which must return even though the main
        // thread has not served the worker's waiting report.
        TWatchdog watchdog(std::chrono::seconds(60), "StopTasks(true)");
        encoder.StopTasks(true);
    }
    ASSERT_TRUE(WaitServing([&] { return events.FinalSeen(); }));
    const auto ends = events.Ends();
    ASSERT_EQ(ends.size(), 2u);
    // A stopped task counts as not finished, but a stop is not an exception.
    EXPECT_FALSE(ends[0].Terminate_.Finished);
    EXPECT_FALSE(ends[0].Terminate_.Exception) << ends[0].Terminate_.ExceptionMsg;
    const std::string file = FOut.File("stopped.avi");
    const TProbedFile probe = ProbeFile(file, true);
    ASSERT_TRUE(probe.Ok);
    ASSERT_NE(probe.Find("video"), nullptr);
    EXPECT_GT(probe.Find("video")->Frames, 0);
    // The output is more than a second shorter than the title, so encoding really did stop early,
    // yet the file can still be probed and decoded.
    EXPECT_LT(probe.Duration, SampleTitle(5).Length - 1);
    EXPECT_TRUE(DecodesCleanly(file));
}

TEST_F(EncoderRun, StoppingDuringTheSecondOfThreeTasksEndsTheRestAndThenTheRun) {
    TFFEncoder encoder;
    encoder.SetProgressInterval(100);
    TEventRecorder events;
    events.Attach(encoder);
    ASSERT_EQ(AddTitleTask(encoder, 2, "first.avi"), 0);
    ASSERT_EQ(AddTitleTask(encoder, 5, "second.avi"), 1);
    ASSERT_EQ(AddTitleTask(encoder, 4, "third.avi"), 2);
    encoder.StartTask(1);
    // With one thread, a report from task 1 means task 0 has already ended and task 2 has not
    // begun.
    ASSERT_TRUE(WaitServing([&] { return !ProgressOf(events, 1).empty(); }));
    encoder.StopTasks(true);
    ASSERT_TRUE(WaitServing([&] { return events.FinalSeen(); }));
    const auto ends = events.Ends();
    ASSERT_EQ(ends.size(), 4u);
    EXPECT_EQ(ends.back().TaskIndex, -1);
    std::map<int, TTerminateInfo> byTask;
    // Every end except the last, which is the run's final -1 event, is filed under its task's
    // index.
    for (size_t i = 0; i + 1 < ends.size(); ++i)
        byTask[ends[i].TaskIndex] = ends[i].Terminate_;
    ASSERT_EQ(byTask.size(), 3u);
    // Only the first task finished; the stopped task and the one that never started end unfinished
    // and without an exception.
    EXPECT_TRUE(byTask[0].Finished);
    EXPECT_FALSE(byTask[1].Finished);
    EXPECT_FALSE(byTask[1].Exception) << byTask[1].ExceptionMsg;
    EXPECT_FALSE(byTask[2].Finished);
    EXPECT_FALSE(byTask[2].Exception) << byTask[2].ExceptionMsg;
    // Task 2 never started, so it sent no report.
    EXPECT_TRUE(ProgressOf(events, 2).empty());
    EXPECT_TRUE(DecodesCleanly(FOut.File("first.avi")));
    EXPECT_TRUE(DecodesCleanly(FOut.File("second.avi")));
    encoder.ClearTasks();
    // The task that never ran wrote nothing; its empty file goes with it.
    EXPECT_FALSE(std::filesystem::exists(FOut.File("third.avi")));
}

TEST_F(EncoderRun, AnUnknownTitleFailsWithTheEnginesText) {
    testsupport::TManifestTitle missing = SampleTitle(1);
    // A title number that the sample DVD does not have.
    missing.Number = 9;
    const std::string address = TitleAddress(missing);
    // Opening the address straight through the engine gives the exact text that AddTask must pass
    // on.
    TCustomFFmpeg reference(20);
    ASSERT_FALSE(reference.OpenInputFile(address));
    TFFEncoder encoder;
    EXPECT_EQ(encoder.AddTask(address), -1);
    EXPECT_EQ(encoder.LastErrorMessage(), reference.LastError());
    EXPECT_FALSE(encoder.LastErrorMessage().empty());
    // A failed AddTask leaves the list empty.
    EXPECT_EQ(encoder.TaskCount(), 0);
}

TEST_F(EncoderRun, DestroyingTheEncoderDuringARunStopsItWithoutWaitingForever) {
    auto encoder = std::make_unique<TFFEncoder>();
    encoder->SetProgressInterval(100);
    // Atomic because the counter is written by the progress handler and read by WaitServing.
    std::atomic<int> reports = 0;
    encoder->SetOnProgress([&](TCustomEncoder*, PProgressInfo) { ++reports; });
    ASSERT_EQ(AddTitleTask(*encoder, 5, "destroyed.avi"), 0);
    encoder->StartTask(1);
    ASSERT_TRUE(WaitServing([&] { return reports > 0; }));
    SleepWithoutServing(300ms); // the worker waits for the main thread with its next report
    {
        TWatchdog watchdog(std::chrono::seconds(60), "the encoder's destruction");
        // Destroying the encoder inside the watchdog's scope must end the run even though the
        // worker is waiting for the main thread.
        encoder.reset();
    }
    // What was written before the stop is still a playable file.
    EXPECT_TRUE(DecodesCleanly(FOut.File("destroyed.avi")));
}
