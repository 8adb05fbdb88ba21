// The tracks of a DVD title kept as streams of their own: every kept audio track and every kept
// subtitle track becomes an output stream, with the codec choice of the first of its kind. Joined
// titles keep the tracks they all have, matched by stream id.

#include "engine/TitleTracks.h"
#include "dvdaddress/TrackText.h"
#include "engine/FFmpegException.h"
#include "runtime/FFLoad.h"
#include "runtime/FFLog.h"
#include "runtime/StrFormat.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>

using runtime::StrFormat;

namespace {

// True when the encoder lists the layout among those it takes.
bool EncoderNamesLayout(const AVCodec* Encoder, const AVChannelLayout& Layout) {
    if (!Encoder || !Encoder->ch_layouts || Layout.order != AV_CHANNEL_ORDER_NATIVE) return false;
    for (const AVChannelLayout* l = Encoder->ch_layouts; l->nb_channels; ++l)
        if (FF.av_channel_layout_compare(l, &Layout) == 0) return true;
    return false;
}

// The ids of an input's streams of a kind that it keeps as tracks, in rising order.
std::vector<int> KeptIds(const AVFormatContext* IC, const TInputDescription& Described, AVMediaType Kind) {
    std::vector<int> ids;
    for (unsigned k = 0; k < IC->nb_streams; ++k) {
        const AVStream* st = IC->streams[k];
        if (st->codecpar->codec_type != Kind) continue;
        if (Kind == AVMEDIA_TYPE_SUBTITLE && !Described.KeepsSubtitle(st->id)) continue;
        ids.push_back(st->id);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

const char* KindName(AVMediaType Kind) {
    return Kind == AVMEDIA_TYPE_AUDIO ? "Audio" : "Subtitle";
}

// An audio coding as a track title names it, in the words the disc's own track titles use.
std::string CodingName(AVCodecID Id) {
    switch (Id) {
    case AV_CODEC_ID_AC3:
        return "AC-3";
    case AV_CODEC_ID_EAC3:
        return "E-AC-3";
    case AV_CODEC_ID_DTS:
        return "DTS";
    case AV_CODEC_ID_MP1:
    case AV_CODEC_ID_MP2:
    case AV_CODEC_ID_MP3:
        return "MPEG Audio";
    case AV_CODEC_ID_AAC:
        return "AAC";
    case AV_CODEC_ID_OPUS:
        return "Opus";
    case AV_CODEC_ID_FLAC:
        return "FLAC";
    case AV_CODEC_ID_VORBIS:
        return "Vorbis";
    default: {
        std::string name = FF.avcodec_get_name(Id);
        for (char& c : name)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return name;
    }
    }
}

} // namespace

void TTitleTracks::GiveSilentTitlesSound(bool Join, bool FormatNeedsSound) {
    const int inputs = Join ? FFiles.InputCount.load() : std::min(FFiles.InputCount.load(), 1);
    auto audioOf = [](const AVFormatContext* ic) {
        std::vector<const AVStream*> streams;
        for (unsigned k = 0; k < ic->nb_streams; ++k)
            if (ic->streams[k]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) streams.push_back(ic->streams[k]);
        return streams;
    };
    // The model: the sound streams of the first input with sound.
    std::vector<const AVStream*> model;
    for (int i = 0; i < inputs && model.empty(); ++i)
        model = audioOf(FFiles.Inputs[i].Context.get());
    if (model.empty() && !FormatNeedsSound) return;
    for (int i = 0; i < inputs; ++i) {
        AVFormatContext* ic = FFiles.Inputs[i].Context.get();
        if (!SchemeInputDescription(ic) || !audioOf(ic).empty()) continue;
        const size_t count = model.empty() ? 1 : model.size();
        for (size_t n = 0; n < count; ++n) {
            AVStream* st = FF.avformat_new_stream(ic, nullptr);
            if (!st) throw FFmpegException("Could not alloc stream");
            if (model.empty()) {
                st->id = 0xA0;
                st->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
                st->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
                st->codecpar->format = AV_SAMPLE_FMT_S16;
                st->codecpar->sample_rate = 48000;
                FF.av_channel_layout_default(&st->codecpar->ch_layout, 2);
            } else {
                st->id = model[n]->id;
                if (FF.avcodec_parameters_copy(st->codecpar, model[n]->codecpar) < 0)
                    throw FFmpegException("Could not alloc stream");
            }
            st->time_base = AVRational{1, 90000};
            FSilence.push_back(st);
        }
        LogMessage(
            FSender, llInfo,
            StrFormat("Input #%d has no sound: silence of its length takes the place of its sound.", i));
    }
}

bool TTitleTracks::IsSilence(const AVStream* St) const {
    return std::find(FSilence.begin(), FSilence.end(), St) != FSilence.end();
}

std::optional<std::vector<int>> TTitleTracks::SharedTrackIds(AVMediaType Kind) const {
    std::optional<std::vector<int>> shared;
    for (int i = 0; i < FFiles.InputCount; ++i) {
        const AVFormatContext* ic = FFiles.Inputs[i].Context.get();
        const std::optional<TInputDescription> described = SchemeInputDescription(ic);
        if (!described || !described->KeepsTracks()) return std::nullopt;
        std::vector<int> ids = KeptIds(ic, *described, Kind);
        if (shared) {
            std::vector<int> both;
            std::set_intersection(shared->begin(), shared->end(), ids.begin(), ids.end(),
                                  std::back_inserter(both));
            ids = std::move(both);
        }
        shared = std::move(ids);
    }
    return shared;
}

// A join keeps the tracks every joined title has and says which it leaves out; without any audio
// track in common there is no sound choice that fits every title, and the output is refused.
std::string TTitleTracks::JoinedTrackCounts(int& Audio, int& Subtitle) const {
    const std::optional<std::vector<int>> audio = SharedTrackIds(AVMEDIA_TYPE_AUDIO);
    const std::optional<std::vector<int>> subtitle = SharedTrackIds(AVMEDIA_TYPE_SUBTITLE);
    if (!audio || !subtitle) return {};
    bool anyAudio = false;
    for (int i = 0; i < FFiles.InputCount; ++i) {
        const AVFormatContext* ic = FFiles.Inputs[i].Context.get();
        const std::optional<TInputDescription> described = SchemeInputDescription(ic);
        for (const AVMediaType kind : {AVMEDIA_TYPE_AUDIO, AVMEDIA_TYPE_SUBTITLE}) {
            const std::vector<int>& shared = kind == AVMEDIA_TYPE_AUDIO ? *audio : *subtitle;
            for (const int id : KeptIds(ic, *described, kind)) {
                anyAudio = anyAudio || kind == AVMEDIA_TYPE_AUDIO;
                if (std::find(shared.begin(), shared.end(), id) == shared.end())
                    LogMessage(FSender, llWarning,
                               StrFormat("%s track 0x%X of joined title %d is not in every joined title: "
                                         "the joined file leaves it out.",
                                         KindName(kind), static_cast<unsigned>(id), i + 1));
            }
        }
    }
    if (anyAudio && audio->empty())
        return "The joined titles have no audio track in common: choose a track that every title has, "
               "or rip the titles one by one.";
    Audio = static_cast<int>(audio->size());
    Subtitle = static_cast<int>(subtitle->size());
    return {};
}

int TTitleTracks::JoinedTrackSource(const TOutputStream& Ost, AVMediaType Type, bool JoinMode,
                                    const std::vector<std::unique_ptr<TInputStream>>& InputStreams) const {
    if (!JoinMode || (Type != AVMEDIA_TYPE_AUDIO && Type != AVMEDIA_TYPE_SUBTITLE)) return -2;
    const std::optional<std::vector<int>> shared = SharedTrackIds(Type);
    if (!shared) return -2;
    size_t position = 0;
    for (const auto& other : FFiles.Outputs[Ost.FileIndex].Streams) {
        if (other.get() == &Ost) break;
        if (other->Codec && other->Codec->codec_type == Type) ++position;
    }
    if (position >= shared->size()) return -1;
    for (size_t j = 0; j < InputStreams.size(); ++j) {
        const AVStream* st = InputStreams[j]->St;
        if (InputStreams[j]->FileIndex == Ost.FileIndex && st->codecpar->codec_type == Type &&
            st->id == (*shared)[position])
            return static_cast<int>(j);
    }
    return -1;
}

std::string TTitleTracks::KeptTrackCounts(bool Join, int& Audio, int& Subtitle) const {
    Audio = Subtitle = 1;
    if (Join && FFiles.InputCount > 1) return JoinedTrackCounts(Audio, Subtitle);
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
    if (!keeps) return {};
    Audio = std::max(audio, 1);
    Subtitle = std::max(subtitle, 1);
    return {};
}

bool TTitleTracks::IsDrawnSubtitle(const TInputStream& Ist) const {
    if (Ist.St->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE) return false;
    const std::optional<TInputDescription> described =
        SchemeInputDescription(FFiles.Inputs[Ist.FileIndex].Context.get());
    return described && described->SubtitlesOnPicture && !described->KeepsSubtitle(Ist.St->id);
}

void TTitleTracks::ApplyTrackFacts(TOutputStream& Ost, const TInputStream& Ist) const {
    const std::optional<TInputDescription> described =
        SchemeInputDescription(FFiles.Inputs[Ist.FileIndex].Context.get());
    if (!described || !described->KeepsTracks()) return;
    const TTrackFacts* facts = described->FactsOf(DiscStreamID(Ist.St));
    if (!facts) return;
    if (!facts->Language.empty()) FF.av_dict_set(&Ost.St->metadata, "language", facts->Language.c_str(), 0);
    std::string title = facts->Title;
    if (!Ost.StreamCopy && Ost.Codec && Ost.Codec->codec_type == AVMEDIA_TYPE_AUDIO &&
        Ost.Codec->ch_layout.nb_channels > 0) {
        // An encoded track says what it now holds: the disc's title names the disc's coding and
        // channels first ("AC-3 5.1"), then its description ("Director's comments"), which stays.
        const size_t comma = title.find(", ");
        title = CodingName(Ost.Codec->codec_id) + " " + dvd::ChannelsText(Ost.Codec->ch_layout.nb_channels) +
                (comma == std::string::npos ? std::string() : title.substr(comma));
    }
    if (!title.empty()) FF.av_dict_set(&Ost.St->metadata, "title", title.c_str(), 0);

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

void TTitleTracks::KeepTrackChannels(TOutputStream& Ost, const TInputStream& Ist) const {
    AVCodecContext* enc = Ost.Codec;
    const AVChannelLayout& source = Ist.St->codecpar->ch_layout;
    if (enc->codec_type != AVMEDIA_TYPE_AUDIO || source.nb_channels <= 0) return;
    const std::optional<TInputDescription> described =
        SchemeInputDescription(FFiles.Inputs[Ist.FileIndex].Context.get());
    if (!described || !described->KeepsTracks()) return;
    // The tracks of one title differ (a stereo commentary beside a 5.1 mix): each keeps its channel
    // count, in the source's layout where the encoder names that layout among its own, else in the
    // standard layout of the count (5.1 for six channels). An encoder that names no layouts takes the
    // standard one: AAC writes any other (the discs' 5.1 with side speakers) with a channel table
    // that decoders and players read as an unknown layout, and the speakers go unmapped.
    FF.av_channel_layout_uninit(&enc->ch_layout);
    if (!EncoderNamesLayout(enc->codec, source) || FF.av_channel_layout_copy(&enc->ch_layout, &source) < 0)
        FF.av_channel_layout_default(&enc->ch_layout, source.nb_channels);
    // An encoder whose list names neither (Opus names 5.1 with back speakers only) takes its own
    // layout of the same count.
    if (enc->codec && enc->codec->ch_layouts && !EncoderNamesLayout(enc->codec, enc->ch_layout))
        for (const AVChannelLayout* l = enc->codec->ch_layouts; l->nb_channels; ++l)
            if (l->nb_channels == source.nb_channels) {
                FF.av_channel_layout_uninit(&enc->ch_layout);
                FF.av_channel_layout_copy(&enc->ch_layout, l);
                break;
            }
    // The rate asked for is a stereo rate; a surround track gets 2.4 times it (160 -> 384 kbit/s).
    if (source.nb_channels > 2 && enc->bit_rate > 0) enc->bit_rate = enc->bit_rate * 12 / 5;
    FF.avcodec_parameters_from_context(Ost.St->codecpar, enc);
}

// The program-stream demuxer makes a stream when its first packet comes, so a subtitle that begins
// after the part of the title read to find the streams would have no stream when the outputs are
// made, and be lost. The title's navigation data names every subtitle stream it shows: each one is
// made here before probing, with the id the demuxer finds it by (0x20 + n) and its codec.
void TTitleTracks::AnnounceTitleSubtitles(AVFormatContext* IC) {
    const std::optional<TInputDescription> described = SchemeInputDescription(IC);
    if (!described || !IC->iformat || std::strcmp(IC->iformat->name, "mpeg") != 0) return;
    for (const TTrackFacts& facts : described->Tracks) {
        if (facts.Kind != AVMEDIA_TYPE_SUBTITLE) continue;
        bool known = false;
        for (unsigned k = 0; k < IC->nb_streams; ++k)
            known = known || IC->streams[k]->id == facts.ID;
        if (known) continue;
        AVStream* st = FF.avformat_new_stream(IC, nullptr);
        if (!st) throw FFmpegException("Could not alloc stream");
        st->id = facts.ID;
        st->time_base = AVRational{1, 90000};
        st->codecpar->codec_type = AVMEDIA_TYPE_SUBTITLE;
        st->codecpar->codec_id = AV_CODEC_ID_DVD_SUBTITLE;
        st->codecpar->width = facts.Width;
        st->codecpar->height = facts.Height;
    }
}

int TTitleTracks::DiscStreamID(const AVStream* St) {
    return St->id >= 0x1C0 && St->id <= 0x1DF ? St->id & 0xFF : St->id;
}

int TTitleTracks::KeptTrackRank(const TInputStream& Ist) const {
    const std::optional<TInputDescription> described =
        SchemeInputDescription(FFiles.Inputs[Ist.FileIndex].Context.get());
    if (!described || !described->KeepsTracks()) return -1;
    const int id = DiscStreamID(Ist.St);
    return Ist.St->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && id == described->AudioID ? 0 : 1 + id;
}

std::vector<int> TTitleTracks::MissingChosenAudio(const AVFormatContext* IC) {
    std::vector<int> missing;
    const std::optional<TInputDescription> described = SchemeInputDescription(IC);
    if (!described) return missing;
    std::vector<int> chosen = described->AudioTracks;
    if (described->AudioID != 0) chosen.push_back(described->AudioID);
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    for (const int id : chosen) {
        bool found = false;
        for (unsigned k = 0; k < IC->nb_streams && !found; ++k)
            found = IC->streams[k]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO &&
                    DiscStreamID(IC->streams[k]) == id;
        if (!found) missing.push_back(id);
    }
    return missing;
}

std::string TTitleTracks::MissingAudioMessage(const AVFormatContext* IC, int ID) {
    const std::optional<TInputDescription> described = SchemeInputDescription(IC);
    const std::string title = described && described->Title > 0 ? StrFormat("title %d", described->Title)
                                                                : std::string("the title");
    return StrFormat("Audio track 0x%X is missing from %s: the disc lists it for the title, but the title "
                     "carries none of its sound (none in its first minute). Choose another audio track, or "
                     "none.",
                     static_cast<unsigned>(ID), title.c_str());
}

// The demuxer hands the packets of a stream it did not make itself in pieces, one per program-stream
// packet, where a subtitle picture often spans several. The pieces are put together by the
// libraries' subtitle parser; a whole picture passes through it unchanged.
bool TTitleTracks::WholeSubtitlePacket(TInputStream& Ist, AVPacket* Pkt) const {
    if (Ist.St->codecpar->codec_id != AV_CODEC_ID_DVD_SUBTITLE ||
        !SchemeInputDescription(FFiles.Inputs[Ist.FileIndex].Context.get()))
        return true;
    if (!Ist.Reassembler) {
        Ist.Reassembler.reset(FF.av_parser_init(AV_CODEC_ID_DVD_SUBTITLE));
        Ist.ReassemblerCtx.reset(FF.avcodec_alloc_context3(nullptr));
        if (!Ist.Reassembler || !Ist.ReassemblerCtx ||
            FF.avcodec_parameters_to_context(Ist.ReassemblerCtx.get(), Ist.St->codecpar) < 0)
            throw FFmpegException("Could not alloc subtitle parser");
    }
    uint8_t* whole = nullptr;
    int size = 0;
    AVCodecParserContext* parser = Ist.Reassembler.get();
    FF.av_parser_parse2(parser, Ist.ReassemblerCtx.get(), &whole, &size, Pkt->data, Pkt->size, Pkt->pts,
                        Pkt->dts, Pkt->pos);
    if (size <= 0) return false;
    if (whole == Pkt->data && size == Pkt->size) return true;
    TPacketPtr joined(FF.av_packet_alloc());
    if (!joined || FF.av_new_packet(joined.get(), size) < 0) throw FFmpegException("av_new_packet failed");
    std::memcpy(joined->data, whole, static_cast<size_t>(size));
    FF.av_packet_copy_props(joined.get(), Pkt);
    joined->stream_index = Pkt->stream_index;
    joined->pts = parser->pts;
    joined->dts = parser->dts;
    FF.av_packet_unref(Pkt);
    FF.av_packet_move_ref(Pkt, joined.get());
    return true;
}
