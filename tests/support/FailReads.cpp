// libfailreads.so: makes chosen byte ranges of chosen files unreadable, for tests of damaged discs.
// Loaded with LD_PRELOAD, it sits in front of the C library's read calls (read, readv, pread,
// pread64, preadv, preadv64) and fails those that touch a chosen range with EIO, as a drive does on
// a sector it cannot read. Every other call goes to the C library unchanged.
//
// The ranges come from the environment variable DVDRIPPER_FAIL_READS, read again whenever it
// changes (a test may set it before each run):
//
//   DVDRIPPER_FAIL_READS="NAME:RANGE[,RANGE...][;NAME:RANGE...]"
//
// NAME is matched against the end of the file's path ("VTS_01_1.VOB", "/sample.iso"). A RANGE is
//   A-B   bytes A up to (not including) B fail;
//   A-    bytes from A to the end of the file fail;
//   !A    the first read that reaches byte A fails, and from then on every read of every file named
//         in the variable fails: the disc has stopped answering.
// Numbers are decimal bytes.

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <string>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace {

struct TRange {
    int64_t Begin = 0;
    int64_t End = INT64_MAX;
    bool StopsDisc = false; // "!A": from byte Begin on, the disc stops answering
};

struct TRule {
    std::string Name;
    std::vector<TRange> Ranges;
};

struct TConfig {
    std::mutex Lock;
    std::string Text; // the variable's value the rules were read from
    std::vector<TRule> Rules;
    std::atomic<bool> DiscStopped{false};
};

TConfig& Config() {
    static TConfig config;
    return config;
}

int64_t Number(const std::string& text) {
    return text.empty() ? 0 : std::strtoll(text.c_str(), nullptr, 10);
}

std::vector<TRule> ParseRules(const std::string& text) {
    std::vector<TRule> rules;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find(';', pos);
        if (end == std::string::npos) end = text.size();
        const std::string item = text.substr(pos, end - pos);
        pos = end + 1;
        const size_t colon = item.rfind(':');
        if (colon == std::string::npos) continue;
        TRule rule;
        rule.Name = item.substr(0, colon);
        const std::string ranges = item.substr(colon + 1);
        size_t at = 0;
        while (at <= ranges.size()) {
            size_t comma = ranges.find(',', at);
            if (comma == std::string::npos) comma = ranges.size();
            const std::string range = ranges.substr(at, comma - at);
            at = comma + 1;
            if (range.empty()) continue;
            TRange r;
            if (range[0] == '!') {
                r.Begin = Number(range.substr(1));
                r.StopsDisc = true;
            } else {
                const size_t dash = range.find('-');
                r.Begin = Number(range.substr(0, dash));
                if (dash != std::string::npos && dash + 1 < range.size())
                    r.End = Number(range.substr(dash + 1));
                if (dash == std::string::npos) r.End = r.Begin + 1;
            }
            rule.Ranges.push_back(r);
        }
        rules.push_back(std::move(rule));
    }
    return rules;
}

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The path of an open file ("" for pipes, sockets and the like).
std::string PathOf(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[4096];
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    return n > 0 ? std::string(path, size_t(n)) : std::string();
}

// Whether a read of `size` bytes at `offset` of `fd` must fail.
bool MustFail(int fd, int64_t offset, size_t size) {
    const char* variable = std::getenv("DVDRIPPER_FAIL_READS");
    if (!variable || !*variable || size == 0 || offset < 0) return false;
    const std::string path = PathOf(fd);
    if (path.empty() || path[0] != '/') return false;
    TConfig& config = Config();
    std::lock_guard lock(config.Lock);
    if (config.Text != variable) {
        config.Text = variable;
        config.Rules = ParseRules(config.Text);
        config.DiscStopped = false;
    }
    const int64_t end = offset + int64_t(size);
    for (const TRule& rule : config.Rules) {
        if (!EndsWith(path, rule.Name)) continue;
        if (config.DiscStopped) return true;
        for (const TRange& range : rule.Ranges) {
            if (range.StopsDisc) {
                if (end > range.Begin) {
                    config.DiscStopped = true;
                    return true;
                }
            } else if (offset < range.End && end > range.Begin) {
                return true;
            }
        }
    }
    return false;
}

template <typename T> T Next(const char* name) {
    return reinterpret_cast<T>(::dlsym(RTLD_NEXT, name));
}

size_t TotalSize(const iovec* iov, int count) {
    size_t total = 0;
    for (int i = 0; i < count; ++i)
        total += iov[i].iov_len;
    return total;
}

bool Configured() {
    const char* variable = std::getenv("DVDRIPPER_FAIL_READS");
    return variable && *variable;
}

// Whether a read at the file's current position must fail; the caller's errno stays as it was
// (asking a pipe for its position sets it).
bool MustFailHere(int fd, size_t size) {
    if (!Configured()) return false;
    const int saved = errno;
    const bool fail = MustFail(fd, int64_t(::lseek(fd, 0, SEEK_CUR)), size);
    errno = saved;
    return fail;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) ssize_t read(int fd, void* buffer, size_t size) {
    static const auto real = Next<ssize_t (*)(int, void*, size_t)>("read");
    if (MustFailHere(fd, size)) {
        errno = EIO;
        return -1;
    }
    return real(fd, buffer, size);
}

__attribute__((visibility("default"))) ssize_t readv(int fd, const iovec* iov, int count) {
    static const auto real = Next<ssize_t (*)(int, const iovec*, int)>("readv");
    if (MustFailHere(fd, TotalSize(iov, count))) {
        errno = EIO;
        return -1;
    }
    return real(fd, iov, count);
}

__attribute__((visibility("default"))) ssize_t pread(int fd, void* buffer, size_t size, off_t offset) {
    static const auto real = Next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
    if (Configured() && MustFail(fd, int64_t(offset), size)) {
        errno = EIO;
        return -1;
    }
    return real(fd, buffer, size, offset);
}

__attribute__((visibility("default"))) ssize_t pread64(int fd, void* buffer, size_t size, off64_t offset) {
    static const auto real = Next<ssize_t (*)(int, void*, size_t, off64_t)>("pread64");
    if (Configured() && MustFail(fd, int64_t(offset), size)) {
        errno = EIO;
        return -1;
    }
    return real(fd, buffer, size, offset);
}

__attribute__((visibility("default"))) ssize_t preadv(int fd, const iovec* iov, int count, off_t offset) {
    static const auto real = Next<ssize_t (*)(int, const iovec*, int, off_t)>("preadv");
    if (Configured() && MustFail(fd, int64_t(offset), TotalSize(iov, count))) {
        errno = EIO;
        return -1;
    }
    return real(fd, iov, count, offset);
}

__attribute__((visibility("default"))) ssize_t preadv64(int fd, const iovec* iov, int count, off64_t offset) {
    static const auto real = Next<ssize_t (*)(int, const iovec*, int, off64_t)>("preadv64");
    if (Configured() && MustFail(fd, int64_t(offset), TotalSize(iov, count))) {
        errno = EIO;
        return -1;
    }
    return real(fd, iov, count, offset);
}

} // extern "C"
