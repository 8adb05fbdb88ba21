// Creating one output of a task: container format, its streams from the pending settings, the file
// opened for writing, the muxer settings; and the logical outputs of a joined output.

#include "engine/FFmpeg.h"
#include "mediainfo/FFUtils.h"
#include "runtime/FFLog.h"
#include "runtime/StrFormat.h"
#include "runtime/UnicodeProtocol.h"

#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <system_error>

using runtime::StrFormat;

namespace {

bool StartsWith(const std::string& Text, const char* Prefix) {
    return Text.compare(0, std::strlen(Prefix), Prefix) == 0;
}

bool EndsWithNoCase(const std::string& Text, const char* Suffix) {
    const size_t n = std::strlen(Suffix);
    if (Text.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(Text[Text.size() - n + i])) != Suffix[i]) return false;
    return true;
}

// Why one more output cannot be added, empty when it can: a joined output is the only output, the
// number of outputs is bounded, and writing the output over one of the inputs would destroy it (any
// spelling or link of its name).
std::string OutputRefusal(const std::string& FileName, bool JoinMode, int OutputCount, int MaxFiles,
                          const std::vector<TInputFile>& Inputs, int InputCount) {
    if (JoinMode) return "Cannot join more than one output file.";
    if (OutputCount >= MaxFiles) return StrFormat("max output files %d reached", MaxFiles);
    for (int f = 0; f < InputCount; ++f) {
        const AVFormatContext* ic = Inputs[f].Context.get();
        if (!ic || !ic->url) continue;
        const std::string input = URLToFileName(ic->url);
        std::error_code error;
        if (std::filesystem::equivalent(FileName, input, error) && !error)
            return StrFormat("The output file \"%s\" is the input file \"%s\"; choose another name for "
                             "the output.",
                             FileName.c_str(), input.c_str());
    }
    return {};
}

// The kinds of stream an output carries.
struct TStreamKinds {
    bool Video = false;
    bool Audio = false;
    bool Subtitle = false;
};

// The kinds the container has a default codec for or the settings choose a codec or a copy for.
TStreamKinds RequestedKinds(const AVOutputFormat* Format, const TPendingSettings& s) {
    TStreamKinds kinds;
    kinds.Video = Format->video_codec != AV_CODEC_ID_NONE || s.VideoStreamCopy || !s.VideoCodecName.empty();
    kinds.Audio = Format->audio_codec != AV_CODEC_ID_NONE || s.AudioStreamCopy || !s.AudioCodecName.empty();
    kinds.Subtitle =
        Format->subtitle_codec != AV_CODEC_ID_NONE || s.SubtitleStreamCopy || !s.SubtitleCodecName.empty();
    return kinds;
}

// Keeps of the asked kinds those the inputs have.
void KeepPresentKinds(TStreamKinds& Kinds, const TStreamKinds& Present) {
    Kinds.Video = Kinds.Video && Present.Video;
    Kinds.Audio = Kinds.Audio && Present.Audio;
    Kinds.Subtitle = Kinds.Subtitle && Present.Subtitle;
}

// The output context of a new output in the given container, with its URL.
TOutputContext NewOutputContext(const AVOutputFormat* Format, const std::string& url) {
    AVFormatContext* raw = nullptr;
    FF.avformat_alloc_output_context2(&raw, Format, nullptr, url.substr(0, 1023).c_str());
    TOutputContext oc(raw);
    if (!oc) throw FFmpegException("avformat_alloc_context failed");
    return oc;
}

// A container that refuses a file without a sound track (the portable player's).
bool FormatNeedsSound(const AVOutputFormat* Format) {
    return Format->name && std::string_view(Format->name) == "psp";
}

// Leaves out the kinds the settings disable.
void DropDisabledKinds(TStreamKinds& Kinds, const TPendingSettings& s) {
    if (s.AudioDisable) Kinds.Audio = false;
    if (s.VideoDisable) Kinds.Video = false;
    if (s.SubtitleDisable) Kinds.Subtitle = false;
}

} // namespace

// The container of a new output: the forced format, or the one its name suggests; null with
// LastError when there is none.
const AVOutputFormat* TCustomFFmpeg::ChooseOutputFormat(const std::string& FileName, const std::string& url) {
    TPendingSettings& s = FSettings;
    const AVOutputFormat* format = nullptr;
    const std::string forced = s.ForceFormat;
    if (!forced.empty()) {
        s.ForceFormat.clear();
        // A server's feed format: its stream layout would be read from the server. The current media
        // libraries have neither that muxer nor that protocol exchange.
        if (forced == "ffm" && StartsWith(url, "http:")) {
            FLastError = StrFormat("%s: writing a feed to a streaming server (format 'ffm') is not supported "
                                   "by the media libraries of this system",
                                   FileName.c_str());
            return nullptr;
        }
        format = FF.av_guess_format(forced.c_str(), nullptr, nullptr);
        if (!format) {
            FLastError =
                StrFormat("Requested output format '%s' is not a suitable output format", forced.c_str());
            return nullptr;
        }
    } else {
        if (StartsWith(url, "http:") && EndsWithNoCase(url, ".ffm")) {
            FLastError = StrFormat("%s: writing a feed to a streaming server (format 'ffm') is not supported "
                                   "by the media libraries of this system",
                                   FileName.c_str());
            return nullptr;
        }
        format = FF.av_guess_format(nullptr, url.c_str(), nullptr);
        if (!format) {
            FLastError = StrFormat("Unable to find a suitable output format for '%s'", FileName.c_str());
            return nullptr;
        }
    }

    return format;
}

// The kinds of stream the inputs have (a join: its first input); the subtitles of a DVD title are
// drawn onto its video, never written as a stream.
void TCustomFFmpeg::InputKinds(bool Join, bool& HasVideo, bool& HasAudio, bool& HasSubtitle) const {
    const int inputs = Join ? 1 : FFiles.InputCount.load();
    for (int i = 0; i < inputs; ++i) {
        const AVFormatContext* ic = FFiles.Inputs[i].Context.get();
        const std::optional<TInputDescription> described = SchemeInputDescription(ic);
        const bool subtitlesOnPicture = described && described->SubtitlesOnPicture;
        for (unsigned k = 0; k < ic->nb_streams; ++k) {
            switch (ic->streams[k]->codecpar->codec_type) {
            case AVMEDIA_TYPE_VIDEO:
                HasVideo = true;
                break;
            case AVMEDIA_TYPE_AUDIO:
                HasAudio = true;
                break;
            case AVMEDIA_TYPE_SUBTITLE:
                if (!subtitlesOnPicture || described->KeepsSubtitle(ic->streams[k]->id)) HasSubtitle = true;
                break;
            case AVMEDIA_TYPE_DATA:
            case AVMEDIA_TYPE_ATTACHMENT:
            case AVMEDIA_TYPE_UNKNOWN:
                break;
            default:
                throw FFmpegException("invalid codec_type of input file");
            }
        }
    }
}

// The pending recording time and metadata go into a new output's metadata.
void TCustomFFmpeg::TakePendingMetadata(AVFormatContext* oc) {
    TPendingSettings& s = FSettings;
    if (s.RecordingTimestamp != 0) {
        // The containers read the recording time from the "creation_time" tag (ISO 8601, UTC); the
        // option keeps it in whole seconds since 1970.
        const std::time_t seconds = static_cast<std::time_t>(s.RecordingTimestamp);
        std::tm utc{};
        gmtime_r(&seconds, &utc);
        char text[64];
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
        FF.av_dict_set(&oc->metadata, "creation_time", StrFormat("%s.000000Z", text).c_str(), 0);
    }
    if (s.Metadata) {
        AVDictionary* metadata = s.Metadata.get();
        FF.av_dict_copy(&oc->metadata, metadata, 0);
        s.Metadata.reset();
    }
}

// Muxer settings of a new output (preload and loop are options of the muxers that have them) and the
// generic container options.
void TCustomFFmpeg::ApplyMuxerSettings(AVFormatContext* ctx) {
    const TPendingSettings& s = FSettings;
    ctx->max_delay = static_cast<int>(std::trunc(s.MuxMaxDelay * 1000000.0));
    if (ctx->priv_data) {
        FF.av_opt_set_int(ctx->priv_data, "preload",
                          static_cast<int64_t>(std::trunc(s.MuxPreload * 1000000.0)), 0);
        if (s.LoopOutput >= 0) FF.av_opt_set_int(ctx->priv_data, "loop", s.LoopOutput, 0);
    }
    ctx->flags |= AVFMT_FLAG_NONBLOCK;

    // The generic container options.
    FOptions.ApplyContextOptions(ctx, FGenericOptions.FormatContext(), AV_OPT_FLAG_ENCODING_PARAM);
}

// Several streams of a kind for the kept tracks of DVD titles.
void TCustomFFmpeg::AddKeptTrackStreams(AVFormatContext* OC, int FileIndex, AVMediaType Kind, int Count) {
    TPendingSettings& s = FSettings;
    const bool audio = Kind == AVMEDIA_TYPE_AUDIO;
    // The choice that the first stream of the kind takes (and clears) holds for the others too.
    const std::string codecName = audio ? s.AudioCodecName : s.SubtitleCodecName;
    const bool copy = audio ? s.AudioStreamCopy : s.SubtitleStreamCopy;
    for (int n = 0; n < Count; ++n) {
        (audio ? s.AudioCodecName : s.SubtitleCodecName) = codecName;
        (audio ? s.AudioStreamCopy : s.SubtitleStreamCopy) = copy;
        if (audio)
            AddAudioStream(OC, FileIndex);
        else
            AddSubtitleStream(OC, FileIndex);
    }
}

// Creates the chosen streams of a new output: empty, or the reason of the first that failed.
std::string TCustomFFmpeg::AddOutputStreams(AVFormatContext* oc, int FileIndex, bool Join, bool Video,
                                            bool Audio, bool Subtitle) {
    int audioCount = 1, subtitleCount = 1;
    if (std::string refusal = FTracks.KeptTrackCounts(Join, audioCount, subtitleCount); !refusal.empty())
        return refusal;
    try {
        if (Video) AddVideoStream(oc, FileIndex);
    } catch (const FFmpegException& e) {
        return StrFormat("new_video_stream fail: %s", e.what());
    }
    try {
        if (Audio) AddKeptTrackStreams(oc, FileIndex, AVMEDIA_TYPE_AUDIO, audioCount);
    } catch (const FFmpegException& e) {
        return StrFormat("new_audio_stream fail: %s", e.what());
    }
    try {
        if (Subtitle) AddKeptTrackStreams(oc, FileIndex, AVMEDIA_TYPE_SUBTITLE, subtitleCount);
    } catch (const FFmpegException& e) {
        return StrFormat("new_subtitle_stream fail: %s", e.what());
    }
    return {};
}

int TCustomFFmpeg::OpenOutputIO(AVFormatContext* OC, const std::string& URL) {
    FIO.InstallTimeoutInterrupt();
    FIO.ArmTimer();
    const int error = OpenOutput(OC, URL);
    FIO.DisarmTimer();
    FIO.RemoveTimeoutInterrupt();
    return error;
}

int32_t TCustomFFmpeg::OpenOutputFile(const std::string& FileName, bool Join) {
    TPendingSettings& s = FSettings;

    if (std::string refusal = OutputRefusal(FileName, FJoinMode, FFiles.OutputCount, FMaxFiles, FFiles.Inputs,
                                            FFiles.InputCount);
        !refusal.empty()) {
        FLastError = std::move(refusal);
        return -1;
    }

    const std::string url = FileNameToURL(FileName);

    // The container format.
    const AVOutputFormat* format = ChooseOutputFormat(FileName, url);
    if (!format) return -1;

    // The output context, with its URL.
    TOutputContext oc = NewOutputContext(format, url);

    // Everything this call adds to the engine's tables is taken back when it fails.
    const int fileIndex = FFiles.OutputCount;
    const size_t codecSlots = FFiles.OutputCodecs.size();
    auto fail = [&](const std::string& Error) {
        FLastError = Error;
        FFiles.Outputs[fileIndex].Streams.clear();
        FFiles.OutputCodecs.resize(codecSlots);
        return -1;
    };

    // Which streams: those asked for that the inputs have, less the disabled kinds.
    TStreamKinds use = RequestedKinds(format, s);
    if (FFiles.InputCount > 0) {
        // Titles without sound keep their place in an output with sound, in silence.
        if (use.Audio && !s.AudioDisable) {
            try {
                FTracks.GiveSilentTitlesSound(Join, FormatNeedsSound(format));
            } catch (const FFmpegException& e) {
                return fail(e.what());
            }
        }
        TStreamKinds has;
        try {
            InputKinds(Join, has.Video, has.Audio, has.Subtitle);
        } catch (const FFmpegException& e) {
            return fail(StrFormat("check_audio_video_sub_inputs fail: %s", e.what()));
        }
        KeepPresentKinds(use, has);
    }
    DropDisabledKinds(use, s);

    // The streams.
    if (const std::string error =
            AddOutputStreams(oc.get(), fileIndex, Join, use.Video, use.Audio, use.Subtitle);
        !error.empty())
        return fail(error);

    // Timestamp and metadata.
    TakePendingMetadata(oc.get());

    // The slot. The context stays reachable through oc until the last check passed.
    AVFormatContext* ctx = oc.get();

    // A numbered image sequence needs a number pattern in its name.
    if ((format->flags & AVFMT_NEEDNUMBER) && FF.av_filename_number_test(ctx->url) == 0)
        return fail(ErrorText(FileName, AVERROR(EDOM)));

    // The file.
    if (!(format->flags & AVFMT_NOFILE))
        if (const int error = OpenOutputIO(ctx, url); error < 0) return fail(ErrorText(FileName, error));

    // The current muxers take their parameters when the header is written.
    ApplyMuxerSettings(ctx);
    FFiles.AppendOutput(std::move(oc));

    // Stream ids and forced key frames belong to this output only.
    FOptions.StreamIdMap.clear();
    s.ForcedKeyFrames.clear();

    // Join mode.
    if (Join && FFiles.InputCount > 1) FJoinMode = true;

    // The new number of outputs.
    return FFiles.OutputCount;
}

void TCustomFFmpeg::PrepareJoin() {
    if (!FJoinMode) return;
    int64_t total = 0;
    for (int i = 0; i < FFiles.InputCount; ++i) {
        const int64_t duration = FFiles.Inputs[i].Context->duration;
        if (duration != AV_NOPTS_VALUE && duration > 0) total += duration;
    }
    ExpectedDuration = total == 0 ? -1 : total;

    for (int n = 1; n < FFiles.InputCount; ++n) {
        if (FFiles.OutputCount >= FMaxFiles)
            throw FFmpegException(StrFormat("max output files %d reached", FMaxFiles));
        const int slot = FFiles.OutputCount;
        FFiles.Outputs[slot].Context = FFiles.Outputs[slot - 1].Context;
        AVFormatContext* oc = FFiles.Outputs[slot].Context.get();
        auto& records = FFiles.Outputs[slot].Streams;
        records.clear();
        for (unsigned k = 0; k < oc->nb_streams; ++k) {
            auto record = std::make_unique<TOutputStream>();
            record->FileIndex = slot;
            record->Index = static_cast<int>(k);
            record->St = oc->streams[k];
            records.push_back(std::move(record));
        }
        ++FFiles.OutputCount;
    }
}
