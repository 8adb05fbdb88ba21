/*
 * Lets named URL schemes, each a table of open, read, write, seek and close callbacks, serve as
 * the media libraries' inputs and outputs. OpenInput and OpenOutput look up the text before the
 * first colon in a case-insensitive registry. A registered scheme's stream is wrapped in a custom
 * AVIOContext whose opaque is a TSchemeStream that owns the stream. The adapters check the
 * interrupt registry, turn a zero read into end of file and log each distinct stream error once.
 * Queries recognise such contexts by their adapter pointers. The close functions free the custom
 * context themselves after the libraries are done with it.
 */
#include "runtime/URLSchemes.h"

#include "runtime/FFLoad.h"
#include "runtime/FFLog.h"
#include "runtime/InterruptCB.h"
#include "runtime/StrFormat.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <map>
#include <mutex>

namespace {

// 64 KiB handed to the libraries as the AVIOContext buffer.
constexpr int IOBufferSize = 64 * 1024;

// Makes a URL's scheme match its registered name in any letter case.
struct TNoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
        });
    }
};

struct TRegistry {
    std::mutex Lock;
    // Shared so that an open stream keeps its scheme even after the name is unregistered.
    std::map<std::string, std::shared_ptr<const TURLScheme>, TNoCaseLess> Schemes;
};

// The last failed open of a scheme stream on this thread, with the scheme's reason.
struct TOpenFailure {
    std::string URL;
    int Error = 0;
    std::string Reason;
};
// Per thread, so an open failing on another thread cannot overwrite the reason read back by
// SchemeOpenFailure.
thread_local TOpenFailure lastOpenFailure;

TRegistry& Registry() {
    static TRegistry registry;
    return registry;
}

// Accepts letters, digits, '+', '-' and '.'. For example, "my+scheme.1" passes, while "a b" and ""
// are refused.
bool ValidSchemeName(const std::string& name) {
    if (name.empty()) return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) return false;
    return true;
}

// The opaque of an AVIOContext on a scheme: the scheme and its stream.
struct TSchemeStream {
    std::shared_ptr<const TURLScheme> Scheme;
    void* Stream = nullptr;
    std::string URL;
    // What the scheme says about the content, asked once.
    mutable std::once_flag DescribeOnce;
    mutable std::optional<TInputDescription> Description;
    // The last failure told of the stream.
    std::string LastError;
    // The unreadable stretches the scheme reported so far.
    std::vector<TReadGap> Gaps;
    mutable std::mutex GapsLock;
    // Stream is null after a failed open, so Close is only called for a stream that opened.
    ~TSchemeStream() {
        if (Stream) Scheme->Close(Stream);
    }
};

void ReportStreamError(TSchemeStream& s, const char* operation, int error) {
    const char* text = s.Scheme->ErrorText ? s.Scheme->ErrorText(s.Stream) : nullptr;
    // The scheme's own text is preferred, e.g. "x:/a: read error: bad sector"; otherwise the code
    // is shown, e.g. "x:/a: read error -5".
    const std::string line = text && *text
                                 ? runtime::StrFormat("%s: %s error: %s", s.URL.c_str(), operation, text)
                                 : runtime::StrFormat("%s: %s error %d", s.URL.c_str(), operation, error);
    // The libraries try a failing read again and again: the same failure is told once.
    if (line == s.LastError) return;
    s.LastError = line;
    LogMessage(nullptr, llError, line);
}

// Takes the stretches the scheme left out since the last read.
void CollectGaps(TSchemeStream& s) {
    if (!s.Scheme->Gap) return;
    std::lock_guard guard(s.GapsLock);
    TReadGap gap;
    // Gap is asked with the index of the next unseen gap (the count collected so far) until it
    // says no more. Each gap is tagged with the URL. The lock is held because SchemeReadGaps
    // copies the list from other threads.
    while (s.Scheme->Gap(s.Stream, static_cast<int>(s.Gaps.size()), gap)) {
        gap.URL = s.URL;
        s.Gaps.push_back(gap);
    }
}

int SchemeRead(void* opaque, uint8_t* buffer, int size) {
    auto* s = static_cast<TSchemeStream*>(opaque);
    // The interrupt is checked before every read, so an abandoned open or read stops without
    // another scheme call.
    if (InterruptCallback(nullptr)) return AVERROR_EXIT;
    const int n = s->Scheme->Read(s->Stream, buffer, size);
    // Gaps are collected after every read, including failed ones.
    CollectGaps(*s);
    // The libraries expect AVERROR_EOF rather than 0 at the end; a negative result is reported and
    // passed on unchanged.
    if (n == 0) return AVERROR_EOF;
    if (n < 0) ReportStreamError(*s, "read", n);
    return n;
}

int SchemeWrite(void* opaque, uint8_t* buffer, int size) {
    auto* s = static_cast<TSchemeStream*>(opaque);
    // Unlike reads, a zero-byte write result is passed through as is.
    if (InterruptCallback(nullptr)) return AVERROR_EXIT;
    const int n = s->Scheme->Write(s->Stream, buffer, size);
    if (n < 0) ReportStreamError(*s, "write", n);
    return n;
}

int64_t SchemeSeek(void* opaque, int64_t offset, int whence) {
    auto* s = static_cast<TSchemeStream*>(opaque);
    if (!s->Scheme->Seek) return AVERROR(ENOSYS);
    // AVSEEK_FORCE is stripped; other whence values, AVSEEK_SIZE included, go to the scheme
    // unchanged.
    return s->Scheme->Seek(s->Stream, offset, whence & ~AVSEEK_FORCE);
}

bool IsSchemeIO(const AVIOContext* pb) {
    // Only contexts built by OpenSchemeIO carry these adapters, which makes it safe to cast their
    // opaque to TSchemeStream.
    return pb && (pb->read_packet == &SchemeRead || pb->write_packet == &SchemeWrite);
}

void FreeSchemeIO(AVIOContext*& pb) {
    if (!pb) return;
    // Flushes first so buffered written data reaches the scheme while its stream is still open.
    if (pb->write_flag) FF.avio_flush(pb);
    // Takes back the ownership released in OpenSchemeIO; the scheme stream is closed when this
    // goes out of scope, after the context is freed.
    std::unique_ptr<TSchemeStream> stream(static_cast<TSchemeStream*>(pb->opaque));
    // The libraries may have replaced the buffer, so the one now in the context is freed, not the
    // one allocated; avio_context_free does not free it.
    FF.av_freep(&pb->buffer);
    FF.avio_context_free(&pb);
}

// Opens url on its scheme and wraps it in an AVIOContext.
int OpenSchemeIO(const std::shared_ptr<const TURLScheme>& scheme, const std::string& url, int flags,
                 AVIOContext** result) {
    const bool write = (flags & AVIO_FLAG_WRITE) != 0;
    // Writing to a scheme without a Write callback fails with EROFS before anything is opened.
    if (write && !scheme->Write) return AVERROR(EROFS);
    auto stream = std::make_unique<TSchemeStream>();
    stream->Scheme = scheme;
    stream->URL = url;
    const int opened = scheme->Open(url.c_str(), flags, &stream->Stream);
    if (opened < 0) {
        // Cleared so the destructor does not Close a stream that never opened.
        stream->Stream = nullptr;
        const char* reason = scheme->OpenErrorText ? scheme->OpenErrorText() : nullptr;
        lastOpenFailure = {url, opened, reason ? reason : ""};
        return opened;
    }
    auto* buffer = static_cast<unsigned char*>(FF.av_malloc(IOBufferSize));
    // On this and later failures the unique_ptr still owns the stream and closes it.
    if (!buffer) return AVERROR(ENOMEM);
    AVIOContext* pb = FF.avio_alloc_context(buffer, IOBufferSize, write ? 1 : 0, stream.get(),
                                            write ? nullptr : &SchemeRead, write ? &SchemeWrite : nullptr,
                                            scheme->Seek ? &SchemeSeek : nullptr);
    if (!pb) {
        FF.av_free(buffer);
        return AVERROR(ENOMEM);
    }
    // A scheme without Seek is marked unseekable, so the libraries do not try to seek.
    if (!scheme->Seek) pb->seekable = 0;
    // From here the AVIOContext's opaque owns the stream until FreeSchemeIO.
    stream.release();
    *result = pb;
    return 0;
}

void InstallInterrupt(AVFormatContext* ctx) {
    ctx->interrupt_callback.callback = &InterruptCallback;
    // No opaque is needed: InterruptCallback picks the handler by calling thread.
    ctx->interrupt_callback.opaque = nullptr;
}

void ApplySchemeDuration(AVFormatContext* ctx) {
    const int64_t duration = SchemeDuration(ctx);
    // A scheme-reported duration overrides the libraries' own only when the scheme has one.
    if (duration != AV_NOPTS_VALUE) ctx->duration = duration;
}

} // namespace

std::string ReadGapText(const TReadGap& gap) {
    const auto time = [](int64_t microseconds) {
        // Microseconds become h:mm:ss.t, and negative values show as zero. For example, 3725400000
        // µs is 37254 tenths, which prints as "1:02:05.4"; hours do not wrap.
        const int64_t tenths = std::max<int64_t>(0, microseconds) / 100000;
        return runtime::StrFormat("%d:%02d:%02d.%d", static_cast<int>(tenths / 36000),
                                  static_cast<int>(tenths / 600 % 60), static_cast<int>(tenths / 10 % 60),
                                  static_cast<int>(tenths % 10));
    };
    return runtime::StrFormat("title %d at %s to %s (sectors %lld to %lld of title set %d)", gap.Title,
                              time(gap.Start).c_str(), time(gap.End).c_str(),
                              static_cast<long long>(gap.FirstSector), static_cast<long long>(gap.LastSector),
                              gap.TitleSet);
}

std::string SchemeErrorText(const AVFormatContext* ctx) {
    if (!ctx || !IsSchemeIO(ctx->pb)) return "";
    const auto* s = static_cast<const TSchemeStream*>(ctx->pb->opaque);
    // Empty for non-scheme contexts, schemes without ErrorText and a null text.
    const char* text = s->Scheme->ErrorText ? s->Scheme->ErrorText(s->Stream) : nullptr;
    return text ? text : "";
}

std::vector<TReadGap> SchemeReadGaps(const AVFormatContext* ctx) {
    if (!ctx || !IsSchemeIO(ctx->pb)) return {};
    const auto* s = static_cast<const TSchemeStream*>(ctx->pb->opaque);
    std::lock_guard guard(s->GapsLock);
    // A copy under GapsLock, since reads on another thread may append while it is taken.
    return s->Gaps;
}

TURLScheme StreamScheme(const TStreamEntryPoints& e) {
    TURLScheme scheme;
    scheme.Open = [open = e.Open](const char* url, int flags, void** stream) {
        // Streams from these entry points are read-only: a write open fails with EROFS.
        if (flags & AVIO_FLAG_WRITE) return AVERROR(EROFS);
        return open(url, stream);
    };
    scheme.Read = e.Read;
    // Optional callbacks are copied only when set, so missing ones stay empty and are seen as
    // absent.
    if (e.Seek) scheme.Seek = e.Seek;
    scheme.Close = e.Close;
    if (e.Duration) scheme.Duration = e.Duration;
    if (e.Error) scheme.ErrorText = e.Error;
    if (!e.Open || !e.Read || !e.Close) scheme.Open = nullptr; // refused by RegisterURLScheme
    return scheme;
}

bool RegisterURLScheme(const std::string& name, TURLScheme scheme) {
    if (!ValidSchemeName(name) || !scheme.Open || !scheme.Read || !scheme.Close) return false;
    TRegistry& r = Registry();
    std::lock_guard guard(r.Lock);
    // emplace never replaces, so a name already taken in any letter case returns false and keeps
    // the existing scheme.
    return r.Schemes.emplace(name, std::make_shared<const TURLScheme>(std::move(scheme))).second;
}

void UnregisterURLScheme(const std::string& name) {
    TRegistry& r = Registry();
    std::lock_guard guard(r.Lock);
    // Streams already open keep their shared copy of the scheme.
    r.Schemes.erase(name);
}

bool URLSchemeRegistered(const std::string& name) {
    TRegistry& r = Registry();
    std::lock_guard guard(r.Lock);
    return r.Schemes.count(name) != 0;
}

std::shared_ptr<const TURLScheme> FindURLScheme(const std::string& url) {
    const size_t colon = url.find(':');
    // The scheme is the text before the first colon: "foo:bar" looks up "foo". A URL with no
    // colon, or one that starts with a colon, has no scheme.
    if (colon == std::string::npos || colon == 0) return nullptr;
    TRegistry& r = Registry();
    std::lock_guard guard(r.Lock);
    auto it = r.Schemes.find(url.substr(0, colon));
    return it == r.Schemes.end() ? nullptr : it->second;
}

std::string SchemeOpenFailure(const std::string& url, int error) {
    const TOpenFailure& failure = lastOpenFailure;
    // The reason is returned only when this thread's last failed open matches both the URL and the
    // error; every open clears the record first.
    return error < 0 && failure.Error == error && failure.URL == url ? failure.Reason : std::string();
}

int64_t SchemeDuration(const AVFormatContext* ctx) {
    if (!ctx || !IsSchemeIO(ctx->pb)) return AV_NOPTS_VALUE;
    const auto* s = static_cast<const TSchemeStream*>(ctx->pb->opaque);
    if (!s->Scheme->Duration) return AV_NOPTS_VALUE;
    const int64_t duration = s->Scheme->Duration(s->Stream);
    // Zero and negative durations count as unknown.
    return duration > 0 ? duration : AV_NOPTS_VALUE;
}

std::optional<TInputDescription> SchemeInputDescription(const AVFormatContext* ctx) {
    if (!ctx || !IsSchemeIO(ctx->pb)) return std::nullopt;
    const auto* s = static_cast<const TSchemeStream*>(ctx->pb->opaque);
    // Describe is asked only once per stream. If it fails, the result stays nullopt for good, and
    // DescribeStream adds to a description only after Describe has succeeded.
    std::call_once(s->DescribeOnce, [s] {
        TInputDescription description;
        if (!s->Scheme->Describe || !s->Scheme->Describe(s->URL, description)) return;
        if (s->Scheme->DescribeStream) s->Scheme->DescribeStream(s->Stream, description);
        s->Description = description;
    });
    return s->Description;
}

void CloseInput(AVFormatContext*& ctx) {
    if (!ctx) return;
    // Taken before closing because avformat_close_input nulls ctx and leaves a custom AVIOContext
    // allocated.
    AVIOContext* pb = IsSchemeIO(ctx->pb) ? ctx->pb : nullptr;
    FF.avformat_close_input(&ctx);
    FreeSchemeIO(pb);
}

int OpenInput(TInputContext& holder, const std::string& url, const AVInputFormat* format,
              AVDictionary** options) {
    // A context already in the holder, such as one with options set, is reused. Otherwise one is
    // allocated. The holder gets it back only on success; on failure it is freed and the holder
    // stays empty.
    AVFormatContext* ctx = holder.release();
    if (!ctx) ctx = FF.avformat_alloc_context();
    if (!ctx) return AVERROR(ENOMEM);
    InstallInterrupt(ctx);
    lastOpenFailure = {};
    AVIOContext* pb = nullptr;
    if (auto scheme = FindURLScheme(url)) {
        const int error = OpenSchemeIO(scheme, url, AVIO_FLAG_READ, &pb);
        if (error < 0) {
            FF.avformat_free_context(ctx);
            return error;
        }
        ctx->pb = pb;
        ctx->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    // On failure the libraries free the context, but not a custom AVIOContext.
    const int error = FF.avformat_open_input(&ctx, url.c_str(), format, options);
    if (error < 0) {
        // pb is null for URLs without a scheme, and FreeSchemeIO then does nothing.
        FreeSchemeIO(pb);
        return error;
    }
    ApplySchemeDuration(ctx);
    holder.reset(ctx);
    return 0;
}

int FindStreamInfo(AVFormatContext* ctx, AVDictionary** options) {
    const int error = FF.avformat_find_stream_info(ctx, options);
    // Stream probing may set its own duration estimate, so the scheme's duration is applied again
    // afterwards.
    ApplySchemeDuration(ctx);
    return error;
}

int OpenOutput(AVFormatContext* oc, const std::string& url, int flags, AVDictionary** options) {
    InstallInterrupt(oc);
    lastOpenFailure = {};
    // Formats that write no file need no AVIOContext.
    if (oc->oformat && (oc->oformat->flags & AVFMT_NOFILE)) return 0;
    if (auto scheme = FindURLScheme(url)) {
        AVIOContext* pb = nullptr;
        // The write flag is always added, so OpenSchemeIO creates a writing context.
        const int error = OpenSchemeIO(scheme, url, flags | AVIO_FLAG_WRITE, &pb);
        if (error < 0) return error;
        oc->pb = pb;
        oc->flags |= AVFMT_FLAG_CUSTOM_IO;
        return 0;
    }
    // Other URLs go through the libraries' own I/O with the interrupt callback installed above.
    return FF.avio_open2(&oc->pb, url.c_str(), flags, &oc->interrupt_callback, options);
}

void CloseOutput(AVFormatContext* oc) {
    if (!oc || !oc->pb) return;
    // Scheme contexts are freed here, and other contexts are closed by the libraries.
    if (IsSchemeIO(oc->pb))
        FreeSchemeIO(oc->pb);
    else
        FF.avio_closep(&oc->pb);
    oc->pb = nullptr;
}

void TOutputCloser::operator()(AVFormatContext* oc) const {
    if (!oc) return;
    // A NOFILE format's pb is dropped unless this code set custom I/O itself; only then is pb
    // closed here.
    if (!(oc->flags & AVFMT_FLAG_CUSTOM_IO) && oc->oformat && (oc->oformat->flags & AVFMT_NOFILE))
        oc->pb = nullptr;
    CloseOutput(oc);
    FF.avformat_free_context(oc);
}
