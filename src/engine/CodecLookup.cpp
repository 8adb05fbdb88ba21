// Codec lookup for the open operations, with stand-ins for encoders the libraries lack.

#include "engine/FFmpeg.h"
#include "runtime/FFLog.h"
#include "runtime/StrFormat.h"

#include <cstring>

using runtime::StrFormat;

namespace {

// Encoders that presets name but the libraries of this system may lack, and the encoder of the same
// stream format that takes their place.
struct TEncoderStandIn {
    const char* Missing;
    const char* StandIn;
};
constexpr TEncoderStandIn EncoderStandIns[] = {
    {"libfaac", "aac"},           // AAC
    {"libvo_aacenc", "aac"},      // AAC
    {"libaacplus", "aac"},        // HE-AAC
    {"libopencore_amrnb", "aac"}, // AMR narrow band (3GP audio)
    {"libvo_amrwbenc", "aac"},    // AMR wide band (3GP audio)
};

} // namespace

const AVCodec* TCustomFFmpeg::FindEncoderByName(const std::string& Name) {
    if (const AVCodec* codec = FF.avcodec_find_encoder_by_name(Name.c_str())) return codec;
    for (const TEncoderStandIn& entry : EncoderStandIns)
        if (Name == entry.Missing)
            if (const AVCodec* codec = FF.avcodec_find_encoder_by_name(entry.StandIn)) {
                // The option is checked when given and the encoder looked up again for the stream:
                // the notice is told once per engine and name.
                if (FStandInNotices.insert(Name).second)
                    LogMessage(this, llInfo,
                               StrFormat("Encoder '%s' is not available, using '%s' instead", Name.c_str(),
                                         codec->name));
                return codec;
            }
    return nullptr;
}

const AVCodec* TCustomFFmpeg::FindEncoder(AVCodecID Id) {
    if (const AVCodec* codec = FF.avcodec_find_encoder(Id)) return codec;
    // The default audio codec of 3GP files is AMR, whose encoders are often not built.
    if (Id == AV_CODEC_ID_AMR_NB || Id == AV_CODEC_ID_AMR_WB)
        if (const AVCodec* codec = FF.avcodec_find_encoder(AV_CODEC_ID_AAC)) {
            LogMessage(
                this, llInfo,
                StrFormat("No encoder for %s, using '%s' instead", FF.avcodec_get_name(Id), codec->name));
            return codec;
        }
    return nullptr;
}

bool TCustomFFmpeg::FindCodec(const std::string& Name, AVMediaType Type, bool Encoder, int Strictness,
                              AVCodecID& Id) {
    if (Name.empty()) {
        Id = AV_CODEC_ID_NONE;
        return true;
    }
    const char* kind = Encoder ? "encoder" : "decoder";
    const AVCodec* codec = Encoder ? FindEncoderByName(Name) : FF.avcodec_find_decoder_by_name(Name.c_str());
    if (!codec) {
        FLastError = StrFormat("Unknown %s '%s'", kind, Name.c_str());
        return false;
    }
    if (codec->type != Type) {
        FLastError = StrFormat("Invalid %s type '%s'", kind, Name.c_str());
        return false;
    }
    if ((codec->capabilities & AV_CODEC_CAP_EXPERIMENTAL) && Strictness > FF_COMPLIANCE_EXPERIMENTAL) {
        FLastError = StrFormat("%s '%s' is experimental and might produce bad results.\r\n"
                               "Add '-strict experimental' if you want to use it.",
                               kind, codec->name);
        const AVCodec* fallback =
            Encoder ? FF.avcodec_find_encoder(codec->id) : FF.avcodec_find_decoder(codec->id);
        if (fallback && !(fallback->capabilities & AV_CODEC_CAP_EXPERIMENTAL))
            FLastError += StrFormat("\r\nOr use the non experimental %s '%s'.", kind, fallback->name);
        return false;
    }
    Id = codec->id;
    return true;
}

int TCustomFFmpeg::Strictness(AVMediaType Kind) const {
    int64_t strict = 0;
    if (AVCodecContext* ctx = FGenericOptions.CodecContext(Kind))
        FF.av_opt_get_int(ctx, "strict", 0, &strict);
    return static_cast<int>(strict);
}
