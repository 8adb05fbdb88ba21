#pragma once

// Helpers of the transcode setup, muxing and report tests: an engine that opens the setup's steps and
// tables to the tests, the real ffprobe's view of a written file, and packets read from an engine's
// input and written the way stream copy writes them.

#include "EngineTestSupport.h"
#include "support/MediaLibs.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

class TSetupEngine : public TTestEngine {
public:
    using TCustomFFmpeg::FFiles;
    using TCustomFFmpeg::FTranscoder;
    using TCustomFFmpeg::TranscodeCleanup;
    using TCustomFFmpeg::TranscodeSetup;
    // The transcoder's state and steps, reached through the engine's transcoder.
    TTranscodeSession& Session() { return Transcoder().Session(); }
    const TTranscodeSession& Session() const { return Transcoder().Session(); }
    void TranscodeEnd() { Transcoder().TranscodeEnd(); }
    void DoSubtitleOut(AVFormatContext* S, TOutputStream& Ost, TInputStream& Ist, AVSubtitle* Sub,
                       int64_t Pts) {
        Transcoder().DoSubtitleOut(S, Ost, Ist, Sub, Pts);
    }
    void DoVideoStats(AVFormatContext* S, TOutputStream& Ost, int FrameSize) {
        Transcoder().DoVideoStats(S, Ost, FrameSize);
    }
    double OutputStreamTime(const TOutputStream& Ost) const { return Transcoder().OutputStreamTime(Ost); }
    void PrintReport(bool IsLast, int FileIndex) { Transcoder().PrintReport(IsLast, FileIndex); }
    void ReportProgress(int FileIndex) { Transcoder().ReportProgress(FileIndex); }
    void WriteFrame(AVFormatContext* S, AVPacket* Pkt, TOutputStream& Ost) {
        Transcoder().WriteFrame(S, Pkt, Ost);
    }
    // The output stream fed by an input stream (null when none is).
    TOutputStream* OutputFor(int InputFile, int InputStream) const {
        for (TOutputStream* ost : Session().OutputStreams)
            if (ost->SourceIst && ost->SourceIst->FileIndex == InputFile &&
                ost->SourceIst->StIndex == InputStream)
                return ost;
        return nullptr;
    }
    // Reads packets of input 0 and writes those of mapped streams as stream copy does (timestamps in the
    // output stream's time base, video frames counted); stops after Count written packets or at the
    // end. Calls AfterEach after every written packet. Returns the number written.
    template <typename F> int CopyPackets(int Count, F&& AfterEach) {
        AVFormatContext* ic = InputFile(0);
        AVPacket* pkt = FF.av_packet_alloc();
        int written = 0;
        while (written < Count && FF.av_read_frame(ic, pkt) >= 0) {
            TOutputStream* ost = OutputFor(0, pkt->stream_index);
            if (!ost) {
                FF.av_packet_unref(pkt);
                continue;
            }
            const AVRational from = ic->streams[pkt->stream_index]->time_base;
            FF.av_packet_rescale_ts(pkt, from, ost->St->time_base);
            pkt->stream_index = ost->Index;
            const int size = pkt->size;
            WriteFrame(OutputFile(ost->FileIndex), pkt, *ost);
            if (ost->Codec->codec_type == AVMEDIA_TYPE_VIDEO) {
                Session().VideoSize += size;
                ++ost->FrameNumber;
            } else {
                Session().AudioSize += size;
            }
            ++written;
            AfterEach(*ost);
        }
        FF.av_packet_free(&pkt);
        return written;
    }
};

// The streams of a file as the real ffprobe sees them: one "type:codec" per stream, in order, with
// ":WxH" for pictures.
inline std::vector<std::string> ProbeStreams(const std::string& Path, const std::string& Scratch) {
    const std::string out = Scratch + "probe.txt";
    std::string error;
    const int code =
        testsupport::RunTool("ffprobe",
                             {"-v", "error", "-show_entries", "stream=codec_name,codec_type,width,height",
                              "-of", "csv=p=0", "-o", out, Path},
                             &error);
    EXPECT_EQ(code, 0) << error;
    std::vector<std::string> streams;
    std::ifstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        // "codec_name,codec_type,width,height" -> "type:codec[:WxH]"
        std::vector<std::string> fields;
        std::stringstream text(line);
        std::string field;
        while (std::getline(text, field, ','))
            fields.push_back(field);
        if (fields.size() < 2) continue;
        std::string stream = fields[1] + ":" + fields[0];
        if (fields.size() >= 4 && !fields[2].empty() && !fields[3].empty())
            stream += ":" + fields[2] + "x" + fields[3];
        streams.push_back(stream);
    }
    return streams;
}

// The number of packets of a stream that ffprobe counts in a file.
inline int ProbePacketCount(const std::string& Path, int Stream, const std::string& Scratch) {
    const std::string out = Scratch + "count.txt";
    std::string error;
    const int code =
        testsupport::RunTool("ffprobe",
                             {"-v", "error", "-select_streams", std::to_string(Stream), "-count_packets",
                              "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0", "-o", out, Path},
                             &error);
    EXPECT_EQ(code, 0) << error;
    std::ifstream in(out);
    int count = -1;
    in >> count;
    return count;
}
