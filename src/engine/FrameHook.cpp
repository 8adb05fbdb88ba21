// Frame hooks: loading the hook libraries (once per process, under a lock), the chain of one task,
// running it over pictures and releasing it.
//
// A hook library is loaded by its path as given: a path with a folder part is opened as that file
// (relative to the current folder, or else beside the program), a bare name through the dynamic
// linker's normal search. Neither the current folder nor "PATH" is touched while a hook loads: both
// are shared by every thread of the process.

#include "engine/FrameHook.h"

#include "runtime/FFLog.h"
#include "runtime/StrFormat.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <dlfcn.h>

#include <filesystem>
#include <mutex>
#include <new>
#include <system_error>
#include <utility>

using runtime::StrFormat;

namespace {

struct TLoadedHookLibrary {
    std::string Name; // the name the library was first given under
    std::string Key;  // the file it was loaded from (its canonical path), or the bare name
    void* Handle = nullptr;
};

// The loaded hook libraries. They stay loaded until the process ends.
struct THookLibraries {
    std::mutex Lock;
    std::vector<TLoadedHookLibrary> Libraries;
};

THookLibraries& HookLibraries() {
    static THookLibraries libraries;
    return libraries;
}

std::string ProgramFolder() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : exe.parent_path().string();
}

// The file a hook name stands for: a relative path with a folder part that does not exist relative
// to the current folder is looked for beside the program. A bare name stays as it is (the dynamic
// linker searches for it).
std::string ResolveHookPath(const std::string& Name) {
    if (Name.find('/') == std::string::npos) return Name;
    const std::filesystem::path path(Name);
    std::error_code error;
    if (path.is_relative() && !std::filesystem::exists(path, error)) {
        const std::string folder = ProgramFolder();
        if (!folder.empty() && std::filesystem::exists(std::filesystem::path(folder) / path, error))
            return (std::filesystem::path(folder) / path).string();
    }
    return Name;
}

// The key under which a library is kept: one file named in different ways is one library.
std::string LibraryKey(const std::string& Path) {
    if (Path.find('/') == std::string::npos) return Path;
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::canonical(Path, error);
    return error ? Path : canonical.string();
}

// The handle of the library, loading it on first use; null with the loader's text on failure.
void* AcquireHookLibrary(const std::string& Name, std::string& ErrorText) {
    const std::string path = ResolveHookPath(Name);
    const std::string key = LibraryKey(path);
    THookLibraries& libraries = HookLibraries();
    std::lock_guard Guard(libraries.Lock);
    for (const TLoadedHookLibrary& library : libraries.Libraries)
        if (library.Key == key || library.Name == Name) return library.Handle;
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* text = ::dlerror();
        ErrorText = text ? text : "cannot load " + Name;
        return nullptr;
    }
    libraries.Libraries.push_back({Name, key, handle});
    return handle;
}

template <typename F> F Symbol(void* Handle, const char* Name) {
    return reinterpret_cast<F>(::dlsym(Handle, Name));
}

} // namespace

// --- the chain ---

TFrameHookChain::~TFrameHookChain() {
    FrameHookRelease(*this);
}

size_t TFrameHookChain::Count() const {
    size_t count = 0;
    for (const TFrameHookEntry* entry = Head.get(); entry; entry = entry->Next.get())
        ++count;
    return count;
}

const TFrameHookEntry* TFrameHookChain::Entry(size_t Index) const {
    const TFrameHookEntry* entry = Head.get();
    for (; entry && Index > 0; --Index)
        entry = entry->Next.get();
    return entry;
}

int FrameHookAdd(TFrameHookChain& Chain, int argc, char* argv[]) {
    if (argc <= 0 || !argv || !argv[0]) return -2;
    const std::string name = argv[0];
    std::string errorText;
    void* handle = AcquireHookLibrary(name, errorText);
    if (!handle) {
        LogMessage(nullptr, llError, errorText);
        return -1;
    }
    std::unique_ptr<TFrameHookEntry> entry(new (std::nothrow) TFrameHookEntry);
    if (!entry) return -12;
    entry->Configure = Symbol<FrameHookConfigureFn>(handle, "Configure");
    entry->Process = Symbol<FrameHookProcessFn>(handle, "Process");
    entry->Release = Symbol<FrameHookReleaseFn>(handle, "Release");
    if (!entry->Process) {
        LogMessage(nullptr, llError, StrFormat("Failed to find Process entrypoint in %s", argv[0]));
        return -2;
    }
    if (!entry->Configure && argc > 1) {
        LogMessage(nullptr, llError, StrFormat("Failed to find Configure entrypoint in %s", argv[0]));
        return -2;
    }
    if (entry->Configure && entry->Configure(&entry->Context, argc, argv) != 0) {
        LogMessage(nullptr, llError, StrFormat("Failed to Configure %s", argv[0]));
        return -22;
    }
    std::unique_ptr<TFrameHookEntry>* tail = &Chain.Head;
    while (*tail)
        tail = &(*tail)->Next;
    *tail = std::move(entry);
    return 0;
}

int FrameHookAdd(TFrameHookChain& Chain, const std::vector<std::string>& Args) {
    std::vector<std::string> texts = Args; // the hook gets writable texts, as a program's argv
    std::vector<char*> argv;
    argv.reserve(texts.size() + 1);
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    return FrameHookAdd(Chain, static_cast<int>(texts.size()), argv.data());
}

void FrameHookProcess(const TFrameHookChain& Chain, FrameHookPicture* Picture, int PixFmt, int Width,
                      int Height, int64_t Pts) {
    for (const TFrameHookEntry* entry = Chain.Head.get(); entry; entry = entry->Next.get())
        entry->Process(entry->Context, Picture, PixFmt, Width, Height, Pts);
}

void FrameHookProcess(const TFrameHookChain& Chain, AVFrame* Picture, int64_t Pts) {
    if (Chain.Empty() || !Picture) return;
    FrameHookPicture picture{};
    for (int plane = 0; plane < FRAMEHOOK_MAX_PLANES && plane < AV_NUM_DATA_POINTERS; ++plane) {
        picture.data[plane] = Picture->data[plane];
        picture.linesize[plane] = Picture->linesize[plane];
    }
    FrameHookProcess(Chain, &picture, Picture->format, Picture->width, Picture->height, Pts);
}

void FrameHookRelease(TFrameHookChain& Chain) {
    std::unique_ptr<TFrameHookEntry> entry = std::move(Chain.Head);
    while (entry) {
        if (entry->Release) entry->Release(entry->Context);
        entry = std::move(entry->Next);
    }
}

size_t LoadedHookLibraryCount() {
    THookLibraries& libraries = HookLibraries();
    std::lock_guard Guard(libraries.Lock);
    return libraries.Libraries.size();
}

void* LoadedHookLibrary(const std::string& Name) {
    const std::string key = LibraryKey(ResolveHookPath(Name));
    THookLibraries& libraries = HookLibraries();
    std::lock_guard Guard(libraries.Lock);
    for (const TLoadedHookLibrary& library : libraries.Libraries)
        if (library.Key == key || library.Name == Name) return library.Handle;
    return nullptr;
}
