// Clocks, the refresh rule and the display of pictures in the window (play thread), the refresh
// thread and the position reports.

#include "player/DisplayRect.h"
#include "player/FFPlay.h"
#include "player/PlayerInternal.h"

#include <cmath>

using namespace player;

double TCustomPlayer::VideoClockOf(const TVideoState& vs) {
    if (vs.Paused) return vs.VideoCurrentPts;
    const double drift = vs.VideoCurrentPtsDrift;
    if (drift != 0) return drift + NowSeconds();
    return vs.StartTime / 1000000.0;
}

// The time of the sample being played: the clock of the first sample the device was last handed,
// advanced by the time since then up to the end of the decoded samples it got (a starved or paused
// device stops the clock).
double TCustomPlayer::AudioClockOf(const TVideoState& vs) {
    if (!vs.AudioSt || vs.AudioRate <= 0 || vs.AudioChannels <= 0) return vs.AudioClock;
    auto& state = const_cast<TVideoState&>(vs);
    std::lock_guard guard(state.AudioClockLock);
    const double bytesPerSecond = 2.0 * vs.AudioChannels * vs.AudioRate;
    if (vs.CallbackTime == 0)
        return vs.AudioClock - (vs.AudioBufSilent ? 0 : vs.AudioBufSize - vs.AudioBufIndex) / bytesPerSecond;
    const double played = (NowMicroseconds() - vs.CallbackTime) / 1000000.0;
    return vs.CallbackClock + std::min(played, vs.CallbackBytes / bytesPerSecond);
}

double TCustomPlayer::MasterClockOf(const TVideoState& vs) {
    return vs.AudioSt ? AudioClockOf(vs) : VideoClockOf(vs);
}

namespace {
bool CallbackSeen(TVideoState& vs) {
    std::lock_guard guard(vs.AudioClockLock);
    return vs.CallbackTime != 0;
}
} // namespace

// Called with the picture queue's mutex held.
double TCustomPlayer::ComputeTargetDelay(TVideoState& vs, double framePts) {
    double delay = framePts - vs.FrameLastPts;
    if (delay <= 0 || delay >= 10.0)
        delay = vs.FrameLastDelay;
    else
        vs.FrameLastDelay = delay;
    vs.FrameLastPts = framePts;
    // While the sound plays, a picture is due when the audio clock reaches its time: the delay is
    // how far it is ahead of the sound now (none when it is behind). A difference of 10 seconds or
    // more is not corrected.
    if (vs.AudioSt && !vs.Paused && CallbackSeen(vs)) {
        const double ahead = framePts - AudioClockOf(vs);
        if (std::fabs(ahead) < 10.0) {
            vs.FrameTimer = NowSeconds() + std::max(ahead, 0.0);
            return vs.FrameTimer;
        }
    }
    vs.FrameTimer += delay;
    return vs.FrameTimer;
}

void TCustomPlayer::ResumeClocks(TVideoState& vs) {
    std::lock_guard guard(vs.PictQMutex);
    const double now = NowSeconds();
    vs.FrameTimer += now + vs.VideoCurrentPtsDrift - vs.VideoCurrentPts;
    if (vs.ReadPauseResult != AVERROR(ENOSYS)) vs.VideoCurrentPts = vs.VideoCurrentPtsDrift + now;
    vs.VideoCurrentPtsDrift = vs.VideoCurrentPts - now;
}

void TCustomPlayer::RefreshThreadRun(TVideoState* state) {
    TThreadCount count(runningThreads_);
    TVideoState& vs = *state;
    // Taken once: the read thread closes the streams at the end while this thread may still run.
    const auto interval = std::chrono::milliseconds(vs.AudioSt && vs.ShowAudio ? 20 : 5);
    while (!vs.AbortRequest) {
        if (!vs.RefreshPending.exchange(1)) PushPlayerEvent(evRefresh, &vs);
        std::this_thread::sleep_for(interval);
    }
}

// Shows the pictures that are due. Without advance (expose, resize while paused) the picture on
// screen is drawn again.
void TCustomPlayer::VideoRefresh(TVideoState& vs, bool advance) {
    if (!advance) {
        VideoDisplay(vs);
        return;
    }
    if (!vs.VideoSt) {
        if (vs.AudioSt) {
            VideoDisplay(vs);
            ReportPosition(vs);
        }
        return;
    }
    for (;;) {
        std::unique_lock guard(vs.PictQMutex);
        if (vs.PictQSize == 0) break;
        TVideoPicture& picture = vs.PictQ[vs.PictQRIndex];
        const auto dropPicture = [&] {
            vs.PictQRIndex = (vs.PictQRIndex + 1) % PictureQueueSize;
            --vs.PictQSize;
            vs.PictQCond.notify_all();
        };
        if (vs.SkipAfterSeek) { // decoded before the seek: never shown
            dropPicture();
            continue;
        }
        if (vs.Paused && !vs.ShowWhilePaused) return;
        const double now = NowSeconds();
        if (now < picture.TargetClock) return;
        // A picture whose successor is due already is dropped, so that a slow machine keeps the
        // pictures with the sound instead of falling further behind.
        if (vs.PictQSize == PictureQueueSize && !vs.CaptureDevice &&
            now > vs.PictQ[(vs.PictQRIndex + 1) % PictureQueueSize].TargetClock) {
            vs.SkipFrames *= 1.05;
            ++droppedPictures_;
            dropPicture();
            continue;
        }
        vs.VideoCurrentPts = picture.Pts;
        vs.VideoCurrentPtsDrift = picture.Pts - now;
        vs.VideoCurrentPos = picture.Pos;
        if (vs.AudioSt && !vs.Paused) {
            const double difference = std::fabs(picture.Pts - AudioClockOf(vs));
            std::lock_guard sync(syncLock_);
            ++syncFigures_.Pictures;
            syncFigures_.Worst = std::max(syncFigures_.Worst, difference);
            syncFigures_.Sum += difference;
        }
        guard.unlock();
        ShowPicture(vs, &picture);
        guard.lock();
        dropPicture();
        if (vs.Paused) vs.ShowWhilePaused = 0;
        break;
    }
    ReportPosition(vs);
}

// Draws what the window shows: the waveform of an audio-only input, else the last picture.
void TCustomPlayer::VideoDisplay(TVideoState& vs) {
    if (disableDisplay_) return;
    if (!renderer_ && VideoOpen(vs, false) < 0) return;
    if (vs.AudioSt && vs.ShowAudio) {
        DrawWaveform(vs);
        return;
    }
    ShowPicture(vs, nullptr);
}

// Uploads a picture (none: keeps the texture) and presents it letterboxed in black.
void TCustomPlayer::ShowPicture(TVideoState& vs, TVideoPicture* picture) {
    if (!renderer_ && VideoOpen(vs, false) < 0) return;
    if (picture) {
        std::lock_guard guard(picture->Lock);
        if (!picture->Planes[0]) return;
        if (!texture_ || textureWidth_ != picture->Width || textureHeight_ != picture->Height) {
            if (texture_) sdl_.SDL_DestroyTexture(texture_);
            texture_ = sdl_.SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_IYUV, SDL_TEXTUREACCESS_STREAMING,
                                              picture->Width, picture->Height);
            textureWidth_ = texture_ ? picture->Width : 0;
            textureHeight_ = texture_ ? picture->Height : 0;
            if (!texture_) return;
        }
        sdl_.SDL_UpdateYUVTexture(texture_, nullptr, picture->Planes[0], picture->Pitches[0],
                                  picture->Planes[1], picture->Pitches[1], picture->Planes[2],
                                  picture->Pitches[2]);
        shownAspect_ = picture->Aspect;
        shownSomething_ = true;
    }
    sdl_.SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    sdl_.SDL_RenderClear(renderer_);
    if (shownSomething_ && texture_) {
        const TDisplayRect rect = DisplayRectOf(
            vs.Width, vs.Height, DisplayAspect(aspectRatio_, shownAspect_, vs.Width, vs.Height));
        const SDL_Rect target{rect.X, rect.Y, rect.Width, rect.Height};
        sdl_.SDL_RenderCopy(renderer_, texture_, nullptr, &target);
    }
    sdl_.SDL_RenderPresent(renderer_);
}

// Makes the renderer (the display surface) and learns the window's size.
int TCustomPlayer::VideoOpen(TVideoState& vs, bool force) {
    if (!window_) return -1;
    if (!force && renderer_ && vs.Width > 0) return 0;
    if (!hostedWindow_) {
        int width = 640, height = 480;
        if (screenWidth_ > 0) {
            width = screenWidth_;
            height = screenHeight_;
        } else if (vs.VideoDec && vs.VideoDec->width > 0) {
            width = vs.VideoDec->width & ~1;
            height = vs.VideoDec->height & ~1;
        }
        sdl_.SDL_SetWindowSize(window_, width, height);
        sdl_.SDL_SetWindowTitle(window_, "VEZazizu");
    }
    if (!renderer_) renderer_ = sdl_.SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
        LogMessage(this, llError, "SDL: could not set video mode.");
        return -1;
    }
    int width = 0, height = 0;
    sdl_.SDL_GetRendererOutputSize(renderer_, &width, &height);
    vs.Width = width;
    vs.Height = height;
    return 0;
}

// The allocate event: memory for the picture at the queue's write position, and a texture of its size.
void TCustomPlayer::AllocPicture(TVideoState& vs) {
    int index, width, height;
    {
        std::lock_guard guard(vs.PictQMutex);
        index = vs.PictQWIndex;
        width = vs.AllocWidth;
        height = vs.AllocHeight;
    }
    TVideoPicture& picture = vs.PictQ[index];
    bool ok = false;
    {
        std::lock_guard guard(picture.Lock);
        picture.Free();
        if (renderer_ &&
            FF.av_image_alloc(picture.Planes, picture.Pitches, width, height, AV_PIX_FMT_YUV420P, 32) >= 0) {
            picture.Width = width;
            picture.Height = height;
            if (!texture_ || textureWidth_ != width || textureHeight_ != height) {
                if (texture_) sdl_.SDL_DestroyTexture(texture_);
                texture_ = sdl_.SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_IYUV,
                                                  SDL_TEXTUREACCESS_STREAMING, width, height);
                textureWidth_ = texture_ ? width : 0;
                textureHeight_ = texture_ ? height : 0;
            }
            ok = texture_ != nullptr;
        }
    }
    if (!ok) {
        LogMessage(
            this, llFatal,
            StrFormat("Error: the video system does not support an image size of %dx%d pixels. Try using "
                      "-lowres or -vf \"scale=w:h\" to reduce the image size.",
                      width, height));
        Teardown();
        return;
    }
    std::lock_guard guard(vs.PictQMutex);
    picture.Allocated = true;
    vs.PictQCond.notify_all();
}

void TCustomPlayer::ReportPosition(TVideoState& vs) {
    if (vs.ImageSequence) return;
    int64_t pos;
    if (vs.VideoSt)
        pos = std::llround(VideoClockOf(vs) * 1000000.0) - vs.StartTime;
    else if (vs.AudioSt)
        pos = std::llround(AudioClockOf(vs) * 1000000.0) - vs.StartTime;
    else
        return;
    currentPosition_ = pos;
    if (vs.Duration > 0 && pos >= vs.Duration) {
        pos = vs.Duration;
        if (lastReportedPosition_ != vs.Duration) lastReportedPosition_ = 0;
    }
    const int64_t last = lastReportedPosition_;
    if (last == AV_NOPTS_VALUE || std::llabs(pos - last) > 10000) {
        lastReportedPosition_ = pos;
        PostEvent({1, 0, pos});
    }
    if (!vs.CaptureDevice && !vs.EndReported && vs.InputDrained) {
        vs.EndReported = 1; // a seek or a new picture allows the next one
        SetState(psEnd);
    }
}
