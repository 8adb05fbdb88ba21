// The last stages of the engine on real media: packets through real bitstream filters into the muxer,
// subtitles encoded into their own buffer, the video statistics file, and the per-engine quantizer
// histogram and subtitle buffer of two engines working at once.

#include "SetupTestSupport.h"
#include "mediainfo/FFUtils.h"
#include "runtime/StrFormat.h"
#include "support/TestPaths.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

using testsupport::RunFFmpeg;
using testsupport::ScratchDir;

namespace {

// The source media is made once per suite and is shared through the heap-allocated `Media`, which
// `TearDownTestSuite` deletes. Each test gets its own `Scratch` directory for output.
class MuxingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        PrepareEngineTest();
        Media = new ScratchDir();
        // 2 s at 25 fps gives the 50 packets the first test expects. `-g 10` puts a keyframe every
        // ten frames.
        RunFFmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-t", "2", "-c:v", "libx264", "-g",
                   "10", "-pix_fmt", "yuv420p", Media->File("avc.mp4")});
        RunFFmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-t", "1", "-c:v", "mpeg4",
                   Media->File("part2.avi")});
        for (const char* name : {"Alpha", "Beta"}) {
            const std::string srt = Media->File(std::string(name) + ".srt");
            std::ofstream out(srt);
            // Cue i runs from second i to i.5. Minutes are i / 60 and seconds are i % 60, so i =
            // 75 gives `00:01:15,000 --> 00:01:15,500` with text `Alpha 75` and cue number 76.
            for (int i = 0; i < Cues; ++i)
                out << i + 1 << "\n"
                    << runtime::StrFormat("00:%02d:%02d,000 --> 00:%02d:%02d,500\n", i / 60, i % 60, i / 60,
                                          i % 60)
                    << name << " " << i << "\n\n";
            // The stream is closed before ffmpeg reads the file, so every cue is on disk.
            out.close();
            // The text cues are converted to ASS subtitles in Matroska, which is the input the
            // subtitle tests decode.
            RunFFmpeg({"-i", srt, "-c:s", "ass", Media->File(std::string(name) + ".mkv")});
        }
    }
    static void TearDownTestSuite() {
        delete Media;
        Media = nullptr;
    }
    void SetUp() override { TLogCapture::Instance().Clear(); }

    // The packets of a file's first stream, read back through the libraries.
    static std::vector<std::string> ReadPackets(const std::string& Path) {
        std::vector<std::string> packets;
        TInputContext ic = OpenTestInput(Path);
        // EXPECT rather than ASSERT, because the helper returns a value. On failure the caller
        // gets an empty list and its own size check fails.
        EXPECT_NE(ic, nullptr);
        if (!ic) return packets;
        AVPacket* pkt = FF.av_packet_alloc();
        while (FF.av_read_frame(ic.get(), pkt) >= 0) {
            if (pkt->stream_index == 0)
                packets.emplace_back(reinterpret_cast<const char*>(pkt->data), pkt->size);
            FF.av_packet_unref(pkt);
        }
        FF.av_packet_free(&pkt);
        return packets;
    }

    static bool StartsWithStartCode(const std::string& Data) {
        // This checks for a 4-byte or 3-byte Annex B start code. The literals are built with
        // explicit lengths, because the embedded zeros would otherwise end them early.
        return Data.compare(0, 4, std::string("\0\0\0\1", 4)) == 0 ||
               Data.compare(0, 3, std::string("\0\0\1", 3)) == 0;
    }

    // Encodes one black picture with the output stream's opened encoder and writes what comes out as
    // the video path does; returns the bytes written.
    static int EncodePicture(TSetupEngine& Engine, TOutputStream& Ost) {
        // This needs an opened encoder, so it may only be called after `TranscodeSetup`.
        AVCodecContext* enc = Ost.Codec;
        AVFrame* frame = FF.av_frame_alloc();
        frame->format = enc->pix_fmt;
        frame->width = enc->width;
        frame->height = enc->height;
        EXPECT_GE(FF.av_frame_get_buffer(frame, 0), 0);
        // `av_image_fill_black` takes `ptrdiff_t` line sizes, so the frame's `int` sizes are
        // copied into this array first.
        const ptrdiff_t lines[4] = {frame->linesize[0], frame->linesize[1], frame->linesize[2], 0};
        FF.av_image_fill_black(frame->data, lines, enc->pix_fmt, AVCOL_RANGE_MPEG, enc->width, enc->height);
        // `SyncOpts` is used as the pts and is raised after each picture, so successive calls
        // stamp 0, 1, 2 in the encoder's time base.
        frame->pts = Ost.SyncOpts;
        frame->quality = enc->global_quality; // a fixed quantizer is asked for per picture
        EXPECT_GE(FF.avcodec_send_frame(enc, frame), 0);
        AVPacket* pkt = FF.av_packet_alloc();
        int bytes = 0;
        // Every packet the encoder releases now is drained. A buffering encoder may release none,
        // so 0 bytes is possible; callers assert a positive count.
        while (FF.avcodec_receive_packet(enc, pkt) >= 0) {
            // Timestamps move from the encoder's time base to the stream's before writing, as the
            // muxer expects.
            FF.av_packet_rescale_ts(pkt, enc->time_base, Ost.St->time_base);
            pkt->stream_index = Ost.Index;
            bytes += pkt->size;
            // `VideoSize` is kept up to date, as the video path does, so reports and statistics
            // see the bytes.
            Engine.Session().VideoSize += pkt->size;
            Engine.WriteFrame(Engine.OutputFile(Ost.FileIndex), pkt, Ost);
        }
        ++Ost.SyncOpts;
        ++Ost.FrameNumber;
        FF.av_packet_free(&pkt);
        FF.av_frame_free(&frame);
        return bytes;
    }

    // 150 cues run up to 00:02:29 at the latest.
    static constexpr int Cues = 150;
    static ScratchDir* Media;
    ScratchDir Scratch;
};

ScratchDir* MuxingTest::Media = nullptr;

TEST_F(MuxingTest, PacketsPassTheBitstreamFiltersInOrderIntoTheMuxer) {
    const std::vector<std::string> input = ReadPackets(Media->File("avc.mp4"));
    ASSERT_EQ(input.size(), 50u);
    // MP4 stores length-prefixed units, so this check proves the output's start codes were added
    // by the filter.
    ASSERT_FALSE(StartsWithStartCode(input[0])); // length-prefixed units in the MP4

    TSetupEngine engine;
    ASSERT_TRUE(engine.OpenInputFile(Media->File("avc.mp4"))) << engine.LastError();
    engine.SetOption("vcodec", "copy");
    engine.SetOption("vbsf", "null");
    // A second `vbsf` adds to the chain rather than replacing the first; the size check of 2 below
    // confirms that both were kept.
    engine.SetOption("vbsf", "h264_mp4toannexb");
    const std::string path = Scratch.File("annexb.nut");
    ASSERT_EQ(engine.OpenOutputFile(path, false), 1) << engine.LastError();
    engine.TranscodeSetup();
    ASSERT_EQ(engine.Session().OutputStreams.at(0)->BitstreamFilters.size(), 2u);
    // All 50 input packets must be copied through both filters.
    EXPECT_EQ(engine.CopyPackets(1000, [](const TOutputStream&) {}), 50);
    engine.TranscodeEnd();
    engine.TranscodeCleanup();
    engine.CloseAll();

    const std::vector<std::string> output = ReadPackets(path);
    ASSERT_EQ(output.size(), input.size());
    for (const std::string& packet : output)
        EXPECT_TRUE(StartsWithStartCode(packet));
    EXPECT_EQ(ProbePacketCount(path, 0, Scratch.Path()), 50);
    // The probe must still see an H.264 160x120 stream, so the filtered output stays decodable as
    // before.
    EXPECT_EQ(ProbeStreams(path, Scratch.Path()), std::vector<std::string>{"video:h264:160x120"});
}

TEST_F(MuxingTest, AFailingFilterIsReportedAndThePacketGoesOnAsItWas) {
    // The same bad packet is tried in both modes, with and without `xerror`, and each run uses its
    // own engine and output file.
    for (const bool exitOnError : {false, true}) {
        SCOPED_TRACE(exitOnError ? "exit on error" : "go on");
        TLogCapture::Instance().Clear();
        TSetupEngine engine;
        ASSERT_TRUE(engine.OpenInputFile(Media->File("avc.mp4"))) << engine.LastError();
        engine.SetOption("vcodec", "copy");
        engine.SetOption("vbsf", "h264_mp4toannexb");
        if (exitOnError) engine.SetOption("xerror", "1");
        const std::string path = Scratch.File(exitOnError ? "stop.nut" : "goon.nut");
        ASSERT_EQ(engine.OpenOutputFile(path, false), 1) << engine.LastError();
        engine.TranscodeSetup();
        TOutputStream& ost = *engine.Session().OutputStreams.at(0);
        // A unit whose length field runs past the packet's end.
        AVPacket* pkt = FF.av_packet_alloc();
        ASSERT_GE(FF.av_new_packet(pkt, 8), 0);
        const uint8_t bad[8] = {0x00, 0x00, 0x7F, 0xFF, 0x65, 0x88, 0x84, 0x00};
        std::memcpy(pkt->data, bad, sizeof bad);
        pkt->stream_index = 0;
        pkt->pts = pkt->dts = 0;
        pkt->flags = AV_PKT_FLAG_KEY;
        // The exact message both modes must produce: thrown with `xerror`, logged at error level
        // without it.
        const std::string message =
            ErrorText("h264_mp4toannexb failed for stream 0, codec copy", AVERROR_INVALIDDATA);
        if (exitOnError) {
            try {
                engine.WriteFrame(engine.OutputFile(0), pkt, ost);
                // This is reached only if `WriteFrame` returned without throwing.
                ADD_FAILURE() << "no exception";
            } catch (const FFmpegException& e) {
                EXPECT_EQ(std::string(e.what()), message);
            }
        } else {
            engine.WriteFrame(engine.OutputFile(0), pkt, ost);
            EXPECT_TRUE(TLogCapture::Instance().Contains(llError, message));
        }
        FF.av_packet_free(&pkt);
        engine.TranscodeEnd();
        engine.TranscodeCleanup();
        engine.CloseAll();
        if (!exitOnError) {
            const std::vector<std::string> written = ReadPackets(path);
            ASSERT_EQ(written.size(), 1u);
            // Without `xerror`, the filter's failure leaves the packet unchanged: the one written
            // packet equals the 8 input bytes.
            EXPECT_EQ(written[0], std::string(reinterpret_cast<const char*>(bad), sizeof bad));
        }
    }
}

TEST_F(MuxingTest, AFilterForAnotherCodecFailsTheSetup) {
    TSetupEngine engine;
    ASSERT_TRUE(engine.OpenInputFile(Media->File("part2.avi"))) << engine.LastError();
    engine.SetOption("vcodec", "copy");
    engine.SetOption("vbsf", "h264_mp4toannexb");
    const std::string path = Scratch.File("refused.nut");
    ASSERT_EQ(engine.OpenOutputFile(path, false), 1) << engine.LastError();
    // An H.264 filter on an MPEG-4 stream fails during setup. `Start` then returns null and
    // records the exception instead of throwing.
    EXPECT_EQ(engine.Start(false), nullptr);
    EXPECT_TRUE(engine.HadException());
    EXPECT_EQ(engine.ExceptionMessage().rfind(
                  "Error initializing bitstream filter h264_mp4toannexb for stream #0.0: ", 0),
              0u)
        << engine.ExceptionMessage();
    // The failure happens before the muxer writes anything, so no output file may exist.
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(MuxingTest, VideoStatisticsDescribeEveryEncodedFrame) {
    TSetupEngine engine;
    ASSERT_TRUE(engine.OpenInputFile(Media->File("part2.avi"))) << engine.LastError();
    engine.SetOption("vcodec", "mpeg4");
    // `qscale 4` fixes the quantizer that appears as `q= 4.0` in each statistics line, and `psnr`
    // adds the PSNR field.
    engine.SetOption("qscale", "4");
    engine.SetOption("psnr", "1");
    const std::string stats = Scratch.File("vstats.log");
    engine.SetOption("vstats_file", stats);
    ASSERT_EQ(engine.OpenOutputFile(Scratch.File("stats.avi"), false), 1) << engine.LastError();
    engine.TranscodeSetup();
    TOutputStream& ost = *engine.Session().OutputStreams.at(0);
    for (int i = 0; i < 3; ++i) {
        const int bytes = EncodePicture(engine, ost);
        ASSERT_GT(bytes, 0);
        // Each call appends one line, so three pictures give exactly three lines. The first
        // picture is intra and the third is predicted.
        engine.DoVideoStats(engine.OutputFile(0), ost, bytes);
    }
    engine.TranscodeEnd();
    engine.TranscodeCleanup();
    // The lines are read only after `CloseAll`, which closes the statistics file.
    engine.CloseAll(); // closes the statistics file
    std::ifstream in(stats);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("frame=     1 q= 4.0 PSNR= ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(" type= I"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[2].rfind("frame=     3 q= 4.0 ", 0), 0u) << lines[2];
    EXPECT_NE(lines[2].find(" type= P"), std::string::npos) << lines[2];
}

TEST_F(MuxingTest, TwoEnginesAtOnceKeepTheirOwnQuantizerHistograms) {
    TSetupEngine first, second;
    // Different quantizers, 3 and 7, let each histogram show whose encodes it counted.
    const std::vector<std::pair<TSetupEngine*, int>> engines = {{&first, 3}, {&second, 7}};
    for (const auto& [engine, q] : engines) {
        ASSERT_TRUE(engine->OpenInputFile(Media->File("part2.avi"))) << engine->LastError();
        engine->SetOption("vcodec", "mpeg4");
        engine->SetOption("qscale", std::to_string(q));
        engine->SetOption("qphist", "1");
        ASSERT_EQ(engine->OpenOutputFile(Scratch.File("qp" + std::to_string(q) + ".avi"), false), 1)
            << engine->LastError();
        engine->TranscodeSetup();
        // One picture per engine gives each histogram a counted quantizer before the reports
        // start.
        ASSERT_GT(EncodePicture(*engine, *engine->Session().OutputStreams.at(0)), 0);
    }
    // The log is cleared so only report lines from the threads are counted.
    TLogCapture::Instance().Clear();
    constexpr int Reports = 300;
    std::vector<std::thread> threads;
    for (const auto& entry : engines)
        threads.emplace_back([engine = entry.first] {
            for (int i = 0; i < Reports; ++i)
                engine->PrintReport(false, 0);
        });
    for (std::thread& t : threads)
        t.join();
    for (const auto& [engine, q] : engines) {
        SCOPED_TRACE("qscale " + std::to_string(q));
        std::string last;
        int lines = 0;
        for (const TLogLine& line : TLogCapture::Instance().Lines())
            if (line.Sender == engine && line.Level == llVerbose) {
                last = line.Text;
                ++lines;
            }
        EXPECT_EQ(lines, Reports);
        // After the quality: 32 counters, log2 of each; only this engine's quantizer was counted,
        // Reports times (round(log2(301)) = 8).
        const std::string head = runtime::StrFormat("q=%3.1f ", static_cast<double>(q));
        const size_t at = last.find(head);
        ASSERT_NE(at, std::string::npos) << last;
        std::string histogram(32, '0');
        // Only this engine's quantizer position is non-zero. For q = 3 the expected string is
        // `000800…0`, 32 characters long.
        histogram[q] = '8';
        EXPECT_EQ(last.substr(at + head.size(), 32), histogram) << last;
        engine->TranscodeEnd();
        engine->TranscodeCleanup();
    }
}

TEST_F(MuxingTest, TwoEnginesAtOnceEncodeSubtitlesIntoTheirOwnBuffers) {
    TSetupEngine first, second;
    const std::vector<std::pair<TSetupEngine*, std::string>> engines = {{&first, "Alpha"}, {&second, "Beta"}};
    for (const auto& [engine, name] : engines) {
        ASSERT_TRUE(engine->OpenInputFile(Media->File(name + ".mkv"))) << engine->LastError();
        engine->SetOption("scodec", "ass");
        ASSERT_EQ(engine->OpenOutputFile(Scratch.File(name + "-out.mkv"), false), 1) << engine->LastError();
        engine->TranscodeSetup();
        ASSERT_EQ(engine->Session().OutputStreams.size(), 1u);
        // Both coders must be open after setup, because the threads call the decoder and
        // `DoSubtitleOut` directly.
        ASSERT_TRUE(engine->Session().OutputStreams[0]->EncoderOpened);
        ASSERT_TRUE(engine->Session().OutputStreams[0]->SourceIst->DecoderOpened);
    }
    std::vector<std::thread> threads;
    // Sized before the threads start, so each reference into `written` stays valid. Each thread
    // writes only its own element.
    std::vector<int> written(2, 0);
    for (size_t n = 0; n < engines.size(); ++n)
        threads.emplace_back([engine = engines[n].first, &count = written[n]] {
            TOutputStream& ost = *engine->Session().OutputStreams[0];
            TInputStream& ist = *ost.SourceIst;
            AVFormatContext* ic = engine->InputFile(0);
            AVPacket* pkt = FF.av_packet_alloc();
            while (FF.av_read_frame(ic, pkt) >= 0) {
                AVSubtitle sub{};
                int got = 0;
                // Only subtitles that decoded are passed on and freed; a packet with `got == 0` is
                // just unreferenced.
                if (FF.avcodec_decode_subtitle2(ist.DecCtx.get(), &sub, &got, pkt) >= 0 && got) {
                    engine->DoSubtitleOut(engine->OutputFile(0), ost, ist, &sub, pkt->pts);
                    ++count;
                    FF.avsubtitle_free(&sub);
                }
                FF.av_packet_unref(pkt);
            }
            FF.av_packet_free(&pkt);
        });
    for (std::thread& t : threads)
        t.join();
    for (size_t n = 0; n < engines.size(); ++n) {
        const auto& [engine, name] = engines[n];
        SCOPED_TRACE(name);
        // Every one of the 150 cues must pass through the encoder exactly once.
        EXPECT_EQ(written[n], Cues);
        engine->TranscodeEnd();
        engine->TranscodeCleanup();
        engine->CloseAll();
        const std::vector<std::string> packets = ReadPackets(Scratch.File(name + "-out.mkv"));
        ASSERT_EQ(packets.size(), static_cast<size_t>(Cues));
        for (int i = 0; i < Cues; ++i) {
            const std::string text = name + " " + std::to_string(i);
            const std::string& packet = packets[i];
            EXPECT_GE(packet.size(), text.size());
            // Each packet must end with the text of its own cue, in order. Text from the other
            // engine's buffer would fail this.
            EXPECT_EQ(packet.substr(packet.size() - text.size()), text) << packet;
        }
    }
}

TEST_F(MuxingTest, ASubtitleWithoutTimeIsSkippedOrEndsTheRun) {
    for (const bool exitOnError : {false, true}) {
        TLogCapture::Instance().Clear();
        TSetupEngine engine;
        ASSERT_TRUE(engine.OpenInputFile(Media->File("Alpha.mkv"))) << engine.LastError();
        engine.SetOption("scodec", "ass");
        if (exitOnError) engine.SetOption("xerror", "1");
        ASSERT_EQ(engine.OpenOutputFile(Scratch.File("notime.mkv"), false), 1) << engine.LastError();
        engine.TranscodeSetup();
        TOutputStream& ost = *engine.Session().OutputStreams.at(0);
        // This is an empty subtitle, and it is passed with `AV_NOPTS_VALUE` as its time.
        AVSubtitle sub{};
        if (exitOnError) {
            // With `xerror`, the missing time throws instead of being logged.
            EXPECT_THROW(
                engine.DoSubtitleOut(engine.OutputFile(0), ost, *ost.SourceIst, &sub, AV_NOPTS_VALUE),
                FFmpegException);
        } else {
            engine.DoSubtitleOut(engine.OutputFile(0), ost, *ost.SourceIst, &sub, AV_NOPTS_VALUE);
            // Without `xerror`, the subtitle is skipped with an error-level log line and the run
            // goes on.
            EXPECT_TRUE(TLogCapture::Instance().Contains(llError, "Subtitle packets must have a pts"));
        }
        engine.TranscodeEnd();
        engine.TranscodeCleanup();
    }
}

} // namespace
