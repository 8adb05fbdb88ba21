// The video decoding thread: decodes the video queue's packets, scales each picture through a
// filter graph (bicubic, to the size it is shown at; deinterlaced when the input asks for it) and
// puts it into the picture queue with the time it is due.

#include "player/DisplayRect.h"
#include "player/FFPlay.h"
#include "player/PlayerInternal.h"
#include "runtime/LibraryPtr.h"
#include "ui/BitmapImage.h"

#include <cmath>

using namespace player;

namespace {

// Holds a filter graph, its two ends and the input and output parameters it was built for, so a
// graph is rebuilt only when one of them changes.
struct TVideoFilter {
    TFilterGraphPtr Graph;
    AVFilterContext* Source = nullptr;
    AVFilterContext* Sink = nullptr;
    int InWidth = 0, InHeight = 0, InFormat = -1;
    AVRational InSar{0, 1};
    int OutWidth = 0, OutHeight = 0;
    void Free() {
        Graph.reset();
        Source = Sink = nullptr;
        InWidth = InHeight = OutWidth = OutHeight = 0;
        InFormat = -1;
    }
    bool Matches(const AVFrame* frame, int outWidth, int outHeight) const {
        // Fails when there is no graph; otherwise every recorded parameter must equal those of the
        // frame and of the requested size.
        return Graph && frame->width == InWidth && frame->height == InHeight && frame->format == InFormat &&
               frame->sample_aspect_ratio.num == InSar.num && frame->sample_aspect_ratio.den == InSar.den &&
               outWidth == OutWidth && outHeight == OutHeight;
    }
};

// Builds buffer source, then an optional deinterlacer and a bicubic scaler, then a sink giving
// YUV420P at the output size. The parameters are recorded only once the whole graph is configured.
bool BuildFilter(TVideoFilter& filter, const AVFrame* frame, AVRational timeBase, int outWidth, int outHeight,
                 bool deinterlace) {
    filter.Free();
    filter.Graph.reset(FF.avfilter_graph_alloc());
    if (!filter.Graph) return false;
    filter.Graph->scale_sws_opts = FF.av_strdup("flags=bicubic");
    // An unknown aspect (numerator 0 or less) is passed to the buffer as square pixels, while
    // InSar below keeps the frame's raw value so Matches compares like with like.
    const AVRational sar = frame->sample_aspect_ratio.num > 0 ? frame->sample_aspect_ratio : AVRational{1, 1};
    const std::string args =
        StrFormat("video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", frame->width,
                  frame->height, frame->format, timeBase.num, timeBase.den, sar.num, sar.den);
    if (FF.avfilter_graph_create_filter(&filter.Source, FF.avfilter_get_by_name("buffer"), "src",
                                        args.c_str(), nullptr, filter.Graph.get()) < 0 ||
        CreateVideoSinkFilter(filter.Graph.get(), "out", AV_PIX_FMT_YUV420P, &filter.Sink) < 0)
        return false;
    const std::string description =
        StrFormat("%sscale=%d:%d:flags=bicubic", deinterlace ? "yadif=0:-1:0," : "", outWidth, outHeight);
    TFilterInOutPtr outputs(FF.avfilter_inout_alloc());
    TFilterInOutPtr inputs(FF.avfilter_inout_alloc());
    if (!outputs || !inputs) return false;
    // "in" labels the source's output and "out" the sink's input; the parser joins the
    // description's open ends to them.
    outputs->name = FF.av_strdup("in");
    outputs->filter_ctx = filter.Source;
    inputs->name = FF.av_strdup("out");
    inputs->filter_ctx = filter.Sink;
    // The parser takes the lists and leaves in them what it did not link.
    AVFilterInOut* in = inputs.release();
    AVFilterInOut* out = outputs.release();
    const int parsed =
        FF.avfilter_graph_parse_ptr(filter.Graph.get(), description.c_str(), &in, &out, nullptr);
    // Ownership is taken back, so whatever the parser left in the lists is freed with the
    // pointers.
    inputs.reset(in);
    outputs.reset(out);
    if (parsed < 0 || FF.avfilter_graph_config(filter.Graph.get(), nullptr) < 0) return false;
    filter.InWidth = frame->width;
    filter.InHeight = frame->height;
    filter.InFormat = frame->format;
    filter.InSar = frame->sample_aspect_ratio;
    filter.OutWidth = outWidth;
    filter.OutHeight = outHeight;
    return true;
}

} // namespace

// 1: a decoded picture in frame; 0: nothing this time; -1: the queue was aborted.
static int GetVideoFrame(TCustomPlayer& player, TVideoState& vs, AVFrame* frame, AVPacket* packet,
                         const std::function<void()>& onFlush, const std::function<void()>& onEmpty) {
    (void)player;
    for (;;) {
        if (vs.VideoPacketPending) {
            // Pictures still held by the decoder are taken before any new packet is sent.
            const int result = FF.avcodec_receive_frame(vs.VideoDec.get(), frame);
            if (result == 0) return 1;
            vs.VideoPacketPending = false;
            // EAGAIN (more input needed) and EOF (drained) are normal; any other error is logged
            // and the picture is skipped.
            if (result != AVERROR(EAGAIN) && result != AVERROR_EOF)
                LogMessage(&player, llWarning,
                           StrFormat("damaged picture skipped: %s", ErrorMessage(result).c_str()));
        }
        if (vs.VideoQ.Get(packet, true) < 0) return -1;
        if (IsFlushPacket(packet)) {
            FF.avcodec_flush_buffers(vs.VideoDec.get());
            vs.VideoDrained = false;
            onFlush();
            // A flush yields no picture: 0 makes the caller loop and ask again.
            return 0;
        }
        // An empty packet marks the end of the input. The first one starts draining; the next one,
        // after the drain is used up, calls onEmpty.
        if (packet->size == 0) {
            FF.av_packet_unref(packet);
            if (!vs.VideoDrained) {
                // The end of the input: the decoder hands out the pictures it still holds.
                vs.VideoDrained = true;
                if (FF.avcodec_send_packet(vs.VideoDec.get(), nullptr) >= 0) vs.VideoPacketPending = true;
                continue;
            }
            onEmpty();
            return 0;
        }
        if (vs.VideoDrained) {
            // A decoder that was drained accepts no more packets until it is flushed, so new data
            // after the end resets it.
            FF.avcodec_flush_buffers(vs.VideoDec.get());
            vs.VideoDrained = false;
        }
        const int result = FF.avcodec_send_packet(vs.VideoDec.get(), packet);
        FF.av_packet_unref(packet);
        // A rejected packet is dropped and logged, and the loop reads the next one.
        if (result < 0) {
            LogMessage(&player, llWarning,
                       StrFormat("damaged video packet skipped: %s", ErrorMessage(result).c_str()));
            continue;
        }
        vs.VideoPacketPending = true;
    }
}

void TCustomPlayer::VideoThreadRun(TVideoState* state) {
    TThreadCount count(runningThreads_);
    TVideoState& vs = *state;
    const TFramePtr framePtr(FF.av_frame_alloc());
    const TFramePtr filteredPtr(FF.av_frame_alloc());
    const TPacketPtr packetPtr(FF.av_packet_alloc());
    AVFrame* frame = framePtr.get();
    AVFrame* filtered = filteredPtr.get();
    AVPacket* packet = packetPtr.get();
    TVideoFilter filter;
    auto onFlush = [&] {
        VideoFlushed(vs);
        filter.Free(); // the deinterlacer holds pictures of before
    };
    auto onEmpty = [&] {
        // At the end of the input, the position is reported unless it has already been reported.
        if (!vs.EndReported) ReportPosition(vs);
    };
    const AVRational timeBase = vs.VideoSt->time_base;
    for (;;) {
        // While paused, the thread polls every 10 ms, but it keeps decoding for a seek's picture
        // or for the pictures shown at startup.
        while (vs.Paused && !vs.VideoQ.Aborted() && !vs.PausedAtSeek && !vs.StartupPictures)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const int got = GetVideoFrame(*this, vs, frame, packet, onFlush, onEmpty);
        if (got < 0) break;
        if (got == 0) continue;
        const int64_t timestamp = CorrectTimestamp(vs.TsCorrection, frame->pkt_dts, frame->pts);
        // The corrected timestamp replaces pts so the filter graph and the clock see the same
        // value.
        frame->pts = timestamp;
        double skipFrames;
        {
            std::lock_guard guard(vs.PictQMutex); // the refresh rule raises it when it drops pictures
            skipFrames = vs.SkipFrames;
        }
        vs.SkipFramesIndex += 1;
        // Fractional skipping shows one picture in every SkipFrames. Worked example with 1.5: the
        // index goes 1 (skip), 2 (show, then 0.5), 1.5 (show, then 0), so 2 of every 3 are shown.
        if (vs.SkipFramesIndex < skipFrames) {
            FF.av_frame_unref(frame);
            continue;
        }
        // While SkipFrames is below 1 (down to 0.95), 1 is subtracted so every picture is shown.
        vs.SkipFramesIndex -= std::max(skipFrames, 1.0);
        // The first picture after a seek's flush ends the seek's hold.
        if (vs.SkipAfterSeek && vs.FlushSeen) {
            vs.SkipAfterSeek = 0;
            vs.PausedAtSeek = 0;
        }
        const double sar = frame->sample_aspect_ratio.num > 0 ? av_q2d(frame->sample_aspect_ratio) : 1.0;
        // Example: 720x576 with aspect 16/15 gives 16/15 * 720 / 576 = 1.333.
        const double ownAspect = sar * frame->width / frame->height;
        // Seconds; 0 when there is no timestamp, which QueuePicture treats as unknown.
        const double pts = timestamp != AV_NOPTS_VALUE ? timestamp * av_q2d(timeBase) : 0;
        // Subtitles are drawn onto the full-size decoded picture before it is scaled.
        if (vs.SubtitleStream >= 0) DrawSubtitle(vs, frame, pts);
        // Scaled to the size it is shown at (the picture's own size while the window is unknown).
        // Until the play thread has measured the window, the size taken from the host at Open serves.
        const int winWidth = vs.Width > 0 ? vs.Width.load() : screenWidth_.load();
        const int winHeight = vs.Width > 0 ? vs.Height.load() : screenHeight_.load();
        TDisplayRect rect =
            DisplayRectOf(winWidth, winHeight, DisplayAspect(aspectRatio_, ownAspect, winWidth, winHeight));
        // If the display rectangle is unusable, the picture's own size rounded down to even is
        // used, e.g. 721x481 becomes 720x480.
        if (rect.Width < 2 || rect.Height < 2) rect = {0, 0, frame->width & ~1, frame->height & ~1};
        // The graph is rebuilt when the frame or the size changes; a graph that cannot be built
        // ends the thread.
        if (!filter.Matches(frame, rect.Width, rect.Height) &&
            !BuildFilter(filter, frame, timeBase, rect.Width, rect.Height, vs.Deinterlace)) {
            LogMessage(this, llError, "the video filter graph cannot be built");
            break;
        }
        // The position is saved here because the frame is unreferenced before the filtered
        // pictures come out.
        const int64_t pos = frame->pkt_pos;
        // KEEP_REF makes the source take its own reference, so the frame is unreferenced here
        // whatever the outcome.
        if (FF.av_buffersrc_add_frame_flags(filter.Source, frame, AV_BUFFERSRC_FLAG_KEEP_REF) < 0) {
            FF.av_frame_unref(frame);
            continue;
        }
        FF.av_frame_unref(frame);
        AVRational sinkBase{};
        bool aborted = false;
        // One input picture can give zero or more filtered pictures, and all of them are queued.
        while (GetFilteredVideoFrame(filter.Sink, filtered, sinkBase) == 1) {
            double outPts = pts;
            // The sink's time base is used when the filter kept a timestamp; otherwise the input's
            // seconds serve.
            if (filtered->pts != AV_NOPTS_VALUE) outPts = filtered->pts * av_q2d(sinkBase);
            const int result = QueuePicture(vs, filtered, outPts, pos, ownAspect);
            FF.av_frame_unref(filtered);
            if (result < 0) {
                aborted = true;
                break;
            }
            PictureQueued(vs);
        }
        if (aborted) break;
    }
}

// The flush packet of a seek: the queued pictures go, the timing starts again.
void TCustomPlayer::VideoFlushed(TVideoState& vs) {
    {
        std::unique_lock guard(vs.PictQMutex);
        for (auto& picture : vs.PictQ)
            picture.TargetClock = 0;
        // Waits until the play thread has taken every queued picture, or until the queue is
        // aborted.
        vs.PictQCond.wait(guard, [&] { return vs.PictQSize == 0 || vs.VideoQ.Aborted(); });
        vs.VideoCurrentPos = -1;
        vs.TsCorrection.Reset();
        // With the pts sentinel, the next picture starts timing afresh.
        vs.FrameLastPts = static_cast<double>(AV_NOPTS_VALUE);
        vs.FrameLastDelay = 0;
        vs.FrameTimer = NowSeconds();
        vs.SkipFrames = 1;
    }
    vs.SkipFramesIndex = 0;
    // Marks the flush as seen, so VideoThreadRun can clear SkipAfterSeek on the next shown
    // picture.
    vs.FlushSeen = 1;
}

void TCustomPlayer::PictureQueued(TVideoState& vs) {
    // A picture decoded before a seek's flush does not answer a wait for the seek.
    if (!vs.SkipAfterSeek) pictureDelivered_.Set();
    // A new picture allows the end of the input to be reported again.
    vs.EndReported = 0;
    // Seeking ends with the first picture queued, but only if no newer seek request is pending.
    if (seeking_ && !vs.SeekRequest) seeking_ = false;
    // A playback opened paused shows its first picture and reports the pause after the second.
    if (vs.StartupPictures == 1) {
        vs.StartupPictures = 2;
    } else if (vs.StartupPictures == 2) {
        vs.StartupPictures = 0;
        SetState(psPause);
    }
}

int TCustomPlayer::QueuePicture(TVideoState& vs, AVFrame* frame, double pts, int64_t pos, double aspect) {
    // A pts of 0 counts as unknown, and the clock predicted from earlier pictures is used instead.
    if (pts != 0)
        vs.VideoClock = pts;
    else
        pts = vs.VideoClock;
    // Predicts the next pts: each repeat_pict adds half a frame, e.g. FrameDelay 0.04 with
    // repeat_pict 1 adds 0.06.
    vs.VideoClock += vs.FrameDelay * (1 + 0.5 * frame->repeat_pict);
    // Sizes are made even for 4:2:0, e.g. 721 becomes 720.
    const int width = frame->width & ~1, height = frame->height & ~1;
    std::unique_lock guard(vs.PictQMutex);
    if (vs.PictQSize >= PictureQueueSize && !vs.RefreshPending)
        vs.SkipFrames = std::max(0.95, vs.SkipFrames * 0.95);
    vs.PictQCond.wait(guard, [&] { return vs.PictQSize < PictureQueueSize || vs.VideoQ.Aborted(); });
    if (vs.VideoQ.Aborted()) return -1;
    TVideoPicture& picture = vs.PictQ[vs.PictQWIndex];
    // Planes of the wrong size are reallocated by the evAllocate event's handler, which reads
    // AllocWidth and AllocHeight; the thread waits until it sets Allocated.
    if (!picture.Planes[0] || picture.Width != width || picture.Height != height) {
        picture.Allocated = false;
        vs.AllocWidth = width;
        vs.AllocHeight = height;
        PushPlayerEvent(evAllocate, &vs);
        vs.PictQCond.wait(guard, [&] { return picture.Allocated || vs.VideoQ.Aborted(); });
        if (vs.VideoQ.Aborted()) return -1;
    }
    // The queue mutex is released during the copy; picture.Lock alone guards the planes while they
    // are written.
    guard.unlock();
    {
        std::lock_guard lock(picture.Lock);
        // The planes may have been freed between the allocation and this lock; the picture is then
        // given up.
        if (!picture.Planes[0]) return -1;
        FF.av_image_copy(picture.Planes, picture.Pitches, const_cast<const uint8_t**>(frame->data),
                         frame->linesize, AV_PIX_FMT_YUV420P, width, height);
        if (videoHook_ && OnVideoHook) RunVideoHook(vs, picture, pts);
        picture.Pts = pts; // a snapshot reads them under the picture's lock
        picture.Pos = pos;
        picture.Aspect = aspect;
    }
    guard.lock();
    vs.PictQWIndex = (vs.PictQWIndex + 1) % PictureQueueSize;
    // The queue position, due time and size are published together under the mutex.
    picture.TargetClock = ComputeTargetDelay(vs, pts);
    ++vs.PictQSize;
    return 0;
}

void TCustomPlayer::RunVideoHook(TVideoState& vs, TVideoPicture& picture, double pts) {
    // The picture's planes are converted into the converter's bitmap; if conversion fails, the
    // picture stays as decoded.
    if (!hookConverter_.ToRGB(picture.Planes, picture.Pitches, AV_PIX_FMT_YUV420P, true, picture.Height,
                              picture.Width)) {
        LogMessage(this, llError, hookConverter_.LastErrorMessage());
        return;
    }
    bool update = true;
    try {
        // The handler paints on a view of the converter's pixels.
        QImage view = ui::ImageOf(hookConverter_.Bitmap());
        // The handler gets microseconds from the playback start, e.g. pts 12.5 with StartTime
        // 1000000 gives 11500000.
        OnVideoHook(this, view, std::llround(pts * 1000000.0) - vs.StartTime, update);
    } catch (const std::exception& e) {
        // An exception from the handler is logged, and nothing is written back into the planes.
        LogMessage(this, llError, std::string("Error occurs OnVideoHook: ") + e.what());
        return;
    }
    // The handler can clear update to keep the planes as they were.
    if (!update) return;
    hookConverter_.BitmapToPicture();
    if (!hookConverter_.FromRGB(picture.Planes, picture.Pitches, AV_PIX_FMT_YUV420P, picture.Height,
                                picture.Width))
        LogMessage(this, llError, hookConverter_.LastErrorMessage());
}
