// Details of the transcode setup on real clips: the decoder side (threads, generic options, lowres),
// forced key frames, the choice of source streams without maps, joined outputs, copied metadata and
// chapters.

#include "SetupTestSupport.h"
#include "runtime/StrFormat.h"
#include "support/TestPaths.h"

#include <fstream>
#include <gtest/gtest.h>

using testsupport::RunFFmpeg;
using testsupport::ScratchDir;

namespace {

// Shares generated media across the suite and clears the log capture before each test so log
// checks see only that test's lines.
class SetupDetailsTest : public ::testing::Test {
protected:
    // Builds the media once: a 2 s clip, 160x120 at 25 frames/s, MPEG-4 video and MP2 sound titled
    // Clip, then a copy with two chapters, 0-1 s and 1-2 s in millisecond units, whose title and
    // chapters come from an FFMETADATA text through -map_metadata 1 and -map_chapters 1.
    static void SetUpTestSuite() {
        PrepareEngineTest();
        // On the heap so it outlives single tests; TearDownTestSuite deletes it and resets the
        // pointer.
        Media = new ScratchDir();
        RunFFmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-f", "lavfi", "-i",
                   "sine=sample_rate=44100", "-t", "2", "-c:v", "mpeg4", "-c:a", "mp2", "-metadata",
                   "title=Clip", Media->File("clip.mkv")});
        const std::string chapters = Media->File("chapters.txt");
        std::ofstream(chapters)
            << ";FFMETADATA1\ntitle=Clip\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\ntitle=One\n"
               "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=2000\ntitle=Two\n";
        RunFFmpeg({"-i", Media->File("clip.mkv"), "-i", chapters, "-map_metadata", "1", "-map_chapters", "1",
                   "-c", "copy", Media->File("chaptered.mkv")});
    }
    static void TearDownTestSuite() {
        delete Media;
        Media = nullptr;
    }
    void SetUp() override { TLogCapture::Instance().Clear(); }

    static ScratchDir* Media;
    // A new scratch folder per test for its outputs.
    ScratchDir Scratch;
};

ScratchDir* SetupDetailsTest::Media = nullptr;

TEST_F(SetupDetailsTest, DecodersTakeThreadsGenericOptionsAndLowres) {
    TSetupEngine engine;
    engine.SetOption("threads", "2");
    // Generic options reach the decoder; SetGenericOption returns false when one is refused, with
    // the reason in the option table's LastError.
    ASSERT_TRUE(engine.SetGenericOption("lowres", "1")) << engine.GenericOptions().LastError();
    ASSERT_TRUE(engine.SetGenericOption("skip_loop_filter", "all")) << engine.GenericOptions().LastError();
    ASSERT_TRUE(engine.OpenInputFile(Media->File("clip.mkv"))) << engine.LastError();
    EXPECT_EQ(engine.Pending().FrameWidth, 80); // the input's size, reduced
    engine.SetOption("vcodec", "mpeg4");
    engine.SetOption("acodec", "mp2");
    ASSERT_EQ(engine.OpenOutputFile(Scratch.File("lowres.avi"), false), 1) << engine.LastError();
    // Setup opens decoders and encoders; the clip has one video and one audio stream, hence two
    // output streams.
    engine.TranscodeSetup();
    ASSERT_EQ(engine.Session().OutputStreams.size(), 2u);
    TOutputStream& video = *engine.Session().OutputStreams[0];
    TInputStream& ist = *video.SourceIst;
    ASSERT_TRUE(ist.DecoderOpened);
    const AVCodecContext* dec = ist.DecCtx.get();
    EXPECT_EQ(dec->thread_count, 2);
    // lowres 1 halves each side, so 160x120 decodes as 80x60.
    EXPECT_EQ(dec->lowres, 1);
    EXPECT_EQ(dec->skip_loop_filter, AVDISCARD_ALL);
    // The encoder is fed pictures of the reduced size without scaling.
    EXPECT_EQ(video.Codec->width, 80);
    // The encoder already expects 80x60, so no scaler sits between decoder and encoder.
    EXPECT_EQ(video.Codec->height, 60);
    EXPECT_FALSE(video.VideoResample);
    // A real picture comes out of the decoder at that size.
    AVPacket* pkt = FF.av_packet_alloc();
    AVFrame* frame = FF.av_frame_alloc();
    bool got = false;
    // Reads the engine's input directly and feeds only this stream's packets; early packets may
    // give no frame yet, so the loop runs until a frame comes out or the file ends.
    while (!got && FF.av_read_frame(engine.InputFile(0), pkt) >= 0) {
        if (pkt->stream_index == ist.StIndex && FF.avcodec_send_packet(ist.DecCtx.get(), pkt) >= 0)
            got = FF.avcodec_receive_frame(ist.DecCtx.get(), frame) >= 0;
        FF.av_packet_unref(pkt);
    }
    ASSERT_TRUE(got);
    EXPECT_EQ(frame->width, 80);
    EXPECT_EQ(frame->height, 60);
    FF.av_frame_free(&frame);
    FF.av_packet_free(&pkt);
    // Setup also gives the audio output stream its FIFO.
    EXPECT_NE(engine.Session().OutputStreams[1]->Fifo, nullptr);
    // TranscodeEnd before TranscodeCleanup, as in each setup test here.
    engine.TranscodeEnd();
    engine.TranscodeCleanup();
}

TEST_F(SetupDetailsTest, ForcedKeyFramesAreTimesInTheEncodersTimeBase) {
    TSetupEngine engine;
    ASSERT_TRUE(engine.OpenInputFile(Media->File("clip.mkv"))) << engine.LastError();
    engine.SetOption("vcodec", "mpeg4");
    engine.SetOption("force_key_frames", "0,0.5,1.5");
    ASSERT_EQ(engine.OpenOutputFile(Scratch.File("keys.avi"), false), 1) << engine.LastError();
    const TOutputStream& ost = *engine.OutputStreams(0).at(0);
    // At 25 frames/s, 0.5 s is 12.5 and 1.5 s is 37.5 ticks, becoming 13 and 38; the list moves to
    // the stream, leaving nothing pending for a later output.
    EXPECT_EQ(ost.ForcedKfPts, (std::vector<int64_t>{0, 13, 38})); // 1/25 s units, rounded
    EXPECT_TRUE(engine.Pending().ForcedKeyFrames.empty());

    TSetupEngine bad;
    ASSERT_TRUE(bad.OpenInputFile(Media->File("clip.mkv"))) << bad.LastError();
    bad.SetOption("vcodec", "mpeg4");
    // An entry that is not a time makes OpenOutputFile return -1 with this exact message.
    bad.SetOption("force_key_frames", "0,soon");
    EXPECT_EQ(bad.OpenOutputFile(Scratch.File("bad.avi"), false), -1);
    EXPECT_EQ(bad.LastError(),
              "new_video_stream fail: Invalid duration specification for force_key_frames: soon");
}

TEST_F(SetupDetailsTest, JoinedInputsFeedTheirOwnLogicalOutputsThroughOneSetOfEncoders) {
    TSetupEngine engine;
    // The same clip three times; true in OpenOutputFile asks for joined output.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(engine.OpenInputFile(Media->File("clip.mkv"))) << engine.LastError();
    engine.SetOption("vcodec", "mpeg4");
    engine.SetOption("acodec", "mp2");
    ASSERT_EQ(engine.OpenOutputFile(Scratch.File("joined.avi"), true), 1) << engine.LastError();
    engine.PrepareJoin();
    ASSERT_TRUE(engine.JoinMode());
    // PrepareJoin makes one logical output per input, three here, each with video and audio: six
    // streams.
    ASSERT_EQ(engine.OutputFileCount(), 3);
    engine.TranscodeSetup();
    ASSERT_EQ(engine.Session().OutputStreams.size(), 6u);
    int opened = 0;
    for (const TOutputStream* ost : engine.Session().OutputStreams) {
        SCOPED_TRACE(runtime::StrFormat("output %d stream %d", ost->FileIndex, ost->Index));
        EXPECT_EQ(ost->SourceIst->FileIndex, ost->FileIndex); // logical output k reads input k
        // All logical outputs use output file 0's encoder contexts, so the encoders open once and
        // file 0's saved codec id matches them.
        EXPECT_EQ(ost->Codec, engine.OutputStreams(0).at(ost->Index)->EncCtx.get());
        EXPECT_EQ(ost->Active, 1);
        opened += ost->EncoderOpened;
        if (ost->FileIndex == 0) {
            EXPECT_EQ(ost->SavedCodecId, ost->Codec->codec_id);
        }
    }
    EXPECT_EQ(opened, 2); // once, for output file 0's streams
    // The mapping names the one real output.
    EXPECT_TRUE(TLogCapture::Instance().Contains(llVerbose, "  Stream #2.0 -> #0.0 (Video)"));
    EXPECT_TRUE(TLogCapture::Instance().Contains(llVerbose, "  Stream #2.1 -> #0.1 (Audio)"));
    engine.TranscodeEnd();
    engine.TranscodeCleanup();
}

TEST_F(SetupDetailsTest, WithoutMapsEachOutputStreamTakesAnUnusedInputStreamOfItsKind) {
    TSetupEngine engine;
    ASSERT_TRUE(engine.OpenInputFile(Media->File("clip.mkv"))) << engine.LastError();
    ASSERT_TRUE(engine.OpenInputFile(Media->File("clip.mkv"))) << engine.LastError();
    engine.SetOption("vcodec", "mpeg4");
    engine.SetOption("an", "1");
    // an drops audio, so the first output has only video; each newvideo adds another video stream,
    // three in all.
    ASSERT_EQ(engine.OpenOutputFile(Scratch.File("two.avi"), false), 1) << engine.LastError();
    engine.SetOption("vcodec", "mpeg4");
    engine.SetOption("newvideo", "");
    engine.SetOption("vcodec", "mpeg4");
    engine.SetOption("newvideo", "");
    engine.TranscodeSetup();
    ASSERT_EQ(engine.Session().OutputStreams.size(), 3u);
    // Equal frame counts: the first unused one; when all are used, the last of the kind again.
    EXPECT_EQ(engine.Session().OutputStreams[0]->SourceIst->FileIndex, 0);
    EXPECT_EQ(engine.Session().OutputStreams[1]->SourceIst->FileIndex, 1);
    EXPECT_EQ(engine.Session().OutputStreams[2]->SourceIst->FileIndex, 1);
    // Input 1's only video stream has index 0.
    EXPECT_EQ(engine.Session().OutputStreams[2]->SourceIst->StIndex, 0);
    engine.TranscodeEnd();
    engine.TranscodeCleanup();
}

TEST_F(SetupDetailsTest, MapsChooseSourcesAndSyncStreamsAndThePrintedMappingShowsThem) {
    TSetupEngine engine;
    ASSERT_TRUE(engine.OpenInputFile(Media->File("clip.mkv"))) << engine.LastError();
    engine.SetOption("vcodec", "mpeg4");
    engine.SetOption("acodec", "mp2");
    engine.SetOption("map", "0:0:0:1"); // the picture follows the sound's clock
    engine.SetOption("map", "0:1");
    const std::string path = Scratch.File("mapped.avi");
    ASSERT_EQ(engine.OpenOutputFile(path, false), 1) << engine.LastError();
    // Start returns null on this run, and it must raise no exception.
    EXPECT_EQ(engine.Start(false), nullptr);
    EXPECT_FALSE(engine.HadException()) << engine.ExceptionMessage();
    std::vector<std::string> mapping;
    bool inMapping = false;
    // Keeps verbose lines after the "Stream mapping:" header that begin "  Stream" or " [sync";
    // rfind at position 0 is a prefix test.
    for (const TLogLine& line : TLogCapture::Instance().Lines()) {
        if (line.Level != llVerbose) continue;
        if (line.Text == "Stream mapping:")
            inMapping = true;
        else if (inMapping && (line.Text.rfind("  Stream", 0) == 0 || line.Text.rfind(" [sync", 0) == 0))
            mapping.push_back(line.Text);
    }
    // The sync line follows its stream and names the audio stream given in the map.
    EXPECT_EQ(mapping, (std::vector<std::string>{"  Stream #0.0 -> #0.0 (Video)", " [sync #0.1 (Audio)]",
                                                 "  Stream #0.1 -> #0.1 (Audio)"}));
    // ffprobe confirms both streams were written with the chosen codecs and the input's size.
    EXPECT_EQ(ProbeStreams(path, Scratch.Path()),
              (std::vector<std::string>{"video:mpeg4:160x120", "audio:mp2"}));
}

TEST_F(SetupDetailsTest, MetadataAndChaptersAreCopiedIntoTheOutput) {
    TSetupEngine engine;
    ASSERT_TRUE(engine.OpenInputFile(Media->File("chaptered.mkv"))) << engine.LastError();
    // The chaptered copy must hold both chapters before their copy into the output is checked.
    ASSERT_EQ(engine.InputFile(0)->nb_chapters, 2u);
    engine.SetOption("vcodec", "mpeg4");
    engine.SetOption("acodec", "mp2");
    ASSERT_EQ(engine.OpenOutputFile(Scratch.File("chapters.mkv"), false), 1) << engine.LastError();
    engine.TranscodeSetup();
    const AVFormatContext* oc = engine.OutputFile(0);
    ASSERT_EQ(oc->nb_chapters, 2u);
    // Chapter times become seconds through each chapter's own time base, which the output may set
    // differently from the input's milliseconds.
    EXPECT_DOUBLE_EQ(oc->chapters[1]->start * av_q2d(oc->chapters[1]->time_base), 1.0);
    EXPECT_DOUBLE_EQ(oc->chapters[1]->end * av_q2d(oc->chapters[1]->time_base), 2.0);
    const AVDictionaryEntry* title = FF.av_dict_get(oc->chapters[1]->metadata, "title", nullptr, 0);
    ASSERT_NE(title, nullptr);
    EXPECT_STREQ(title->value, "Two");
    const AVDictionaryEntry* fileTitle = FF.av_dict_get(oc->metadata, "title", nullptr, 0);
    ASSERT_NE(fileTitle, nullptr);
    EXPECT_STREQ(fileTitle->value, "Clip");
    engine.TranscodeEnd();
    engine.TranscodeCleanup();
}

TEST_F(SetupDetailsTest, BadMetadataAndChapterMapsEndTheSetup) {
    struct TCase {
        const char* Option;
        const char* Value;
        const char* Message;
    };
    // Each bad index lets OpenOutputFile succeed; the error comes only when Start runs the setup,
    // which ends with this exact message, also logged as an error.
    const TCase cases[] = {
        {"map_meta_data", "0:3", "Invalid input file index 3 while processing metadata maps"},
        {"map_meta_data", "0:0,s9", "Invalid stream index 9 while processing metadata maps"},
        {"map_chapters", "0:4", "Invalid input file index 4 in chapter mapping."},
        {"map_chapters", "5:0", "Invalid output file index 5 in chapter mapping."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Option) + " " + c.Value);
        // Cleared each round because SetUp clears once per test, and an earlier case's line would
        // satisfy Contains.
        TLogCapture::Instance().Clear();
        TSetupEngine engine;
        ASSERT_TRUE(engine.OpenInputFile(Media->File("clip.mkv"))) << engine.LastError();
        engine.SetOption("vcodec", "mpeg4");
        engine.SetOption(c.Option, c.Value);
        ASSERT_EQ(engine.OpenOutputFile(Scratch.File("maps.avi"), false), 1) << engine.LastError();
        EXPECT_EQ(engine.Start(false), nullptr);
        EXPECT_EQ(engine.ExceptionMessage(), c.Message);
        EXPECT_TRUE(TLogCapture::Instance().Contains(llError, c.Message));
    }
}

} // namespace
