// The video filter chain of an encoded output stream: buffer source -> (scale) -> the "vf" text ->
// video sink with the encoder's pixel format. The loop pushes decoded pictures into the source and
// takes the filtered ones from the sink (GetFilteredVideoFrame).

#include "engine/FFmpegException.h"
#include "engine/Transcoder.h"
#include "mediainfo/FFUtils.h"
#include "runtime/StrFormat.h"

using runtime::StrFormat;

namespace {

TFilterInOutPtr MakeInOut(const char* Name, AVFilterContext* Filter) {
    TFilterInOutPtr io(FF.avfilter_inout_alloc());
    if (!io) return io;
    io->name = FF.av_strdup(Name);
    io->filter_ctx = Filter;
    io->pad_idx = 0;
    io->next = nullptr;
    return io;
}

} // namespace

int TTranscoder::ConfigureVideoFilters(TInputStream& Ist, TOutputStream& Ost) {
    AVCodecContext* codec = Ost.Codec;
    const int error = [&]() -> int {
        // The graph of this stream.
        Ost.FilterGraph.reset(FF.avfilter_graph_alloc());
        AVFilterGraph* graph = Ost.FilterGraph.get();
        if (!graph) return AVERROR(ENOMEM);
        const int width = Ost.ResampleWidth;
        const int height = Ost.ResampleHeight;
        const int format = Ost.ResamplePixFmt;

        // Source: pictures of the decoder's size and format, times in microseconds, at the stream's
        // frame rate (filters that drop pictures in a steady rhythm, such as decimate, need it).
        AVFilterContext* source = nullptr;
        std::string sourceArgs = StrFormat(
            "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", width, height, format, 1,
            1000000,
            Ist.St->codecpar->sample_aspect_ratio.num > 0 ? Ist.St->codecpar->sample_aspect_ratio.num : 0,
            Ist.St->codecpar->sample_aspect_ratio.num > 0 ? Ist.St->codecpar->sample_aspect_ratio.den : 1);
        if (const AVRational rate = Ist.St->r_frame_rate; rate.num > 0 && rate.den > 0)
            sourceArgs += StrFormat(":frame_rate=%d/%d", rate.num, rate.den);
        int ret = FF.avfilter_graph_create_filter(&source, FF.avfilter_get_by_name("buffer"), "src",
                                                  sourceArgs.c_str(), nullptr, graph);
        if (ret < 0) return ret;

        // Sink with the encoder's pixel format.
        AVFilterContext* sink = nullptr;
        ret = CreateVideoSinkFilter(graph, "out", codec->pix_fmt, &sink);
        if (ret < 0) return ret;

        // Scaling to the output size.
        int64_t swsFlags = FSettings.SwsFlags;
        if (SwsContext* scaler = FGenericOptions.ScalerContext())
            FF.av_opt_get_int(scaler, "sws_flags", 0, &swsFlags);
        AVFilterContext* last = source;
        if (codec->width != width || codec->height != height) {
            AVFilterContext* scale = nullptr;
            const std::string scaleArgs =
                StrFormat("%d:%d:flags=%d", codec->width, codec->height, static_cast<int>(swsFlags));
            ret = FF.avfilter_graph_create_filter(&scale, FF.avfilter_get_by_name("scale"), "scale",
                                                  scaleArgs.c_str(), nullptr, graph);
            if (ret < 0) return ret;
            ret = FF.avfilter_link(last, 0, scale, 0);
            if (ret < 0) return ret;
            last = scale;
        }

        // The scaler options of the scale filters the graph inserts itself.
        ret = FF.av_opt_set(graph, "scale_sws_opts",
                            StrFormat("flags=0x%X", static_cast<unsigned>(swsFlags)).c_str(), 0);
        if (ret < 0) return ret;

        // The chain of the "vf" text between the last filter and the sink.
        if (!Ost.VideoFilters.empty()) {
            TFilterInOutPtr outputs = MakeInOut("in", last);
            TFilterInOutPtr inputs = MakeInOut("out", sink);
            if (!outputs || !inputs || !outputs->name || !inputs->name) return AVERROR(ENOMEM);
            // The parser takes the lists and hands back what it left open; both are freed here.
            AVFilterInOut* in = inputs.release();
            AVFilterInOut* out = outputs.release();
            ret = FF.avfilter_graph_parse_ptr(graph, Ost.VideoFilters.c_str(), &in, &out, nullptr);
            inputs.reset(in);
            outputs.reset(out);
            if (ret < 0) return ret;
        } else {
            ret = FF.avfilter_link(last, 0, sink, 0);
            if (ret < 0) return ret;
        }

        // Configure; the encoder takes the size the sink receives.
        ret = FF.avfilter_graph_config(graph, nullptr);
        if (ret < 0) return ret;
        codec->width = FF.av_buffersink_get_w(sink);
        codec->height = FF.av_buffersink_get_h(sink);
        Ist.InputVideoFilter = source;
        Ist.OutputVideoFilter = sink;
        return 0;
    }();
    if (error < 0) FLastError = ErrorMessage(error);
    return error;
}
