#pragma once

// The player's public types: states, driver choices, seek flags and event signatures, and the
// manual-reset event its threads share.

#include "runtime/FFHeaders.h"

#include <QImage>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

class TCustomPlayer;

enum TPlayState : uint8_t { psPlay, psPause, psResume, psStep, psStop, psEnd };
enum TAudioDriver : uint8_t { adDefault, adDirectSound, adWaveOut };
enum TVideoDriver : uint8_t { vdDefault, vdDirectDraw, vdGDI };

// 0 = silence, 128 = samples unchanged.
using TAudioVolume = uint8_t;
inline constexpr TAudioVolume MaxAudioVolume = 128;

enum TSeekFlag : uint8_t { sfBackward, sfByte, sfAny, sfFrame };
// A set of TSeekFlag; bit n is flag n, which is also the media libraries' seek-flag bit 1 << n.
class TSeekFlags {
public:
    constexpr TSeekFlags() = default;
    constexpr TSeekFlags(std::initializer_list<TSeekFlag> flags) {
        for (TSeekFlag f : flags)
            bits_ |= 1u << f;
    }
    constexpr bool Contains(TSeekFlag f) const { return (bits_ & (1u << f)) != 0; }
    // AVSEEK_FLAG_BACKWARD (1), AVSEEK_FLAG_BYTE (2), AVSEEK_FLAG_ANY (4), AVSEEK_FLAG_FRAME (8).
    constexpr int LibraryFlags() const { return static_cast<int>(bits_); }

private:
    uint32_t bits_ = 0;
};

using TFileOpenEvent =
    std::function<void(TCustomPlayer* Sender, int64_t ADuration, int32_t AFrameWidth, int32_t AFrameHeight,
                       int32_t& AScreenWidth, int32_t& AScreenHeight)>;
using TPositionEvent = std::function<void(TCustomPlayer* Sender, int64_t APTS)>;
using TPlayStateEvent = std::function<void(TCustomPlayer* Sender, TPlayState APlayState)>;
using TVideoHookEvent =
    std::function<void(TCustomPlayer* Sender, QImage& ABitmap, int64_t APTS, bool& AUpdate)>;
using TAudioHookEvent = std::function<void(TCustomPlayer* Sender, int64_t APTS, uint8_t* ASample,
                                           int32_t ASize, int32_t ASampleRate, int32_t AChannels)>;
using TBeforeFindStreamInfoEvent =
    std::function<void(TCustomPlayer* Sender, AVFormatContext* AFormatContext)>;

// A manual-reset event: stays set until reset; waits return at once while it is set.
class TManualResetEvent {
public:
    explicit TManualResetEvent(bool initial) : set_(initial) {}
    void Set() {
        {
            std::lock_guard guard(lock_);
            set_ = true;
        }
        changed_.notify_all();
    }
    void Reset() {
        std::lock_guard guard(lock_);
        set_ = false;
    }
    bool IsSet() const {
        std::lock_guard guard(lock_);
        return set_;
    }
    // True when the event is set within the time.
    bool WaitFor(int milliseconds) {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, std::chrono::milliseconds(milliseconds), [this] { return set_; });
    }

private:
    mutable std::mutex lock_;
    std::condition_variable changed_;
    bool set_;
};
