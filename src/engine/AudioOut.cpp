// The audio output path: keeps audio in step with its sync input (dropping samples, inserting
// silence or stretching the resampler), converts rate, channels and sample format on libswresample,
// frames the samples through the stream's FIFO into encoder frames, encodes and writes the packets.

#include "engine/FFmpegException.h"
#include "engine/Transcoder.h"
#include "mediainfo/FFUtils.h"
#include "runtime/FFLog.h"
#include "runtime/StrFormat.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

using runtime::StrFormat;

namespace {

// A block of samples in one sample format: one pointer per plane (one for packed formats).
struct TSampleView {
    // The view holds plane pointers only and owns no bytes. They point into the decoded frame or a
    // session buffer, which must outlive the view.
    std::vector<const uint8_t*> Planes;
    int Samples = 0;
    AVSampleFormat Format = AV_SAMPLE_FMT_NONE;
    int Channels = 0;

    // Bytes one sample step takes in each plane.
    int Step() const {
        // This is the byte stride of one sample in a plane. A planar plane holds a single channel,
        // so the stride is the bytes of one sample. A packed plane interleaves every channel, so
        // for stereo 16-bit samples it is 2 × 2 = 4 bytes.
        const int bps = FF.av_get_bytes_per_sample(Format);
        return FF.av_sample_fmt_is_planar(Format) ? bps : bps * Channels;
    }
    // Skip drops samples from the front by moving every plane pointer forward; no bytes move.
    // Count must not exceed Samples, which the caller ensures by clamping before it calls.
    void Skip(int Count) {
        const int step = Step();
        for (const uint8_t*& plane : Planes)
            plane += static_cast<ptrdiff_t>(Count) * step;
        Samples -= Count;
    }
};

// Points the planes of a sample buffer in a byte vector (grown as needed, never shrunk).
std::vector<uint8_t*> SampleBuffer(std::vector<uint8_t>& Storage, AVSampleFormat Format, int Channels,
                                   int Samples) {
    // The size is computed for at least one sample, so a request for zero samples still yields
    // valid plane pointers. An alignment of 1 means no padding: for example, 2 channels × 1024
    // samples × 4 bytes gives 8192 bytes.
    const int size = FF.av_samples_get_buffer_size(nullptr, Channels, std::max(Samples, 1), Format, 1);
    if (size < 0) throw FFmpegException("Buffer sizes too large in do_audio_out");
    // The storage only grows, so later and smaller blocks reuse the allocation. A resize moves the
    // bytes, though, so plane pointers from an earlier call on the same storage must not be used
    // after a later call.
    if (Storage.size() < static_cast<size_t>(size)) {
        try {
            Storage.resize(static_cast<size_t>(size));
        } catch (const std::bad_alloc&) {
            throw FFmpegException("Out of memory in do_audio_out");
        }
    }
    // A planar format gets one pointer per channel and a packed format gets a single pointer.
    std::vector<uint8_t*> planes(FF.av_sample_fmt_is_planar(Format) ? Channels : 1);
    FF.av_samples_fill_arrays(planes.data(), nullptr, Storage.data(), Channels, std::max(Samples, 1), Format,
                              1);
    return planes;
}

// The function returns null when allocation or initialisation fails. Each caller turns that null
// into an exception carrying its own message.
TSwrContextPtr MakeResampler(const AVChannelLayout& OutLayout, AVSampleFormat OutFormat, int OutRate,
                             const AVChannelLayout& InLayout, AVSampleFormat InFormat, int InRate) {
    SwrContext* raw = nullptr;
    if (FF.swr_alloc_set_opts2(&raw, const_cast<AVChannelLayout*>(&OutLayout), OutFormat, OutRate,
                               const_cast<AVChannelLayout*>(&InLayout), InFormat, InRate, 0, nullptr) < 0)
        return nullptr;
    // The context is owned from here on, so the failed swr_init below frees it on return.
    TSwrContextPtr swr(raw);
    // The resampler of the conversion: a 16-tap filter with 2^10 phases, cut off at 0.8 of the band.
    FF.av_opt_set_int(swr.get(), "filter_size", 16, 0);
    FF.av_opt_set_int(swr.get(), "phase_shift", 10, 0);
    FF.av_opt_set_int(swr.get(), "linear_interp", 0, 0);
    FF.av_opt_set_double(swr.get(), "cutoff", 0.8, 0);
    if (FF.swr_init(swr.get()) < 0) return nullptr;
    return swr;
}

// The default layout for a channel count when a layout names no order.
AVChannelLayout LayoutOf(const AVChannelLayout& Layout) {
    // Copying a layout can allocate memory, so callers must call av_channel_layout_uninit on the
    // result, as PrepareAudioConverters does.
    AVChannelLayout result{};
    if (Layout.order == AV_CHANNEL_ORDER_UNSPEC || Layout.nb_channels == 0)
        FF.av_channel_layout_default(&result, std::max(Layout.nb_channels, 1));
    else
        FF.av_channel_layout_copy(&result, &Layout);
    return result;
}

} // namespace

// The result is the sync input's current position in seconds since the run's start time; Pts and
// StartTime are in microseconds. It is 0 when the stream has no sync input.
double TTranscoder::SyncInputTime(const TOutputStream& Ost) const {
    const TInputStream* ist = Ost.SyncIst;
    if (!ist) return 0;
    return static_cast<double>(ist->Pts - FSettings.StartTime) / 1000000.0;
}

// The lookup tries the stream's own Codec, then its EncCtx. In join mode a stream of a later
// output without either takes the encoder of the stream with the same index in output 0, so all
// joined titles feed that one encoder.
AVCodecContext* TTranscoder::EncoderOf(const TOutputStream& Ost) const {
    if (Ost.Codec) return Ost.Codec;
    if (Ost.EncCtx) return Ost.EncCtx.get();
    if (FJoinMode && FFiles.OutputCount > 0) {
        const auto& first = FFiles.Outputs[0].Streams;
        if (Ost.Index >= 0 && Ost.Index < static_cast<int>(first.size()) && first[Ost.Index]->EncCtx)
            return first[Ost.Index]->EncCtx.get();
    }
    return nullptr;
}

// The steps run in a fixed order. The converters are chosen first, because the sync step needs
// Ost.Resample for drift compensation. The FIFO must exist before sync, because sync reads how
// full it is. Sync runs before conversion, because it edits samples still at the input rate and
// format.
void TTranscoder::DoAudioOut(AVFormatContext* OS, TOutputStream& Ost, TInputStream& Ist,
                             const AVFrame* Samples) {
    AVCodecContext* enc = EncoderOf(Ost);
    if (!enc || !Samples || Samples->nb_samples <= 0) return;
    const TPendingSettings& s = FSettings;

    const AVSampleFormat decFormat = static_cast<AVSampleFormat>(Samples->format);
    const int decRate = Samples->sample_rate;
    const int decChannels = Samples->ch_layout.nb_channels;
    const AVSampleFormat encFormat = enc->sample_fmt;
    const int encRate = enc->sample_rate;
    const int encChannels = enc->ch_layout.nb_channels;
    // A frame with no rate or channels, or an encoder not yet set up, is dropped silently.
    if (decRate <= 0 || decChannels <= 0 || encRate <= 0 || encChannels <= 0) return;

    std::vector<const uint8_t*> inPlanes;
    const int inPlaneCount = FF.av_sample_fmt_is_planar(decFormat) ? decChannels : 1;
    for (int p = 0; p < inPlaneCount; ++p)
        inPlanes.push_back(Samples->extended_data[p]);
    int inSamples = Samples->nb_samples;

    PrepareAudioConverters(Ost, Ist, Samples, enc);

    // The FIFO holds samples in the encoder's format and starts with room for 1024 samples;
    // av_audio_fifo_write grows it as needed.
    if (!Ost.Fifo) {
        Ost.Fifo.reset(FF.av_audio_fifo_alloc(encFormat, encChannels, 1024));
        if (!Ost.Fifo) throw FFmpegException("av_fifo_alloc fail");
    }
    // Sync returns false when it has dropped the whole block, so there is nothing left to convert.
    if (!SyncAudioToClock(Ost, Ist, Samples, encRate, inPlanes, inSamples)) return;

    // Conversion into the encoder's rate, layout and format.
    std::vector<const uint8_t*> outPlanes = inPlanes;
    int outSamples = inSamples;
    if (Ost.Resample || Ost.Reformat) {
        // When both converters exist, Resample is the one used.
        SwrContext* swr = Ost.Resample ? Ost.Resample.get() : Ost.Reformat.get();
        // swr_get_out_samples gives an upper bound that includes samples the resampler still
        // buffers, so the conversion cannot overrun the buffer.
        const int room = FF.swr_get_out_samples(swr, inSamples);
        if (room < 0) throw FFmpegException("Buffer sizes too large in do_audio_out");
        // The output planes point into the shared AudioBuf. They stay valid until the next
        // SampleBuffer call on that buffer.
        std::vector<uint8_t*> planes = SampleBuffer(FSession.AudioBuf, encFormat, encChannels, room);
        outSamples =
            FF.swr_convert(swr, planes.data(), room, const_cast<const uint8_t**>(inPlanes.data()), inSamples);
        if (outSamples < 0) {
            if (s.ExitOnError) throw FFmpegException("av_audio_convert() failed");
            LogMessage(FEngine, llError, "av_audio_convert() failed");
            return;
        }
        outPlanes.assign(planes.begin(), planes.end());
    }
    // A resampler can hold back all of its input and return 0 samples, so zero output is normal
    // here, not a failure.
    if (outSamples <= 0) return;

    EncodeAudioSamples(OS, Ost, enc, outPlanes, outSamples);
}

// This step decides whether a resampler or a format-only converter is needed and rebuilds either
// one when its inputs change. The ResampleSampleFmt, ResampleChannels and ResampleSampleRate
// fields record the format of the last frame seen.
void TTranscoder::PrepareAudioConverters(TOutputStream& Ost, const TInputStream& Ist, const AVFrame* Samples,
                                         const AVCodecContext* Enc) {
    const TPendingSettings& s = FSettings;
    const AVSampleFormat decFormat = static_cast<AVSampleFormat>(Samples->format);
    const int decRate = Samples->sample_rate;
    const int decChannels = Samples->ch_layout.nb_channels;
    const AVSampleFormat encFormat = Enc->sample_fmt;
    const int encRate = Enc->sample_rate;
    const int encChannels = Enc->ch_layout.nb_channels;

    // Resampler decision. The first block tells the input's layout when the setup did not record it.
    if (encChannels != decChannels) Ost.AudioResample = true;
    // A negative or zero recorded format, channel count or rate means no frame has been seen yet,
    // so the first frame's format is taken as the baseline.
    if (Ost.ResampleSampleFmt < 0 || Ost.ResampleSampleRate <= 0 || Ost.ResampleChannels <= 0) {
        Ost.ResampleSampleFmt = decFormat;
        Ost.ResampleChannels = decChannels;
        Ost.ResampleSampleRate = decRate;
        // A sync method above 1 needs a resampler for swr_set_compensation even when the two rates
        // are equal.
        if (decRate != encRate || s.AudioSyncMethod > 1) Ost.AudioResample = true;
    }
    const bool changed = Ost.ResampleSampleFmt != decFormat || Ost.ResampleChannels != decChannels ||
                         Ost.ResampleSampleRate != decRate;
    if ((Ost.AudioResample && !Ost.Resample) || changed) {
        if (changed) {
            LogMessage(
                FEngine, llInfo,
                StrFormat("Input stream #%d.%d frame changed from rate:%d fmt:%s ch:%d to rate:%d fmt:%s "
                          "ch:%d",
                          Ist.FileIndex, Ist.StIndex, Ost.ResampleSampleRate,
                          FF.av_get_sample_fmt_name(static_cast<AVSampleFormat>(Ost.ResampleSampleFmt)),
                          Ost.ResampleChannels, decRate, FF.av_get_sample_fmt_name(decFormat), decChannels));
            Ost.ResampleSampleFmt = decFormat;
            Ost.ResampleChannels = decChannels;
            Ost.ResampleSampleRate = decRate;
            Ost.Resample.reset();
            if (decRate != encRate || decChannels != encChannels) Ost.AudioResample = true;
        }
        // When no drift compensation is wanted and rate, channels and format all match, no
        // resampler is kept. A difference in sample format alone is then handled by the format
        // converter below.
        if (s.AudioSyncMethod <= 1 && Ost.ResampleSampleFmt == encFormat &&
            Ost.ResampleChannels == encChannels && Ost.ResampleSampleRate == encRate) {
            Ost.Resample.reset();
            Ost.AudioResample = false;
        } else if (Ost.AudioResample || changed) {
            AVChannelLayout inLayout = LayoutOf(Samples->ch_layout);
            AVChannelLayout outLayout = LayoutOf(Enc->ch_layout);
            Ost.Resample = MakeResampler(outLayout, encFormat, encRate, inLayout, decFormat, decRate);
            FF.av_channel_layout_uninit(&inLayout);
            FF.av_channel_layout_uninit(&outLayout);
            if (!Ost.Resample)
                throw FFmpegException(StrFormat("Can not resample %d channels @ %d Hz to %d channels @ %d Hz",
                                                decChannels, decRate, encChannels, encRate));
            Ost.AudioResample = true;
        }
    }
    // Without resampling a sample-format converter bridges different formats (packed and planar
    // layouts of one type count as different formats).
    if (!Ost.Resample && decFormat != encFormat) {
        // The two formats are combined into one number and compared with the pair last built; a
        // different number rebuilds the converter.
        const int pair = encFormat + 5 * decFormat;
        if (pair != Ost.ReformatPair || !Ost.Reformat) {
            AVChannelLayout layout = LayoutOf(Enc->ch_layout);
            // Both sides use the same layout and rate, so this converter changes only the sample
            // format.
            Ost.Reformat = MakeResampler(layout, encFormat, encRate, layout, decFormat, encRate);
            FF.av_channel_layout_uninit(&layout);
            if (!Ost.Reformat)
                throw FFmpegException(StrFormat("Cannot convert %s sample format to %s sample format",
                                                FF.av_get_sample_fmt_name(decFormat),
                                                FF.av_get_sample_fmt_name(encFormat)));
            Ost.ReformatPair = pair;
        }
    }
}

// This step edits the block in place, with Planes and Count still at the input rate and format. It
// returns false when nothing is left.
bool TTranscoder::SyncAudioToClock(TOutputStream& Ost, TInputStream& Ist, const AVFrame* Samples, int EncRate,
                                   std::vector<const uint8_t*>& Planes, int& Count) {
    const TPendingSettings& s = FSettings;
    const AVSampleFormat decFormat = static_cast<AVSampleFormat>(Samples->format);
    const int decRate = Samples->sample_rate;
    const int decChannels = Samples->ch_layout.nb_channels;
    const int encRate = EncRate;
    TSampleView in;
    in.Format = decFormat;
    in.Channels = decChannels;
    in.Samples = Count;
    in.Planes = std::move(Planes);

    // Synchronisation against the sync input's clock, in output samples.
    const int fifoSamples = FF.av_audio_fifo_size(Ost.Fifo.get());
    // In join mode every input's first block is put where its clock says, also when the sync method
    // otherwise leaves the samples alone: the inputs' audio and video rarely end together, and the
    // difference would pile up over the joined titles.
    const bool joinStart = s.AudioSyncMethod == 0 && FJoinMode && Ist.IsStart;
    if (s.AudioSyncMethod != 0 || joinStart) {
        const double written = static_cast<double>(joinStart ? Ost.SamplesOut : Ost.SyncOpts);
        // Worked example: at 48000 Hz with a clock of 2.0 s, 96000 samples are due; with 95000
        // written and 500 in the FIFO, delta is 500. At 44100 Hz input, idelta is about 459.4, so
        // sampleDelta is 459 input samples.
        const double delta = SyncInputTime(Ost) * encRate - written - fifoSamples;
        const double idelta = delta * decRate / encRate;
        int64_t sampleDelta = static_cast<int64_t>(std::trunc(idelta));
        // A drift of 50 output samples or less is ignored.
        if (std::fabs(delta) > 50) {
            // Samples are inserted or dropped only at the start of the stream, or when the drift
            // exceeds AudioDriftThreshold seconds. Smaller drift goes to the resampler's
            // compensation instead.
            if (Ist.IsStart || std::fabs(delta) > s.AudioDriftThreshold * encRate) {
                if (sampleDelta < 0) {
                    // Audio ahead of its clock: drop samples from the front.
                    const int drop = static_cast<int>(std::min<int64_t>(-sampleDelta, in.Samples));
                    in.Skip(drop);
                    if (s.Verbosity > 2)
                        LogMessage(
                            FEngine, llVerbose,
                            StrFormat("discarding %d audio samples", static_cast<int>(std::lround(-delta))));
                    if (in.Samples <= 0) return false;
                    Ist.IsStart = false;
                } else if (sampleDelta > 0) {
                    // Audio behind: silence first, then the samples.
                    const int silence = static_cast<int>(std::min<int64_t>(sampleDelta, INT_MAX / 64));
                    const int total = silence + in.Samples;
                    std::vector<uint8_t*> planes =
                        SampleBuffer(FSession.InputTmp, decFormat, decChannels, total);
                    FF.av_samples_set_silence(planes.data(), 0, silence, decChannels, decFormat);
                    FF.av_samples_copy(planes.data(), const_cast<uint8_t* const*>(in.Planes.data()), silence,
                                       0, in.Samples, decChannels, decFormat);
                    in.Planes.assign(planes.begin(), planes.end());
                    in.Samples = total;
                    Ist.IsStart = false;
                    if (s.Verbosity > 2)
                        LogMessage(FEngine, llVerbose,
                                   StrFormat("adding %d audio samples of silence",
                                             static_cast<int>(std::lround(delta))));
                }
            } else if (s.AudioSyncMethod > 1 && Ost.Resample) {
                // The compensation is clamped to ±AudioSyncMethod samples and spread over encRate
                // output samples, which is one second of output.
                const int comp = static_cast<int>(
                    std::clamp<long>(std::lround(delta), -s.AudioSyncMethod, s.AudioSyncMethod));
                if (s.Verbosity > 2)
                    LogMessage(FEngine, llVerbose,
                               StrFormat("compensating audio timestamp drift:%f compensation:%d in:%d", delta,
                                         comp, encRate));
                FF.swr_set_compensation(Ost.Resample.get(), comp, encRate);
            }
        }
        if (joinStart) Ist.IsStart = false;
    }
    // With sync method 0, SyncOpts is rebased from the clock on every block rather than only
    // adding up. The encoding step then adds the samples it hands on.
    if (s.AudioSyncMethod == 0) Ost.SyncOpts = std::llround(SyncInputTime(Ost) * encRate) - fifoSamples;

    Planes = std::move(in.Planes);
    Count = in.Samples;
    return true;
}

// Frame-based encoders take the samples through the FIFO in frame_size chunks, and any remainder
// waits there for the next call or for FlushAudioOut. Other encoders get the whole block as one
// frame.
void TTranscoder::EncodeAudioSamples(AVFormatContext* OS, TOutputStream& Ost, AVCodecContext* Enc,
                                     const std::vector<const uint8_t*>& Planes, int Count) {
    AVCodecContext* enc = Enc;
    const AVSampleFormat encFormat = enc->sample_fmt;
    const int encRate = enc->sample_rate;
    const int encChannels = enc->ch_layout.nb_channels;
    const std::vector<const uint8_t*>& outPlanes = Planes;
    const int outSamples = Count;

    // Framing and encoding.
    const bool frameBased =
        enc->frame_size > 1 && !(enc->codec && (enc->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE));
    auto encodeBlock = [&](int Count, const std::function<void(AVFrame*)>& Fill) {
        TFramePtr frame(FF.av_frame_alloc());
        if (!frame) throw FFmpegException("Out of memory in do_audio_out");
        frame->nb_samples = Count;
        frame->format = encFormat;
        frame->sample_rate = encRate;
        FF.av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout);
        if (FF.av_frame_get_buffer(frame.get(), 0) < 0)
            throw FFmpegException("Out of memory in do_audio_out");
        Fill(frame.get());
        // The samples are contiguous, so are their times (the sync step already added or dropped
        // samples to follow the input clock).
        frame->pts = FF.av_rescale_q(Ost.SamplesOut, AVRational{1, encRate}, enc->time_base);
        Ost.SamplesOut += Count;
        FSession.AudioSize += EncodeAndWrite(OS, Ost, frame.get(), "Audio encoding failed");
    };
    if (frameBased) {
        if (FF.av_audio_fifo_write(Ost.Fifo.get(),
                                   reinterpret_cast<void**>(const_cast<uint8_t**>(outPlanes.data())),
                                   outSamples) < outSamples)
            throw FFmpegException("av_fifo_realloc2() failed");
        // Whole frames are encoded until less than one frame_size is left in the FIFO.
        while (FF.av_audio_fifo_size(Ost.Fifo.get()) >= enc->frame_size) {
            encodeBlock(enc->frame_size, [&](AVFrame* frame) {
                FF.av_audio_fifo_read(Ost.Fifo.get(), reinterpret_cast<void**>(frame->extended_data),
                                      enc->frame_size);
            });
            // SyncOpts counts the samples handed to the encoder, which PadSilence uses to measure
            // what is missing.
            Ost.SyncOpts += enc->frame_size;
        }
    } else {
        encodeBlock(outSamples, [&](AVFrame* frame) {
            FF.av_samples_copy(frame->extended_data, const_cast<uint8_t* const*>(outPlanes.data()), 0, 0,
                               outSamples, encChannels, encFormat);
        });
        Ost.SyncOpts += outSamples;
    }
}

// The result is the input's end in seconds on the output clock: start + duration + TsOffset −
// StartTime, all in microseconds. For example, 0 + 10000000 + 5000000 − 0 gives 15 s. It returns 0
// for a bad index or an unknown duration.
double TTranscoder::InputEndTime(int File) const {
    if (File < 0 || File >= FFiles.InputCount) return 0;
    const AVFormatContext* ic = FFiles.Inputs[File].Context.get();
    if (ic->duration == AV_NOPTS_VALUE || ic->duration <= 0) return 0;
    const int64_t start = ic->start_time != AV_NOPTS_VALUE ? ic->start_time : 0;
    return static_cast<double>(start + ic->duration + FFiles.Inputs[File].TsOffset - FSettings.StartTime) /
           1e6;
}

// The sound of a title that has none is silence up to the end of its pictures: when the last input's
// streams are flushed, before the encoders take their last samples, its sound is filled up to the time
// its pictures reached (the end of its length in a sound format). A silent title before a title with
// sound gets its silence when that title's sound begins.
void TTranscoder::PadSilence() {
    // In join mode only the streams of the last input count; otherwise every stream does.
    const int last = FJoinMode ? FFiles.InputCount - 1 : 0;
    double pictures = 0;
    for (TOutputStream* ost : FSession.OutputStreams) {
        AVCodecContext* enc = EncoderOf(*ost);
        if ((FJoinMode && ost->FileIndex != last) || !enc || enc->codec_type != AVMEDIA_TYPE_VIDEO) continue;
        // An encoded video stream's time comes from its SyncOpts in the encoder's time base; any
        // other video stream uses OutputStreamTime.
        pictures = std::max(pictures, ost->EncodingNeeded
                                          ? static_cast<double>(ost->SyncOpts) * av_q2d(enc->time_base)
                                          : OutputStreamTime(*ost));
    }
    // Without pictures (a sound format), the end of the last input on the output's clock.
    bool anyPictures = false;
    for (TOutputStream* ost : FSession.OutputStreams)
        anyPictures = anyPictures || (ost->St && ost->St->codecpar->codec_type == AVMEDIA_TYPE_VIDEO);
    if (!anyPictures) pictures = InputEndTime(last);
    for (TOutputStream* ost : FSession.OutputStreams) {
        // Only encoded streams whose source FTracks reports as silence are padded.
        if ((FJoinMode && ost->FileIndex != last) || !ost->EncodingNeeded || !ost->SourceIst ||
            !FTracks.IsSilence(ost->SourceIst->St))
            continue;
        AVCodecContext* enc = EncoderOf(*ost);
        if (!enc || enc->codec_type != AVMEDIA_TYPE_AUDIO || enc->sample_rate <= 0 ||
            !FF.avcodec_is_open(enc))
            continue;
        const int channels = enc->ch_layout.nb_channels;
        if (!ost->Fifo) {
            ost->Fifo.reset(FF.av_audio_fifo_alloc(enc->sample_fmt, channels, 1024));
            if (!ost->Fifo) throw FFmpegException("av_fifo_alloc fail");
        }
        // Example: for 10.0 s at 48000 Hz the target is 480000 samples. With SyncOpts at 470000
        // and 1000 in the FIFO, 9000 are missing, sent as blocks of 4096, 4096 and 808.
        int64_t missing = std::llround(pictures * enc->sample_rate) - ost->SyncOpts -
                          FF.av_audio_fifo_size(ost->Fifo.get());
        AVFormatContext* os = FFiles.Outputs[ost->FileIndex].Context.get();
        while (missing > 0) {
            const int block = static_cast<int>(std::min<int64_t>(missing, 4096));
            std::vector<uint8_t*> planes = SampleBuffer(FSession.AudioBuf, enc->sample_fmt, channels, block);
            FF.av_samples_set_silence(planes.data(), 0, block, channels, enc->sample_fmt);
            EncodeAudioSamples(os, *ost, enc, std::vector<const uint8_t*>(planes.begin(), planes.end()),
                               block);
            missing -= block;
        }
    }
}

// The FIFO's remainder is drained first, then the encoder is flushed; this must come after the
// last DoAudioOut or PadSilence call.
void TTranscoder::FlushAudioOut(AVFormatContext* OS, TOutputStream& Ost) {
    AVCodecContext* enc = EncoderOf(Ost);
    if (!enc || !FF.avcodec_is_open(enc)) return;
    const int left = Ost.Fifo ? FF.av_audio_fifo_size(Ost.Fifo.get()) : 0;
    if (left > 0) {
        // A short last frame where the encoder takes one, otherwise padded with silence to a full frame.
        const bool shortLast = enc->codec && (enc->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME);
        // Example: with frame_size 1024, 300 samples left and no small-last-frame support, count
        // is 1024, so 300 real samples are followed by 724 of silence.
        const int count = shortLast || enc->frame_size <= 1 ? left : std::max(enc->frame_size, left);
        TFramePtr frame(FF.av_frame_alloc());
        if (!frame) throw FFmpegException("Out of memory in do_audio_out");
        frame->nb_samples = count;
        frame->format = enc->sample_fmt;
        frame->sample_rate = enc->sample_rate;
        FF.av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout);
        if (FF.av_frame_get_buffer(frame.get(), 0) < 0) throw FFmpegException("frame_bytes invalid.");
        FF.av_samples_set_silence(frame->extended_data, 0, count, enc->ch_layout.nb_channels,
                                  enc->sample_fmt);
        FF.av_audio_fifo_read(Ost.Fifo.get(), reinterpret_cast<void**>(frame->extended_data), left);
        frame->pts = FF.av_rescale_q(Ost.SamplesOut, AVRational{1, enc->sample_rate}, enc->time_base);
        // SamplesOut advances by the padded count, keeping timestamps contiguous, while SyncOpts
        // counts only the real samples.
        Ost.SamplesOut += count;
        FSession.AudioSize += EncodeAndWrite(OS, Ost, frame.get(), "Audio encoding failed");
        Ost.SyncOpts += left;
    }
    // The null frame ends the encoder's input and is sent even when the FIFO is empty.
    FSession.AudioSize += EncodeAndWrite(OS, Ost, nullptr, "Audio encoding failed");
}
