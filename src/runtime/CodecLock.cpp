/*
 * Serves the lock-manager protocol with one process-wide recursive pthread mutex kept in a single
 * static slot. Create builds the mutex, numbers it from a counter and writes the slot's address
 * into the caller's pointer. Obtain and release lock and unlock through that pointer, and destroy
 * drops the mutex and nulls the pointer. Every operation is skipped once the process loader is
 * finalizing, and each failure is logged and returned as -1.
 */
#include "runtime/CodecLock.h"

#include "runtime/FFLoad.h"
#include "runtime/FFLog.h"

#include <pthread.h>

#include <cstring>
#include <memory>

namespace {

// A recursive mutex owned by the thread that obtained it; releasing it from another thread fails.
class TCodecMutex {
public:
    // The attribute object is needed only during init and is destroyed right after; a failed init
    // is kept in initError_ instead of thrown, so callers must check InitError before locking.
    TCodecMutex() {
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
        initError_ = pthread_mutex_init(&mutex_, &attr);
        pthread_mutexattr_destroy(&attr);
    }
    ~TCodecMutex() {
        // Only a mutex whose init succeeded is destroyed.
        if (initError_ == 0) pthread_mutex_destroy(&mutex_);
    }
    TCodecMutex(const TCodecMutex&) = delete;
    TCodecMutex& operator=(const TCodecMutex&) = delete;

    int InitError() const { return initError_; }
    // Being recursive, the owning thread may lock again without blocking; each lock needs its own
    // unlock, so two obtains need two releases before another thread can get in.
    int Lock() { return pthread_mutex_lock(&mutex_); }
    int Unlock() { return pthread_mutex_unlock(&mutex_); }

private:
    pthread_mutex_t mutex_;
    int initError_ = 0;
};

// The one global slot: the mutex and the number it is reported by.
struct TCodecMutexSlot {
    // 0 means no live mutex; live handles start at 1.
    int Handle = 0;
    std::unique_ptr<TCodecMutex> Mutex;
};

TCodecMutexSlot GlobalSlot;
// Only grows, so a recreated mutex gets a new number: create, destroy, create reports 1, then 2.
int NextHandle = 0;

// Null when either the caller's pointer or the value it holds is null.
TCodecMutexSlot* SlotOf(void** mutexSlot) {
    return mutexSlot ? static_cast<TCodecMutexSlot*>(*mutexSlot) : nullptr;
}

void CloseGlobal() {
    GlobalSlot.Mutex.reset();
    GlobalSlot.Handle = 0;
}

} // namespace

int CodecLockManager(void** mutexSlot, int operation) {
    // Returns success without looking at the slot once the loader's destructor has begun.
    if (FFLoader().Finalizing()) return 0;
    TFFLogger* log = GetLogger();
    TCodecMutexSlot* slot = SlotOf(mutexSlot);
    switch (operation) {
    case lockCreate: {
        // A pointer that already holds a live slot cannot be created again.
        if (slot && slot->Handle != 0) {
            log->LogMessageFmt(nullptr, llError, "error, codec mutex [%d] already exist.", slot->Handle);
            return -1;
        }
        // A create through a fresh pointer while the global mutex is still alive replaces that
        // mutex after a warning.
        if (GlobalSlot.Handle != 0) {
            log->LogMessageFmt(nullptr, llWarning, "warning, local codec mutex [%d] not destroyed.",
                               GlobalSlot.Handle);
            CloseGlobal();
        }
        auto mutex = std::make_unique<TCodecMutex>();
        if (mutex->InitError() != 0) {
            log->LogMessageFmt(nullptr, llError, "error, failed to create codec mutex: %s.",
                               std::strerror(mutex->InitError()));
            return -1;
        }
        GlobalSlot.Mutex = std::move(mutex);
        GlobalSlot.Handle = ++NextHandle;
        log->LogMessageFmt(nullptr, llDebug, "create codec mutex [%d].", GlobalSlot.Handle);
        // With a null mutexSlot the mutex is still created, but no caller receives it.
        if (mutexSlot) *mutexSlot = &GlobalSlot;
        return 0;
    }
    case lockObtain:
    case lockRelease: {
        // Both operations need a slot with a nonzero handle and a mutex.
        if (!slot || slot->Handle == 0 || !slot->Mutex) {
            log->LogMessage(nullptr, llError, "error, codec mutex not available.");
            return -1;
        }
        const bool obtain = operation == lockObtain;
        const int error = obtain ? slot->Mutex->Lock() : slot->Mutex->Unlock();
        if (error != 0) {
            log->LogMessageFmt(nullptr, llError,
                               obtain ? "error, could not wait on codec mutex [%d]: %s."
                                      : "error, could not release codec mutex [%d]: %s.",
                               slot->Handle, std::strerror(error));
            return -1;
        }
        log->LogMessageFmt(nullptr, llDebug,
                           obtain ? "obtain codec mutex [%d]." : "release codec mutex [%d].", slot->Handle);
        return 0;
    }
    case lockDestroy:
        if (slot && slot->Handle != 0) {
            log->LogMessageFmt(nullptr, llDebug, "destory codec mutex [%d].", slot->Handle);
            // Only the global slot is cleared, but the caller's pointer is nulled in either case.
            if (slot == &GlobalSlot) CloseGlobal();
            *mutexSlot = nullptr;
        }
        return 0;
    default:
        // Any code outside the four operations is rejected.
        log->LogMessageFmt(nullptr, llError, "error, invalid codec mutex operation %d.", operation);
        return -1;
    }
}
