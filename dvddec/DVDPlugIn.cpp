// The exported entry points of the plug-in.

#include "dvddec.h"

#include "NavigationProcess.h"
#include "Options.h"
#include "TitleInfo.h"
#include "TitleStream.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

// The record layout is a binary interface: every field at its fixed offset.
static_assert(offsetof(TDVDAudioStream, StreamType) == 0);
// Each record field must sit at these byte offsets, so a change to the structures fails the build
// instead of misreading records.
static_assert(offsetof(TDVDAudioStream, ID) == 4);
static_assert(offsetof(TDVDAudioStream, SampleRate) == 8);
static_assert(offsetof(TDVDAudioStream, Channels) == 12);
static_assert(offsetof(TDVDAudioStream, LangCode) == 16);
static_assert(offsetof(TDVDAudioStream, LangName) == 20);
// The record ends 64 bytes after LangName.
static_assert(sizeof(TDVDAudioStream) == 84);
static_assert(offsetof(TDVDSubtitleStream, StreamType) == 0);
static_assert(offsetof(TDVDSubtitleStream, ID) == 4);
static_assert(offsetof(TDVDSubtitleStream, LangCode) == 8);
static_assert(offsetof(TDVDSubtitleStream, LangName) == 12);
static_assert(sizeof(TDVDSubtitleStream) == 76);
static_assert(offsetof(TDVDTitle, Length) == 0);
static_assert(offsetof(TDVDTitle, VideoType) == 8);
static_assert(offsetof(TDVDTitle, VideoID) == 12);
static_assert(offsetof(TDVDTitle, Width) == 16);
static_assert(offsetof(TDVDTitle, Height) == 20);
static_assert(offsetof(TDVDTitle, Norm) == 24);
static_assert(offsetof(TDVDTitle, Aspect) == 28);
static_assert(offsetof(TDVDTitle, AudioCount) == 32);
static_assert(offsetof(TDVDTitle, Audio) == 36);
// The 672 bytes from Audio to SubtitleCount hold exactly 8 audio records of 84 bytes.
static_assert(offsetof(TDVDTitle, SubtitleCount) == 708);
static_assert(offsetof(TDVDTitle, Subtitle) == 712);
// The 2432 bytes from Subtitle to ChapterCount hold exactly 32 subtitle records of 76 bytes.
static_assert(offsetof(TDVDTitle, ChapterCount) == 3144);
static_assert(offsetof(TDVDTitle, Reserved1) == 3148);
static_assert(offsetof(TDVDTitle, ChapterLength) == 3152);
// The 800 bytes from ChapterLength to IsValid hold 100 values of 8 bytes.
static_assert(offsetof(TDVDTitle, IsValid) == 3952);
static_assert(offsetof(TDVDTitle, Flags) == 3956);
static_assert(sizeof(TDVDTitle) == 3960);
// The offsets above hold only with these sizes, so a platform with others fails to build.
static_assert(sizeof(double) == 8 && sizeof(int32_t) == 4);

namespace {

// Packs three parts into bits 16 and up, 8 to 15 and 0 to 7: 1, 0 and 0 give 65536.
constexpr int32_t kVersion = (1 << 16) | (0 << 8) | 0;

// The titles of the disc enumerated last.
struct TCatalogue {
    // Taken by every entry point that reads or rebuilds the catalogue, so no reader sees a
    // half-built list.
    std::mutex Lock;
    // One entry per listed title, in listing order, left empty where that title's listing failed,
    // so an index stays a position in the listing.
    std::vector<std::optional<TDVDTitle>> Titles;
    // -1 until a listing sets the title the disc starts with.
    int32_t StartTitle = -1;
    std::string StartRoute;
};

// A function-local static, built on first call rather than when the plug-in is loaded.
TCatalogue& Catalogue() {
    static TCatalogue catalogue;
    return catalogue;
}

// The text of the last failure of a call without a stream, per thread. In the initial TLS block
// (the plug-in is loaded with dlopen, which has room for it there): dynamic TLS blocks, which the C
// library allocates per thread on first use, are reported as leaks by the leak checker.
thread_local std::string lastError __attribute__((tls_model("initial-exec")));

// Turns the opaque handle back into the stream that DVDStreamOpen released to the caller.
dvddec::TTitleStream* AsStream(void* stream) {
    return static_cast<dvddec::TTitleStream*>(stream);
}

} // namespace

extern "C" {

// A null text counts as empty; on failure the reason goes to this thread's lastError, which
// DVDStreamError returns for a null stream, and 0 is returned.
int DVDInitialize(const char* initText) {
    std::string error;
    if (!dvddec::ApplyOptionText(initText ? initText : "", error)) {
        lastError = "DVD plug-in initialisation failed: " + error;
        return 0;
    }
    return 1;
}

// The previous listing is thrown away before reading, so after any failure DVDGetTitle finds no
// titles and DVDStartTitle gives -1; the lock is held for the whole read, so other catalogue calls
// wait for it.
int32_t DVDEnumTitle(const char* path) {
    const std::string source = path ? path : "";
    TCatalogue& catalogue = Catalogue();
    std::lock_guard lock(catalogue.Lock);
    catalogue.Titles.clear();
    catalogue.StartTitle = -1;
    catalogue.StartRoute.clear();
    dvddec::TDiscNavigation navigation;
    std::string error;
    if (!dvddec::ReadNavigationInHelper(source, -1, navigation, error)) {
        lastError = error;
        return 0;
    }
    // The helper can run and still report a failure of its own, which is treated like a failed
    // run.
    if (!navigation.Error.empty()) {
        lastError = navigation.Error;
        return 0;
    }
    const int count = navigation.TitleCount;
    for (const dvddec::TListedTitle& title : navigation.Titles)
        if (title.Error.empty())
            catalogue.Titles.emplace_back(title.Info.Record);
        else
            catalogue.Titles.emplace_back(std::nullopt);
    catalogue.StartTitle = navigation.StartTitle;
    catalogue.StartRoute = navigation.StartRoute;
    // A disc without titles returns 0 like a failure, with a text saying so.
    if (count == 0) lastError = "The DVD \"" + source + "\" has no titles.";
    return count;
}

// Returns 0 for a null destination, an index outside the last listing, or a title whose listing
// failed; the copy is made under the lock.
int DVDGetTitle(int32_t index, TDVDTitle* title) {
    TCatalogue& catalogue = Catalogue();
    std::lock_guard lock(catalogue.Lock);
    if (!title || index < 0 || size_t(index) >= catalogue.Titles.size() || !catalogue.Titles[size_t(index)])
        return 0;
    *title = *catalogue.Titles[size_t(index)];
    return 1;
}

// Copies at most size - 1 characters and always terminates: with size 5 and the route "first-play
// program" the caller gets "firs". The start title is returned even when no buffer is given.
int32_t DVDStartTitle(char* route, int32_t size) {
    TCatalogue& catalogue = Catalogue();
    std::lock_guard lock(catalogue.Lock);
    if (route && size > 0) {
        const size_t length = std::min(catalogue.StartRoute.size(), size_t(size) - 1);
        catalogue.StartRoute.copy(route, length);
        route[length] = '\0';
    }
    return catalogue.StartTitle;
}

// A null name or value counts as empty; SetOption decides whether it is accepted.
int DVDSetParam(const char* name, const char* value) {
    std::string error;
    if (!dvddec::SetOption(name ? name : "", value ? value : "", error)) {
        lastError = error;
        return 0;
    }
    return 1;
}

int32_t DVDGetLibVersion(void) {
    return kVersion;
}

// The handle is cleared before the address check, so a failed call never leaves an old handle
// behind; on success the caller owns the stream until DVDStreamClose.
int DVDStreamOpen(const char* address, void** stream) {
    if (!stream) {
        lastError = "No place for the stream was given.";
        return -EINVAL;
    }
    *stream = nullptr;
    if (!address) {
        lastError = "No DVD address was given.";
        return -EINVAL;
    }
    std::unique_ptr<dvddec::TTitleStream> opened;
    std::string error;
    // Out-of-memory becomes -ENOMEM here rather than leaving the C entry point as an exception.
    try {
        const int result = dvddec::TTitleStream::Open(address, opened, error);
        if (result < 0) {
            lastError = error;
            return result;
        }
    } catch (const std::bad_alloc&) {
        lastError = "Out of memory while opening \"" + std::string(address) + "\".";
        return -ENOMEM;
    }
    *stream = opened.release();
    return 0;
}

// A null handle gives -EINVAL; every other result, error codes included, comes from the stream.
int DVDStreamRead(void* stream, unsigned char* buf, int size) {
    if (!stream) return -EINVAL;
    return AsStream(stream)->Read(buf, size);
}

int64_t DVDStreamSeek(void* stream, int64_t offset, int whence) {
    if (!stream) return -EINVAL;
    return AsStream(stream)->Seek(offset, whence);
}

int64_t DVDStreamDuration(void* stream) {
    if (!stream) return -EINVAL;
    return AsStream(stream)->DurationMicroseconds();
}

const char* DVDStreamError(void* stream) {
    // With no stream, the calling thread's last failure is returned; the pointer stays valid until
    // that text changes or the stream is closed.
    if (!stream) return lastError.c_str();
    return AsStream(stream)->Error().c_str();
}

// -EINVAL for null arguments and -ENOENT past the last track, so callers can ask for indexes from
// 0 until -ENOENT.
int DVDStreamTrack(void* stream, int32_t index, TDVDStreamTrack* track) {
    if (!stream || !track) return -EINVAL;
    const std::vector<TDVDStreamTrack>& tracks = AsStream(stream)->Tracks();
    if (index < 0 || size_t(index) >= tracks.size()) return -ENOENT;
    *track = tracks[size_t(index)];
    return 0;
}

// Same contract as DVDStreamTrack, over the stream's gaps.
int DVDStreamGap(void* stream, int32_t index, TDVDStreamGap* gap) {
    if (!stream || !gap) return -EINVAL;
    const std::vector<TDVDStreamGap>& gaps = AsStream(stream)->Gaps();
    if (index < 0 || size_t(index) >= gaps.size()) return -ENOENT;
    *gap = gaps[size_t(index)];
    return 0;
}

void DVDStreamClose(void* stream) {
    // The stream is deleted when the statement ends; a null handle deletes nothing.
    std::unique_ptr<dvddec::TTitleStream> owned(AsStream(stream));
}

} // extern "C"
