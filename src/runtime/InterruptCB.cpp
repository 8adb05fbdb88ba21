/*
 * Keeps a locked list of (thread, handler, sender) entries that engines add and remove. It answers
 * the libraries' interrupt callback by running the handler of the first entry registered for the
 * calling thread.
 */
#include "runtime/InterruptCB.h"

#include "runtime/Threads.h"

#include <algorithm>

void TInterruptCB::Add(uint32_t threadId, void* sender, TInterruptHandler handler) {
    std::lock_guard guard(lock_);
    const bool exists = std::any_of(entries_.begin(), entries_.end(), [&](const TEntry& e) {
        return e.ThreadID == threadId && e.Sender == sender && e.Handler == handler;
    });
    // A repeated Add is ignored, so one Remove always undoes it.
    if (!exists) entries_.push_back({threadId, handler, sender});
}

void TInterruptCB::Remove(uint32_t threadId, void* sender, TInterruptHandler handler) {
    std::lock_guard guard(lock_);
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const TEntry& e) {
        return e.ThreadID == threadId && e.Sender == sender && e.Handler == handler;
    });
    if (it != entries_.end()) entries_.erase(it);
}

void TInterruptCB::Clear() {
    std::lock_guard guard(lock_);
    entries_.clear();
}

bool TInterruptCB::Query(uint32_t threadId) {
    std::lock_guard guard(lock_);
    for (const TEntry& e : entries_)
        if (e.ThreadID == threadId) return e.Handler(e.Sender);
    return false;
}

TInterruptCB& InterruptCB() {
    static TInterruptCB registry;
    return registry;
}

// The opaque is ignored; the calling thread's kernel id alone picks the entry.
int InterruptCallback(void*) {
    return InterruptCB().Query(CurrentThreadId()) ? 1 : 0;
}
