/*
 * Keeps one scratch codec context per media type, a container context and a scaler context as
 * targets for options set by library name, records every accepted setting with bits telling which
 * contexts took it, and later replays those records into the engine's real encoder and muxer
 * contexts. Set runs a name through the legacy translation first; SetCurrent then tries the codec
 * contexts, the container, the scaler and the "a"/"v"/"s" prefixed forms. Names known only to
 * private classes are recorded with no bits. Create must run before Set, which refuses otherwise.
 */
#include "engine/GenericOptions.h"

#include "engine/OptionValues.h"
#include "runtime/FFLog.h"
#include "runtime/StrFormat.h"

#include <mutex>

using runtime::StrFormat;

namespace {

// av_opt_find on a class without an object.
const AVOption* FindInClass(const AVClass* cls, const std::string& name, int mask) {
    // AV_OPT_SEARCH_FAKE_OBJ lets the class pointer's address stand in for an object, so no
    // context has to be allocated just to look up a name.
    if (!cls) return nullptr;
    return FF.av_opt_find(&cls, name.c_str(), nullptr, mask, AV_OPT_SEARCH_FAKE_OBJ);
}

// True when a private class of any encoder, decoder or muxer has the option.
bool FoundInPrivateClasses(const std::string& name) {
    void* it = nullptr;
    // Mask 0 accepts an option of any flags, so this only asks whether some encoder, decoder or
    // muxer class has the name at all.
    while (const AVCodec* codec = FF.av_codec_iterate(&it))
        if (FindInClass(codec->priv_class, name, 0)) return true;
    it = nullptr;
    while (const AVOutputFormat* format = FF.av_muxer_iterate(&it))
        if (FindInClass(format->priv_class, name, 0)) return true;
    return false;
}

} // namespace

void TGenericOptionStore::Create(int SwsFlags) {
    // Created tests FCodec[0], so a second call keeps the existing contexts and their option
    // values.
    if (Created()) return;
    for (size_t type = 0; type < FCodec.size(); ++type) {
        FCodec[type].reset(FF.avcodec_alloc_context3(nullptr));
        if (FCodec[type]) FCodec[type]->codec_type = static_cast<AVMediaType>(type);
    }
    FFormat.reset(FF.avformat_alloc_context());
    // A minimal 16x16 context whose only use is to hold scaler option values for later reads.
    FScaler.reset(FF.sws_getContext(16, 16, AV_PIX_FMT_YUV420P, 16, 16, AV_PIX_FMT_YUV420P, SwsFlags, nullptr,
                                    nullptr, nullptr));
}

void TGenericOptionStore::Clear() {
    for (auto& ctx : FCodec)
        ctx.reset();
    FFormat.reset();
    FScaler.reset();
    FOptions.clear();
    FLegacy = TLegacyOptionState();
}

AVCodecContext* TGenericOptionStore::CodecContext(AVMediaType Type) const {
    // AVMEDIA_TYPE_UNKNOWN (-1) and types past the array give null.
    if (Type < 0 || static_cast<size_t>(Type) >= FCodec.size()) return nullptr;
    return FCodec[Type].get();
}

void TGenericOptionStore::Report(int Level, const std::string& Text) const {
    LogMessage(FOwner, static_cast<TLogLevel>(Level), Text);
}

bool TGenericOptionStore::Set(const std::string& Name, const std::string& Value) {
    const std::string name = Trim(Name);
    if (name.empty()) return false;
    if (!Created()) return false;

    TLegacyTranslation translation = TranslateLegacyOption(name, Value, FLegacy);
    // Untranslated names go straight to the contexts; translated ones may expand into several
    // options.
    if (!translation.Translated) return SetCurrent(name, Value);

    for (const std::string& dropped : translation.Dropped)
        Report(llInfo,
               StrFormat("Option \"%s\" is not supported by the current media libraries and is ignored",
                         dropped.c_str()));
    bool ok = true;
    for (const TTranslatedOption& option : translation.Options) {
        // PrivateOnly options get SetIn 0, so ApplyTo can only hand them to a codec's or muxer's
        // private options.
        if (option.PrivateOnly)
            FOptions.push_back({option.Name, option.Value, 0});
        else if (!SetCurrent(option.Name, option.Value))
            ok = false;
    }
    // One failed translated option makes the result false, but the rest are still set.
    return ok;
}

bool TGenericOptionStore::SetCurrent(const std::string& Name, const std::string& Value) {
    const AVClass* codecClass = FF.avcodec_get_class();
    std::string recordedName = Name;
    uint32_t setIn = 0;
    bool found = false;
    int ret = 0;

    // The codec contexts, per codec type with that type's flag mask.
    for (size_t type = 0; type < FCodec.size(); ++type) {
        if (const AVOption* o = FindInClass(codecClass, Name, TypeMasks[type])) {
            found = true;
            recordedName = o->name;
            ret = FF.av_opt_set(FCodec[type].get(), Name.c_str(), Value.c_str(), 0);
            if (ret < 0) break;
            setIn |= 1u << type;
        }
    }
    // The container context, then the scaler context.
    if (!found) {
        if (const AVOption* o = FindInClass(FF.avformat_get_class(), Name, 0)) {
            found = true;
            recordedName = o->name;
            ret = FF.av_opt_set(FFormat.get(), Name.c_str(), Value.c_str(), 0);
            if (ret >= 0) setIn |= SetInContainer;
        } else if (const AVOption* o = FindInClass(FF.sws_get_class(), Name, 0)) {
            found = true;
            recordedName = o->name;
            ret = FF.av_opt_set(FScaler.get(), Name.c_str(), Value.c_str(), 0);
            if (ret >= 0) setIn |= SetInScaler;
        }
    }
    // "a", "v" or "s" followed by a codec option: that option of the audio, video or subtitle context.
    if (!found && Name.size() > 1 && (Name[0] == 'a' || Name[0] == 'v' || Name[0] == 's')) {
        const std::string rest = Name.substr(1);
        if (const AVOption* o = FindInClass(codecClass, rest, 0)) {
            const AVMediaType type = Name[0] == 'a'   ? AVMEDIA_TYPE_AUDIO
                                     : Name[0] == 'v' ? AVMEDIA_TYPE_VIDEO
                                                      : AVMEDIA_TYPE_SUBTITLE;
            found = true;
            recordedName = o->name;
            ret = FF.av_opt_set(FCodec[type].get(), rest.c_str(), Value.c_str(), 0);
            if (ret >= 0) setIn |= 1u << type;
        }
    }

    if (found && ret < 0) {
        const std::string text =
            StrFormat("Invalid value \"%s\" for option \"%s\"", Value.c_str(), Name.c_str());
        Report(llError, text);
        FLastError = text;
        return false;
    }
    if (!found) {
        // Nothing here can check the value, so a name known only to a private class is recorded as
        // given and checked when it is replayed.
        if (!FoundInPrivateClasses(Name)) {
            const std::string text = StrFormat("Unrecognized option \"%s\"", Name.c_str());
            Report(llError, text);
            FLastError = text;
            return false;
        }
        recordedName = Name;
    }

    FOptions.push_back({recordedName, Value, setIn});

    // The log level is raised to debug after any accepted option while "debug" or "fdebug" is
    // nonzero; it is never lowered here.
    int64_t debug = 0;
    int64_t formatDebug = 0;
    FF.av_opt_get_int(FCodec[AVMEDIA_TYPE_VIDEO].get(), "debug", 0, &debug);
    FF.av_opt_get_int(FFormat.get(), "fdebug", 0, &formatDebug);
    if (debug != 0 || formatDebug != 0) GetLogger()->SetLogLevel(llDebug);
    return true;
}

template <typename Ctx>
void TGenericOptionStore::ApplyTo(Ctx* Target, const Ctx* Source, uint32_t SourceBit, int Mask,
                                  void* Private) const {
    // Records replay in setting order, and a failure only logs a warning.
    for (const TRecordedOption& option : FOptions) {
        int ret = 0;
        // The source is consulted only when the record's bit says the source context took the
        // value.
        const AVOption* o = (option.SetIn & SourceBit) ? FF.av_opt_find(const_cast<Ctx*>(Source),
                                                                        option.Name.c_str(), nullptr, Mask, 0)
                                                       : nullptr;
        if (o) {
            if (o->type == AV_OPT_TYPE_FLAGS) {
                // Replayed as given: "+flag" adds to the target's own defaults.
                ret = FF.av_opt_set(Target, option.Name.c_str(), option.Value.c_str(), 0);
            } else {
                uint8_t* text = nullptr;
                // Other types are read back from the source as text, so the target gets the parsed
                // value ("64k" arrives as "64000").
                ret = FF.av_opt_get(const_cast<Ctx*>(Source), option.Name.c_str(), 0, &text);
                if (ret >= 0 && text)
                    ret = FF.av_opt_set(Target, option.Name.c_str(), reinterpret_cast<const char*>(text), 0);
                FF.av_free(text);
            }
        } else if (Private && FF.av_opt_find(Private, option.Name.c_str(), nullptr, 0, 0)) {
            ret = FF.av_opt_set(Private, option.Name.c_str(), option.Value.c_str(), 0);
        }
        if (ret < 0)
            Report(llWarning, StrFormat("Invalid value \"%s\" for option \"%s\"", option.Value.c_str(),
                                        option.Name.c_str()));
    }
}

void TGenericOptionStore::ApplyToCodec(AVCodecContext* Ctx, const AVCodecContext* Source, int Mask,
                                       const AVCodec* Codec) const {
    if (!Ctx) return;
    uint32_t sourceBit = 0;
    // The bit comes from the source's identity with one of the store's contexts; any other source
    // gives 0, and only private options are applied.
    for (size_t type = 0; type < FCodec.size(); ++type)
        if (Source && FCodec[type].get() == Source) sourceBit = 1u << type;
    // Private options are used only when the codec has a private class and the context has
    // allocated priv_data.
    void* priv = (Codec && Codec->priv_class && Ctx->priv_data) ? Ctx->priv_data : nullptr;
    ApplyTo(Ctx, Source, sourceBit, Mask, priv);
}

void TGenericOptionStore::ApplyToFormat(AVFormatContext* Ctx, const AVFormatContext* Source, int Mask) const {
    if (!Ctx) return;
    const uint32_t sourceBit = (Source && Source == FFormat.get()) ? SetInContainer : 0;
    // The output format's private class plays the same part as a codec's.
    void* priv = (Ctx->oformat && Ctx->oformat->priv_class && Ctx->priv_data) ? Ctx->priv_data : nullptr;
    ApplyTo(Ctx, Source, sourceBit, Mask, priv);
}
