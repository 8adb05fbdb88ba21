// The task list on short clips: properties and their rules, the refusals, file limits, the engine's
// open errors, runs in the caller's thread, ends of tasks that cannot start, and the hooks and
// probing events that reach the application.

#include "EncoderTestSupport.h"
#include "runtime/Threads.h"
#include "support/TestPaths.h"

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <set>

using namespace testsupport;

namespace {

// Each test gets a fresh scratch folder; PrepareEncoderTest runs once for the suite.
class TaskList : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PrepareEncoderTest(); }

    // A task of the clip with one output into the scratch folder.
    int AddClipTask(TFFEncoder& Encoder, const std::string& Name, TOutputOptions* Options = nullptr) {
        // Returns the task's index or the negative failure of AddTask; the output is set only when
        // the task exists. When the caller passes Options, that record is the one handed to
        // SetOutputFile and can be written back.
        const int index = Encoder.AddTask(SampleClip());
        EXPECT_GE(index, 0) << Encoder.LastErrorMessage();
        if (index < 0) return index;
        TOutputOptions o;
        o.VideoCodec = "mpeg4";
        o.AudioCodec = "mp2";
        EXPECT_TRUE(Encoder.SetOutputFile(index, FOut.File(Name), Options ? Options : &o))
            << Encoder.LastErrorMessage();
        return index;
    }

    ScratchDir FOut;
};

// Returns the message of an EncoderException thrown by Call, or an empty string when Call returns
// normally; exceptions of any other type are not caught here.
std::string Refusal(const std::function<void()>& Call) {
    try {
        Call();
    } catch (const EncoderException& e) {
        return e.what();
    }
    return "";
}

} // namespace

TEST_F(TaskList, PropertiesStartAtTheirDefaultsAndKeepTheirRules) {
    TFFEncoder encoder;
    EXPECT_FALSE(encoder.Preview());
    EXPECT_FALSE(encoder.PreviewBitmap());
    EXPECT_EQ(encoder.ProgressInterval(), 500);
    EXPECT_EQ(encoder.ThreadPriority(), tpNormal);
    EXPECT_TRUE(encoder.TriggerEventInMainThread());
    EXPECT_FALSE(encoder.Working());
    EXPECT_EQ(TCustomEncoder::MaxFiles, 20);
    EXPECT_TRUE(TCustomEncoder::RaiseOnBadOption);
    EXPECT_EQ(TCustomEncoder::IOTimeout, 10000);
    EXPECT_EQ(TCustomEncoder::EngineVerbosity, 1);
    // The interval has a floor of 100: 50 and -5 read back as 100, while 100, 101 and 250 are kept
    // as they are.
    for (const auto& [set, read] : {std::pair{50, 100}, {100, 100}, {101, 101}, {250, 250}, {-5, 100}}) {
        encoder.SetProgressInterval(set);
        EXPECT_EQ(encoder.ProgressInterval(), read) << set;
    }
    EXPECT_TRUE(encoder.MediaLibrariesLoaded());
    // Loading the libraries again, once they are already loaded, still reports success.
    EXPECT_TRUE(encoder.LoadMediaLibraries(AppDir() + "lib"));
}

TEST_F(TaskList, TheRecordsStartAtTheirResetValues) {
    TInputOptions in;
    // Fields are set away from their reset values first, so the checks prove that Reset overwrites
    // them and not merely that a new record starts that way.
    in.FileName = "x";
    in.ProgramID = 4;
    ResetInputOptions(in);
    EXPECT_EQ(in.FileName, "");
    EXPECT_EQ(in.StartTime, INT64_MIN);
    EXPECT_EQ(in.ProgramID, -1);
    TOutputOptions out;
    out.AudioBitrate = 5;
    out.StreamInfo.Year = 2000;
    ResetOutputOptions(out);
    EXPECT_EQ(out.AudioBitrate, -1);
    EXPECT_EQ(out.MuxDelay, -1.0f);
    EXPECT_EQ(out.AudioSync, 0);
    EXPECT_EQ(out.VideoSync, -1);
    EXPECT_EQ(out.RecordingTime, INT64_MIN);
    EXPECT_EQ(out.DefaultNormType, 1);
    EXPECT_EQ(out.HookBitsPerPixel, 24);
    EXPECT_EQ(out.StreamInfo.Year, -1);
    EXPECT_EQ(out.StreamInfo.TimeStamp, -1.0);
}

TEST_F(TaskList, PreviewSwitchesReachEveryTask) {
    TFFEncoder encoder;
    ASSERT_EQ(encoder.AddTask(SampleClip()), 0);
    ASSERT_EQ(encoder.AddTask(SampleClip()), 1);
    // The flags are a bit set: the bitmap switch gives 2, Preview adds 1 to make 3, and clearing
    // the bitmap leaves 1.
    encoder.SetPreviewBitmap(true);
    EXPECT_EQ(encoder.Task(0)->PreviewFlags(), 2);
    EXPECT_EQ(encoder.Task(1)->PreviewFlags(), 2);
    encoder.SetPreview(true);
    EXPECT_EQ(encoder.Task(1)->PreviewFlags(), 3);
    encoder.SetPreviewBitmap(false);
    EXPECT_EQ(encoder.Task(0)->PreviewFlags(), 1);
    ASSERT_EQ(encoder.AddTask(SampleClip()), 2);
    // A task added after the switches starts with the encoder's current flags, here 1.
    EXPECT_EQ(encoder.Task(2)->PreviewFlags(), 1);
}

TEST_F(TaskList, AnEmptyFileNameInTheRecordIsFilledForTheCaller) {
    TFFEncoder encoder;
    TInputOptions in;
    ASSERT_EQ(encoder.AddTask(SampleClip(), &in), 0) << encoder.LastErrorMessage();
    // The empty file name in the record is filled with the name that AddTask was given.
    EXPECT_EQ(in.FileName, SampleClip());
    TInputOptions more;
    more.FileName = "kept";
    ASSERT_TRUE(encoder.AddInputFile(0, SampleClip(), &more)) << encoder.LastErrorMessage();
    // A file name already in the record is kept.
    EXPECT_EQ(more.FileName, "kept");
    TOutputOptions out;
    ASSERT_TRUE(encoder.SetOutputFile(0, FOut.File("named.mkv"), &out)) << encoder.LastErrorMessage();
    EXPECT_EQ(out.FileName, FOut.File("named.mkv"));
}

TEST_F(TaskList, ATaskTakesTwentyInputsAndTwentyOutputs) {
    TFFEncoder encoder;
    ASSERT_EQ(encoder.AddTask(SampleClip()), 0);
    // AddTask counts as the first input, so 19 more inputs make 20.
    for (int i = 1; i < 20; ++i)
        ASSERT_TRUE(encoder.AddInputFile(0, SampleClip())) << i << ": " << encoder.LastErrorMessage();
    // The 21st input is refused with the limit's text and leaves the count at 20.
    EXPECT_FALSE(encoder.AddInputFile(0, SampleClip()));
    EXPECT_EQ(encoder.LastErrorMessage(), "max input files 20 reached");
    EXPECT_EQ(encoder.Task(0)->InputFileCount(), 20);

    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(encoder.SetOutputFile(0, FOut.File("out" + std::to_string(i) + ".mkv")))
            << i << ": " << encoder.LastErrorMessage();
    // The 21st output is refused the same way.
    EXPECT_FALSE(encoder.SetOutputFile(0, FOut.File("out20.mkv")));
    EXPECT_EQ(encoder.LastErrorMessage(), "max output files 20 reached");
    EXPECT_EQ(encoder.Task(0)->OutputFileCount(), 20);
}

TEST_F(TaskList, OpenFailuresCarryTheEnginesText) {
    const std::string missing = FOut.File("missing.mkv");
    // The engine opened directly gives the reference text that each refusal below must repeat word
    // for word.
    TCustomFFmpeg reference(20);
    ASSERT_FALSE(reference.OpenInputFile(missing));
    ASSERT_FALSE(reference.LastError().empty());

    TFFEncoder encoder;
    EXPECT_EQ(encoder.AddTask(missing), -1);
    EXPECT_EQ(encoder.LastErrorMessage(), reference.LastError());
    EXPECT_EQ(encoder.TaskCount(), 0);

    ASSERT_EQ(encoder.AddTask(SampleClip()), 0);
    EXPECT_FALSE(encoder.AddInputFile(0, missing));
    EXPECT_EQ(encoder.LastErrorMessage(), reference.LastError());
    // The failed input is not added, so the task still has only its first input.
    EXPECT_EQ(encoder.Task(0)->InputFileCount(), 1);

    const std::string noFolder = FOut.File("no/such/folder/out.mkv");
    // OpenOutputFile reports failure with a negative result.
    ASSERT_LT(reference.OpenOutputFile(noFolder, false), 0);
    EXPECT_FALSE(encoder.SetOutputFile(0, noFolder));
    EXPECT_EQ(encoder.LastErrorMessage(), reference.LastError());
    EXPECT_EQ(encoder.Task(0)->OutputFileCount(), 0);

    // Task indexes outside the list throw std::out_of_range rather than setting an error message:
    // index 1 when only task 0 exists, -1, and 3.
    EXPECT_THROW(encoder.AddInputFile(1, SampleClip()), std::out_of_range);
    EXPECT_THROW(encoder.SetOutputFile(-1, noFolder), std::out_of_range);
    EXPECT_THROW(encoder.RemoveTask(3), std::out_of_range);
}

TEST_F(TaskList, RemovingATaskMovesTheLaterOnesDown) {
    TFFEncoder encoder;
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(encoder.AddTask(SampleClip()), i);
    TFFmpeg* last = encoder.Task(2);
    encoder.RemoveTask(1);
    EXPECT_EQ(encoder.TaskCount(), 2);
    // Removing task 1 moves the former task 2 down to index 1; it is the same object, not a copy.
    EXPECT_EQ(encoder.Task(1), last);
    encoder.ClearTasks();
    EXPECT_EQ(encoder.TaskCount(), 0);
}

TEST_F(TaskList, AnUnthreadedRunDeliversEverythingInTheCallersThreadBeforeReturning) {
    TFFEncoder encoder;
    encoder.SetProgressInterval(100);
    TEventRecorder events;
    events.Attach(encoder);
    ASSERT_EQ(AddClipTask(encoder, "a.mkv"), 0);
    ASSERT_EQ(AddClipTask(encoder, "b.mkv"), 1);
    // With zero threads both tasks run inside StartTask, and every event arrives before it
    // returns.
    encoder.StartTask(0);
    const auto ends = events.Ends();
    ASSERT_EQ(ends.size(), 3u);
    EXPECT_EQ(ends[0].TaskIndex, 0);
    EXPECT_EQ(ends[1].TaskIndex, 1);
    EXPECT_EQ(ends[2].TaskIndex, -1);
    for (const TRecordedEvent& e : events.Events()) {
        EXPECT_EQ(e.Thread, std::this_thread::get_id());
        EXPECT_TRUE(e.MainThread);
    }
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(ends[i].Terminate_.Finished);
        EXPECT_FALSE(ends[i].Terminate_.Exception) << ends[i].Terminate_.ExceptionMsg;
    }
    // The final end event also reports itself as finished.
    EXPECT_TRUE(ends[2].Terminate_.Finished);
    EXPECT_TRUE(encoder.AllDone());
    EXPECT_GT(events.ProgressCount(), 0);
    EXPECT_TRUE(ProbeFile(FOut.File("a.mkv")).Ok);
    EXPECT_TRUE(ProbeFile(FOut.File("b.mkv")).Ok);
}

TEST_F(TaskList, EveryGuardedOperationIsRefusedAfterARunUntilTheListIsCleared) {
    TFFEncoder encoder;
    TEventRecorder events;
    events.Attach(encoder);
    ASSERT_EQ(AddClipTask(encoder, "run.mkv"), 0);
    encoder.StartTask(0);
    // With a zero-thread run the final event is already in before StartTask returns, yet the
    // encoder still counts as working until its list is cleared.
    ASSERT_TRUE(events.FinalSeen());
    EXPECT_TRUE(encoder.Working());
    EXPECT_EQ(Refusal([&] { encoder.AddTask(SampleClip()); }), "Cannot AddTask while working.");
    EXPECT_EQ(Refusal([&] { encoder.AddInputFile(0, SampleClip()); }), "Cannot AddInputFile while working.");
    EXPECT_EQ(Refusal([&] { encoder.SetOutputFile(0, FOut.File("x.mkv")); }),
              "Cannot SetOutputFile while working.");
    EXPECT_EQ(Refusal([&] { encoder.RemoveTask(0); }), "Cannot RemoveTask while working.");
    // StartTask is refused as well, and the refusals leave the list as it was.
    EXPECT_EQ(Refusal([&] { encoder.StartTask(1); }), "Cannot StartTask while working.");
    EXPECT_EQ(encoder.TaskCount(), 1);
    encoder.ClearTasks();
    EXPECT_FALSE(encoder.Working());
    // After ClearTasks the list takes tasks again, starting at index 0.
    EXPECT_EQ(encoder.AddTask(SampleClip()), 0);
}

TEST_F(TaskList, ClearingIsRefusedWhileATaskRuns) {
    TFFEncoder encoder;
    TEventRecorder events;
    events.Attach(encoder);
    ASSERT_EQ(AddClipTask(encoder, "running.mkv"), 0);
    encoder.StartTask(1);
    // The worker waits for this thread to take its progress reports (the last one included), so the
    // task cannot end before the refusal is tried.
    encoder.PauseTasks();
    EXPECT_TRUE(encoder.Paused());
    EXPECT_EQ(Refusal([&] { encoder.ClearTasks(); }), "Cannot ClearTasks while working.");
    encoder.ResumeTasks();
    EXPECT_FALSE(encoder.Paused());
    ASSERT_TRUE(WaitServing([&] { return events.FinalSeen(); }));
    encoder.ClearTasks();
    EXPECT_EQ(encoder.TaskCount(), 0);
}

TEST_F(TaskList, ATaskWithoutOutputEndsAtOnceWithTheReason) {
    // Run once in the caller's thread (0) and once with two workers; only the unthreaded run ends
    // the task in the main thread.
    for (const int threads : {0, 2}) {
        SCOPED_TRACE(threads);
        TFFEncoder encoder;
        TEventRecorder events;
        events.Attach(encoder);
        ASSERT_EQ(encoder.AddTask(SampleClip()), 0);
        encoder.StartTask(threads);
        ASSERT_TRUE(WaitServing([&] { return events.FinalSeen(); }));
        const auto ends = events.Ends();
        ASSERT_EQ(ends.size(), 2u);
        EXPECT_EQ(ends[0].TaskIndex, 0);
        EXPECT_TRUE(ends[0].Terminate_.Exception);
        EXPECT_FALSE(ends[0].Terminate_.Finished);
        // The task ends at once with an exception naming the missing output, and it does not count
        // as finished.
        EXPECT_EQ(ends[0].Terminate_.ExceptionMsg, "At least one output file must be specified");
        EXPECT_EQ(ends[1].TaskIndex, -1);
        EXPECT_EQ(ends[0].MainThread, threads == 0);
    }
}

TEST_F(TaskList, MoreThreadsThanTasksStartEachTaskOnce) {
    TFFEncoder encoder;
    TEventRecorder events;
    events.Attach(encoder);
    ASSERT_EQ(AddClipTask(encoder, "one.mkv"), 0);
    // Two threads but only one task: the task still starts just once, giving one end plus the
    // final end.
    encoder.StartTask(2);
    ASSERT_TRUE(WaitServing([&] { return events.FinalSeen(); }));
    const auto ends = events.Ends();
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0].TaskIndex, 0);
    EXPECT_TRUE(ends[0].Terminate_.Finished);
    EXPECT_EQ(ends[1].TaskIndex, -1);
    // Threaded ends come from helper threads, not the main thread.
    EXPECT_FALSE(ends[0].MainThread);
    EXPECT_FALSE(ends[1].MainThread);
}

TEST_F(TaskList, TheProbingEventAndTheAudioHookReachTheApplication) {
    TFFEncoder encoder;
    std::vector<const TCustomFFmpeg*> probed;
    // The probing event fires during AddTask, once per task, with the task itself as sender, so
    // both entries are there before StartTask is called.
    encoder.SetOnBeforeFindStreamInfo([&](TCustomFFmpeg* Sender, AVFormatContext* Context) {
        EXPECT_NE(Context, nullptr);
        probed.push_back(Sender);
    });
    std::mutex lock;
    int blocks = 0;
    std::set<int> tasks;
    std::set<std::thread::id> threads;
    encoder.SetOnAudioHook([&](TCustomEncoder* Sender, int32_t Task, int64_t, uint8_t* Samples, int32_t Size,
                               int32_t Rate, int32_t Channels, AVSampleFormat) {
        // The hook runs in the worker while the test's thread reads the same sets after the run,
        // so both sides take the lock.
        std::lock_guard guard(lock);
        EXPECT_EQ(Sender, &encoder);
        EXPECT_NE(Samples, nullptr);
        EXPECT_GT(Size, 0);
        EXPECT_EQ(Rate, 48000);
        EXPECT_EQ(Channels, 2);
        tasks.insert(Task);
        threads.insert(std::this_thread::get_id());
        ++blocks;
    });
    TOutputOptions o;
    o.AudioHook = true;
    o.AudioCodec = "mp2";
    o.VideoCodec = "mpeg4";
    ASSERT_EQ(AddClipTask(encoder, "hooked.mkv", &o), 0);
    TOutputOptions plain;
    // A second task without the hook, which must never reach it.
    ASSERT_EQ(AddClipTask(encoder, "plain.mkv", &plain), 1);
    ASSERT_EQ(probed.size(), 2u);
    EXPECT_EQ(probed[0], encoder.Task(0));
    EXPECT_EQ(probed[1], encoder.Task(1));
    TEventRecorder events;
    events.Attach(encoder);
    encoder.StartTask(1);
    ASSERT_TRUE(WaitServing([&] { return events.FinalSeen(); }));
    // The lock is taken again for reading, in case the hook is still running.
    std::lock_guard guard(lock);
    EXPECT_GT(blocks, 10);
    EXPECT_EQ(tasks, std::set<int>{0}); // only the task whose output asked for it
    // One worker ran both tasks, and it is not the test's thread.
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}

TEST_F(TaskList, AFinalHandlerMayClearTheListOfAThreadedRun) {
    auto encoder = std::make_unique<TFFEncoder>();
    // The handler's results are read by WaitServing in another call; cleared is atomic, and
    // refusal is only read after cleared is true.
    std::atomic<bool> cleared = false;
    std::string refusal;
    encoder->SetOnTerminate([&](TCustomEncoder* Sender, const TTerminateInfo& Info) {
        // Only the final event, with task index -1, clears the list.
        if (Info.TaskIndex != -1) return;
        try {
            Sender->ClearTasks();
        } catch (const std::exception& e) {
            refusal = e.what();
        }
        cleared = true;
    });
    ASSERT_EQ(AddClipTask(*encoder, "cleared.mkv"), 0);
    encoder->StartTask(1);
    ASSERT_TRUE(WaitServing([&] { return cleared.load(); }));
    // ClearTasks called from the final handler of a threaded run is not refused, and it empties
    // the list and ends the working state.
    EXPECT_EQ(refusal, "");
    EXPECT_EQ(encoder->TaskCount(), 0);
    EXPECT_FALSE(encoder->Working());
    encoder.reset();
}

TEST_F(TaskList, HandlerFailuresEndTheTaskOrAreLogged) {
    TFFEncoder encoder;
    TEventRecorder events;
    events.Attach(encoder);
    // A progress handler that raises in the main thread ends its task with that error.
    encoder.SetOnProgress(
        [](TCustomEncoder*, PProgressInfo) { throw std::runtime_error("progress refused"); });
    ASSERT_EQ(AddClipTask(encoder, "raising.mkv"), 0);
    encoder.StartTask(1);
    ASSERT_TRUE(WaitServing([&] { return events.FinalSeen(); }));
    const auto ends = events.Ends();
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_TRUE(ends[0].Terminate_.Exception);
    EXPECT_EQ(ends[0].Terminate_.ExceptionMsg, "progress refused");

    // An end handler that raises is logged; the run still ends with its final event.
    TFFEncoder second;
    std::vector<int> delivered;
    second.SetOnTerminate([&](TCustomEncoder*, const TTerminateInfo& Info) {
        delivered.push_back(Info.TaskIndex);
        // The end handler throws for task 0 only; the final -1 event is still delivered after it.
        if (Info.TaskIndex == 0) throw std::runtime_error("end refused");
    });
    ASSERT_EQ(AddClipTask(second, "second.mkv"), 0);
    second.StartTask(0);
    EXPECT_EQ(delivered, (std::vector<int>{0, -1}));
    EXPECT_TRUE(second.AllDone());
    // The exception from the end handler is written to the log as an error with its message.
    EXPECT_TRUE(TEncoderLog::Instance().Contains(llError, "Error occurs OnTerminate event: end refused"));
}
