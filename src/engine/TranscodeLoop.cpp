// The transcode loop: chooses the input to read, reads one packet, corrects its timestamps and hands
// it to OutputPacket, which decodes it (or copies it) and feeds the audio, video and subtitle paths
// of every output stream fed by that input stream. It ends at the end of the inputs, at a limit or on
// a stop request, then flushes decoders and encoders and writes the trailers and the final report. In
// join mode the inputs are read one after another, each continuing the timestamps of the one before.

#include "engine/Deinterlacer.h"
#include "engine/FFmpeg.h"
#include "engine/SubtitleOverlay.h"
#include "mediainfo/FFUtils.h"
#include "runtime/FFLog.h"
#include "runtime/StrFormat.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

using runtime::StrFormat;

namespace {

// The decoded-frame duration of a video stream in microseconds (0 when the rate is unknown).
int64_t FrameDuration(const AVCodecContext* Dec, const AVStream* St, int RepeatPict) {
    AVRational rate = Dec->framerate;
    if (rate.num <= 0 || rate.den <= 0) rate = St->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) rate = St->r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) return 0;
    return FF.av_rescale_q(2 + RepeatPict, AVRational{rate.den, 2 * rate.num}, AVRational{1, 1000000});
}

} // namespace

// --- DVD titles: deinterlacing and the chosen subtitle, as the input's scheme describes them ---

void TCustomFFmpeg::PrepareTitleInputs() {
    for (auto& ist : FInputStreams)
        if (ist->St->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && FSettings.DoDeinterlace)
            ist->Deinterlace = true;
    for (int f = 0; f < FInputFileCount; ++f) {
        const AVFormatContext* ic = FInputFiles[f].get();
        const std::optional<TInputDescription> title = SchemeInputDescription(ic);
        if (!title) continue;
        const TInputFileRec& file = FInputFileTable[f];
        std::shared_ptr<TSubtitleOverlay> overlay;
        for (int k = 0; k < file.NbStreams && title->SubtitleID != 0; ++k) {
            TInputStream& ist = *FInputStreams[file.IstIndex + k];
            if (ist.St->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE || ist.Discard == 0 || overlay)
                continue;
            const AVCodec* decoder = FF.avcodec_find_decoder(ist.St->codecpar->codec_id);
            if (!decoder) continue;
            ist.DecCtx.reset(FF.avcodec_alloc_context3(decoder));
            if (!ist.DecCtx) continue;
            FF.avcodec_parameters_to_context(ist.DecCtx.get(), ist.St->codecpar);
            ist.DecCtx->pkt_timebase = ist.St->time_base;
            if (FF.avcodec_open2(ist.DecCtx.get(), decoder, nullptr) < 0) {
                LogMessage(this, llError,
                           StrFormat("Error while opening decoder for input stream #%d.%d (%s)",
                                     ist.FileIndex, ist.StIndex,
                                     MediaTypeName(AVMEDIA_TYPE_SUBTITLE).c_str()));
                ist.DecCtx.reset();
                continue;
            }
            overlay = std::make_shared<TSubtitleOverlay>();
            ist.OverlaySink = overlay;
        }
        for (int k = 0; k < file.NbStreams; ++k) {
            TInputStream& ist = *FInputStreams[file.IstIndex + k];
            if (ist.St->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
            if (title->Deinterlace) ist.Deinterlace = true;
            ist.Overlay = overlay;
        }
    }
}

// A subtitle packet of a DVD title's chosen subtitle: decoded and kept for drawing.
void TCustomFFmpeg::FeedOverlay(TInputStream& Ist, const AVPacket* Pkt) {
    TSubtitleHolder subtitle;
    int got = 0;
    if (FF.avcodec_decode_subtitle2(Ist.DecCtx.get(), &subtitle.Sub, &got, const_cast<AVPacket*>(Pkt)) < 0 ||
        !got)
        return;
    const int64_t pts = Pkt->pts != AV_NOPTS_VALUE
                            ? FF.av_rescale_q(Pkt->pts, Ist.St->time_base, AVRational{1, 1000000})
                            : Ist.Pts;
    Ist.OverlaySink->Add(subtitle.Sub, pts);
}

// --- the loop ---

int TCustomFFmpeg::ChooseInput(int Current) {
    const std::array<int32_t, 4>& limits = FSettings.MaxFrames;
    auto limitReached = [&](const TOutputStream& Ost) {
        const int type = Ost.St->codecpar->codec_type;
        return type >= 0 && type < 4 && Ost.FrameNumber >= limits[type];
    };
    if (FJoinMode) {
        for (TOutputStream* ost : FOutputStreams)
            if (ost->FileIndex == Current && limitReached(*ost)) return -1;
        return Current;
    }
    double iptsMin = 1e100, optsMin = 1e100;
    int chosen = -1;
    for (TOutputStream* ost : FOutputStreams) {
        TInputStream& ist = *FInputStreams[ost->SourceIndex];
        if (ist.IsPastRecordingTime || FNoPacket[ist.FileIndex]) continue;
        const double opts = OutputStreamTime(*ost);
        const double ipts = static_cast<double>(ist.Pts);
        if (!FInputFileTable[ist.FileIndex].EofReached) {
            if (ipts < iptsMin) {
                iptsMin = ipts;
                if (FSettings.InputSync) chosen = ist.FileIndex;
            }
            if (opts < optsMin) {
                optsMin = opts;
                if (!FSettings.InputSync) chosen = ist.FileIndex;
            }
        }
        if (limitReached(*ost)) return -1;
    }
    return chosen;
}

void TCustomFFmpeg::TranscodeLoop() {
    FTimerStart = Now();
    FLastReportTime = FTimerStart;
    std::fill(FNoPacket.begin(), FNoPacket.end(), 0);
    FNoPacketCount = 0;
    FWriting = true;
    InstallStopInterrupt();
    PrepareTitleInputs();

    const TPendingSettings& s = FSettings;
    int current = 0;
    int readError = 0;
    int readErrorFile = -1;
    TPacketPtr pkt(FF.av_packet_alloc());
    if (!pkt) throw FFmpegException("av_packet_alloc failed");

    while (!StopRequested()) {
        PassPauseGate();
        if (StopRequested()) break;

        // The input to read.
        const int chosen = ChooseInput(current);
        if (chosen < 0) {
            if (FJoinMode || FNoPacketCount == 0) break;
            std::fill(FNoPacket.begin(), FNoPacket.end(), 0);
            FNoPacketCount = 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }

        // The output size limit.
        if (s.LimitFileSize != 0 && FOutputFiles[0]->pb && FOutputFiles[0]->pb->pos >= s.LimitFileSize) break;

        // One packet.
        AVFormatContext* ic = FInputFiles[chosen].get();
        FWriting = false;
        const int ret = FF.av_read_frame(ic, pkt.get());
        FWriting = true;
        if (ret == AVERROR(EAGAIN)) {
            FNoPacket[chosen] = 1;
            ++FNoPacketCount;
            continue;
        }
        if (ret < 0) {
            FInputFileTable[chosen].EofReached = 1;
            // A read failure other than the end of the input is reported when the run ends, after
            // what was read has been written and the file finalised.
            if (ret != AVERROR_EOF && !StopRequested() && readError == 0) {
                readError = ret;
                readErrorFile = chosen;
            }
            if (s.OptShortest && !FJoinMode) break;
            if (FJoinMode) {
                if (!JoinNextInput(chosen)) break;
                current = chosen + 1;
            }
            continue;
        }

        // A packet was read: every input may be polled again.
        std::fill(FNoPacket.begin(), FNoPacket.end(), 0);
        FNoPacketCount = 0;
        if (s.DoPktDump)
            FF.av_pkt_dump_log2(nullptr, AV_LOG_DEBUG, pkt.get(), s.DoHexDump,
                                ic->streams[pkt->stream_index]);

        // Streams nobody reads.
        const TInputFileRec& file = FInputFileTable[chosen];
        if (pkt->stream_index >= file.NbStreams) {
            FF.av_packet_unref(pkt.get());
            continue;
        }
        const int istIndex = file.IstIndex + pkt->stream_index;
        TInputStream& ist = *FInputStreams[istIndex];

        // The input's offset and the stream's scale.
        const AVRational tb = ist.St->time_base;
        const int64_t offset = FF.av_rescale_q(FInputTsOffset[chosen], AVRational{1, 1000000}, tb);
        if (pkt->dts != AV_NOPTS_VALUE) pkt->dts += offset;
        if (pkt->pts != AV_NOPTS_VALUE) pkt->pts += offset;
        const std::vector<double>& scales = FInputTsScale[chosen];
        if (pkt->stream_index < static_cast<int>(scales.size()) && scales[pkt->stream_index] != 0) {
            const double scale = scales[pkt->stream_index];
            if (pkt->pts != AV_NOPTS_VALUE) pkt->pts = std::llround(pkt->pts * scale);
            if (pkt->dts != AV_NOPTS_VALUE) pkt->dts = std::llround(pkt->dts * scale);
        }

        // Timestamp discontinuities (a DVD title jumps between cells; the output must not).
        if (pkt->dts != AV_NOPTS_VALUE && ist.NextPts != AV_NOPTS_VALUE &&
            (ic->iformat->flags & AVFMT_TS_DISCONT) && !s.CopyTs) {
            const int64_t pktDts = FF.av_rescale_q(pkt->dts, tb, AVRational{1, 1000000});
            const int64_t delta = pktDts - ist.NextPts;
            if (std::fabs(static_cast<float>(delta)) > s.DtsDeltaThreshold * 1000000.0f ||
                pktDts + 1 < ist.Pts) {
                FInputTsOffset[chosen] -= delta;
                if (s.Verbosity > 2)
                    LogMessage(this, llVerbose,
                               StrFormat("timestamp discontinuity %lld, new offset= %lld",
                                         static_cast<long long>(delta),
                                         static_cast<long long>(FInputTsOffset[chosen])));
                const int64_t shift = FF.av_rescale_q(delta, AVRational{1, 1000000}, tb);
                pkt->dts -= shift;
                if (pkt->pts != AV_NOPTS_VALUE) pkt->pts -= shift;
            }
        }

        // The chosen subtitle of a DVD title goes onto its video, not to an output.
        if (ist.OverlaySink) {
            FeedOverlay(ist, pkt.get());
            FF.av_packet_unref(pkt.get());
            continue;
        }
        if (ist.Discard) {
            FF.av_packet_unref(pkt.get());
            continue;
        }

        // The recording time.
        if (s.RecordingTime != INT64_MAX) {
            const int64_t t = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
            if (t != AV_NOPTS_VALUE &&
                FF.av_compare_ts(t, tb, s.StartTime + s.RecordingTime, AVRational{1, 1000000}) >= 0) {
                ist.IsPastRecordingTime = true;
                FF.av_packet_unref(pkt.get());
                continue;
            }
        }

        // Decoding and output.
        if (OutputPacket(ist, istIndex, pkt.get(), true) < 0) {
            const std::string message =
                StrFormat("Error while decoding stream #%d.%d (%s)", ist.FileIndex, ist.StIndex,
                          MediaTypeName(ist.St->codecpar->codec_type).c_str());
            if (s.ExitOnError) {
                FF.av_packet_unref(pkt.get());
                throw FFmpegException(message);
            }
            if (s.Verbosity >= 0) LogMessage(this, llVerbose, message);
            FF.av_packet_unref(pkt.get());
            continue;
        }

        // The progress report.
        FF.av_packet_unref(pkt.get());
        ReportProgress(chosen);
    }

    // End: what the decoders still hold, then the encoders' delayed packets.
    RemoveStopInterrupt();
    FWriting = false;
    for (size_t k = 0; k < FInputStreams.size(); ++k) {
        TInputStream& ist = *FInputStreams[k];
        if (ist.DecodingNeeded && !ist.JoinDone) OutputPacket(ist, static_cast<int>(k), nullptr, true);
    }
    TranscodeEnd();
    if (readError < 0 && !StopRequested())
        throw FFmpegException(
            ErrorText(StrFormat("Error while reading input file #%d", readErrorFile), readError));
}

bool TCustomFFmpeg::JoinNextInput(int K) {
    // What input K's decoders still hold goes to its logical output.
    const TInputFileRec& file = FInputFileTable[K];
    for (int j = 0; j < file.NbStreams; ++j) {
        TInputStream& ist = *FInputStreams[file.IstIndex + j];
        if (!ist.DecodingNeeded) continue;
        OutputPacket(ist, file.IstIndex + j, nullptr, K == FInputFileCount - 1);
        if (ist.DecCtx) FF.avcodec_flush_buffers(ist.DecCtx.get());
        ist.JoinDone = true;
    }
    if (K >= FInputFileCount - 1) return false;

    // The encoders stay open and go on with the next input: the next logical output continues
    // the counters (and takes the samples still waiting for a full audio frame).
    double endTime = 0;
    for (TOutputStream* ost : FOutputStreams) {
        if (ost->FileIndex != K) continue;
        AVCodecContext* enc = EncoderOf(*ost);
        if (enc && ost->EncodingNeeded) {
            double fed = 0;
            if (enc->codec_type == AVMEDIA_TYPE_AUDIO && enc->sample_rate > 0)
                fed = (static_cast<double>(ost->SyncOpts) +
                       (ost->Fifo ? FF.av_audio_fifo_size(ost->Fifo.get()) : 0)) /
                      enc->sample_rate;
            else if (enc->codec_type == AVMEDIA_TYPE_VIDEO)
                fed = static_cast<double>(ost->SyncOpts) * av_q2d(enc->time_base);
            endTime = std::max(endTime, fed);
        } else {
            endTime = std::max(endTime, OutputStreamTime(*ost));
        }
    }
    for (TOutputStream* ost : FOutputStreams) {
        if (ost->FileIndex != K + 1) continue;
        for (TOutputStream* before : FOutputStreams) {
            if (before->FileIndex != K || before->Index != ost->Index) continue;
            ost->SyncOpts = before->SyncOpts;
            ost->FrameNumber = before->FrameNumber;
            ost->SamplesOut = before->SamplesOut;
            ost->LastPictPts = before->LastPictPts;
            if (before->Fifo && !ost->Fifo) ost->Fifo = std::move(before->Fifo);
        }
    }
    for (TOutputStream* ost : FOutputStreams)
        if (ost->FileIndex == K) ost->Active = 0;

    // The next input continues where this one ended.
    FInputTsOffset[K + 1] += std::llround(endTime * 1000000.0);
    return true;
}

// --- one packet ---

int TCustomFFmpeg::OutputPacket(TInputStream& Ist, int IstIndex, const AVPacket* Pkt, bool FlushEncoders) {
    const TPendingSettings& s = FSettings;
    AVCodecContext* dec = Ist.DecCtx.get();
    const AVMediaType type = Ist.St->codecpar->codec_type;

    // The stream's clock and the packet's times.
    if (Ist.NextPts == AV_NOPTS_VALUE) Ist.NextPts = Ist.Pts;
    if (Pkt && Pkt->dts != AV_NOPTS_VALUE)
        Ist.NextPts = Ist.Pts = FF.av_rescale_q(Pkt->dts, Ist.St->time_base, AVRational{1, 1000000});

    // The outputs this stream feeds.
    std::vector<TOutputStream*> outputs;
    for (TOutputStream* ost : FOutputStreams)
        if (ost->SourceIndex == IstIndex && ost->Active) outputs.push_back(ost);

    auto dispatchAllowed = [&] { return s.StartTime == 0 || Ist.Pts >= s.StartTime; };

    if (!Ist.DecodingNeeded || !dec) {
        if (!Pkt) return 0;
        // Stream copy: the clock advances by the packet's duration.
        if (type == AVMEDIA_TYPE_AUDIO && Ist.St->codecpar->sample_rate > 0 &&
            Ist.St->codecpar->frame_size > 0)
            Ist.NextPts += 1000000LL * Ist.St->codecpar->frame_size / Ist.St->codecpar->sample_rate;
        else if (type == AVMEDIA_TYPE_VIDEO && Pkt->duration > 0)
            Ist.NextPts += FF.av_rescale_q(Pkt->duration, Ist.St->time_base, AVRational{1, 1000000});
        if (dispatchAllowed())
            for (TOutputStream* ost : outputs)
                if (!ost->EncodingNeeded) CopyPacket(*ost, Ist, Pkt);
        return 0;
    }

    TFramePtr frame(FF.av_frame_alloc());
    if (!frame) return -1;

    // Decoding.
    if (type == AVMEDIA_TYPE_SUBTITLE) {
        if (Pkt) {
            TSubtitleHolder subtitle;
            int got = 0;
            if (FF.avcodec_decode_subtitle2(dec, &subtitle.Sub, &got, const_cast<AVPacket*>(Pkt)) < 0)
                return -1;
            if (got && dispatchAllowed())
                for (TOutputStream* ost : outputs)
                    if (ost->EncodingNeeded)
                        DoSubtitleOut(FOutputFiles[ost->FileIndex].get(), *ost, Ist, &subtitle.Sub, Pkt->pts);
        }
        return 0;
    }
    if (type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_VIDEO) return -1;

    int ret = FF.avcodec_send_packet(dec, Pkt);
    if (ret < 0 && ret != AVERROR_EOF && ret != AVERROR(EAGAIN)) return -1;
    std::vector<TFramePtr> ready;
    for (;;) {
        ret = FF.avcodec_receive_frame(dec, frame.get());
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) break;
        if (ret < 0) return -1;
        Ist.Pts = Ist.NextPts;
        if (type == AVMEDIA_TYPE_AUDIO) {
            if (frame->sample_rate > 0) Ist.NextPts += 1000000LL * frame->nb_samples / frame->sample_rate;
            DispatchAudio(Ist, frame.get(), outputs);
        } else {
            Ist.Quality = static_cast<float>(frame->quality);
            TTimestampCorrection correction;
            correction.FaultyPts = Ist.PtsCorrectionNumFaultyPts;
            correction.FaultyDts = Ist.PtsCorrectionNumFaultyDts;
            correction.LastPts = Ist.PtsCorrectionLastPts;
            correction.LastDts = Ist.PtsCorrectionLastDts;
            const AVRational tb = Ist.St->time_base;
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
            if (corrected != AV_NOPTS_VALUE) Ist.NextPts = Ist.Pts = corrected;
            Ist.NextPts += FrameDuration(dec, Ist.St, frame->repeat_pict);
            ready.clear();
            PreProcessVideoFrame(Ist, frame.get(), ready);
            for (TFramePtr& picture : ready)
                DispatchVideo(Ist, picture.get(), outputs);
        }
        FF.av_frame_unref(frame.get());
    }

    // End of the stream's input: the pictures the deinterlacer holds, then the encoders.
    if (!Pkt) {
        if (type == AVMEDIA_TYPE_VIDEO) {
            ready.clear();
            PreProcessVideoFrame(Ist, nullptr, ready);
            for (TFramePtr& picture : ready)
                DispatchVideo(Ist, picture.get(), outputs);
        }
        if (FlushEncoders)
            for (TOutputStream* ost : outputs) {
                if (!ost->EncodingNeeded) continue;
                AVFormatContext* os = FOutputFiles[ost->FileIndex].get();
                if (type == AVMEDIA_TYPE_AUDIO)
                    FlushAudioOut(os, *ost);
                else
                    FlushVideoOut(os, *ost);
            }
    }
    return 0;
}

void TCustomFFmpeg::DispatchAudio(TInputStream& Ist, AVFrame* Samples,
                                  const std::vector<TOutputStream*>& Outputs) {
    const TPendingSettings& s = FSettings;
    const AVSampleFormat format = static_cast<AVSampleFormat>(Samples->format);
    const int channels = Samples->ch_layout.nb_channels;
    const int planes = FF.av_sample_fmt_is_planar(format) ? channels : 1;
    const int planeSize =
        Samples->nb_samples * FF.av_get_bytes_per_sample(format) * (planes == 1 ? channels : 1);
    // e. The audio hook sees (and may change) the decoded samples.
    if (AudioHookEntry)
        AudioHookEntry(this, Samples->extended_data[0], Ist.Pts, planeSize * planes, Samples->sample_rate,
                       channels, format);
    // f. The volume.
    if (s.AudioVolume != 256) {
        if (FF.av_frame_make_writable(Samples) < 0) return;
        const int64_t volume = s.AudioVolume;
        const int count = planeSize / std::max(FF.av_get_bytes_per_sample(format), 1);
        for (int p = 0; p < planes; ++p) {
            uint8_t* data = Samples->extended_data[p];
            switch (FF.av_get_packed_sample_fmt(format)) {
            case AV_SAMPLE_FMT_S16: {
                int16_t* v = reinterpret_cast<int16_t*>(data);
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
    if (!(s.StartTime == 0 || Ist.Pts >= s.StartTime)) return;
    for (TOutputStream* ost : Outputs)
        if (ost->EncodingNeeded && ost->St->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            DoAudioOut(FOutputFiles[ost->FileIndex].get(), *ost, Ist, Samples);
}

void TCustomFFmpeg::DispatchVideo(TInputStream& Ist, AVFrame* Picture,
                                  const std::vector<TOutputStream*>& Outputs) {
    const TPendingSettings& s = FSettings;
    // The picture's own time (a deinterlaced picture comes one picture late).
    const int64_t savedPts = Ist.Pts;
    if (Picture->pts != AV_NOPTS_VALUE) Ist.Pts = Picture->pts;
    RateEmulation(Ist);
    if (s.StartTime == 0 || Ist.Pts >= s.StartTime) {
        for (TOutputStream* ost : Outputs) {
            if (!ost->EncodingNeeded || ost->St->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
            AVFormatContext* os = FOutputFiles[ost->FileIndex].get();
            if (Ist.InputVideoFilter && Ist.OutputVideoFilter) {
                // Through the stream's filter chain: every filtered picture goes out.
                Picture->sample_aspect_ratio = Ist.St->sample_aspect_ratio.num ? Ist.St->sample_aspect_ratio
                                                                               : Picture->sample_aspect_ratio;
                if (FF.av_buffersrc_add_frame_flags(Ist.InputVideoFilter, Picture,
                                                    AV_BUFFERSRC_FLAG_KEEP_REF) < 0)
                    continue;
                TFramePtr filtered(FF.av_frame_alloc());
                AVRational tb{1, 1000000};
                while (filtered && GetFilteredVideoFrame(Ist.OutputVideoFilter, filtered.get(), tb) == 1) {
                    if (filtered->pts != AV_NOPTS_VALUE)
                        Ist.Pts = FF.av_rescale_q(filtered->pts, tb, AVRational{1, 1000000});
                    AVCodecContext* enc = EncoderOf(*ost);
                    if (enc && filtered->sample_aspect_ratio.num)
                        enc->sample_aspect_ratio = filtered->sample_aspect_ratio;
                    int frameSize = 0;
                    DoVideoOut(os, *ost, Ist, filtered.get(), frameSize);
                    if (!s.VStatsFileName.empty() && frameSize) DoVideoStats(os, *ost, frameSize);
                    FF.av_frame_unref(filtered.get());
                }
            } else {
                int frameSize = 0;
                DoVideoOut(os, *ost, Ist, Picture, frameSize);
                if (!s.VStatsFileName.empty() && frameSize) DoVideoStats(os, *ost, frameSize);
            }
        }
    }
    Ist.Pts = savedPts;
}

void TCustomFFmpeg::RateEmulation(const TInputStream& Ist) const {
    if (!FSettings.RateEmu) return;
    const int64_t target = Ist.Pts;
    const int64_t elapsed = Now() - Ist.Start;
    if (target - elapsed > 1000) std::this_thread::sleep_for(std::chrono::microseconds(target - elapsed));
}

void TCustomFFmpeg::CopyPacket(TOutputStream& Ost, TInputStream& Ist, const AVPacket* Pkt) {
    // The first packet copied is a key frame unless non-key frames may lead.
    if (Ost.FrameNumber == 0 && !(Pkt->flags & AV_PKT_FLAG_KEY) && !FSettings.CopyInitialNonKeyFrames) return;
    const AVRational ostTb = Ost.St->time_base;
    const int64_t start = FF.av_rescale_q(FSettings.StartTime, AVRational{1, 1000000}, ostTb);
    TPacketPtr out(FF.av_packet_alloc());
    if (!out || FF.av_packet_ref(out.get(), Pkt) < 0) throw FFmpegException("av_packet_ref failed");
    out->stream_index = Ost.Index;
    out->pts = Pkt->pts != AV_NOPTS_VALUE ? FF.av_rescale_q(Pkt->pts, Ist.St->time_base, ostTb) - start
                                          : AV_NOPTS_VALUE;
    out->dts = (Pkt->dts != AV_NOPTS_VALUE ? FF.av_rescale_q(Pkt->dts, Ist.St->time_base, ostTb)
                                           : FF.av_rescale_q(Ist.Pts, AVRational{1, 1000000}, ostTb)) -
               start;
    out->duration = FF.av_rescale_q(Pkt->duration, Ist.St->time_base, ostTb);
    if (Ist.St->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
        FAudioSize += Pkt->size;
    } else if (Ist.St->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        FVideoSize += Pkt->size;
        ++Ost.SyncOpts;
    }
    WriteFrame(FOutputFiles[Ost.FileIndex].get(), out.get(), Ost);
    ++Ost.FrameNumber;
}
