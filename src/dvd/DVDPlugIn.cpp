/*
 * Binds the entry points of a DVD plug-in library loaded at run time and keeps them in one
 * process-wide binding returned by DVDPlugIn(), with free functions that forward to it. Load must
 * succeed first: the title calls throw without their bound functions. A successful load also
 * registers the "opendvd" URL scheme, whose callbacks turn an address into an input description,
 * list a stream's tracks and skipped gaps, and call back into the binding for chapter times. The
 * rest turns plug-in codes into display names, lists optical drives from a kernel info file or a
 * device folder, and reads a disc's ISO 9660 volume label.
 */
#include "dvd/DVDPlugIn.h"

#include "DVDAddress.h"
#include "runtime/DynamicLibrary.h"
#include "runtime/StrFormat.h"
#include "runtime/URLSchemes.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace {

constexpr const char* kSchemeName = "opendvd";
constexpr const char* kNotLoaded = "DVD plug-in library is not loaded.";

} // namespace

// Unregisters only when this binding did the registering; a scheme that was already registered
// before Load is left in place.
TDVDPlugInBinding::~TDVDPlugInBinding() {
    if (schemeRegistered_) UnregisterURLScheme(kSchemeName);
    // The library itself stays loaded: streams opened through it may outlive the binding object
    // until the process ends.
}

// Resets the function pointers and the loaded flag but not handle_, which Load sets only after
// everything has succeeded.
void TDVDPlugInBinding::Clear() {
    DVDInitialize_ = nullptr;
    DVDEnumTitle_ = nullptr;
    DVDGetTitle_ = nullptr;
    DVDSetParam_ = nullptr;
    DVDGetLibVersion_ = nullptr;
    DVDStartTitle_ = nullptr;
    DVDStreamError_ = nullptr;
    loaded_ = false;
}

bool TDVDPlugInBinding::Load(const std::string& folder, const std::string& initText) {
    // A second call does nothing and returns true, even when it names another folder or init text.
    if (Loaded()) return true;

    const std::string libraryFolder = IncludeTrailingSlash(folder);
    std::string errorText;
    void* handle = LoadLibraryFromFolder(libraryFolder, DVDPlugInFileName, errorText);
    if (!handle) {
        lastError_ = runtime::StrFormat("Load library %s error: %s",
                                        (libraryFolder + DVDPlugInFileName).c_str(), errorText.c_str());
        return false;
    }

    try {
        BindFunction(DVDPlugInFileName, handle, "DVDInitialize", false, DVDInitialize_);
        // A zero result is failure: the optional error entry is bound only to fetch a reason,
        // asked with a null stream, and the library is freed again.
        if (DVDInitialize_(initText.c_str()) == 0) {
            TDVDStreamErrorFunc errorFunc = nullptr;
            BindFunction(DVDPlugInFileName, handle, "DVDStreamError", true, errorFunc);
            const char* reason = errorFunc ? errorFunc(nullptr) : nullptr;
            lastError_ = reason && *reason
                             ? runtime::StrFormat("DVD plug-in initialization failed: %s", reason)
                             : std::string("DVD plug-in initialization failed.");
            Clear();
            FreeLibraryHandle(handle);
            return false;
        }
        // An exception from any binding or registration below reaches the handler at the end,
        // which records its text, clears the pointers and frees the library.
        BindFunction(DVDPlugInFileName, handle, "DVDEnumTitle", false, DVDEnumTitle_);
        BindFunction(DVDPlugInFileName, handle, "DVDGetTitle", false, DVDGetTitle_);
        BindFunction(DVDPlugInFileName, handle, "DVDSetParam", false, DVDSetParam_);
        BindFunction(DVDPlugInFileName, handle, "DVDGetLibVersion", false, DVDGetLibVersion_);
        // The title the disc starts by itself (a plug-in without it names none).
        BindFunction(DVDPlugInFileName, handle, "DVDStartTitle", true, DVDStartTitle_);

        // The stream entry points behind "opendvd:" addresses.
        TStreamEntryPoints stream;
        BindFunction(DVDPlugInFileName, handle, "DVDStreamOpen", false, stream.Open);
        BindFunction(DVDPlugInFileName, handle, "DVDStreamRead", false, stream.Read);
        BindFunction(DVDPlugInFileName, handle, "DVDStreamSeek", false, stream.Seek);
        BindFunction(DVDPlugInFileName, handle, "DVDStreamDuration", false, stream.Duration);
        BindFunction(DVDPlugInFileName, handle, "DVDStreamError", false, stream.Error);
        BindFunction(DVDPlugInFileName, handle, "DVDStreamClose", false, stream.Close);
        // Kept so that EnumTitles can ask the plug-in why no titles were found.
        DVDStreamError_ = stream.Error;
        // When the scheme is already registered, it is kept as it is and schemeRegistered_ stays
        // false, so the destructor will not remove it.
        if (!URLSchemeRegistered(kSchemeName)) {
            TURLScheme scheme = StreamScheme(stream);
            // A title's address carries the choices that the reader of its content applies: the
            // subtitle drawn onto the pictures and the deinterlacing.
            scheme.Describe = [](const std::string& url, TInputDescription& description) {
                dvd::TDVDAddress address;
                if (!dvd::ParseDVDAddress(url, address)) return false;
                description.SubtitlesOnPicture = true;
                description.SubtitleID = address.SubtitleID;
                description.AudioID = address.AudioID;
                description.Title = address.Title;
                description.Deinterlace = address.Deinterlace != 0;
                // Goes back through the singleton, whose RangeChapters holds describeLock_ around
                // enumerating titles and reading one.
                description.Chapters = DVDPlugIn().RangeChapters(address.Source, address.Title,
                                                                 address.FromChapter, address.ToChapter);
                description.AllAudioTracks = address.AudioTracks.All;
                description.AudioTracks = address.AudioTracks.IDs;
                description.AllSubtitleTracks = address.SubtitleTracks.All;
                description.SubtitleTracks = address.SubtitleTracks.IDs;
                return true;
            };
            // The disc's facts about the tracks a stream keeps (a plug-in without them gives none).
            TDVDStreamTrackFunc trackOf = nullptr;
            BindFunction(DVDPlugInFileName, handle, "DVDStreamTrack", true, trackOf);
            if (trackOf)
                scheme.DescribeStream = [trackOf](void* stream, TInputDescription& description) {
                    TDVDStreamTrack track{};
                    // Indexes from 0 until the plug-in returns nonzero, so the number of tracks is
                    // decided by the plug-in.
                    for (int32_t index = 0; trackOf(stream, index, &track) == 0; ++index) {
                        TTrackFacts facts;
                        facts.ID = track.ID;
                        facts.Kind =
                            track.Kind == DVD_TRACK_SUBTITLE ? AVMEDIA_TYPE_SUBTITLE : AVMEDIA_TYPE_AUDIO;
                        // strnlen bounds the copy by the array size, so a name that fills the
                        // array with no terminating zero still converts.
                        facts.Language =
                            std::string(track.Language, strnlen(track.Language, sizeof track.Language));
                        facts.Title = std::string(track.Title, strnlen(track.Title, sizeof track.Title));
                        if (track.Kind == DVD_TRACK_SUBTITLE) {
                            // Palette and picture size are taken only for subtitle tracks; audio
                            // facts keep their defaults.
                            facts.Palette.assign(std::begin(track.Palette), std::end(track.Palette));
                            facts.Width = track.Width;
                            facts.Height = track.Height;
                        }
                        description.Tracks.push_back(std::move(facts));
                    }
                };
            // The unreadable stretches a stream skipped (a plug-in without them reports none).
            TDVDStreamGapFunc gapOf = nullptr;
            BindFunction(DVDPlugInFileName, handle, "DVDStreamGap", true, gapOf);
            if (gapOf)
                scheme.Gap = [gapOf](void* stream, int index, TReadGap& gap) {
                    TDVDStreamGap skipped{};
                    // A nonzero result means there is no gap at that index, which is reported as
                    // false.
                    if (gapOf(stream, index, &skipped) != 0) return false;
                    gap.Title = skipped.Title;
                    gap.Start = skipped.TitleStart;
                    gap.End = skipped.TitleEnd;
                    gap.TitleSet = skipped.TitleSet;
                    gap.FirstSector = skipped.FirstSector;
                    gap.LastSector = skipped.LastSector;
                    return true;
                };
            // Why an address was refused: the plug-in keeps the reason per thread.
            scheme.OpenErrorText = [error = stream.Error] { return error(nullptr); };
            if (!RegisterURLScheme(kSchemeName, std::move(scheme)))
                throw ELoaderError("Cannot register the \"opendvd\" scheme.");
            schemeRegistered_ = true;
        }
        loaded_ = true;
    } catch (const std::exception& e) {
        lastError_ = e.what();
        Clear();
        FreeLibraryHandle(handle);
        return false;
    }
    handle_ = handle;
    return true;
}

int32_t TDVDPlugInBinding::EnumTitles(const std::string& path) {
    if (!DVDEnumTitle_) throw EDVDPlugInError(kNotLoaded);
    const int32_t count = DVDEnumTitle_(path.c_str());
    // Zero or a negative count sets lastError_ and is returned unchanged. Example: an empty
    // plug-in reason for "/dev/sr0" gives No DVD titles found in "/dev/sr0".
    if (count <= 0) {
        // The plug-in's reason, for the message that tells the user.
        const char* reason = DVDStreamError_ ? DVDStreamError_(nullptr) : nullptr;
        lastError_ = reason && *reason ? reason : "No DVD titles found in \"" + path + "\".";
    }
    return count;
}

bool TDVDPlugInBinding::GetTitle(int32_t index, TDVDTitle& title) {
    if (!DVDGetTitle_) throw EDVDPlugInError(kNotLoaded);
    // Zeroing first makes any field the plug-in leaves unset read as zero; the index is
    // zero-based.
    std::memset(&title, 0, sizeof(title));
    return DVDGetTitle_(index, &title) != 0;
}

int32_t TDVDPlugInBinding::StartTitle(std::string* route) {
    if (route) route->clear();
    // -1 stands for a plug-in without the optional entry, and the route then stays cleared.
    if (!DVDStartTitle_) return -1;
    char text[1024] = {};
    const int32_t start = DVDStartTitle_(text, sizeof text);
    if (route) *route = text;
    return start;
}

std::vector<TInputChapter> TDVDPlugInBinding::RangeChapters(const std::string& source, int title,
                                                            int fromChapter, int toChapter) {
    std::vector<TInputChapter> chapters;
    if (!DVDEnumTitle_ || !DVDGetTitle_) return chapters;
    TDVDTitle record;
    {
        // The plug-in keeps one list of titles: the enumeration and the reading of the record go
        // together.
        std::lock_guard lock(describeLock_);
        // title is one-based and becomes a zero-based index; a title above the count gives no
        // chapters. Enumeration fills the list that GetTitle reads, hence both under one lock.
        if (title < 1 || EnumTitles(source) < title || !GetTitle(title - 1, record)) return chapters;
    }
    // The plug-in's count is clamped to the array, so the loop reads only inside ChapterLength.
    const int count =
        std::clamp<int>(record.ChapterCount, 0, static_cast<int>(std::size(record.ChapterLength)));
    int64_t start = 0;
    // A fromChapter below 1 starts at 1, a toChapter past the count stops there, and an empty
    // range returns no chapters.
    for (int chapter = std::max(fromChapter, 1); chapter <= std::min(toChapter, count); ++chapter) {
        // Lengths are scaled by a million and rounded, negatives count as 0, and start times are
        // relative to the range's first chapter. Example: chapters 2 to 3 with lengths 5.0, 10.5,
        // 20.0 give 0 to 10500000 and 10500000 to 30500000.
        const int64_t length = std::llround(record.ChapterLength[chapter - 1] * 1000000.0);
        chapters.push_back(
            {start, start + std::max<int64_t>(length, 0), runtime::StrFormat("Chapter %d", chapter)});
        start = chapters.back().End;
    }
    return chapters;
}

TDVDPlugInBinding& DVDPlugIn() {
    // The scheme registry must outlive the binding, which takes its scheme back when destroyed:
    // touching the registry first makes it the later one to go at exit.
    [[maybe_unused]] static const bool registryFirst = (URLSchemeRegistered(kSchemeName), true);
    static TDVDPlugInBinding binding;
    return binding;
}

// These forwarders share the singleton's state, including the lastError_ that DVDPlugInLastError
// returns.
bool LoadDVDPlugIn(const std::string& folder, const std::string& initText) {
    return DVDPlugIn().Load(folder, initText);
}
bool DVDPlugInLoaded() {
    return DVDPlugIn().Loaded();
}
std::string DVDPlugInLastError() {
    return DVDPlugIn().LastError();
}
int32_t EnumDVDTitles(const std::string& path) {
    return DVDPlugIn().EnumTitles(path);
}
bool GetDVDTitle(int32_t index, TDVDTitle& title) {
    return DVDPlugIn().GetTitle(index, title);
}
int32_t GetDVDStartTitle(std::string* route) {
    return DVDPlugIn().StartTitle(route);
}

// Codes 1 to 7 get short names; any other code gives Unknown.
std::string StreamTypeName(int32_t code) {
    switch (code) {
    case 1:
        return "MPEG-1";
    case 2:
        return "MPEG-2";
    case 3:
        return "MPA";
    case 4:
        return "AC3";
    case 5:
        return "DTS";
    case 6:
        return "LPCM";
    case 7:
        return "SUB";
    default:
        return "Unknown";
    }
}

std::string AudioFormatName(int32_t code) {
    switch (code) {
    case DVD_STREAM_MPA:
        return "MPEG audio";
    case DVD_STREAM_AC3:
        return "AC-3";
    case DVD_STREAM_DTS:
        return "DTS";
    case DVD_STREAM_LPCM:
        return "LPCM";
    default:
        return "Unknown";
    }
}

std::string ChannelLayoutText(int32_t channels) {
    // Six and eight channels on a disc are 5.1 and 7.1 (one of them the low-frequency channel).
    if (channels <= 0) return {};
    // Example: 6 gives 5.1, 8 gives 7.1, 2 gives 2.0; any count from 6 up takes one channel as .1,
    // so 7 gives 6.1.
    if (channels >= 6) return std::to_string(channels - 1) + ".1";
    return std::to_string(channels) + ".0";
}

std::string AudioTrackFormat(const TDVDAudioStream& audio) {
    const std::string layout = ChannelLayoutText(audio.Channels);
    // Example: AC-3 with 6 channels gives AC-3 5.1; with no channel count only the format name
    // remains.
    return AudioFormatName(audio.StreamType) + (layout.empty() ? "" : " " + layout);
}

std::string NormName(int32_t code) {
    switch (code) {
    case 0:
        return "PAL";
    case 1:
        return "NTSC";
    default:
        return "Unknown";
    }
}

std::string AspectName(int32_t code) {
    switch (code) {
    case 0:
        return "TV(4:3)";
    case 1:
        return "HDTV(16:9)";
    default:
        return "Unknown";
    }
}

// Appends drive paths to list when given and returns how many this call found even when list is
// null; devFolder is prefixed directly, so it needs its trailing separator.
int GetOpticalDrives(std::vector<std::string>* list, const std::string& infoFile,
                     const std::string& devFolder) {
    std::vector<std::string> drives;
    QFile info(QString::fromStdString(infoFile));
    if (info.open(QIODevice::ReadOnly)) {
        // "drive name:\t\tsr1\tsr0": the kernel lists the newest drive first.
        for (const QByteArray& line : info.readAll().split('\n')) {
            if (!line.startsWith("drive name:")) continue;
            // mid(11) drops the 11 characters of "drive name:" before splitting on whitespace.
            const QStringList names =
                QString::fromUtf8(line.mid(11)).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
            // Walking backwards puts the oldest drive first: "sr1 sr0" gives sr0, then sr1.
            for (auto it = names.rbegin(); it != names.rend(); ++it)
                drives.push_back(devFolder + it->toStdString());
        }
    } else {
        const QStringList names = QDir(QString::fromStdString(devFolder))
                                      .entryList({"sr*"}, QDir::System | QDir::Files, QDir::Name);
        for (const QString& name : names)
            if (QRegularExpression("^sr\\d+$").match(name).hasMatch())
                drives.push_back(devFolder + name.toStdString());
        // The listing comes sorted by name (sr0, sr1, sr10, sr2); the stable sort by length then
        // gives sr0, sr1, sr2, sr10.
        std::stable_sort(drives.begin(), drives.end(), [](const std::string& a, const std::string& b) {
            return a.size() < b.size(); // sr2 before sr10
        });
    }
    if (list) list->insert(list->end(), drives.begin(), drives.end());
    return static_cast<int>(drives.size());
}

std::string GetVolumeLabel(const std::string& root) {
    // The volume identifier of the ISO 9660 primary volume descriptor (sector 16), which every
    // DVD-Video disc carries beside its UDF structure.
    constexpr off_t kDescriptor = 16 * 2048;
    const int fd = ::open(root.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // Any failure to open gives the same text as a disc without a readable descriptor.
    if (fd < 0) return "No CD Present";
    unsigned char sector[2048];
    const ssize_t got = ::pread(fd, sector, sizeof(sector), kDescriptor);
    ::close(fd);
    // A short read, a descriptor type other than 1 (primary) or a missing "CD001" identifier all
    // count as no disc.
    if (got != static_cast<ssize_t>(sizeof(sector)) || sector[0] != 1 ||
        std::memcmp(sector + 1, "CD001", 5) != 0)
        return "No CD Present";
    // Bytes 40 to 71 hold the space-padded identifier; trailing spaces and zeros are trimmed, so
    // an all-blank label comes back empty.
    std::string label(reinterpret_cast<const char*>(sector + 40), 32);
    while (!label.empty() && (label.back() == ' ' || label.back() == '\0'))
        label.pop_back();
    return label;
}
