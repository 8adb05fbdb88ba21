// The option parser's table, its value syntax and its messages.

#include "engine/FFmpegException.h"
#include "engine/OptionParser.h"
#include "engine/OptionValues.h"
#include "runtime/FFLoad.h"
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

} // namespace

// A duration ("t", "ss", "itsoffset") or date ("timestamp") in microseconds.
int64_t ParseTime(const std::string& Value, bool Duration, const std::string& Option) {
    // With Duration set, av_parse_time reads a length, so "90" gives 90,000,000 µs. Otherwise it
    // reads a date. A value it cannot read raises, naming the option.
    int64_t us = 0;
    if (FF.av_parse_time(&us, Value.c_str(), Duration ? 1 : 0) < 0)
        Fail(StrFormat("Invalid %s specification for %s: %s", Duration ? "duration" : "date", Option.c_str(),
                       Value.c_str()));
    return us;
}

// --- handler factories: one per kind of option, so that the table below names what each option does ---

namespace {

constexpr const char* CropRemoved = "Removed, use the crop filter instead";
constexpr const char* PadRemoved = "Removed, use the pad filter instead";

// Options of other programs that mean nothing to an engine: noted and ignored.
TOptionParser::TOptionHandler Ignore() {
    // The value is never read; only the option's name is logged at info level.
    return [](TOptionParser& p, const std::string& n, const std::string&) {
        LogMessage(p.LogSender(), llInfo, "Do nothing: option - " + n);
    };
}

// Options that are gone: refused with the message that says what replaces them.
TOptionParser::TOptionHandler Removed(const char* Message) {
    // Message points to a constant string, so the captured pointer stays valid for as long as the
    // table lives.
    return [Message](TOptionParser&, const std::string&, const std::string&) { Fail(Message); };
}

// A Boolean switch ("0" is false, anything else true).
TOptionParser::TOptionHandler BoolField(bool TPendingSettings::*Field) {
    return [Field](TOptionParser& p, const std::string&, const std::string& v) {
        p.Settings.*Field = BoolValue(v);
    };
}

TOptionParser::TOptionHandler IntField(int32_t TPendingSettings::*Field) {
    return [Field](TOptionParser& p, const std::string&, const std::string& v) {
        p.Settings.*Field = IntValue(v);
    };
}

// An integer taken only when it is above 0.
TOptionParser::TOptionHandler PositiveIntField(int32_t TPendingSettings::*Field) {
    return [Field](TOptionParser& p, const std::string&, const std::string& v) {
        // A value of 0 or below leaves the field as it was, e.g. "-ar 0" keeps an earlier rate.
        if (const int32_t value = IntValue(v); value > 0) p.Settings.*Field = value;
    };
}

TOptionParser::TOptionHandler Int64Field(int64_t TPendingSettings::*Field) {
    return [Field](TOptionParser& p, const std::string&, const std::string& v) {
        p.Settings.*Field = Int64Value(v);
    };
}

TOptionParser::TOptionHandler FloatField(float TPendingSettings::*Field) {
    return [Field](TOptionParser& p, const std::string&, const std::string& v) {
        p.Settings.*Field = static_cast<float>(FloatValue(v));
    };
}

// A duration in microseconds, named by the option in its error.
// Times beyond this many hours are no DVD's and would overflow the sums of timestamps.
constexpr int64_t LongestTimeHours = 1000;
// 1000 × 3600 × 1,000,000 = 3.6e12 µs, far inside int64_t.
constexpr int64_t LongestTime = LongestTimeHours * 3600 * 1000000;

// A duration within 0 .. LongestTime (an offset, Signed: within -LongestTime .. LongestTime).
int64_t ParseTimeInRange(const std::string& Value, const std::string& Option, bool Signed) {
    const int64_t t = ParseTime(Value, true, Option);
    // Example: "ss" of 1001 hours raises, while "itsoffset" of "-5" passes because it is signed.
    // The "-1000" in the message matches LongestTimeHours.
    if (t > LongestTime || t < (Signed ? -LongestTime : 0))
        Fail(StrFormat("Option %s: %s is out of range (from %s to %lld hours)", Option.c_str(), Value.c_str(),
                       Signed ? "-1000" : "0", static_cast<long long>(LongestTimeHours)));
    return t;
}

TOptionParser::TOptionHandler DurationField(int64_t TPendingSettings::*Field, bool Signed) {
    return [Field, Signed](TOptionParser& p, const std::string& n, const std::string& v) {
        // The option's name is passed on so that an error says which option failed.
        p.Settings.*Field = ParseTimeInRange(v, n, Signed);
    };
}

TOptionParser::TOptionHandler TextField(std::string TPendingSettings::*Field) {
    return [Field](TOptionParser& p, const std::string&, const std::string& v) { p.Settings.*Field = v; };
}

// A text taken only when it is not empty.
TOptionParser::TOptionHandler NonEmptyTextField(std::string TPendingSettings::*Field) {
    return [Field](TOptionParser& p, const std::string&, const std::string& v) {
        if (!v.empty()) p.Settings.*Field = v;
    };
}

// The frame limit of a codec type: 0 video, 1 audio, 2 data.
TOptionParser::TOptionHandler FrameLimit(int Slot) {
    return [Slot](TOptionParser& p, const std::string&, const std::string& v) {
        // Slot indexes MaxFrames directly: 0 video, 1 audio, 2 data.
        p.Settings.MaxFrames[Slot] = IntValue(v);
    };
}

// Options whose handling is their own.
void OptionLogLevel(TOptionParser&, const std::string&, const std::string& Value) {
    // A bad level text raises std::invalid_argument, which is raised again as FFmpegException, so
    // callers catch one exception type.
    try {
        GetLogger()->SetLogLevelText(Value);
    } catch (const std::invalid_argument& error) {
        Fail(error.what());
    }
}

void OptionThreads(TOptionParser& Parser, const std::string&, const std::string& Value) {
    Parser.Settings.ThreadCount = IntValue(Value);
    // The warning is logged only when verbosity is 0 or above.
    if (Parser.Settings.Verbosity >= 0)
        LogMessage(Parser.LogSender(), llVerbose,
                   "Warning: if the ffmpeg libraries were not compiled with thread support, "
                   "it would be using thread emulation.");
}

void OptionTimeLimit(TOptionParser& Parser, const std::string&, const std::string&) {
    // The value is ignored; the option only logs a warning.
    LogMessage(Parser.LogSender(), llWarning, "Warning: -timelimit not implemented on Windows");
}

void OptionVideoStatsFile(TOptionParser& Parser, const std::string&, const std::string& Value) {
    // Unlike "vstats", the name is used exactly as given, and any opened stats file is released
    // first.
    Parser.Settings.VStatsFile.reset();
    Parser.Settings.VStatsFileName = Value;
}

void OptionRecordingTime(TOptionParser& Parser, const std::string& Name, const std::string& Value) {
    const int64_t t = ParseTimeInRange(Value, Name, false);
    // The recording time is stored, and the host is told the duration the outputs are meant to
    // last.
    if (t != AV_NOPTS_VALUE) {
        Parser.Settings.RecordingTime = t;
        Parser.Host().ExpectDuration(t);
    }
}

void OptionTimestamp(TOptionParser& Parser, const std::string& Name, const std::string& Value) {
    // The date in microseconds is rounded to whole seconds, e.g. 1,500,000 µs gives 2 s.
    Parser.Settings.RecordingTimestamp = std::llround(ParseTime(Value, false, Name) / 1000000.0);
}

void OptionPass(TOptionParser& Parser, const std::string&, const std::string& Value) {
    const int32_t pass = IntValue(Value);
    // Any pass other than 1 or 2 raises, and DoPass keeps its earlier value.
    if (pass != 1 && pass != 2) Fail("pass number can be only 1 or 2");
    Parser.Settings.DoPass = pass;
}

} // namespace

// Table entries that call the parser's option handlers: by value, or by name and value.
TOptionParser::TOptionHandler TOptionParser::Call(void (TOptionParser::*Handler)(const std::string&)) {
    // Wraps a handler that takes only the value; the option's name is dropped.
    return [Handler](TOptionParser& p, const std::string&, const std::string& v) { (p.*Handler)(v); };
}

TOptionParser::TOptionHandler TOptionParser::CallNamed(void (TOptionParser::*Handler)(const std::string&,
                                                                                      const std::string&)) {
    return [Handler](TOptionParser& p, const std::string& n, const std::string& v) { (p.*Handler)(n, v); };
}

TOptionParser::TOptionHandler TOptionParser::CodecName(AVMediaType Kind) {
    // Kind is bound here so that one handler serves the audio, video and subtitle codec options.
    return [Kind](TOptionParser& p, const std::string&, const std::string& v) { p.OptionCodecName(Kind, v); };
}

TOptionParser::TOptionHandler TOptionParser::NewStream(AVMediaType Kind) {
    return [Kind](TOptionParser& p, const std::string&, const std::string&) {
        // The value is ignored. The host adds a stream of the kind to the output opened last.
        p.FHost.AddStreamToLastOutput(Kind);
    };
}

TOptionParser::TOptionHandler TOptionParser::BitstreamFilter(AVMediaType Kind) {
    return [Kind](TOptionParser& p, const std::string&, const std::string& v) {
        // Kind chooses the filter chain that the new filter joins.
        p.OptionBitstreamFilter(Kind, v);
    };
}

// The table is a function-local static, built once on first call. Its keys are string literals, so
// the string_view keys stay valid, and Set looks up a std::string through them.
const TOptionParser::TOptionTable& TOptionParser::OptionTable() {
    using E = TOptionParser;
    using P = TPendingSettings;
    // clang-format off
    static const TOptionTable Table = {
        // ignored
        {"L", Ignore()}, {"h", Ignore()}, {"version", Ignore()}, {"formats", Ignore()}, {"codecs", Ignore()},
        {"bsfs", Ignore()}, {"protocols", Ignore()}, {"filters", Ignore()}, {"i", Ignore()}, {"y", Ignore()},
        {"benchmark", Ignore()},
        // logging and general
        {"loglevel", OptionLogLevel},
        {"v", IntField(&P::Verbosity)},
        {"threads", OptionThreads},
        {"timelimit", OptionTimeLimit},
        {"xerror", BoolField(&P::ExitOnError)},
        {"dump", BoolField(&P::DoPktDump)},
        {"hex", BoolField(&P::DoHexDump)},
        {"psnr", BoolField(&P::DoPSNR)},
        {"vstats", Call(&E::OptionVideoStats)},
        {"vstats_file", OptionVideoStatsFile},
        // files, timing and limits
        {"f", NonEmptyTextField(&P::ForceFormat)},
        {"t", OptionRecordingTime},
        {"ss", DurationField(&P::StartTime, false)},
        {"itsoffset", DurationField(&P::InputTsOffset, true)},
        {"timestamp", OptionTimestamp},
        {"fs", Int64Field(&P::LimitFileSize)},
        {"itsscale", Call(&E::OptionTsScale)},
        {"re", BoolField(&P::RateEmu)},
        {"loop_input", BoolField(&P::LoopInput)},
        {"loop_output", IntField(&P::LoopOutput)},
        {"vframes", FrameLimit(0)},
        {"aframes", FrameLimit(1)},
        {"dframes", FrameLimit(2)},
        {"target", Call(&E::OptionTarget)},
        {"vsync", IntField(&P::VideoSyncMethod)},
        {"async", IntField(&P::AudioSyncMethod)},
        {"adrift_threshold", FloatField(&P::AudioDriftThreshold)},
        {"dts_delta_threshold", FloatField(&P::DtsDeltaThreshold)},
        {"vglobal", IntField(&P::VideoGlobalHeader)},
        {"copyts", BoolField(&P::CopyTs)},
        {"copytb", BoolField(&P::CopyTb)},
        {"shortest", BoolField(&P::OptShortest)},
        {"isync", BoolField(&P::InputSync)},
        {"programid", IntField(&P::OptProgramID)},
        {"copyinkf", IntField(&P::CopyInitialNonKeyFrames)},
        {"muxdelay", FloatField(&P::MuxMaxDelay)},
        {"muxpreload", FloatField(&P::MuxPreload)},
        {"pass", OptionPass},
        {"passlogfile", TextField(&P::PassLogFileName)},
        // stream selection and metadata
        {"map", Call(&E::OptionMap)},
        {"map_meta_data", Call(&E::OptionMapMetadata)},
        {"map_chapters", Call(&E::OptionMapChapters)},
        {"metadata", Call(&E::OptionMetadata)},
        {"streamid", CallNamed(&E::OptionStreamId)},
        // video
        {"b", CallNamed(&E::OptionBitrate)},
        {"vb", CallNamed(&E::OptionBitrate)},
        {"ab", CallNamed(&E::OptionBitrate)},
        {"r", Call(&E::OptionFrameRate)},
        {"s", Call(&E::OptionFrameSize)},
        {"aspect", Call(&E::OptionAspect)},
        {"pix_fmt", Call(&E::OptionPixelFormat)},
        {"croptop", Removed(CropRemoved)}, {"cropbottom", Removed(CropRemoved)},
        {"cropleft", Removed(CropRemoved)}, {"cropright", Removed(CropRemoved)},
        {"padtop", Removed(PadRemoved)}, {"padbottom", Removed(PadRemoved)}, {"padleft", Removed(PadRemoved)},
        {"padright", Removed(PadRemoved)}, {"padcolor", Removed(PadRemoved)},
        {"intra", BoolField(&P::IntraOnly)},
        {"vn", BoolField(&P::VideoDisable)},
        {"sameq", BoolField(&P::SameQuality)},
        {"deinterlace", BoolField(&P::DoDeinterlace)},
        {"qphist", BoolField(&P::QPHist)},
        {"force_fps", BoolField(&P::ForceFps)},
        {"vdt", IntField(&P::VideoDiscard)},
        {"top", IntField(&P::TopFieldFirst)},
        {"dc", IntField(&P::IntraDCPrecision)},
        {"me_threshold", IntField(&P::MeThreshold)},
        {"qscale", Call(&E::OptionQScale)},
        {"rc_override", TextField(&P::VideoRcOverride)},
        {"intra_matrix", [](E& e, const std::string&, const std::string& v) { e.OptionMatrix(v, e.Settings.IntraMatrix); }},
        {"inter_matrix", [](E& e, const std::string&, const std::string& v) { e.OptionMatrix(v, e.Settings.InterMatrix); }},
        {"vcodec", CodecName(AVMEDIA_TYPE_VIDEO)},
        {"vtag", CallNamed(&E::OptionTag)},
        {"vlang", TextField(&P::VideoLanguage)},
        {"vc", IntField(&P::VideoChannel)},
        {"tvstd", TextField(&P::VideoStandard)},
        {"vhook", Call(&E::OptionVideoHook)},
        {"vfilters", TextField(&P::VideoFilters)},
        {"vf", NonEmptyTextField(&P::VideoFilters)},
        {"newvideo", NewStream(AVMEDIA_TYPE_VIDEO)},
        {"newaudio", NewStream(AVMEDIA_TYPE_AUDIO)},
        {"newsubtitle", NewStream(AVMEDIA_TYPE_SUBTITLE)},
        {"force_key_frames", TextField(&P::ForcedKeyFrames)},
        // audio
        {"aq", FloatField(&P::AudioQScale)},
        {"ar", PositiveIntField(&P::AudioSampleRate)},
        {"ac", PositiveIntField(&P::AudioChannels)},
        {"an", BoolField(&P::AudioDisable)},
        {"acodec", CodecName(AVMEDIA_TYPE_AUDIO)},
        {"atag", CallNamed(&E::OptionTag)},
        {"vol", IntField(&P::AudioVolume)},
        {"alang", TextField(&P::AudioLanguage)},
        {"sample_fmt", Call(&E::OptionSampleFormat)},
        // subtitles
        {"sn", BoolField(&P::SubtitleDisable)},
        {"scodec", CodecName(AVMEDIA_TYPE_SUBTITLE)},
        {"slang", TextField(&P::SubtitleLanguage)},
        {"stag", CallNamed(&E::OptionTag)},
        // bitstream filters
        {"absf", BitstreamFilter(AVMEDIA_TYPE_AUDIO)},
        {"vbsf", BitstreamFilter(AVMEDIA_TYPE_VIDEO)},
        {"sbsf", BitstreamFilter(AVMEDIA_TYPE_SUBTITLE)},
        // presets
        {"apre", CallNamed(&E::OptionPreset)},
        {"vpre", CallNamed(&E::OptionPreset)},
        {"spre", CallNamed(&E::OptionPreset)},
        {"fpre", CallNamed(&E::OptionPreset)},
    };
    // clang-format on
    return Table;
}
