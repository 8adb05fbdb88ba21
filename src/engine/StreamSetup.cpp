// Per output stream of a transcode: stream copy parameters, the encoder's side (sample FIFO, scaler,
// video filter chain, two-pass log), the bitstream filters, the printed mapping and the end of an
// output stream's run state. Metadata and chapters are in MetadataAndChapters.cpp.

#include "engine/FFmpegException.h"
#include "engine/Transcoder.h"
#include "mediainfo/FFUtils.h"
#include "runtime/FFLog.h"
#include "runtime/StrFormat.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

using runtime::StrFormat;

namespace {

// The time base a decoder of these parameters would report, ticks per frame included: the frame
// duration for video, one sample for audio; 0/1 when unknown.
AVRational SourceCodecTimeBase(const AVStream* St) {
    const AVCodecParameters* par = St->codecpar;
    // Inverting r_frame_rate gives one tick per frame: 30000/1001 fps becomes 1001/30000, and 25/1
    // becomes 1/25.
    if (par->codec_type == AVMEDIA_TYPE_VIDEO && St->r_frame_rate.num > 0 && St->r_frame_rate.den > 0)
        return AVRational{St->r_frame_rate.den, St->r_frame_rate.num};
    // One tick per sample: 48000 Hz gives 1/48000.
    if (par->codec_type == AVMEDIA_TYPE_AUDIO && par->sample_rate > 0) return AVRational{1, par->sample_rate};
    return AVRational{0, 1};
}

// Divides by 2^Lowres and rounds up, using the arithmetic shift: -721 >> 1 is -361, so 721 with
// Lowres 1 gives 361 and not 360. A Lowres of 0 or less returns Value unchanged.
int LowresShift(int Value, int Lowres) {
    return Lowres > 0 ? -((-Value) >> Lowres) : Value;
}

} // namespace

// Runs the incompatibility checks for every copied stream. For a stream that is not shared, it
// also fills the output stream's parameters, tag and time base from the input stream and mirrors
// them into Ost.Codec.
void TTranscoder::SetupStreamCopy(TOutputStream& Ost, TInputStream& Ist, bool Shared) {
    const AVCodecParameters* ipar = Ist.St->codecpar;
    AVCodecContext* codec = Ost.Codec;

    // Parameters of the source, its extradata included.
    if (static_cast<int64_t>(ipar->extradata_size) + AV_INPUT_BUFFER_PADDING_SIZE > INT_MAX)
        throw FFmpegException("icodec.extradata_size is invalid (too large)");

    // Frames of a copied stream are never decoded: what needs them refuses the copy.
    switch (ipar->codec_type) {
    case AVMEDIA_TYPE_AUDIO:
        // Any volume other than 256 needs decoded samples, so it refuses the copy.
        if (FSettings.AudioVolume != 256)
            throw FFmpegException("-acodec copy and -vol are incompatible (frames are not decoded)");
        if (AudioHookEntry)
            throw FFmpegException("-acodec copy and AudioHook are incompatible (frames are not decoded)");
        break;
    case AVMEDIA_TYPE_VIDEO:
        // A program stream gives a time only to the first picture that begins in a packet: small
        // pictures (a still scene) come without one, which containers such as Matroska refuse. The
        // reader makes them up from the pictures after them (the time of the next reference picture).
        if (AVFormatContext* ic = FFiles.Inputs[Ist.FileIndex].Context.get();
            ic->iformat && (ic->iformat->flags & AVFMT_TS_DISCONT))
            ic->flags |= AVFMT_FLAG_GENPTS;
        if (VideoInputHookEntry || VideoOutputHookEntry)
            throw FFmpegException("-vcodec copy and VideoHook are incompatible (frames are not decoded)");
        if (FSettings.VideoHookPresent)
            throw FFmpegException("-vcodec copy and -vhook are incompatible (frames are not decoded)");
        if (FPreviewFlags != 0)
            throw FFmpegException("-vcodec copy and PostHooks are incompatible (frames are not decoded)");
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        break;
    default:
        throw FFmpegException("invalid codec_type of output stream");
    }
    // When Shared, only the checks above run: the output stream's parameters and time base are
    // left as they are.
    if (Shared) return;

    // Codec, tag, rates, extradata and the kind's parameters from the source.
    AVCodecParameters* par = Ost.St->codecpar;
    // The tag set by an option sits in the context, which avcodec_parameters_to_context overwrites
    // below. It is read here to choose the stream's tag.
    const uint32_t optionTag = codec->codec_tag;
    if (FF.avcodec_parameters_copy(par, ipar) < 0) throw FFmpegException("av_mallocz fail");
    const AVOutputFormat* of = FFiles.Outputs[Ost.FileIndex].Context->oformat;
    // An option's tag wins. Otherwise the source tag is kept when the output format has no tag
    // table, when its table maps that tag to the same codec, or when the table has no tag for the
    // codec. If none holds, the tag is 0 and the muxer picks one.
    if (optionTag != 0)
        par->codec_tag = optionTag;
    else if (!of->codec_tag || FF.av_codec_get_id(of->codec_tag, ipar->codec_tag) == ipar->codec_id ||
             FF.av_codec_get_tag(of->codec_tag, ipar->codec_id) == 0)
        par->codec_tag = ipar->codec_tag;
    else
        par->codec_tag = 0;

    // Time base.
    AVRational timeBase = Ist.St->time_base;
    // For example, a transport stream with time base 1/90000 and 25 fps video gives a codec time
    // base of 1/25. That is coarser, and 1/90000 is finer than 1/1000, so the output gets 1/25. A
    // 1/1000 source fails the last test and is kept.
    const AVRational codecTimeBase = SourceCodecTimeBase(Ist.St);
    if (!FSettings.CopyTb && codecTimeBase.num > 0 && av_q2d(codecTimeBase) > av_q2d(Ist.St->time_base) &&
        av_q2d(Ist.St->time_base) < 1.0 / 1000) {
        // Reduces the fraction to lowest terms, with neither part above INT_MAX.
        FF.av_reduce(&timeBase.num, &timeBase.den, codecTimeBase.num, codecTimeBase.den, INT_MAX);
    }

    // Audio block align.
    if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
        // MP3 is cleared only when its block_align is 1; AC-3 is cleared whatever the value.
        if ((par->block_align == 1 && par->codec_id == AV_CODEC_ID_MP3) || par->codec_id == AV_CODEC_ID_AC3)
            par->block_align = 0;
    }
    // Video: the stream keeps the aspect given when it was created.
    if (par->codec_type == AVMEDIA_TYPE_VIDEO && Ost.St->sample_aspect_ratio.num > 0)
        par->sample_aspect_ratio = Ost.St->sample_aspect_ratio;

    // The record's context mirrors the stream for the loop and the reports.
    FF.avcodec_parameters_to_context(codec, par);
    // The context and the stream end up with the same time base, the one chosen above rather than
    // whatever the parameter copy left.
    codec->time_base = timeBase;
    Ost.St->time_base = timeBase;
}

// Prepares each kind's encoder-side state and marks the pair as decode-and-encode. Unless Shared,
// it then opens the two-pass log when a pass flag is set. Unknown kinds throw.
void TTranscoder::SetupEncoding(TOutputStream& Ost, TInputStream& Ist, int TableIndex, bool Shared) {
    AVCodecContext* enc = Ost.Codec;
    const AVCodecParameters* ipar = Ist.St->codecpar;
    switch (enc->codec_type) {
    case AVMEDIA_TYPE_AUDIO:
        // The FIFO gets at least one channel, so a layout reporting 0 still allocates. The initial
        // room is 1024 samples per channel.
        Ost.Fifo.reset(
            FF.av_audio_fifo_alloc(enc->sample_fmt, std::max(1, enc->ch_layout.nb_channels), 1024));
        if (!Ost.Fifo) throw FFmpegException("av_fifo_alloc fail");
        Ost.ReformatPair = -6;
        // Resampling is needed when the rates differ, for example 44100 Hz in and 48000 Hz out, or
        // when the sync method is above 1.
        Ost.AudioResample = ipar->sample_rate != enc->sample_rate || FSettings.AudioSyncMethod > 1;
        Ost.EncodingNeeded = true;
        Ist.DecodingNeeded = true;
        Ost.ResampleSampleFmt = ipar->format;
        Ost.ResampleChannels = ipar->ch_layout.nb_channels;
        Ost.ResampleSampleRate = ipar->sample_rate;
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        // Subtitle times travel in microseconds; the encoders want a time base all the same.
        if (enc->time_base.num <= 0 || enc->time_base.den <= 0) enc->time_base = AV_TIME_BASE_Q;
        Ost.EncodingNeeded = true;
        Ist.DecodingNeeded = true;
        break;
    case AVMEDIA_TYPE_VIDEO: {
        if (enc->pix_fmt == AV_PIX_FMT_NONE)
            throw FFmpegException("Video pixel format is unknown, stream cannot be encoded");
        // The lowres option of the generic video codec context shrinks the source size. For
        // example, 720x576 with lowres 1 gives 360x288.
        int64_t lowres = 0;
        if (AVCodecContext* options = FGenericOptions.CodecContext(AVMEDIA_TYPE_VIDEO))
            FF.av_opt_get_int(options, "lowres", 0, &lowres);
        const int srcWidth = LowresShift(ipar->width, static_cast<int>(lowres));
        const int srcHeight = LowresShift(ipar->height, static_cast<int>(lowres));
        // A negative, unknown source format is taken as YUV420P.
        const AVPixelFormat srcFormat =
            ipar->format < 0 ? AV_PIX_FMT_YUV420P : static_cast<AVPixelFormat>(ipar->format);
        Ost.VideoResample = enc->width != srcWidth || enc->height != srcHeight || enc->pix_fmt != srcFormat;
        // The scaler and temporary picture are made only without filters; with filters, the graph
        // set up by ConfigureVideoFilters converts instead. av_frame_get_buffer with alignment 0
        // picks the alignment itself.
        if (Ost.VideoResample && !Ost.FiltersInUse) {
            Ost.PictTmp.reset(FF.av_frame_alloc());
            if (!Ost.PictTmp) throw FFmpegException("Cannot allocate temp picture, check pix fmt");
            Ost.PictTmp->format = enc->pix_fmt;
            Ost.PictTmp->width = enc->width;
            Ost.PictTmp->height = enc->height;
            if (FF.av_frame_get_buffer(Ost.PictTmp.get(), 0) < 0)
                throw FFmpegException("Cannot allocate temp picture, check pix fmt");
            // The settings' SwsFlags are the default. When a generic scaler context exists, its
            // sws_flags value is read over them.
            int64_t flags = FSettings.SwsFlags;
            if (SwsContext* scaler = FGenericOptions.ScalerContext())
                FF.av_opt_get_int(scaler, "sws_flags", 0, &flags);
            Ost.ImgResampleCtx.reset(FF.sws_getContext(srcWidth, srcHeight, srcFormat, enc->width,
                                                       enc->height, enc->pix_fmt, static_cast<int>(flags),
                                                       nullptr, nullptr, nullptr));
            if (!Ost.ImgResampleCtx) throw FFmpegException("Cannot get resampling context");
            Ost.OriginalHeight = srcHeight;
            Ost.OriginalWidth = srcWidth;
        }
        // The encoder receives converted pictures, so the raw sample depth copied from the source
        // is cleared.
        if (Ost.VideoResample && !Shared) enc->bits_per_raw_sample = 0;
        Ost.ResampleHeight = srcHeight;
        Ost.ResampleWidth = srcWidth;
        Ost.ResamplePixFmt = srcFormat;
        Ost.EncodingNeeded = true;
        Ist.DecodingNeeded = true;
        // Cleared first, so any message found after a failed ConfigureVideoFilters comes from this
        // call; an empty one gives the generic text.
        FLastError.clear();
        if (Ost.FiltersInUse && ConfigureVideoFilters(Ist, Ost) < 0)
            throw FFmpegException(FLastError.empty() ? std::string("Error opening filters!")
                                                     : "Error opening filters: " + FLastError);
        break;
    }
    default:
        throw FFmpegException("invalid codec_type of output stream");
    }
    if (!Shared && (enc->flags & (AV_CODEC_FLAG_PASS1 | AV_CODEC_FLAG_PASS2)))
        SetupTwoPassLog(Ost, TableIndex);
}

// The log is named from the prefix (default "ffmpeg2pass"), a dash and the table index, for
// example "ffmpeg2pass-0.log", cut to 1023 characters. Pass 1 takes precedence when both flags are
// set: it writes to Ost.LogFile, which EndRun closes. Pass 2 reads the whole file into
// enc->stats_in.
void TTranscoder::SetupTwoPassLog(TOutputStream& Ost, int TableIndex) {
    AVCodecContext* enc = Ost.Codec;
    std::string name =
        (FSettings.PassLogFileName.empty() ? std::string("ffmpeg2pass") : FSettings.PassLogFileName) + "-" +
        std::to_string(TableIndex) + ".log";
    if (name.size() > 1023) name.resize(1023);
    if (enc->flags & AV_CODEC_FLAG_PASS1) {
        std::FILE* file = std::fopen(name.c_str(), "wb");
        if (!file)
            throw FFmpegException(StrFormat("Cannot write log file %s for pass-1 encoding", name.c_str()));
        Ost.LogFile.reset(file);
        return;
    }
    TFilePtr file(std::fopen(name.c_str(), "rb"));
    std::string content;
    bool readable = file != nullptr;
    if (readable) {
        char buffer[65536];
        size_t n = 0;
        // Reads 64 KiB chunks until fread returns 0; ferror then tells a read error apart from the
        // end of the file. An empty file gives empty stats, not an error.
        while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
            content.append(buffer, n);
        readable = !std::ferror(file.get());
    }
    if (!readable)
        throw FFmpegException(
            StrFormat("Cannot read file: Error reading log file \"%s\" for pass-2 encoding", name.c_str()));
    // One extra byte for the terminating NUL, since stats_in is read as a C string. Ost.PassStats
    // owns the buffer for as long as the encoder uses it.
    char* stats = static_cast<char*>(FF.av_malloc(content.size() + 1));
    if (!stats)
        throw FFmpegException(
            StrFormat("Could not allocate file buffer: Error reading log file \"%s\" for pass-2 encoding",
                      name.c_str()));
    std::memcpy(stats, content.data(), content.size());
    stats[content.size()] = 0;
    Ost.PassStats.reset(stats);
    enc->stats_in = stats;
}

// Chains each output stream's filters in order. The first takes the stream's parameters and time
// base, and each later one takes the previous filter's output. Any failed copy or initialisation
// throws, naming the filter and stream #file.index.
void TTranscoder::InitBitstreamFilters() {
    for (TOutputStream* ost : FSession.OutputStreams) {
        if (ost->BitstreamFilters.empty()) continue;
        const AVCodecParameters* par = ost->St->codecpar;
        AVRational timeBase = ost->St->time_base;
        for (TBSFContextPtr& bsf : ost->BitstreamFilters) {
            int error = FF.avcodec_parameters_copy(bsf->par_in, par);
            bsf->time_base_in = timeBase;
            if (error >= 0) error = FF.av_bsf_init(bsf.get());
            if (error < 0)
                throw FFmpegException(
                    ErrorText(StrFormat("Error initializing bitstream filter %s for stream #%d.%d",
                                        bsf->filter->name, ost->FileIndex, ost->Index),
                              error));
            par = bsf->par_out;
            timeBase = bsf->time_base_out;
        }
        // The muxer sees what the last filter gives.
        if (par != ost->St->codecpar) FF.avcodec_parameters_copy(ost->St->codecpar, par);
    }
}

void TTranscoder::PrintStreamMapping() {
    for (int i = 0; i < FFiles.OutputCount; ++i) {
        // In join mode only the first output is dumped, and each stream's output file is printed
        // as 0.
        if (FJoinMode && i > 0) break;
        FF.av_dump_format(FFiles.Outputs[i].Context.get(), i, FFiles.Outputs[i].Context->url, 1);
    }
    if (FSettings.Verbosity < 0) return;
    LogMessage(FEngine, llVerbose, "Stream mapping:");
    for (const TOutputStream* ost : FSession.OutputStreams) {
        const TInputStream* ist = ost->SourceIst;
        // Streams with no source input are skipped, including those cleared by EndRun.
        if (!ist) continue;
        LogMessage(
            FEngine, llVerbose,
            StrFormat(
                "  Stream #%d.%d -> #%d.%d (%s)", ist->FileIndex, ist->StIndex,
                FJoinMode ? 0 : ost->FileIndex, ost->Index,
                MediaTypeName(ost->Codec ? ost->Codec->codec_type : ist->St->codecpar->codec_type).c_str()));
        // A sync line is printed only when the stream syncs to an input other than its own source.
        if (ost->SyncIst && ost->SyncIst != ist)
            LogMessage(FEngine, llVerbose,
                       StrFormat(" [sync #%d.%d (%s)]", ost->SyncIst->FileIndex, ost->SyncIst->StIndex,
                                 MediaTypeName(ost->SyncIst->St->codecpar->codec_type).c_str()));
    }
}

// Releases everything a run created for the stream and forgets its input links, so the next setup
// starts from nothing.
void TOutputStream::EndRun() {
    EncoderOpened = false;
    LogFile.reset();
    Fifo.reset();
    if (EncCtx) {
        // av_freep also nulls the pointer; the size is zeroed to match.
        FF.av_freep(&EncCtx->subtitle_header);
        EncCtx->subtitle_header_size = 0;
    }
    PictTmp.reset();
    ForcedKfPts.clear();
    ImgResampleCtx.reset();
    Resample.reset();
    Reformat.reset();
    FilterGraph.reset();
    SourceIst = nullptr;
    SyncIst = nullptr;
}
