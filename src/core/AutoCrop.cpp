/*
 * Finds a title's black borders and the kind of its pictures by decoding samples, then turns what
 * it finds into video filters on a job's preset. SampleInput opens each input and seeks to points
 * spread over its length. At each point it measures the first picture with a one-shot cropdetect
 * graph (PictureBorders) and feeds the whole run to an idet graph (TInterlaceCount), adding all
 * results into one TSamples shared across inputs. SurveyTitles reduces those samples to a crop
 * (CropOf) and a picture kind (ClassifyPictures). ApplyPictureChoices and ApplyCrop wrap
 * request.ApplyPreset so that the earlier preset runs first and the new filters are put in front
 * of its own.
 */
#include "core/AutoCrop.h"

#include "DVDAddress.h"
#include "core/ConvertJob.h"
#include "core/formats/OutputFormats.h"
#include "runtime/LibraryPtr.h"
#include "runtime/StrFormat.h"
#include "runtime/URLSchemes.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>

namespace app {

using runtime::StrFormat;

// Walks the text as four unsigned numbers separated by colons. For example, "8:8:0:0" gives Fixed
// with Top 8, Bottom 8, Left 0, Right 0. "8:7:0:0" fails because 7 is odd, and "8:8:0" fails
// because the fourth number is missing. `choice` is written only on success.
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
        // from_chars would accept a leading '-', so a digit is required first; this keeps every
        // value non-negative.
        if (p == end || *p < '0' || *p > '9') return false; // no sign, no blank
        const auto [next, error] = std::from_chars(p, end, values[i]);
        // A number too large for int comes back as an errc error; the rest is the 0..4096 even
        // range.
        if (error != std::errc() || values[i] > 4096 || values[i] % 2 != 0) return false;
        p = next;
    }
    // Trailing text after the fourth number, as in "8:8:0:0x", rejects the whole choice.
    if (p != end) return false;
    choice = TCropChoice{TCropChoice::Fixed, {values[0], values[1], values[2], values[3]}};
    return true;
}

// The output width and height shrink by the summed borders, and the origin is the left and top
// border. For example, top 8, bottom 8, left 4, right 6 gives "crop=iw-10:ih-16:4:8".
std::string CropFilter(const TCropBorders& b) {
    if (b.None()) return {};
    return StrFormat("crop=iw-%d:ih-%d:%d:%d", b.Left + b.Right, b.Top + b.Bottom, b.Left, b.Top);
}

// Uses the same order ParseCropChoice reads, so the text parses back to the same borders.
std::string CropText(const TCropBorders& b) {
    return StrFormat("%d:%d:%d:%d", b.Top, b.Bottom, b.Left, b.Right);
}

namespace {

// One picture's borders by the cropdetect filter; empty for a picture without any content (black
// through and through) or when the filter cannot run.
std::optional<TCropBorders> PictureBorders(AVFrame* picture, AVRational sar) {
    // Builds a fresh graph per picture, buffer to cropdetect to buffersink. TFilterGraphPtr frees
    // it on every return path.
    TFilterGraphPtr graph(FF.avfilter_graph_alloc());
    if (!graph) return std::nullopt;
    AVFilterContext *source = nullptr, *detect = nullptr, *sink = nullptr;
    // Only one picture passes, so the time base is arbitrary. An unknown aspect (num 0) is passed
    // as 1/1.
    const std::string args =
        StrFormat("video_size=%dx%d:pix_fmt=%d:time_base=1/25:pixel_aspect=%d/%d", picture->width,
                  picture->height, picture->format, sar.num > 0 ? sar.num : 1, sar.num > 0 ? sar.den : 1);
    // skip=0 makes cropdetect measure the very first picture it gets, which here is the only one.
    if (FF.avfilter_graph_create_filter(&source, FF.avfilter_get_by_name("buffer"), "src", args.c_str(),
                                        nullptr, graph.get()) < 0 ||
        FF.avfilter_graph_create_filter(&detect, FF.avfilter_get_by_name("cropdetect"), "detect",
                                        "limit=24:round=2:skip=0", nullptr, graph.get()) < 0 ||
        FF.avfilter_graph_create_filter(&sink, FF.avfilter_get_by_name("buffersink"), "sink", nullptr,
                                        nullptr, graph.get()) < 0 ||
        FF.avfilter_link(source, 0, detect, 0) < 0 || FF.avfilter_link(detect, 0, sink, 0) < 0 ||
        FF.avfilter_graph_config(graph.get(), nullptr) < 0)
        return std::nullopt;
    // KEEP_REF leaves the caller's picture usable, since SampleInput goes on to feed the same
    // picture to the interlace count.
    if (FF.av_buffersrc_add_frame_flags(source, picture, AV_BUFFERSRC_FLAG_KEEP_REF) < 0) return std::nullopt;
    // Sending null ends the input so the filter passes its one picture to the sink.
    if (FF.av_buffersrc_add_frame_flags(source, nullptr, 0) < 0) return std::nullopt; // end of input
    TFramePtr out(FF.av_frame_alloc());
    if (!out || FF.av_buffersink_get_frame(sink, out.get()) < 0) return std::nullopt;
    int x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    // cropdetect reports the first and last column and row that hold content; if any key is
    // missing, there is no measurement.
    for (auto [key, value] : {std::pair{"lavfi.cropdetect.x1", &x1}, std::pair{"lavfi.cropdetect.x2", &x2},
                              std::pair{"lavfi.cropdetect.y1", &y1}, std::pair{"lavfi.cropdetect.y2", &y2}}) {
        const AVDictionaryEntry* entry = FF.av_dict_get(out->metadata, key, nullptr, 0);
        if (!entry) return std::nullopt;
        *value = std::atoi(entry->value);
    }
    // Example: a 720x576 picture with x1 0, x2 719, y1 72, y2 503 gives Top 72, Bottom 576-1-503 =
    // 72, Left 0, Right 0.
    if (x2 < x1 || y2 < y1) return std::nullopt; // nothing but black
    return TCropBorders{y1, picture->height - 1 - y2, x1, picture->width - 1 - x2};
}

// Decodes the next picture of the stream into `picture`; at the end of the input the decoder is
// drained.
bool NextPicture(AVFormatContext* ic, AVCodecContext* decoder, int stream, AVFrame* picture) {
    TPacketPtr packet(FF.av_packet_alloc());
    if (!packet) return false;
    // A picture the decoder already holds is returned before more packets are read.
    if (FF.avcodec_receive_frame(decoder, picture) >= 0) return true;
    // The 2000-read cap ends the search on a stream that yields no pictures; skipped packets of
    // other streams count toward it.
    for (int reads = 0; reads < 2000; ++reads) {
        const int read = FF.av_read_frame(ic, packet.get());
        if (read >= 0 && packet->stream_index != stream) {
            FF.av_packet_unref(packet.get());
            continue;
        }
        // Once reading fails, null is sent so the decoder gives up its buffered pictures; false
        // comes only when none remain.
        FF.avcodec_send_packet(decoder, read >= 0 ? packet.get() : nullptr); // null drains at the end
        FF.av_packet_unref(packet.get());
        if (FF.avcodec_receive_frame(decoder, picture) >= 0) return true;
        if (read < 0) return false;
    }
    return false;
}

// Decodes the first picture at or after `position` (AV_TIME_BASE units) into `picture`.
bool PictureAt(AVFormatContext* ic, AVCodecContext* decoder, int stream, int64_t position, AVFrame* picture) {
    // Tries the nearest-point seek first, then a backward seek. The decoder flush that follows
    // keeps pictures from before the seek from coming out.
    if (FF.avformat_seek_file(ic, -1, INT64_MIN, position, INT64_MAX, 0) < 0 &&
        FF.av_seek_frame(ic, -1, position, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    FF.avcodec_flush_buffers(decoder);
    return NextPicture(ic, decoder, stream, picture);
}

// The interlace detector over one run of consecutive pictures: the libraries' idet filter marks
// each picture combed (either field first) or progressive, and a field repeated from the picture
// before. Its threshold is raised from the filter's default: fine horizontal detail of progressive
// pictures reads as combing at the default, but not at 1.5, and combing from motion between the
// fields stays far above it.
class TInterlaceCount {
public:
    // Must succeed before Push. The graph is sized and formatted from the run's first picture, and
    // later pictures of the run are assumed to match it.
    bool Open(const AVFrame* picture) {
        graph_.reset(FF.avfilter_graph_alloc());
        if (!graph_) return false;
        const std::string args = StrFormat("video_size=%dx%d:pix_fmt=%d:time_base=1/25:pixel_aspect=1/1",
                                           picture->width, picture->height, picture->format);
        AVFilterContext* detect = nullptr;
        return FF.avfilter_graph_create_filter(&source_, FF.avfilter_get_by_name("buffer"), "src",
                                               args.c_str(), nullptr, graph_.get()) >= 0 &&
               FF.avfilter_graph_create_filter(&detect, FF.avfilter_get_by_name("idet"), "idet",
                                               "intl_thres=1.5", nullptr, graph_.get()) >= 0 &&
               FF.avfilter_graph_create_filter(&sink_, FF.avfilter_get_by_name("buffersink"), "sink", nullptr,
                                               nullptr, graph_.get()) >= 0 &&
               FF.avfilter_link(source_, 0, detect, 0) >= 0 && FF.avfilter_link(detect, 0, sink_, 0) >= 0 &&
               FF.avfilter_graph_config(graph_.get(), nullptr) >= 0;
    }
    // Hands a picture over (null: the run's end) and counts what comes out.
    bool Push(AVFrame* picture, TPictureTally& tally) {
        // Numbers the pictures 0, 1, 2… so the buffer source sees rising timestamps whatever the
        // stream carried.
        if (picture) picture->pts = next_++;
        if (FF.av_buffersrc_add_frame_flags(source_, picture, picture ? AV_BUFFERSRC_FLAG_KEEP_REF : 0) < 0)
            return false;
        TFramePtr out(FF.av_frame_alloc());
        if (!out) return false;
        // idet can hold pictures back, so one push may yield zero or several frames; the null push
        // at the run's end drains the rest. A picture judged neither combed nor progressive counts
        // only toward Pictures.
        while (FF.av_buffersink_get_frame(sink_, out.get()) >= 0) {
            const AVDictionaryEntry* single =
                FF.av_dict_get(out->metadata, "lavfi.idet.single.current_frame", nullptr, 0);
            const AVDictionaryEntry* repeated =
                FF.av_dict_get(out->metadata, "lavfi.idet.repeated.current_frame", nullptr, 0);
            ++tally.Pictures;
            if (single && (std::strcmp(single->value, "tff") == 0 || std::strcmp(single->value, "bff") == 0))
                ++tally.Interlaced;
            else if (single && std::strcmp(single->value, "progressive") == 0)
                ++tally.Progressive;
            // Any repeated-field value other than "neither" counts.
            if (repeated && std::strcmp(repeated->value, "neither") != 0) ++tally.RepeatedFields;
            FF.av_frame_unref(out.get());
        }
        return true;
    }

private:
    TFilterGraphPtr graph_;
    AVFilterContext* source_ = nullptr;
    AVFilterContext* sink_ = nullptr;
    int64_t next_ = 0;
};

// What the samples of the inputs showed.
struct TSamples {
    // One entry per run whose first picture had content; an input contributes nothing for seeks
    // that failed.
    std::vector<TCropBorders> Borders;
    // The size of the last picture decoded, from whichever input was sampled last.
    int Width = 0, Height = 0;
    // Accumulates over every run of every input.
    TPictureTally Pictures;
};

// Samples one input: `samples` runs of `run` consecutive pictures at points spread over it; the
// first picture of each run is measured for its borders, every picture of the run for its kind.
// False when the input cannot be read.
bool SampleInput(const std::string& input, int samples, int run, TSamples& found) {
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
    // Both are in AV_TIME_BASE units. An unknown duration makes length 0, so every sample point
    // falls at the start.
    const int64_t start = ic->start_time != AV_NOPTS_VALUE ? ic->start_time : 0;
    const int64_t length = ic->duration > 0 ? ic->duration : 0;
    // The frame rate is taken from the first input sampled and kept for the rest.
    if (found.Pictures.RateNum == 0) {
        found.Pictures.RateNum = st->r_frame_rate.num;
        found.Pictures.RateDen = st->r_frame_rate.den;
    }
    TFramePtr picture(FF.av_frame_alloc());
    if (!picture) return false;
    for (int i = 0; i < samples; ++i) {
        // Points in the middle of equal stretches: none at the very start or end.
        const int64_t position = start + length * (2 * i + 1) / (2 * samples);
        // A failed seek skips only that sample; the input still counts as read.
        if (!PictureAt(ic.get(), decoder.get(), stream, position, picture.get())) continue;
        found.Width = picture->width;
        found.Height = picture->height;
        if (auto borders = PictureBorders(picture.get(), st->codecpar->sample_aspect_ratio))
            found.Borders.push_back(*borders);
        TInterlaceCount count;
        // A run of 1 (DetectCrop) opens no idet graph. If Open or a Push fails, counting stops,
        // but the rest of the run still adds to Decoded and FlaggedRepeats.
        bool counting = run > 1 && count.Open(picture.get());
        for (int k = 0; k < run; ++k) {
            if (k > 0 && !NextPicture(ic.get(), decoder.get(), stream, picture.get())) break;
            // The stream shows the picture a field longer: pulldown flagged in the stream.
            if (picture->repeat_pict > 0) ++found.Pictures.FlaggedRepeats;
            ++found.Pictures.Decoded;
            counting = counting && count.Push(picture.get(), found.Pictures);
            // Unref before NextPicture decodes into the same frame.
            FF.av_frame_unref(picture.get());
        }
        // The null push flushes the pictures idet still holds for this run.
        if (counting) count.Push(nullptr, found.Pictures);
    }
    return true;
}

// Takes the spread of each side over all samples. Example: tops 70, 72, 72 give a spread of 2,
// within kCropTolerance, so Top is 70; a left border of 3 becomes 2.
TCropDetection CropOf(const TSamples& samples) {
    TCropDetection result;
    result.Width = samples.Width;
    result.Height = samples.Height;
    const std::vector<TCropBorders>& found = samples.Borders;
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
    // Found is also true when every border rounds to 0; the message then says no crop.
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

} // namespace

// The checks run in order: flagged film, then telecined, then interlaced, else progressive. Film
// needs the NTSC rate; interlaced needs combed pictures to be at least half of those judged combed
// or progressive.
TPictureDetection ClassifyPictures(const TPictureTally& t) {
    TPictureDetection result;
    result.Tally = t;
    const std::string counts =
        StrFormat("%d of %d sampled pictures combed, %d with a repeated field, %d flagged to repeat a field",
                  t.Interlaced, t.Pictures, t.RepeatedFields, t.FlaggedRepeats);
    // The NTSC rate: 29.97 pictures a second, or 59.94 where the stream is timed by fields (as the
    // libraries read a stream whose pictures last two fields or three).
    const bool ntsc = (t.RateNum == 30000 || t.RateNum == 60000) && t.RateDen == 1001;
    // With fewer than 10 decoded pictures, Kind stays Unknown, which PictureHandling maps to no
    // filters.
    if (t.Decoded < kFewestKindPictures) {
        result.Message = "Pictures: too few pictures to tell progressive from interlaced; left as they are.";
        return result;
    }
    // Pulldown repeats a field of two film pictures in every four (3:2): 40 % of the pictures, be it
    // as a flag in the stream or burned into the pictures.
    if (ntsc && t.FlaggedRepeats * 5 >= t.Decoded) {
        result.Kind = TPictureKind::FlaggedFilm;
        result.Message = "Pictures: film with pulldown flagged in the stream (" + counts +
                         "); written at its 23.976 pictures a second.";
    } else if (ntsc && t.Pictures > 0 && t.RepeatedFields * 5 >= t.Pictures) {
        result.Kind = TPictureKind::Telecined;
        result.Message = "Pictures: telecined film (" + counts +
                         "); its fields matched back into film pictures, 23.976 a second.";
    } else if (t.Interlaced > 0 && t.Interlaced * 2 >= t.Interlaced + t.Progressive) {
        result.Kind = TPictureKind::Interlaced;
        result.Message = "Pictures: interlaced (" + counts + "); deinterlaced.";
    } else {
        result.Kind = TPictureKind::Progressive;
        result.Message = "Pictures: progressive (" + counts + "); left as they are.";
    }
    return result;
}

// Every input feeds one TSamples, so borders must agree across all inputs. If any input cannot be
// opened, both results keep their defaults (not found, Unknown) with failure messages.
TTitleSurvey SurveyTitles(const std::vector<std::string>& inputs, int samples, int run) {
    TTitleSurvey survey;
    TSamples found;
    for (const std::string& input : inputs) {
        if (!SampleInput(input, samples, run, found)) {
            survey.Crop.Message = "Auto-crop: the title could not be read; no crop.";
            survey.Pictures.Message = "Pictures: the title could not be read; left as they are.";
            return survey;
        }
    }
    survey.Crop = CropOf(found);
    survey.Pictures = ClassifyPictures(found.Pictures);
    return survey;
}

// A run of 1 skips the interlace count.
TCropDetection DetectCrop(const std::vector<std::string>& inputs, int samples) {
    return SurveyTitles(inputs, samples, 1).Crop;
}

TPictureHandling PictureHandling(TPictureKind kind) {
    switch (kind) {
    case TPictureKind::Telecined:
        // Each picture's fields matched with its neighbours' into whole film pictures, a picture left
        // combed (a cut, video laid over the film) deinterlaced, then the one duplicate of every five
        // dropped.
        return {"fieldmatch=order=auto:combmatch=full,yadif=deint=interlaced,decimate", "24000/1001"};
    case TPictureKind::FlaggedFilm:
        // The pictures are whole; the stream shows some of them a field longer. Written at the film's
        // rate, each picture once.
        return {"", "24000/1001"};
    case TPictureKind::Interlaced:
        return {"bwdif=mode=send_frame:parity=auto:deint=all", ""};
    default:
        return {};
    }
}

// Applies the preset to fresh default options to see its video codec; an empty codec or "copy"
// means the pictures are not encoded, so there is no crop.
bool CropsPictures(int formatClass, int format, int preset) {
    if (!formats::KeepsSubtitleTracks(formatClass, format)) return false;
    TOutputOptions options;
    ResetOutputOptions(options);
    formats::ApplyPreset(formatClass, format, preset, options);
    return !options.VideoCodec.empty() && options.VideoCodec != "copy";
}

// The survey runs even for Off and Fixed, because the picture kind is still needed.
std::vector<std::string> ApplyPictureChoices(TJobRequest& request, const TCropChoice& choice) {
    std::vector<std::string> lines;
    bool forced = false;
    for (const std::string& text : request.Addresses) {
        dvd::TDVDAddress address;
        // If any address asks for deinterlacing, the survey's kind is ignored for the whole
        // request and no kind filters are added here.
        forced = forced || (dvd::ParseDVDAddress(text, address) && address.Deinterlace != 0);
    }
    const TTitleSurvey survey = SurveyTitles(request.Addresses);
    TCropBorders borders = choice.Borders;
    switch (choice.Mode) {
    case TCropChoice::Off:
        borders = {};
        break;
    case TCropChoice::Fixed:
        lines.push_back("Crop: " + CropText(borders) + " (top:bottom:left:right).");
        break;
    case TCropChoice::Auto:
        borders = survey.Crop.Found ? survey.Crop.Borders : TCropBorders{};
        lines.push_back(survey.Crop.Message);
        break;
    }
    TPictureHandling handling;
    if (forced) {
        lines.push_back("Pictures: deinterlaced, as chosen for the title.");
    } else {
        lines.push_back(survey.Pictures.Message);
        handling = PictureHandling(survey.Pictures.Kind);
    }
    // Kind filters come before the crop. For example, telecined with crop 8:8:0:0 gives
    // "fieldmatch…,decimate,crop=iw-0:ih-16:0:8".
    std::string filters = handling.Filters;
    if (const std::string crop = CropFilter(borders); !crop.empty())
        filters = filters.empty() ? crop : filters + "," + crop;
    if (!filters.empty() || !handling.FrameRate.empty()) {
        // The earlier preset is moved into the new lambda and runs first. The new filters go in
        // front of whatever VideoFilters it set, and a rate replaces its FrameRate.
        request.ApplyPreset = [preset = std::move(request.ApplyPreset), filters,
                               rate = handling.FrameRate](TOutputOptions& options) {
            if (preset) preset(options);
            if (!filters.empty())
                options.VideoFilters =
                    options.VideoFilters.empty() ? filters : filters + "," + options.VideoFilters;
            if (!rate.empty()) options.FrameRate = rate;
        };
    }
    return lines;
}

// The crop-only path: no picture-kind handling. Off leaves the request untouched, and Auto samples
// single pictures only.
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
    // Nothing is wrapped when the borders are all zero, so the preset stays as it was.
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
