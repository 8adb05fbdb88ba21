#pragma once

// The preview player: plays a media input (a DVD title's "opendvd:" address in this program) inside
// a window of the application, with SDL 2 for pictures and sound. Operations run on the main
// thread; the player reports the opened file, its states and its position through events.
//
// Threads of a playback: the play thread (SDL's event loop; every SDL video call), the event thread
// (delivers position and state events), the read thread, the refresh thread, the video and
// subtitle decoding threads, and SDL's audio thread.

#include "mediainfo/FFDecode.h"
#include "mediainfo/FFUtils.h"
#include "player/PlayerTypes.h"
#include "player/VideoState.h"
#include "player/libsdl.h"
#include "runtime/FFBaseComponent.h"

#include <QPointer>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class TPreviewPanel;

class TCustomPlayer : public TFFBaseComponent {
public:
    // The hook events carry the player's own parameters (the encoder has events of the same names).
    using TVideoHookEvent =
        std::function<void(TCustomPlayer* Sender, QImage& ABitmap, int64_t APTS, bool& AUpdate)>;
    using TAudioHookEvent = std::function<void(TCustomPlayer* Sender, int64_t APTS, uint8_t* ASample,
                                               int32_t ASize, int32_t ASampleRate, int32_t AChannels)>;
    using TBeforeFindStreamInfoEvent =
        std::function<void(TCustomPlayer* Sender, AVFormatContext* AFormatContext)>;
    TCustomPlayer();
    ~TCustomPlayer() override;
    TCustomPlayer(const TCustomPlayer&) = delete;
    TCustomPlayer& operator=(const TCustomPlayer&) = delete;

    // --- Library loading (main thread, before any playback) ---
    bool LoadAVLib(const std::string& folder, bool alsoSDL);
    bool AVLibLoaded() const;
    bool LoadSDLLib(const std::string& folder, const std::string& libraryName = SDLLibraryName);
    bool SDLLoaded() const;

    // --- Playback (main thread) ---
    // screenHandle: the native window to draw into (0: a window of SDL's own).
    bool Open(const std::string& fileName, uintptr_t screenHandle, bool startPaused);
    void Stop(bool wait);
    void Pause();
    void TogglePause();
    void Seek(TSeekFlags flags, bool wait, int64_t position);
    // A snapshot of the picture at the picture queue's read position (24 bits), owned by the player
    // and valid until the next call; pts in microseconds from the start (-1 without video).
    QImage& CurrentFrame();
    QImage& CurrentFrame(int64_t& pts);
    // The host window moved or needs painting: the current picture is drawn again.
    void UpdateScreenPosition();
    bool Playing() const { return State() != nullptr; }
    bool Paused() const;

    // --- Properties ---
    float AspectRatio() const { return aspectRatio_; }
    void SetAspectRatio(float value);
    TAudioDriver AudioDriver() const { return audioDriver_; }
    void SetAudioDriver(TAudioDriver value) { audioDriver_ = value; }
    TAudioVolume AudioVolume() const { return audioVolume_; }
    void SetAudioVolume(int value) { audioVolume_ = static_cast<TAudioVolume>(std::clamp(value, 0, 128)); }
    bool DisableAudio() const { return disableAudio_; }
    void SetDisableAudio(bool value) { disableAudio_ = value; }
    bool DisableVideo() const { return disableVideo_; }
    void SetDisableVideo(bool value) { disableVideo_ = value; }
    bool DisableDisplay() const { return disableDisplay_; }
    void SetDisableDisplay(bool value) { disableDisplay_ = value; }
    bool Mute() const { return mute_; }
    void SetMute(bool value) { mute_ = value; }
    int32_t FrameWidth() const { return frameWidth_; }
    void SetFrameWidth(int32_t value) { frameWidth_ = value; }
    int32_t FrameHeight() const { return frameHeight_; }
    void SetFrameHeight(int32_t value) { frameHeight_ = value; }
    int32_t ScreenWidth() const { return screenWidth_; }
    void SetScreenWidth(int32_t value) { screenWidth_ = value; }
    int32_t ScreenHeight() const { return screenHeight_; }
    void SetScreenHeight(int32_t value) { screenHeight_ = value; }
    bool TriggerEventInMainThread() const { return triggerEventInMainThread_; }
    void SetTriggerEventInMainThread(bool value) { triggerEventInMainThread_ = value; }
    TVideoDriver VideoDriver() const { return videoDriver_; }
    void SetVideoDriver(TVideoDriver value) { videoDriver_ = value; }
    bool VideoHook() const { return videoHook_; }
    void SetVideoHook(bool value) { videoHook_ = value; }
    // Hands every decoded audio buffer to OnAudioHook (off by default).
    bool AudioHook() const { return audioHook_; }
    void SetAudioHook(bool value) { audioHook_ = value; }
    const std::string& Version() const { return version_; }

    // --- Events ---
    TAudioHookEvent OnAudioHook;
    TBeforeFindStreamInfoEvent OnBeforeFindStreamInfo;
    TFileOpenEvent OnFileOpen;
    TPositionEvent OnPosition;
    TPlayStateEvent OnState;
    TVideoHookEvent OnVideoHook;

    // --- Public state ---
    const std::string& FileName() const { return fileName_; }
    const std::string& LastErrorMessage() const { return lastErrorMessage_; }
    TPlayState CurrentState() const { return currentState_; }
    TFFDecoder& Decoder() { return decoder_; }
    uintptr_t ScreenHandle() const { return screenHandle_; }
    const TSDLEntryPoints& SDL() const { return sdl_; }
    // Milliseconds a blocking open or read may take before it is abandoned.
    int32_t Timeout() const { return timeout_; }
    void SetTimeout(int32_t milliseconds) { timeout_ = milliseconds; }

    // --- Observation of a running playback (for diagnostics and tests) ---
    struct TQueueFigures {
        int AudioPackets = 0, AudioBytes = 0;
        int VideoPackets = 0, VideoBytes = 0;
        int SubtitlePackets = 0, SubtitleBytes = 0;
        // The first queued video packet's time, microseconds from the start (AV_NOPTS_VALUE: none).
        int64_t VideoFirstPts = AV_NOPTS_VALUE;
    };
    bool QueueFigures(TQueueFigures& figures) const;
    // Clocks in seconds (false without a playback).
    bool Clocks(double& videoClock, double& audioClock, double& masterClock) const;
    // The current reading position (microseconds from the start), -1 when unknown.
    int64_t CurrentPosition() const { return currentPosition_; }
    // Threads of the player that are running now (play, event, read, refresh, decoding).
    int RunningThreads() const { return runningThreads_; }
    // The difference between each shown picture's time and the audio clock when it was shown
    // (seconds), over the pictures since the last reset.
    struct TSyncFigures {
        int Pictures = 0;
        double Worst = 0;
        double Sum = 0;
    };
    TSyncFigures SyncFigures() const {
        std::lock_guard guard(syncLock_);
        return syncFigures_;
    }
    void ResetSyncFigures() {
        std::lock_guard guard(syncLock_);
        syncFigures_ = TSyncFigures();
    }
    // Pictures dropped because they were late, since the player was made.
    int DroppedPictures() const { return droppedPictures_; }

    // The user event base of the player's four SDL events (allocate, refresh, quit, re-layout).
    uint32_t UserEventBase() const { return userEventBase_; }

protected:
    // Sets CurrentState and posts a state event.
    void SetState(TPlayState state);

private:
    friend struct TPlaybackAccess;

    // Player events for the event thread.
    struct TPlayerEvent {
        int32_t Kind = 0; // 0 none, 1 position, 2 state (the thread ends after psStop)
        int32_t State = 0;
        int64_t Position = 0;
    };

    std::shared_ptr<TVideoState> State() const;
    void Fail(const std::string& message);
    void ClearPlaybackFields();
    void FillScreenSizeFromHost();

    // Event ring and delivery (PlayerEvents.cpp).
    void PostEvent(const TPlayerEvent& event);
    bool TakeEvent(TPlayerEvent& event);
    void StartEventThread();
    void StopEventThread();
    void EventThreadRun();
    void Deliver(const std::function<void()>& call);

    // Pause, seek (FFPlay.cpp).
    void StreamTogglePause(TVideoState& vs);
    void StreamSeek(TVideoState& vs, int64_t target, int64_t relative, int flags, bool wait);
    void WaitEventSliced(TManualResetEvent& event);

    // SDL and the play thread (PlayThread.cpp).
    bool StartPlayThread(uintptr_t handle);
    void PlayThreadRun(uintptr_t handle);
    bool SDLStartup(uintptr_t handle, std::string& error);
    void SDLShutdown();
    void EventLoop();
    bool HandleEvent(const SDL_Event& event);
    void PushPlayerEvent(int offset, TVideoState* vs);
    void PushSDLEvent(SDL_Event& event);
    void Teardown();
    void WaitForPlaybackEnd();
    void JoinPlayThread();
    void HostActive(bool active);

    // Opening and closing a playback, the read thread (ReadThread.cpp).
    bool StreamOpen(const std::string& fileName, bool startPaused);
    void StreamClose(TVideoState& vs);
    void ReadThreadRun(TVideoState* vs);
    bool ReadThreadOpen(TVideoState& vs, AVFormatContext*& ic);
    void ReadLoop(TVideoState& vs);
    void ReadSeek(TVideoState& vs, bool& eof);
    void ReadThreadClose(TVideoState& vs, AVFormatContext*& ic);
    int StreamComponentOpen(TVideoState& vs, int index);
    void StreamComponentClose(TVideoState& vs, int index);
    int OpenAudioDevice(TVideoState& vs);
    static bool TimeoutHandler(void* sender);
    void ArmTimeout();
    static bool AbortHandler(void* sender);

    // Video decoding, refresh and display (VideoThread.cpp, Display.cpp).
    void VideoThreadRun(TVideoState* vs);
    void VideoFlushed(TVideoState& vs);
    void PictureQueued(TVideoState& vs);
    void SubtitleThreadRun(TVideoState* vs);
    void RefreshThreadRun(TVideoState* vs);
    int QueuePicture(TVideoState& vs, AVFrame* frame, double pts, int64_t pos, double aspect);
    void DrawSubtitle(TVideoState& vs, AVFrame* frame, double pts);
    void RunVideoHook(TVideoState& vs, TVideoPicture& picture, double pts);
    double ComputeTargetDelay(TVideoState& vs, double framePts);
    void VideoRefresh(TVideoState& vs, bool advance);
    void VideoDisplay(TVideoState& vs);
    void ShowPicture(TVideoState& vs, TVideoPicture* picture);
    int VideoOpen(TVideoState& vs, bool force);
    void AllocPicture(TVideoState& vs);
    void ReportPosition(TVideoState& vs);
    void ResumeClocks(TVideoState& vs);

    // Audio output (AudioOutput.cpp).
    static void AudioCallback(void* opaque, Uint8* stream, int len);
    void FillAudio(TVideoState& vs, Uint8* stream, int len);
    int AudioDecodeFrame(TVideoState& vs, double& pts);
    int ConvertAudio(TVideoState& vs, AVFrame* frame);
    void DrawWaveform(TVideoState& vs);
    static int WaveformStart(TVideoState& vs, int channels, int width);

public:
    // Clocks (seconds), also used by tests through Clocks().
    static double VideoClockOf(const TVideoState& vs);
    static double AudioClockOf(const TVideoState& vs);
    static double MasterClockOf(const TVideoState& vs);

private:
    // Properties.
    std::atomic<float> aspectRatio_{0}; // read by the video thread while it scales
    TAudioDriver audioDriver_ = adDefault;
    std::atomic<TAudioVolume> audioVolume_{MaxAudioVolume};
    bool disableAudio_ = false;
    bool disableVideo_ = false;
    bool disableDisplay_ = false;
    std::atomic<bool> mute_{false};
    int32_t frameWidth_ = 0;
    int32_t frameHeight_ = 0;
    // The window's size: set by the owner, the host at Open and the play thread; read by the video thread.
    std::atomic<int32_t> screenWidth_{0};
    std::atomic<int32_t> screenHeight_{0};
    bool triggerEventInMainThread_ = true;
    TVideoDriver videoDriver_ = vdDefault;
    bool videoHook_ = false;
    bool audioHook_ = false;
    const std::string version_ = "3.0";
    int32_t timeout_ = 10000;

    // Fixed playback settings.
    static constexpr int ScalingFlags = SWS_BICUBIC;
    static constexpr int DecoderThreads = 1;

    std::string fileName_;
    std::string lastErrorMessage_;
    std::atomic<TPlayState> currentState_{psStop};
    TFFDecoder decoder_;
    TSDLLoader sdlLoader_;
    TSDLEntryPoints sdl_;
    uintptr_t screenHandle_ = 0;
    QPointer<TPreviewPanel> hostPanel_;

    // The playback and its locks.
    mutable std::mutex stateLock_; // guards vs_
    std::shared_ptr<TVideoState> vs_;
    std::mutex playerLock_; // held by the event loop while it handles one event
    TManualResetEvent seekDone_{true};
    TManualResetEvent pictureDelivered_{true};
    TManualResetEvent playThreadIdle_{true};
    std::atomic<bool> seeking_{false};

    // The play thread and its start-up hand-shake.
    std::thread playThread_;
    std::mutex startLock_;
    std::condition_variable startCond_;
    int startResult_ = 0; // 0 pending, 1 SDL up, -1 failed
    int startGo_ = 0;     // 0 pending, 1 run the loop, -1 shut down
    std::string startError_;
    int hostWidth_ = 0, hostHeight_ = 0;
    uint32_t userEventBase_ = 0;
    uint32_t windowId_ = 0;
    // Events are pushed from every thread, but only while SDL is up: the play thread's SDL_Quit frees
    // the event queue. Guards sdlEventsUp_.
    std::mutex sdlEventLock_;
    bool sdlEventsUp_ = false;
    bool hostedWindow_ = false;

    // SDL objects, touched only on the play thread.
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int textureWidth_ = 0, textureHeight_ = 0;
    double shownAspect_ = 0;
    bool shownSomething_ = false;

    // Position reports.
    std::atomic<int64_t> currentPosition_{-1};
    std::atomic<int64_t> lastReportedPosition_{AV_NOPTS_VALUE};

    // Time-out of the read thread's blocking calls.
    std::atomic<int64_t> timeoutStart_{TimeoutNotArmed};
    std::atomic<bool> timeoutLogged_{false};
    std::mutex openingLock_;
    TVideoState* openingState_ = nullptr;

    // Event ring.
    std::mutex ringLock_;
    std::array<TPlayerEvent, 10> ring_{};
    int ringRead_ = 0, ringWrite_ = 0;
    TManualResetEvent ringNotEmpty_{false};
    std::thread eventThread_;
    std::atomic<bool> eventThreadTerminated_{false};
    std::atomic<bool> runningEventThread_{false};
    TPlayState deliveredState_ = psStop;
    int64_t deliveredPosition_ = 0;

    std::atomic<int> runningThreads_{0};
    std::atomic<int> droppedPictures_{0};
    mutable std::mutex syncLock_;
    TSyncFigures syncFigures_;
    bool opening_ = false; // Open is waiting for SDL or the input

    // Converters of snapshots and of the video hook.
    TFormatConverter snapshotConverter_;
    QImage snapshot_; // the last CurrentFrame
    TFormatConverter hookConverter_;
};

class TVEZazizu : public TCustomPlayer {
public:
    TVEZazizu() = default;
};
