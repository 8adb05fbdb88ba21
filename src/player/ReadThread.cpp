// Opening and closing a playback, the read thread and the streams it opens.

#include "player/FFPlay.h"
#include "player/PlayerInternal.h"
#include "runtime/InterruptCB.h"
#include "runtime/LibraryPtr.h"
#include "runtime/Threads.h"
#include "runtime/URLSchemes.h"

#include <cstring>
#include <system_error>

using namespace player;

namespace {
// Queue limits: all queues together, and what satisfies each open stream.
constexpr int MaxQueueSize = 15 * 1024 * 1024;
// Reading pauses when the queues hold more than 15 MiB in all, or when every open stream is
// satisfied: audio above 320 KiB, video and subtitles above five packets each.
constexpr int MinAudioQueueSize = 320 * 1024;
constexpr int MinFrames = 5;

void Sleep(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
} // namespace

// Only the first plane's buffer is freed; the other plane pointers are just cleared, and the
// picture is marked unallocated with zero size.
void TVideoPicture::Free() {
    if (Planes[0]) FF.av_freep(&Planes[0]);
    for (auto& plane : Planes)
        plane = nullptr;
    Width = Height = 0;
    Allocated = false;
}

TVideoState::~TVideoState() {
    for (auto& picture : PictQ)
        picture.Free();
    for (auto& sub : SubPQ)
        FF.avsubtitle_free(&sub.Sub);
}

// Starts the read thread and waits, serving the main thread's messages, until the input is open or
// the open has failed. On success the state is published under stateLock_ and the refresh thread
// starts. On failure it waits out the read thread's cleanup and joins it.
bool TCustomPlayer::StreamOpen(const std::string& fileName, bool startPaused) {
    auto vs = std::make_shared<TVideoState>();
    vs->Player = this;
    if (startPaused) {
        vs->Paused = 1;
        vs->StartupPictures = 1;
        vs->ShowWhilePaused = 1;
    }
    vs->InputName = fileName;
    try {
        vs->ReadTid = std::thread(&TCustomPlayer::ReadThreadRun, this, vs.get());
    } catch (const std::system_error&) {
        Fail("SDL_CreateThread() failed.");
        return false;
    }
    auto waitWhile = [&](int state) {
        while (vs->OpenState == state) {
            Sleep(10);
            if (IsMainThread()) ProcessPendingMessages();
        }
    };
    // OpenState stays 0 while opening; the read thread sets 1 once the input and its streams are
    // open, or -1 and then -2 while closing after a failure.
    waitWhile(0);
    if (vs->OpenState == 1) {
        {
            std::lock_guard guard(stateLock_);
            vs_ = vs;
        }
        if (!vs->VideoSt && !disableDisplay_) vs->ShowAudio = 1;
        vs->RefreshTid = std::thread(&TCustomPlayer::RefreshThreadRun, this, vs.get());
        return true;
    }
    waitWhile(-1);
    vs->ReadTid.join();
    return false;
}

// Ends a playback's threads and closes its input (the state itself is freed by the caller).
void TCustomPlayer::StreamClose(TVideoState& vs) {
    // The abort flag stops the read loop and lets the read thread close the decoders and the input
    // before the join returns.
    vs.AbortRequest = 1;
    if (vs.ReadTid.joinable()) vs.ReadTid.join();
    if (vs.RefreshTid.joinable()) vs.RefreshTid.join();
    for (auto& picture : vs.PictQ) {
        std::lock_guard guard(picture.Lock);
        picture.Free();
    }
}

// Makes the media library's blocking calls give up once the clock armed by ArmTimeout is more than
// timeout_ milliseconds old. A non-positive timeout_ or a disarmed clock never interrupts. A start
// of 0 is older than any timeout, so it interrupts at once and is logged as a cancel, once per
// opening.
bool TCustomPlayer::TimeoutHandler(void* sender) {
    auto* player = static_cast<TCustomPlayer*>(sender);
    const int64_t start = player->timeoutStart_;
    if (player->timeout_ <= 0 || start == TimeoutNotArmed) return false;
    if (NowMicroseconds() - start <= static_cast<int64_t>(player->timeout_) * 1000) return false;
    if (!player->timeoutLogged_.exchange(true))
        LogMessage(player, llInfo, start == 0 ? "connecting/reading canceled" : "connecting/reading timeout");
    return true;
}

// Starts the time-out clock again, unless Stop has cancelled the opening (start 0).
void TCustomPlayer::ArmTimeout() {
    // The exchange replaces only a nonzero start; if another thread sets 0 meanwhile, the failed
    // exchange reloads current as 0 and the loop ends, leaving the cancel in place.
    int64_t current = timeoutStart_;
    while (current != 0 && !timeoutStart_.compare_exchange_weak(current, NowMicroseconds())) {
    }
}

bool TCustomPlayer::AbortHandler(void* sender) {
    return static_cast<TVideoState*>(sender)->AbortRequest == 1;
}

// After a successful open the thread keeps the input open until AbortRequest, even when the read
// loop ends early on an I/O error, so closing happens only through StreamClose; a failed open
// closes at once.
void TCustomPlayer::ReadThreadRun(TVideoState* vs) {
    TThreadCount count(runningThreads_);
    AVFormatContext* ic = nullptr;
    if (ReadThreadOpen(*vs, ic)) {
        vs->OpenState = 1;
        ReadLoop(*vs);
        while (!vs->AbortRequest)
            Sleep(100);
    }
    ReadThreadClose(*vs, ic);
    // SDL keeps a thread's error text in thread-local data it frees only for threads it made itself
    // (opening the sound device sets one here when it fails).
    if (sdl_.SDL_TLSCleanup) sdl_.SDL_TLSCleanup();
}

bool TCustomPlayer::ReadThreadOpen(TVideoState& vs, AVFormatContext*& ic) {
    const uint32_t thread = CurrentThreadId();
    timeoutLogged_ = false;
    // Until the streams are chosen, blocking calls on this thread are bounded by the time-out;
    // ReadThreadClose removes the handler again on every path.
    InterruptCB().Add(thread, this, &TCustomPlayer::TimeoutHandler);
    {
        std::lock_guard guard(openingLock_);
        openingState_ = &vs;
    }
    TInputContext input(FF.avformat_alloc_context());
    TDictionaryHolder options;
    if (frameWidth_ > 0 && frameHeight_ > 0)
        FF.av_dict_set(&options.Dict, "video_size", StrFormat("%dx%d", frameWidth_, frameHeight_).c_str(), 0);
    ArmTimeout();
    const int error = input ? OpenInput(input, vs.InputName, nullptr, &options.Dict) : AVERROR(ENOMEM);
    if (error < 0) {
        lastErrorMessage_ = ErrorText(vs.InputName, error);
        return false;
    }
    // From here the input is owned through ic, which ReadThreadClose closes on success and failure
    // alike.
    ic = input.release();
    vs.Ic = ic;
    // A DVD title's address says whether its pictures are deinterlaced; its scheme describes that.
    if (const auto description = SchemeInputDescription(ic)) vs.Deinterlace = description->Deinterlace;
    if (OnBeforeFindStreamInfo) OnBeforeFindStreamInfo(this, ic);
    ArmTimeout();
    if (FindStreamInfo(ic) < 0) {
        lastErrorMessage_ = StrFormat("%s: could not find codec parameters", vs.InputName.c_str());
        return false;
    }
    // Clears any end or error mark left on the byte reader so the read loop starts clean.
    if (ic->pb) {
        ic->pb->eof_reached = 0;
        ic->pb->error = 0;
    }
    const char* formatName = ic->iformat ? ic->iformat->name : "";
    vs.ImageSequence = std::strcmp(formatName, "image2") == 0;
    vs.CaptureDevice = std::strcmp(formatName, "vfwcap") == 0 || std::strcmp(formatName, "vfwcapture") == 0 ||
                       std::strcmp(formatName, "video4linux2,v4l2") == 0;
    vs.StartTime = ic->start_time != AV_NOPTS_VALUE ? ic->start_time : 0;
    vs.Duration = ic->duration != AV_NOPTS_VALUE ? ic->duration : -1;
    // Every stream is discarded first; StreamComponentOpen re-enables the ones it opens, so
    // packets of the others are dropped.
    for (unsigned i = 0; i < ic->nb_streams; ++i)
        ic->streams[i]->discard = AVDISCARD_ALL;
    int video = -1, audio = -1, subtitle = -1;
    // Audio is chosen relative to the video stream, subtitles relative to audio or else video;
    // subtitles are sought only when video is enabled.
    if (!disableVideo_) video = FF.av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (!disableAudio_) audio = FF.av_find_best_stream(ic, AVMEDIA_TYPE_AUDIO, -1, video, nullptr, 0);
    if (!disableVideo_)
        subtitle =
            FF.av_find_best_stream(ic, AVMEDIA_TYPE_SUBTITLE, -1, audio >= 0 ? audio : video, nullptr, 0);
    // Once the streams are chosen the time-out is disarmed and replaced by the abort check, so a
    // slow read from now on ends only on StreamClose.
    timeoutStart_ = TimeoutNotArmed;
    InterruptCB().Remove(thread, this, &TCustomPlayer::TimeoutHandler);
    InterruptCB().Add(thread, &vs, &TCustomPlayer::AbortHandler);
    if (vs.AbortRequest) return false;
    if (audio >= 0) StreamComponentOpen(vs, audio);
    if (video >= 0) StreamComponentOpen(vs, video);
    if (subtitle >= 0) StreamComponentOpen(vs, subtitle);
    // A subtitle stream alone is not playable: the open fails unless audio or video opened.
    if (vs.VideoStream < 0 && vs.AudioStream < 0) {
        lastErrorMessage_ = StrFormat("%s: could not open codecs, no stream to play.", vs.InputName.c_str());
        return false;
    }
    return true;
}

void TCustomPlayer::ReadThreadClose(TVideoState& vs, AVFormatContext*& ic) {
    // A failed open is marked -1 so StreamOpen keeps waiting during the cleanup, and -2 at its
    // end.
    const bool failed = vs.OpenState != 1;
    if (failed) vs.OpenState = -1;
    timeoutStart_ = TimeoutNotArmed;
    const uint32_t thread = CurrentThreadId();
    InterruptCB().Remove(thread, this, &TCustomPlayer::TimeoutHandler);
    InterruptCB().Remove(thread, &vs, &TCustomPlayer::AbortHandler);
    {
        std::lock_guard guard(openingLock_);
        openingState_ = nullptr;
    }
    // The decoding threads end first: the video thread times its pictures on the audio clock.
    if (vs.VideoStream >= 0) StreamComponentClose(vs, vs.VideoStream);
    if (vs.SubtitleStream >= 0) StreamComponentClose(vs, vs.SubtitleStream);
    if (vs.AudioStream >= 0) StreamComponentClose(vs, vs.AudioStream);
    vs.Ic = nullptr;
    if (ic) CloseInput(ic);
    if (failed) {
        if (!lastErrorMessage_.empty()) LogMessage(this, llError, lastErrorMessage_);
        vs.OpenState = -2;
    }
}

void TCustomPlayer::ReadLoop(TVideoState& vs) {
    AVFormatContext* ic = vs.Ic;
    const TPacketPtr packetPtr(FF.av_packet_alloc());
    AVPacket* packet = packetPtr.get();
    bool eof = false;
    while (!vs.AbortRequest) {
        if (vs.Paused != vs.LastPaused) {
            vs.LastPaused = vs.Paused;
            if (vs.LastPaused)
                vs.ReadPauseResult = FF.av_read_pause(ic);
            else
                FF.av_read_play(ic);
        }
        if (vs.SeekRequest) ReadSeek(vs, eof);
        const int audioBytes = vs.AudioQ.Size(), videoBytes = vs.VideoQ.Size(),
                  subBytes = vs.SubtitleQ.Size();
        // With audio at 400 KiB, six video packets and no subtitle stream, every stream is
        // satisfied and the loop sleeps 10 ms instead of reading.
        if (audioBytes + videoBytes + subBytes > MaxQueueSize ||
            ((vs.AudioStream < 0 || audioBytes > MinAudioQueueSize) &&
             (vs.VideoStream < 0 || vs.VideoQ.NbPackets() > MinFrames) &&
             (vs.SubtitleStream < 0 || vs.SubtitleQ.NbPackets() > MinFrames))) {
            Sleep(10);
            continue;
        }
        // After end of file nothing more is read: each pass hands the video queue the emptied
        // packet and marks the input drained once all queues are empty, until a seek clears eof.
        if (eof) {
            if (vs.VideoStream >= 0) {
                packet->stream_index = vs.VideoStream;
                vs.VideoQ.Put(packet);
                pictureDelivered_.Set();
            }
            Sleep(10);
            if (vs.AudioQ.Size() == 0 && vs.VideoQ.Size() == 0 && vs.SubtitleQ.Size() == 0)
                vs.InputDrained = 1;
            continue;
        }
        vs.InRead = 1;
        const int result = FF.av_read_frame(ic, packet);
        vs.InRead = 0;
        if (vs.AbortRequest) break;
        if (result < 0) {
            if (vs.VideoStream >= 0) pictureDelivered_.Set();
            bool endOfFile = result == AVERROR_EOF;
            // EAGAIN, from the read or left in the byte reader, clears the reader's flags and
            // retries; a reader end flag counts as end of file; other errors are logged once until
            // the next seek, never for image sequences.
            if (result == AVERROR(EAGAIN)) {
                if (ic->pb) ic->pb->eof_reached = ic->pb->error = 0;
            } else if (!endOfFile) {
                if (ic->pb && ic->pb->error == AVERROR(EAGAIN)) {
                    ic->pb->eof_reached = ic->pb->error = 0;
                } else if (ic->pb && ic->pb->eof_reached) {
                    endOfFile = true;
                } else if (!vs.ImageSequence && !vs.ReadErrorLogged) {
                    vs.ReadErrorLogged = true;
                    LogMessage(this, llError,
                               StrFormat("error #%d while reading file: %s", result, vs.InputName.c_str()));
                }
            }
            if (endOfFile) {
                eof = true;
                if (!vs.ImageSequence && !vs.EofLogged) {
                    vs.EofLogged = true;
                    LogMessage(this, llInfo, StrFormat("reach end of file: %s", vs.InputName.c_str()));
                }
            }
            // A lasting reader error ends the loop; anything else retries after 100 ms.
            if (ic->pb && ic->pb->error) break;
            Sleep(100);
            continue;
        }
        if (packet->stream_index == vs.AudioStream)
            vs.AudioQ.Put(packet);
        else if (packet->stream_index == vs.VideoStream)
            vs.VideoQ.Put(packet);
        else if (packet->stream_index == vs.SubtitleStream)
            vs.SubtitleQ.Put(packet);
        FF.av_packet_unref(packet);
    }
}

// Carries out a seek posted in vs. On success every open queue is emptied and given a flush
// marker, and the picture event is reset so a new picture must arrive; on failure it is set so
// nothing waits on it. Either way the request, end state and log-once flags are cleared and
// seekDone_ is set.
void TCustomPlayer::ReadSeek(TVideoState& vs, bool& eof) {
    const int64_t target = vs.SeekTarget, relative = vs.SeekRelative;
    // The window keeps a relative seek from landing on the wrong side of its start: target
    // 10,000,000 after a +5,000,000 step allows 5,000,002 upward; after a -5,000,000 step it
    // allows up to 14,999,998.
    const int64_t minimum = relative > 0 ? target - relative + 2 : INT64_MIN;
    const int64_t maximum = relative < 0 ? target - relative - 2 : INT64_MAX;
    int result = FF.avformat_seek_file(vs.Ic, -1, minimum, target, maximum, vs.SeekFlags);
    // Fallbacks: a plain frame seek with the same flags, then one with the backward flag flipped.
    if (result < 0) result = FF.av_seek_frame(vs.Ic, -1, target, vs.SeekFlags);
    if (result < 0) result = FF.av_seek_frame(vs.Ic, -1, target, vs.SeekFlags ^ AVSEEK_FLAG_BACKWARD);
    if (result < 0) {
        LogMessage(this, llError, StrFormat("%s: error while seeking", vs.InputName.c_str()));
        if (vs.VideoStream >= 0) pictureDelivered_.Set();
    } else {
        if (vs.AudioStream >= 0) {
            vs.AudioQ.Flush();
            vs.AudioQ.PutFlush();
        }
        if (vs.SubtitleStream >= 0) {
            vs.SubtitleQ.Flush();
            vs.SubtitleQ.PutFlush();
        }
        if (vs.VideoStream >= 0) {
            vs.FlushSeen = 0;
            vs.VideoQ.Flush();
            vs.VideoQ.PutFlush();
            pictureDelivered_.Reset();
        }
        vs.SkipAfterSeek = 1;
        vs.EndReported = 0;
        if (vs.Paused) vs.ShowWhilePaused = 1;
    }
    vs.EofLogged = false;
    vs.ReadErrorLogged = false;
    vs.InputDrained = 0;
    vs.SeekRequest = 0;
    if (result < 0) vs.PausedAtSeek = 0;
    seekDone_.Set();
    if (vs.VideoStream < 0) seeking_ = false;
    eof = false;
}
