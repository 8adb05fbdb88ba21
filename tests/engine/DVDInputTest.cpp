// The titles of the sample DVD as engine inputs, through "opendvd:" addresses.

#include "DVDAddress.h"
#include "EngineTestSupport.h"
#include "dvd/DVDPlugIn.h"
#include "support/SampleManifest.h"
#include "support/TestPaths.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

class DVDInputTest : public TSampleDVDTest {
protected:
    // The address spans every chapter of the title with its first audio stream. The first subtitle
    // is added only when asked for and present, otherwise 0.
    static std::string Address(const TManifestTitle& Title, bool WithSubtitle) {
        dvd::TDVDAddress a;
        a.Source = SampleDVDFolder();
        a.Title = Title.Number;
        a.FromChapter = 1;
        a.ToChapter = static_cast<int>(Title.ChapterLengths.size());
        a.AudioID = Title.Audio.empty() ? 0 : Title.Audio[0].ID;
        a.SubtitleID = WithSubtitle && !Title.Subtitles.empty() ? Title.Subtitles[0].ID : 0;
        return dvd::FormatDVDAddress(a);
    }
};

TEST_F(DVDInputTest, EveryTitleOpensWithThePlugInsDuration) {
    ASSERT_FALSE(Manifest().Titles.empty());
    for (const TManifestTitle& title : Manifest().Titles) {
        SCOPED_TRACE("title " + std::to_string(title.Number));
        TTestEngine engine;
        const std::string address = Address(title, true);
        ASSERT_TRUE(engine.OpenInputFile(address)) << engine.LastError();
        AVFormatContext* ic = engine.InputFile(0);
        ASSERT_NE(ic, nullptr);
        // The duration is the one the plug-in reports, not an estimate of the demuxer.
        const int64_t reported = SchemeDuration(ic);
        ASSERT_NE(reported, AV_NOPTS_VALUE);
        EXPECT_EQ(ic->duration, reported);
        // The duration is in microseconds, so dividing by 1e6 gives seconds to compare with the
        // manifest's length, within one second.
        EXPECT_NEAR(static_cast<double>(reported) / 1e6, title.Length, 1.0);
        EXPECT_EQ(engine.ExpectedDuration, reported);
        EXPECT_EQ(engine.Pending().FrameWidth, title.Width);
        EXPECT_EQ(engine.Pending().FrameHeight, title.Height);
        // Any aspect other than "16:9" is taken as 4:3.
        const double aspect = title.Aspect == "16:9" ? 16.0 / 9.0 : 4.0 / 3.0;
        // The picture's own sample aspect (e.g. 10:11 for NTSC 4:3) decides the exact value.
        EXPECT_NEAR(engine.Pending().FrameAspectRatio, aspect, 0.05);
        if (!title.Audio.empty()) {
            EXPECT_EQ(engine.Pending().AudioSampleRate, title.Audio[0].Rate);
        }
    }
}

TEST_F(DVDInputTest, TheSubtitleOfATitleIsNotAnOutputStream) {
    const TManifestTitle* withSubtitles = nullptr;
    for (const TManifestTitle& title : Manifest().Titles)
        if (!title.Subtitles.empty() && !title.Audio.empty()) withSubtitles = &title;
    ASSERT_NE(withSubtitles, nullptr) << "the sample DVD has a title with subtitles";
    TTestEngine engine;
    ASSERT_TRUE(engine.OpenInputFile(Address(*withSubtitles, true))) << engine.LastError();
    bool inputHasSubtitle = false;
    for (unsigned k = 0; k < engine.InputFile(0)->nb_streams; ++k)
        inputHasSubtitle |= engine.InputFile(0)->streams[k]->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE;
    EXPECT_TRUE(inputHasSubtitle);
    ScratchDir out;
    engine.SetOption("vcodec", "mpeg4");
    ASSERT_EQ(engine.OpenOutputFile(out.File("title.mkv"), false), 1) << engine.LastError();
    int subtitles = 0, video = 0, audio = 0;
    // Each output stream is counted by its encoder's media type. The input's subtitle stream must
    // give no output stream, while video and audio give one each.
    for (const auto& record : engine.OutputStreams(0)) {
        subtitles += record->EncCtx->codec_type == AVMEDIA_TYPE_SUBTITLE;
        video += record->EncCtx->codec_type == AVMEDIA_TYPE_VIDEO;
        audio += record->EncCtx->codec_type == AVMEDIA_TYPE_AUDIO;
    }
    EXPECT_EQ(video, 1);
    EXPECT_EQ(audio, 1);
    EXPECT_EQ(subtitles, 0);
}

} // namespace
