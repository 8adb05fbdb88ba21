// Audio output: SDL's audio thread pulls decoded, converted samples through the callback; the audio
// clock follows the samples handed to the device. Inputs without video show their waveform.

#include "player/FFPlay.h"
#include "player/PlayerInternal.h"

#include <climits>
#include <cstring>
#include <vector>

using namespace player;

// SDL's audio thread calls this with the TVideoState registered as user data, and the call is
// forwarded to FillAudio on the player that the state points to.
void TCustomPlayer::AudioCallback(void* opaque, Uint8* stream, int len) {
    auto* vs = static_cast<TVideoState*>(opaque);
    vs->Player->FillAudio(*vs, stream, len);
}

// Fills exactly len bytes. Whenever the current buffer is used up it is refilled from
// AudioDecodeFrame, and its bytes are copied or volume-mixed into the stream. The clock of the
// first real sample handed is then published under AudioClockLock, where AudioClockOf reads it.
void TCustomPlayer::FillAudio(TVideoState& vs, Uint8* stream, int len) {
    const int64_t callbackTime = NowMicroseconds();
    // WaveformStart uses this time to estimate how far the device has played since the last
    // hand-over.
    vs.LastAudioCallback = callbackTime;
    // The mute branch writes nothing and SDL_MixAudioFormat mixes into what is already there, so
    // both rely on this zero fill.
    std::memset(stream, 0, static_cast<size_t>(len)); // SDL 2 hands the buffer over uninitialised
    // Counts only decoded audio handed in this call. Silent filler is left out so that the clock
    // does not run over it.
    int handed = 0;
    while (len > 0) {
        if (vs.AudioBufIndex >= vs.AudioBufSize) {
            double pts = 0;
            const int size = AudioDecodeFrame(vs, pts);
            // On abort the loop stops, and the rest of the stream stays zeroed.
            if (vs.AudioQ.Aborted()) break;
            // With nothing decoded, 1024 bytes of silence from buffer 1 are played so the callback
            // still returns at once. AudioBufSilent keeps them out of the clock and out of the
            // waveform.
            if (size < 0) {
                std::memset(vs.AudioBuf1.data(), 0, 1024);
                vs.AudioBuf = vs.AudioBuf1.data();
                vs.AudioBufSize = 1024;
                vs.AudioBufSilent = true;
            } else {
                vs.AudioBufSilent = false;
                // The hook gets microseconds relative to StartTime. For example, pts 12.5 s with
                // StartTime 2,000,000 gives 10,500,000.
                if (audioHook_ && OnAudioHook)
                    OnAudioHook(this, std::llround(pts * 1000000.0) - vs.StartTime, vs.AudioBuf, size,
                                vs.AudioRate, vs.AudioChannels);
                // Copies the 16-bit interleaved samples into the ring in pieces that stop at the
                // ring's end. For example, with the index 100 before the end and 300 samples, 100
                // go to the end, the index wraps to 0, and the other 200 follow.
                if (vs.ShowAudio) {
                    std::lock_guard guard(vs.SampleLock);
                    const auto* samples = reinterpret_cast<const int16_t*>(vs.AudioBuf);
                    int count = size / 2;
                    while (count > 0) {
                        const int piece = std::min(count, SampleRingSize - vs.SampleArrayIndex);
                        std::memcpy(&vs.SampleArray[vs.SampleArrayIndex], samples, piece * sizeof(int16_t));
                        samples += piece;
                        count -= piece;
                        vs.SampleArrayIndex = (vs.SampleArrayIndex + piece) % SampleRingSize;
                    }
                }
                vs.AudioBufSize = size;
            }
            // Both branches restart reading at the front of the new buffer.
            vs.AudioBufIndex = 0;
        }
        // A buffer larger than the device's space carries over to the next callback through
        // AudioBufIndex.
        const int n = std::min<int>(vs.AudioBufSize - vs.AudioBufIndex, len);
        const uint8_t* source = vs.AudioBuf + vs.AudioBufIndex;
        const int volume = audioVolume_;
        // Volume 0 or mute leaves silence. Full volume copies the bytes unchanged. Anything
        // between is scaled by SDL while mixing into the zeroed stream.
        if (mute_ || volume == 0) {
            // the buffer is silent already
        } else if (volume >= MaxAudioVolume) {
            std::memcpy(stream, source, static_cast<size_t>(n));
        } else {
            sdl_.SDL_MixAudioFormat(stream, source, AUDIO_S16SYS, static_cast<Uint32>(n), volume);
        }
        vs.AudioBufIndex += n;
        if (!vs.AudioBufSilent) handed += n;
        stream += n;
        len -= n;
    }
    // The clock of the first sample handed this time: the device plays from now on.
    const double bytesPerSecond = 2.0 * vs.AudioChannels * vs.AudioRate;
    // AudioClock stands at the end of the current buffer, so stepping back over the unhanded rest
    // plus the bytes handed now gives the first handed sample. For example, at 48000 Hz stereo
    // (192000 bytes/s), with left 1024 and handed 4096, the clock is 5120/192000 ≈ 26.7 ms before
    // AudioClock.
    const int left = vs.AudioBufSilent ? 0 : vs.AudioBufSize - vs.AudioBufIndex;
    // The three callback fields are written together under the lock so that AudioClockOf, on
    // another thread, never mixes values from two callbacks.
    std::lock_guard guard(vs.AudioClockLock);
    vs.CallbackClock = vs.AudioClock - (left + handed) / bytesPerSecond;
    vs.CallbackBytes = handed;
    vs.CallbackTime = callbackTime;
}

// Decodes the next samples into the current buffer as signed 16-bit at the device's rate and
// channels: their size in bytes and their time (pts), or -1 when nothing is ready.
int TCustomPlayer::AudioDecodeFrame(TVideoState& vs, double& pts) {
    AVPacket packet{};
    for (;;) {
        // A sent packet may yield several frames, so the decoder is drained until it stops
        // returning frames before the next packet is taken.
        if (vs.AudioPacketPending) {
            AVFrame* frame = vs.AudioFrame.get();
            const int result = FF.avcodec_receive_frame(vs.AudioDec.get(), frame);
            if (result == 0) {
                const int size = ConvertAudio(vs, frame);
                // A frame pts resets the clock to that frame's time in seconds. Without one, the
                // clock continues from the end of the previous buffer.
                if (frame->pts != AV_NOPTS_VALUE) vs.AudioClock = frame->pts * av_q2d(vs.AudioSt->time_base);
                FF.av_frame_unref(frame);
                // A frame that converts to no bytes, or fails to convert, is dropped, and the next
                // frame is requested.
                if (size <= 0) continue;
                pts = vs.AudioClock;
                // The clock is moved to the end of these samples, which FillAudio relies on. For
                // example, 4096 bytes of 48000 Hz stereo add 4096/192000 ≈ 21.3 ms.
                vs.AudioClock =
                    vs.AudioClock + static_cast<double>(size) / (2.0 * vs.AudioChannels * vs.AudioRate);
                return size;
            }
            vs.AudioPacketPending = false;
            if (result != AVERROR(EAGAIN) && result != AVERROR_EOF)
                LogMessage(this, llWarning, "avcodec_decode_audio2() failed");
        }
        // While paused, or when the queue gives no packet, -1 makes FillAudio play silence without
        // moving the clock.
        if (vs.Paused || vs.AudioQ.Aborted()) return -1;
        if (vs.AudioQ.Get(&packet, false) <= 0) return -1;
        // A flush packet is not sent; it clears the decoder's buffered state so that no samples
        // from before a seek come out.
        if (IsFlushPacket(&packet)) {
            FF.avcodec_flush_buffers(vs.AudioDec.get());
            continue;
        }
        // The packet's pts sets the clock; a frame pts decoded from it overrides it later.
        if (packet.pts != AV_NOPTS_VALUE) vs.AudioClock = packet.pts * av_q2d(vs.AudioSt->time_base);
        const int result = FF.avcodec_send_packet(vs.AudioDec.get(), &packet);
        FF.av_packet_unref(&packet);
        if (result < 0) {
            LogMessage(this, llWarning, "avcodec_decode_audio2() failed"); // the packet is skipped
            continue;
        }
        // Pending is set only after a successful send, so a skipped packet is never drained.
        vs.AudioPacketPending = true;
    }
}

// Converts a decoded frame into buffer 2 (the current buffer); its size in bytes, or -1.
int TCustomPlayer::ConvertAudio(TVideoState& vs, AVFrame* frame) {
    // The resampler is rebuilt when the input's format, rate or channel count differs from what it
    // was made for. Its output is always S16 at the device rate in the default layout for
    // AudioChannels.
    const int channels = frame->ch_layout.nb_channels;
    if (!vs.Swr || frame->format != vs.SwrFormat || frame->sample_rate != vs.SwrRate ||
        channels != vs.SwrChannels) {
        vs.Swr.reset();
        AVChannelLayout outLayout{};
        FF.av_channel_layout_default(&outLayout, vs.AudioChannels);
        AVChannelLayout inLayout{};
        // An invalid input layout is replaced by the default layout for its channel count.
        if (FF.av_channel_layout_check(&frame->ch_layout))
            FF.av_channel_layout_copy(&inLayout, &frame->ch_layout);
        else
            FF.av_channel_layout_default(&inLayout, channels);
        SwrContext* swr = nullptr;
        const int made = FF.swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_S16, vs.AudioRate, &inLayout,
                                                static_cast<AVSampleFormat>(frame->format),
                                                frame->sample_rate, 0, nullptr);
        vs.Swr.reset(swr);
        // On failure Swr is emptied, so the check below returns -1 and the next frame tries to
        // build it again.
        if (made < 0 || FF.swr_init(vs.Swr.get()) < 0) {
            vs.Swr.reset();
            const char* name = FF.av_get_sample_fmt_name(static_cast<AVSampleFormat>(frame->format));
            LogMessage(this, llError,
                       StrFormat("Cannot convert %s sample format to %s sample format",
                                 name ? name : "unknown", FF.av_get_sample_fmt_name(AV_SAMPLE_FMT_S16)));
        }
        // Both layouts are released whether or not the build succeeded.
        FF.av_channel_layout_uninit(&inLayout);
        FF.av_channel_layout_uninit(&outLayout);
        vs.SwrFormat = frame->format;
        vs.SwrRate = frame->sample_rate;
        vs.SwrChannels = channels;
    }
    if (!vs.Swr) return -1;
    uint8_t* out = vs.AudioBuf2.data();
    // Capacity is counted in samples per channel: AudioBufferSize bytes divided by 2 bytes times
    // the channel count.
    const int capacity = AudioBufferSize / (2 * vs.AudioChannels);
    const int samples = FF.swr_convert(vs.Swr.get(), &out, capacity,
                                       const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (samples < 0) {
        LogMessage(this, llError, "av_audio_convert() failed");
        return -1;
    }
    vs.AudioBuf = vs.AudioBuf2.data();
    // Bytes are samples × 2 × channels. For example, 1024 stereo samples give 4096.
    return samples * 2 * vs.AudioChannels;
}

// The waveform of the samples being heard, one trace per channel.
void TCustomPlayer::DrawWaveform(TVideoState& vs) {
    // At least one channel, so that the lane height below never divides by zero.
    const int channels = std::max(vs.AudioChannels, 1);
    const int width = vs.Width, height = vs.Height;
    if (width <= 0 || height <= 0 || vs.SampleArray.empty()) return;
    // The samples drawn, interleaved: taken from the ring at once, while the callback cannot write.
    std::vector<int16_t> samples(static_cast<size_t>(width) * channels);
    {
        std::lock_guard guard(vs.SampleLock);
        // The copy is taken under SampleLock because the audio thread writes the ring at the same
        // time.
        const int start = WaveformStart(vs, channels, width);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = vs.SampleArray[(start + i) % SampleRingSize];
    }
    sdl_.SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    sdl_.SDL_RenderClear(renderer_);
    sdl_.SDL_SetRenderDrawColor(renderer_, 255, 255, 255, 255);
    const int h = height / channels;
    // Each trace uses 45% of its lane. A sample times amplitude, shifted by 15, maps full scale to
    // about ±amplitude. For example, with h 200, amplitude is 90, and sample 16384 draws 45
    // pixels.
    const int amplitude = h * 9 / 20;
    for (int ch = 0; ch < channels; ++ch) {
        const int y1 = ch * h + h / 2;
        for (int x = 0; x < width; ++x) {
            const int y = (samples[static_cast<size_t>(x) * channels + ch] * amplitude) >> 15;
            // The bar runs from the lane's centre line to y1+y in either direction with height
            // |y|, so zero samples draw nothing.
            const SDL_Rect bar = y < 0 ? SDL_Rect{x, y1 + y, 1, -y} : SDL_Rect{x, y1, 1, y};
            if (bar.h > 0) sdl_.SDL_RenderFillRect(renderer_, &bar);
        }
    }
    // Draws one separator line between neighbouring lanes.
    for (int ch = 1; ch < channels; ++ch) {
        const SDL_Rect line{0, ch * h, width, 1};
        sdl_.SDL_RenderFillRect(renderer_, &line);
    }
    sdl_.SDL_RenderPresent(renderer_);
}

// Where the trace starts in the sample ring: about the sample being heard, moved back to a rising
// zero crossing so that a steady tone stands still (kept while paused). Called under SampleLock.
int TCustomPlayer::WaveformStart(TVideoState& vs, int channels, int width) {
    // While paused the previous start is reused, so the picture stands still.
    if (vs.Paused) return vs.LastIStart;
    // The delay counts samples per channel back from the ring's write position. Bytes not yet
    // handed add to it, and time elapsed since the callback subtracts. For example, 512 left,
    // minus 480 for 10 ms at 48 kHz, plus 1280 for width 640 gives 1312.
    int delay = (vs.AudioBufSize - vs.AudioBufIndex) / (2 * channels);
    const int64_t last = vs.LastAudioCallback;
    if (last) delay -= static_cast<int>((NowMicroseconds() - last) * vs.AudioRate / 1000000);
    delay += 2 * width;
    // At least one screen width back, so the trace read from start never runs past the write
    // position.
    delay = std::max(delay, width);
    // The result always lies in the ring, also for negative input: -5 gives SampleRingSize - 5.
    const auto wrap = [](int i) { return ((i % SampleRingSize) + SampleRingSize) % SampleRingSize; };
    const int x = wrap(vs.SampleArrayIndex - delay * channels);
    int start = x;
    int best = INT_MIN;
    // Scans back up to 1000 ring entries, one frame at a time. It keeps the index with the largest
    // a-d among those whose samples 4 and 5 frames later differ in sign. With no crossing, start
    // stays at x.
    for (int i = 0; i < 1000; i += channels) {
        const int idx = wrap(x - i);
        const int a = vs.SampleArray[idx];
        const int b = vs.SampleArray[wrap(idx + 4 * channels)];
        const int c = vs.SampleArray[wrap(idx + 5 * channels)];
        const int d = vs.SampleArray[wrap(idx + 9 * channels)];
        if (a - d > best && b * c < 0) {
            best = a - d;
            start = idx;
        }
    }
    vs.LastIStart = start;
    return start;
}
