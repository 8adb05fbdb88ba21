/*
 * Public control of one player. Libraries are loaded first. Open stops any earlier playback,
 * starts the play thread and the stream, reports the file through OnFileOpen, and then releases
 * the play thread through startGo_ and startCond_. Stop, pause and seek set fields of the shared
 * TVideoState or push events, then wait on events in short slices, pumping messages when on the
 * main thread. All callers reach the state through State(), whose shared pointer keeps it alive
 * while in use even if playback ends.
 */
#include "player/FFPlay.h"

#include "player/PlayerInternal.h"
#include "player/PreviewPanel.h"
#include "runtime/Threads.h"
#include "ui/BitmapImage.h"

#include <QWidget>

#include <cmath>
#include <thread>

using namespace player;

TCustomPlayer::TCustomPlayer() {
    snapshotConverter_.SetBitsPixel(24);
    hookConverter_.SetBitsPixel(24);
}

// The callbacks are cleared first so that none of them fire while Stop and the thread shutdown
// run.
TCustomPlayer::~TCustomPlayer() {
    OnPosition = nullptr;
    OnState = nullptr;
    OnAudioHook = nullptr;
    OnVideoHook = nullptr;
    Stop(true);
    StopEventThread();
    if (playThread_.joinable()) playThread_.join();
    decoder_.SetFormatContext(nullptr);
}

// --- Library loading ---

bool TCustomPlayer::LoadAVLib(const std::string& folder, bool alsoSDL) {
    SetLibraryFolder(folder);
    // On failure the loader's error is kept in lastErrorMessage_; SDL is loaded only when alsoSDL
    // is set.
    if (!LoadMediaLibraries(PlayerLibraries)) {
        lastErrorMessage_ = LoaderLastError();
        return false;
    }
    return alsoSDL ? LoadSDLLib(folder, SDLLibraryName) : true;
}

bool TCustomPlayer::AVLibLoaded() const {
    return MediaLibrariesLoaded(PlayerLibraries);
}

bool TCustomPlayer::LoadSDLLib(const std::string& folder, const std::string& libraryName) {
    if (sdlLoader_.Load(folder, libraryName)) {
        sdl_ = sdlLoader_.Entries();
        return true;
    }
    // After a failed load the entry points are reset, so no pointers from an earlier load remain.
    sdl_ = TSDLEntryPoints();
    lastErrorMessage_ = sdlLoader_.LastErrorMessage();
    return false;
}

bool TCustomPlayer::SDLLoaded() const {
    return sdlLoader_.Loaded();
}

// --- Playback ---

std::shared_ptr<TVideoState> TCustomPlayer::State() const {
    std::lock_guard guard(stateLock_);
    return vs_;
}

bool TCustomPlayer::Paused() const {
    auto vs = State();
    return vs && vs->Paused != 0;
}

void TCustomPlayer::Fail(const std::string& message) {
    LogMessage(this, llError, message);
    lastErrorMessage_ = message;
}

bool TCustomPlayer::Open(const std::string& fileName, uintptr_t screenHandle, bool startPaused) {
    if (!AVLibLoaded()) {
        Fail("libav not loaded.");
        return false;
    }
    if (!SDLLoaded()) {
        Fail("sdl not loaded.");
        return false;
    }
    // Any earlier playback is stopped and joined before the new one starts.
    Stop(true);
    timeoutStart_ = TimeoutNotArmed;
    if (disableDisplay_) disableVideo_ = true;
    lastErrorMessage_.clear();
    opening_ = true;
    // The host panel is found from the window handle; it is null when the handle is 0 or names no
    // TPreviewPanel.
    hostPanel_ =
        screenHandle ? qobject_cast<TPreviewPanel*>(QWidget::find(static_cast<WId>(screenHandle))) : nullptr;
    HostActive(true);
    if (!StartPlayThread(screenHandle)) {
        Fail(startError_);
        JoinPlayThread();
        HostActive(false);
        opening_ = false;
        return false;
    }
    // On failure startGo_ becomes -1 under startLock_, and startCond_ is notified before the
    // thread is joined.
    if (!StreamOpen(fileName, startPaused)) {
        {
            std::lock_guard guard(startLock_);
            startGo_ = -1;
        }
        startCond_.notify_all();
        JoinPlayThread();
        HostActive(false);
        opening_ = false;
        return false;
    }
    auto vs = State();
    fileName_ = fileName;
    screenHandle_ = screenHandle;
    decoder_.SetFormatContext(vs->Ic);
    // An image sequence reports duration 0, and a negative duration is clamped to 0. Width and
    // height stay -1 without a sized video decoder.
    const int64_t duration = vs->ImageSequence ? 0 : std::max<int64_t>(vs->Duration, 0);
    int32_t frameWidth = -1, frameHeight = -1;
    if (vs->VideoDec && vs->VideoDec->width > 0) {
        frameWidth = vs->VideoDec->width;
        frameHeight = vs->VideoDec->height;
    }
    if (OnFileOpen) {
        int32_t width = screenWidth_, height = screenHeight_;
        // Width and height are passed by reference, so the handler can choose the screen size,
        // which is written back.
        Deliver([&] { OnFileOpen(this, duration, frameWidth, frameHeight, width, height); });
        screenWidth_ = width;
        screenHeight_ = height;
    }
    if (screenHandle && (screenWidth_ == 0 || screenHeight_ == 0)) FillScreenSizeFromHost();
    StartEventThread();
    {
        std::lock_guard guard(startLock_);
        // startGo_ becomes 1 only after the sizes are settled and the event thread runs.
        startGo_ = 1;
    }
    startCond_.notify_all();
    opening_ = false;
    return true;
}

void TCustomPlayer::FillScreenSizeFromHost() {
    int32_t width = hostWidth_, height = hostHeight_;
    // Device pixels: for example, 800×600 at ratio 1.5 gives 1200×900. When the handle no longer
    // finds a widget, hostWidth_ and hostHeight_ are used.
    if (QWidget* host = QWidget::find(static_cast<WId>(screenHandle_))) {
        const qreal ratio = host->devicePixelRatioF();
        width = static_cast<int32_t>(std::lround(host->width() * ratio));
        height = static_cast<int32_t>(std::lround(host->height() * ratio));
    }
    screenWidth_ = width;
    screenHeight_ = height;
}

void TCustomPlayer::Stop(bool wait) {
    // With no state yet, an Open in progress is aborted through openingState_. The thread is
    // joined only when waiting and not inside Open.
    if (auto vs = State()) {
        if (vs->Paused) StreamTogglePause(*vs);
        PushPlayerEvent(evQuit, vs.get());
        if (wait) WaitForPlaybackEnd();
    } else {
        timeoutStart_ = 0;
        std::lock_guard guard(openingLock_);
        if (openingState_) openingState_->AbortRequest = 1;
    }
    if (wait && !opening_) {
        JoinPlayThread();
        StopEventThread();
        decoder_.SetFormatContext(nullptr);
        HostActive(false);
    }
}

namespace {
// Tries to take the lock for at most the given time. (A plain mutex polled, not a timed one: the
// timed lock's clock-based wait is a call ThreadSanitizer does not follow, so it would take every
// later unlock for the unlock of a mutex nobody holds.)
bool TryLockFor(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds timeout) {
    // Polls every millisecond, so a success may come up to about one sleep after the lock is
    // freed.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!lock.try_lock()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
} // namespace

void TCustomPlayer::WaitForPlaybackEnd() {
    // Waits in 100 ms slices. Each slice in which playerLock_ is taken resends evQuit: nine times,
    // then up to ten more while the thread is not inside a read. After that, or at once if it is
    // reading, the playback is torn down. Slices without the lock are not counted.
    int count = 1;
    for (;;) {
        if (playThreadIdle_.WaitFor(std::chrono::milliseconds(100))) return;
        if (IsMainThread()) ProcessPendingMessages();
        auto vs = State();
        if (!vs) return;
        std::unique_lock lock(playerLock_, std::defer_lock);
        if (!TryLockFor(lock, std::chrono::milliseconds(100))) continue;
        ++count;
        if (count <= 10 || (count <= 20 && !vs->InRead)) {
            PushPlayerEvent(evQuit, vs.get());
            continue;
        }
        LogMessage(this, llWarning, "the play thread does not answer; the playback is closed");
        Teardown();
        lock.unlock();
        PushPlayerEvent(evQuit, nullptr); // wakes the loop, which then shuts SDL down
        return;
    }
}

void TCustomPlayer::JoinPlayThread() {
    if (!playThread_.joinable()) return;
    // Messages are pumped while waiting so that a play thread that needs the main thread can still
    // finish.
    while (!playThreadIdle_.WaitFor(std::chrono::milliseconds(20)))
        if (IsMainThread()) ProcessPendingMessages();
    playThread_.join();
}

void TCustomPlayer::HostActive(bool active) {
    if (hostPanel_) hostPanel_->SetSDLActive(active, active ? this : nullptr);
}

void TCustomPlayer::Pause() {
    auto vs = State();
    if (!vs || vs->Paused) return;
    StreamTogglePause(*vs);
    if (vs->Paused) SetState(psPause);
}

void TCustomPlayer::TogglePause() {
    auto vs = State();
    if (!vs) return;
    StreamTogglePause(*vs);
    SetState(vs->Paused ? psPause : psResume);
}

void TCustomPlayer::StreamTogglePause(TVideoState& vs) {
    // A seek that does not finish within 250 ms has seekDone_ set here so its waiters are
    // released. State is checked again after each wait because playback may have ended meanwhile.
    if (!seekDone_.WaitFor(std::chrono::milliseconds(250))) seekDone_.Set();
    if (!State()) return;
    if (vs.Paused) {
        // The clocks are moved on past the paused time before Paused is cleared.
        ResumeClocks(vs);
        vs.Paused = 0;
        return;
    }
    // With video, pausing waits up to 250 ms for a picture to be delivered, then sets the event
    // itself.
    if (vs.VideoSt && !pictureDelivered_.WaitFor(std::chrono::milliseconds(250))) pictureDelivered_.Set();
    if (!State()) return;
    vs.Paused = 1;
}

void TCustomPlayer::Seek(TSeekFlags flags, bool wait, int64_t position) {
    auto vs = State();
    if (!vs) return;
    if (flags.Contains(sfByte)) {
        StreamSeek(*vs, position, 0, flags.LibraryFlags(), wait);
        return;
    }
    int64_t target = position;
    // Time seeks are clamped to the duration and shifted by the container's start. For example,
    // position 5,000,000 with start_time 1,000,000 gives 6,000,000. Byte seeks pass the position
    // unchanged.
    if (vs->Duration > 0) target = std::min(target, vs->Duration);
    if (vs->Ic && vs->Ic->start_time != AV_NOPTS_VALUE) target += vs->Ic->start_time;
    // Back to the start: the ranged seek refuses the bounds of relative value 1 and the plain seek
    // takes over; it must land on the key picture at or before the start, not the one after it.
    const int libraryFlags = flags.LibraryFlags() | (position <= 0 ? AVSEEK_FLAG_BACKWARD : 0);
    StreamSeek(*vs, target, position <= 0 ? 1 : 0, libraryFlags, wait);
}

void TCustomPlayer::StreamSeek(TVideoState& vs, int64_t target, int64_t relative, int flags, bool wait) {
    // A request still pending makes a new one be ignored. SeekRequest is set last, after the
    // target, the flags and the seekDone_ reset.
    if (vs.SeekRequest) return;
    seeking_ = true;
    vs.PausedAtSeek = vs.Paused.load();
    vs.SeekTarget = target;
    vs.SeekRelative = relative;
    vs.SeekFlags = flags;
    seekDone_.Reset();
    vs.SeekRequest = 1;
    if (!wait) return;
    // A waiting seek returns after the seek is done and, with video, after its picture is
    // delivered.
    WaitEventSliced(seekDone_);
    if (vs.VideoSt) WaitEventSliced(pictureDelivered_);
}

void TCustomPlayer::WaitEventSliced(TManualResetEvent& event) {
    while (!event.WaitFor(std::chrono::milliseconds(100))) {
        if (IsMainThread()) ProcessPendingMessages();
        // Waiting ends early once playback has gone.
        if (!State()) return;
    }
}

QImage& TCustomPlayer::CurrentFrame() {
    int64_t pts = 0;
    return CurrentFrame(pts);
}

QImage& TCustomPlayer::CurrentFrame(int64_t& pts) {
    TBitmap& bitmap = snapshotConverter_.Bitmap();
    pts = -1;
    const QImage::Format format = ui::ImageFormatOf(snapshotConverter_.BitmapFormat());
    auto vs = State();
    if (!vs || !vs->VideoSt || !vs->VideoDec) {
        snapshot_ = QImage(0, 0, format);
        return snapshot_;
    }
    int index;
    {
        std::lock_guard guard(vs->PictQMutex);
        // With pictures queued, the one at the read index is taken; otherwise the one before, last
        // shown. For example, an empty queue with read index 0 gives PictureQueueSize - 1.
        index =
            vs->PictQSize > 0 ? vs->PictQRIndex : (vs->PictQRIndex + PictureQueueSize - 1) % PictureQueueSize;
    }
    TVideoPicture& picture = vs->PictQ[index];
    std::lock_guard guard(picture.Lock);
    // A picture not yet allocated yields a black image of the decoder's size.
    if (!picture.Planes[0]) {
        snapshot_ = QImage(vs->VideoDec->width, vs->VideoDec->height, format);
        snapshot_.fill(Qt::black);
        return snapshot_;
    }
    // pts in microseconds relative to StartTime; it stays -1 when no picture is converted.
    pts = std::llround(picture.Pts * 1000000.0) - vs->StartTime;
    if (!snapshotConverter_.ToRGB(picture.Planes, picture.Pitches, AV_PIX_FMT_YUV420P, true, picture.Height,
                                  picture.Width))
        snapshot_ = QImage(0, 0, format);
    else
        snapshot_ = ui::ImageOf(bitmap); // over the converter's pixels, until the next snapshot
    return snapshot_;
}

void TCustomPlayer::UpdateScreenPosition() {
    if (!State() || !sdl_.SDL_PushEvent) return;
    SDL_Event event{};
    // A synthetic expose event makes the event loop draw the window again.
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_EXPOSED;
    event.window.windowID = windowId_;
    PushSDLEvent(event);
}

void TCustomPlayer::SetAspectRatio(float value) {
    // An unchanged ratio is ignored, and a relayout is pushed only while playing.
    if (value == aspectRatio_) return;
    aspectRatio_ = value;
    if (auto vs = State()) PushPlayerEvent(evRelayout, vs.get());
}

bool TCustomPlayer::QueueFigures(TQueueFigures& figures) const {
    auto vs = State();
    if (!vs) return false;
    figures.AudioPackets = vs->AudioQ.NbPackets();
    figures.AudioBytes = vs->AudioQ.Size();
    figures.VideoPackets = vs->VideoQ.NbPackets();
    figures.VideoBytes = vs->VideoQ.Size();
    figures.SubtitlePackets = vs->SubtitleQ.NbPackets();
    figures.SubtitleBytes = vs->SubtitleQ.Size();
    const int64_t pts = vs->VideoQ.FirstPts();
    // VideoFirstPts is rescaled from the stream's time base to microseconds relative to StartTime,
    // and left as it was when there is no pts.
    if (pts != AV_NOPTS_VALUE && vs->VideoSt)
        figures.VideoFirstPts =
            FF.av_rescale_q(pts, vs->VideoSt->time_base, AVRational{1, AV_TIME_BASE}) - vs->StartTime;
    return true;
}

bool TCustomPlayer::Clocks(double& videoClock, double& audioClock, double& masterClock) const {
    auto vs = State();
    if (!vs) return false;
    videoClock = VideoClockOf(*vs);
    audioClock = AudioClockOf(*vs);
    masterClock = MasterClockOf(*vs);
    return true;
}

void TCustomPlayer::ClearPlaybackFields() {
    // AV_NOPTS_VALUE makes the next ReportPosition report unconditionally, and setting seekDone_
    // releases any seek waiter.
    lastReportedPosition_ = AV_NOPTS_VALUE;
    currentPosition_ = -1;
    timeoutStart_ = TimeoutNotArmed;
    seekDone_.Set();
    seeking_ = false;
}
