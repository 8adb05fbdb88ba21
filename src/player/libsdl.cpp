/*
 * Loads SDL from a folder, binds each entry point of SDL_PLAYER_ENTRIES, and keeps a process-wide
 * list of loaded full paths so one path is held by at most one loader. Load and Unload change the
 * list and the handle only under the list's lock; UnloadLocked expects that lock to be held
 * already.
 */
#include "player/libsdl.h"

#include "runtime/DynamicLibrary.h"
#include "runtime/StrFormat.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

// The full paths that some loader of this process holds, and the lock of every load and unload.
std::mutex& LoadedListLock() {
    // Function-local statics are built on first use.
    static std::mutex lock;
    return lock;
}
std::vector<std::string>& LoadedLibraryList() {
    static std::vector<std::string> list;
    return list;
}

} // namespace

bool TSDLLoader::Load(const std::string& folder, const std::string& libraryName) {
    const std::string fullPath = IncludeTrailingSlash(folder) + libraryName;
    // Reloading the path this loader already holds returns at once, without taking the lock.
    if (Loaded() && fullPath_ == fullPath) return true;
    std::lock_guard guard(LoadedListLock());
    auto& list = LoadedLibraryList();
    // The path is held by another loader, so loading fails and this loader's own library stays
    // loaded.
    if (std::find(list.begin(), list.end(), fullPath) != list.end()) {
        lastError_ = runtime::StrFormat("%s alreay loaded in another instance.", fullPath.c_str());
        return false;
    }
    UnloadLocked();
    std::string errorText;
    handle_ = LoadLibraryFromFolder(folder, libraryName, errorText);
    if (!handle_) {
        lastError_ = runtime::StrFormat("Load library %s error: %s", fullPath.c_str(), errorText.c_str());
        return false;
    }
    try {
// BindFunction throws ELoaderError on failure; the catch then clears every bound entry and frees
// the handle, so no partial binding remains.
#define SDL_BIND_ENTRY(name) BindFunction(libraryName, handle_, #name, false, entries_.name);
        SDL_PLAYER_ENTRIES(SDL_BIND_ENTRY)
#undef SDL_BIND_ENTRY
    } catch (const ELoaderError& e) {
        lastError_ = e.what();
        entries_ = TSDLEntryPoints();
        FreeLibraryHandle(handle_);
        handle_ = nullptr;
        return false;
    }
    loaded_ = true;
    fullPath_ = fullPath;
    // The path is added to the list only after every entry is bound.
    list.push_back(fullPath);
    return true;
}

void TSDLLoader::Unload() {
    std::lock_guard guard(LoadedListLock());
    UnloadLocked();
}

void TSDLLoader::UnloadLocked() {
    if (Loaded()) entries_ = TSDLEntryPoints();
    if (handle_) FreeLibraryHandle(handle_);
    handle_ = nullptr;
    loaded_ = false;
    auto& list = LoadedLibraryList();
    // Only this loader's own path is removed from the list.
    if (!fullPath_.empty()) {
        auto it = std::find(list.begin(), list.end(), fullPath_);
        if (it != list.end()) list.erase(it);
    }
    fullPath_.clear();
}
