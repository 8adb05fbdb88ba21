#pragma once

// Frame hooks: libraries named by the "vhook" option that receive every decoded picture of a task
// for in-place processing. A task keeps its hooks in a chain; the libraries themselves are loaded
// once per process and shared by every chain that names them.

#include "framehook.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AVFrame;

// One hook of a chain: the library's entry points and the context its Configure made.
struct TFrameHookEntry {
    std::unique_ptr<TFrameHookEntry> Next;
    FrameHookConfigureFn Configure = nullptr; // may be null
    FrameHookProcessFn Process = nullptr;     // never null in a chain
    FrameHookReleaseFn Release = nullptr;     // may be null
    void* Context = nullptr;
};

// The hooks of one task, in the order they were added. Destroying a chain releases it.
class TFrameHookChain {
public:
    TFrameHookChain() = default;
    ~TFrameHookChain();
    TFrameHookChain(const TFrameHookChain&) = delete;
    TFrameHookChain& operator=(const TFrameHookChain&) = delete;

    bool Empty() const { return !Head; }
    size_t Count() const;
    // The entry at a position (0: the head), or null.
    const TFrameHookEntry* Entry(size_t Index) const;

    std::unique_ptr<TFrameHookEntry> Head;
};

// Loads the hook library argv[0] (once per process), binds its entry points, configures it with the
// arguments and appends it to the chain. 0 on success; -1 when the library cannot be loaded (the
// loader's text is logged), -2 for no arguments, a library without Process or one without Configure
// given arguments, -12 when out of memory, -22 when Configure refuses. argv[argc] must be null.
int FrameHookAdd(TFrameHookChain& Chain, int argc, char* argv[]);
// The same with the arguments as texts (Args[0]: the library).
int FrameHookAdd(TFrameHookChain& Chain, const std::vector<std::string>& Args);

// Runs every hook of the chain over the picture, from the head.
void FrameHookProcess(const TFrameHookChain& Chain, FrameHookPicture* Picture, int PixFmt, int Width,
                      int Height, int64_t Pts);
// The same for a decoded picture of the media libraries (its planes, format and size).
void FrameHookProcess(const TFrameHookChain& Chain, AVFrame* Picture, int64_t Pts);

// Releases every hook of the chain (their Release, from the head) and empties it.
void FrameHookRelease(TFrameHookChain& Chain);

// The process-wide list of loaded hook libraries: how many, and the handle of one by the name it was
// loaded under (null when it was not).
size_t LoadedHookLibraryCount();
void* LoadedHookLibrary(const std::string& Name);
