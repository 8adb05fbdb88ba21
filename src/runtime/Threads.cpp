/*
 * Thread helpers built on Qt. Thread ids come from gettid. The main thread is the application
 * object's thread. Work is handed to the main thread with a blocking queued call, and a lock taker
 * on the main thread keeps events flowing while it waits.
 */
#include "runtime/Threads.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <chrono>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

uint32_t CurrentThreadId() {
    return static_cast<uint32_t>(::syscall(SYS_gettid));
}

bool IsMainThread() {
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application object every thread counts as main, so RunInMainThread then calls
    // directly.
    return !app || QThread::currentThread() == app->thread();
}

void RunInMainThread(const std::function<void()>& method) {
    if (IsMainThread()) {
        method();
        return;
    }
    // The blocking connection waits until the lambda has run, so capturing method by reference is
    // valid; calling it from the main thread would deadlock, hence the check above.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&method] { method(); }, Qt::BlockingQueuedConnection);
}

void ProcessPendingMessages() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

std::unique_lock<std::mutex> LockServingMessages(std::mutex& Lock) {
    std::unique_lock guard(Lock, std::defer_lock);
    if (!IsMainThread()) {
        guard.lock();
        return guard;
    }
    // The main thread polls instead of blocking: it dispatches events every 200 microseconds, so a
    // worker that holds Lock while it waits in RunInMainThread can finish and release it.
    while (!guard.try_lock()) {
        ProcessPendingMessages();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return guard;
}
