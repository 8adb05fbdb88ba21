// The tracks of a DVD title kept as streams of their own: every kept audio track and every kept
// subtitle track becomes an output stream, with the codec choice of the first of its kind.

#include "engine/FFmpeg.h"
#include "runtime/StrFormat.h"

#include <cstring>

using runtime::StrFormat;

void TCustomFFmpeg::KeptTrackCounts(bool Join, int& Audio, int& Subtitle) const {
    Audio = Subtitle = 1;
    const int inputs = Join ? std::min(FFiles.InputCount.load(), 1) : FFiles.InputCount.load();
    int audio = 0, subtitle = 0;
    bool keeps = false;
    for (int i = 0; i < inputs; ++i) {
        const AVFormatContext* ic = FFiles.Inputs[i].Context.get();
        const std::optional<TInputDescription> described = SchemeInputDescription(ic);
        if (!described || !described->KeepsTracks()) continue;
        keeps = true;
        for (unsigned k = 0; k < ic->nb_streams; ++k) {
            const AVStream* st = ic->streams[k];
            if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) ++audio;
            if (st->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE && described->KeepsSubtitle(st->id))
                ++subtitle;
        }
    }
    if (!keeps) return;
    Audio = std::max(audio, 1);
    Subtitle = std::max(subtitle, 1);
}

bool TCustomFFmpeg::IsDrawnSubtitle(const TInputStream& Ist) const {
    if (Ist.St->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE) return false;
    const std::optional<TInputDescription> described =
        SchemeInputDescription(FFiles.Inputs[Ist.FileIndex].Context.get());
    return described && described->SubtitlesOnPicture && !described->KeepsSubtitle(Ist.St->id);
}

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

void TCustomFFmpeg::ApplyTrackFacts(TOutputStream& Ost, const TInputStream& Ist) {
    const std::optional<TInputDescription> described =
        SchemeInputDescription(FFiles.Inputs[Ist.FileIndex].Context.get());
    if (!described || !described->KeepsTracks()) return;
    const TTrackFacts* facts = described->FactsOf(Ist.St->id);
    if (!facts) return;
    if (!facts->Language.empty()) FF.av_dict_set(&Ost.St->metadata, "language", facts->Language.c_str(), 0);
    if (!facts->Title.empty()) FF.av_dict_set(&Ost.St->metadata, "title", facts->Title.c_str(), 0);

    // A copied picture subtitle takes the title's colours and picture size along, in the text form
    // that the containers and players read.
    AVCodecParameters* par = Ost.St->codecpar;
    if (!Ost.StreamCopy || par->codec_id != AV_CODEC_ID_DVD_SUBTITLE || facts->Palette.size() != 16 ||
        par->extradata_size > 0)
        return;
    std::string text = StrFormat("size: %dx%d\npalette:", facts->Width, facts->Height);
    for (size_t k = 0; k < facts->Palette.size(); ++k)
        text += StrFormat("%s %06x", k ? "," : "", static_cast<unsigned>(facts->Palette[k]));
    text += "\n";
    auto* data = static_cast<uint8_t*>(FF.av_mallocz(text.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!data) throw FFmpegException("av_mallocz fail");
    std::memcpy(data, text.data(), text.size());
    par->extradata = data;
    par->extradata_size = static_cast<int>(text.size());
}

void TCustomFFmpeg::KeepTrackChannels(TOutputStream& Ost, const TInputStream& Ist) {
    AVCodecContext* enc = Ost.Codec;
    const AVChannelLayout& source = Ist.St->codecpar->ch_layout;
    if (enc->codec_type != AVMEDIA_TYPE_AUDIO || source.nb_channels <= 0) return;
    const std::optional<TInputDescription> described =
        SchemeInputDescription(FFiles.Inputs[Ist.FileIndex].Context.get());
    if (!described || !described->KeepsTracks()) return;
    // The tracks of one title differ (a stereo commentary beside a 5.1 mix): each keeps its own.
    FF.av_channel_layout_uninit(&enc->ch_layout);
    if (source.order != AV_CHANNEL_ORDER_NATIVE || FF.av_channel_layout_copy(&enc->ch_layout, &source) < 0)
        FF.av_channel_layout_default(&enc->ch_layout, source.nb_channels);
    // The rate asked for is a stereo rate; a surround track gets 2.4 times it (160 -> 384 kbit/s).
    if (source.nb_channels > 2 && enc->bit_rate > 0) enc->bit_rate = enc->bit_rate * 12 / 5;
    FF.avcodec_parameters_from_context(Ost.St->codecpar, enc);
}
