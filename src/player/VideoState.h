#pragma once

// The state of one playback: the input, the three packet queues, the clocks, the picture and
// subtitle queues and the audio output. Created by the player's Open, freed by its teardown.

#include "mediainfo/FFUtils.h"
#include "player/PacketQueue.h"
#include "runtime/FFHeaders.h"
#include "runtime/LibraryPtr.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TCustomPlayer;

inline constexpr int AudioBufferSize = 288000;
inline constexpr int PictureQueueSize = 2;
inline constexpr int SubPictureQueueSize = 4;
inline constexpr int SampleRingSize = 131072;
inline constexpr int64_t TimeoutNotArmed = std::numeric_limits<int64_t>::max();

// One entry of the picture queue: a planar 4:2:0 picture in memory (Y, U, V), ready to be uploaded
// into the display texture.
struct TVideoPicture {
    double Pts = 0;         // seconds
    double TargetClock = 0; // wall clock (seconds) when it is due
    int64_t Pos = -1;
    uint8_t* Planes[4] = {};
    int Pitches[4] = {};
    int Width = 0;
    int Height = 0;
    std::atomic<bool> Allocated{false}; // set under the queue's mutex, cleared under Lock
    double Aspect = 0;                  // display aspect (width / height) the picture is shown with
    bool Subtitled = false;
    std::mutex Lock; // held while the planes are written or read
    void Free();
};

// One decoded subtitle and its start (seconds).
struct TSubPicture {
    double Pts = 0;
    AVSubtitle Sub{};
};

struct TVideoState {
    TCustomPlayer* Player = nullptr;

    // Threads.
    std::thread ReadTid;
    std::thread VideoTid;
    std::thread RefreshTid;
    std::thread SubtitleTid;

    // Input.
    std::atomic<int> AbortRequest{0};
    std::atomic<int> Paused{0};
    int LastPaused = 0;
    std::atomic<int> SeekRequest{0};
    int SeekFlags = 0;
    int64_t SeekTarget = 0;
    int64_t SeekRelative = 0;
    std::atomic<int> ReadPauseResult{0};
    AVFormatContext* Ic = nullptr;
    std::string InputName;

    // Audio.
    int AudioStream = -1;
    AVStream* AudioSt = nullptr;
    TCodecContextPtr AudioDec;
    TPacketQueue AudioQ;
    uint32_t AudioDevice = 0; // SDL device id, 0 = none
    int AudioDeviceBufferBytes = 0;
    int AudioRate = 0;
    int AudioChannels = 0;
    std::atomic<double> AudioClock{0};
    uint8_t* AudioBuf = nullptr; // current buffer (into AudioBuf1 or AudioBuf2)
    std::atomic<int> AudioBufSize{0};
    std::atomic<int> AudioBufIndex{0};
    std::vector<uint8_t> AudioBuf1;
    std::vector<uint8_t> AudioBuf2;
    bool AudioPacketPending = false;
    TFramePtr AudioFrame;
    TSwrContextPtr Swr;
    int SwrFormat = -1;
    int SwrRate = 0;
    int SwrChannels = 0;
    std::atomic<int64_t> LastAudioCallback{0};
    // What the last callback handed to the device: the clock of its first sample, its bytes of
    // decoded samples (silence not counted) and when (microseconds); guarded by AudioClockLock.
    std::mutex AudioClockLock;
    double CallbackClock = 0;
    int CallbackBytes = 0;
    int64_t CallbackTime = 0;
    std::atomic<bool> AudioBufSilent{true};
    std::atomic<int> ShowAudio{0}; // 1 = waveform
    // The ring of the samples heard last (for the waveform): written by the audio callback, read by
    // the play thread, both under SampleLock.
    std::mutex SampleLock;
    std::vector<int16_t> SampleArray;
    int SampleArrayIndex = 0;
    int LastIStart = 0;

    // Subtitles.
    int SubtitleStream = -1;
    AVStream* SubtitleSt = nullptr;
    TCodecContextPtr SubtitleDec;
    TPacketQueue SubtitleQ;
    std::atomic<int> SubtitleStreamChanged{0};
    std::array<TSubPicture, SubPictureQueueSize> SubPQ;
    int SubPQSize = 0;
    int SubPQRIndex = 0;
    int SubPQWIndex = 0;
    std::mutex SubPQMutex;
    std::condition_variable SubPQCond;

    // Video.
    double FrameTimer = 0;
    double FrameLastPts = 0;
    double FrameLastDelay = 0;
    double VideoClock = 0;
    int VideoStream = -1;
    AVStream* VideoSt = nullptr;
    TCodecContextPtr VideoDec;
    TPacketQueue VideoQ;
    std::atomic<double> VideoCurrentPts{0};
    std::atomic<double> VideoCurrentPtsDrift{0};
    int64_t VideoCurrentPos = -1;
    std::array<TVideoPicture, PictureQueueSize> PictQ;
    int PictQSize = 0;
    int PictQRIndex = 0;
    int PictQWIndex = 0;
    std::mutex PictQMutex;
    std::condition_variable PictQCond;
    bool Deinterlace = false;
    int AllocWidth = 0; // the size the allocate event makes a picture for
    int AllocHeight = 0;
    bool VideoPacketPending = false;
    bool VideoDrained = false;

    // Display window (device pixels).
    std::atomic<int> Width{0};
    std::atomic<int> Height{0};

    TTimestampCorrection TsCorrection;
    double SkipFrames = 1; // guarded by PictQMutex
    double SkipFramesIndex = 0;
    std::atomic<int> RefreshPending{0};

    std::atomic<int> OpenState{0}; // 0 opening, 1 opened, -1 failed, -2 failed and cleaned up
    int64_t StartTime = 0;         // microseconds
    int64_t Duration = -1;         // microseconds
    int64_t AudioStartTime = -1;   // microseconds
    bool ImageSequence = false;
    bool CaptureDevice = false;
    bool EofLogged = false;
    bool ReadErrorLogged = false;
    std::atomic<int> EndReported{0};
    std::atomic<int> InputDrained{0};
    std::atomic<int> InRead{0};
    std::atomic<int> StartupPictures{0};
    std::atomic<int> PausedAtSeek{0};
    std::atomic<int> SkipAfterSeek{0};
    std::atomic<int> FlushSeen{0};
    std::atomic<int> ShowWhilePaused{0}; // a paused playback still shows the next picture (open, seek)
    double FrameDelay = 0.04;

    TVideoState() = default;
    ~TVideoState();
    TVideoState(const TVideoState&) = delete;
    TVideoState& operator=(const TVideoState&) = delete;
};
