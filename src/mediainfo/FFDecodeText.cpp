// The text pieces of the media information: sizes, times, rates, time bases and metadata keys.

#include "mediainfo/FFDecode.h"

#include "runtime/FFLoad.h"
#include "runtime/StrFormat.h"

#include <cmath>
#include <ctime>
#include <numeric>
#include <utility>

using runtime::StrFormat;

namespace {

// Native keys of the containers and the common names shown for them; searched in this order, the
// first exact (case-sensitive) match wins.
constexpr std::pair<const char*, const char*> MetadataKeyTable[] = {
    {"LEAD_PERFORMER", "performer"},
    {"PART_NUMBER", "track"},
    {"ALBUMARTIST", "album_artist"},
    {"TRACKNUMBER", "track"},
    {"DISCNUMBER", "disc"},
    {"Author", "artist"},
    {"X-CreationTime", "date"},
    {"CreationTime", "date"},
    {"SourceFilename", "filename"},
    {"X-Language", "language"},
    {"X-Disposition", "disposition"},
    {"X-Replaces", "replaces"},
    {"X-Depends", "depends"},
    {"X-Uses", "uses"},
    {"X-UsesFont", "usesfont"},
    {"WM/AlbumArtist", "album_artist"},
    {"WM/AlbumTitle", "album"},
    {"Author", "artist"},
    {"Description", "comment"},
    {"WM/Composer", "composer"},
    {"WM/EncodedBy", "encoded_by"},
    {"WM/EncodingSettings", "encoder"},
    {"WM/Genre", "genre"},
    {"WM/Language", "language"},
    {"WM/OriginalFilename", "filename"},
    {"WM/PartOfSet", "disc"},
    {"WM/Publisher", "publisher"},
    {"WM/Tool", "encoder"},
    {"WM/TrackNumber", "track"},
    {"WM/Track", "track"},
    {"WM/MediaStationCallSign", "service_provider"},
    {"WM/MediaStationName", "service_name"},
    {"IART", "artist"},
    {"ICMT", "comment"},
    {"ICOP", "copyright"},
    {"ICRD", "date"},
    {"IGNR", "genre"},
    {"ILNG", "language"},
    {"INAM", "title"},
    {"IPRD", "album"},
    {"IPRT", "track"},
    {"ISFT", "encoder"},
    {"ITCH", "encoded_by"},
    {"strn", "title"},
    {"TALB", "album"},
    {"TCOM", "composer"},
    {"TCON", "genre"},
    {"TCOP", "copyright"},
    {"TENC", "encoded_by"},
    {"TIT2", "title"},
    {"TLAN", "language"},
    {"TPE1", "artist"},
    {"TPE2", "album_artist"},
    {"TPE3", "performer"},
    {"TPOS", "disc"},
    {"TPUB", "publisher"},
    {"TRCK", "track"},
    {"TSSE", "encoder"},
    {"TDRL", "date"},
    {"TDRC", "date"},
    {"TDEN", "creation_time"},
    {"TSOA", "album-sort"},
    {"TSOP", "artist-sort"},
    {"TSOT", "title-sort"},
    {"TAL", "album"},
    {"TCO", "genre"},
    {"TT2", "title"},
    {"TEN", "encoded_by"},
    {"TP1", "artist"},
    {"TP2", "album_artist"},
    {"TP3", "performer"},
    {"TRK", "track"},
};
// Pins the table at 72 pairs, so adding or removing a pair fails to compile until this count is
// changed too.
static_assert(std::size(MetadataKeyTable) == 72);

} // namespace

// Each unit applies only above its threshold (strict >), so 1024 gives "1024 Byte", 1025 gives
// "1.00 KB" and 1536 gives "1.50 KB"; -1 (not known) falls through to "-1 Byte".
std::string FileSizeText(int64_t size) {
    if (size > 1073741824) return StrFormat("%.2f GB", static_cast<double>(size) / 1073741824.0);
    if (size > 1048576) return StrFormat("%.2f MB", static_cast<double>(size) / 1048576.0);
    if (size > 1024) return StrFormat("%.2f KB", static_cast<double>(size) / 1024.0);
    return StrFormat("%lld Byte", static_cast<long long>(size));
}

std::string SecondsText(int64_t microseconds) {
    // The sign goes in front: a time just below zero would otherwise lose it ("0.-021333").
    const char* sign = microseconds < 0 ? "-" : "";
    // The negation is done in unsigned arithmetic, which stays defined even for the most negative
    // int64_t; -21333 becomes 21333 and is shown as "-0.021333".
    const uint64_t magnitude = microseconds < 0 ? uint64_t(0) - static_cast<uint64_t>(microseconds)
                                                : static_cast<uint64_t>(microseconds);
    // Whole seconds, then the remainder zero-padded to six digits by the precision: 1500000 gives
    // "1.500000", 42 gives "0.000042".
    return StrFormat("%s%llu.%.6llu", sign, static_cast<unsigned long long>(magnitude / 1000000),
                     static_cast<unsigned long long>(magnitude % 1000000));
}

std::string TimeBaseText(AVRational timeBase) {
    // std::gcd works on absolute values, so the signs stay as given and 2/50 becomes "1/25"; two
    // zero terms give a gcd of 0, replaced by 1 so the division stays defined and the text is
    // "0/0".
    int divisor = std::gcd(timeBase.num, timeBase.den);
    if (divisor == 0) divisor = 1;
    return StrFormat("%d/%d", timeBase.num / divisor, timeBase.den / divisor);
}

std::string RateText(double value, const char* suffix) {
    // The case is chosen on the value rounded to hundredths: 29.97 gives 2997 and two decimals;
    // 29.999 rounds to 3000 and shows as "30"; 25 gives 2500, not a multiple of 100000, so "25";
    // 48000 gives 4800000 and shows as "48k"; 44100 stays "44100".
    const long long hundredths = std::llround(value * 100);
    if (hundredths % 100 != 0) return StrFormat(", %3.2f %s", value, suffix);
    if (hundredths % 100000 != 0) return StrFormat(", %1.0f %s", value, suffix);
    return StrFormat(", %1.0fk %s", value / 1000, suffix);
}

std::string MetadataKeyShown(const std::string& key) {
    // Linear search; a key not listed, including one differing only in case, comes back unchanged.
    for (const auto& [native, shown] : MetadataKeyTable)
        if (key == native) return shown;
    return key;
}

int64_t CreationTimeSeconds(const std::string& text) {
    if (text.empty()) return 0;
    int64_t microseconds = 0;
    // The demuxers store UTC with a trailing "Z"; a text without it is read as local time.
    if (FF.av_parse_time(&microseconds, text.c_str(), 0) < 0) return 0;
    // Truncating division to whole seconds; a parse failure gives 0 just as an empty text does, so
    // callers cannot tell the two apart.
    return microseconds / 1000000;
}

std::string LocalTimeText(int64_t seconds) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local{};
    // A failed conversion and a text that does not fit the buffer both give an empty string; the
    // formatted text needs 19 characters.
    if (!::localtime_r(&time, &local)) return {};
    char text[64];
    if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) == 0) return {};
    return text;
}
