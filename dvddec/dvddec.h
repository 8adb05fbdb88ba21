/*
 * dvddec: the DVD plug-in library (lib/libdvddec.so beside the application).
 *
 * It lists the titles of a DVD (a DVD folder, the VIDEO_TS folder itself, an ISO image file or an
 * optical device such as /dev/sr0) and delivers a title's content as one MPEG program stream for
 * the "opendvd:" input addresses (see src/dvdaddress/DVDAddress.h for their form).
 *
 * All entry points use C linkage and the platform's C calling convention.
 *
 * Initialisation text (DVDInitialize) and parameters (DVDSetParam): options of the form
 * Name=Value, separated by ";", "," or white space; names are compared without regard to case.
 * An empty text keeps the defaults.
 *   Verbose=0|1       1 writes the messages of the DVD reading library to standard error
 *                     (default 0: they are kept only as the text of the next error).
 *   ReadRetries=N     times a sector that fails to read is read again before it is skipped,
 *                     0..16 (default 2).
 *   NavigationTimeout=N  seconds the reading of a disc's navigation files may take, 1..600
 *                     (default 20); a disc whose navigation data takes longer counts as damaged.
 *   StartSearchTime=N seconds the following of the disc's own program to the title it starts may
 *                     take, 0..60 (default 5; at most half the NavigationTimeout); 0 does not look.
 * An unknown name or a bad value makes the call fail; DVDStreamError(NULL) then gives the reason.
 *
 * Navigation files: the disc's IFO files are read by the helper program "dvddec-navigation" that
 * lies beside the plug-in, in a process of its own (started with posix_spawn), because damaged
 * navigation data can make the DVD reading library crash or hang. When the helper dies, gives no
 * answer in time or answers with something malformed, listing the disc and opening its titles fail
 * with "The disc's navigation data is damaged and cannot be read (...)".
 *
 * Titles: DVDEnumTitle reads the disc's title table and describes every title at once; the
 * records stay available to DVDGetTitle until the next DVDEnumTitle. IsValid is 0 for a title
 * whose structure reads but that cannot be played whole (no chapters, no length, a chapter whose
 * program points past the cells of its program chain, or cells that lie beyond the title set's video
 * data, as on a damaged or cut copy). DVDGetTitle returns 0 for an
 * index out of range and for a title whose program chain or title set cannot be read.
 *
 * Start: with the titles, DVDEnumTitle finds the title the disc starts by itself (DVDStartTitle). The
 * helper runs the disc's first-play program with the disc-navigation library as a player would: a
 * menu gets its default button pressed (the one it activates or selects by itself, else the
 * highlighted one), a title that plays for less than a minute counts as an intro and is gone past
 * as the disc's own commands go on, and the first longer title that plays is the start. A disc whose
 * program ends, fails, goes round in circles or takes longer than StartSearchTime has no start;
 * the search runs in a process of its own, so such a disc keeps its listing.
 *
 * Streams: DVDStreamOpen takes an "opendvd:" address (the scheme prefix may be left out) and gives
 * the cells of chapters FromChapter..ToChapter of the title (first angle of multi-angle titles) as
 * one program stream. Packets of every audio stream but AudioID, every subtitle stream but
 * SubtitleID and the navigation packets are turned into padding packets of the same length, so
 * byte offsets match the disc's sectors. AudioID 0 drops all audio, SubtitleID 0 all subtitles.
 * AudioChannels and Deinterlace are accepted and left to the application (the stream carries the
 * disc's own audio and pictures). The stream is seekable by byte, knows its size, and its duration
 * is the length of the chapter range.
 * Unreadable sectors: a sector whose read fails with an I/O error is read again (ReadRetries), then
 * skipped: the reader steps ahead past the bad area, doubling its step (1, 2, 4 ... up to 1024
 * sectors) while reads keep failing, then closes in on the first sector that reads again. The skipped
 * sectors read as padding packs (a pack header and one padding packet), so no garbage reaches the
 * demuxer and byte offsets still match the disc's sectors; DVDStreamGap describes each skipped
 * stretch. When a sector that read before fails too, or reads have failed for 20 s without one that
 * reads, the disc has stopped answering (removed, or dead): the stream ends with -EIO and a message.
 * Data that ends before the navigation data says (a video file cut short) ends the stream with an
 * error as well.
 * Encrypted titles: the DVD reading library decrypts through libdvdcss where it is installed; without
 * it, it reads the scrambled sectors as they are, whose video and audio packets carry set
 * PES_scrambling_control bits. The helper marks such titles while listing (TDVDTitle.Flags,
 * DVD_TITLE_ENCRYPTED, from the first packs of each title set); DVDStreamOpen refuses them with
 * -EACCES, and a stream that meets scrambled packs later ends with -EACCES; the message says how to
 * get libdvdcss.
 * The video files of a DVD folder must be regular files (or block devices): a FIFO, socket or other
 * special file is refused when the stream opens, as reading it could block for ever.
 * One stream may be used by one thread at a time; different streams are independent.
 */
#ifndef DVDDEC_DVDDEC_H
#define DVDDEC_DVDDEC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(DVDDEC_BUILDING)
#define DVDDEC_EXPORT __attribute__((visibility("default")))
#else
#define DVDDEC_EXPORT
#endif

/* Stream type codes of TDVDTitle.VideoType and the StreamType of the stream entries. */
enum {
    DVD_STREAM_UNKNOWN = 0,
    DVD_STREAM_MPEG1 = 1,
    DVD_STREAM_MPEG2 = 2,
    DVD_STREAM_MPA = 3,
    DVD_STREAM_AC3 = 4,
    DVD_STREAM_DTS = 5,
    DVD_STREAM_LPCM = 6,
    DVD_STREAM_SUB = 7
};
/* TDVDTitle.Norm and TDVDTitle.Aspect; other values mean unknown. */
enum { DVD_NORM_PAL = 0, DVD_NORM_NTSC = 1, DVD_NORM_UNKNOWN = 2 };
enum { DVD_ASPECT_4_3 = 0, DVD_ASPECT_16_9 = 1, DVD_ASPECT_UNKNOWN = 2 };

enum { DVD_MAX_AUDIO = 8, DVD_MAX_SUBTITLES = 32, DVD_MAX_CHAPTERS = 100 };

/* Little-endian, 84 bytes. */
typedef struct TDVDAudioStream {
    int32_t StreamType; /* DVD_STREAM_MPA, _AC3, _DTS or _LPCM */
    int32_t ID;         /* as the program stream carries it: 0x80+n AC-3, 0x88+n DTS, 0xA0+n LPCM,
                           0xC0+n MPEG audio */
    int32_t SampleRate; /* Hz */
    int32_t Channels;
    char LangCode[4];  /* ISO 639-1 code such as "en"; empty when the disc gives none */
    char LangName[64]; /* English name such as "English"; "Unknown" when the disc gives none */
} TDVDAudioStream;

/* Little-endian, 76 bytes. */
typedef struct TDVDSubtitleStream {
    int32_t StreamType; /* DVD_STREAM_SUB */
    int32_t ID;         /* 0x20+n */
    char LangCode[4];
    char LangName[64];
} TDVDSubtitleStream;

/* Little-endian, 3960 bytes. */
typedef struct TDVDTitle {
    double Length; /* seconds */
    int32_t VideoType;
    int32_t VideoID; /* 0xE0 */
    int32_t Width;
    int32_t Height;
    int32_t Norm;
    int32_t Aspect;
    int32_t AudioCount; /* entries filled in Audio */
    TDVDAudioStream Audio[DVD_MAX_AUDIO];
    int32_t SubtitleCount; /* entries filled in Subtitle */
    TDVDSubtitleStream Subtitle[DVD_MAX_SUBTITLES];
    int32_t ChapterCount; /* all chapters of the title; only the first 100 have a ChapterLength */
    int32_t Reserved1;
    double ChapterLength[DVD_MAX_CHAPTERS]; /* seconds */
    int32_t IsValid;
    int32_t Flags; /* DVD_TITLE_ENCRYPTED; 0 for a plain title */
} TDVDTitle;
/* TDVDTitle.Flags: the title's video data reads scrambled (an encrypted disc read without libdvdcss,
   the decryption library the DVD reading library uses when it is installed); it cannot be ripped. */
#define DVD_TITLE_ENCRYPTED 1

/* Initialises the plug-in with an initialisation text (see above). Nonzero on success. */
DVDDEC_EXPORT int DVDInitialize(const char* initText);
/* Reads the title table of a DVD folder, ISO image or device. The number of titles; 0 or less when
   the path holds no readable DVD. */
DVDDEC_EXPORT int32_t DVDEnumTitle(const char* path);
/* Fills the record of title `index` (0-based) of the last enumerated disc. Nonzero when filled. */
DVDDEC_EXPORT int DVDGetTitle(int32_t index, TDVDTitle* title);
/* The title the last enumerated disc starts by itself (0-based; see "Start" above), or -1 when its
   program leads to no title. When `route` is not NULL, up to `size` bytes of it (terminated) receive
   the way there in words, such as "first-play program > disc menu, button 2 > title 5", or where the
   way ended and why; "" when the disc was not looked at. */
DVDDEC_EXPORT int32_t DVDStartTitle(char* route, int32_t size);
/* Sets one option by name (see above). Nonzero on success. */
DVDDEC_EXPORT int DVDSetParam(const char* name, const char* value);
/* The plug-in's version as (major << 16) | (minor << 8) | patch. */
DVDDEC_EXPORT int32_t DVDGetLibVersion(void);

/* Seek `whence` value that asks for the stream's size instead of moving. */
#define DVD_STREAM_SEEK_SIZE 0x10000
/* Flag that may be added to `whence`; ignored (every seek is exact). */
#define DVD_STREAM_SEEK_FORCE 0x20000

/* Opens the content named by an "opendvd:" address. 0 and *stream set, or a negative errno
   (-EINVAL malformed address or a title, chapter or stream the disc does not have; -ENOENT no
   DVD at the source; -EIO unreadable structure; -EACCES an encrypted title that reads scrambled,
   as without libdvdcss; -ENOMEM); DVDStreamError(NULL) gives the text. */
DVDDEC_EXPORT int DVDStreamOpen(const char* address, void** stream);
/* Reads up to `size` bytes: the count (> 0), 0 at the end, or a negative errno (-EIO when the disc
   stopped answering or its data ends early, -EACCES at scrambled content; the stream stays at the
   end after that). */
DVDDEC_EXPORT int DVDStreamRead(void* stream, unsigned char* buf, int size);
/* Moves to a byte position (whence SEEK_SET, SEEK_CUR or SEEK_END) and returns it; positions past
   the end are allowed (reads there give 0). whence DVD_STREAM_SEEK_SIZE returns the size without
   moving. Negative errno on error (-EINVAL for a negative position or unknown whence). */
DVDDEC_EXPORT int64_t DVDStreamSeek(void* stream, int64_t offset, int whence);
/* The length of the chapter range in microseconds. */
DVDDEC_EXPORT int64_t DVDStreamDuration(void* stream);
/* The text of the stream's last error ("" when none). With a NULL stream: the text of the last
   failed call on this thread that has no stream (DVDStreamOpen, DVDInitialize, DVDSetParam,
   DVDEnumTitle). The text stays valid until the next call on the same stream or thread. */
DVDDEC_EXPORT const char* DVDStreamError(void* stream);
/* Closes the stream (NULL is ignored). */
DVDDEC_EXPORT void DVDStreamClose(void* stream);

/* What the disc tells about one audio or subtitle stream that a stream keeps. */
#define DVD_TRACK_AUDIO 1
#define DVD_TRACK_SUBTITLE 2
typedef struct TDVDStreamTrack {
    int32_t Kind;         /* DVD_TRACK_AUDIO or DVD_TRACK_SUBTITLE */
    int32_t ID;           /* as the program stream carries it */
    char Language[4];     /* ISO 639-2 code such as "eng"; "und" when the disc gives none */
    char Title[96];       /* "AC-3 5.1", "Stereo", with the disc's code extension such as
                             "Director's comments"; for subtitles the language's name */
    uint32_t Palette[16]; /* subtitles: the title's colours as 0xRRGGBB */
    int32_t Width;        /* subtitles: the picture size they are drawn for */
    int32_t Height;
} TDVDStreamTrack;
/* Fills the facts of the stream's kept track `index` (0-based: audio tracks first, then
   subtitles, each in the order of the title). 0, -ENOENT past the last, -EINVAL for NULL. */
DVDDEC_EXPORT int DVDStreamTrack(void* stream, int32_t index, TDVDStreamTrack* track);

/* A stretch of unreadable sectors that a stream skipped. */
typedef struct TDVDStreamGap {
    int32_t Title;        /* 1-based, as the address names it */
    int32_t TitleSet;     /* 1-based */
    uint32_t FirstSector; /* of the title set's video data, both ends included */
    uint32_t LastSector;
    int64_t StreamStart; /* byte positions in the stream, the end excluded */
    int64_t StreamEnd;
    int64_t TitleStart; /* microseconds from the title's start: from the last navigation pack's
                           cell time in a one-cell chapter, else from the position in the chapter */
    int64_t TitleEnd;
} TDVDStreamGap;
/* Fills skipped stretch `index` (0-based, in stream order) of the stream. 0, -ENOENT past the
   last, -EINVAL for NULL. */
DVDDEC_EXPORT int DVDStreamGap(void* stream, int32_t index, TDVDStreamGap* gap);

/* Types of the entry points, for binding them at run time. */
typedef int (*TDVDInitializeFunc)(const char*);
typedef int32_t (*TDVDEnumTitleFunc)(const char*);
typedef int (*TDVDGetTitleFunc)(int32_t, TDVDTitle*);
typedef int32_t (*TDVDStartTitleFunc)(char*, int32_t);
typedef int (*TDVDSetParamFunc)(const char*, const char*);
typedef int32_t (*TDVDGetLibVersionFunc)(void);
typedef int (*TDVDStreamOpenFunc)(const char*, void**);
typedef int (*TDVDStreamReadFunc)(void*, unsigned char*, int);
typedef int64_t (*TDVDStreamSeekFunc)(void*, int64_t, int);
typedef int64_t (*TDVDStreamDurationFunc)(void*);
typedef const char* (*TDVDStreamErrorFunc)(void*);
typedef int (*TDVDStreamTrackFunc)(void*, int32_t, TDVDStreamTrack*);
typedef int (*TDVDStreamGapFunc)(void*, int32_t, TDVDStreamGap*);
typedef void (*TDVDStreamCloseFunc)(void*);

#ifdef __cplusplus
} /* extern "C" */

static_assert(sizeof(TDVDAudioStream) == 84, "TDVDAudioStream is 84 bytes");
static_assert(sizeof(TDVDSubtitleStream) == 76, "TDVDSubtitleStream is 76 bytes");
static_assert(sizeof(TDVDTitle) == 3960, "TDVDTitle is 3960 bytes");
static_assert(sizeof(TDVDStreamGap) == 48, "TDVDStreamGap is 48 bytes");
#endif

#endif /* DVDDEC_DVDDEC_H */
