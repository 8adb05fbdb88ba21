#pragma once

// The option parser of an engine: it reads options by name (the option table), presets and the
// generic options of the media libraries' contexts, and keeps what they set until the next input or
// output is opened: the pending settings, the generic option store, the stream, metadata and chapter
// maps, the stream ids and the bitstream filter chains. What an option does beyond these (timestamp
// scales of the next input, frame hooks, streams added to an output, standard targets) it asks of
// its host, the engine.

#include "engine/GenericOptions.h"
#include "engine/PendingSettings.h"
#include "runtime/LibraryPtr.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The largest number of streams per input that the timestamp scale and stream id options accept.
inline constexpr int MaxStreams = 20;

// What the options reach beyond the parser. The engine implements it.
class TOptionHost {
public:
    // True: a bad option value raises FFmpegException; false: it is logged and skipped.
    virtual bool RaisesOnBadOption() const = 0;
    // "t": the time the outputs are meant to last, in microseconds.
    virtual void ExpectDuration(int64_t Duration) = 0;
    // "itsscale": a stream's timestamp scale for the next opened input (raises when every input slot
    // is taken).
    virtual void ScaleNextInputTimestamps(int32_t Stream, double Scale) = 0;
    // "vhook": Args[0] is the hook library, the rest its arguments; 0 on success.
    virtual int AddFrameHook(const std::vector<std::string>& Args) = 0;
    // "newvideo", "newaudio", "newsubtitle" (raises when no output is open yet).
    virtual void AddStreamToLastOutput(AVMediaType Kind) = 0;
    // "target": the settings of a standard target for a TV norm.
    virtual void ApplyTarget(const std::string& Type, const std::string& Norm,
                             const std::string& DefaultNorm) = 0;

protected:
    ~TOptionHost() = default;
};

class TOptionParser {
public:
    // Host: what the options reach; LogSender: the sender of the parser's log lines (the engine).
    TOptionParser(TOptionHost& Host, const void* LogSender);
    TOptionParser(const TOptionParser&) = delete;
    TOptionParser& operator=(const TOptionParser&) = delete;

    // Sets one option by its engine name (see the option table), else as a generic option; raises
    // FFmpegException with the option's message on a bad value.
    void Set(const std::string& Name, const std::string& Value);
    // Sets an option of the libraries' codec, container or scaler contexts; false with the reason in
    // GenericOptions.LastError().
    bool SetGeneric(const std::string& Name, const std::string& Value);
    // Copies the generic options into a new codec context (Mask: AV_OPT_FLAG_* bits), its encoder's
    // private options included, or into a new container context.
    void ApplyContextOptions(AVCodecContext* Ctx, const AVCodecContext* Source, int Mask,
                             const AVCodec* Codec) const;
    void ApplyContextOptions(AVFormatContext* Ctx, const AVFormatContext* Source, int Mask) const;
    // Restores every pending setting to its default and makes the generic option contexts (only when
    // the media libraries are loaded).
    void Reset();
    // Frees what the options allocated for the files of a run and forgets the maps, codec names,
    // generic options and bitstream filters; the other pending settings stay.
    void Clear();
    // The pending bitstream filter chain of a kind (video, audio or subtitle).
    const std::vector<TBSFContextPtr>& BitstreamFilters(AVMediaType Kind) const;
    std::vector<TBSFContextPtr>& BitstreamFilters(AVMediaType Kind);
    TOptionHost& Host() const { return FHost; }
    const void* LogSender() const { return FSender; }

    // What the options set, read by the engine when it opens files and sets up a run.
    TPendingSettings Settings;
    TGenericOptionStore GenericOptions;
    std::vector<TStreamMap> StreamMaps;
    std::vector<TMetadataMap> MetadataMaps;
    std::vector<TChapterMap> ChapterMaps;
    std::vector<int32_t> StreamIdMap;
    bool MetadataGlobalAutoCopy = true;
    bool MetadataStreamsAutoCopy = true;
    bool MetadataChaptersAutoCopy = true;
    // The folders searched for preset files given by name.
    std::vector<std::string> PresetFolders;

    // One entry of the option table: the parser, the option's name and value.
    using TOptionHandler =
        std::function<void(TOptionParser& Parser, const std::string& Name, const std::string& Value)>;
    using TOptionTable = std::unordered_map<std::string_view, TOptionHandler>;

private:
    // The options by name (built once from the handler factories below and those of OptionTable.cpp).
    static const TOptionTable& OptionTable();
    // Table entries that call the option handlers below.
    static TOptionHandler Call(void (TOptionParser::*Handler)(const std::string&));
    static TOptionHandler CallNamed(void (TOptionParser::*Handler)(const std::string&, const std::string&));
    static TOptionHandler CodecName(AVMediaType Kind);
    static TOptionHandler NewStream(AVMediaType Kind);
    static TOptionHandler BitstreamFilter(AVMediaType Kind);
    // Option handlers (OptionHandlers.cpp, Presets.cpp).
    void OptionBitrate(const std::string& Name, const std::string& Value);
    void OptionMap(const std::string& Value);
    void OptionMapMetadata(const std::string& Value);
    void OptionMapChapters(const std::string& Value);
    void OptionMetadata(const std::string& Value);
    void OptionStreamId(const std::string& Name, const std::string& Value);
    void OptionFrameRate(const std::string& Value);
    void OptionFrameSize(const std::string& Value);
    void OptionAspect(const std::string& Value);
    void OptionPixelFormat(const std::string& Value);
    void OptionSampleFormat(const std::string& Value);
    void OptionQScale(const std::string& Value);
    void OptionMatrix(const std::string& Value, std::optional<std::array<uint16_t, 64>>& Matrix);
    void OptionCodecName(AVMediaType Kind, const std::string& Value);
    void OptionTag(const std::string& Name, const std::string& Value);
    void OptionTsScale(const std::string& Value);
    void OptionVideoStats(const std::string& Value);
    void OptionVideoHook(const std::string& Value);
    void OptionBitstreamFilter(AVMediaType Kind, const std::string& Value);
    void OptionTarget(const std::string& Value);
    void OptionPreset(const std::string& Name, const std::string& Value);
    void ApplyPresetText(const std::string& PresetName, const std::string& Text);
    std::optional<std::string> FindPresetFile(const std::string& Name, AVMediaType Kind) const;

    TOptionHost& FHost;
    const void* FSender;
    std::array<std::vector<TBSFContextPtr>, 3> FBitstreamFilters; // video, audio, subtitle
};
