#pragma once

// The media library loader: loads the FFmpeg libraries (and the C library row) at run time from the
// application's library folder or by plain name, and binds every entry point of FFEntries.h into the
// process-wide table FF. Nothing in the program links the media libraries.

#include "runtime/DynamicLibrary.h"
#include "runtime/FFEntries.h"
#include "runtime/FFHeaders.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// One function pointer per entry point, typed from the library's own declaration; null while the
// library that exports it is not bound.
struct TFFEntryPoints {
#define FF_ENTRY_MEMBER(name) decltype(&::name) name = nullptr;
    FF_AVCODEC_ENTRIES(FF_ENTRY_MEMBER, FF_ENTRY_MEMBER)
    FF_SWRESAMPLE_ENTRIES(FF_ENTRY_MEMBER, FF_ENTRY_MEMBER)
    FF_AVDEVICE_ENTRIES(FF_ENTRY_MEMBER, FF_ENTRY_MEMBER)
    FF_AVFILTER_ENTRIES(FF_ENTRY_MEMBER, FF_ENTRY_MEMBER)
    FF_AVFORMAT_ENTRIES(FF_ENTRY_MEMBER, FF_ENTRY_MEMBER)
    FF_AVUTIL_ENTRIES(FF_ENTRY_MEMBER, FF_ENTRY_MEMBER)
    FF_SWSCALE_ENTRIES(FF_ENTRY_MEMBER, FF_ENTRY_MEMBER)
    FF_LIBC_ENTRIES(FF_ENTRY_MEMBER, FF_ENTRY_MEMBER)
#undef FF_ENTRY_MEMBER
};

// The process-wide entry-point table that the process loader (FFLoader()) binds.
extern TFFEntryPoints FF;

// The libraries, in table and load order. mlAVCore is the row of resampling and sample formats
// (libswresample); mlMSVCRT is the C library row (libc.so.6, always loaded by plain name).
enum TMediaLibrary : uint8_t {
    mlAVCodec,
    mlAVCore,
    mlAVDevice,
    mlAVFilter,
    mlAVFormat,
    mlAVUtil,
    mlSwScale,
    mlMSVCRT
};
inline constexpr int MediaLibraryCount = 8;

// A set of libraries.
class TMediaLibraries {
public:
    constexpr TMediaLibraries() = default;
    constexpr TMediaLibraries(std::initializer_list<TMediaLibrary> libraries) {
        for (TMediaLibrary lib : libraries)
            bits_ |= Bit(lib);
    }
    constexpr bool Contains(TMediaLibrary lib) const { return (bits_ & Bit(lib)) != 0; }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr TMediaLibraries operator+(TMediaLibraries other) const { return FromBits(bits_ | other.bits_); }
    constexpr TMediaLibraries operator-(TMediaLibraries other) const {
        return FromBits(bits_ & ~other.bits_);
    }
    constexpr bool operator==(const TMediaLibraries&) const = default;

private:
    static constexpr uint32_t Bit(TMediaLibrary lib) { return 1u << static_cast<unsigned>(lib); }
    static constexpr TMediaLibraries FromBits(uint32_t bits) {
        TMediaLibraries set;
        set.bits_ = bits;
        return set;
    }
    uint32_t bits_ = 0;
};

inline constexpr TMediaLibraries AllLibraries{mlAVCodec,  mlAVCore, mlAVDevice, mlAVFilter,
                                              mlAVFormat, mlAVUtil, mlSwScale,  mlMSVCRT};
// avdevice is in the table, but no component loads it.
inline constexpr TMediaLibraries EncoderLibraries = AllLibraries - TMediaLibraries{mlAVDevice};
inline constexpr TMediaLibraries PlayerLibraries = AllLibraries - TMediaLibraries{mlAVDevice};

// Binds every entry point of one library into a table (raises ELoaderError on the first missing
// mandatory one); the unbind routine sets them back to null.
using TBindRoutine = void (*)(TFFEntryPoints& entries, const std::string& libraryFileName, void* handle);
using TUnbindRoutine = void (*)(TFFEntryPoints& entries);

// One row of the library table.
struct TLibraryItem {
    TMediaLibrary Id;
    std::string BaseName; // "avcodec" -> "libavcodec.so.59"
    bool NoFolder;        // always loaded by plain name
    int32_t Version;      // -1: no version suffix
    TBindRoutine Bind;
    TUnbindRoutine Unbind;
};

// The state of one library: the module handle and whether every entry point is bound.
struct TLibraryStatus {
    void* Handle = nullptr;
    bool Bound = false;
};

// The library table of this build (versions from the libraries' headers).
std::vector<TLibraryItem> DefaultLibraryTable();

// The loader. The process has one (FFLoader(), bound to FF); other instances with their own entry
// table, folder and library table serve tests.
class TFFLoader {
public:
    explicit TFFLoader(TFFEntryPoints& entries = FF, std::vector<TLibraryItem> table = DefaultLibraryTable());
    ~TFFLoader(); // sets Finalizing and unloads every library
    TFFLoader(const TFFLoader&) = delete;
    TFFLoader& operator=(const TFFLoader&) = delete;

    // The folder of every library without a folder of its own (empty: load by plain name).
    void SetLibraryFolder(const std::string& folder) { libraryFolder_ = folder; }
    const std::string& LibraryFolder() const { return libraryFolder_; }
    // The text of the last failure.
    const std::string& LoaderLastError() const { return lastError_; }
    bool Finalizing() const { return finalizing_; }

    std::string LibraryFileName(TMediaLibrary lib) const;
    bool LoadMediaLibrary(TMediaLibrary lib);
    void UnloadMediaLibrary(TMediaLibrary lib);
    bool MediaLibraryLoaded(TMediaLibrary lib) const;

    // A set must not be empty (std::logic_error otherwise). A failure unloads the whole set.
    bool LoadMediaLibraries(TMediaLibraries libs);
    bool MediaLibrariesLoaded(TMediaLibraries libs) const;
    void UnloadMediaLibraries(TMediaLibraries libs);

    const TLibraryStatus& Status(TMediaLibrary lib) const { return status_[lib]; }
    TFFEntryPoints& Entries() { return entries_; }

    // The logger installs its log callback whenever avutil has been bound.
    const bool InstallLogCallbackOnBind = true;

private:
    void AfterBind(TMediaLibrary lib);

    TFFEntryPoints& entries_;
    std::vector<TLibraryItem> table_;
    std::array<TLibraryStatus, MediaLibraryCount> status_{};
    std::string libraryFolder_;
    std::string lastError_;
    bool finalizing_ = false;
};

// The process loader.
TFFLoader& FFLoader();

// The process loader's operations, by the names the components use.
void SetLibraryFolder(const std::string& folder);
const std::string& LibraryFolder();
const std::string& LoaderLastError();
std::string LibraryFileName(TMediaLibrary lib);
bool LoadMediaLibrary(TMediaLibrary lib);
void UnloadMediaLibrary(TMediaLibrary lib);
bool MediaLibraryLoaded(TMediaLibrary lib);
bool LoadMediaLibraries(TMediaLibraries libs);
bool MediaLibrariesLoaded(TMediaLibraries libs);
void UnloadMediaLibraries(TMediaLibraries libs);
