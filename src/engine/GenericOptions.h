#pragma once

// The generic option store of an engine: options of the media libraries' codec, container and
// scaler contexts, set by the libraries' own option names and copied into every context the engine
// creates later.

#include "engine/LegacyOptions.h"
#include "runtime/LibraryPtr.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// One option set through the store, in the order of setting.
struct TRecordedOption {
    std::string Name;  // the library option's name when an option context has it, else the name given
    std::string Value; // the value given
    // Option contexts the value went into: bits 0-4 the codec contexts by codec type, bit 5 the
    // container context, bit 6 the scaler context. 0: only private options of encoders or muxers.
    uint32_t SetIn = 0;
};

class TGenericOptionStore {
public:
    // Option-flag masks of the codec types video, audio, data, subtitle and attachment.
    static constexpr std::array<int, 5> TypeMasks = {AV_OPT_FLAG_VIDEO_PARAM, AV_OPT_FLAG_AUDIO_PARAM, 0,
                                                     AV_OPT_FLAG_SUBTITLE_PARAM, 0};
    static constexpr uint32_t SetInContainer = 1u << 5;
    static constexpr uint32_t SetInScaler = 1u << 6;

    // Owner: the engine, the sender of the store's log messages.
    explicit TGenericOptionStore(const void* Owner) : FOwner(Owner) {}
    TGenericOptionStore(const TGenericOptionStore&) = delete;
    TGenericOptionStore& operator=(const TGenericOptionStore&) = delete;

    // Creates the option contexts when they are missing (the media libraries must be loaded); the
    // scaler context is made with these scaler flags.
    void Create(int SwsFlags);
    bool Created() const { return FCodec[0] != nullptr; }
    // Frees the contexts and forgets every recorded option.
    void Clear();

    // Sets one option by its library name (unit suffixes such as "64k" or "4M" allowed). False with
    // the reason in LastError when no context knows the name or the value is refused.
    bool Set(const std::string& Name, const std::string& Value);

    AVCodecContext* CodecContext(AVMediaType Type) const;
    AVFormatContext* FormatContext() const { return FFormat.get(); }
    SwsContext* ScalerContext() const { return FScaler.get(); }
    const std::vector<TRecordedOption>& Options() const { return FOptions; }

    // Copies the recorded options into a codec context: an option of the source context whose flags
    // hold every bit of Mask takes the source's value (flag words are replayed as given, so that
    // "+flag" adds to the encoder's own defaults); any other option goes into the codec's private
    // options when it has one of that name.
    void ApplyToCodec(AVCodecContext* Ctx, const AVCodecContext* Source, int Mask,
                      const AVCodec* Codec) const;
    // The same for a container context; the private options are the output format's.
    void ApplyToFormat(AVFormatContext* Ctx, const AVFormatContext* Source, int Mask) const;

    // The text of the last failed setting of this store.
    const std::string& LastError() const { return FLastError; }

private:
    bool SetCurrent(const std::string& Name, const std::string& Value);
    void Report(int Level, const std::string& Text) const;
    template <typename Ctx>
    void ApplyTo(Ctx* Target, const Ctx* Source, uint32_t SourceBit, int Mask, void* Private) const;

    const void* FOwner;
    std::array<TCodecContextPtr, 5> FCodec;
    TFormatContextPtr FFormat;
    TSwsContextPtr FScaler;
    std::vector<TRecordedOption> FOptions;
    TLegacyOptionState FLegacy;
    std::string FLastError;
};
