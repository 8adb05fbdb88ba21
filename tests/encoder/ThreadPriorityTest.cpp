// Thread priorities on Linux: nice values per thread, the idle class for tpIdle, a priority the
// process may not take logged once, and the priority of an encoder's worker threads.

#include "runtime/ThreadPriority.h"
#include "EncoderTestSupport.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct TThreadState {
    bool Applied = false;
    int Nice = 0;
    int Policy = -1;
};

int CurrentNice() {
    return getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
}

// Applies the priority on a new thread and reads what the thread then has.
TThreadState ApplyOnNewThread(TThreadPriority Priority) {
    TThreadState state;
    std::thread([&] {
        state.Applied = SetCurrentThreadPriority(Priority);
        state.Nice = CurrentNice();
        state.Policy = sched_getscheduler(0);
    }).join();
    return state;
}

bool MayRaisePriority() {
    rlimit limit{};
    getrlimit(RLIMIT_NICE, &limit);
    return geteuid() == 0 || limit.rlim_cur > 20;
}

} // namespace

TEST(ThreadPriority, LowerPrioritiesTakeTheirNiceValuesAndIdleItsClass) {
    const int ownNice = CurrentNice(); // the suite may run under nice
    struct TCase {
        TThreadPriority Priority;
        int Nice;
        int Policy;
    };
    for (const TCase c : {TCase{tpLowest, 15, SCHED_OTHER}, TCase{tpLower, 5, SCHED_OTHER},
                          TCase{tpNormal, 0, SCHED_OTHER}, TCase{tpIdle, 19, SCHED_IDLE}}) {
        SCOPED_TRACE(ThreadPriorityName(c.Priority));
        const TThreadState state = ApplyOnNewThread(c.Priority);
        EXPECT_TRUE(state.Applied);
        EXPECT_EQ(state.Nice, c.Nice);
        EXPECT_EQ(state.Policy, c.Policy);
    }
    EXPECT_EQ(CurrentNice(), ownNice); // the calling thread keeps its own
}

TEST(ThreadPriority, HigherPrioritiesAreAppliedWhereTheProcessMayTakeThem) {
    if (!MayRaisePriority()) GTEST_SKIP() << "this process may not raise a thread's priority";
    for (const auto& [priority, nice] : {std::pair{tpHigher, -5}, {tpHighest, -10}, {tpTimeCritical, -15}}) {
        const TThreadState state = ApplyOnNewThread(priority);
        EXPECT_TRUE(state.Applied);
        EXPECT_EQ(state.Nice, nice);
    }
}

// In a child process without the right to raise priorities (an ordinary user when the tests run as
// root): the refusal is logged once and the thread keeps the priority it started with.
TEST(ThreadPriority, APriorityTheProcessMayNotTakeIsLoggedOnceAndTheThreadRunsNormal) {
    PrepareEncoderTest();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int ownNice = CurrentNice(); // what a thread that takes no priority keeps
        rlimit none{0, 0};
        setrlimit(RLIMIT_NICE, &none);
        if (geteuid() == 0) {
            const passwd* nobody = getpwnam("nobody");
            if (!nobody || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) _exit(10);
        }
        const TThreadState first = ApplyOnNewThread(tpHighest);
        const TThreadState second = ApplyOnNewThread(tpHighest);
        if (first.Applied || second.Applied) _exit(11);
        if (first.Nice != ownNice || second.Nice != ownNice) _exit(12);
        if (TEncoderLog::Instance().CountContaining("Thread priority tpHighest is not allowed") != 1)
            _exit(13);
        if (!ApplyOnNewThread(tpLowest).Applied) _exit(14);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ThreadPriority, AnEncodersWorkersRunAtItsPriority) {
    PrepareEncoderTest();
    testsupport::ScratchDir out;
    TFFEncoder encoder;
    encoder.SetThreadPriority(tpLowest);
    encoder.SetTriggerEventInMainThread(false);
    std::mutex lock;
    std::vector<int> nice;
    encoder.SetOnProgress([&](TCustomEncoder*, PProgressInfo) {
        std::lock_guard guard(lock);
        nice.push_back(CurrentNice());
    });
    ASSERT_EQ(encoder.AddTask(SampleClip()), 0) << encoder.LastErrorMessage();
    TOutputOptions o;
    o.VideoCodec = "mpeg4";
    ASSERT_TRUE(encoder.SetOutputFile(0, out.File("low.mkv"), &o)) << encoder.LastErrorMessage();
    bool ended = false;
    encoder.SetOnTerminate([&](TCustomEncoder*, const TTerminateInfo& Info) {
        std::lock_guard guard(lock);
        ended |= Info.TaskIndex == -1;
    });
    encoder.StartTask(1);
    ASSERT_TRUE(WaitServing([&] {
        std::lock_guard guard(lock);
        return ended;
    }));
    std::lock_guard guard(lock);
    ASSERT_FALSE(nice.empty());
    for (int n : nice)
        EXPECT_EQ(n, 15);
}
