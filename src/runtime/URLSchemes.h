#pragma once

// The URL schemes of this program and the one opener of media inputs and outputs.
//
// The media libraries take no protocols from outside, so the program keeps its own registry:
// scheme name -> open, read, write, seek, close and an optional duration query. Every input and
// output that the engine, the player and the media information open goes through OpenInput /
// OpenOutput: a name whose scheme is registered ("unicode:...", "opendvd:...") is read and written
// through a custom AVIOContext on that scheme; any other name goes to the libraries as it is. Every
// format context opened here carries the interrupt callback of the registry in runtime/InterruptCB.h.

#include "runtime/FFHeaders.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One chapter of an input's content: start and end in microseconds from the content's beginning.
struct TInputChapter {
    int64_t Start = 0;
    int64_t End = 0;
    std::string Title;
};

// What a source tells about one of its streams: language, title and, for picture subtitles, the
// colours and the picture size they are drawn for.
struct TTrackFacts {
    int ID = 0; // the stream's id in the input (DVD: 0x80.. audio, 0x20.. subtitles)
    AVMediaType Kind = AVMEDIA_TYPE_UNKNOWN;
    std::string Language;          // ISO 639-2
    std::string Title;             // "AC-3 5.1", "Director's comments"...
    std::vector<uint32_t> Palette; // 0xRRGGBB
    int Width = 0, Height = 0;
};

// What a scheme tells about the content behind one of its addresses, beyond the bytes: the choices
// made for a DVD title, the chapters of its range and the tracks it keeps.
struct TInputDescription {
    // The subtitle streams of this input are drawn onto its pictures, never written as streams.
    bool SubtitlesOnPicture = false;
    // The subtitle stream chosen for drawing (its DVD stream id; 0: none).
    int SubtitleID = 0;
    // The audio stream chosen for the content (its DVD stream id; 0: none), and the title it belongs
    // to (1-based; 0: not a title), for the messages about it.
    int AudioID = 0;
    int Title = 0;
    // The pictures are deinterlaced.
    bool Deinterlace = false;
    // The chapters of the content, in order, the first at 0 (empty: none known).
    std::vector<TInputChapter> Chapters;

    // Further streams kept as streams of their own, by stream id (DVD: 0x80.. audio, 0x20..
    // subtitles); "All...": every stream of the kind. A kept subtitle stream is written as a stream,
    // never drawn. Without any, the input has its one audio stream and its drawn subtitle.
    bool AllAudioTracks = false;
    std::vector<int> AudioTracks;
    bool AllSubtitleTracks = false;
    std::vector<int> SubtitleTracks;
    bool KeepsTracks() const {
        return AllAudioTracks || AllSubtitleTracks || !AudioTracks.empty() || !SubtitleTracks.empty();
    }
    // The source's facts about its streams (from the open stream); null for an id without any.
    std::vector<TTrackFacts> Tracks;
    const TTrackFacts* FactsOf(int id) const {
        for (const TTrackFacts& t : Tracks)
            if (t.ID == id) return &t;
        return nullptr;
    }
    bool KeepsSubtitle(int id) const {
        for (const int kept : SubtitleTracks)
            if (kept == id) return true;
        return AllSubtitleTracks;
    }
};

// A stretch of an input's content that could not be read and was left out (a DVD's unreadable
// sectors), with where it lies in its title and on the disc.
struct TReadGap {
    std::string URL;
    int Title = 0;     // 1-based
    int64_t Start = 0; // microseconds from the title's start, estimated
    int64_t End = 0;
    int TitleSet = 0;        // 1-based
    int64_t FirstSector = 0; // of the title set's video data, both ends included
    int64_t LastSector = 0;
};
// "title 1 at 0:00:02.4 to 0:00:02.6 (sectors 977 to 1074 of title set 1)".
std::string ReadGapText(const TReadGap& gap);

// The operations of one scheme. Results follow the C library's convention: 0 or a byte count on
// success, a negative errno value on failure.
struct TURLScheme {
    // Opens the whole URL (scheme prefix included); flags are AVIO_FLAG_READ / AVIO_FLAG_WRITE.
    // On success *stream is the scheme's handle for the other operations.
    std::function<int(const char* url, int flags, void** stream)> Open;
    // > 0 bytes read, 0 at the end, < 0 error.
    std::function<int(void* stream, unsigned char* buffer, int size)> Read;
    // Optional (read-only schemes): bytes written or < 0.
    std::function<int(void* stream, const unsigned char* buffer, int size)> Write;
    // whence: SEEK_SET, SEEK_CUR, SEEK_END, or AVSEEK_SIZE for the size (< 0 when unknown). Optional.
    std::function<int64_t(void* stream, int64_t offset, int whence)> Seek;
    std::function<void(void* stream)> Close;
    // Optional: the duration of the stream's content in microseconds (<= 0 or AV_NOPTS_VALUE: unknown).
    std::function<int64_t(void* stream)> Duration;
    // Optional: a text that explains the last failure on the stream.
    std::function<const char*(void* stream)> ErrorText;
    // Optional: what the address (scheme prefix included) says about its content; false when it says
    // nothing.
    std::function<bool(const std::string& url, TInputDescription& description)> Describe;
    // Optional: adds what the open stream tells beyond its address (its tracks' facts) to a
    // description that Describe made.
    std::function<void(void* stream, TInputDescription& description)> DescribeStream;
    // Optional: a text that explains why the last Open on the calling thread failed.
    std::function<const char*()> OpenErrorText;
    // Optional: stretch `index` (0-based, in stream order) of the stream's content that could not
    // be read and was left out; false past the last.
    std::function<bool(void* stream, int index, TReadGap& gap)> Gap;
};

// The C entry points of a stream plug-in (the DVD plug-in exports these for "opendvd").
struct TStreamEntryPoints {
    int (*Open)(const char* address, void** stream) = nullptr;            // 0 or -errno
    int (*Read)(void* stream, unsigned char* buffer, int size) = nullptr; // >0, 0 end, <0 -errno
    int64_t (*Seek)(void* stream, int64_t offset, int whence) = nullptr;  // incl. AVSEEK_SIZE
    int64_t (*Duration)(void* stream) = nullptr;                          // microseconds, optional
    const char* (*Error)(void* stream) = nullptr;                         // optional
    void (*Close)(void* stream) = nullptr;
};

// A read-only scheme on a plug-in's stream entry points (Open, Read and Close are required).
TURLScheme StreamScheme(const TStreamEntryPoints& entries);

// Registers a scheme under name (letters, digits, '+', '-', '.'). False when the name is taken or the
// scheme lacks Open, Read or Close. Scheme names compare without regard to case ("OPENDVD:" names the
// "opendvd" scheme), here and in the lookups below.
bool RegisterURLScheme(const std::string& name, TURLScheme scheme);
void UnregisterURLScheme(const std::string& name);
bool URLSchemeRegistered(const std::string& name);
// The registered scheme that url names (the text before its first ':'), or null.
std::shared_ptr<const TURLScheme> FindURLScheme(const std::string& url);

// The reason a scheme gave (its OpenErrorText) when the last OpenInput / OpenOutput of this thread failed
// to open url on it with `error`; "" when that open did not fail so or the scheme gave no reason.
// Error texts of failed opens use it in place of the bare meaning of the error code.
std::string SchemeOpenFailure(const std::string& url, int error);

// The text of the last failure of an opened input's scheme stream ("" when none, or not a scheme's).
std::string SchemeErrorText(const AVFormatContext* ctx);

// The stretches of an opened input that its scheme could not read and left out so far.
std::vector<TReadGap> SchemeReadGaps(const AVFormatContext* ctx);

// Closes an input from OpenInput, with the scheme stream under it; sets ctx to null.
void CloseInput(AVFormatContext*& ctx);
struct TInputCloser {
    void operator()(AVFormatContext* ctx) const { CloseInput(ctx); }
};
using TInputContext = std::unique_ptr<AVFormatContext, TInputCloser>;

// Opens an input. ctx may hold a context the caller allocated and prepared (flags, probe sizes...);
// otherwise one is allocated. The interrupt callback is installed before opening. Returns 0, or a
// negative error code with ctx empty. When the scheme reports a duration, ctx->duration is that.
int OpenInput(TInputContext& ctx, const std::string& url, const AVInputFormat* format = nullptr,
              AVDictionary** options = nullptr);

// avformat_find_stream_info for an input from OpenInput; a scheme's duration stays the input's duration.
int FindStreamInfo(AVFormatContext* ctx, AVDictionary** options = nullptr);

// The duration that the scheme of an opened input reports (AV_NOPTS_VALUE when it has none).
int64_t SchemeDuration(const AVFormatContext* ctx);

// What the scheme of an opened input tells about its content (nothing for an input that is not
// read through a scheme, or whose scheme does not describe it). Asked once per input; later calls
// give the same answer.
std::optional<TInputDescription> SchemeInputDescription(const AVFormatContext* ctx);

// Opens the byte output of an output context (unless its format needs no file): a custom AVIOContext
// for a registered scheme, otherwise avio_open2 by the libraries. Installs the interrupt callback.
// Returns 0 or a negative error code.
int OpenOutput(AVFormatContext* oc, const std::string& url, int flags = AVIO_FLAG_WRITE,
               AVDictionary** options = nullptr);

// Flushes and closes the byte output of an output context (either kind); oc->pb becomes null.
void CloseOutput(AVFormatContext* oc);

// Closes the byte output and frees the output context.
struct TOutputCloser {
    void operator()(AVFormatContext* oc) const;
};
using TOutputContext = std::unique_ptr<AVFormatContext, TOutputCloser>;
