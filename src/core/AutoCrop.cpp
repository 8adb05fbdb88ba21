#include "core/AutoCrop.h"

#include "core/ConvertJob.h"
#include "core/formats/OutputFormats.h"
#include "runtime/LibraryPtr.h"
#include "runtime/StrFormat.h"
#include "runtime/URLSchemes.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace app {

using runtime::StrFormat;

bool ParseCropChoice(std::string_view text, TCropChoice& choice) {
    if (text == "auto" || text == "none") {
        choice = TCropChoice{text == "auto" ? TCropChoice::Auto : TCropChoice::Off, {}};
        return true;
    }
    int values[4];
    const char* p = text.data();
    const char* end = text.data() + text.size();
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (p == end || *p != ':') return false;
            ++p;
        }
        if (p == end || *p < '0' || *p > '9') return false; // no sign, no blank
        const auto [next, error] = std::from_chars(p, end, values[i]);
        if (error != std::errc() || values[i] > 4096 || values[i] % 2 != 0) return false;
        p = next;
    }
    if (p != end) return false;
    choice = TCropChoice{TCropChoice::Fixed, {values[0], values[1], values[2], values[3]}};
    return true;
}

std::string CropFilter(const TCropBorders& b) {
    if (b.None()) return {};
    return StrFormat("crop=iw-%d:ih-%d:%d:%d", b.Left + b.Right, b.Top + b.Bottom, b.Left, b.Top);
}

std::string CropText(const TCropBorders& b) {
    return StrFormat("%d:%d:%d:%d", b.Top, b.Bottom, b.Left, b.Right);
}

namespace {

// One picture's borders by the cropdetect filter; empty for a picture without any content (black
// through and through) or when the filter cannot run.
std::optional<TCropBorders> PictureBorders(AVFrame* picture, AVRational sar) {
    TFilterGraphPtr graph(FF.avfilter_graph_alloc());
    if (!graph) return std::nullopt;
    AVFilterContext *source = nullptr, *detect = nullptr, *sink = nullptr;
    const std::string args =
        StrFormat("video_size=%dx%d:pix_fmt=%d:time_base=1/25:pixel_aspect=%d/%d", picture->width,
                  picture->height, picture->format, sar.num > 0 ? sar.num : 1, sar.num > 0 ? sar.den : 1);
    if (FF.avfilter_graph_create_filter(&source, FF.avfilter_get_by_name("buffer"), "src", args.c_str(),
                                        nullptr, graph.get()) < 0 ||
        FF.avfilter_graph_create_filter(&detect, FF.avfilter_get_by_name("cropdetect"), "detect",
                                        "limit=24:round=2:skip=0", nullptr, graph.get()) < 0 ||
        FF.avfilter_graph_create_filter(&sink, FF.avfilter_get_by_name("buffersink"), "sink", nullptr,
                                        nullptr, graph.get()) < 0 ||
        FF.avfilter_link(source, 0, detect, 0) < 0 || FF.avfilter_link(detect, 0, sink, 0) < 0 ||
        FF.avfilter_graph_config(graph.get(), nullptr) < 0)
        return std::nullopt;
    if (FF.av_buffersrc_add_frame_flags(source, picture, AV_BUFFERSRC_FLAG_KEEP_REF) < 0) return std::nullopt;
    if (FF.av_buffersrc_add_frame_flags(source, nullptr, 0) < 0) return std::nullopt; // end of input
    TFramePtr out(FF.av_frame_alloc());
    if (!out || FF.av_buffersink_get_frame(sink, out.get()) < 0) return std::nullopt;
    int x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (auto [key, value] : {std::pair{"lavfi.cropdetect.x1", &x1}, std::pair{"lavfi.cropdetect.x2", &x2},
                              std::pair{"lavfi.cropdetect.y1", &y1}, std::pair{"lavfi.cropdetect.y2", &y2}}) {
        const AVDictionaryEntry* entry = FF.av_dict_get(out->metadata, key, nullptr, 0);
        if (!entry) return std::nullopt;
        *value = std::atoi(entry->value);
    }
    if (x2 < x1 || y2 < y1) return std::nullopt; // nothing but black
    return TCropBorders{y1, picture->height - 1 - y2, x1, picture->width - 1 - x2};
}

// Decodes the first picture at or after `position` (AV_TIME_BASE units) into `picture`.
bool PictureAt(AVFormatContext* ic, AVCodecContext* decoder, int stream, int64_t position, AVFrame* picture) {
    if (FF.avformat_seek_file(ic, -1, INT64_MIN, position, INT64_MAX, 0) < 0 &&
        FF.av_seek_frame(ic, -1, position, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    FF.avcodec_flush_buffers(decoder);
    TPacketPtr packet(FF.av_packet_alloc());
    if (!packet) return false;
    for (int reads = 0; reads < 2000; ++reads) {
        const int read = FF.av_read_frame(ic, packet.get());
        if (read >= 0 && packet->stream_index != stream) {
            FF.av_packet_unref(packet.get());
            continue;
        }
        FF.avcodec_send_packet(decoder, read >= 0 ? packet.get() : nullptr); // null drains at the end
        FF.av_packet_unref(packet.get());
        if (FF.avcodec_receive_frame(decoder, picture) >= 0) return true;
        if (read < 0) return false;
    }
    return false;
}

// The borders of `samples` pictures of one input; false when it cannot be read.
bool SampleInput(const std::string& input, int samples, std::vector<TCropBorders>& found, int& width,
                 int& height) {
    TInputContext ic;
    if (OpenInput(ic, input) < 0 || FindStreamInfo(ic.get()) < 0) return false;
    const int stream = FF.av_find_best_stream(ic.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0) return false;
    const AVStream* st = ic->streams[stream];
    const AVCodec* codec = FF.avcodec_find_decoder(st->codecpar->codec_id);
    TCodecContextPtr decoder(FF.avcodec_alloc_context3(codec));
    if (!codec || !decoder || FF.avcodec_parameters_to_context(decoder.get(), st->codecpar) < 0 ||
        FF.avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return false;
    const int64_t start = ic->start_time != AV_NOPTS_VALUE ? ic->start_time : 0;
    const int64_t length = ic->duration > 0 ? ic->duration : 0;
    TFramePtr picture(FF.av_frame_alloc());
    if (!picture) return false;
    for (int i = 0; i < samples; ++i) {
        // Points in the middle of equal stretches: none at the very start or end.
        const int64_t position = start + length * (2 * i + 1) / (2 * samples);
        if (!PictureAt(ic.get(), decoder.get(), stream, position, picture.get())) continue;
        width = picture->width;
        height = picture->height;
        if (auto borders = PictureBorders(picture.get(), st->codecpar->sample_aspect_ratio))
            found.push_back(*borders);
        FF.av_frame_unref(picture.get());
    }
    return true;
}

} // namespace

TCropDetection DetectCrop(const std::vector<std::string>& inputs, int samples) {
    TCropDetection result;
    std::vector<TCropBorders> found;
    for (const std::string& input : inputs) {
        if (!SampleInput(input, samples, found, result.Width, result.Height)) {
            result.Message = "Auto-crop: the title could not be read; no crop.";
            return result;
        }
    }
    if (found.empty()) {
        result.Message = "Auto-crop: no picture to measure; no crop.";
        return result;
    }
    TCropBorders low = found.front(), high = found.front();
    for (const TCropBorders& b : found) {
        low = {std::min(low.Top, b.Top), std::min(low.Bottom, b.Bottom), std::min(low.Left, b.Left),
               std::min(low.Right, b.Right)};
        high = {std::max(high.Top, b.Top), std::max(high.Bottom, b.Bottom), std::max(high.Left, b.Left),
                std::max(high.Right, b.Right)};
    }
    if (high.Top - low.Top > kCropTolerance || high.Bottom - low.Bottom > kCropTolerance ||
        high.Left - low.Left > kCropTolerance || high.Right - low.Right > kCropTolerance) {
        result.Message = "Auto-crop: the black borders change within the title; no crop.";
        return result;
    }
    const auto even = [](int v) { return v / 2 * 2; };
    result.Borders = {even(low.Top), even(low.Bottom), even(low.Left), even(low.Right)};
    result.Found = true;
    result.Message =
        result.Borders.None()
            ? "Auto-crop: no black borders; no crop."
            : StrFormat("Auto-crop: %dx%d cut to %dx%d (top %d, bottom %d, left %d, right %d).", result.Width,
                        result.Height, result.Width - result.Borders.Left - result.Borders.Right,
                        result.Height - result.Borders.Top - result.Borders.Bottom, result.Borders.Top,
                        result.Borders.Bottom, result.Borders.Left, result.Borders.Right);
    return result;
}

bool CropsPictures(int formatClass, int format, int preset) {
    if (!formats::KeepsSubtitleTracks(formatClass, format)) return false;
    TOutputOptions options;
    ResetOutputOptions(options);
    formats::ApplyPreset(formatClass, format, preset, options);
    return !options.VideoCodec.empty() && options.VideoCodec != "copy";
}

std::string ApplyCrop(TJobRequest& request, const TCropChoice& choice) {
    TCropBorders borders = choice.Borders;
    std::string line;
    switch (choice.Mode) {
    case TCropChoice::Off:
        return {};
    case TCropChoice::Fixed:
        line = "Crop: " + CropText(borders) + " (top:bottom:left:right).";
        break;
    case TCropChoice::Auto: {
        const TCropDetection found = DetectCrop(request.Addresses);
        borders = found.Found ? found.Borders : TCropBorders{};
        line = found.Message;
        break;
    }
    }
    if (const std::string filter = CropFilter(borders); !filter.empty()) {
        request.ApplyPreset = [preset = std::move(request.ApplyPreset), filter](TOutputOptions& options) {
            if (preset) preset(options);
            options.VideoFilters =
                options.VideoFilters.empty() ? filter : filter + "," + options.VideoFilters;
        };
    }
    return line;
}

} // namespace app
