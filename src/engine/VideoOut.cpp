// The video output path: the per-picture preparation (deinterlacing, input hooks, a DVD title's
// subtitles) and, per output stream, the video sync rule (drop or duplicate), scaling to the output
// size and pixel format, picture type, quality and timestamp, encoding and writing.

#include "engine/Deinterlacer.h"
#include "engine/FFmpegException.h"
#include "engine/SubtitleOverlay.h"
#include "engine/Transcoder.h"
#include "mediainfo/FFUtils.h"
#include "runtime/FFLog.h"
#include "runtime/StrFormat.h"

#include <algorithm>
#include <cmath>

using runtime::StrFormat;

namespace {

// The longest gap in a video stream that the sync rule fills with copies of the picture before it.
// A longer one comes from a damaged or broken timestamp: the output goes on without a gap.
constexpr double LongestFilledGap = 3.0; // seconds

} // namespace

// --- per decoded picture ---

void TTranscoder::PreProcessVideoFrame(TInputStream& Ist, AVFrame* Picture, std::vector<TFramePtr>& Ready) {
    const size_t first = Ready.size();
    if (Picture) {
        ++Ist.DecodedPictures;
        Picture->pts = Ist.Pts;
    }
    if (Ist.Deinterlace) {
        if (!Ist.Deinterlacer) Ist.Deinterlacer = std::make_shared<TDeinterlacer>();
        if (!Ist.Deinterlacer->Push(Picture)) {
            LogMessage(FEngine, llError, "Deinterlacing failed.");
            if (Picture) Ready.emplace_back(FF.av_frame_clone(Picture));
        } else {
            for (;;) {
                TFramePtr out(FF.av_frame_alloc());
                if (!out || !Ist.Deinterlacer->Pull(out.get())) break;
                Ready.push_back(std::move(out));
            }
        }
    } else if (Picture) {
        Ready.emplace_back(FF.av_frame_clone(Picture));
    }
    for (size_t k = first; k < Ready.size(); ++k) {
        AVFrame* picture = Ready[k].get();
        if (!picture) continue;
        // The application's input hook or the frame-hook chain work on the picture first.
        CallVideoInputHook(Ist, picture, picture->pts);
        if (Ist.Overlay && !Ist.Overlay->Draw(picture, picture->pts))
            LogMessage(FEngine, llError, "Cannot draw the subtitle onto the picture.");
    }
    std::erase_if(Ready, [](const TFramePtr& p) { return !p; });
}

// --- per output stream ---

void TTranscoder::DoVideoOut(AVFormatContext* OS, TOutputStream& Ost, TInputStream& Ist, AVFrame* Picture,
                             int& FrameSize) {
    FrameSize = 0;
    AVCodecContext* enc = EncoderOf(Ost);
    if (!enc || !Picture) return;
    const TPendingSettings& s = FSettings;

    int64_t nb = VideoSyncCopies(OS, Ost, Ist, enc);

    // The frame limit.
    nb = std::min<int64_t>(nb, static_cast<int64_t>(s.MaxFrames[0]) - Ost.FrameNumber);
    // A DVD title's output does not run past the title's length.
    nb = std::min(nb, FramesWithinTitleLength(Ost, enc));
    if (nb <= 0) return;

    TFramePtr scaled;
    const AVFrame* final = ScaleForEncoder(Ost, Ist, Picture, enc, scaled);
    EncodeVideoCopies(OS, Ost, enc, Picture, final, nb, FrameSize);
}

int64_t TTranscoder::VideoSyncCopies(AVFormatContext* OS, TOutputStream& Ost, const TInputStream& Ist,
                                     const AVCodecContext* Enc) {
    const AVCodecContext* enc = Enc;
    const TPendingSettings& s = FSettings;

    // The video sync rule: how many times this picture is written.
    const double syncIpts = SyncInputTime(Ost) / av_q2d(enc->time_base);
    int64_t nb = 1;
    if (s.VideoSyncMethod != 0) {
        const double vdelta = syncIpts - static_cast<double>(Ost.SyncOpts);
        if (vdelta * av_q2d(enc->time_base) > LongestFilledGap) {
            // Written once, where the output stands.
            if (++FSession.TimestampJumps == 1 || s.Verbosity > 2)
                LogMessage(FEngine, llWarning,
                           StrFormat("Input stream #%d.%d: a timestamp jump of %.1f s is taken as a "
                                     "discontinuity, not filled with copies of one picture",
                                     Ist.FileIndex, Ist.StIndex, vdelta * av_q2d(enc->time_base)));
        } else if (vdelta < -1.1) {
            nb = 0;
        } else if (s.VideoSyncMethod == 2 ||
                   (s.VideoSyncMethod < 0 && (OS->oformat->flags & AVFMT_VARIABLE_FPS))) {
            if (vdelta <= -0.6)
                nb = 0;
            else if (vdelta > 0.6)
                Ost.SyncOpts = std::llround(syncIpts);
        } else if (vdelta > 1.1) {
            nb = std::llround(vdelta);
        }
        if (nb == 0) {
            ++FSession.NbFramesDrop;
            FSession.DupDropChanged = true;
            if (s.Verbosity > 2) LogMessage(FEngine, llVerbose, "*** drop!");
        } else if (nb > 1) {
            FSession.NbFramesDup += static_cast<int32_t>(nb - 1);
            FSession.DupDropChanged = true;
            if (s.Verbosity > 2)
                LogMessage(FEngine, llVerbose, StrFormat("*** %d dup!", static_cast<int>(nb - 1)));
        }
    } else {
        Ost.SyncOpts = std::llround(syncIpts);
    }

    return nb;
}

const AVFrame* TTranscoder::ScaleForEncoder(TOutputStream& Ost, const TInputStream& Ist, AVFrame* Picture,
                                            const AVCodecContext* Enc, TFramePtr& Scaled) {
    const AVCodecContext* enc = Enc;
    const TPendingSettings& s = FSettings;
    TFramePtr& scaled = Scaled;

    // Scaling to the output's size and format, unless a filter graph did that.
    if (Ost.ResampleWidth <= 0 || Ost.ResampleHeight <= 0 || Ost.ResamplePixFmt < 0) {
        Ost.ResampleWidth = Picture->width;
        Ost.ResampleHeight = Picture->height;
        Ost.ResamplePixFmt = Picture->format;
    }
    const bool sizeChanged = Ost.ResampleWidth != Picture->width || Ost.ResampleHeight != Picture->height ||
                             Ost.ResamplePixFmt != Picture->format;
    if (sizeChanged) {
        LogMessage(FEngine, llQuiet,
                   StrFormat("Input Stream #%d.%d frame size changed to %dx%d, %s", Ist.FileIndex,
                             Ist.StIndex, Picture->width, Picture->height,
                             FF.av_get_pix_fmt_name(static_cast<AVPixelFormat>(Picture->format))));
        Ost.ResampleWidth = Picture->width;
        Ost.ResampleHeight = Picture->height;
        Ost.ResamplePixFmt = Picture->format;
        Ost.ImgResampleCtx.reset();
    }
    const bool filtered = Ist.OutputVideoFilter != nullptr;
    const AVFrame* final = Picture;
    if (!filtered &&
        (Picture->width != enc->width || Picture->height != enc->height || Picture->format != enc->pix_fmt)) {
        Ost.VideoResample = true;
        if (!Ost.ImgResampleCtx) {
            int64_t flags = s.SwsFlags;
            if (SwsContext* options = FGenericOptions.ScalerContext())
                FF.av_opt_get_int(options, "sws_flags", 0, &flags);
            Ost.ImgResampleCtx.reset(FF.sws_getContext(
                Picture->width, Picture->height, static_cast<AVPixelFormat>(Picture->format), enc->width,
                enc->height, enc->pix_fmt, static_cast<int>(flags), nullptr, nullptr, nullptr));
            if (!Ost.ImgResampleCtx) throw FFmpegException("Cannot get resampling context");
        }
        // A fresh picture each time: the encoder may still hold the previous one.
        scaled.reset(FF.av_frame_alloc());
        if (!scaled) throw FFmpegException("Cannot allocate temp picture, check pix fmt");
        scaled->width = enc->width;
        scaled->height = enc->height;
        scaled->format = enc->pix_fmt;
        if (FF.av_frame_get_buffer(scaled.get(), 0) < 0)
            throw FFmpegException("Cannot allocate temp picture, check pix fmt");
        FF.sws_scale(Ost.ImgResampleCtx.get(), Picture->data, Picture->linesize, 0, Picture->height,
                     scaled->data, scaled->linesize);
        FF.av_frame_copy_props(scaled.get(), Picture);
        final = scaled.get();
    }

    return final;
}

void TTranscoder::EncodeVideoCopies(AVFormatContext* OS, TOutputStream& Ost, const AVCodecContext* Enc,
                                    const AVFrame* Picture, const AVFrame* Final, int64_t Nb,
                                    int& FrameSize) {
    const AVCodecContext* enc = Enc;
    const TPendingSettings& s = FSettings;
    const AVFrame* final = Final;
    const int64_t nb = Nb;

    // Encoding, nb times.
    for (int64_t k = 0; k < nb; ++k) {
        if (StopRequested()) break;
        // A picture whose time does not follow the last one written (the input clock went back
        // while the sync method follows it as it is) cannot be encoded: it is dropped.
        if (Ost.LastPictPts != AV_NOPTS_VALUE && Ost.SyncOpts <= Ost.LastPictPts) {
            ++FSession.NbFramesDrop;
            FSession.DupDropChanged = true;
            break;
        }
        const int32_t frameNumber = Ost.FrameNumber + 1;
        TFramePtr frame(FF.av_frame_clone(final));
        if (!frame) throw FFmpegException("Video encoding failed");
        frame->interlaced_frame = Picture->interlaced_frame;
        if (enc->flags & (AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME))
            frame->top_field_first = s.TopFieldFirst == -1 ? Picture->top_field_first : s.TopFieldFirst;
        frame->quality = s.SameQuality ? Picture->quality : enc->global_quality;
        frame->pict_type = s.MeThreshold != 0 ? Picture->pict_type : AV_PICTURE_TYPE_NONE;
        frame->pts = Ost.SyncOpts;
        Ost.LastPictPts = Ost.SyncOpts;
        if (Ost.ForcedKfIndex < static_cast<int>(Ost.ForcedKfPts.size()) &&
            frame->pts >= Ost.ForcedKfPts[Ost.ForcedKfIndex]) {
            frame->pict_type = AV_PICTURE_TYPE_I;
            ++Ost.ForcedKfIndex;
        }
        const int64_t hookPts = FF.av_rescale_q(frame->pts, enc->time_base, AVRational{1, 1000000});
        const bool bitmapMade = CallVideoOutputHook(Ost, frame.get(), hookPts, frameNumber);
        if (FPreviewFlags != 0) ShowPreview(frame.get(), bitmapMade, hookPts, frameNumber);
        if (TEncodeStage* stage = EncodeStageOf(Ost)) {
            // A filter chain's picture brings its aspect to the encoder (set there with the picture).
            const bool filtered = Ost.SourceIst && Ost.SourceIst->OutputVideoFilter;
            const AVRational aspect = filtered ? frame->sample_aspect_ratio : AVRational{0, 1};
            stage->Submit({std::move(frame), OS, &Ost, aspect});
        } else {
            const int64_t bytes = EncodeAndWrite(OS, Ost, frame.get(), "Video encoding failed");
            if (bytes > 0) {
                FrameSize = static_cast<int>(bytes);
                FSession.VideoSize += bytes;
            }
        }
        ++Ost.SyncOpts;
        ++Ost.FrameNumber;
    }
}

void TTranscoder::FlushVideoOut(AVFormatContext* OS, TOutputStream& Ost) {
    AVCodecContext* enc = EncoderOf(Ost);
    if (!enc || !FF.avcodec_is_open(enc)) return;
    if (const auto it = FSession.EncodeStages.find(enc); it != FSession.EncodeStages.end()) {
        // The stage encodes what it was given, then drains the encoder, and ends. A stopped run's
        // stage ends at once: the encoder is drained here (again is harmless: it answers EOF).
        if (!StopRequested()) it->second->Submit({nullptr, OS, &Ost});
        EndEncodeStage(enc, true);
        if (!StopRequested()) return;
    }
    FSession.VideoSize += EncodeAndWrite(OS, Ost, nullptr, "Video encoding failed");
}

// --- encoding and writing ---

int64_t TTranscoder::EncodeAndWrite(AVFormatContext* OS, TOutputStream& Ost, const AVFrame* Frame,
                                    const char* FailMessage) {
    AVCodecContext* enc = EncoderOf(Ost);
    if (!enc) return 0;
    int ret = FF.avcodec_send_frame(enc, Frame);
    if (ret == AVERROR_EOF) return 0; // already drained
    if (ret < 0) throw FFmpegException(FailMessage);
    TPacketPtr pkt(FF.av_packet_alloc());
    if (!pkt) throw FFmpegException(FailMessage);
    int64_t bytes = 0;
    for (;;) {
        ret = FF.avcodec_receive_packet(enc, pkt.get());
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) break;
        if (ret < 0) throw FFmpegException(FailMessage);
        bytes += pkt->size;
        // In pass 1 the encoder's statistics go to the stream's log file.
        if ((enc->flags & AV_CODEC_FLAG_PASS1) && enc->stats_out && Ost.LogFile)
            std::fputs(enc->stats_out, Ost.LogFile.get());
        WritePacket(OS, Ost, pkt.get());
        FF.av_packet_unref(pkt.get());
    }
    return bytes;
}

void TTranscoder::WritePacket(AVFormatContext* OS, TOutputStream& Ost, AVPacket* Pkt) {
    AVCodecContext* enc = EncoderOf(Ost);
    Pkt->stream_index = Ost.Index;
    FF.av_packet_rescale_ts(Pkt, enc->time_base, Ost.St->time_base);
    WriteFrame(OS, Pkt, Ost);
}
