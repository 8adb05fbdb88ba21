/*
 * Formatting, metadata, filter-sink and timestamp helpers over the media libraries, each calling
 * them through FF. The functions do not depend on one another; only CorrectTimestamp keeps state,
 * in the TTimestampCorrection record the caller passes, so one record must be kept per decoded
 * stream and reused across its pictures.
 */
#include "mediainfo/FFUtils.h"

#include "runtime/FFLoad.h"
#include "runtime/StrFormat.h"

std::string DurationToStr(int64_t d) {
    if (d == AV_NOPTS_VALUE) return "N/A";
    const int64_t seconds = d / 1000000;
    // 3723456789 microseconds is 3723 seconds, shown as "01:02:03.456"; the fraction is cut to
    // milliseconds, not rounded.
    return runtime::StrFormat("%.2d:%.2d:%.2d.%.3d", static_cast<int>(seconds / 60 / 60),
                              static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60),
                              static_cast<int>(d % 1000000 * 1000 / 1000000));
}

std::string MediaTypeName(int mediaType) {
    switch (mediaType) {
    case AVMEDIA_TYPE_VIDEO:
        return "Video";
    case AVMEDIA_TYPE_AUDIO:
        return "Audio";
    case AVMEDIA_TYPE_DATA:
        return "Data";
    case AVMEDIA_TYPE_SUBTITLE:
        return "Subtitle";
    case AVMEDIA_TYPE_ATTACHMENT:
        return "Attachment";
    default:
        return "Unknown";
    }
}

std::string MetadataValue(const AVDictionary* metadata, const std::string& key, const std::string& def) {
    const AVDictionaryEntry* entry = FF.av_dict_get(metadata, key.c_str(), nullptr, 0);
    // A missing entry and an entry with a null value both give def.
    return entry && entry->value ? std::string(entry->value) : def;
}

int CreateVideoSinkFilter(AVFilterGraph* graph, const char* name, AVPixelFormat pixelFormat,
                          AVFilterContext** sink) {
    *sink = nullptr;
    if (pixelFormat == AV_PIX_FMT_NONE) return AVERROR(EINVAL);
    const AVFilter* filter = FF.avfilter_get_by_name("buffersink");
    if (!filter) return AVERROR_FILTER_NOT_FOUND;
    AVFilterContext* ctx = FF.avfilter_graph_alloc_filter(graph, filter, name);
    if (!ctx) return AVERROR(ENOMEM);
    const int formats[] = {pixelFormat};
    // The option takes the list as the raw bytes of int values; with one element the sink accepts
    // only that format.
    int error = FF.av_opt_set_bin(ctx, "pix_fmts", reinterpret_cast<const uint8_t*>(formats), sizeof formats,
                                  AV_OPT_SEARCH_CHILDREN);
    if (error >= 0) error = FF.avfilter_init_str(ctx, nullptr);
    // The filter is freed when setting the option or initializing fails, so the graph keeps no
    // half-made sink, and *sink stays nullptr.
    if (error < 0) {
        FF.avfilter_free(ctx);
        return error;
    }
    *sink = ctx;
    return 0;
}

int GetFilteredVideoFrame(AVFilterContext* sink, AVFrame* frame, AVRational& timeBase) {
    const int error = FF.av_buffersink_get_frame(sink, frame);
    // "Needs more input" becomes -2 so callers can tell it from end of stream and real errors; the
    // time base is read only after a picture was taken.
    if (error == AVERROR(EAGAIN)) return -2;
    if (error < 0) return error;
    timeBase = FF.av_buffersink_get_time_base(sink);
    return 1;
}

int64_t CorrectTimestamp(TTimestampCorrection& state, int64_t decodingTime, int64_t reorderedTime) {
    if (decodingTime != AV_NOPTS_VALUE) {
        // A time not above the previous one counts as a fault; the first never does, because the
        // last times start at AV_NOPTS_VALUE, the smallest int64_t.
        state.FaultyDts += decodingTime <= state.LastDts;
        state.LastDts = decodingTime;
    }
    if (reorderedTime != AV_NOPTS_VALUE) {
        state.FaultyPts += reorderedTime <= state.LastPts;
        state.LastPts = reorderedTime;
    }
    // The reordered time wins unless it has had more faults than the decoding time; decoding times
    // 10, 10, 11 with rising reordered times give one decoding fault, so the reordered time is
    // used.
    if (reorderedTime != AV_NOPTS_VALUE &&
        (state.FaultyPts <= state.FaultyDts || decodingTime == AV_NOPTS_VALUE))
        return reorderedTime;
    return decodingTime;
}
