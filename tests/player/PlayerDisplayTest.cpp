// Pictures, subtitles, clocks and sound of a playback, read back from the X window and the clocks.

#include "PlayerTestSupport.h"
#include "runtime/Threads.h"
#include "support/MediaLibs.h"
#include "support/TestPaths.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <vector>

using namespace playertest;

namespace {

// Fixture that gives each test a player with every library loaded, a 640x360 host window, and the
// states the player reports, kept in the order they came. If LoadAll fails fatally in SetUp, gtest
// does not run the test body.
class PlayerDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LoadAll(player));
        host = std::make_unique<THostWindow>(640, 360);
        // Tests read states.back() to see the latest state, for example psEnd once a title has
        // played out.
        player.OnState = [this](TCustomPlayer*, TPlayState state) { states.push_back(state); };
    }
    void TearDown() override {
        player.OnPosition = nullptr; // a test's handler may capture what is gone by now
        // Every test must leave no player thread running, whichever state it ended in.
        player.Stop(true);
        EXPECT_EQ(player.RunningThreads(), 0);
    }
    // Positions are in microseconds, so 1000000 is one second. Gives up after 15 s and returns
    // false.
    bool PlayUntil(int64_t position) {
        return WaitUntil([&] { return player.CurrentPosition() >= position; }, 15000);
    }
    // QImage::save picks the file format from the name's extension.
    void Save(const QImage& image, const std::string& name) {
        image.save(QString::fromStdString(testsupport::BuildDir() + "tests/" + name));
    }
    TVEZazizu player;
    // Created in SetUp only after the libraries have loaded.
    std::unique_ptr<THostWindow> host;
    std::vector<TPlayState> states;
};

// Mean absolute difference of two pictures of one size (0..255).
double Difference(const QImage& a, const QImage& b) {
    // A size mismatch gives the largest possible value, so a grab taken at another size counts as
    // wholly different.
    if (a.size() != b.size()) return 255;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum +=
                std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    // Divides by three channels times the pixel count. An all-black picture against an all-white
    // one gives 255.
    return sum / (3.0 * a.width() * a.height());
}

// Pixels in the area that are bright in every channel (the subtitle's white letters).
int WhitePixels(const QImage& image, const QRect& area) {
    int count = 0;
    // Clipping keeps the reads inside the image. An area wholly outside it leaves the loops empty,
    // so the result is 0. QRect's right and bottom are inclusive, hence the <= bounds.
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb c = image.pixel(x, y);
            if (qRed(c) > 215 && qGreen(c) > 215 && qBlue(c) > 215) ++count;
        }
    return count;
}

} // namespace

// The timer starts before Open, so the measured time includes opening the title.
TEST_F(PlayerDisplayTest, PicturesReachTheWindowWithinASecondOfOpen) {
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(player.Open(TitleAddress(1, 0x80), host->Handle(), false)) << player.LastErrorMessage();
    QImage image;
    // The grab is assigned inside the condition, so the picture that passed is the one measured
    // and saved below.
    ASSERT_TRUE(WaitUntil([&] { return LitShare(image = host->Grab(), image.rect()) > 0.6; }, 5000));
    const int64_t took = timer.elapsed();
    std::printf("first picture in the window %lld ms after Open was called\n", static_cast<long long>(took));
    EXPECT_LT(took, 1500) << "within a second, with a margin for a loaded machine";
    Save(image, "player-title1.png");
    // Lit bounds equal to the whole panel mean there are no black bars.
    EXPECT_EQ(LitBounds(image), QRect(0, 0, 640, 360)) << "a 16:9 title fills a 16:9 panel";
}

TEST_F(PlayerDisplayTest, TheSubtitleOfTheAddressAppearsAtItsCueTime) {
    // Cues of the English subtitle: 0.4-1.6 s and 2.0-3.4 s. The letters are white, low in the picture.
    const QRect subtitleArea(0, 260, 640, 100);
    // Opens the address and waits until playback reaches `from` seconds. It then grabs every 40 ms
    // until `to` and returns the largest white count low in the picture. Seconds become
    // microseconds by multiplying by 1000000, so 0.7 becomes 700000.
    auto whiteAt = [&](const std::string& address, double from, double to) {
        EXPECT_TRUE(player.Open(address, host->Handle(), false)) << player.LastErrorMessage();
        int most = 0;
        WaitUntil([&] { return player.CurrentPosition() >= from * 1000000; }, 15000);
        while (player.CurrentPosition() < to * 1000000 && player.Playing()) {
            const QImage image = host->Grab();
            // The position is read right after the grab. A grab counts only when that position
            // still lies in the window.
            const int64_t position = player.CurrentPosition();
            if (position >= from * 1000000 && position <= to * 1000000)
                most = std::max(most, WhitePixels(image, subtitleArea));
            // Each qualifying grab overwrites the same file, so the last one is kept.
            if (most > 0 && position > from * 1000000 + 300000) Save(image, "player-subtitle.png");
            Pump(40);
        }
        // Stopping here makes the next call start with a fresh Open.
        player.Stop(true);
        return most;
    };
    // 0.7 to 1.4 s lies inside the first cue (0.4 to 1.6 s). 1.75 to 1.9 s lies in the gap before
    // the second cue (2.0 s).
    const int withCue = whiteAt(TitleAddress(1, 0x80, 0x20), 0.7, 1.4);
    const int betweenCues = whiteAt(TitleAddress(1, 0x80, 0x20), 1.75, 1.9);
    // The same window on the same title, with subtitle 0 (none).
    const int withoutSubtitle = whiteAt(TitleAddress(1, 0x80, 0), 0.7, 1.4);
    std::printf("white pixels low in the picture: cue %d, between cues %d, no subtitle %d\n", withCue,
                betweenCues, withoutSubtitle);
    EXPECT_GT(withCue, 300);
    // Allowing up to a quarter of the cue's count leaves room for white that belongs to the
    // picture itself.
    EXPECT_LT(betweenCues, withCue / 4);
    EXPECT_LT(withoutSubtitle, withCue / 4);
}

TEST_F(PlayerDisplayTest, APausedPictureSurvivesAnExpose) {
    ASSERT_TRUE(player.Open(TitleAddress(1, 0x80), host->Handle(), false)) << player.LastErrorMessage();
    ASSERT_TRUE(PlayUntil(1000000));
    player.Pause();
    // Gives the paused picture time to be drawn before it is read back.
    Pump(300);
    const QImage before = host->Grab();
    ASSERT_GT(LitShare(before, before.rect()), 0.6);
    {
        // A parentless widget is a top-level window of its own, placed exactly over the host.
        // Leaving the block destroys it and uncovers the panel.
        QWidget cover;
        cover.setStyleSheet("background: white");
        cover.setAutoFillBackground(true);
        cover.setGeometry(host->Window().geometry());
        cover.show();
        Pump(300);
        // The grab reads the screen, so the white cover shows in it.
        EXPECT_GT(Difference(before, host->Grab()), 20) << "the cover hides the picture";
    }
    Pump(400);
    const QImage after = host->Grab();
    EXPECT_LT(Difference(before, after), 2.0) << "the same picture is drawn again";
    // The uncovering must not change the player's state.
    EXPECT_EQ(player.CurrentState(), psPause);
}

TEST_F(PlayerDisplayTest, AResizeRedrawsAtTheNewSizeWithTheAspectKept) {
    ASSERT_TRUE(player.Open(TitleAddress(1, 0x80), host->Handle(), false)) << player.LastErrorMessage();
    ASSERT_TRUE(PlayUntil(1000000));
    player.Pause();
    host->Resize(480, 480);
    QImage image;
    // A 480 px width at 16:9 gives 480*9/16 = 270 rows. (480-270)/2 = 105 rows of black above and
    // below.
    const QRect expected(0, 105, 480, 270); // 16:9 letterboxed in black
    // The wait's result is ignored. The EXPECT below reports a mismatch.
    WaitUntil(
        [&] {
            image = host->Grab();
            return image.size() == QSize(480, 480) && LitBounds(image) == expected;
        },
        5000);
    Save(image, "player-resized.png");
    EXPECT_EQ(LitBounds(image), expected);
    host->Resize(640, 360);
    player.SetAspectRatio(-1); // stretched over the window
    WaitUntil([&] { return LitBounds(image = host->Grab()) == QRect(0, 0, 640, 360); }, 5000);
    EXPECT_EQ(LitBounds(image), QRect(0, 0, 640, 360));
    // Aspect 2.0 on a 640 px width gives 320 rows, with (360-320)/2 = 20 above.
    player.SetAspectRatio(2.0f);
    WaitUntil([&] { return LitBounds(image = host->Grab()) == QRect(0, 20, 640, 320); }, 5000);
    EXPECT_EQ(LitBounds(image), QRect(0, 20, 640, 320));
}

TEST_F(PlayerDisplayTest, PositionReportsRiseWithTheWallClockAndClocksStayInSync) {
    // Each pair is wall time in ms and position in µs, recorded as each report arrives. TearDown
    // clears the handler before these locals are gone.
    std::vector<std::pair<int64_t, int64_t>> reports; // wall (ms), position (us)
    QElapsedTimer wall;
    player.OnPosition = [&](TCustomPlayer*, int64_t pts) { reports.emplace_back(wall.elapsed(), pts); };
    wall.start();
    ASSERT_TRUE(player.Open(TitleAddress(1, 0x80), host->Handle(), false)) << player.LastErrorMessage();
    ASSERT_TRUE(PlayUntil(500000));
    // Reset after half a second, so the figures leave out the start-up.
    player.ResetSyncFigures();
    double worst = 0;
    // Ends on playback stopping, on psEnd, or after 20 s of wall time.
    while (player.Playing() && (states.empty() || states.back() != psEnd) && wall.elapsed() < 20000) {
        double video = 0, audio = 0, master = 0;
        // Clocks returns false when it has no clocks to give; those samples are skipped.
        if (player.Clocks(video, audio, master)) worst = std::max(worst, std::fabs(video - audio));
        Pump(20);
    }
    const TCustomPlayer::TSyncFigures sync = player.SyncFigures();
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back(), psEnd) << "the end of the title";
    Pump(500);
    // More than 100 pictures keeps the mean meaningful and the division below away from zero.
    ASSERT_GT(sync.Pictures, 100);
    std::printf(
        "A/V difference when a picture is shown: mean %.1f ms, worst %.1f ms (%d pictures, %d dropped); "
        "sampled from the main thread: worst %.1f ms\n",
        1000 * sync.Sum / sync.Pictures, 1000 * sync.Worst, sync.Pictures, player.DroppedPictures(),
        1000 * worst);
    // In sync on the whole; one picture may come up to two frame times late when the machine is
    // busy (a shared two-core machine gave 44 ms once).
    EXPECT_LT(sync.Sum / sync.Pictures, 0.040);
    // The worst single picture may be two 40 ms frame times off.
    EXPECT_LT(sync.Worst, 0.080);
    ASSERT_GT(reports.size(), 20u);
    // From the first report past 1 s to the last one before 5 s.
    auto first = std::find_if(reports.begin(), reports.end(), [](auto& r) { return r.second >= 1000000; });
    auto last = std::find_if(reports.begin(), reports.end(), [](auto& r) { return r.second >= 5000000; });
    ASSERT_NE(first, reports.end());
    ASSERT_NE(last, reports.end());
    // Position µs / 1000 gives ms. From 1 s to 5 s of position over 4000 ms of wall time, the
    // ratio is 1.0.
    const double played = (last->second - first->second) / 1000.0,
                 elapsed = double(last->first - first->first);
    std::printf("position rose %.0f ms in %.0f ms of wall time\n", played, elapsed);
    // The position may run up to 10% fast or slow against the wall clock.
    EXPECT_NEAR(played / elapsed, 1.0, 0.1);
    EXPECT_EQ(reports.back().second, 6000000) << "the end is reported as the duration";
    player.Seek({}, true, 0); // what the application does at the end: back to the start
    EXPECT_TRUE(WaitUntil([&] { return player.CurrentPosition() < 1000000; }, 5000));
    // Reaching 1.5 s while still below 3 s shows it restarted from the beginning.
    EXPECT_TRUE(PlayUntil(1500000)) << "and it plays again";
    EXPECT_LT(player.CurrentPosition(), 3000000);
}

// The input is a 5-second stereo 220 Hz tone made by FFmpeg. The volume filter makes the traces
// tall enough to count.
TEST_F(PlayerDisplayTest, AnAudioOnlyInputShowsItsWaveform) {
    testsupport::ScratchDir scratch;
    const std::string tone = scratch.File("tone.wav");
    ASSERT_NO_FATAL_FAILURE(
        testsupport::RunFFmpeg({"-f", "lavfi", "-i", "sine=frequency=220:sample_rate=48000:duration=5", "-af",
                                "volume=6", "-ac", "2", tone}));
    ASSERT_TRUE(player.Open(tone, host->Handle(), false)) << player.LastErrorMessage();
    ASSERT_TRUE(PlayUntil(1000000));
    QImage image;
    // The threshold is low because a waveform on black leaves most pixels dark.
    ASSERT_TRUE(WaitUntil([&] { return LitShare(image = host->Grab(), image.rect()) > 0.05; }, 5000));
    Save(image, "player-waveform.png");
    // Two traces (one per channel) and the white line between them.
    EXPECT_GT(LitShare(image, QRect(0, 0, 640, 180)), 0.1);
    EXPECT_GT(LitShare(image, QRect(0, 181, 640, 179)), 0.1);
    EXPECT_GT(LitShare(image, QRect(0, 180, 640, 1)), 0.99) << "the separator";
    EXPECT_LT(LitShare(image, image.rect()), 0.7) << "on black";
}

TEST_F(PlayerDisplayTest, TheVideoHookSeesEveryPictureAndItsChangesAreShown) {
    std::vector<int64_t> times;
    // Starts true and is ANDed on every call, so a single call on the main thread leaves it false.
    bool onVideoThread = true;
    player.SetVideoHook(true);
    player.OnVideoHook = [&](TCustomPlayer*, QImage& bitmap, int64_t pts, bool& update) {
        times.push_back(pts);
        onVideoThread = onVideoThread && !IsMainThread();
        // Setting update to true asks for the changed bitmap to be shown, which the red centre
        // below checks.
        bitmap.fill(QColor(255, 0, 0)); // the hook paints the picture red
        update = true;
    };
    ASSERT_TRUE(player.Open(TitleAddress(2, 0x80), host->Handle(), false)) << player.LastErrorMessage();
    ASSERT_TRUE(PlayUntil(1000000));
    const QImage image = host->Grab();
    // Stopped before the hook is cleared and before the recorded values are read.
    player.Stop(true);
    player.OnVideoHook = nullptr;
    EXPECT_TRUE(onVideoThread);
    ASSERT_GT(times.size(), 20u);
    // Timestamps must never go backward.
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
    // The centre of the 640x360 panel.
    const QRgb centre = image.pixel(320, 180);
    EXPECT_GT(qRed(centre), 200);
    EXPECT_LT(qGreen(centre), 60);
    EXPECT_LT(qBlue(centre), 60);
}

TEST_F(PlayerDisplayTest, DamagedPacketsAreSkippedAndThePlaybackGoesOn) {
    testsupport::ScratchDir scratch;
    const std::string clip = scratch.File("clip.mpg");
    // A 3-second MPEG-2 clip with MP2 sound and a picture group of 12.
    ASSERT_NO_FATAL_FAILURE(testsupport::RunFFmpeg(
        {"-f", "lavfi", "-i", "testsrc2=size=352x288:rate=25", "-f", "lavfi", "-i", "sine=frequency=300",
         "-t", "3", "-c:v", "mpeg2video", "-g", "12", "-c:a", "mp2", "-f", "mpeg", clip}));
    {
        // Garbage over a tenth of the file, in its middle: pictures and sound there are damaged.
        std::fstream file(clip, std::ios::in | std::ios::out | std::ios::binary);
        file.seekg(0, std::ios::end);
        const std::streamoff size = file.tellg();
        // The garbage is one tenth of the file size.
        std::vector<char> garbage(static_cast<size_t>(size / 10));
        uint32_t seed = 12345;
        // The fixed seed makes the garbage, and so the damage, the same on every run. Each byte is
        // the top byte of the next state.
        for (char& c : garbage)
            c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
        // The closing brace closes the stream before Open reads the file.
        file.seekp(size / 2);
        file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
    ASSERT_TRUE(player.Open(clip, host->Handle(), false)) << player.LastErrorMessage();
    EXPECT_TRUE(WaitUntil([&] { return !states.empty() && states.back() == psEnd; }, 20000))
        << "played through the damage to the end";
    // More than 2.5 s of the 3-second clip was played.
    EXPECT_GT(player.CurrentPosition(), 2500000);
}
