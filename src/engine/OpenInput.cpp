// Opening one input of a task: the pending settings go into the open, the probed streams come back
// into the pending settings so that the outputs opened afterwards default to the input's properties.

#include "engine/FFmpeg.h"
#include "mediainfo/FFUtils.h"
#include "runtime/FFLog.h"
#include "runtime/StrFormat.h"
#include "runtime/UnicodeProtocol.h"

#include <algorithm>
#include <cmath>

using runtime::StrFormat;

namespace {

// How far a title is read for a chosen sound track that the first probe did not meet.
constexpr int64_t kTrackSearchBytes = 64LL << 20;
constexpr int64_t kTrackSearchTime = 60LL * AV_TIME_BASE;

int64_t GenericCodecOption(const TGenericOptionStore& Store, AVMediaType Kind, const char* Name) {
    int64_t value = 0;
    if (AVCodecContext* ctx = Store.CodecContext(Kind)) FF.av_opt_get_int(ctx, Name, 0, &value);
    return value;
}

// The container format the settings force on the next input (taken from them), or null to let the
// probe choose; raises FFmpegException for an unknown name.
const AVInputFormat* TakeForcedInputFormat(TPendingSettings& s) {
    if (s.ForceFormat.empty()) return nullptr;
    const AVInputFormat* format = FF.av_find_input_format(s.ForceFormat.c_str());
    if (!format) throw FFmpegException(StrFormat("Unknown input format: \"%s\"", s.ForceFormat.c_str()));
    s.ForceFormat.clear();
    return format;
}

// The settings that belong to one input only and are dropped when its open fails.
void DropInputOnlySettings(TPendingSettings& s) {
    s.VideoCodecName.clear();
    s.AudioCodecName.clear();
    s.SubtitleCodecName.clear();
    s.VideoChannel = 0;
}

} // namespace

// The pending frame, sample and device settings as options of the demuxer.
void TCustomFFmpeg::FillDemuxerOptions(AVDictionary*& Options) const {
    const TPendingSettings& s = FSettings;
    FF.av_dict_set(&Options, "sample_rate", std::to_string(s.AudioSampleRate).c_str(), 0);
    FF.av_dict_set(&Options, "channels", std::to_string(s.AudioChannels).c_str(), 0);
    if (s.FrameRate.num > 0 && s.FrameRate.den > 0)
        FF.av_dict_set(&Options, "framerate", StrFormat("%d/%d", s.FrameRate.num, s.FrameRate.den).c_str(),
                       0);
    if (s.FrameWidth > 0 && s.FrameHeight > 0)
        FF.av_dict_set(&Options, "video_size", StrFormat("%dx%d", s.FrameWidth, s.FrameHeight).c_str(), 0);
    if (s.FramePixFmt >= 0)
        if (const char* name = FF.av_get_pix_fmt_name(static_cast<AVPixelFormat>(s.FramePixFmt)))
            FF.av_dict_set(&Options, "pixel_format", name, 0);
    if (s.VideoChannel != 0) FF.av_dict_set(&Options, "channel", std::to_string(s.VideoChannel).c_str(), 0);
    if (!s.VideoStandard.empty()) FF.av_dict_set(&Options, "standard", s.VideoStandard.c_str(), 0);
}

// Only the streams of the pending program are read; false when the input has no such program.
bool TCustomFFmpeg::SelectProgram(AVFormatContext* ic) const {
    for (unsigned i = 0; i < ic->nb_streams; ++i)
        ic->streams[i]->discard = AVDISCARD_ALL;
    bool found = false;
    for (unsigned p = 0; p < ic->nb_programs; ++p) {
        AVProgram* program = ic->programs[p];
        if (program->id == FSettings.OptProgramID) {
            found = true;
            program->discard = AVDISCARD_DEFAULT;
            for (unsigned k = 0; k < program->nb_stream_indexes; ++k)
                ic->streams[program->stream_index[k]]->discard = AVDISCARD_DEFAULT;
        } else {
            program->discard = AVDISCARD_ALL;
        }
    }
    return found;
}

// A video stream of a new input: its decoder by name, and its size, aspect, pixel format and rate
// become the pending settings.
void TCustomFFmpeg::TakeVideoStream(AVStream* st, int i, int64_t lowres) {
    TPendingSettings& s = FSettings;
    AVCodecParameters* par = st->codecpar;
    if (!s.VideoCodecName.empty())
        FFiles.InputCodecs.back() = FF.avcodec_find_decoder_by_name(s.VideoCodecName.c_str());
    s.FrameHeight = par->height;
    s.FrameWidth = par->width;
    const AVRational sar = st->sample_aspect_ratio.num ? st->sample_aspect_ratio : par->sample_aspect_ratio;
    float aspect = sar.num && sar.den ? static_cast<float>(av_q2d(sar)) : 0.0f;
    if (par->width * par->height != 0) {
        const float ratio = static_cast<float>(par->width) / static_cast<float>(par->height);
        aspect = aspect == 0 ? ratio : aspect * ratio;
    } else if (aspect == 0) {
        aspect = 4.0f / 3.0f;
    }
    s.FrameAspectRatio = aspect;
    if (par->format < 0) par->format = AV_PIX_FMT_YUV420P;
    s.FramePixFmt = par->format;
    if (lowres != 0) {
        s.FrameHeight >>= lowres;
        s.FrameWidth >>= lowres;
    }
    const AVRational rate = st->r_frame_rate;
    const AVRational avg = st->avg_frame_rate;
    if (avg.num && rate.num && av_cmp_q(avg, rate) != 0 && s.Verbosity >= 0)
        LogMessage(this, llInfo,
                   StrFormat("Seems stream %d codec frame rate differs from container frame rate: "
                             "%2.2f (%d/%d) -> %2.2f (%d/%d)",
                             static_cast<int>(i), av_q2d(avg), avg.num, avg.den, av_q2d(rate), rate.num,
                             rate.den));
    if (rate.num && rate.den) s.FrameRate = rate;
    if (s.VideoDisable)
        st->discard = AVDISCARD_ALL;
    else if (s.VideoDiscard != 0)
        st->discard = static_cast<AVDiscard>(s.VideoDiscard);
}

// The streams of a new input: the decoders named for them, and what they tell the pending settings.
void TCustomFFmpeg::TakeInputStreams(AVFormatContext* ic) {
    TPendingSettings& s = FSettings;
    for (unsigned i = 0; i < ic->nb_streams; ++i)
        if (ic->streams[i]->codecpar->codec_type < AVMEDIA_TYPE_UNKNOWN ||
            ic->streams[i]->codecpar->codec_type >= AVMEDIA_TYPE_NB)
            throw FFmpegException("invalid codec_type");
    const int64_t lowres = GenericCodecOption(FGenericOptions, AVMEDIA_TYPE_VIDEO, "lowres");
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        AVStream* st = ic->streams[i];
        AVCodecParameters* par = st->codecpar;
        FFiles.InputCodecs.push_back(nullptr);
        switch (par->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
            TakeVideoStream(st, static_cast<int>(i), lowres);
            break;
        case AVMEDIA_TYPE_AUDIO:
            if (!s.AudioCodecName.empty())
                FFiles.InputCodecs.back() = FF.avcodec_find_decoder_by_name(s.AudioCodecName.c_str());
            s.ChannelLayout = par->ch_layout.order == AV_CHANNEL_ORDER_NATIVE
                                  ? static_cast<int64_t>(par->ch_layout.u.mask)
                                  : 0;
            s.AudioChannels = par->ch_layout.nb_channels;
            s.AudioSampleRate = par->sample_rate;
            s.AudioSampleFmt = par->format;
            if (s.AudioDisable) st->discard = AVDISCARD_ALL;
            if (lowres != 0) s.AudioSampleRate >>= lowres;
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            if (!s.SubtitleCodecName.empty())
                FFiles.InputCodecs.back() = FF.avcodec_find_decoder_by_name(s.SubtitleCodecName.c_str());
            if (s.SubtitleDisable) st->discard = AVDISCARD_ALL;
            break;
        default:
            break;
        }
    }
}

// Seeks a new input to the pending start time, which it consumes (outputs opened later start at 0);
// the input's time of that position.
int64_t TCustomFFmpeg::SeekToStart(AVFormatContext* ic, const std::string& FileName) {
    TPendingSettings& s = FSettings;
    int64_t timestamp = s.StartTime;
    if (ic->start_time != AV_NOPTS_VALUE) timestamp += ic->start_time;
    if (s.StartTime != 0) {
        FIO.ArmTimer();
        if (FF.av_seek_frame(ic, -1, timestamp, AVSEEK_FLAG_BACKWARD) < 0 && s.Verbosity > 0)
            LogMessage(this, llVerbose,
                       StrFormat("%s: could not seek to position %0.3f", FileName.c_str(),
                                 static_cast<double>(timestamp) / 1000000));
        s.StartTime = 0;
    }
    return timestamp;
}

// A probed input joins the table with its streams, duration and timestamp offset.
void TCustomFFmpeg::RecordInput(TInputContext ic, const std::string& FileName, int64_t timestamp) {
    TPendingSettings& s = FSettings;
    TakeInputStreams(ic.get());

    // The longest input sets the expected duration.
    if (ic->duration != AV_NOPTS_VALUE && ic->duration > ExpectedDuration) ExpectedDuration = ic->duration;

    // The input's timestamp offset: as given with copied timestamps, else from its start.
    const int index = FFiles.InputCount;
    FFiles.Inputs[index].TsOffset = s.CopyTs ? s.InputTsOffset : s.InputTsOffset - timestamp;

    AddSchemeChapters(ic.get());

    // The input's description.
    if (s.Verbosity >= 0) FF.av_dump_format(ic.get(), index, FileName.c_str(), 0);

    // The input joins the table; each input names its own decoders.
    FFiles.AppendInput(std::move(ic));
    s.VideoChannel = 0;
    s.VideoCodecName.clear();
    s.AudioCodecName.clear();
    s.SubtitleCodecName.clear();
}

// An input without chapters of its own takes those its scheme tells of (a DVD title's range), on
// the input's clock: the first at the input's start.
void TCustomFFmpeg::AddSchemeChapters(AVFormatContext* ic) {
    if (ic->nb_chapters > 0) return;
    const std::optional<TInputDescription> described = SchemeInputDescription(ic);
    if (!described || described->Chapters.empty()) return;
    const int64_t base = ic->start_time != AV_NOPTS_VALUE ? ic->start_time : 0;
    const size_t count = described->Chapters.size();
    auto** chapters = static_cast<AVChapter**>(FF.av_mallocz(count * sizeof(AVChapter*)));
    if (!chapters) return;
    ic->chapters = chapters;
    for (size_t i = 0; i < count; ++i) {
        auto* chapter = static_cast<AVChapter*>(FF.av_mallocz(sizeof(AVChapter)));
        if (!chapter) return;
        const TInputChapter& from = described->Chapters[i];
        chapter->id = static_cast<int64_t>(i);
        chapter->time_base = AV_TIME_BASE_Q;
        chapter->start = base + from.Start;
        chapter->end = base + from.End;
        FF.av_dict_set(&chapter->metadata, "title", from.Title.c_str(), 0);
        ic->chapters[ic->nb_chapters++] = chapter;
    }
}

// The decoders named in the pending settings, forced on a new input; false with LastError when a
// name is unknown, of another kind or experimental.
bool TCustomFFmpeg::ForceDecoders(AVFormatContext* ic) {
    const TPendingSettings& s = FSettings;
    AVCodecID id = AV_CODEC_ID_NONE;
    if (!FindCodec(s.VideoCodecName, AVMEDIA_TYPE_VIDEO, false, Strictness(AVMEDIA_TYPE_VIDEO), id))
        return false;
    ic->video_codec_id = id;
    if (!FindCodec(s.AudioCodecName, AVMEDIA_TYPE_AUDIO, false, Strictness(AVMEDIA_TYPE_AUDIO), id))
        return false;
    ic->audio_codec_id = id;
    if (!FindCodec(s.SubtitleCodecName, AVMEDIA_TYPE_SUBTITLE, false, Strictness(AVMEDIA_TYPE_SUBTITLE), id))
        return false;
    ic->subtitle_codec_id = id;
    return true;
}

bool TCustomFFmpeg::OpenInputFile(const std::string& FileName) {
    TPendingSettings& s = FSettings;
    if (FFiles.InputCount >= FMaxFiles) {
        FLastError = StrFormat("max input files %d reached", FMaxFiles);
        return false;
    }

    // Forced container format.
    const AVInputFormat* format = TakeForcedInputFormat(s);

    // The format context.
    TInputContext ic(FF.avformat_alloc_context());
    if (!ic) throw FFmpegException("avformat_alloc_context failed");

    // The format parameters become demuxer options; a demuxer takes the ones it knows.
    TDictionaryHolder params;
    FillDemuxerOptions(params.Dict);
    FOptions.ApplyContextOptions(ic.get(), FGenericOptions.FormatContext(), AV_OPT_FLAG_DECODING_PARAM);

    // Everything from here to the probe ends the same way on failure.
    auto failed = [&](const std::string& Error) {
        FLastError = Error;
        FIO.DisarmTimer();
        FIO.RemoveTimeoutInterrupt();
        DropInputOnlySettings(s);
        return false;
    };

    // Forced decoders.
    if (!ForceDecoders(ic.get())) return failed(FLastError);

    // The open may block: the timeout interrupt of this thread ends it.
    ic->flags |= AVFMT_FLAG_NONBLOCK;
    FIO.InstallTimeoutInterrupt();
    FIO.ArmTimer();

    // Open. DVD title addresses and other registered schemes pass unchanged.
    const std::string url = FindURLScheme(FileName) ? FileName : FileNameToURL(FileName);
    int error = OpenInput(ic, url, format, &params.Dict);
    if (error < 0) return failed(ErrorText(FileName, error));

    // Program selection.
    if (s.OptProgramID != 0) {
        if (!SelectProgram(ic.get())) {
            ic.reset();
            return failed("Specified program id not found");
        }
        s.OptProgramID = 0;
    }

    // The current demuxers have no input loop flag; the loop switch is read by the run.

    // The caller may look at the input before its streams are probed.
    if (BeforeFindStreamInfoEntry) BeforeFindStreamInfoEntry(this, ic.get());

    // Probe.
    TTitleTracks::AnnounceTitleSubtitles(ic.get());
    FIO.ArmTimer();
    error = FindStreamInfo(ic.get());
    // An input whose streams cannot be probed is refused whatever the verbosity: a run on it would
    // work with streams of unknown parameters.
    if (error < 0) {
        const std::string message = StrFormat("%s: could not find codec parameters", FileName.c_str());
        if (s.Verbosity >= 0) LogMessage(this, llVerbose, message);
        ic.reset();
        return failed(message);
    }

    // A chosen sound track whose first packets lie past what the probe read has no stream yet: the
    // title is read further for it, as far as a minute in (what is read stays buffered for the run).
    // A title that carries none of a track it lists is refused here rather than ripped without sound.
    // The libraries probe an input once: the title is opened again for the longer probe.
    if (!TTitleTracks::MissingChosenAudio(ic.get()).empty()) {
        TInputContext again(FF.avformat_alloc_context());
        if (!again) throw FFmpegException("avformat_alloc_context failed");
        FOptions.ApplyContextOptions(again.get(), FGenericOptions.FormatContext(),
                                     AV_OPT_FLAG_DECODING_PARAM);
        if (!ForceDecoders(again.get())) return failed(FLastError);
        again->flags |= AVFMT_FLAG_NONBLOCK;
        again->probesize = std::max<int64_t>(ic->probesize, kTrackSearchBytes);
        again->max_analyze_duration = std::max<int64_t>(ic->max_analyze_duration, kTrackSearchTime);
        FIO.ArmTimer();
        if (OpenInput(again, url, format) >= 0) {
            TTitleTracks::AnnounceTitleSubtitles(again.get());
            FIO.ArmTimer();
            if (FindStreamInfo(again.get()) >= 0) ic = std::move(again);
        }
        if (const std::vector<int> missing = TTitleTracks::MissingChosenAudio(ic.get()); !missing.empty()) {
            const std::string message = TTitleTracks::MissingAudioMessage(ic.get(), missing.front());
            ic.reset();
            return failed(message);
        }
    }

    // Start position.
    const int64_t timestamp = SeekToStart(ic.get(), FileName);

    // The blocking calls are over.
    FIO.DisarmTimer();
    FIO.RemoveTimeoutInterrupt();

    RecordInput(std::move(ic), FileName, timestamp);
    return true;
}
