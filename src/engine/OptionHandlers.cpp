// The option parser's handlers that do more than set one field: maps, metadata, rates, sizes,
// formats, matrices, codec names, tags, timestamp scales, statistics, hooks, bitstream filters and
// new streams.

#include "engine/FFmpegException.h"
#include "engine/OptionParser.h"
#include "engine/OptionValues.h"
#include "runtime/FFLog.h"
#include "runtime/StrFormat.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>
#include <unordered_map>

using runtime::StrFormat;

namespace {

[[noreturn]] void Fail(const std::string& Message) {
    throw FFmpegException(Message);
}

// strtol in C syntax from p; p moves past the number.
int32_t ReadInt(const char*& p) {
    char* end = nullptr;
    // Base 0 reads a "0x" prefix as hex and a leading 0 as octal. Where no digits stand, end
    // equals p, so p does not move and 0 is returned. The long is cut to int32_t by the cast.
    const long v = std::strtol(p, &end, 0);
    p = end;
    return static_cast<int32_t>(v);
}

// One side of "map_meta_data": a file number, optionally "," and a type letter; s, c and p are
// followed by an index.
TMetadataSpecifier ReadMetadataSpecifier(const char*& p) {
    TMetadataSpecifier spec;
    spec.File = ReadInt(p);
    // Without a comma only File is read, and Type and Index keep the defaults of
    // TMetadataSpecifier.
    if (*p != ',') return spec;
    ++p;
    // Example: "1,s0" gives File 1, Type 's', Index 0. "0,g" gives File 0 and Type 'g' with no
    // index read. Any other letter after the comma raises.
    spec.Type = *p;
    switch (spec.Type) {
    case 'g':
        ++p;
        break;
    case 's':
    case 'c':
    case 'p':
        ++p;
        spec.Index = ReadInt(p);
        break;
    default:
        Fail(StrFormat("Invalid metadata type %c.", spec.Type));
    }
    return spec;
}

} // namespace

void TOptionParser::OptionBitrate(const std::string& Name, const std::string& Value) {
    // A value the generic store refuses is raised with the store's last error only when the host
    // asks for that; otherwise it is skipped with no warning.
    if (!SetGeneric(Name, Value)) {
        if (FHost.RaisesOnBadOption()) Fail(GenericOptions.LastError());
        return;
    }
    // "ab" reads the audio codec context and "b" or "vb" the video one. The warning catches kbit/s
    // written where bit/s is meant, e.g. "-b 800".
    AVCodecContext* ctx = GenericOptions.CodecContext(Name == "ab" ? AVMEDIA_TYPE_AUDIO : AVMEDIA_TYPE_VIDEO);
    int64_t bitRate = 0;
    if (ctx && FF.av_opt_get_int(ctx, "b", 0, &bitRate) >= 0 && bitRate < 1000)
        LogMessage(FSender, llWarning,
                   "WARNING: The bitrate parameter is set too low. It takes bits/s as argument, not kbits/s");
}

void TOptionParser::OptionMap(const std::string& Value) {
    const char* p = Value.c_str();
    TStreamMap map;
    // Example: "0:1" gives FileIndex 0 and StreamIndex 1, with sync 0:1. "0:1,2:3" gives sync file
    // 2, stream 3. Any single character between the numbers is skipped unchecked.
    map.FileIndex = ReadInt(p);
    if (*p) ++p;
    map.StreamIndex = ReadInt(p);
    if (*p) {
        ++p;
        map.SyncFileIndex = ReadInt(p);
        if (*p) ++p;
        map.SyncStreamIndex = ReadInt(p);
    } else {
        // Without a sync part, a mapped stream syncs to itself.
        map.SyncFileIndex = map.FileIndex;
        map.SyncStreamIndex = map.StreamIndex;
    }
    StreamMaps.push_back(map);
}

void TOptionParser::OptionMapMetadata(const std::string& Value) {
    const char* p = Value.c_str();
    TMetadataMap map;
    map.Output = ReadMetadataSpecifier(p);
    // One separator character is skipped between the output specifier and the input specifier.
    if (*p) ++p;
    map.Input = ReadMetadataSpecifier(p);
    // Tells whether either side of the mapping names the given metadata type.
    auto names = [&map](char type) { return map.Output.Type == type || map.Input.Type == type; };
    // An explicit mapping of global, stream or chapter metadata turns off the automatic copy of
    // that kind. A 'p' mapping turns off none of them.
    if (names('g')) MetadataGlobalAutoCopy = false;
    if (names('s')) MetadataStreamsAutoCopy = false;
    if (names('c')) MetadataChaptersAutoCopy = false;
    MetadataMaps.push_back(map);
}

void TOptionParser::OptionMapChapters(const std::string& Value) {
    const char* p = Value.c_str();
    TChapterMap map;
    // Example: "1:0" copies the chapters of input file 0 into output file 1.
    map.OutputFileIndex = ReadInt(p);
    if (*p) ++p;
    map.InputFileIndex = ReadInt(p);
    ChapterMaps.push_back(map);
}

void TOptionParser::OptionMetadata(const std::string& Value) {
    const size_t pos = Value.find('=');
    if (pos == std::string::npos) Fail("Missing =");
    const std::string key = Value.substr(0, pos);
    if (key.empty()) Fail("wrong parameter of metadata");
    // The dictionary is taken out of its owner so that av_dict_set can replace the pointer, and is
    // then handed back. The value is everything after the first '=', so "title=a=b" sets title to
    // "a=b".
    AVDictionary* dict = Settings.Metadata.release();
    FF.av_dict_set(&dict, key.c_str(), Value.c_str() + pos + 1, 0);
    Settings.Metadata.reset(dict);
}

void TOptionParser::OptionStreamId(const std::string& Name, const std::string& Value) {
    const size_t pos = Value.find(':');
    int64_t index = 0;
    int64_t id = 0;
    // Example: "2:300" grows StreamIdMap to three entries, [0] and [1] at 0 and [2] at 300. An
    // index outside 0..MaxStreams-1, or an id outside int32_t, raises.
    if (pos == std::string::npos || !TryInt64Value(Value.substr(0, pos), index) ||
        !TryInt64Value(Value.substr(pos + 1), id) || index < 0 || index >= MaxStreams || id < INT32_MIN ||
        id > INT32_MAX)
        Fail(StrFormat("Invalid value \"%s\" for option \"%s\", required syntax is \"index:value\"",
                       Value.c_str(), Name.c_str()));
    // New slots are filled with 0. An index already present is overwritten.
    if (static_cast<size_t>(index) >= StreamIdMap.size()) StreamIdMap.resize(index + 1, 0);
    StreamIdMap[index] = static_cast<int32_t>(id);
}

void TOptionParser::OptionFrameRate(const std::string& Value) {
    AVRational rate{0, 0};
    // av_parse_video_rate takes a fraction such as "30000/1001", a number or a named rate.
    if (FF.av_parse_video_rate(&rate, Value.c_str()) < 0) Fail("Incorrect frame rate");
    // Above a thousand pictures a second no encoder keeps time, and the sync rule would copy each
    // picture thousands of times.
    if (rate.num <= 0 || rate.den <= 0 || av_q2d(rate) > 1000)
        Fail(StrFormat("Incorrect frame rate %s: a frame rate lies above 0 and at most 1000", Value.c_str()));
    Settings.FrameRate = rate;
}

void TOptionParser::OptionFrameSize(const std::string& Value) {
    // An empty value leaves the frame size as it was.
    if (Value.empty()) return;
    int width = 0;
    int height = 0;
    // Example for the bound below: 1920x1080 gives 2048 × 1208 = 2,473,984, far under INT_MAX / 8
    // = 268,435,455 for a 32-bit int.
    if (FF.av_parse_video_size(&width, &height, Value.c_str()) < 0) Fail("Incorrect frame size");
    // The media libraries' own bound on a picture's size.
    if ((static_cast<int64_t>(width) + 128) * (static_cast<int64_t>(height) + 128) >= INT_MAX / 8)
        Fail(StrFormat("Frame size %dx%d is too large", width, height));
    Settings.FrameWidth = width;
    Settings.FrameHeight = height;
}

void TOptionParser::OptionAspect(const std::string& Value) {
    double aspect = 0;
    // Example: "16:9" gives about 1.778. "4:0" gives 0 and is refused. A plain "1.3333" is read as
    // a number.
    if (const size_t pos = Value.find(':'); pos != std::string::npos) {
        const int32_t w = IntValue(Value.substr(0, pos));
        const int32_t h = IntValue(Value.substr(pos + 1));
        aspect = h > 0 ? static_cast<double>(w) / h : 0;
    } else {
        aspect = FloatValue(Value);
    }
    // A negative ratio is refused like a zero one: no picture has it.
    if (!(aspect > 0)) Fail("Incorrect aspect ratio specification.");
    Settings.FrameAspectRatio = static_cast<float>(aspect);
}

void TOptionParser::OptionPixelFormat(const std::string& Value) {
    // "list" only logs a table of every pixel format descriptor and sets nothing.
    if (Value == "list") {
        LogMessage(FSender, llInfo, "Pixel formats:");
        LogMessage(FSender, llInfo, "name       nb_components bits_per_pixel");
        for (const AVPixFmtDescriptor* d = FF.av_pix_fmt_desc_next(nullptr); d;
             d = FF.av_pix_fmt_desc_next(d))
            LogMessage(FSender, llInfo,
                       StrFormat("%-11s %13d %14d", d->name, d->nb_components, FF.av_get_bits_per_pixel(d)));
        return;
    }
    const AVPixelFormat format = FF.av_get_pix_fmt(Value.c_str());
    if (format == AV_PIX_FMT_NONE) Fail(StrFormat("Unknown pixel format requested: %s", Value.c_str()));
    Settings.FramePixFmt = format;
}

void TOptionParser::OptionSampleFormat(const std::string& Value) {
    if (Value == "list") {
        char line[128];
        // Starting at -1 passes a negative format, for which the library writes the table's header
        // line, so the header comes before the formats.
        for (int i = -1; i < AV_SAMPLE_FMT_NB; ++i)
            LogMessage(FSender, llInfo,
                       FF.av_get_sample_fmt_string(line, sizeof line, static_cast<AVSampleFormat>(i)));
        return;
    }
    const AVSampleFormat format = FF.av_get_sample_fmt(Value.c_str());
    if (format == AV_SAMPLE_FMT_NONE) Fail(StrFormat("Invalid sample format \"%s\"", Value.c_str()));
    Settings.AudioSampleFmt = format;
}

void TOptionParser::OptionQScale(const std::string& Value) {
    const double q = FloatValue(Value);
    // The negated test also refuses NaN, which fails every comparison.
    if (!(q > 0 && q <= 255)) Fail("qscale must be > 0.0 and <= 255");
    Settings.VideoQScale = static_cast<float>(q);
}

void TOptionParser::OptionMatrix(const std::string& Value, std::optional<std::array<uint16_t, 64>>& Matrix) {
    // The matrix is made and zeroed first. Then the 64 comma-separated values fill it in order,
    // and atoi reads 0 where a value has no digits.
    Matrix.emplace();
    Matrix->fill(0);
    const char* p = Value.c_str();
    for (int i = 0; i < 64; ++i) {
        (*Matrix)[i] = static_cast<uint16_t>(std::atoi(p));
        // The 64th value needs no comma after it, and text beyond it is not read. A text with only
        // 10 commas holds 11 values and fails at coeff 10.
        if (i == 63) break;
        p = std::strchr(p, ',');
        if (!p) Fail(StrFormat("Syntax error in matrix \"%s\" at coeff %d", Value.c_str(), i));
        ++p;
    }
}

void TOptionParser::OptionCodecName(AVMediaType Kind, const std::string& Value) {
    // An empty value changes neither the codec name nor the copy flag.
    if (Value.empty()) return;
    // Any kind other than audio or video selects the subtitle fields.
    std::string& name = Kind == AVMEDIA_TYPE_AUDIO   ? Settings.AudioCodecName
                        : Kind == AVMEDIA_TYPE_VIDEO ? Settings.VideoCodecName
                                                     : Settings.SubtitleCodecName;
    bool& copy = Kind == AVMEDIA_TYPE_AUDIO   ? Settings.AudioStreamCopy
                 : Kind == AVMEDIA_TYPE_VIDEO ? Settings.VideoStreamCopy
                                              : Settings.SubtitleStreamCopy;
    // "copy" sets the kind's copy flag and leaves the name empty. Any other value is stored as the
    // codec name.
    name.clear();
    if (Value == "copy")
        copy = true;
    else
        name = Value;
}

void TOptionParser::OptionTag(const std::string& Name, const std::string& Value) {
    uint32_t* tag = Name == "vtag"   ? &Settings.VideoCodecTag
                    : Name == "atag" ? &Settings.AudioCodecTag
                    : Name == "stag" ? &Settings.SubtitleCodecTag
                                     : nullptr;
    // Only "vtag", "atag" and "stag" reach this handler through the table.
    if (!tag) Fail(StrFormat("Invalid tag parmeter %s", Name.c_str()));
    // An empty tag keeps the format's own tag, as the number 0 does.
    if (Value.empty()) {
        *tag = 0;
        return;
    }
    int64_t number = 0;
    // A value that reads as an integer is the tag itself. Otherwise exactly four characters are
    // packed with the first in the lowest byte, so "abcd" gives 'a' | 'b' << 8 | 'c' << 16 | 'd'
    // << 24.
    if (TryInt64Value(Value, number)) {
        *tag = static_cast<uint32_t>(number);
    } else if (Value.size() == 4) {
        *tag = static_cast<uint8_t>(Value[0]) | static_cast<uint8_t>(Value[1]) << 8 |
               static_cast<uint8_t>(Value[2]) << 16 |
               static_cast<uint32_t>(static_cast<uint8_t>(Value[3])) << 24;
    } else {
        Fail("tag parameter must be 4 chars or int value");
    }
}

void TOptionParser::OptionTsScale(const std::string& Value) {
    const char* p = Value.c_str();
    // Example: "1:0.5" gives stream 1 and scale 0.5. If from_chars finds no number, scale stays 0.
    const int32_t stream = ReadInt(p);
    if (*p) ++p;
    double scale = 0;
    std::from_chars(p, p + std::strlen(p), scale);
    // The stream index is checked only after both parts are parsed, against 0..MaxStreams-1.
    if (stream < 0 || stream >= MaxStreams) Fail(StrFormat("stream index over MAX_STREAMS(%d)", MaxStreams));
    FHost.ScaleNextInputTimestamps(stream, scale);
}

void TOptionParser::OptionVideoStats(const std::string& Value) {
    // A stats file already opened is released in both branches, so it is not kept under a stale
    // name.
    Settings.VStatsFile.reset();
    if (!BoolValue(Value)) {
        Settings.VStatsFileName.clear();
        return;
    }
    // With a true value the name is the executable folder plus "vstats_HHMMSS.log" from local
    // time, e.g. 14:05:09 gives vstats_140509.log.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char hhnnss[16];
    std::strftime(hhnnss, sizeof hhnnss, "%H%M%S", &local);
    Settings.VStatsFileName = StrFormat("%svstats_%s.log", ExecutableFolder().c_str(), hhnnss);
}

void TOptionParser::OptionVideoHook(const std::string& Value) {
    // '|' separates the arguments when any is present, otherwise spaces do. Example:
    // "hook.so|-a|b" gives ["hook.so", "-a", "b"].
    const char separator = Value.find('|') != std::string::npos ? '|' : ' ';
    std::vector<std::string> args;
    size_t start = 0;
    // The test uses <= so that the piece after the last separator is read. Empty pieces from
    // doubled separators are dropped.
    while (start <= Value.size()) {
        size_t end = Value.find(separator, start);
        if (end == std::string::npos) end = Value.size();
        if (end > start) args.push_back(Value.substr(start, end - start));
        start = end + 1;
    }
    if (args.empty() || FHost.AddFrameHook(args) != 0) Fail("Failed to add video hook function: " + Value);
    Settings.VideoHookPresent = true;
}

void TOptionParser::OptionBitstreamFilter(AVMediaType Kind, const std::string& Value) {
    const std::string value = Trim(Value);
    // A value starting with '=' names no filter and is ignored. Otherwise the filter name is the
    // text before the first '='.
    if (!value.empty() && value[0] == '=') return;
    const std::string name = value.substr(0, value.find('='));
    const AVBitStreamFilter* filter = FF.av_bsf_get_by_name(name.c_str());
    AVBSFContext* ctx = nullptr;
    if (!filter || FF.av_bsf_alloc(filter, &ctx) < 0)
        Fail(StrFormat("Unknown bitstream filter %s", value.c_str()));
    // Slots 0, 1 and 2 hold video, audio and subtitle, the same mapping BitstreamFilters reads.
    // Each new filter goes to the end of its chain.
    const int slot = Kind == AVMEDIA_TYPE_AUDIO ? 1 : Kind == AVMEDIA_TYPE_SUBTITLE ? 2 : 0;
    FBitstreamFilters[slot].emplace_back(ctx);
}

void TOptionParser::OptionTarget(const std::string& Value) {
    std::string type = Trim(Value);
    std::string norm = "auto";
    // Example: "pal-dvd" gives norm "pal" and type "dvd". Without a prefix the norm stays "auto",
    // and the host gets "ntsc" as the default norm.
    for (const char* prefix : {"pal-", "ntsc-", "film-"}) {
        const size_t length = std::strlen(prefix);
        if (type.compare(0, length, prefix) == 0) {
            norm = std::string(prefix, length - 1);
            type = type.substr(length);
            break;
        }
    }
    FHost.ApplyTarget(type, norm, "ntsc");
}
