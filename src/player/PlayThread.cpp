// SDL inside the host window and the play thread, which runs SDL's event loop: every SDL video call
// of a playback happens on that thread, one event at a time under the player lock.

#include "player/FFPlay.h"
#include "player/PlayerInternal.h"
#include "runtime/DynamicLibrary.h"
#include "runtime/Threads.h"

#include <cstdlib>
#include <optional>

// After every Qt header: the X11 headers define names that Qt's headers use.
#include <SDL2/SDL_syswm.h>

using namespace player;

namespace {

// SDL_Init and SDL_Quit act on the whole process (SDL_Quit also ends the audio): one at a time.
std::mutex& SDLProcessLock() {
    static std::mutex lock;
    return lock;
}

// The value of an environment variable when the program started (before the player wrote it).
std::optional<std::string> StartupEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

// Writes a driver variable: a value the user set before the program started wins; the default
// choice leaves SDL its own order.
void SetDriverVariable(const char* name, const std::optional<std::string>& user, const char* choice) {
    if (user)
        setenv(name, user->c_str(), 1);
    else if (choice)
        setenv(name, choice, 1);
    else
        unsetenv(name);
}

const char* AudioDriverName(TAudioDriver driver) {
    switch (driver) {
    case adDirectSound:
        return "pulseaudio,pipewire,alsa";
    case adWaveOut:
        return "alsa";
    default:
        return nullptr;
    }
}

const char* VideoDriverName(TVideoDriver driver) {
    return driver == vdDefault ? nullptr : "x11";
}

// SDL selects no events on a foreign window, so it would never learn of the host window's new size
// or of its exposure: select them on SDL's own X connection.
void SelectHostWindowEvents(void* display, unsigned long window) {
    using TXSelectInput = int (*)(void*, unsigned long, long);
    using TXFlush = int (*)(void*);
    static TXSelectInput selectInput = nullptr;
    static TXFlush flush = nullptr;
    if (!selectInput) {
        std::string error;
        void* x11 = LoadLibraryFromFolder("", "libX11.so.6", error);
        if (!x11) return;
        selectInput = reinterpret_cast<TXSelectInput>(
            ResolveSymbol("libX11.so.6", x11, "XSelectInput", true, "%s@%s %s"));
        flush = reinterpret_cast<TXFlush>(ResolveSymbol("libX11.so.6", x11, "XFlush", true, "%s@%s %s"));
    }
    if (!selectInput || !flush) return;
    selectInput(display, window, StructureNotifyMask | ExposureMask);
    flush(display);
}

} // namespace

bool TCustomPlayer::StartPlayThread(uintptr_t handle) {
    {
        std::lock_guard guard(startLock_);
        startResult_ = 0;
        startGo_ = 0;
        startError_.clear();
    }
    playThreadIdle_.Reset();
    playThread_ = std::thread(&TCustomPlayer::PlayThreadRun, this, handle);
    std::unique_lock guard(startLock_);
    while (startResult_ == 0) {
        startCond_.wait_for(guard, std::chrono::milliseconds(10));
        if (IsMainThread()) {
            guard.unlock();
            ProcessPendingMessages();
            guard.lock();
        }
    }
    return startResult_ == 1;
}

void TCustomPlayer::PlayThreadRun(uintptr_t handle) {
    TThreadCount count(runningThreads_);
    std::string error;
    const bool started = SDLStartup(handle, error);
    int go = 0;
    {
        std::unique_lock guard(startLock_);
        startResult_ = started ? 1 : -1;
        startError_ = error;
        startCond_.notify_all();
        if (started) {
            startCond_.wait(guard, [this] { return startGo_ != 0; });
            go = startGo_;
        }
    }
    if (go == 1) {
        SetState(psPlay);
        try {
            EventLoop();
        } catch (const std::exception& e) {
            LogMessage(this, llFatal, std::string("PlayThread Exception: ") + e.what());
            std::lock_guard lock(playerLock_);
            Teardown();
        }
    }
    if (started) SDLShutdown();
    if (go == 1) SetState(psStop);
    playThreadIdle_.Set();
}

bool TCustomPlayer::SDLStartup(uintptr_t handle, std::string& error) {
    static const auto userAudioDriver = StartupEnvironment("SDL_AUDIODRIVER");
    static const auto userVideoDriver = StartupEnvironment("SDL_VIDEODRIVER");
    std::lock_guard guard(SDLProcessLock());
    SetDriverVariable("SDL_AUDIODRIVER", userAudioDriver, AudioDriverName(audioDriver_));
    SetDriverVariable("SDL_VIDEODRIVER", userVideoDriver, VideoDriverName(videoDriver_));
    // Plain X11 drawing (no OpenGL), and no signal handlers: SIGTERM must still end the program.
    sdl_.SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    sdl_.SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    sdl_.SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    auto failed = [&](const std::string& text) {
        error = text;
        if (renderer_) sdl_.SDL_DestroyRenderer(renderer_);
        if (window_) sdl_.SDL_DestroyWindow(window_);
        renderer_ = nullptr;
        window_ = nullptr;
        sdl_.SDL_Quit();
        return false;
    };
    if (sdl_.SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS) != 0) {
        error = StrFormat("Could not initialize SDL with ScreenHandle(%u): %s", static_cast<unsigned>(handle),
                          sdl_.SDL_GetError());
        sdl_.SDL_Quit();
        return false;
    }
    // Without a sound device the pictures still play (on the video clock).
    if (!disableAudio_ && sdl_.SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        LogMessage(this, llWarning, StrFormat("no audio output: %s", sdl_.SDL_GetError()));
    if (const char* name = sdl_.SDL_GetCurrentAudioDriver())
        FF.av_log(nullptr, AV_LOG_DEBUG, "using audio driver: %s\n", name);
    if (const char* name = sdl_.SDL_GetCurrentVideoDriver())
        FF.av_log(nullptr, AV_LOG_DEBUG, "using video driver: %s\n", name);
    SDL_DisplayMode mode{};
    if (!disableDisplay_ && sdl_.SDL_GetDesktopDisplayMode(0, &mode) != 0)
        return failed("SDL_GetVideoInfo() failed");
    userEventBase_ = sdl_.SDL_RegisterEvents(4);
    if (userEventBase_ == static_cast<uint32_t>(-1)) return failed(StrFormat("SDL: %s", sdl_.SDL_GetError()));
    sdl_.SDL_EventState(SDL_MOUSEMOTION, SDL_IGNORE);
    sdl_.SDL_EventState(SDL_SYSWMEVENT, SDL_IGNORE);
    if (handle) {
        window_ = sdl_.SDL_CreateWindowFrom(reinterpret_cast<const void*>(handle));
        if (!window_)
            return failed(StrFormat("Could not initialize SDL with ScreenHandle(%u): %s",
                                    static_cast<unsigned>(handle), sdl_.SDL_GetError()));
        sdl_.SDL_GetWindowSize(window_, &hostWidth_, &hostHeight_);
        // An invalid handle gives a "window" of absurd size: X errors on SDL's connection are silent.
        if (hostWidth_ <= 0 || hostHeight_ <= 0 || hostWidth_ > 32767 || hostHeight_ > 32767)
            return failed(StrFormat("Could not initialize SDL with ScreenHandle(%u): %s",
                                    static_cast<unsigned>(handle), "not a usable window"));
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (sdl_.SDL_GetWindowWMInfo(window_, &info) && info.subsystem == SDL_SYSWM_X11)
            SelectHostWindowEvents(info.info.x11.display, info.info.x11.window);
    } else {
        window_ = sdl_.SDL_CreateWindow("VEZazizu", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 640,
                                        480, disableDisplay_ ? SDL_WINDOW_HIDDEN : SDL_WINDOW_RESIZABLE);
        if (!window_) return failed(StrFormat("SDL: could not create a window: %s", sdl_.SDL_GetError()));
        hostWidth_ = 640;
        hostHeight_ = 480;
    }
    windowId_ = sdl_.SDL_GetWindowID(window_);
    std::lock_guard events(sdlEventLock_);
    sdlEventsUp_ = true;
    return true;
}

void TCustomPlayer::SDLShutdown() {
    if (texture_) sdl_.SDL_DestroyTexture(texture_);
    if (renderer_) sdl_.SDL_DestroyRenderer(renderer_);
    if (window_) sdl_.SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    textureWidth_ = textureHeight_ = 0;
    shownSomething_ = false;
    {
        std::lock_guard events(sdlEventLock_);
        sdlEventsUp_ = false;
    }
    {
        std::lock_guard guard(SDLProcessLock());
        if (sdl_.SDL_Quit) sdl_.SDL_Quit();
    }
    ClearPlaybackFields();
}

void TCustomPlayer::PushPlayerEvent(int offset, TVideoState* vs) {
    SDL_Event event{};
    event.user.data1 = vs;
    std::lock_guard guard(sdlEventLock_);
    if (!sdlEventsUp_ || userEventBase_ == 0) return;
    event.type = userEventBase_ + offset;
    sdl_.SDL_PushEvent(&event);
}

// SDL's queue takes an event without blocking; none is pushed once SDL is shut down.
void TCustomPlayer::PushSDLEvent(SDL_Event& event) {
    std::lock_guard guard(sdlEventLock_);
    if (sdlEventsUp_) sdl_.SDL_PushEvent(&event);
}

void TCustomPlayer::EventLoop() {
    for (;;) {
        SDL_Event event;
        if (!sdl_.SDL_WaitEventTimeout(&event, 5)) continue;
        std::lock_guard lock(playerLock_);
        if (!State()) return;
        if (!HandleEvent(event)) return;
    }
}

// False when the playback has been torn down.
bool TCustomPlayer::HandleEvent(const SDL_Event& event) {
    auto vs = State();
    if (event.type == userEventBase_ + evQuit) {
        Teardown();
        return false;
    }
    if (event.type == SDL_WINDOWEVENT) {
        switch (event.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
            screenWidth_ = event.window.data1;
            screenHeight_ = event.window.data2;
            VideoOpen(*vs, false);
            vs->Width = event.window.data1;
            vs->Height = event.window.data2;
            if (vs->Paused)
                VideoRefresh(*vs, false);
            else
                VideoDisplay(*vs);
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            if (vs->Paused)
                VideoRefresh(*vs, false);
            else
                VideoDisplay(*vs);
            break;
        default:
            break;
        }
    } else if (event.type == userEventBase_ + evAllocate) {
        VideoOpen(*vs, false);
        AllocPicture(*vs);
    } else if (event.type == userEventBase_ + evRefresh) {
        VideoRefresh(*vs, true);
        vs->RefreshPending = 0;
    } else if (event.type == userEventBase_ + evRelayout) {
        VideoDisplay(*vs); // the next pictures come scaled for the new layout
    }
    // SDL_QUIT is ignored: with signal handlers off it only comes from a close request to the host
    // window, which never ends the playback.
    return State() != nullptr;
}

// Closes the playback and frees its state; called with the player lock held (by the event loop, or
// by Stop when the loop does not answer). SDL itself is shut down by the play thread.
void TCustomPlayer::Teardown() {
    auto vs = State();
    if (!vs) return;
    RunInMainThread([this] { decoder_.SetFormatContext(nullptr); });
    StreamClose(*vs);
    std::lock_guard guard(stateLock_);
    vs_.reset();
}
