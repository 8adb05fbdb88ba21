// A machine without a usable sound device: the pictures play alone, Open does not fail.

#include "PlayerTestSupport.h"

#include <gtest/gtest.h>

using namespace playertest;

TEST(PlayerNoSoundTest, WithoutAnAudioDeviceTheVideoPlaysAlone) {
    TVEZazizu player;
    ASSERT_NO_FATAL_FAILURE(LoadAll(player));
    THostWindow host(640, 360);
    std::vector<TPlayState> states;
    player.OnState = [&](TCustomPlayer*, TPlayState state) { states.push_back(state); };
    // Open must succeed even with no usable sound device.
    ASSERT_TRUE(player.Open(TitleAddress(2, 0x80), host.Handle(), false)) << player.LastErrorMessage();
    double video = 0, audio = 0, master = 0;
    // Clocks are available right after Open, so playback runs on the video clock.
    ASSERT_TRUE(player.Clocks(video, audio, master));
    EXPECT_TRUE(WaitUntil([&] { return !states.empty() && states.back() == psEnd; }, 15000))
        << "the title plays to its end on the video clock";
    EXPECT_GT(LitShare(host.Grab(), QRect(0, 0, 640, 360)), 0.6);
    // Title 2 lasts 3 s. The final position may be up to 0.2 s off.
    EXPECT_NEAR(player.CurrentPosition(), 3000000, 200000);
    player.Stop(true);
    EXPECT_EQ(player.RunningThreads(), 0);
}
