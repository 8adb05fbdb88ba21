/*
 * Applies a priority to the calling thread by its kernel thread id. It sets the idle scheduling
 * class for tpIdle and the normal class otherwise, then sets the nice value the priority maps to.
 * Each refused priority is logged only the first time, through the process logger.
 */
#include "runtime/ThreadPriority.h"

#include "runtime/FFLog.h"
#include "runtime/StrFormat.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Priorities already reported as refused (one bit each).
std::atomic<uint32_t> ReportedRefusals{0};

void ReportRefusal(TThreadPriority Priority, int Error) {
    // fetch_or returns the previous bits, so only the first refusal of each priority is logged,
    // even when threads race. The seven priorities fit in the word.
    const uint32_t bit = 1u << Priority;
    if (ReportedRefusals.fetch_or(bit) & bit) return;
    LogMessage(nullptr, llInfo,
               runtime::StrFormat("Thread priority %s is not allowed for this process (%s); worker threads "
                                  "run at normal priority",
                                  ThreadPriorityName(Priority), std::strerror(Error)));
}

} // namespace

int NiceValueOf(TThreadPriority Priority) {
    // Indexed by enum ordinal: tpNormal is 0 and tpTimeCritical is -15. Values below the current
    // nice need privilege or a raised nice limit.
    static constexpr int NiceValues[] = {19, 15, 5, 0, -5, -10, -15};
    return NiceValues[Priority];
}

const char* ThreadPriorityName(TThreadPriority Priority) {
    static constexpr const char* Names[] = {"tpIdle",   "tpLowest",  "tpLower",       "tpNormal",
                                            "tpHigher", "tpHighest", "tpTimeCritical"};
    return Names[Priority];
}

bool SetCurrentThreadPriority(TThreadPriority Priority) {
    const pid_t tid = static_cast<pid_t>(::syscall(SYS_gettid));
    sched_param param{};
    param.sched_priority = 0;
    // A thread starts with its creator's class and nice value: both are set every time.
    const int policy = Priority == tpIdle ? SCHED_IDLE : SCHED_OTHER;
    // The class is changed only when it differs, so a thread already in it does not go through the
    // call that needs privilege.
    if (sched_getscheduler(tid) != policy && sched_setscheduler(tid, policy, &param) != 0) {
        ReportRefusal(Priority, errno);
        return false;
    }
    const int nice = NiceValueOf(Priority);
    // getpriority can legitimately return -1, so only errno shows a failure; it is cleared first.
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    if (errno == 0 && current == nice) return true;
    // On Linux, PRIO_PROCESS with a thread id changes that one thread, not the whole process.
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) != 0) {
        ReportRefusal(Priority, errno);
        return false;
    }
    return true;
}
