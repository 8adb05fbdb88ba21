// Creation of the video, audio and subtitle streams of an output from the pending settings.

#include "engine/FFmpeg.h"
#include "engine/OptionValues.h"
#include "runtime/FFLog.h"
#include "runtime/StrFormat.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

using runtime::StrFormat;

namespace {

// "start,end,q/start,end,q...": each entry three integers separated by single characters.
std::vector<RcOverride> ParseRcOverride(const std::string& Text) {
    // Overrides are collected in the order written; an empty text yields none, so the encoder
    // keeps its own rate control.
    std::vector<RcOverride> result;
    if (Text.empty()) return result;
    size_t pos = 0;
    // The bound is <= so that a text ending in '/' yields one last empty entry, which fails the
    // scan below and throws instead of being skipped.
    while (pos <= Text.size()) {
        const size_t end = Text.find('/', pos);
        const std::string entry = Text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        int start = 0, last = 0, q = 0, consumed = 0;
        // %*c takes any single separator character, and %n must reach the end of the entry, so
        // trailing text throws: "1,2,3x" scans three numbers but consumes 5 of 6 characters.
        if (std::sscanf(entry.c_str(), "%d%*c%d%*c%d%n", &start, &last, &q, &consumed) != 3 ||
            consumed != static_cast<int>(entry.size()))
            throw FFmpegException("error parsing rc_override");
        RcOverride rc{};
        rc.start_frame = start;
        rc.end_frame = last;
        // A positive third number is a fixed quantiser ("10,20,5" gives qscale 5, factor 1.0);
        // zero or below is a quality factor in percent ("0,100,-50" gives qscale 0, factor 0.5).
        if (q > 0) {
            rc.qscale = q;
            rc.quality_factor = 1.0f;
        } else {
            rc.qscale = 0;
            rc.quality_factor = -static_cast<float>(q) / 100.0f;
        }
        result.push_back(rc);
        if (end == std::string::npos) break;
        pos = end + 1;
    }
    return result;
}

// The encoder's pixel format: the one asked for when the encoder takes it, else the encoder's first
// (the JPEG encoders also take the full-range formats when the compliance allows it).
void ChooseEncoderPixelFormat(AVCodecContext* enc, const AVCodec* codec) {
    if (codec) {
        const AVPixelFormat* list = codec->pix_fmts;
        static constexpr AVPixelFormat mjpegFormats[] = {AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUVJ422P,
                                                         AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV422P,
                                                         AV_PIX_FMT_NONE};
        static constexpr AVPixelFormat ljpegFormats[] = {
            AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUVJ444P, AV_PIX_FMT_YUV420P,
            AV_PIX_FMT_YUV422P,  AV_PIX_FMT_YUV444P,  AV_PIX_FMT_BGRA,     AV_PIX_FMT_NONE};
        // Only compliance at the unofficial level or below swaps in the wider JPEG lists; at
        // stricter levels the encoder's own list stands.
        if (enc->strict_std_compliance <= FF_COMPLIANCE_UNOFFICIAL) {
            if (codec->id == AV_CODEC_ID_MJPEG) list = mjpegFormats;
            if (codec->id == AV_CODEC_ID_LJPEG) list = ljpegFormats;
        }
        // An encoder that declares no formats leaves the requested format untouched.
        if (list) {
            const AVPixelFormat* p = list;
            // A requested AV_PIX_FMT_NONE (the reset value -1) never matches an entry before the
            // terminator, so it always falls back to the list's first format; YUV444P asked of
            // MJPEG also becomes YUVJ420P.
            while (*p != AV_PIX_FMT_NONE && *p != enc->pix_fmt)
                ++p;
            if (*p == AV_PIX_FMT_NONE) enc->pix_fmt = list[0];
        }
    }
}

// Key frame interval, quantiser scale, matrices, rate-control overrides and the encoder flags the
// settings ask for.
void ApplyVideoQualitySettings(AVCodecContext* enc, const TPendingSettings& s,
                               const std::vector<RcOverride>& overrides) {
    if (s.IntraOnly) enc->gop_size = 0;
    // SameQuality sets the fixed-quantiser flag even when VideoQScale is 0, giving a global
    // quality of 0.
    if (s.VideoQScale != 0 || s.SameQuality) {
        enc->flags |= AV_CODEC_FLAG_QSCALE;
        // The scale is turned into lambda units and truncated: a qscale of 2.5 gives trunc(118 ×
        // 2.5) = 295.
        enc->global_quality = static_cast<int>(std::trunc(FF_QP2LAMBDA * s.VideoQScale));
    }
    if (s.IntraMatrix) {
        enc->intra_matrix = static_cast<uint16_t*>(FF.av_malloc(sizeof(uint16_t) * 64));
        // When this allocation fails the matrix pointer stays null and the stream goes on without
        // a custom intra matrix; the inter matrix below does the same.
        if (enc->intra_matrix) std::memcpy(enc->intra_matrix, s.IntraMatrix->data(), sizeof(uint16_t) * 64);
    }
    if (s.InterMatrix) {
        enc->inter_matrix = static_cast<uint16_t*>(FF.av_malloc(sizeof(uint16_t) * 64));
        if (enc->inter_matrix) std::memcpy(enc->inter_matrix, s.InterMatrix->data(), sizeof(uint16_t) * 64);
    }
    if (!overrides.empty()) {
        enc->rc_override = static_cast<RcOverride*>(FF.av_malloc(sizeof(RcOverride) * overrides.size()));
        // A failed copy of the overrides throws, under the same message as a parse error.
        if (!enc->rc_override) throw FFmpegException("error parsing rc_override");
        std::memcpy(enc->rc_override, overrides.data(), sizeof(RcOverride) * overrides.size());
        enc->rc_override_count = static_cast<int>(overrides.size());
    }
    // A zero initial occupancy is derived from the buffer size: a buffer of 1,835,008 bits starts
    // at 1,376,256.
    if (enc->rc_initial_buffer_occupancy == 0) enc->rc_initial_buffer_occupancy = enc->rc_buffer_size * 3 / 4;
    // The setting holds the DC precision in bits while the context counts bits above 8, so 10
    // gives 2.
    enc->intra_dc_precision = s.IntraDCPrecision - 8;
    if (s.DoPSNR) enc->flags |= AV_CODEC_FLAG_PSNR;
    if (s.DoPass == 1) enc->flags |= AV_CODEC_FLAG_PASS1;
    if (s.DoPass == 2) enc->flags |= AV_CODEC_FLAG_PASS2;
}

// The codec tag the settings name for the kind, and where the codec headers go: the video settings'
// choice, else global headers when the container wants them. The generic codec options follow.
void PlaceCodecTagAndHeaders(AVCodecContext* enc, AVCodecContext* options, const TPendingSettings& s,
                             AVMediaType Kind, const AVOutputFormat* Format) {
    // Every kind other than video and audio takes the subtitle tag.
    const uint32_t tag = Kind == AVMEDIA_TYPE_VIDEO   ? s.VideoCodecTag
                         : Kind == AVMEDIA_TYPE_AUDIO ? s.AudioCodecTag
                                                      : s.SubtitleCodecTag;
    // A zero tag leaves the tag the encoder's defaults chose.
    if (tag != 0) enc->codec_tag = tag;
    const bool formatGlobal = (Format->flags & AVFMT_GLOBALHEADER) != 0;
    // A nonzero video setting overrides the container's wish: bit 1 asks for global headers, bit 2
    // for local ones, and 3 sets both. Each flag is mirrored into the generic options context when
    // there is one.
    if (Kind == AVMEDIA_TYPE_VIDEO && s.VideoGlobalHeader != 0) {
        if (s.VideoGlobalHeader & 1) {
            enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
            if (options) options->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        if (s.VideoGlobalHeader & 2) {
            enc->flags2 |= AV_CODEC_FLAG2_LOCAL_HEADER;
            if (options) options->flags2 |= AV_CODEC_FLAG2_LOCAL_HEADER;
        }
    } else if (formatGlobal) {
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (options) options->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
}

// A forced key frame list (durations separated by commas) in codec time base units.
std::vector<int64_t> ParseForcedKeyFrames(const std::string& Text, AVRational TimeBase) {
    std::vector<int64_t> result;
    if (Text.empty()) return result;
    size_t pos = 0;
    for (;;) {
        const size_t comma = Text.find(',', pos);
        const std::string item =
            Text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        // Each item is read in microseconds and rescaled to the codec clock: 2,000,000 µs in a
        // time base of 1/25 becomes 50.
        const int64_t us = ParseTime(item, true, "force_key_frames");
        result.push_back(FF.av_rescale_q(us, AV_TIME_BASE_Q, TimeBase));
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    return result;
}

} // namespace

// Looks up the encoder, then appends the library stream and its record to output FileIndex;
// Encoder returns the chosen encoder, null for stream copy or when none is found.
TOutputStream& TCustomFFmpeg::NewOutputStream(AVFormatContext* OC, int FileIndex, AVMediaType Kind,
                                              const AVCodec*& Encoder) {
    TPendingSettings& s = FSettings;
    std::string& codecName = Kind == AVMEDIA_TYPE_VIDEO   ? s.VideoCodecName
                             : Kind == AVMEDIA_TYPE_AUDIO ? s.AudioCodecName
                                                          : s.SubtitleCodecName;
    const bool copy = Kind == AVMEDIA_TYPE_VIDEO   ? s.VideoStreamCopy
                      : Kind == AVMEDIA_TYPE_AUDIO ? s.AudioStreamCopy
                                                   : s.SubtitleStreamCopy;

    // The encoder: by name, or the container's default for the kind. It is looked up first so that
    // an unknown name leaves no stream behind in an output that is already open.
    Encoder = nullptr;
    AVCodecID id = AV_CODEC_ID_NONE;
    if (!copy) {
        if (!codecName.empty()) {
            // The lookup honours the kind's strictness; a name it rejects throws with the message
            // FindCodec left in FLastError.
            if (!FindCodec(codecName, Kind, true, Strictness(Kind), id)) throw FFmpegException(FLastError);
            Encoder = FindEncoderByName(codecName);
        } else {
            id = FF.av_guess_codec(OC->oformat, nullptr, OC->url, nullptr, Kind);
            Encoder = FindEncoder(id);
        }
        // When no encoder is found, the codec id from the name or the container guess is kept.
        if (Encoder) id = Encoder->id;
    }

    // The library stream.
    AVStream* st = FF.avformat_new_stream(OC, nullptr);
    if (!st) {
        // The codec name is cleared so that the next stream of the kind does not retry it.
        codecName.clear();
        throw FFmpegException("Could not alloc stream");
    }
    // The new stream's position in its output picks the id from the id map; a map shorter than the
    // stream count gives 0, so with a map {101, 102} the third stream gets id 0.
    const size_t existing = OC->nb_streams - 1;
    st->id = FOptions.StreamIdMap.size() > existing ? FOptions.StreamIdMap[existing] : 0;

    // The output stream record and its encoder slot.
    auto record = std::make_unique<TOutputStream>();
    record->FileIndex = FileIndex;
    record->Index = st->index;
    record->St = st;
    FFiles.Outputs.at(FileIndex).Streams.push_back(std::move(record));
    // The reference stays valid as the vector grows, because the vector holds pointers and the
    // record itself never moves.
    TOutputStream& ost = *FFiles.Outputs[FileIndex].Streams.back();
    // OutputCodecs gains exactly one entry per created stream, null in stream copy.
    FFiles.OutputCodecs.push_back(nullptr);

    FFiles.OutputCodecs.back() = Encoder;

    // The codec context with the encoder's defaults; the kind's bitstream filters go with it.
    ost.EncCtx.reset(FF.avcodec_alloc_context3(Encoder));
    if (!ost.EncCtx) throw FFmpegException("Could not alloc output stream");
    AVCodecContext* enc = ost.EncCtx.get();
    enc->codec_type = Kind;
    enc->codec_id = id;
    // The pending filters move to this stream and the list is emptied, so each list reaches only
    // the next stream of its kind.
    ost.BitstreamFilters = std::move(FOptions.BitstreamFilters(Kind));
    FOptions.BitstreamFilters(Kind).clear();
    // Subtitle contexts keep the library's thread count.
    if (Kind != AVMEDIA_TYPE_SUBTITLE) enc->thread_count = s.ThreadCount;

    // Tag and header placement.
    PlaceCodecTagAndHeaders(enc, FGenericOptions.CodecContext(Kind), s, Kind, OC->oformat);

    // Stream copy or encoding.
    ost.StreamCopy = copy;
    ost.EncodingNeeded = !copy;

    // Language.
    std::string& language = Kind == AVMEDIA_TYPE_VIDEO   ? s.VideoLanguage
                            : Kind == AVMEDIA_TYPE_AUDIO ? s.AudioLanguage
                                                         : s.SubtitleLanguage;
    // The language is used once and cleared, so it tags only this stream.
    if (!language.empty()) {
        FF.av_dict_set(&st->metadata, "language", language.c_str(), 0);
        language.clear();
    }
    return ost;
}

// After each stream, the kind's encoder choice, copy flag and disable flag return to their
// defaults; settings not reset here, such as frame size, carry over to later streams.
void TCustomFFmpeg::ResetKindSettings(AVMediaType Kind) {
    TPendingSettings& s = FSettings;
    switch (Kind) {
    case AVMEDIA_TYPE_VIDEO:
        s.VideoDisable = false;
        s.VideoCodecName.clear();
        s.VideoStreamCopy = false;
        s.ForcedKeyFrames.clear();
        // -1 is AV_PIX_FMT_NONE, which makes ChooseEncoderPixelFormat take the encoder's first
        // format.
        s.FramePixFmt = -1;
        break;
    case AVMEDIA_TYPE_AUDIO:
        s.AudioDisable = false;
        s.AudioCodecName.clear();
        s.AudioStreamCopy = false;
        break;
    default:
        s.SubtitleDisable = false;
        s.SubtitleCodecName.clear();
        s.SubtitleStreamCopy = false;
        break;
    }
}

void TCustomFFmpeg::FinishStream(TOutputStream& Ost) {
    // The stream carries the parameters chosen so far; the transcode setup completes them.
    AVCodecContext* enc = Ost.EncCtx.get();
    FF.avcodec_parameters_from_context(Ost.St->codecpar, enc);
    // A time base with a zero or negative part is not copied, and the stream keeps its own.
    if (enc->time_base.num > 0 && enc->time_base.den > 0) Ost.St->time_base = enc->time_base;
}

void TCustomFFmpeg::AddVideoStream(AVFormatContext* OC, int FileIndex) {
    TPendingSettings& s = FSettings;
    const AVCodec* codec = nullptr;
    // The overrides are parsed before the stream is created, so a malformed text throws with no
    // stream added.
    const std::vector<RcOverride> overrides =
        s.VideoStreamCopy ? std::vector<RcOverride>() : ParseRcOverride(s.VideoRcOverride);
    TOutputStream& ost = NewOutputStream(OC, FileIndex, AVMEDIA_TYPE_VIDEO, codec);
    AVCodecContext* enc = ost.EncCtx.get();
    AVStream* st = ost.St;

    const float w = static_cast<float>(s.FrameWidth), h = static_cast<float>(s.FrameHeight);
    // The sample aspect is the display aspect times height over width: 16/9 at 720×576 gives about
    // 1.4222, which av_d2q with a limit of 255 turns into 64/45. With no frame size, a 4:3 frame
    // is assumed.
    const double sar = w * h != 0 ? s.FrameAspectRatio * h / w : s.FrameAspectRatio * 3.0 / 4.0;
    const AVRational sampleAspect = FF.av_d2q(sar, 255);

    if (ost.StreamCopy) {
        enc->sample_aspect_ratio = sampleAspect;
        st->sample_aspect_ratio = sampleAspect;
    } else {
        // A rate with a zero part falls back to 25 frames per second.
        AVRational rate = s.FrameRate.num && s.FrameRate.den ? s.FrameRate : AVRational{25, 1};
        FOptions.ApplyContextOptions(enc, FGenericOptions.CodecContext(AVMEDIA_TYPE_VIDEO),
                                     AV_OPT_FLAG_ENCODING_PARAM | AV_OPT_FLAG_VIDEO_PARAM, codec);
        // An encoder with a fixed rate list gets its nearest rate unless ForceFps keeps the
        // requested one.
        if (codec && codec->supported_framerates && !s.ForceFps)
            rate = codec->supported_framerates[FF.av_find_nearest_q_idx(rate, codec->supported_framerates)];
        // The codec clock is the inverse of the rate: 30000/1001 gives a time base of 1001/30000,
        // which the forced key frames below are counted in.
        enc->time_base = {rate.den, rate.num};
        enc->framerate = rate;
        enc->width = s.FrameWidth;
        enc->height = s.FrameHeight;
        enc->sample_aspect_ratio = sampleAspect;
        st->sample_aspect_ratio = sampleAspect;

        enc->pix_fmt = static_cast<AVPixelFormat>(s.FramePixFmt);
        ChooseEncoderPixelFormat(enc, codec);

        ApplyVideoQualitySettings(enc, s, overrides);
        // The filter chain text of this output and the forced key frames, for the transcode setup.
        ost.VideoFilters = s.VideoFilters;
        ost.FiltersInUse = !s.VideoFilters.empty();
        if (!s.ForcedKeyFrames.empty())
            ost.ForcedKfPts = ParseForcedKeyFrames(s.ForcedKeyFrames, enc->time_base);
    }
    FinishStream(ost);
    ResetKindSettings(AVMEDIA_TYPE_VIDEO);
}

void TCustomFFmpeg::AddAudioStream(AVFormatContext* OC, int FileIndex) {
    TPendingSettings& s = FSettings;
    const AVCodec* codec = nullptr;
    TOutputStream& ost = NewOutputStream(OC, FileIndex, AVMEDIA_TYPE_AUDIO, codec);
    AVCodecContext* enc = ost.EncCtx.get();

    // The layout is released before each refill so that a layout left in the context is not
    // overwritten while still held.
    FF.av_channel_layout_uninit(&enc->ch_layout);
    if (ost.StreamCopy) {
        FF.av_channel_layout_default(&enc->ch_layout, s.AudioChannels);
        enc->sample_rate = s.AudioSampleRate;
    } else {
        FOptions.ApplyContextOptions(enc, FGenericOptions.CodecContext(AVMEDIA_TYPE_AUDIO),
                                     AV_OPT_FLAG_ENCODING_PARAM | AV_OPT_FLAG_AUDIO_PARAM, codec);
        // Values at or below -99999 leave the audio quality unset.
        if (s.AudioQScale > -99999.0f) {
            enc->flags |= AV_CODEC_FLAG_QSCALE;
            enc->global_quality = static_cast<int>(std::trunc(FF_QP2LAMBDA * s.AudioQScale));
        }
        // The layout is kept only when it has as many channels as asked for.
        FF.av_channel_layout_uninit(&enc->ch_layout);
        // A stereo mask with 6 channels asked for fails the count check and yields the default
        // 6-channel layout.
        if (s.ChannelLayout != 0 &&
            FF.av_channel_layout_from_mask(&enc->ch_layout, static_cast<uint64_t>(s.ChannelLayout)) == 0 &&
            enc->ch_layout.nb_channels == s.AudioChannels) {
        } else {
            FF.av_channel_layout_uninit(&enc->ch_layout);
            FF.av_channel_layout_default(&enc->ch_layout, s.AudioChannels);
        }
        enc->sample_fmt = static_cast<AVSampleFormat>(s.AudioSampleFmt);
        enc->sample_rate = s.AudioSampleRate;
        // The sample format search works like the pixel format search: an unsupported format
        // becomes the encoder's first.
        if (codec && codec->sample_fmts) {
            const AVSampleFormat* p = codec->sample_fmts;
            while (*p != AV_SAMPLE_FMT_NONE && *p != enc->sample_fmt)
                ++p;
            if (*p == AV_SAMPLE_FMT_NONE) enc->sample_fmt = codec->sample_fmts[0];
        }
        if (codec && codec->supported_samplerates) {
            int best = 0;
            // The nearest supported rate wins, and on a tie the earlier one stays: 44100 against
            // {48000, 32000} picks 48000, 3900 away against 12100.
            for (const int* r = codec->supported_samplerates; *r; ++r)
                if (best == 0 || std::abs(*r - enc->sample_rate) < std::abs(best - enc->sample_rate))
                    best = *r;
            if (best != 0 && best != enc->sample_rate) {
                LogMessage(
                    this, llWarning,
                    StrFormat("Requested sampling rate unsupported using closest supported (%d)", best));
                enc->sample_rate = best;
            }
        }
    }
    // The rate the encoder really takes (the nearest it supports) times the stream.
    if (s.AudioSampleRate > 0 && enc->sample_rate > 0) enc->time_base = {1, enc->sample_rate};
    FinishStream(ost);
    ResetKindSettings(AVMEDIA_TYPE_AUDIO);
}

void TCustomFFmpeg::AddSubtitleStream(AVFormatContext* OC, int FileIndex) {
    const AVCodec* codec = nullptr;
    TOutputStream& ost = NewOutputStream(OC, FileIndex, AVMEDIA_TYPE_SUBTITLE, codec);
    // Subtitle streams take only the generic options; a copied stream gets none.
    if (!ost.StreamCopy)
        FOptions.ApplyContextOptions(ost.EncCtx.get(), FGenericOptions.CodecContext(AVMEDIA_TYPE_SUBTITLE),
                                     AV_OPT_FLAG_ENCODING_PARAM | AV_OPT_FLAG_SUBTITLE_PARAM, codec);
    FinishStream(ost);
    ResetKindSettings(AVMEDIA_TYPE_SUBTITLE);
}

void TCustomFFmpeg::AddStreamToLastOutput(AVMediaType Kind) {
    // Streams always join the most recently added output, so an output must already exist.
    if (FFiles.OutputCount == 0) throw FFmpegException("At least one output file must be specified");
    const int last = FFiles.OutputCount - 1;
    AVFormatContext* oc = FFiles.Outputs.at(last).Context.get();
    switch (Kind) {
    case AVMEDIA_TYPE_VIDEO:
        AddVideoStream(oc, last);
        break;
    case AVMEDIA_TYPE_AUDIO:
        AddAudioStream(oc, last);
        break;
    default:
        AddSubtitleStream(oc, last);
        break;
    }
}
