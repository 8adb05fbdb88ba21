#pragma once

// The registry behind the I/O interrupt callback: engines register, per thread, a handler that says
// whether blocking I/O on that thread is to be abandoned; the libraries ask through InterruptCallback,
// which every format context opened by the opener (runtime/URLSchemes.h) carries.

#include <cstdint>
#include <mutex>
#include <vector>

// The handler: true means abort. sender is the object it was registered with.
using TInterruptHandler = bool (*)(void* sender);

class TInterruptCB {
public:
    // Appends an entry unless one with the same thread, sender and handler exists.
    void Add(uint32_t threadId, void* sender, TInterruptHandler handler);
    // Deletes the first entry with the same thread, sender and handler.
    void Remove(uint32_t threadId, void* sender, TInterruptHandler handler);
    void Clear();
    // The first entry of the thread decides (its handler runs under the registry's lock); none: false.
    bool Query(uint32_t threadId);

private:
    struct TEntry {
        uint32_t ThreadID;
        TInterruptHandler Handler;
        void* Sender;
    };
    std::mutex lock_;
    std::vector<TEntry> entries_;
};

// The process's registry.
TInterruptCB& InterruptCB();

// The callback of AVIOInterruptCB: 1 when the registry's answer for the calling thread is true.
int InterruptCallback(void* opaque);
