// Codec threads: without "threads" the decoders and encoders run with as many threads as the
// libraries choose for this machine; "threads" 1 keeps them on one.

#include "DVDAddress.h"
#include "SetupTestSupport.h"
#include "support/SampleManifest.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>
#include <thread>

using namespace testsupport;

namespace {

class ThreadCountTest : public TSampleDVDTest {
protected:
    ScratchDir Scratch;
};

std::string TitleOneAddress() {
    dvd::TDVDAddress a;
    a.Source = SampleDVDFolder();
    a.Title = 1;
    a.FromChapter = 1;
    a.ToChapter = 1;
    a.AudioID = 0x80;
    return dvd::FormatDVDAddress(a);
}

// The codec contexts of a set-up transcode of title 1 into MPEG-4 video and MP2 audio.
struct TOpenedCodecs {
    const AVCodecContext* VideoDecoder = nullptr;
    const AVCodecContext* AudioDecoder = nullptr;
    const AVCodecContext* VideoEncoder = nullptr;
    const AVCodecContext* AudioEncoder = nullptr;
};

TOpenedCodecs Opened(const TSetupEngine& Engine) {
    TOpenedCodecs c;
    for (const TOutputStream* ost : Engine.Session().OutputStreams) {
        const bool video = ost->St->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
        (video ? c.VideoEncoder : c.AudioEncoder) = ost->EncCtx.get();
        (video ? c.VideoDecoder : c.AudioDecoder) = ost->SourceIst->DecCtx.get();
    }
    return c;
}

TEST_F(ThreadCountTest, CodecsTakeTheMachinesThreadsByDefaultAndOneWhenAsked) {
    const bool manyCores = std::thread::hardware_concurrency() > 1;
    for (const char* threads : {"", "1", "2"}) {
        SCOPED_TRACE(std::string("threads=") + threads);
        TSetupEngine engine;
        if (*threads) engine.SetOption("threads", threads);
        ASSERT_TRUE(engine.OpenInputFile(TitleOneAddress())) << engine.LastError();
        engine.SetOption("vcodec", "mpeg4");
        engine.SetOption("acodec", "mp2");
        ASSERT_EQ(engine.OpenOutputFile(Scratch.File("threads.avi"), false), 1) << engine.LastError();
        engine.TranscodeSetup();
        const TOpenedCodecs c = Opened(engine);
        ASSERT_TRUE(c.VideoDecoder && c.AudioDecoder && c.VideoEncoder && c.AudioEncoder);

        const std::string asked = threads;
        if (asked == "1") {
            for (const AVCodecContext* ctx :
                 {c.VideoDecoder, c.VideoEncoder, c.AudioDecoder, c.AudioEncoder}) {
                EXPECT_EQ(ctx->thread_count, 1);
                EXPECT_EQ(ctx->active_thread_type, 0);
            }
        } else if (asked == "2") {
            EXPECT_EQ(c.VideoDecoder->thread_count, 2);
            EXPECT_EQ(c.VideoEncoder->thread_count, 2);
            EXPECT_NE(c.VideoDecoder->active_thread_type, 0);
        } else if (manyCores) {
            // The libraries chose the count (0 asked for): more than one thread at work in the
            // picture decoder and the picture encoder.
            EXPECT_GT(c.VideoDecoder->thread_count, 1);
            EXPECT_NE(c.VideoDecoder->active_thread_type, 0);
            EXPECT_GT(c.VideoEncoder->thread_count, 1);
            EXPECT_NE(c.VideoEncoder->active_thread_type, 0);
        }
        // Sound codecs without threads of their own are left on one by the libraries.
        EXPECT_LE(c.AudioDecoder->thread_count, 1);
        engine.TranscodeEnd();
        engine.TranscodeCleanup();
        engine.CloseAll();
    }
}

} // namespace
