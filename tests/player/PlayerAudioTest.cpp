// Sound of a playback as the device gets it: SDL's "disk" audio driver writes every device buffer
// to a file (SDL_DISKAUDIOFILE) at the real rate.

#include "PlayerTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <vector>

using namespace playertest;

namespace {

// The largest sample value in the device's output (signed 16-bit stereo, 48 kHz), skipping the start.
int Peak(const std::string& file, double skipSeconds) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto* samples = reinterpret_cast<const int16_t*>(bytes.data());
    const size_t count = bytes.size() / 2;
    int peak = 0;
    for (size_t i = static_cast<size_t>(skipSeconds * 48000 * 2); i < count; ++i)
        peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
    return peak;
}

} // namespace

TEST(PlayerAudioTest, VolumeScalesTheDeviceBuffersAndMuteSilencesThem) {
    const char* output = std::getenv("SDL_DISKAUDIOFILE");
    ASSERT_NE(output, nullptr) << "run with SDL_AUDIODRIVER=disk and SDL_DISKAUDIOFILE set";
    TVEZazizu player;
    ASSERT_NO_FATAL_FAILURE(LoadAll(player));
    THostWindow host(640, 360);
    const struct {
        int volume;
        bool mute;
    } cases[] = {{128, false}, {64, false}, {0, false}, {128, true}};
    std::vector<int> peaks;
    for (const auto& c : cases) {
        player.SetAudioVolume(c.volume);
        player.SetMute(c.mute);
        std::remove(output);
        ASSERT_TRUE(player.Open(TitleAddress(1, 0x80), host.Handle(), false)) << player.LastErrorMessage();
        EXPECT_TRUE(WaitUntil([&] { return player.CurrentPosition() >= 1500000; }, 15000))
            << "the clock runs on with the sound turned down";
        player.Stop(true);
        peaks.push_back(Peak(output, 0.3));
        std::printf("volume %d%s: peak %d\n", c.volume, c.mute ? " muted" : "", peaks.back());
    }
    EXPECT_GT(peaks[0], 2000) << "the title's tone, unchanged";
    EXPECT_NEAR(peaks[1], peaks[0] / 2, peaks[0] / 10) << "half the volume, half the amplitude";
    EXPECT_EQ(peaks[2], 0) << "volume 0 is silence";
    EXPECT_EQ(peaks[3], 0) << "mute is silence";
}
