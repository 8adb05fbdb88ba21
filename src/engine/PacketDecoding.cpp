// Decoding one packet of an input stream (or copying it) and handing what comes out to the audio,
// video and subtitle paths of every output stream it feeds; at the end of an input, what the decoder
// and the encoders still hold.

#include "engine/FFmpegException.h"
#include "engine/Saturating.h"
#include "engine/Transcoder.h"
#include "mediainfo/FFUtils.h"
#include "runtime/FFLog.h"
#include "runtime/StrFormat.h"

#include <algorithm>
#include <chrono>
#include <thread>

using runtime::StrFormat;

namespace {

// The decoded-frame duration of a video stream in microseconds (0 when the rate is unknown).
int64_t FrameDuration(const AVCodecContext* Dec, const AVStream* St, int RepeatPict) {
    // Takes the decoder's frame rate first, then the stream's average rate, then its real base
    // rate.
    AVRational rate = Dec->framerate;
    if (rate.num <= 0 || rate.den <= 0) rate = St->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) rate = St->r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) return 0;
    // Counts in half-frame ticks: at 25 fps with repeat_pict 0, 2 ticks of 1/50 s give 40000 µs;
    // with repeat_pict 1, 3 ticks give 60000 µs.
    return FF.av_rescale_q(2 + RepeatPict, AVRational{rate.den, 2 * rate.num}, AVRational{1, 1000000});
}

} // namespace

// --- one packet ---

int TTranscoder::OutputPacket(TInputStream& Ist, int IstIndex, const AVPacket* Pkt, bool FlushEncoders) {
    // A null Pkt means the input has ended: the decoder is drained and then FlushStream runs. The
    // result is -1 on an allocation or decoding failure and 0 otherwise. Stream clocks are kept in
    // microseconds.
    const TPendingSettings& s = FSettings;
    AVCodecContext* dec = Ist.DecCtx.get();
    const AVMediaType type = Ist.St->codecpar->codec_type;

    // The stream's clock and the packet's times.
    if (Ist.NextPts == AV_NOPTS_VALUE) Ist.NextPts = Ist.Pts;
    // A packet with a decoding time resets both clocks to it; without one, the clock goes on from
    // its predicted NextPts.
    if (Pkt && Pkt->dts != AV_NOPTS_VALUE)
        Ist.NextPts = Ist.Pts = FF.av_rescale_q(Pkt->dts, Ist.St->time_base, AVRational{1, 1000000});

    // The outputs this stream feeds.
    std::vector<TOutputStream*> outputs;
    // Only active outputs whose source index is this stream's index are fed.
    for (TOutputStream* ost : FSession.OutputStreams)
        if (ost->SourceIndex == IstIndex && ost->Active) outputs.push_back(ost);

    // A StartTime of 0 means no start cut. Before the clock reaches StartTime nothing is sent out,
    // but the clock still advances.
    auto dispatchAllowed = [&] { return s.StartTime == 0 || Ist.Pts >= s.StartTime; };

    // Copy path: the end of input has nothing to drain. Example: an audio frame_size of 1024 at
    // 48000 Hz advances the clock 21333 µs (integer division).
    if (!Ist.DecodingNeeded || !dec) {
        if (!Pkt) return 0;
        // Stream copy: the clock advances by the packet's duration.
        if (type == AVMEDIA_TYPE_AUDIO && Ist.St->codecpar->sample_rate > 0 &&
            Ist.St->codecpar->frame_size > 0)
            Ist.NextPts = SaturatingAdd(Ist.NextPts, 1000000LL * Ist.St->codecpar->frame_size /
                                                         Ist.St->codecpar->sample_rate);
        else if (type == AVMEDIA_TYPE_VIDEO && Pkt->duration > 0)
            Ist.NextPts = SaturatingAdd(
                Ist.NextPts, FF.av_rescale_q(Pkt->duration, Ist.St->time_base, AVRational{1, 1000000}));
        if (dispatchAllowed())
            for (TOutputStream* ost : outputs)
                if (!ost->EncodingNeeded) CopyPacket(*ost, Ist, Pkt);
        return 0;
    }

    // One frame is reused for every receive and is unreferenced after each one.
    TFramePtr frame(FF.av_frame_alloc());
    if (!frame) return -1;

    // Decoding.
    if (type == AVMEDIA_TYPE_SUBTITLE) {
        // Subtitles use the one-call decoding API; a null packet does nothing here, so subtitle
        // decoders are not drained.
        if (Pkt) {
            TSubtitleHolder subtitle;
            int got = 0;
            if (FF.avcodec_decode_subtitle2(dec, &subtitle.Sub, &got, const_cast<AVPacket*>(Pkt)) < 0)
                return -1;
            if (got && dispatchAllowed())
                for (TOutputStream* ost : outputs)
                    if (ost->EncodingNeeded)
                        DoSubtitleOut(FFiles.Outputs[ost->FileIndex].Context.get(), *ost, Ist, &subtitle.Sub,
                                      Pkt->pts);
        }
        return 0;
    }
    // Any other media type that needs decoding fails with -1.
    if (type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_VIDEO) return -1;

    // A null packet tells the decoder to drain. EAGAIN (decoder full) and EOF (already drained)
    // are tolerated, because the receive loop then takes what the decoder has.
    int ret = FF.avcodec_send_packet(dec, Pkt);
    if (ret < 0 && ret != AVERROR_EOF && ret != AVERROR(EAGAIN)) return -1;
    for (;;) {
        ret = FF.avcodec_receive_frame(dec, frame.get());
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) break;
        if (ret < 0) return -1;
        // Each frame takes the predicted time. Audio advances by its samples: 1152 samples at
        // 44100 Hz add 26122 µs.
        Ist.Pts = Ist.NextPts;
        if (type == AVMEDIA_TYPE_AUDIO) {
            if (frame->sample_rate > 0)
                Ist.NextPts = SaturatingAdd(Ist.NextPts, 1000000LL * frame->nb_samples / frame->sample_rate);
            DispatchAudio(Ist, frame.get(), outputs);
        } else {
            TakeDecodedPicture(Ist, frame.get(), outputs);
        }
        FF.av_frame_unref(frame.get());
    }
    // Runs only after the decoder has given back everything it held.
    if (!Pkt) FlushStream(Ist, outputs, FlushEncoders);
    return 0;
}

// Copies the stream's correction counters into a TTimestampCorrection, runs CorrectTimestamp on
// the decoding time and the reordered time (both in microseconds), and writes the counters back so
// they carry over from frame to frame.
void TTranscoder::TakeDecodedPicture(TInputStream& Ist, AVFrame* frame,
                                     const std::vector<TOutputStream*>& outputs) {
    Ist.Quality = static_cast<float>(frame->quality);
    TTimestampCorrection correction;
    correction.FaultyPts = Ist.PtsCorrectionNumFaultyPts;
    correction.FaultyDts = Ist.PtsCorrectionNumFaultyDts;
    correction.LastPts = Ist.PtsCorrectionLastPts;
    correction.LastDts = Ist.PtsCorrectionLastDts;
    const AVRational tb = Ist.St->time_base;
    // Without a packet decoding time, the stream clock stands in for it.
    const int64_t decodingTime = frame->pkt_dts != AV_NOPTS_VALUE
                                     ? FF.av_rescale_q(frame->pkt_dts, tb, AVRational{1, 1000000})
                                     : Ist.Pts;
    const int64_t reordered = frame->pts != AV_NOPTS_VALUE
                                  ? FF.av_rescale_q(frame->pts, tb, AVRational{1, 1000000})
                                  : AV_NOPTS_VALUE;
    const int64_t corrected = CorrectTimestamp(correction, decodingTime, reordered);
    Ist.PtsCorrectionNumFaultyPts = correction.FaultyPts;
    Ist.PtsCorrectionNumFaultyDts = correction.FaultyDts;
    Ist.PtsCorrectionLastPts = correction.LastPts;
    Ist.PtsCorrectionLastDts = correction.LastDts;
    // When a corrected time exists, both clocks jump to it. NextPts then advances by one frame's
    // duration, which is 0 when the rate is unknown.
    if (corrected != AV_NOPTS_VALUE) Ist.NextPts = Ist.Pts = corrected;
    Ist.NextPts = SaturatingAdd(Ist.NextPts, FrameDuration(Ist.DecCtx.get(), Ist.St, frame->repeat_pict));
    std::vector<TFramePtr> ready;
    // One decoded frame can yield zero, one or several pictures, and each is sent out on its own.
    PreProcessVideoFrame(Ist, frame, ready);
    for (TFramePtr& picture : ready)
        DispatchVideo(Ist, picture.get(), outputs);
}

// A null frame first makes PreProcessVideoFrame give up the pictures it holds. Without
// FlushEncoders the work stops there.
void TTranscoder::FlushStream(TInputStream& Ist, const std::vector<TOutputStream*>& outputs,
                              bool FlushEncoders) {
    const AVMediaType type = Ist.St->codecpar->codec_type;
    if (type == AVMEDIA_TYPE_VIDEO) {
        std::vector<TFramePtr> ready;
        PreProcessVideoFrame(Ist, nullptr, ready);
        for (TFramePtr& picture : ready)
            DispatchVideo(Ist, picture.get(), outputs);
    }
    if (!FlushEncoders) return;
    // At the very end the filter chains give back the pictures they still hold (a chain that drops
    // pictures in a rhythm, such as decimate, holds a whole cycle of them).
    if (type == AVMEDIA_TYPE_VIDEO && Ist.InputVideoFilter && Ist.OutputVideoFilter) {
        // WriteFilteredVideo sets Ist.Pts to each filtered picture's time, so the clock is
        // restored afterwards.
        const int64_t savedPts = Ist.Pts;
        for (TOutputStream* ost : outputs)
            if (ost->EncodingNeeded && ost->St->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
                WriteFilteredVideo(Ist, nullptr, *ost);
        Ist.Pts = savedPts;
    }
    // A title without sound: its silence goes in before its encoders take their last samples.
    if (type == AVMEDIA_TYPE_AUDIO && FTracks.IsSilence(Ist.St)) PadSilence();
    // Only encoding outputs are flushed; audio input uses FlushAudioOut and video input uses
    // FlushVideoOut.
    for (TOutputStream* ost : outputs) {
        if (!ost->EncodingNeeded) continue;
        AVFormatContext* os = FFiles.Outputs[ost->FileIndex].Context.get();
        if (type == AVMEDIA_TYPE_AUDIO)
            FlushAudioOut(os, *ost);
        else
            FlushVideoOut(os, *ost);
    }
}

void TTranscoder::DispatchAudio(TInputStream& Ist, AVFrame* Samples,
                                const std::vector<TOutputStream*>& Outputs) {
    const TPendingSettings& s = FSettings;
    const AVSampleFormat format = static_cast<AVSampleFormat>(Samples->format);
    const int channels = Samples->ch_layout.nb_channels;
    // planeSize is the byte size of one plane. Planar float stereo with 1024 samples gives 2
    // planes of 4096 bytes; packed s16 stereo gives 1 plane of 1024*2*2 = 4096 bytes.
    const int planes = FF.av_sample_fmt_is_planar(format) ? channels : 1;
    const int planeSize =
        Samples->nb_samples * FF.av_get_bytes_per_sample(format) * (planes == 1 ? channels : 1);
    // e. The audio hook sees (and may change) the decoded samples.
    if (AudioHookEntry)
        AudioHookEntry(FEngine, Samples->extended_data[0], Ist.Pts, planeSize * planes, Samples->sample_rate,
                       channels, format);
    // f. The volume.
    if (s.AudioVolume != 256) {
        // Makes the samples writable so the scaling does not change data shared with other
        // references. On failure the frame goes to no output.
        if (FF.av_frame_make_writable(Samples) < 0) return;
        // Fixed point with 256 as unity: 512 doubles the level and 128 halves it.
        const int64_t volume = s.AudioVolume;
        // The number of samples in one plane; for packed formats this counts every channel.
        const int count = planeSize / std::max(FF.av_get_bytes_per_sample(format), 1);
        for (int p = 0; p < planes; ++p) {
            uint8_t* data = Samples->extended_data[p];
            // The packed format is used so planar and packed layouts share one case. Formats not
            // listed, such as unsigned 8-bit, stay unchanged.
            switch (FF.av_get_packed_sample_fmt(format)) {
            case AV_SAMPLE_FMT_S16: {
                int16_t* v = reinterpret_cast<int16_t*>(data);
                // Example: sample 1000 at volume 384 gives (384000 + 128) >> 8 = 1500, which is
                // then clamped to the int16 range.
                for (int i = 0; i < count; ++i)
                    v[i] =
                        static_cast<int16_t>(std::clamp<int64_t>((v[i] * volume + 128) >> 8, -32768, 32767));
                break;
            }
            case AV_SAMPLE_FMT_S32: {
                int32_t* v = reinterpret_cast<int32_t*>(data);
                for (int i = 0; i < count; ++i)
                    v[i] = static_cast<int32_t>(
                        std::clamp<int64_t>((v[i] * volume + 128) >> 8, INT32_MIN, INT32_MAX));
                break;
            }
            case AV_SAMPLE_FMT_FLT: {
                float* v = reinterpret_cast<float*>(data);
                for (int i = 0; i < count; ++i)
                    v[i] = v[i] * static_cast<float>(volume) / 256.0f;
                break;
            }
            case AV_SAMPLE_FMT_DBL: {
                double* v = reinterpret_cast<double*>(data);
                for (int i = 0; i < count; ++i)
                    v[i] = v[i] * static_cast<double>(volume) / 256.0;
                break;
            }
            default:
                break;
            }
        }
    }
    // g. Rate emulation.
    RateEmulation(Ist);
    // The start cut comes after rate emulation, so samples before the start still take real time.
    if (!(s.StartTime == 0 || Ist.Pts >= s.StartTime)) return;
    for (TOutputStream* ost : Outputs)
        if (ost->EncodingNeeded && ost->St->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            DoAudioOut(FFiles.Outputs[ost->FileIndex].Context.get(), *ost, Ist, Samples);
}

// Ist.Pts holds the picture's own time while rate emulation and the start cut look at it, and is
// then restored.
void TTranscoder::DispatchVideo(TInputStream& Ist, AVFrame* Picture,
                                const std::vector<TOutputStream*>& Outputs) {
    const TPendingSettings& s = FSettings;
    // The picture's own time (a deinterlaced picture comes one picture late).
    const int64_t savedPts = Ist.Pts;
    if (Picture->pts != AV_NOPTS_VALUE) Ist.Pts = Picture->pts;
    RateEmulation(Ist);
    if (s.StartTime == 0 || Ist.Pts >= s.StartTime) {
        for (TOutputStream* ost : Outputs) {
            if (!ost->EncodingNeeded || ost->St->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
            AVFormatContext* os = FFiles.Outputs[ost->FileIndex].Context.get();
            if (Ist.InputVideoFilter && Ist.OutputVideoFilter) {
                // Through the stream's filter chain: every filtered picture goes out.
                Picture->sample_aspect_ratio = Ist.St->sample_aspect_ratio.num ? Ist.St->sample_aspect_ratio
                                                                               : Picture->sample_aspect_ratio;
                WriteFilteredVideo(Ist, Picture, *ost);
            } else {
                int frameSize = 0;
                DoVideoOut(os, *ost, Ist, Picture, frameSize);
                // Statistics are written only when a stats file is named and the encoder produced
                // bytes.
                if (!s.VStatsFileName.empty() && frameSize) DoVideoStats(os, *ost, frameSize);
            }
        }
    }
    Ist.Pts = savedPts;
}

// A null Picture sends end of stream into the buffer source. With a real picture, KEEP_REF leaves
// the caller's frame usable. Every picture the chain has ready is then pulled and encoded.
void TTranscoder::WriteFilteredVideo(TInputStream& Ist, AVFrame* Picture, TOutputStream& Ost) {
    const TPendingSettings& s = FSettings;
    AVFormatContext* os = FFiles.Outputs[Ost.FileIndex].Context.get();
    if (FF.av_buffersrc_add_frame_flags(Ist.InputVideoFilter, Picture,
                                        Picture ? AV_BUFFERSRC_FLAG_KEEP_REF : 0) < 0)
        return;
    TFramePtr filtered(FF.av_frame_alloc());
    AVRational tb{1, 1000000};
    // The loop ends when the frame could not be allocated or GetFilteredVideoFrame returns
    // anything other than 1.
    while (filtered && GetFilteredVideoFrame(Ist.OutputVideoFilter, filtered.get(), tb) == 1) {
        if (filtered->pts != AV_NOPTS_VALUE)
            Ist.Pts = FF.av_rescale_q(filtered->pts, tb, AVRational{1, 1000000});
        // An encoder on a stage thread takes the aspect with the picture.
        AVCodecContext* enc = EncoderOf(Ost);
        // The encoder's aspect ratio is set here only when no stage thread owns the encoder.
        if (enc && filtered->sample_aspect_ratio.num && !EncodeStageOf(Ost))
            enc->sample_aspect_ratio = filtered->sample_aspect_ratio;
        int frameSize = 0;
        DoVideoOut(os, Ost, Ist, filtered.get(), frameSize);
        if (!s.VStatsFileName.empty() && frameSize) DoVideoStats(os, Ost, frameSize);
        FF.av_frame_unref(filtered.get());
    }
}

// Sleeps until the wall time since Ist.Start catches up with the stream clock; gaps of 1000 µs or
// less are not slept. Example: Pts 2000000 and elapsed 1500000 give a 0.5 s sleep.
void TTranscoder::RateEmulation(const TInputStream& Ist) const {
    if (!FSettings.RateEmu) return;
    const int64_t target = Ist.Pts;
    const int64_t elapsed = Now() - Ist.Start;
    if (target - elapsed > 1000) std::this_thread::sleep_for(std::chrono::microseconds(target - elapsed));
}

void TTranscoder::CopyPacket(TOutputStream& Ost, TInputStream& Ist, const AVPacket* Pkt) {
    // The first packet copied is a key frame unless non-key frames may lead.
    if (Ost.FrameNumber == 0 && !(Pkt->flags & AV_PKT_FLAG_KEY) && !FSettings.CopyInitialNonKeyFrames) return;
    const AVRational ostTb = Ost.St->time_base;
    // The start offset is subtracted so the output begins near zero. Example: a StartTime of 10 s
    // with a 1/90000 time base takes off 900000 ticks.
    const int64_t start = FF.av_rescale_q(FSettings.StartTime, AVRational{1, 1000000}, ostTb);
    TPacketPtr out(FF.av_packet_alloc());
    if (!out || FF.av_packet_ref(out.get(), Pkt) < 0) throw FFmpegException("av_packet_ref failed");
    out->stream_index = Ost.Index;
    out->pts = Pkt->pts != AV_NOPTS_VALUE ? FF.av_rescale_q(Pkt->pts, Ist.St->time_base, ostTb) - start
                                          : AV_NOPTS_VALUE;
    // A packet without a decoding time takes the stream clock instead.
    out->dts = (Pkt->dts != AV_NOPTS_VALUE ? FF.av_rescale_q(Pkt->dts, Ist.St->time_base, ostTb)
                                           : FF.av_rescale_q(Ist.Pts, AVRational{1, 1000000}, ostTb)) -
               start;
    out->duration = FF.av_rescale_q(Pkt->duration, Ist.St->time_base, ostTb);
    // Runs before the write so LastCopyDts follows exactly what is written.
    KeepCopyMonotonic(Ost, out.get());
    if (Ist.St->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
        FSession.AudioSize += Pkt->size;
    } else if (Ist.St->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        FSession.VideoSize += Pkt->size;
        // SyncOpts counts only video packets.
        ++Ost.SyncOpts;
    }
    WriteFrame(FFiles.Outputs[Ost.FileIndex].Context.get(), out.get(), Ost);
    ++Ost.FrameNumber;
}

// A disc's sound packets can carry the time of the packet after them (the time of a PES packet lands
// on the frame that began in the one before), so two packets in a row share a time. A program stream
// takes only rising decoding times, other containers at least equal ones: the later packet moves to
// the first time the container takes, and its presentation time with it, so that no packet is lost.
void TTranscoder::KeepCopyMonotonic(TOutputStream& Ost, AVPacket* Out) const {
    // The first packet with a time only sets LastCopyDts.
    if (Out->dts == AV_NOPTS_VALUE) return;
    if (Ost.LastCopyDts != AV_NOPTS_VALUE) {
        const bool strict = !(FFiles.Outputs[Ost.FileIndex].Context->oformat->flags & AVFMT_TS_NONSTRICT);
        // Example: in a strict container, a last time of 100 and a current time of 100 give 101;
        // in a non-strict one, 100 is kept.
        const int64_t least = Ost.LastCopyDts + (strict ? 1 : 0);
        if (Out->dts < least) {
            if (FSettings.Verbosity > 0)
                LogMessage(
                    FEngine, llVerbose,
                    StrFormat("Non-monotonous DTS in output stream %d:%d; previous: %lld, current: %lld; "
                              "changing to %lld.",
                              Ost.FileIndex, Ost.Index, static_cast<long long>(Ost.LastCopyDts),
                              static_cast<long long>(Out->dts), static_cast<long long>(least)));
            // A presentation time is moved only when it was not below the decoding time, so the
            // moved packet still has pts at or above dts.
            if (Out->pts != AV_NOPTS_VALUE && Out->pts >= Out->dts) Out->pts = std::max(Out->pts, least);
            Out->dts = least;
        }
    }
    Ost.LastCopyDts = Out->dts;
}
