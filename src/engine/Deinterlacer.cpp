/*
 * Runs decoded pictures through a filter graph of buffer source, yadif and buffer sink. Push
 * builds the graph on the first picture and rebuilds it whenever the size or pixel format changes
 * or after a flush. It feeds pictures in, and a null picture sends the end of input once. Pull
 * takes the filtered pictures out and brings their pts back to microseconds. A failed step resets
 * the graph and leaves its text in FLastError.
 */
#include "engine/Deinterlacer.h"

#include "mediainfo/FFUtils.h"
#include "runtime/StrFormat.h"

using runtime::StrFormat;

bool TDeinterlacer::Build(const AVFrame* Picture) {
    // Resetting frees any earlier graph with its filter contexts, so the source and sink pointers
    // must be cleared with it.
    FGraph.reset(FF.avfilter_graph_alloc());
    FSource = FSink = nullptr;
    if (!FGraph) {
        FLastError = "Out of memory";
        return false;
    }
    // A picture of unknown aspect (num 0) is described to the source as square pixels.
    const AVRational sar =
        Picture->sample_aspect_ratio.num > 0 ? Picture->sample_aspect_ratio : AVRational{1, 1};
    // The time base of 1/1000000 matches the microsecond pts that Push is handed.
    const std::string args = StrFormat("video_size=%dx%d:pix_fmt=%d:time_base=1/1000000:pixel_aspect=%d/%d",
                                       Picture->width, Picture->height, Picture->format, sar.num, sar.den);
    AVFilterContext* yadif = nullptr;
    // Each step runs only while the previous ones succeeded, so the first negative code reaches
    // the single check below.
    int ret = FF.avfilter_graph_create_filter(&FSource, FF.avfilter_get_by_name("buffer"), "in", args.c_str(),
                                              nullptr, FGraph.get());
    if (ret >= 0)
        ret = FF.avfilter_graph_create_filter(&yadif, FF.avfilter_get_by_name("yadif"), "deinterlace",
                                              "mode=send_frame:parity=auto:deint=all", nullptr, FGraph.get());
    if (ret >= 0)
        ret = FF.avfilter_graph_create_filter(&FSink, FF.avfilter_get_by_name("buffersink"), "out", nullptr,
                                              nullptr, FGraph.get());
    if (ret >= 0) ret = FF.avfilter_link(FSource, 0, yadif, 0);
    if (ret >= 0) ret = FF.avfilter_link(yadif, 0, FSink, 0);
    if (ret >= 0) ret = FF.avfilter_graph_config(FGraph.get(), nullptr);
    if (ret < 0) {
        FLastError = ErrorText("yadif", ret);
        FGraph.reset();
        FSource = FSink = nullptr;
        return false;
    }
    // Push compares the next picture against these to decide on a rebuild.
    FWidth = Picture->width;
    FHeight = Picture->height;
    FFormat = Picture->format;
    FFlushed = false;
    return true;
}

bool TDeinterlacer::Push(const AVFrame* Picture) {
    if (!Picture) {
        // A flush without a graph, or a second flush, does nothing and succeeds.
        if (!FGraph || FFlushed) return true;
        FFlushed = true;
        const int ret = FF.av_buffersrc_add_frame_flags(FSource, nullptr, 0);
        if (ret < 0) FLastError = ErrorText("yadif", ret);
        return ret >= 0;
    }
    if (!FGraph || FFlushed || Picture->width != FWidth || Picture->height != FHeight ||
        Picture->format != FFormat) {
        if (!Build(Picture)) return false;
    }
    // With KEEP_REF the source takes its own reference, so the caller keeps its picture.
    const int ret =
        FF.av_buffersrc_add_frame_flags(FSource, const_cast<AVFrame*>(Picture), AV_BUFFERSRC_FLAG_KEEP_REF);
    if (ret < 0) {
        FLastError = ErrorText("yadif", ret);
        return false;
    }
    return true;
}

bool TDeinterlacer::Pull(AVFrame* Out) {
    if (!FSink) return false;
    // Any negative code, whether more input is needed or the end was reached after a flush, counts
    // as no picture ready.
    if (FF.av_buffersink_get_frame(FSink, Out) < 0) return false;
    // The filter may count time in finer units than it was given (yadif halves the time base).
    if (Out->pts != AV_NOPTS_VALUE)
        Out->pts = FF.av_rescale_q(Out->pts, FF.av_buffersink_get_time_base(FSink), AVRational{1, 1000000});
    return true;
}
