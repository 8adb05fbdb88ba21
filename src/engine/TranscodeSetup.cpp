// The setup of a transcode: the stream tables, the mapping of output streams to input streams, stream
// copy or encoding parameters per output stream, two-pass logs, the opened encoders and decoders,
// timestamps, metadata and chapters, the headers and the printed mapping; and the cleanup of all of it.

#include "engine/FFmpeg.h"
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

// --- helpers ---

std::vector<int64_t> TCustomFFmpeg::ParseForcedKeyFrames(const std::string& Text, AVRational TimeBase) {
    std::vector<int64_t> result;
    if (Text.empty()) return result;
    size_t pos = 0;
    for (;;) {
        const size_t comma = Text.find(',', pos);
        const std::string item =
            Text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        int64_t us = 0;
        if (FF.av_parse_time(&us, item.c_str(), 1) < 0)
            throw FFmpegException(StrFormat("Invalid %s specification for %s: %s", "duration",
                                            "force_key_frames", item.c_str()));
        result.push_back(FF.av_rescale_q(us, AV_TIME_BASE_Q, TimeBase));
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    return result;
}

void TCustomFFmpeg::OpenDecoder(TInputStream& Ist, int IstIndex) {
    if (Ist.DecoderOpened) return;
    const AVCodecParameters* par = Ist.St->codecpar;
    const std::string type = MediaTypeName(par->codec_type);
    const AVCodec* codec =
        IstIndex < static_cast<int>(FInputCodecs.size()) ? FInputCodecs[IstIndex] : nullptr;
    if (!codec) codec = FF.avcodec_find_decoder(par->codec_id);
    auto fail = [&](const std::string& Message) {
        PrintStreamMapping();
        LogMessage(this, llError, Message);
        throw FFmpegException(Message);
    };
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
    ApplyContextOptions(dec, FGenericOptions.CodecContext(par->codec_type),
                        AV_OPT_FLAG_DECODING_PARAM | TypeMask(par->codec_type), codec);
    // A reduction the decoder cannot make is capped at what it can.
    if (dec->lowres > codec->max_lowres) dec->lowres = codec->max_lowres;
    Ist.Decoder = codec;
    if (FF.avcodec_open2(dec, codec, nullptr) < 0)
        fail(StrFormat("Error while opening decoder for input stream #%d.%d (%s)", Ist.FileIndex, Ist.StIndex,
                       type.c_str()));
    RegisterOpenedCodec(dec, false);
    Ist.DecoderOpened = true;
}

// --- setup ---

void TCustomFFmpeg::TranscodeSetup() {
    try {
        const TPendingSettings& s = FSettings;
        const bool joining = FJoinMode;

        // 1. Input tables.
        FInputFileTable.clear();
        FInputStreams.clear();
        FOutputStreams.clear();
        FStreamPts.clear();
        FNoPacket.assign(FMaxFiles, 0);
        FHeaderWritten.assign(FMaxFiles, false);
        FNoPacketCount = 0;
        for (int i = 0; i < FInputFileCount; ++i) {
            AVFormatContext* ic = FInputFiles[i].get();
            TInputFileRec rec;
            rec.IstIndex = static_cast<int>(FInputStreams.size());
            rec.NbStreams = static_cast<int>(ic->nb_streams);
            FInputFileTable.push_back(rec);
            for (unsigned k = 0; k < ic->nb_streams; ++k) {
                auto ist = std::make_unique<TInputStream>();
                ist->FileIndex = i;
                ist->StIndex = static_cast<int>(k);
                ist->St = ic->streams[k];
                ist->Discard = 1;
                if (s.RateEmu) ist->Start = Now();
                FInputStreams.push_back(std::move(ist));
            }
        }

        // 2. Output checks.
        int total = 0;
        for (int i = 0; i < FOutputFileCount; ++i) {
            AVFormatContext* oc = FOutputFiles[i].get();
            if (oc->nb_streams == 0 && !(oc->oformat->flags & AVFMT_NOSTREAMS)) {
                FF.av_dump_format(oc, i, oc->url, 1);
                throw FFmpegException(StrFormat("Output file #%d does not contain any stream", i));
            }
            total += static_cast<int>(oc->nb_streams);
        }
        if (!FStreamMaps.empty() && static_cast<int>(FStreamMaps.size()) != total)
            throw FFmpegException("Number of stream maps must match number of output streams");
        auto streamExists = [&](int File, int Stream) {
            return File >= 0 && File < FInputFileCount && Stream >= 0 &&
                   Stream < FInputFileTable[File].NbStreams;
        };
        for (const TStreamMap& map : FStreamMaps) {
            if (!streamExists(map.FileIndex, map.StreamIndex))
                throw FFmpegException(
                    StrFormat("Could not find input stream #%d.%d", map.FileIndex, map.StreamIndex));
            if (!streamExists(map.SyncFileIndex, map.SyncStreamIndex))
                throw FFmpegException(
                    StrFormat("Could not find sync stream #%d.%d", map.SyncFileIndex, map.SyncStreamIndex));
        }

        // 3. Output stream table and the source of every output stream.
        FNbOutputStreamsFile0 = FOutputFileCount > 0 ? static_cast<int>(FOutputFiles[0]->nb_streams) : 0;
        for (int k = 0; k < FOutputFileCount; ++k) {
            AVFormatContext* oc = FOutputFiles[k].get();
            auto& records = FOutputStreamsForFile[k];
            for (unsigned i = 0; i < oc->nb_streams && i < records.size(); ++i) {
                TOutputStream& ost = *records[i];
                ost.St = oc->streams[i];
                if (joining && k > 0) {
                    // The logical outputs of a join write with the streams and encoders of the first.
                    TOutputStream& first = *FOutputStreamsForFile[0].at(i);
                    ost.Codec = first.EncCtx.get();
                    ost.StreamCopy = first.StreamCopy;
                    ost.EncodingNeeded = first.EncodingNeeded;
                    ost.VideoFilters = first.VideoFilters;
                    ost.FiltersInUse = first.FiltersInUse;
                    ost.ForcedKfPts = first.ForcedKfPts;
                } else {
                    ost.Codec = ost.EncCtx.get();
                }
                FOutputStreams.push_back(&ost);
            }
        }
        for (size_t n = 0; n < FOutputStreams.size(); ++n) {
            TOutputStream& ost = *FOutputStreams[n];
            const AVMediaType type = ost.Codec->codec_type;
            int source = -1;
            TInputStream* sync = nullptr;
            if (!FStreamMaps.empty()) {
                const TStreamMap& map = FStreamMaps[n];
                source = FInputFileTable[map.FileIndex].IstIndex + map.StreamIndex;
                const AVMediaType inType = FInputStreams[source]->St->codecpar->codec_type;
                if (inType != type) {
                    FF.av_dump_format(FOutputFiles[ost.FileIndex].get(), ost.FileIndex,
                                      FOutputFiles[ost.FileIndex]->url, 1);
                    throw FFmpegException(
                        StrFormat("Codec type mismatch for mapping #%d.%d (%s) -> #%d.%d (%s)", map.FileIndex,
                                  map.StreamIndex, MediaTypeName(inType).c_str(), ost.FileIndex, ost.Index,
                                  MediaTypeName(type).c_str()));
                }
                sync = FInputStreams[FInputFileTable[map.SyncFileIndex].IstIndex + map.SyncStreamIndex].get();
            } else {
                auto inProgram = [&](const TInputStream& Ist) {
                    if (s.OptProgramID == 0) return true;
                    const AVFormatContext* ic = FInputFiles[Ist.FileIndex].get();
                    for (unsigned p = 0; p < ic->nb_programs; ++p) {
                        const AVProgram* program = ic->programs[p];
                        if (program->id != s.OptProgramID) continue;
                        for (unsigned j = 0; j < program->nb_stream_indexes; ++j)
                            if (static_cast<int>(program->stream_index[j]) == Ist.StIndex) return true;
                    }
                    return false;
                };
                // The stream with the most frames known wins; the libraries' own choice of the best
                // stream of its input decides between equal counts, then the order.
                int64_t bestFrames = -1;
                bool bestPreferred = false;
                for (size_t j = 0; j < FInputStreams.size(); ++j) {
                    const TInputStream& ist = *FInputStreams[j];
                    if (!ist.Discard || ist.St->discard == AVDISCARD_ALL ||
                        ist.St->codecpar->codec_type != type)
                        continue;
                    if (joining && ist.FileIndex != ost.FileIndex) continue;
                    if (!inProgram(ist)) continue;
                    const int64_t frames = ist.St->nb_frames;
                    const bool preferred = FF.av_find_best_stream(FInputFiles[ist.FileIndex].get(), type, -1,
                                                                  -1, nullptr, 0) == ist.StIndex;
                    if (frames > bestFrames || (frames == bestFrames && preferred && !bestPreferred)) {
                        bestFrames = frames;
                        bestPreferred = preferred;
                        source = static_cast<int>(j);
                    }
                }
                if (source < 0 && s.OptProgramID == 0 && !joining) {
                    for (size_t j = 0; j < FInputStreams.size(); ++j) {
                        const TInputStream& ist = *FInputStreams[j];
                        if (ist.St->codecpar->codec_type == type && ist.St->discard != AVDISCARD_ALL)
                            source = static_cast<int>(j);
                    }
                }
                if (source < 0) {
                    FF.av_dump_format(FOutputFiles[ost.FileIndex].get(), ost.FileIndex,
                                      FOutputFiles[ost.FileIndex]->url, 1);
                    throw FFmpegException(
                        StrFormat("Could not find input stream matching output stream #%d.%d (%s)",
                                  ost.FileIndex, ost.Index, MediaTypeName(type).c_str()));
                }
            }
            ost.SourceIndex = source;
            ost.SourceIst = FInputStreams[source].get();
            ost.SourceIst->Discard = 0;
            ost.SyncIst = sync ? sync : ost.SourceIst;
            ost.Active = 1;
        }

        // 4. Stream parameters.
        for (size_t n = 0; n < FOutputStreams.size(); ++n) {
            TOutputStream& ost = *FOutputStreams[n];
            TInputStream& ist = *ost.SourceIst;
            const bool shared = joining && ost.FileIndex > 0; // parameters belong to file 0's record
            if (FMetadataStreamsAutoCopy && !shared)
                FF.av_dict_copy(&ost.St->metadata, ist.St->metadata, AV_DICT_DONT_OVERWRITE);
            if (!shared) ost.St->disposition = ist.St->disposition;
            AVCodecContext* codec = ost.Codec;
            const AVCodecParameters* icodec = ist.St->codecpar;
            if (!shared) {
                codec->bits_per_raw_sample = icodec->bits_per_raw_sample;
                codec->chroma_sample_location = icodec->chroma_location;
            }
            if (ost.StreamCopy)
                SetupStreamCopy(ost, ist, shared);
            else
                SetupEncoding(ost, ist, static_cast<int>(n), shared);
        }

        // 5. Encoders (join mode: only those of output file 0, which every logical output shares).
        size_t creationIndex = 0;
        for (TOutputStream* ostp : FOutputStreams) {
            TOutputStream& ost = *ostp;
            if (joining && ost.FileIndex > 0) continue;
            const size_t slot = creationIndex++;
            if (!ost.EncodingNeeded) continue;
            AVCodecContext* enc = ost.Codec;
            const std::string type = MediaTypeName(enc->codec_type);
            const AVCodec* codec = slot < FOutputCodecs.size() ? FOutputCodecs[slot] : nullptr;
            if (!codec) codec = FF.avcodec_find_encoder(enc->codec_id);
            if (!codec) {
                PrintStreamMapping();
                const std::string message =
                    StrFormat("Encoder (codec id %d) not found for output stream #%d.%d (%s)", enc->codec_id,
                              ost.FileIndex, ost.Index, type.c_str());
                LogMessage(this, llError, message);
                throw FFmpegException(message);
            }
            TInputStream& ist = *ost.SourceIst;
            if (enc->codec_type == AVMEDIA_TYPE_SUBTITLE && ist.DecodingNeeded) {
                // The text styles of the source travel with the subtitles.
                OpenDecoder(ist, ost.SourceIndex);
                const AVCodecContext* dec = ist.DecCtx.get();
                if (dec->subtitle_header && !enc->subtitle_header) {
                    enc->subtitle_header =
                        static_cast<uint8_t*>(FF.av_mallocz(dec->subtitle_header_size + 1));
                    if (!enc->subtitle_header) throw FFmpegException("av_malloc failed");
                    std::memcpy(enc->subtitle_header, dec->subtitle_header, dec->subtitle_header_size);
                    enc->subtitle_header_size = dec->subtitle_header_size;
                }
            }
            if (joining) ost.SavedCodecId = enc->codec_id;
            if (FF.avcodec_open2(enc, codec, nullptr) < 0) {
                PrintStreamMapping();
                const std::string message =
                    StrFormat("Error while opening encoder for output stream #%d.%d (%s) - maybe incorrect "
                              "parameters such as bit_rate, rate, width or height. Please check error log "
                              "message to find out more detail information.",
                              ost.FileIndex, ost.Index, type.c_str());
                LogMessage(this, llError, message);
                throw FFmpegException(message);
            }
            RegisterOpenedCodec(enc, true);
            ost.EncoderOpened = true;
            FExtraSize += enc->extradata_size;
            // The muxer takes the encoder's parameters from the stream.
            FF.avcodec_parameters_from_context(ost.St->codecpar, enc);
            ost.St->time_base = enc->time_base;
        }

        // 6. Decoders.
        for (size_t j = 0; j < FInputStreams.size(); ++j)
            if (FInputStreams[j]->DecodingNeeded) OpenDecoder(*FInputStreams[j], static_cast<int>(j));

        // 7. Timestamps.
        for (auto& istp : FInputStreams) {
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

        // 8. Metadata maps, global metadata, chapter maps.
        CopyMappedMetadata();
        if (FMetadataGlobalAutoCopy && FInputFileCount > 0)
            for (int i = 0; i < FOutputFileCount; ++i) {
                if (joining && i > 0) break;
                FF.av_dict_copy(&FOutputFiles[i]->metadata, FInputFiles[0]->metadata, AV_DICT_DONT_OVERWRITE);
            }
        for (const TChapterMap& map : FChapterMaps) {
            if (map.InputFileIndex < 0 || map.OutputFileIndex < 0) continue;
            if (map.InputFileIndex >= FInputFileCount) {
                const std::string message =
                    StrFormat("Invalid input file index %d in chapter mapping.", map.InputFileIndex);
                LogMessage(this, llError, message);
                throw FFmpegException(message);
            }
            if (map.OutputFileIndex >= FOutputFileCount) {
                const std::string message =
                    StrFormat("Invalid output file index %d in chapter mapping.", map.OutputFileIndex);
                LogMessage(this, llError, message);
                throw FFmpegException(message);
            }
            CopyChapters(map.InputFileIndex, map.OutputFileIndex);
        }

        // 9. Without chapter maps the chapters of the first input that has any go to every output.
        if (FChapterMaps.empty())
            for (int i = 0; i < FInputFileCount; ++i) {
                if (FInputFiles[i]->nb_chapters == 0) continue;
                for (int o = 0; o < FOutputFileCount; ++o) {
                    if (joining && o > 0) break;
                    CopyChapters(i, o);
                }
                break;
            }

        // The bitstream filters take the parameters the muxer will see.
        InitBitstreamFilters();

        // 10. Headers.
        bool allRTP = FOutputFileCount > 0;
        for (int i = 0; i < FOutputFileCount; ++i) {
            if (joining && i > 0) break;
            AVFormatContext* oc = FOutputFiles[i].get();
            allRTP = allRTP && std::strcmp(oc->oformat->name, "rtp") == 0;
            const int error = FF.avformat_write_header(oc, nullptr);
            if (error < 0) {
                PrintStreamMapping();
                const std::string message =
                    StrFormat("Could not write header for output file #%d (incorrect codec parameters ?)", i);
                LogMessage(this, llError, message);
                LogMessage(this, llError, ErrorText(oc->url ? oc->url : "", error));
                throw FFmpegException(message);
            }
            FHeaderWritten.at(i) = true;
        }
        if (allRTP) {
            std::vector<AVFormatContext*> files;
            for (int i = 0; i < FOutputFileCount; ++i)
                files.push_back(FOutputFiles[i].get());
            char sdp[2048] = {};
            FF.av_sdp_create(files.data(), static_cast<int>(files.size()), sdp, sizeof sdp);
            std::string text = sdp;
            while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' '))
                text.pop_back();
            LogMessage(this, llInfo, "SDP:\r\n" + text);
        }

        // 11. The mapping.
        PrintStreamMapping();
        FLastReportTime = Now();
    } catch (...) {
        TranscodeCleanup();
        throw;
    }
}
