/*
 * Plays a wave file on a background thread through SDL functions bound at run time from the shared
 * library. SDLAudio loads and binds them once per process. Play joins any earlier thread, checks
 * the file and starts Run, which stores its outcome in result_. Wait joins under the same lock,
 * and stop_ lets Play or the destructor end a sound early.
 */
#include "app/CompletionSound.h"

#include "runtime/DynamicLibrary.h"

#include <SDL.h>

#include <chrono>
#include <filesystem>
#include <memory>

namespace app {

namespace {

// The SDL entry points the sound needs, bound once per process from the library loaded by name.
struct TSDLAudio {
    decltype(&SDL_InitSubSystem) InitSubSystem = nullptr;
    decltype(&SDL_QuitSubSystem) QuitSubSystem = nullptr;
    decltype(&SDL_RWFromFile) RWFromFile = nullptr;
    decltype(&SDL_LoadWAV_RW) LoadWAV_RW = nullptr;
    decltype(&SDL_FreeWAV) FreeWAV = nullptr;
    decltype(&SDL_OpenAudioDevice) OpenAudioDevice = nullptr;
    decltype(&SDL_QueueAudio) QueueAudio = nullptr;
    decltype(&SDL_GetQueuedAudioSize) GetQueuedAudioSize = nullptr;
    decltype(&SDL_PauseAudioDevice) PauseAudioDevice = nullptr;
    decltype(&SDL_CloseAudioDevice) CloseAudioDevice = nullptr;
    decltype(&SDL_TLSCleanup) TLSCleanup = nullptr; // SDL 2.0.16 and later
    bool Bound = false;
};

constexpr const char* SDLFileName = "libSDL2-2.0.so.0";

const TSDLAudio& SDLAudio() {
    // A function-local static is initialised once, and concurrent first callers wait for that
    // single run of the lambda.
    static const TSDLAudio sdl = [] {
        TSDLAudio s;
        std::string error;
        void* handle = LoadLibraryFromFolder("", SDLFileName, error);
        if (!handle) return s; // stays loaded for the life of the process once found
        try {
            BindFunction(SDLFileName, handle, "SDL_InitSubSystem", false, s.InitSubSystem);
            BindFunction(SDLFileName, handle, "SDL_QuitSubSystem", false, s.QuitSubSystem);
            BindFunction(SDLFileName, handle, "SDL_RWFromFile", false, s.RWFromFile);
            BindFunction(SDLFileName, handle, "SDL_LoadWAV_RW", false, s.LoadWAV_RW);
            BindFunction(SDLFileName, handle, "SDL_FreeWAV", false, s.FreeWAV);
            BindFunction(SDLFileName, handle, "SDL_OpenAudioDevice", false, s.OpenAudioDevice);
            BindFunction(SDLFileName, handle, "SDL_QueueAudio", false, s.QueueAudio);
            BindFunction(SDLFileName, handle, "SDL_GetQueuedAudioSize", false, s.GetQueuedAudioSize);
            BindFunction(SDLFileName, handle, "SDL_PauseAudioDevice", false, s.PauseAudioDevice);
            BindFunction(SDLFileName, handle, "SDL_CloseAudioDevice", false, s.CloseAudioDevice);
            // Bound with a different flag from the others; the thread started in Play checks this
            // pointer for null before calling it.
            BindFunction(SDLFileName, handle, "SDL_TLSCleanup", true, s.TLSCleanup);
            s.Bound = true;
        } catch (const ELoaderError&) {
            // Any failed binding discards the partial set, leaving Bound false and every pointer
            // null.
            s = TSDLAudio{};
        }
        return s;
    }();
    return sdl;
}

} // namespace

// Setting stop_ ends Run's wait loop within about 20 ms; Run never takes lock_, so holding it
// while joining cannot deadlock.
TCompletionSound::~TCompletionSound() {
    std::lock_guard guard(lock_);
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

void TCompletionSound::Play(const std::string& fileName) {
    std::lock_guard guard(lock_);
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    stop_ = false;
    std::error_code ec;
    // The error_code overload reports a missing or unreadable path as false instead of throwing,
    // and no thread is started then.
    if (!std::filesystem::is_regular_file(fileName, ec)) {
        result_ = srNoFile;
        return;
    }
    result_ = srPlaying;
    thread_ = std::thread([this, fileName] {
        Run(fileName);
        // SDL keeps per-thread data (the text of its last error, left by a device that would not
        // open) until the thread frees it.
        if (const TSDLAudio& sdl = SDLAudio(); sdl.TLSCleanup) sdl.TLSCleanup();
    });
}

TCompletionSound::TResult TCompletionSound::Wait() {
    std::lock_guard guard(lock_);
    if (thread_.joinable()) thread_.join();
    return result_;
}

void TCompletionSound::Run(std::string fileName) {
    const TSDLAudio& sdl = SDLAudio();
    if (!sdl.Bound) {
        result_ = srNoSDL;
        return;
    }
    if (sdl.InitSubSystem(SDL_INIT_AUDIO) != 0) {
        result_ = srNoDevice;
        return;
    }
    // Paired with the successful InitSubSystem; wave is declared later, so the samples are freed
    // before the audio subsystem quits.
    const auto quit = std::unique_ptr<const TSDLAudio, void (*)(const TSDLAudio*)>(
        &sdl, [](const TSDLAudio* s) { s->QuitSubSystem(SDL_INIT_AUDIO); });

    SDL_AudioSpec spec{};
    Uint8* samples = nullptr;
    Uint32 length = 0;
    // With freesrc set to 1, SDL closes the file stream itself, and a null stream from RWFromFile
    // also ends as a load failure.
    if (!sdl.LoadWAV_RW(sdl.RWFromFile(fileName.c_str(), "rb"), 1, &spec, &samples, &length)) {
        result_ = srBadFile;
        return;
    }
    const auto wave = std::unique_ptr<Uint8, void (*)(Uint8*)>(samples, sdl.FreeWAV);
    // The device takes the file's own format; SDL converts where the hardware differs.
    spec.callback = nullptr;
    const SDL_AudioDeviceID device = sdl.OpenAudioDevice(nullptr, 0, &spec, nullptr, 0);
    if (device == 0) {
        result_ = srNoDevice;
        return;
    }
    sdl.QueueAudio(device, samples, length);
    sdl.PauseAudioDevice(device, 0);
    // Example: 44100 Hz, 2 channels and 16-bit samples give 44100*2*16/8 = 176400 bytes a second,
    // so a 352800-byte file gets 2000 ms plus the 2000 ms margin.
    const int bytesPerSecond = spec.freq * spec.channels * SDL_AUDIO_BITSIZE(spec.format) / 8;
    const auto limit =
        std::chrono::steady_clock::now() +
        std::chrono::milliseconds(bytesPerSecond > 0 ? 1000LL * length / bytesPerSecond + 2000 : 2000);
    // Polls every 20 ms until asked to stop, the queue is empty or the deadline passes, so a
    // stalled device cannot hold the thread.
    while (!stop_ && sdl.GetQueuedAudioSize(device) > 0 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    sdl.CloseAudioDevice(device);
    result_ = srPlayed;
}

} // namespace app
