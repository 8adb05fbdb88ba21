/*
 * Defines the process-wide entry table FF and, from the entry lists, generates a bind routine and
 * an unbind routine for each library row. TFFLoader walks its table in enum order: it opens each
 * library from the library folder or by plain name, binds its entries, then runs per-library hooks
 * (log callback, protocol registration). A failed bind nulls the entries and frees the handle, and
 * unloading runs in reverse order. The free functions forward to one loader that lives in a
 * function-local static bound to FF.
 */
#include "runtime/FFLoad.h"

#include "runtime/FFLog.h"
#include "runtime/StrFormat.h"
#include "runtime/UnicodeProtocol.h"

#include <stdexcept>

// Has static storage and null member initializers, so every entry is null until its library is
// bound.
TFFEntryPoints FF;

namespace {

// The stringized member name is the symbol looked up, so each member and its exported symbol must
// share a name; false makes a missing symbol throw ELoaderError.
#define FF_BIND_ENTRY(name) BindFunction(file, handle, #name, false, e.name);
#define FF_BIND_OPTIONAL(name) BindFunction(file, handle, #name, true, e.name);
// Unbinding uses the same macro for mandatory and optional entries, so every entry of the row goes
// back to null.
#define FF_UNBIND_ENTRY(name) e.name = nullptr;

// One bind and one unbind routine per library row.
#define FF_DEFINE_ROUTINES(Lib, LIST)                                                                        \
    void Bind##Lib(TFFEntryPoints& e, const std::string& file, void* handle) {                               \
        LIST(FF_BIND_ENTRY, FF_BIND_OPTIONAL)                                                                \
    }                                                                                                        \
    void Unbind##Lib(TFFEntryPoints& e) {                                                                    \
        LIST(FF_UNBIND_ENTRY, FF_UNBIND_ENTRY)                                                               \
    }

// Each line yields a BindX and an UnbindX; the avdevice pair is named ...Entries so that
// BindAVDevice and UnbindAVDevice can wrap it below.
FF_DEFINE_ROUTINES(AVCodec, FF_AVCODEC_ENTRIES)
FF_DEFINE_ROUTINES(SwResample, FF_SWRESAMPLE_ENTRIES)
FF_DEFINE_ROUTINES(AVDeviceEntries, FF_AVDEVICE_ENTRIES)
FF_DEFINE_ROUTINES(AVFilter, FF_AVFILTER_ENTRIES)
FF_DEFINE_ROUTINES(AVFormat, FF_AVFORMAT_ENTRIES)
FF_DEFINE_ROUTINES(AVUtil, FF_AVUTIL_ENTRIES)
FF_DEFINE_ROUTINES(SwScale, FF_SWSCALE_ENTRIES)
FF_DEFINE_ROUTINES(LibC, FF_LIBC_ENTRIES)

// avdevice is the one library that still wants a registration call: it adds the devices to the
// formats that libavformat offers.
void BindAVDevice(TFFEntryPoints& e, const std::string& file, void* handle) {
    BindAVDeviceEntries(e, file, handle);
    // Reached only when every mandatory avdevice entry bound, since a missing one throws first.
    e.avdevice_register_all();
}

void UnbindAVDevice(TFFEntryPoints& e) {
    UnbindAVDeviceEntries(e);
}

// Misuse of the table or of a library set is a std::logic_error, distinct from ELoaderError for a
// missing library.
void Require(bool condition, const char* message) {
    if (!condition) throw std::logic_error(message);
}

} // namespace

// Rows must follow the TMediaLibrary order, which the constructor checks; the C library row gives
// "libc.so.6" and ignores the folder.
std::vector<TLibraryItem> DefaultLibraryTable() {
    return {
        {mlAVCodec, "avcodec", false, LIBAVCODEC_VERSION_MAJOR, BindAVCodec, UnbindAVCodec},
        {mlAVCore, "swresample", false, LIBSWRESAMPLE_VERSION_MAJOR, BindSwResample, UnbindSwResample},
        {mlAVDevice, "avdevice", false, LIBAVDEVICE_VERSION_MAJOR, BindAVDevice, UnbindAVDevice},
        {mlAVFilter, "avfilter", false, LIBAVFILTER_VERSION_MAJOR, BindAVFilter, UnbindAVFilter},
        {mlAVFormat, "avformat", false, LIBAVFORMAT_VERSION_MAJOR, BindAVFormat, UnbindAVFormat},
        {mlAVUtil, "avutil", false, LIBAVUTIL_VERSION_MAJOR, BindAVUtil, UnbindAVUtil},
        {mlSwScale, "swscale", false, LIBSWSCALE_VERSION_MAJOR, BindSwScale, UnbindSwScale},
        {mlMSVCRT, "c", true, 6, BindLibC, UnbindLibC},
    };
}

// entries is held by reference and must outlive the loader.
TFFLoader::TFFLoader(TFFEntryPoints& entries, std::vector<TLibraryItem> table)
    : entries_(entries), table_(std::move(table)) {
    Require(table_.size() == MediaLibraryCount, "The library table must have one row per library.");
    for (int i = 0; i < MediaLibraryCount; ++i)
        Require(table_[i].Id == static_cast<TMediaLibrary>(i), "The library table must be in library order.");
}

TFFLoader::~TFFLoader() {
    // Set first so that code running during the unload, such as CodecLockManager, sees Finalizing
    // and does nothing.
    finalizing_ = true;
    UnloadMediaLibraries(AllLibraries);
}

// BaseName "c" with Version 6 gives "libc.so.6"; with Version -1 it would be "libc.so".
std::string TFFLoader::LibraryFileName(TMediaLibrary lib) const {
    const TLibraryItem& item = table_[lib];
    std::string name = "lib" + item.BaseName + ".so";
    if (item.Version >= 0) name += "." + std::to_string(item.Version);
    return name;
}

// Repeated calls reuse the handle and binding, but AfterBind runs on every successful call,
// including repeats.
bool TFFLoader::LoadMediaLibrary(TMediaLibrary lib) {
    const TLibraryItem& item = table_[lib];
    TLibraryStatus& status = status_[lib];
    const std::string name = LibraryFileName(lib);
    if (!status.Handle) {
        const std::string folder =
            (libraryFolder_.empty() || item.NoFolder) ? std::string() : IncludeTrailingSlash(libraryFolder_);
        std::string error;
        void* handle = LoadLibraryFromFolder(folder, name, error);
        if (!handle) {
            lastError_ =
                runtime::StrFormat("Load library %s error: %s", (folder + name).c_str(), error.c_str());
            // The status is left as it was, with no handle and not bound.
            return false;
        }
        status.Handle = handle;
    }
    if (!status.Bound) {
        try {
            // The file name, not the full path, goes into a missing-entry message.
            item.Bind(entries_, name, status.Handle);
            status.Bound = true;
        } catch (const std::exception& e) {
            lastError_ = e.what();
            // Entries bound before the missing one must not point into the library freed below.
            item.Unbind(entries_);
        }
    }
    if (!status.Bound) {
        // Frees the handle opened above; Bound is false here, so the entries are not unbound a
        // second time.
        UnloadMediaLibrary(lib);
        return false;
    }
    AfterBind(lib);
    return true;
}

void TFFLoader::AfterBind(TMediaLibrary lib) {
    switch (lib) {
    case mlAVUtil:
        // InstallLogCallbackOnBind is a const true, so the callback is installed after every
        // avutil bind.
        if (InstallLogCallbackOnBind) GetLogger()->InstallLogCallback(entries_);
        break;
    case mlAVFormat:
        // Format contexts get the interrupt callback when the opener opens them.
        RegisterUnicodeProtocol();
        break;
    default:
        break;
    }
}

void TFFLoader::UnloadMediaLibrary(TMediaLibrary lib) {
    TLibraryStatus& status = status_[lib];
    // Unbinding comes before freeing, so no entry is left pointing into unmapped code; with
    // neither flag set, nothing happens.
    if (status.Bound) {
        table_[lib].Unbind(entries_);
        status.Bound = false;
    }
    if (status.Handle) {
        FreeLibraryHandle(status.Handle);
        status.Handle = nullptr;
    }
}

bool TFFLoader::MediaLibraryLoaded(TMediaLibrary lib) const {
    // A handle without a complete binding does not count as loaded.
    return status_[lib].Handle != nullptr && status_[lib].Bound;
}

bool TFFLoader::LoadMediaLibraries(TMediaLibraries libs) {
    Require(!libs.Empty(), "LoadMediaLibraries needs a set of libraries.");
    // Loads in enum order, so the C library row, being last, is loaded last.
    for (int i = 0; i < MediaLibraryCount; ++i) {
        const auto lib = static_cast<TMediaLibrary>(i);
        if (libs.Contains(lib) && !LoadMediaLibrary(lib)) {
            // Unloads the whole requested set, including libraries that were already loaded before
            // this call.
            UnloadMediaLibraries(libs);
            return false;
        }
    }
    return true;
}

bool TFFLoader::MediaLibrariesLoaded(TMediaLibraries libs) const {
    Require(!libs.Empty(), "MediaLibrariesLoaded needs a set of libraries.");
    for (int i = 0; i < MediaLibraryCount; ++i) {
        const auto lib = static_cast<TMediaLibrary>(i);
        if (libs.Contains(lib) && !MediaLibraryLoaded(lib)) return false;
    }
    return true;
}

void TFFLoader::UnloadMediaLibraries(TMediaLibraries libs) {
    Require(!libs.Empty(), "UnloadMediaLibraries needs a set of libraries.");
    // Dependants first: a library goes after the ones that may still use it.
    for (int i = MediaLibraryCount - 1; i >= 0; --i) {
        const auto lib = static_cast<TMediaLibrary>(i);
        if (libs.Contains(lib)) UnloadMediaLibrary(lib);
    }
}

TFFLoader& FFLoader() {
    // Built on the first call, with C++ thread-safe static initialization; its destructor at exit
    // unloads every library.
    static TFFLoader loader(FF);
    return loader;
}

// This function and the ones below only forward to the process loader, which creates it if needed.
void SetLibraryFolder(const std::string& folder) {
    FFLoader().SetLibraryFolder(folder);
}
const std::string& LibraryFolder() {
    return FFLoader().LibraryFolder();
}
const std::string& LoaderLastError() {
    return FFLoader().LoaderLastError();
}
std::string LibraryFileName(TMediaLibrary lib) {
    return FFLoader().LibraryFileName(lib);
}
bool LoadMediaLibrary(TMediaLibrary lib) {
    return FFLoader().LoadMediaLibrary(lib);
}
void UnloadMediaLibrary(TMediaLibrary lib) {
    FFLoader().UnloadMediaLibrary(lib);
}
bool MediaLibraryLoaded(TMediaLibrary lib) {
    return FFLoader().MediaLibraryLoaded(lib);
}
bool LoadMediaLibraries(TMediaLibraries libs) {
    return FFLoader().LoadMediaLibraries(libs);
}
bool MediaLibrariesLoaded(TMediaLibraries libs) {
    return FFLoader().MediaLibrariesLoaded(libs);
}
void UnloadMediaLibraries(TMediaLibraries libs) {
    FFLoader().UnloadMediaLibraries(libs);
}
