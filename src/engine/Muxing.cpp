// Subtitle encoding and the way of every outgoing packet: the output stream's bitstream filters, then
// the interleaving muxer.

#include "engine/FFmpegException.h"
#include "engine/Transcoder.h"
#include "mediainfo/FFUtils.h"
#include "runtime/FFLog.h"
#include "runtime/StrFormat.h"

#include <algorithm>
#include <cstring>

using runtime::StrFormat;

namespace {

// Assembles an integer from Bytes bytes, least significant first: the bytes {0x01, 0x02} give
// 0x0201.
uint64_t ReadLE(const uint8_t* p, int Bytes) {
    uint64_t value = 0;
    for (int i = Bytes - 1; i >= 0; --i)
        value = (value << 8) | p[i];
    return value;
}

} // namespace

// Encodes one subtitle into the session's shared buffer and sends each resulting packet through
// WriteFrame. Pts is in the input stream's time base.
void TTranscoder::DoSubtitleOut(AVFormatContext* S, TOutputStream& Ost, TInputStream& Ist, AVSubtitle* Sub,
                                int64_t Pts) {
    if (Pts == AV_NOPTS_VALUE) {
        if (FSettings.ExitOnError) throw FFmpegException("Subtitle packets must have a pts");
        LogMessage(FEngine, llError, "Subtitle packets must have a pts");
        return;
    }
    AVCodecContext* enc = Ost.Codec;
    // The output buffer is allocated on first use and reused for every later subtitle.
    if (FSession.SubtitleOut.empty()) FSession.SubtitleOut.assign(TTranscodeSession::SubtitleOutSize, 0);
    // A DVB subtitle is drawn by one packet and cleared by a second one at its end.
    const bool dvb = enc->codec_id == AV_CODEC_ID_DVB_SUBTITLE;
    const int count = dvb ? 2 : 1;
    const unsigned rects = Sub->num_rects;
    for (int i = 0; i < count; ++i) {
        // Sub->pts is in microseconds, shifted by the display start. For example, a start of 500
        // ms adds 500000 to the rescaled Pts.
        Sub->pts = FF.av_rescale_q(Pts, Ist.St->time_base, AV_TIME_BASE_Q) +
                   static_cast<int64_t>(Sub->start_display_time) * 1000;
        // After this step the display window counts from zero. For a start of 500 and an end of
        // 2500, the end becomes 2000 and the start 0. On the second DVB pass the start is already
        // 0, so nothing changes.
        Sub->end_display_time -= Sub->start_display_time;
        Sub->start_display_time = 0;
        // The clearing DVB packet is encoded without rectangles.
        if (i == 1) Sub->num_rects = 0;
        const int size = FF.avcodec_encode_subtitle(enc, FSession.SubtitleOut.data(),
                                                    TTranscodeSession::SubtitleOutSize, Sub);
        // The rectangle count is restored so the caller's AVSubtitle is left as it was given.
        Sub->num_rects = rects;
        if (size < 0) throw FFmpegException("Subtitle encoding failed");
        TPacketPtr pkt(FF.av_packet_alloc());
        if (!pkt || FF.av_new_packet(pkt.get(), size) < 0) throw FFmpegException("Subtitle encoding failed");
        std::memcpy(pkt->data, FSession.SubtitleOut.data(), static_cast<size_t>(size));
        pkt->stream_index = Ost.Index;
        pkt->pts = FF.av_rescale_q(Sub->pts, AV_TIME_BASE_Q, Ost.St->time_base);
        if (dvb) {
            // The display times are in milliseconds, the DVB clock runs at 90 kHz.
            const int64_t shift = 90LL * (i == 0 ? Sub->start_display_time : Sub->end_display_time);
            pkt->pts += FF.av_rescale_q(shift, AVRational{1, 90000}, Ost.St->time_base);
        } else {
            // The muxer keeps the end of the text with its packet.
            pkt->duration = FF.av_rescale_q(Sub->end_display_time, AVRational{1, 1000}, Ost.St->time_base);
        }
        // Subtitle packets get a dts equal to their pts.
        pkt->dts = pkt->pts;
        WriteFrame(S, pkt.get(), Ost);
    }
}

void TTranscoder::WriteFrame(AVFormatContext* S, AVPacket* Pkt, TOutputStream& Ost) {
    // The run thread and the video encoders' stage threads write into the same muxers.
    const std::unique_lock<std::mutex> guard = LockMuxers();
    // What the encoder said about this packet, for the reports.
    size_t size = 0;
    // The stats are laid out as a 4-byte quality, then a picture type at byte 4, then an error
    // count at byte 5, then 8-byte error values from offset 8.
    if (const uint8_t* stats = FF.av_packet_get_side_data(Pkt, AV_PKT_DATA_QUALITY_STATS, &size);
        stats && size >= 6) {
        Ost.CodedQuality = static_cast<int>(ReadLE(stats, 4));
        Ost.CodedPictType = stats[4];
        const int errors = std::min<int>(stats[5], 4);
        // Reads at most four error values, and only those whose 8 bytes lie inside the side data.
        for (int i = 0; i < errors && 8 + 8 * static_cast<size_t>(i) + 8 <= size; ++i)
            Ost.CodedError[i] = ReadLE(stats + 8 + 8 * i, 8);
        Ost.HasCodedStats = true;
    }
    // Widens the span of written time for this output stream, in microseconds. A negative duration
    // counts as zero.
    if (Pkt->stream_index >= 0 && Pkt->stream_index < static_cast<int>(S->nb_streams)) {
        const int64_t t = Pkt->pts != AV_NOPTS_VALUE ? Pkt->pts : Pkt->dts;
        if (t != AV_NOPTS_VALUE) {
            const AVRational tb = S->streams[Pkt->stream_index]->time_base;
            const int64_t begin = FF.av_rescale_q(t, tb, AV_TIME_BASE_Q);
            const int64_t end =
                begin + FF.av_rescale_q(std::max<int64_t>(0, Pkt->duration), tb, AV_TIME_BASE_Q);
            Ost.WrittenFirst = Ost.WrittenFirst == AV_NOPTS_VALUE ? begin : std::min(Ost.WrittenFirst, begin);
            Ost.WrittenEnd = Ost.WrittenEnd == AV_NOPTS_VALUE ? end : std::max(Ost.WrittenEnd, end);
        }
    }
    std::vector<TBSFContextPtr>* chain = &Ost.BitstreamFilters;
    // In join mode, a later logical output stream with no filters of its own borrows the filters
    // of the first output's stream at the same index. at() throws if that stream does not exist
    // there.
    if (chain->empty() && FJoinMode && Ost.FileIndex > 0 && !FFiles.Outputs[0].Streams.empty())
        chain = &FFiles.Outputs[0].Streams.at(Ost.Index)->BitstreamFilters;
    WriteFrame(S, Pkt, Ost.Codec, *chain);
}

// Passes the packet through Chain in order, recursively, and hands every packet that leaves the
// last filter to the muxer.
void TTranscoder::WriteFrame(AVFormatContext* S, AVPacket* Pkt, AVCodecContext* Codec,
                             std::vector<TBSFContextPtr>& Chain) {
    // Under ExitOnError a filter failure throws. Otherwise it is logged and the packet continues.
    auto report = [&](const AVBSFContext* Bsf, int StreamIndex, int Error) {
        const char* codecName = Codec && Codec->codec ? Codec->codec->name : "copy";
        const std::string message = ErrorText(
            StrFormat("%s failed for stream %d, codec %s", Bsf->filter->name, StreamIndex, codecName), Error);
        if (FSettings.ExitOnError) throw FFmpegException(message);
        LogMessage(FEngine, llError, message);
    };
    auto mux = [&](AVPacket* P) {
        if (P->stream_index >= 0 && P->stream_index < static_cast<int>(S->nb_streams)) {
            const AVStream* st = S->streams[P->stream_index];
            const int64_t t = P->pts != AV_NOPTS_VALUE ? P->pts : P->dts;
            if (t != AV_NOPTS_VALUE) {
                // StreamPts keeps, per stream, the greatest pts-plus-duration that has been muxed,
                // in that stream's time base.
                const int64_t end = t + std::max<int64_t>(0, P->duration);
                auto it = FSession.StreamPts.find(st);
                if (it == FSession.StreamPts.end())
                    FSession.StreamPts.emplace(st, end);
                else
                    it->second = std::max(it->second, end);
            }
        }
        const int error = FF.av_interleaved_write_frame(S, P);
        if (error < 0) throw FFmpegException(ErrorText("av_interleaved_write_frame()", error));
        ++FSession.PacketsMuxed;
    };
    // Each filter passes what it makes on to the next; a failing filter leaves the packet as it was.
    auto run = [&](auto&& self, size_t Index, AVPacket* P) -> void {
        if (Index == Chain.size()) {
            mux(P);
            return;
        }
        AVBSFContext* bsf = Chain[Index].get();
        // The filter is fed a clone, so P is still intact if the send fails and must bypass this
        // filter.
        TPacketPtr input(FF.av_packet_clone(P));
        if (!input) throw FFmpegException("av_packet_clone failed");
        const int streamIndex = P->stream_index;
        int error = FF.av_bsf_send_packet(bsf, input.get());
        if (error < 0) {
            report(bsf, streamIndex, error);
            self(self, Index + 1, P);
            return;
        }
        bool produced = false;
        bool failed = false;
        for (;;) {
            TPacketPtr out(FF.av_packet_alloc());
            if (!out) throw FFmpegException("av_packet_alloc failed");
            error = FF.av_bsf_receive_packet(bsf, out.get());
            // EAGAIN means the filter wants more input, and EOF means it has nothing more to give.
            // Neither of these counts as a failure.
            if (error == AVERROR(EAGAIN) || error == AVERROR_EOF) break;
            if (error < 0) {
                report(bsf, streamIndex, error);
                failed = true;
                break;
            }
            produced = true;
            self(self, Index + 1, out.get());
        }
        // If any output was produced, the original packet is dropped. If the filter failed before
        // producing anything, the original bypasses it unfiltered.
        if (produced)
            FF.av_packet_unref(P);
        else if (failed)
            self(self, Index + 1, P);
        else
            FF.av_packet_unref(P); // the filter keeps it for a later packet
    };
    run(run, 0, Pkt);
}
