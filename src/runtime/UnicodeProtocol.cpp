/*
 * Wraps file names for the media libraries and serves wrapped names as the "unicode" URL scheme.
 * FileNameToURL prefixes a name only when NeedsUnicodeName finds no known protocol and invalid
 * UTF-8, and URLToFileName strips the prefix again. Each open allocates a TUnicodeFile whose POSIX
 * descriptor is the stream handle for read, write and seek until UnicodeClose deletes it.
 */
#include "runtime/UnicodeProtocol.h"

#include "runtime/FFHeaders.h"
#include "runtime/URLSchemes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace {

// Length of UnicodeURLPrefix; URLToFileName depends on the two staying equal.
constexpr size_t PrefixLength = 13; // "unicode:utf8:"

// Rebuilds each code point from its lead byte's payload bits plus six bits per continuation byte;
// lead bytes 0x80-0xBF and 0xF8-0xFF fail.
bool ValidUTF8(const std::string& text) {
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t extra;
        uint32_t code;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        // The character's last byte sits at i + extra, so a sequence cut off by the end of the
        // text fails.
        if (i + extra >= n) return false;
        for (size_t k = 1; k <= extra; ++k) {
            const auto d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            code = (code << 6) | (d & 0x3F);
        }
        // Rejects overlong forms, values past U+10FFFF and surrogates: C3 A9 gives 0xE9 and
        // passes, while C0 80 gives 0, below Smallest[1] = 0x80.
        static constexpr uint32_t Smallest[] = {0, 0x80, 0x800, 0x10000};
        if (code < Smallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

// The file behind an open stream.
struct TUnicodeFile {
    // -1 means no descriptor; deleting the handle closes only an open one.
    int Fd = -1;
    ~TUnicodeFile() {
        if (Fd >= 0) ::close(Fd);
    }
};

} // namespace

bool NeedsUnicodeName(const std::string& name) {
    const size_t colon = name.find(':');
    if (colon != std::string::npos) {
        const std::string key = ":" + name.substr(0, colon) + ":";
        if (std::string(KnownProtocols).find(key) != std::string::npos) return false;
    }
    return !ValidUTF8(name);
}

std::string FileNameToURL(const std::string& name) {
    return NeedsUnicodeName(name) ? UnicodeURLPrefix + name : name;
}

std::string URLToFileName(const std::string& url) {
    // Requiring more than the prefix leaves a bare prefix unchanged instead of giving an empty
    // name.
    if (url.size() > PrefixLength && url.compare(0, PrefixLength, UnicodeURLPrefix) == 0)
        return url.substr(PrefixLength);
    return url;
}

void RegisterUnicodeProtocol() {
    // Makes repeated calls harmless.
    if (URLSchemeRegistered("unicode")) return;
    TURLScheme scheme;
    scheme.Open = &UnicodeOpen;
    scheme.Read = &UnicodeRead;
    scheme.Write = &UnicodeWrite;
    scheme.Seek = &UnicodeSeek;
    scheme.Close = &UnicodeClose;
    RegisterURLScheme("unicode", std::move(scheme));
}

int UnicodeOpen(const char* url, int flags, void** stream) {
    *stream = nullptr;
    // Everything up to and including the second ':' is the scheme and the encoding.
    const std::string text(url ? url : "");
    const size_t first = text.find(':');
    const size_t second = first == std::string::npos ? first : text.find(':', first + 1);
    // Only the first two colons split the URL: "unicode:utf8:/a:b" opens "/a:b"; nothing after the
    // second colon gives -ENOENT.
    if (second == std::string::npos || second + 1 >= text.size()) return -ENOENT;
    const std::string name = text.substr(second + 1);

    int mode;
    if ((flags & AVIO_FLAG_READ_WRITE) == AVIO_FLAG_READ_WRITE)
        mode = O_RDWR | O_CREAT | O_TRUNC;
    else if (flags & AVIO_FLAG_WRITE)
        mode = O_WRONLY | O_CREAT | O_TRUNC;
    else
        mode = O_RDONLY;
    auto file = std::make_unique<TUnicodeFile>();
    file->Fd = ::open(name.c_str(), mode | O_CLOEXEC, 0666);
    // On failure the unique_ptr frees the handle holding -1, so nothing is closed and *stream
    // stays null.
    if (file->Fd < 0) return -errno;
    *stream = file.release();
    return 0;
}

int UnicodeRead(void* stream, unsigned char* buffer, int size) {
    auto* file = static_cast<TUnicodeFile*>(stream);
    ssize_t n;
    // Retries reads that a signal interrupted; 0 passes through as end of file.
    do
        n = ::read(file->Fd, buffer, static_cast<size_t>(size));
    while (n < 0 && errno == EINTR);
    return n < 0 ? -errno : static_cast<int>(n);
}

int UnicodeWrite(void* stream, const unsigned char* buffer, int size) {
    auto* file = static_cast<TUnicodeFile*>(stream);
    int done = 0;
    // Loops over partial writes, so success returns size.
    while (done < size) {
        const ssize_t n = ::write(file->Fd, buffer + done, static_cast<size_t>(size - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -errno;
        }
        done += static_cast<int>(n);
    }
    return done;
}

int64_t UnicodeSeek(void* stream, int64_t position, int whence) {
    auto* file = static_cast<TUnicodeFile*>(stream);
    // The size comes from fstat, leaving the position where it is.
    if (whence & AVSEEK_SIZE) {
        struct stat st {};
        return ::fstat(file->Fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -errno;
    }
    // AVSEEK_FORCE is masked off so lseek gets a plain whence.
    const off_t at = ::lseek(file->Fd, static_cast<off_t>(position), whence & ~AVSEEK_FORCE);
    return at < 0 ? -errno : static_cast<int64_t>(at);
}

void UnicodeClose(void* stream) {
    // Takes ownership back from the raw handle; its destruction closes the descriptor.
    std::unique_ptr<TUnicodeFile> file(static_cast<TUnicodeFile*>(stream));
}
