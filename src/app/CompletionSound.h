#pragma once

// The sound at the end of a run: a wave file played asynchronously through SDL's audio, with SDL
// loaded at run time. No SDL, no sound device or no file gives silence, never an error.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace app {

class TCompletionSound {
public:
    // How the last Play ended.
    enum TResult { srNone, srPlaying, srPlayed, srNoFile, srNoSDL, srNoDevice, srBadFile };

    TCompletionSound() = default;
    ~TCompletionSound(); // cuts a sound short and waits for its thread
    TCompletionSound(const TCompletionSound&) = delete;
    TCompletionSound& operator=(const TCompletionSound&) = delete;

    // Starts playing the file and returns at once (a sound still playing is cut short first).
    void Play(const std::string& fileName);
    // Waits until the sound has ended; the way it ended.
    TResult Wait();
    TResult Result() const { return result_; }

private:
    void Run(std::string fileName);

    std::mutex lock_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<TResult> result_{srNone};
};

} // namespace app
