// The setup of a transcode: the stream tables, the mapping of output streams to input streams, stream
// copy or encoding parameters per output stream, two-pass logs, the opened encoders and decoders,
// timestamps, metadata and chapters, the headers and the printed mapping.

#include "engine/FFmpegException.h"
#include "engine/Transcoder.h"
#include "mediainfo/FFUtils.h"
#include "runtime/FFLog.h"
#include "runtime/StrFormat.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

using runtime::StrFormat;

namespace {

int TypeMask(AVMediaType Type) {
    switch (Type) {
    case AVMEDIA_TYPE_VIDEO:
        return AV_OPT_FLAG_VIDEO_PARAM;
    case AVMEDIA_TYPE_AUDIO:
        return AV_OPT_FLAG_AUDIO_PARAM;
    case AVMEDIA_TYPE_SUBTITLE:
        return AV_OPT_FLAG_SUBTITLE_PARAM;
    default:
        return 0;
    }
}

} // namespace

void TTranscoder::OpenDecoder(TInputStream& Ist, int IstIndex) {
    if (Ist.DecoderOpened) return;
    const AVCodecParameters* par = Ist.St->codecpar;
    const std::string type = MediaTypeName(par->codec_type);
    const AVCodec* codec =
        IstIndex < static_cast<int>(FFiles.InputCodecs.size()) ? FFiles.InputCodecs[IstIndex] : nullptr;
    if (!codec) codec = FF.avcodec_find_decoder(par->codec_id);
    auto fail = [&](const std::string& Message) { FailSetup(Message, true); };
    if (!codec)
        fail(StrFormat("Decoder (codec id %d) not found for input stream #%d.%d (%s)", par->codec_id,
                       Ist.FileIndex, Ist.StIndex, type.c_str()));
    Ist.DecCtx.reset(FF.avcodec_alloc_context3(codec));
    if (!Ist.DecCtx || FF.avcodec_parameters_to_context(Ist.DecCtx.get(), par) < 0)
        fail(StrFormat("Error while opening decoder for input stream #%d.%d (%s)", Ist.FileIndex, Ist.StIndex,
                       type.c_str()));
    AVCodecContext* dec = Ist.DecCtx.get();
    dec->pkt_timebase = Ist.St->time_base;
    dec->thread_count = FSettings.ThreadCount;
    FOptions.ApplyContextOptions(dec, FGenericOptions.CodecContext(par->codec_type),
                                 AV_OPT_FLAG_DECODING_PARAM | TypeMask(par->codec_type), codec);
    // A reduction the decoder cannot make is capped at what it can.
    if (dec->lowres > codec->max_lowres) dec->lowres = codec->max_lowres;
    Ist.Decoder = codec;
    if (FF.avcodec_open2(dec, codec, nullptr) < 0)
        fail(StrFormat("Error while opening decoder for input stream #%d.%d (%s)", Ist.FileIndex, Ist.StIndex,
                       type.c_str()));
    FOpenedCodecs.Register(dec, false);
    Ist.DecoderOpened = true;
}

// --- setup ---

// The one way a setup step fails: the stream mapping printed first where the failure concerns a
// codec, a map or a header, the message logged, and raised.
void TTranscoder::FailSetup(const std::string& Message, bool PrintMapping) {
    if (PrintMapping) PrintStreamMapping();
    LogMessage(FEngine, llError, Message);
    throw FFmpegException(Message);
}

// A failure about one output file: its description is printed before the message is raised.
void TTranscoder::FailOutput(int FileIndex, const std::string& Message) {
    AVFormatContext* oc = FFiles.Outputs[FileIndex].Context.get();
    FF.av_dump_format(oc, FileIndex, oc->url, 1);
    throw FFmpegException(Message);
}

void TTranscoder::TranscodeSetup() {
    BuildInputTables();
    CheckOutputsAndMaps();
    BuildOutputTable();
    for (size_t n = 0; n < FSession.OutputStreams.size(); ++n)
        ChooseSource(*FSession.OutputStreams[n], n);
    EncodeUncopyableAudio();
    SetupStreamParameters();
    OpenEncoders();
    for (size_t j = 0; j < FSession.InputStreams.size(); ++j)
        if (FSession.InputStreams[j]->DecodingNeeded)
            OpenDecoder(*FSession.InputStreams[j], static_cast<int>(j));
    ResetInputTimestamps();
    CopyMetadataAndChapters();
    // The bitstream filters take the parameters the muxer will see.
    InitBitstreamFilters();
    WriteHeaders();
    PrintStreamMapping();
    FSession.LastReportTime = Now();
}

// The input file table and one input stream record per stream of every input, in input order.
void TTranscoder::BuildInputTables() {
    for (int i = 0; i < FFiles.InputCount; ++i) {
        AVFormatContext* ic = FFiles.Inputs[i].Context.get();
        TInputFileRec rec;
        rec.IstIndex = static_cast<int>(FSession.InputStreams.size());
        rec.NbStreams = static_cast<int>(ic->nb_streams);
        FSession.InputFileTable.push_back(rec);
        for (unsigned k = 0; k < ic->nb_streams; ++k) {
            auto ist = std::make_unique<TInputStream>();
            ist->FileIndex = i;
            ist->StIndex = static_cast<int>(k);
            ist->St = ic->streams[k];
            ist->Discard = 1;
            if (FSettings.RateEmu) ist->Start = Now();
            FSession.InputStreams.push_back(std::move(ist));
        }
    }
}

// Every output has a stream (unless its format needs none); the stream maps name existing streams,
// one per output stream.
void TTranscoder::CheckOutputsAndMaps() {
    int total = 0;
    for (int i = 0; i < FFiles.OutputCount; ++i) {
        AVFormatContext* oc = FFiles.Outputs[i].Context.get();
        if (oc->nb_streams == 0 && !(oc->oformat->flags & AVFMT_NOSTREAMS)) {
            // A sound format of titles without sound says so.
            bool silentTitles = FFiles.InputCount > 0;
            for (int k = 0; k < FFiles.InputCount && silentTitles; ++k) {
                const AVFormatContext* ic = FFiles.Inputs[k].Context.get();
                silentTitles = SchemeInputDescription(ic).has_value() &&
                               FF.av_find_best_stream(const_cast<AVFormatContext*>(ic), AVMEDIA_TYPE_AUDIO,
                                                      -1, -1, nullptr, 0) < 0;
            }
            FailOutput(i,
                       StrFormat("Output file #%d does not contain any stream%s", i,
                                 silentTitles ? ": the title has no sound to make a sound file of; choose a "
                                                "video format, or a title with sound"
                                              : ""));
        }
        total += static_cast<int>(oc->nb_streams);
    }
    if (!FOptions.StreamMaps.empty() && static_cast<int>(FOptions.StreamMaps.size()) != total)
        throw FFmpegException("Number of stream maps must match number of output streams");
    auto streamExists = [&](int File, int Stream) {
        return File >= 0 && File < FFiles.InputCount && Stream >= 0 &&
               Stream < FSession.InputFileTable[File].NbStreams;
    };
    for (const TStreamMap& map : FOptions.StreamMaps) {
        if (!streamExists(map.FileIndex, map.StreamIndex))
            throw FFmpegException(
                StrFormat("Could not find input stream #%d.%d", map.FileIndex, map.StreamIndex));
        if (!streamExists(map.SyncFileIndex, map.SyncStreamIndex))
            throw FFmpegException(
                StrFormat("Could not find sync stream #%d.%d", map.SyncFileIndex, map.SyncStreamIndex));
    }
}

// The output stream table, file by file; the logical outputs of a join write with the streams and
// encoders of the first.
void TTranscoder::BuildOutputTable() {
    FSession.NbOutputStreamsFile0 =
        FFiles.OutputCount > 0 ? static_cast<int>(FFiles.Outputs[0].Context->nb_streams) : 0;
    for (int k = 0; k < FFiles.OutputCount; ++k) {
        AVFormatContext* oc = FFiles.Outputs[k].Context.get();
        auto& records = FFiles.Outputs[k].Streams;
        for (unsigned i = 0; i < oc->nb_streams && i < records.size(); ++i) {
            TOutputStream& ost = *records[i];
            ost.St = oc->streams[i];
            if (FJoinMode && k > 0) {
                TOutputStream& first = *FFiles.Outputs[0].Streams.at(i);
                ost.Codec = first.EncCtx.get();
                ost.StreamCopy = first.StreamCopy;
                ost.EncodingNeeded = first.EncodingNeeded;
                ost.VideoFilters = first.VideoFilters;
                ost.FiltersInUse = first.FiltersInUse;
                ost.ForcedKfPts = first.ForcedKfPts;
            } else {
                ost.Codec = ost.EncCtx.get();
            }
            FSession.OutputStreams.push_back(&ost);
        }
    }
}

// A copied sound track that the container has no place for (a disc's LPCM in Matroska) is kept
// lossless as FLAC instead of failing the header: the same samples, in about half the room of PCM,
// and every Matroska player reads it. The joined outputs follow their first.
void TTranscoder::EncodeUncopyableAudio() {
    for (TOutputStream* ostp : FSession.OutputStreams) {
        TOutputStream& ost = *ostp;
        if ((FJoinMode && ost.FileIndex > 0) || !ost.StreamCopy || !ost.SourceIst) continue;
        const AVCodecParameters* ipar = ost.SourceIst->St->codecpar;
        if (ipar->codec_type != AVMEDIA_TYPE_AUDIO || ipar->sample_rate <= 0 ||
            ipar->ch_layout.nb_channels <= 0)
            continue;
        const AVOutputFormat* of = FFiles.Outputs[ost.FileIndex].Context->oformat;
        if (FF.avformat_query_codec(of, ipar->codec_id, FF_COMPLIANCE_NORMAL) != 0 ||
            FF.avformat_query_codec(of, AV_CODEC_ID_FLAC, FF_COMPLIANCE_NORMAL) != 1 ||
            !FF.avcodec_find_encoder(AV_CODEC_ID_FLAC))
            continue;
        AVCodecContext* enc = ost.EncCtx.get();
        enc->codec_type = AVMEDIA_TYPE_AUDIO;
        enc->codec_id = AV_CODEC_ID_FLAC;
        enc->sample_rate = ipar->sample_rate;
        enc->time_base = AVRational{1, ipar->sample_rate};
        FF.av_channel_layout_uninit(&enc->ch_layout);
        if (FF.av_channel_layout_copy(&enc->ch_layout, &ipar->ch_layout) < 0)
            FF.av_channel_layout_default(&enc->ch_layout, ipar->ch_layout.nb_channels);
        // 20- and 24-bit sound keeps its depth.
        const bool deep = ipar->bits_per_coded_sample > 16 || ipar->bits_per_raw_sample > 16 ||
                          ipar->format == AV_SAMPLE_FMT_S32;
        enc->sample_fmt = deep ? AV_SAMPLE_FMT_S32 : AV_SAMPLE_FMT_S16;
        enc->bits_per_raw_sample = deep ? 24 : 16;
        ost.StreamCopy = false;
        ost.EncodingNeeded = true;
        FF.avcodec_parameters_from_context(ost.St->codecpar, enc);
        ost.St->time_base = enc->time_base;
        for (TOutputStream* joined : FSession.OutputStreams)
            if (joined != &ost && joined->Index == ost.Index && FJoinMode && joined->FileIndex > 0) {
                joined->StreamCopy = false;
                joined->EncodingNeeded = true;
            }
        const char* name = FF.avcodec_get_name(ipar->codec_id);
        LogMessage(FEngine, llInfo,
                   StrFormat("Audio track 0x%X (%s) is kept lossless as FLAC: the %s format has no place for "
                             "it as it is.",
                             static_cast<unsigned>(TTitleTracks::DiscStreamID(ost.SourceIst->St)), name,
                             of->name));
    }
}

// Copy or encoding parameters per output stream, in table order.
void TTranscoder::SetupStreamParameters() {
    for (size_t n = 0; n < FSession.OutputStreams.size(); ++n) {
        TOutputStream& ost = *FSession.OutputStreams[n];
        TInputStream& ist = *ost.SourceIst;
        const bool shared = FJoinMode && ost.FileIndex > 0; // parameters belong to file 0's record
        if (FOptions.MetadataStreamsAutoCopy && !shared)
            FF.av_dict_copy(&ost.St->metadata, ist.St->metadata, AV_DICT_DONT_OVERWRITE);
        if (!shared) {
            ost.St->disposition = ist.St->disposition;
            ost.Codec->bits_per_raw_sample = ist.St->codecpar->bits_per_raw_sample;
            ost.Codec->chroma_sample_location = ist.St->codecpar->chroma_location;
        }
        if (ost.StreamCopy) {
            SetupStreamCopy(ost, ist, shared);
        } else {
            if (!shared) FTracks.KeepTrackChannels(ost, ist);
            SetupEncoding(ost, ist, static_cast<int>(n), shared);
        }
        if (!shared) FTracks.ApplyTrackFacts(ost, ist);
    }
}

// Opens the encoders (join mode: only those of output file 0, which every logical output shares).
void TTranscoder::OpenEncoders() {
    size_t creationIndex = 0;
    for (TOutputStream* ostp : FSession.OutputStreams) {
        TOutputStream& ost = *ostp;
        if (FJoinMode && ost.FileIndex > 0) continue;
        const size_t slot = creationIndex++;
        if (!ost.EncodingNeeded) continue;
        AVCodecContext* enc = ost.Codec;
        const std::string type = MediaTypeName(enc->codec_type);
        const AVCodec* codec = slot < FFiles.OutputCodecs.size() ? FFiles.OutputCodecs[slot] : nullptr;
        if (!codec) codec = FF.avcodec_find_encoder(enc->codec_id);
        if (!codec)
            FailSetup(StrFormat("Encoder (codec id %d) not found for output stream #%d.%d (%s)",
                                enc->codec_id, ost.FileIndex, ost.Index, type.c_str()),
                      true);
        TInputStream& ist = *ost.SourceIst;
        if (enc->codec_type == AVMEDIA_TYPE_SUBTITLE && ist.DecodingNeeded) {
            // The text styles of the source travel with the subtitles.
            OpenDecoder(ist, ost.SourceIndex);
            const AVCodecContext* dec = ist.DecCtx.get();
            if (dec->subtitle_header && !enc->subtitle_header) {
                enc->subtitle_header = static_cast<uint8_t*>(FF.av_mallocz(dec->subtitle_header_size + 1));
                if (!enc->subtitle_header) throw FFmpegException("av_malloc failed");
                std::memcpy(enc->subtitle_header, dec->subtitle_header, dec->subtitle_header_size);
                enc->subtitle_header_size = dec->subtitle_header_size;
            }
        }
        if (FJoinMode) ost.SavedCodecId = enc->codec_id;
        if (FF.avcodec_open2(enc, codec, nullptr) < 0)
            FailSetup(StrFormat("Error while opening encoder for output stream #%d.%d (%s) - maybe incorrect "
                                "parameters such as bit_rate, rate, width or height. Please check error log "
                                "message to find out more detail information.",
                                ost.FileIndex, ost.Index, type.c_str()),
                      true);
        FOpenedCodecs.Register(enc, true);
        ost.EncoderOpened = true;
        FSession.ExtraSize += enc->extradata_size;
        // The muxer takes the encoder's parameters from the stream.
        FF.avcodec_parameters_from_context(ost.St->codecpar, enc);
        ost.St->time_base = enc->time_base;
    }
}

// The start values of the input streams' clocks and timestamp correction.
void TTranscoder::ResetInputTimestamps() {
    for (auto& istp : FSession.InputStreams) {
        TInputStream& ist = *istp;
        const AVRational avg = ist.St->avg_frame_rate;
        ist.Pts = avg.num && avg.den
                      ? static_cast<int64_t>(-(ist.St->codecpar->video_delay * 1000000.0 / av_q2d(avg)))
                      : 0;
        ist.NextPts = AV_NOPTS_VALUE;
        ist.PtsCorrectionNumFaultyPts = 0;
        ist.PtsCorrectionNumFaultyDts = 0;
        ist.PtsCorrectionLastPts = AV_NOPTS_VALUE;
        ist.PtsCorrectionLastDts = AV_NOPTS_VALUE;
        ist.IsStart = true;
    }
}

// Metadata maps, the first input's metadata, chapter maps; without chapter maps the chapters of the
// first input that has any go to every output.
void TTranscoder::CopyMetadataAndChapters() {
    CopyMappedMetadata();
    if (FOptions.MetadataGlobalAutoCopy && FFiles.InputCount > 0)
        for (int i = 0; i < FFiles.OutputCount; ++i) {
            if (FJoinMode && i > 0) break;
            FF.av_dict_copy(&FFiles.Outputs[i].Context->metadata, FFiles.Inputs[0].Context->metadata,
                            AV_DICT_DONT_OVERWRITE);
        }
    for (const TChapterMap& map : FOptions.ChapterMaps) {
        if (map.InputFileIndex < 0 || map.OutputFileIndex < 0) continue;
        if (map.InputFileIndex >= FFiles.InputCount)
            FailSetup(StrFormat("Invalid input file index %d in chapter mapping.", map.InputFileIndex),
                      false);
        if (map.OutputFileIndex >= FFiles.OutputCount)
            FailSetup(StrFormat("Invalid output file index %d in chapter mapping.", map.OutputFileIndex),
                      false);
        CopyChapters(map.InputFileIndex, map.OutputFileIndex);
    }
    if (!FOptions.ChapterMaps.empty()) return;
    if (FJoinMode) {
        // Joined inputs follow one another: the chapters of each come after those of the inputs
        // before it, moved by their durations.
        int64_t shift = 0;
        for (int i = 0; i < FFiles.InputCount && FFiles.OutputCount > 0; ++i) {
            if (FFiles.Inputs[i].Context->nb_chapters > 0) CopyChapters(i, 0, shift);
            const int64_t duration = FFiles.Inputs[i].Context->duration;
            if (duration == AV_NOPTS_VALUE || duration <= 0) break;
            shift += duration;
        }
        return;
    }
    for (int i = 0; i < FFiles.InputCount; ++i) {
        if (FFiles.Inputs[i].Context->nb_chapters == 0) continue;
        for (int o = 0; o < FFiles.OutputCount; ++o) {
            if (FJoinMode && o > 0) break;
            CopyChapters(i, o);
        }
        break;
    }
}

// Writes the header of every output (join mode: the first); outputs that are all RTP log their
// session description.
void TTranscoder::WriteHeaders() {
    bool allRTP = FFiles.OutputCount > 0;
    for (int i = 0; i < FFiles.OutputCount; ++i) {
        if (FJoinMode && i > 0) break;
        AVFormatContext* oc = FFiles.Outputs[i].Context.get();
        allRTP = allRTP && std::strcmp(oc->oformat->name, "rtp") == 0;
        HoldChaptersForTrailer(i);
        const int error = FF.avformat_write_header(oc, nullptr);
        if (error < 0) {
            const std::string message =
                StrFormat("Could not write header for output file #%d (incorrect codec parameters ?)", i);
            PrintStreamMapping();
            LogMessage(FEngine, llError, message);
            LogMessage(FEngine, llError, ErrorText(oc->url ? oc->url : "", error));
            throw FFmpegException(message);
        }
        FSession.HeaderWritten.at(i) = true;
    }
    if (!allRTP) return;
    std::vector<AVFormatContext*> files;
    for (int i = 0; i < FFiles.OutputCount; ++i)
        files.push_back(FFiles.Outputs[i].Context.get());
    char sdp[2048] = {};
    FF.av_sdp_create(files.data(), static_cast<int>(files.size()), sdp, sizeof sdp);
    std::string text = sdp;
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    LogMessage(FEngine, llInfo, "SDP:\r\n" + text);
}
