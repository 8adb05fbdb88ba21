// The audio and video output paths on their own: one output stream with a real encoder and muxer,
// fed with generated samples and pictures whose input clock the tests set.

#include "EngineTestSupport.h"
#include "support/TestPaths.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Each test builds its own engine. The constructor starts a session, and the forwarding methods
// below call straight into the engine's transcoder so that tests can drive one output path without
// a full transcode.
class TPathEngine : public TCustomFFmpeg {
public:
    TPathEngine() : TCustomFFmpeg(4) { StartSession(); }
    // The output paths, reached through the engine's transcoder.
    void DoAudioOut(AVFormatContext* OS, TOutputStream& Ost, TInputStream& Ist, const AVFrame* Samples) {
        Transcoder().DoAudioOut(OS, Ost, Ist, Samples);
    }
    void DoVideoOut(AVFormatContext* OS, TOutputStream& Ost, TInputStream& Ist, AVFrame* Picture,
                    int& FrameSize) {
        Transcoder().DoVideoOut(OS, Ost, Ist, Picture, FrameSize);
    }
    void FlushAudioOut(AVFormatContext* OS, TOutputStream& Ost) { Transcoder().FlushAudioOut(OS, Ost); }
    void FlushVideoOut(AVFormatContext* OS, TOutputStream& Ost) { Transcoder().FlushVideoOut(OS, Ost); }
    void PreProcessVideoFrame(TInputStream& Ist, AVFrame* Picture, std::vector<TFramePtr>& Ready) {
        Transcoder().PreProcessVideoFrame(Ist, Picture, Ready);
    }
    // Gives tests write access to the engine's pending settings by reference, so changes land in
    // the engine itself rather than in a copy.
    TPendingSettings& Settings() { return FSettings; }
    // The session's duplicate and drop counters, read by the video tests after each call to see
    // what the sync rule did.
    int32_t Duplicated() const { return Transcoder().Session().NbFramesDup; }
    int32_t Dropped() const { return Transcoder().Session().NbFramesDrop; }
};

// One output file with one encoded stream; Ist is the stream's sync input.
struct TRig {
    // Holds the output file that the rig writes. It is kept with the rig, so the file is still
    // there when a test reads it back after Close.
    ScratchDir Dir;
    TOutputContext OC;
    TOutputStream Ost;
    TInputStream Ist;
    int Packets = 0;

    // Each ASSERT here returns only from Open, not from the test, which is why every caller wraps
    // Open in ASSERT_NO_FATAL_FAILURE. Setup runs before avcodec_open2, so it must set everything
    // the encoder needs to open.
    void Open(const std::string& FileName, const char* Encoder,
              const std::function<void(AVCodecContext*)>& Setup) {
        OC = OpenTestOutput(Dir.File(FileName));
        ASSERT_TRUE(OC);
        const AVCodec* codec = FF.avcodec_find_encoder_by_name(Encoder);
        ASSERT_NE(codec, nullptr) << Encoder;
        Ost.St = FF.avformat_new_stream(OC.get(), nullptr);
        Ost.EncCtx.reset(FF.avcodec_alloc_context3(codec));
        Setup(Ost.EncCtx.get());
        ASSERT_GE(FF.avcodec_open2(Ost.EncCtx.get(), codec, nullptr), 0);
        // The parameters are copied only after the encoder is open, so the stream gets values the
        // encoder sets while opening, such as the audio frame_size that the mp2 test checks. The
        // header is written last because the muxer needs those parameters.
        FF.avcodec_parameters_from_context(Ost.St->codecpar, Ost.EncCtx.get());
        Ost.St->time_base = Ost.EncCtx->time_base;
        Ost.EncodingNeeded = true;
        // Points into this same rig, so a rig must stay in place from Open to Close.
        Ost.SyncIst = &Ist;
        ASSERT_GE(FF.avformat_write_header(OC.get(), nullptr), 0);
    }
    // The flush is chosen by the encoder's media type. It runs before the trailer, so samples or
    // pictures still held in the FIFO or encoder reach the file first.
    void Close(TPathEngine& Engine) {
        if (Ost.EncCtx->codec_type == AVMEDIA_TYPE_AUDIO)
            Engine.FlushAudioOut(OC.get(), Ost);
        else
            Engine.FlushVideoOut(OC.get(), Ost);
        EXPECT_GE(FF.av_write_trailer(OC.get()), 0);
    }
};

// A block of a 440 Hz tone.
TFramePtr Tone(AVSampleFormat Format, int Rate, int Channels, int Samples) {
    TFramePtr frame(FF.av_frame_alloc());
    frame->format = Format;
    frame->sample_rate = Rate;
    frame->nb_samples = Samples;
    FF.av_channel_layout_default(&frame->ch_layout, Channels);
    EXPECT_GE(FF.av_frame_get_buffer(frame.get(), 0), 0);
    const bool planar = FF.av_sample_fmt_is_planar(Format);
    for (int i = 0; i < Samples; ++i) {
        // The peak is 0.3 of full scale, so the largest S16 value is 0.3 × 32767 ≈ 9830.
        const double v = 0.3 * std::sin(2 * M_PI * 440 * i / Rate);
        for (int c = 0; c < Channels; ++c) {
            // Planar data uses one plane per channel indexed by sample. Packed data interleaves
            // the channels in plane 0, so for stereo, sample 5 of channel 1 sits at 5 × 2 + 1 =
            // 11.
            uint8_t* base = frame->extended_data[planar ? c : 0];
            const int at = planar ? i : i * Channels + c;
            // av_get_packed_sample_fmt maps S16P to S16, so both S16 layouts are written as int16.
            // Every other format is written as float, which covers the FLT and FLTP formats used
            // here.
            if (FF.av_get_packed_sample_fmt(Format) == AV_SAMPLE_FMT_S16)
                reinterpret_cast<int16_t*>(base)[at] = static_cast<int16_t>(v * 32767);
            else
                reinterpret_cast<float*>(base)[at] = static_cast<float>(v);
        }
    }
    return frame;
}

// A grey picture with a bright square that moves with N.
TFramePtr Picture(int Width, int Height, int N) {
    TFramePtr frame(FF.av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = Width;
    frame->height = Height;
    EXPECT_GE(FF.av_frame_get_buffer(frame.get(), 0), 0);
    for (int p = 0; p < 3; ++p) {
        // Planes 1 and 2 are the half-size chroma planes of yuv420p.
        const int h = p ? Height / 2 : Height, w = p ? Width / 2 : Width;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                frame->data[p][y * frame->linesize[p] + x] = p ? 128 : ((x + N * 4) % 64 < 16 ? 235 : 80);
    }
    return frame;
}

class OutputPathTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PrepareEngineTest(); }
    // Clears the shared log capture before each test, so Contains and Count see only that test's
    // lines.
    void SetUp() override { TLogCapture::Instance().Clear(); }
};

// --- audio ---

void PcmStream(AVCodecContext* Ctx, int Rate) {
    Ctx->sample_fmt = AV_SAMPLE_FMT_S16;
    Ctx->sample_rate = Rate;
    FF.av_channel_layout_default(&Ctx->ch_layout, 2);
    // One tick per sample, so SyncOpts and the stream times count samples.
    Ctx->time_base = {1, Rate};
}

TEST_F(OutputPathTest, ARateChangeMakesOneResamplerAndAnInputChangeRemakesIt) {
    TPathEngine engine;
    TRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Open("out.wav", "pcm_s16le", [](AVCodecContext* c) { PcmStream(c, 44100); }));
    rig.Ost.AudioResample = true; // the setup's decision for 48000 -> 44100
    // 4800 samples at 48000 Hz is 0.1 s.
    TFramePtr block = Tone(AV_SAMPLE_FMT_FLTP, 48000, 2, 4800);
    engine.DoAudioOut(rig.OC.get(), rig.Ost, rig.Ist, block.get());
    ASSERT_TRUE(rig.Ost.Resample);
    const SwrContext* first = rig.Ost.Resample.get();
    // 100000 on the input clock is 0.1 s, placing the second block right after the first. With the
    // same rate, format and layout, the resampler must be the same object and no change may be
    // logged.
    rig.Ist.Pts = 100000;
    engine.DoAudioOut(rig.OC.get(), rig.Ost, rig.Ist, block.get());
    EXPECT_EQ(rig.Ost.Resample.get(), first);
    for (const TLogLine& line : TLogCapture::Instance().Lines())
        EXPECT_EQ(line.Text.find("frame changed"), std::string::npos) << line.Text;

    // Only the channel count differs from the earlier blocks, which is enough to log a frame
    // change.
    TFramePtr mono = Tone(AV_SAMPLE_FMT_FLTP, 48000, 1, 4800);
    rig.Ist.Pts = 200000;
    engine.DoAudioOut(rig.OC.get(), rig.Ost, rig.Ist, mono.get());
    EXPECT_TRUE(TLogCapture::Instance().Contains(
        llInfo, "Input stream #0.0 frame changed from rate:48000 fmt:fltp ch:2 to rate:48000 fmt:fltp ch:1"));
    EXPECT_TRUE(rig.Ost.Resample);
    rig.Close(engine);
    // Three blocks of 0.1 s at 44100 Hz, the counter following the input clock (sync method 0).
    EXPECT_NEAR(static_cast<double>(rig.Ost.SyncOpts), 3 * 4410, 64);
}

TEST_F(OutputPathTest, SameFormatNeedsNoResamplerAndNoConverter) {
    // Both sync methods must leave a matching stream untouched. S16 stereo at 44100 matches the
    // encoder, and the counter grows by exactly the 1000 samples given.
    for (int method : {0, 1}) {
        SCOPED_TRACE(method);
        TPathEngine engine;
        engine.SetAudioSyncMethod(method);
        TRig rig;
        ASSERT_NO_FATAL_FAILURE(
            rig.Open("out.wav", "pcm_s16le", [](AVCodecContext* c) { PcmStream(c, 44100); }));
        TFramePtr block = Tone(AV_SAMPLE_FMT_S16, 44100, 2, 1000);
        engine.DoAudioOut(rig.OC.get(), rig.Ost, rig.Ist, block.get());
        EXPECT_FALSE(rig.Ost.Resample);
        EXPECT_FALSE(rig.Ost.Reformat);
        EXPECT_EQ(rig.Ost.SyncOpts, 1000);
        rig.Close(engine);
    }
}

TEST_F(OutputPathTest, ALateFirstBlockGetsSilenceAndSmallDriftsAreLeftAlone) {
    TPathEngine engine;
    engine.SetAudioSyncMethod(1);
    engine.SetVerbosity(3);
    TRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Open("out.wav", "pcm_s16le", [](AVCodecContext* c) { PcmStream(c, 48000); }));
    // At 48000 Hz, 0.5 s is 24000 samples, so the counter ends at 24000 silent samples plus the
    // 4800-sample block = 28800.
    rig.Ist.Pts = 500000; // the first block belongs half a second after the start
    TFramePtr block = Tone(AV_SAMPLE_FMT_S16, 48000, 2, 4800);
    engine.DoAudioOut(rig.OC.get(), rig.Ost, rig.Ist, block.get());
    EXPECT_EQ(rig.Ost.SyncOpts, 24000 + 4800);
    EXPECT_TRUE(TLogCapture::Instance().Contains(llVerbose, "adding 24000 audio samples of silence"));
    EXPECT_FALSE(rig.Ist.IsStart);
    // 0.05 s off the clock (below the 0.1 s threshold): written as it comes.
    rig.Ist.Pts = 500000 + 100000 + 50000;
    engine.DoAudioOut(rig.OC.get(), rig.Ost, rig.Ist, block.get());
    EXPECT_EQ(rig.Ost.SyncOpts, 24000 + 2 * 4800);
    rig.Close(engine);
}

TEST_F(OutputPathTest, ALargeSyncMethodStretchesTheResamplerInsteadOfDropping) {
    TPathEngine engine;
    engine.SetAudioSyncMethod(1000);
    engine.SetVerbosity(3);
    TRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Open("out.wav", "pcm_s16le", [](AVCodecContext* c) { PcmStream(c, 48000); }));
    rig.Ist.IsStart = false;
    // 100 × 1000000 / 48000 truncates to 2083, which is 99.98 samples at 48000 Hz, and the logged
    // compensation rounds it to 100.
    rig.Ist.Pts = 100 * 1000000LL / 48000; // 100 samples ahead of what was written
    TFramePtr block = Tone(AV_SAMPLE_FMT_S16, 48000, 2, 4800);
    engine.DoAudioOut(rig.OC.get(), rig.Ost, rig.Ist, block.get());
    ASSERT_TRUE(rig.Ost.Resample); // methods above 1 always resample
    bool compensated = false;
    for (const TLogLine& line : TLogCapture::Instance().Lines())
        compensated |= line.Text.rfind("compensating audio timestamp drift:", 0) == 0 &&
                       line.Text.find("compensation:100 in:48000") != std::string::npos;
    EXPECT_TRUE(compensated);
    EXPECT_EQ(TLogCapture::Instance().Count("discarding 100 audio samples"), 0);
    rig.Close(engine);
}

TEST_F(OutputPathTest, ABlockBeforeTheSyncPositionIsDroppedWhole) {
    TPathEngine engine;
    engine.SetAudioSyncMethod(1);
    TRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Open("out.wav", "pcm_s16le", [](AVCodecContext* c) { PcmStream(c, 48000); }));
    // The output is at 1 s while the block spans 0 to 0.1 s, so all 4800 samples lie before it and
    // the counter must not move.
    rig.Ost.SyncOpts = 48000; // one second already written
    rig.Ist.Pts = 0;
    TFramePtr block = Tone(AV_SAMPLE_FMT_S16, 48000, 2, 4800);
    engine.DoAudioOut(rig.OC.get(), rig.Ost, rig.Ist, block.get());
    EXPECT_EQ(rig.Ost.SyncOpts, 48000);
    // The drop must leave the pending verbosity at 1.
    EXPECT_EQ(engine.Pending().Verbosity, 1);
    rig.Close(engine);
}

TEST_F(OutputPathTest, AFrameEncoderGetsWholeFramesAndTheRestAtTheEnd) {
    TPathEngine engine;
    TRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Open("out.mp2", "mp2", [](AVCodecContext* c) {
        PcmStream(c, 48000);
        c->bit_rate = 192000;
    }));
    // mp2 takes fixed frames of 1152 samples, so input is buffered in the stream's FIFO until a
    // whole frame is there.
    ASSERT_EQ(rig.Ost.EncCtx->frame_size, 1152);
    TFramePtr block = Tone(AV_SAMPLE_FMT_S16, 48000, 2, 1000);
    engine.DoAudioOut(rig.OC.get(), rig.Ost, rig.Ist, block.get());
    // 1000 samples are less than one frame, so nothing reaches the encoder and SyncOpts, which
    // counts samples handed over, stays 0.
    EXPECT_EQ(rig.Ost.SyncOpts, 0);
    EXPECT_EQ(FF.av_audio_fifo_size(rig.Ost.Fifo.get()), 1000);
    // 1000 samples at 48000 Hz is 20833 on the input clock, directly after the first block. The
    // FIFO then holds 2000, one frame of 1152 goes out, and 848 remain.
    rig.Ist.Pts = 1000 * 1000000LL / 48000;
    engine.DoAudioOut(rig.OC.get(), rig.Ost, rig.Ist, block.get());
    EXPECT_EQ(rig.Ost.SyncOpts, 1152);
    EXPECT_EQ(FF.av_audio_fifo_size(rig.Ost.Fifo.get()), 848);
    rig.Close(engine);
    // Close hands the last 848 samples over as a short frame, so the counter reaches 1000 + 1000 =
    // 2000.
    EXPECT_EQ(FF.av_audio_fifo_size(rig.Ost.Fifo.get()), 0);
    EXPECT_EQ(rig.Ost.SyncOpts, 2000);
}

// --- video ---

void VideoStream(AVCodecContext* Ctx, int W, int H) {
    Ctx->width = W;
    Ctx->height = H;
    Ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick per frame at 25 fps, so each frame is 40000 on the input clock, the same units as
    // Ist.Pts.
    Ctx->time_base = {1, 25};
    Ctx->framerate = {25, 1};
    Ctx->gop_size = 12;
}

TEST_F(OutputPathTest, TheVideoSyncRuleDuplicatesGapsAndDropsPicturesAhead) {
    TPathEngine engine;
    engine.SetVideoSyncMethod(1);
    engine.SetVerbosity(3);
    TRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Open("out.avi", "mpeg4", [](AVCodecContext* c) { VideoStream(c, 64, 48); }));
    int frameSize = 0;
    for (int n = 0; n < 5; ++n) {
        // The pictures arrive exactly on time, so five calls give five frames and no duplicates.
        rig.Ist.Pts = n * 40000LL;
        TFramePtr p = Picture(64, 48, n);
        engine.DoVideoOut(rig.OC.get(), rig.Ost, rig.Ist, p.get(), frameSize);
    }
    EXPECT_EQ(rig.Ost.FrameNumber, 5);
    EXPECT_EQ(engine.Duplicated(), 0);
    // A gap: the picture due at frame 5 comes at frame 8 and goes out three times.
    rig.Ist.Pts = 8 * 40000LL;
    TFramePtr p = Picture(64, 48, 8);
    engine.DoVideoOut(rig.OC.get(), rig.Ost, rig.Ist, p.get(), frameSize);
    EXPECT_EQ(rig.Ost.FrameNumber, 8);
    EXPECT_EQ(engine.Duplicated(), 2);
    EXPECT_TRUE(TLogCapture::Instance().Contains(llVerbose, "*** 2 dup!"));
    // Two frames ahead of the output clock: dropped.
    rig.Ist.Pts = 5 * 40000LL;
    engine.DoVideoOut(rig.OC.get(), rig.Ost, rig.Ist, p.get(), frameSize);
    EXPECT_EQ(rig.Ost.FrameNumber, 8);
    EXPECT_EQ(engine.Dropped(), 1);
    EXPECT_TRUE(TLogCapture::Instance().Contains(llVerbose, "*** drop!"));
    rig.Close(engine);
}

TEST_F(OutputPathTest, ADropIsLoggedOnlyAtHighVerbosity) {
    TPathEngine engine;
    engine.SetVideoSyncMethod(1);
    TRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Open("out.avi", "mpeg4", [](AVCodecContext* c) { VideoStream(c, 64, 48); }));
    int frameSize = 0;
    // The output counter is at 3 while the input clock is left as constructed, so the picture is
    // dropped. Without SetVerbosity(3), no "*** drop!" line may appear.
    rig.Ost.SyncOpts = 3;
    TFramePtr p = Picture(64, 48, 0);
    engine.DoVideoOut(rig.OC.get(), rig.Ost, rig.Ist, p.get(), frameSize);
    EXPECT_EQ(engine.Dropped(), 1);
    EXPECT_EQ(TLogCapture::Instance().Count("*** drop!"), 0);
    rig.Close(engine);
}

TEST_F(OutputPathTest, TheFrameLimitCutsADuplication) {
    TPathEngine engine;
    engine.SetVideoSyncMethod(1);
    // vframes caps the output at 10 frames.
    engine.SetOption("vframes", "10");
    TRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Open("out.avi", "mpeg4", [](AVCodecContext* c) { VideoStream(c, 64, 48); }));
    int frameSize = 0;
    rig.Ost.FrameNumber = 8;
    rig.Ost.SyncOpts = 8;
    // From frame 8, a picture timed at frame 12 would go out for frames 8 through 11, but the cap
    // stops output at 10.
    rig.Ist.Pts = 12 * 40000LL; // four times
    TFramePtr p = Picture(64, 48, 0);
    engine.DoVideoOut(rig.OC.get(), rig.Ost, rig.Ist, p.get(), frameSize);
    EXPECT_EQ(rig.Ost.FrameNumber, 10);
    rig.Close(engine);
}

TEST_F(OutputPathTest, PicturesAreScaledToTheOutputAndASizeChangeIsFollowed) {
    TPathEngine engine;
    engine.SetVideoSyncMethod(1);
    TRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Open("out.avi", "mpeg4", [](AVCodecContext* c) { VideoStream(c, 64, 48); }));
    int frameSize = 0;
    // A 128x96 input for a 64x48 encoder makes the path create a scaler.
    TFramePtr big = Picture(128, 96, 0);
    engine.DoVideoOut(rig.OC.get(), rig.Ost, rig.Ist, big.get(), frameSize);
    EXPECT_TRUE(rig.Ost.ImgResampleCtx);
    rig.Ist.Pts = 40000;
    TFramePtr other = Picture(96, 64, 1);
    // A second input size must be logged and followed. ResampleWidth becomes 96, and both pictures
    // are still encoded, giving FrameNumber 2.
    engine.DoVideoOut(rig.OC.get(), rig.Ost, rig.Ist, other.get(), frameSize);
    EXPECT_TRUE(
        TLogCapture::Instance().Contains(llQuiet, "Input Stream #0.0 frame size changed to 96x64, yuv420p"));
    EXPECT_EQ(rig.Ost.FrameNumber, 2);
    EXPECT_EQ(rig.Ost.ResampleWidth, 96);
    rig.Close(engine);
}

TEST_F(OutputPathTest, ForcedKeyFramesMakeIntraPictures) {
    TPathEngine engine;
    engine.SetVideoSyncMethod(1);
    TRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Open("out.avi", "mpeg4", [](AVCodecContext* c) {
        VideoStream(c, 64, 48);
        // A GOP of 600 is longer than the 300 pictures sent, so any key frame after the first must
        // come from the forced list.
        c->gop_size = 600;
    }));
    // The forced times are in the 1/25 stream ticks, so 250 is frame 250. ForcedKfIndex ends at 2
    // once both entries are used.
    rig.Ost.ForcedKfPts = {0, 250}; // 0 s and 10 s at 25 fps
    int frameSize = 0;
    for (int n = 0; n < 300; ++n) {
        rig.Ist.Pts = n * 40000LL;
        TFramePtr p = Picture(64, 48, n);
        engine.DoVideoOut(rig.OC.get(), rig.Ost, rig.Ist, p.get(), frameSize);
    }
    rig.Close(engine);
    EXPECT_EQ(rig.Ost.ForcedKfIndex, 2);
    // Read the key frames back.
    TInputContext ic = OpenTestInput(rig.Dir.File("out.avi"));
    ASSERT_TRUE(ic);
    AVPacket* pkt = FF.av_packet_alloc();
    std::vector<int64_t> keys;
    while (FF.av_read_frame(ic.get(), pkt) >= 0) {
        // Only packets flagged as key are kept. Their pts, in frame ticks, must be exactly 0 and
        // 250.
        if (pkt->flags & AV_PKT_FLAG_KEY) keys.push_back(pkt->pts);
        FF.av_packet_unref(pkt);
    }
    FF.av_packet_free(&pkt);
    EXPECT_EQ(keys, (std::vector<int64_t>{0, 250}));
}

TEST_F(OutputPathTest, DeinterlacingKeepsEveryPictureAndItsTime) {
    TPathEngine engine;
    TInputStream ist;
    // PreProcessVideoFrame is called without an output stream or rig. Only the input stream's
    // deinterlace flag and clock matter here.
    ist.Deinterlace = true;
    std::vector<TFramePtr> ready;
    for (int n = 0; n < 5; ++n) {
        ist.Pts = n * 40000LL;
        TFramePtr p = Picture(64, 48, n);
        p->interlaced_frame = 1;
        engine.PreProcessVideoFrame(ist, p.get(), ready);
    }
    // A null picture asks for the picture still held back, so five inputs give five outputs. Each
    // output keeps the clock value it came in with, and the null call is not counted in
    // DecodedPictures.
    engine.PreProcessVideoFrame(ist, nullptr, ready); // the end gives the last one
    ASSERT_EQ(ready.size(), 5u);
    for (int n = 0; n < 5; ++n)
        EXPECT_EQ(ready[n]->pts, n * 40000LL);
    EXPECT_EQ(ist.DecodedPictures, 5);
}

} // namespace
