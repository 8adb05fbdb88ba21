// The option parser's state: setting options by name or as generic options, copying the generic
// options into new contexts, and resetting and clearing what the options set.

#include "engine/OptionParser.h"
#include "engine/FFmpegException.h"
#include "engine/OptionValues.h"
#include "runtime/FFLoad.h"

#include <utility>

TOptionParser::TOptionParser(TOptionHost& Host, const void* LogSender)
    : GenericOptions(LogSender), FHost(Host), FSender(LogSender) {}

bool TOptionParser::SetGeneric(const std::string& Name, const std::string& Value) {
    const TCNumericScope numbers;
    // The generic option contexts are made on first use, and only once the encoder libraries are
    // loaded.
    if (!GenericOptions.Created() && MediaLibrariesLoaded(EncoderLibraries))
        GenericOptions.Create(Settings.SwsFlags);
    return GenericOptions.Set(Name, Value);
}

void TOptionParser::ApplyContextOptions(AVCodecContext* Ctx, const AVCodecContext* Source, int Mask,
                                        const AVCodec* Codec) const {
    const TCNumericScope numbers;
    GenericOptions.ApplyToCodec(Ctx, Source, Mask, Codec);
}

void TOptionParser::ApplyContextOptions(AVFormatContext* Ctx, const AVFormatContext* Source, int Mask) const {
    const TCNumericScope numbers;
    GenericOptions.ApplyToFormat(Ctx, Source, Mask);
}

void TOptionParser::Set(const std::string& Name, const std::string& Value) {
    const TCNumericScope numbers;
    // A blank key (such as an empty line of an option text) sets nothing.
    if (Trim(Name).empty()) return;
    // Names in the table come before generic options. An unknown name is tried as a generic
    // option, and a refusal raises only when the host asks for that.
    if (const auto it = OptionTable().find(Name); it != OptionTable().end()) {
        it->second(*this, Name, Value);
        return;
    }
    if (!SetGeneric(Name, Value) && FHost.RaisesOnBadOption())
        throw FFmpegException(GenericOptions.LastError());
}

void TOptionParser::Reset() {
    // Without loaded libraries, Reset also leaves the pending settings untouched.
    if (!MediaLibrariesLoaded(EncoderLibraries)) return;
    // The settings are replaced before Create, so the new contexts get the default SwsFlags.
    Settings = TPendingSettings();
    GenericOptions.Create(Settings.SwsFlags);
}

void TOptionParser::Clear() {
    // Unlike Reset, Clear keeps flags and numbers such as rates and limits, and drops only
    // allocations, texts, maps and filter chains.
    Settings.IntraMatrix.reset();
    Settings.InterMatrix.reset();
    Settings.VStatsFile.reset();
    Settings.VStatsFileName.clear();
    StreamIdMap.clear();
    StreamMaps.clear();
    MetadataMaps.clear();
    ChapterMaps.clear();
    Settings.VideoCodecName.clear();
    Settings.AudioCodecName.clear();
    Settings.SubtitleCodecName.clear();
    Settings.VideoStandard.clear();
    GenericOptions.Clear();
    Settings.VideoRcOverride.clear();
    Settings.Metadata.reset();
    for (auto& chain : FBitstreamFilters)
        chain.clear();
}

// Any type other than audio or subtitle gets the video chain.
const std::vector<TBSFContextPtr>& TOptionParser::BitstreamFilters(AVMediaType Kind) const {
    switch (Kind) {
    case AVMEDIA_TYPE_AUDIO:
        return FBitstreamFilters[1];
    case AVMEDIA_TYPE_SUBTITLE:
        return FBitstreamFilters[2];
    default:
        return FBitstreamFilters[0];
    }
}

std::vector<TBSFContextPtr>& TOptionParser::BitstreamFilters(AVMediaType Kind) {
    // The non-const overload reuses the const lookup; dropping const is sound because *this is not
    // const here.
    return const_cast<std::vector<TBSFContextPtr>&>(std::as_const(*this).BitstreamFilters(Kind));
}
