// The transcode loop: chooses the input to read, reads one packet, corrects its timestamps and hands
// it to OutputPacket, which decodes it (or copies it) and feeds the audio, video and subtitle paths
// of every output stream fed by that input stream. It ends at the end of the inputs, at a limit or on
// a stop request, then flushes decoders and encoders and writes the trailers and the final report. In
// join mode the inputs are read one after another, each continuing the timestamps of the one before.

#include "engine/Deinterlacer.h"
#include "engine/FFmpeg.h"
#include "engine/PacketReader.h"
#include "engine/Saturating.h"
#include "engine/SubtitleOverlay.h"
#include "mediainfo/FFUtils.h"
#include "runtime/FFLog.h"
#include "runtime/InterruptCB.h"
#include "runtime/StrFormat.h"
#include "runtime/Threads.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

using runtime::StrFormat;

// --- DVD titles: deinterlacing and the chosen subtitle, as the input's scheme describes them ---

void TTranscoder::PrepareTitleInputs() {
    for (auto& ist : FSession.InputStreams)
        if (ist->St->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && FSettings.DoDeinterlace)
            ist->Deinterlace = true;
    for (int f = 0; f < FFiles.InputCount; ++f) {
        const AVFormatContext* ic = FFiles.Inputs[f].Context.get();
        const std::optional<TInputDescription> title = SchemeInputDescription(ic);
        if (!title) continue;
        const TInputFileRec& file = FSession.InputFileTable[f];
        std::shared_ptr<TSubtitleOverlay> overlay;
        for (int k = 0; k < file.NbStreams && title->SubtitleID != 0; ++k) {
            TInputStream& ist = *FSession.InputStreams[file.IstIndex + k];
            if (ist.St->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE || ist.Discard == 0 || overlay)
                continue;
            const AVCodec* decoder = FF.avcodec_find_decoder(ist.St->codecpar->codec_id);
            if (!decoder) continue;
            ist.DecCtx.reset(FF.avcodec_alloc_context3(decoder));
            if (!ist.DecCtx) continue;
            FF.avcodec_parameters_to_context(ist.DecCtx.get(), ist.St->codecpar);
            ist.DecCtx->pkt_timebase = ist.St->time_base;
            if (FF.avcodec_open2(ist.DecCtx.get(), decoder, nullptr) < 0) {
                LogMessage(FEngine, llError,
                           StrFormat("Error while opening decoder for input stream #%d.%d (%s)",
                                     ist.FileIndex, ist.StIndex,
                                     MediaTypeName(AVMEDIA_TYPE_SUBTITLE).c_str()));
                ist.DecCtx.reset();
                continue;
            }
            overlay = std::make_shared<TSubtitleOverlay>();
            ist.OverlaySink = overlay;
        }
        for (int k = 0; k < file.NbStreams; ++k) {
            TInputStream& ist = *FSession.InputStreams[file.IstIndex + k];
            if (ist.St->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
            if (title->Deinterlace) ist.Deinterlace = true;
            ist.Overlay = overlay;
        }
    }
}

// A subtitle packet of a DVD title's chosen subtitle: decoded and kept for drawing.
void TTranscoder::FeedOverlay(TInputStream& Ist, const AVPacket* Pkt) {
    TSubtitleHolder subtitle;
    int got = 0;
    if (FF.avcodec_decode_subtitle2(Ist.DecCtx.get(), &subtitle.Sub, &got, const_cast<AVPacket*>(Pkt)) < 0 ||
        !got)
        return;
    const int64_t pts = Pkt->pts != AV_NOPTS_VALUE
                            ? FF.av_rescale_q(Pkt->pts, Ist.St->time_base, AVRational{1, 1000000})
                            : Ist.Pts;
    Ist.OverlaySink->Add(subtitle.Sub, pts);
}

// --- the loop ---

namespace {

// The interrupt of a reader's thread: a blocking read ends as soon as the run is asked to stop.
bool ReaderStopCheck(void* Sender) {
    return static_cast<const TCustomFFmpeg*>(Sender)->StopRequested();
}

// What a reader of one input does around its reads: the stop interrupt on its thread, no reading
// while the run is paused, the packet dump when asked for.
TPacketReader::THooks ReaderHooks(TCustomFFmpeg* Engine, const TPauseGate& Gate, AVFormatContext* Input,
                                  const TPendingSettings& Settings) {
    TPacketReader::THooks hooks;
    hooks.Enter = [Engine] { InterruptCB().Add(CurrentThreadId(), Engine, &ReaderStopCheck); };
    hooks.Leave = [Engine] { InterruptCB().Remove(CurrentThreadId(), Engine, &ReaderStopCheck); };
    hooks.Paused = [&Gate] { return Gate.IsClosed(); };
    hooks.Stopping = [Engine] { return Engine->StopRequested(); };
    if (Settings.DoPktDump) {
        const bool hex = Settings.DoHexDump;
        hooks.Read = [Input, hex](const AVPacket* Pkt) {
            FF.av_pkt_dump_log2(nullptr, AV_LOG_DEBUG, Pkt, hex, Input->streams[Pkt->stream_index]);
        };
    }
    if (IsMainThread()) hooks.WhileWaiting = [] { ProcessPendingMessages(); };
    return hooks;
}

} // namespace

int TTranscoder::ChooseInput(int Current) {
    const std::array<int32_t, 4>& limits = FSettings.MaxFrames;
    auto limitReached = [&](const TOutputStream& Ost) {
        const int type = Ost.St->codecpar->codec_type;
        return type >= 0 && type < 4 && Ost.FrameNumber >= limits[type];
    };
    if (FJoinMode) {
        for (TOutputStream* ost : FSession.OutputStreams)
            if (ost->FileIndex == Current && limitReached(*ost)) return -1;
        return Current;
    }
    double iptsMin = 1e100, optsMin = 1e100;
    int chosen = -1;
    for (TOutputStream* ost : FSession.OutputStreams) {
        TInputStream& ist = *FSession.InputStreams[ost->SourceIndex];
        if (ist.IsPastRecordingTime || FSession.NoPacket[ist.FileIndex]) continue;
        const double opts = OutputStreamTime(*ost);
        const double ipts = static_cast<double>(ist.Pts);
        if (!FSession.InputFileTable[ist.FileIndex].EofReached) {
            if (ipts < iptsMin) {
                iptsMin = ipts;
                if (FSettings.InputSync) chosen = ist.FileIndex;
            }
            if (opts < optsMin) {
                optsMin = opts;
                if (!FSettings.InputSync) chosen = ist.FileIndex;
            }
        }
        if (limitReached(*ost)) return -1;
    }
    return chosen;
}

void TTranscoder::BeginLoop() {
    FSession.TimerStart = Now();
    FSession.LastReportTime = FSession.TimerStart;
    std::fill(FSession.NoPacket.begin(), FSession.NoPacket.end(), 0);
    FSession.NoPacketCount = 0;
    FWriting = true;
    InstallStopInterrupt();
    PrepareTitleInputs();
    PrepareTitleLimits();
}

void TTranscoder::TranscodeLoop() {
    BeginLoop();
    const TPendingSettings& s = FSettings;
    int current = 0;
    int readError = 0;
    int readErrorFile = -1;
    TPacketPtr pkt(FF.av_packet_alloc());
    if (!pkt) throw FFmpegException("av_packet_alloc failed");
    // The video encoders' stage threads end with the loop, whichever way it is left.
    const std::unique_ptr<TTranscoder, void (*)(TTranscoder*)> stages(
        this, [](TTranscoder* Transcoder) { Transcoder->DropEncodeStages(); });
    // Each input is read ahead on a thread of its own from the first time it is chosen.
    std::vector<std::unique_ptr<TPacketReader>> readers(FFiles.Inputs.size());
    auto readerOf = [&](int Input) -> TPacketReader& {
        AVFormatContext* ic = FFiles.Inputs[Input].Context.get();
        if (!readers[Input])
            readers[Input] =
                std::make_unique<TPacketReader>(ic, ReaderHooks(FEngine, PauseGate(), ic, FSettings));
        return *readers[Input];
    };

    while (!StopRequested()) {
        PassPauseGate();
        if (StopRequested()) break;

        // The input to read.
        const int chosen = ChooseInput(current);
        if (chosen < 0) {
            if (FJoinMode || FSession.NoPacketCount == 0) break;
            std::fill(FSession.NoPacket.begin(), FSession.NoPacket.end(), 0);
            FSession.NoPacketCount = 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }

        // The output size limit.
        if (SizeLimitReached()) break;

        // One packet.
        FWriting = false;
        const int ret = readerOf(chosen).Next(pkt.get());
        FWriting = true;
        if (ret == AVERROR(EAGAIN)) {
            FSession.NoPacket[chosen] = 1;
            ++FSession.NoPacketCount;
            continue;
        }
        if (ret < 0) {
            readers[chosen].reset();
            FSession.InputFileTable[chosen].EofReached = 1;
            // A read failure other than the end of the input is reported when the run ends, after
            // what was read has been written and the file finalised.
            if (ret != AVERROR_EOF && !StopRequested() && readError == 0) {
                readError = ret;
                readErrorFile = chosen;
            }
            if (s.OptShortest && !FJoinMode) break;
            if (FJoinMode) {
                if (!JoinNextInput(chosen)) break;
                current = chosen + 1;
            }
            continue;
        }

        // A packet was read: every input may be polled again.
        std::fill(FSession.NoPacket.begin(), FSession.NoPacket.end(), 0);
        FSession.NoPacketCount = 0;
        NoteReadSpan(chosen, pkt.get());
        HandlePacket(chosen, pkt.get());
        FF.av_packet_unref(pkt.get());
    }
    // What was read ahead and not taken is dropped; the readers end before the decoders are flushed.
    readers.clear();
    EndLoop(readError, readErrorFile);
}

bool TTranscoder::SizeLimitReached() const {
    const AVIOContext* pb = FFiles.Outputs[0].Context->pb;
    if (FSettings.LimitFileSize == 0 || !pb) return false;
    const std::unique_lock<std::mutex> guard = LockMuxers();
    return pb->pos >= FSettings.LimitFileSize;
}

// One packet read from input Chosen: its times corrected, then decoded (or copied) and written; the
// progress report after a packet processed without error.
void TTranscoder::HandlePacket(int Chosen, AVPacket* Pkt) {
    const TPendingSettings& s = FSettings;
    // Streams nobody reads.
    const TInputFileRec& file = FSession.InputFileTable[Chosen];
    if (Pkt->stream_index >= file.NbStreams) return;
    const int istIndex = file.IstIndex + Pkt->stream_index;
    TInputStream& ist = *FSession.InputStreams[istIndex];
    if (!WholeSubtitlePacket(ist, Pkt)) return;
    AdjustTimestamps(Chosen, ist, Pkt);

    // The chosen subtitle of a DVD title goes onto its video, not to an output.
    if (ist.OverlaySink) {
        FeedOverlay(ist, Pkt);
        return;
    }
    if (ist.Discard) return;

    // The recording time.
    if (s.RecordingTime != INT64_MAX) {
        const int64_t t = Pkt->pts != AV_NOPTS_VALUE ? Pkt->pts : Pkt->dts;
        if (t != AV_NOPTS_VALUE &&
            FF.av_compare_ts(t, ist.St->time_base, SaturatingAdd(s.StartTime, s.RecordingTime),
                             AVRational{1, 1000000}) >= 0) {
            ist.IsPastRecordingTime = true;
            return;
        }
    }

    // A DVD title's output ends at the title's length whatever its timestamps say.
    if (PastTitleLength(ist)) {
        ist.IsPastRecordingTime = true;
        return;
    }

    // Decoding and output.
    if (OutputPacket(ist, istIndex, Pkt, true) < 0) {
        const std::string message =
            StrFormat("Error while decoding stream #%d.%d (%s)", ist.FileIndex, ist.StIndex,
                      MediaTypeName(ist.St->codecpar->codec_type).c_str());
        if (s.ExitOnError) throw FFmpegException(message);
        if (s.Verbosity >= 0) LogMessage(FEngine, llVerbose, message);
        return;
    }
    ReportProgress(Chosen);
}

// The input's offset and the stream's scale, and timestamp discontinuities (a DVD title jumps
// between cells; the output must not).
void TTranscoder::AdjustTimestamps(int chosen, TInputStream& ist, AVPacket* pkt) {
    const TPendingSettings& s = FSettings;
    const AVFormatContext* ic = FFiles.Inputs[chosen].Context.get();
    const AVRational tb = ist.St->time_base;
    const int64_t offset = FF.av_rescale_q(FFiles.Inputs[chosen].TsOffset, AVRational{1, 1000000}, tb);
    if (pkt->dts != AV_NOPTS_VALUE) pkt->dts = SaturatingAdd(pkt->dts, offset);
    if (pkt->pts != AV_NOPTS_VALUE) pkt->pts = SaturatingAdd(pkt->pts, offset);
    const std::vector<double>& scales = FFiles.Inputs[chosen].TsScale;
    if (pkt->stream_index < static_cast<int>(scales.size()) && scales[pkt->stream_index] != 0) {
        const double scale = scales[pkt->stream_index];
        if (pkt->pts != AV_NOPTS_VALUE) pkt->pts = std::llround(pkt->pts * scale);
        if (pkt->dts != AV_NOPTS_VALUE) pkt->dts = std::llround(pkt->dts * scale);
    }

    // Timestamp discontinuities (a DVD title jumps between cells; the output must not).
    if (pkt->dts != AV_NOPTS_VALUE && ist.NextPts != AV_NOPTS_VALUE &&
        (ic->iformat->flags & AVFMT_TS_DISCONT) && !s.CopyTs) {
        const int64_t pktDts = FF.av_rescale_q(pkt->dts, tb, AVRational{1, 1000000});
        const int64_t delta = SaturatingSub(pktDts, ist.NextPts);
        if (std::fabs(static_cast<float>(delta)) > s.DtsDeltaThreshold * 1000000.0f ||
            SaturatingAdd(pktDts, 1) < ist.Pts) {
            FFiles.Inputs[chosen].TsOffset = SaturatingSub(FFiles.Inputs[chosen].TsOffset, delta);
            if (s.Verbosity > 2)
                LogMessage(FEngine, llVerbose,
                           StrFormat("timestamp discontinuity %lld, new offset= %lld",
                                     static_cast<long long>(delta),
                                     static_cast<long long>(FFiles.Inputs[chosen].TsOffset)));
            const int64_t shift = FF.av_rescale_q(delta, AVRational{1, 1000000}, tb);
            pkt->dts = SaturatingSub(pkt->dts, shift);
            if (pkt->pts != AV_NOPTS_VALUE) pkt->pts = SaturatingSub(pkt->pts, shift);
        }
    }
}

// The end of the loop: what the decoders still hold, then the encoders' delayed packets, the
// trailers and the final report; a read failure is raised after that.
void TTranscoder::EndLoop(int ReadError, int ReadErrorFile) {
    RemoveStopInterrupt();
    FWriting = false;
    for (size_t k = 0; k < FSession.InputStreams.size(); ++k) {
        TInputStream& ist = *FSession.InputStreams[k];
        if (ist.DecodingNeeded && !ist.JoinDone) OutputPacket(ist, static_cast<int>(k), nullptr, true);
    }
    // The stages have drained their encoders with their inputs' end; any left does what it has.
    FinishEncodeStages();
    TranscodeEnd();
    // A source that refuses its content part-way (a title that turns out encrypted) leaves no file.
    if (ReadError == AVERROR(EACCES) && !StopRequested()) {
        FRemoveOutputs = true;
        std::string reason = SchemeErrorText(FFiles.Inputs[ReadErrorFile].Context.get());
        if (reason.empty())
            reason = ErrorText(StrFormat("Error while reading input file #%d", ReadErrorFile), ReadError);
        throw FFmpegException(reason + " The output file was removed.");
    }
    std::string readFailure;
    if (ReadError < 0 && !StopRequested())
        readFailure = ErrorText(StrFormat("Error while reading input file #%d", ReadErrorFile), ReadError);
    // A file without a single frame is no conversion: it goes, and the run says why.
    if (FSession.PacketsMuxed == 0) {
        FRemoveOutputs = true;
        throw FFmpegException(
            std::string(StopRequested() ? "Nothing was converted: the run was stopped before its first frame"
                                        : "Nothing was converted: no frame fell within the chosen times") +
            (readFailure.empty() ? "" : " (" + readFailure + ")") + "; the empty output file was removed.");
    }
    if (!readFailure.empty()) throw FFmpegException(readFailure);
    if (!StopRequested())
        for (const std::string& fault : {ShortTitleMessage(), ShortTrackMessage()})
            if (!fault.empty()) throw FFmpegException(fault);
}

bool TTranscoder::JoinNextInput(int K) {
    // What input K's decoders still hold goes to its logical output.
    const TInputFileRec& file = FSession.InputFileTable[K];
    for (int j = 0; j < file.NbStreams; ++j) {
        TInputStream& ist = *FSession.InputStreams[file.IstIndex + j];
        if (!ist.DecodingNeeded) continue;
        OutputPacket(ist, file.IstIndex + j, nullptr, K == FFiles.InputCount - 1);
        if (ist.DecCtx) FF.avcodec_flush_buffers(ist.DecCtx.get());
        ist.JoinDone = true;
    }
    if (K >= FFiles.InputCount - 1) return false;

    // The encoders stay open and go on with the next input: the next logical output continues
    // the counters (and takes the samples still waiting for a full audio frame).
    double endTime = 0;
    for (TOutputStream* ost : FSession.OutputStreams) {
        if (ost->FileIndex != K) continue;
        AVCodecContext* enc = EncoderOf(*ost);
        if (enc && ost->EncodingNeeded) {
            double fed = 0;
            if (enc->codec_type == AVMEDIA_TYPE_AUDIO && enc->sample_rate > 0)
                fed = (static_cast<double>(ost->SyncOpts) +
                       (ost->Fifo ? FF.av_audio_fifo_size(ost->Fifo.get()) : 0)) /
                      enc->sample_rate;
            else if (enc->codec_type == AVMEDIA_TYPE_VIDEO)
                fed = static_cast<double>(ost->SyncOpts) * av_q2d(enc->time_base);
            endTime = std::max(endTime, fed);
        } else {
            endTime = std::max(endTime, OutputStreamTime(*ost));
        }
        // A title without sound lasts its length in a sound format too.
        if (ost->SourceIst && FTracks.IsSilence(ost->SourceIst->St))
            endTime = std::max(endTime, InputEndTime(K));
    }
    for (TOutputStream* ost : FSession.OutputStreams) {
        if (ost->FileIndex != K + 1) continue;
        for (TOutputStream* before : FSession.OutputStreams) {
            if (before->FileIndex != K || before->Index != ost->Index) continue;
            ost->SyncOpts = before->SyncOpts;
            ost->FrameNumber = before->FrameNumber;
            ost->SamplesOut = before->SamplesOut;
            ost->LastPictPts = before->LastPictPts;
            if (before->Fifo && !ost->Fifo) ost->Fifo = std::move(before->Fifo);
        }
    }
    for (TOutputStream* ost : FSession.OutputStreams)
        if (ost->FileIndex == K) ost->Active = 0;

    // The next input continues where this one ended.
    FFiles.Inputs[K + 1].TsOffset =
        SaturatingAdd(FFiles.Inputs[K + 1].TsOffset, std::llround(endTime * 1000000.0));
    return true;
}
