// Opening and closing the decoders of a playback's streams, and the audio device.

#include "player/FFPlay.h"
#include "player/PlayerInternal.h"

using namespace player;

// Opens the decoder of stream index and hooks it into vs: audio also opens the device and its
// buffers, video and subtitles start their decoding threads. Returns 0 on success and -1 on a bad
// index, a missing or failing decoder, a failed audio device or another media type; on failure the
// stream stays discarded.
int TCustomPlayer::StreamComponentOpen(TVideoState& vs, int index) {
    AVFormatContext* ic = vs.Ic;
    if (index < 0 || index >= static_cast<int>(ic->nb_streams)) return -1;
    AVStream* st = ic->streams[index];
    const AVCodec* codec = FF.avcodec_find_decoder(st->codecpar->codec_id);
    TCodecContextPtr dec(codec ? FF.avcodec_alloc_context3(codec) : nullptr);
    if (dec) {
        FF.avcodec_parameters_to_context(dec.get(), st->codecpar);
        dec->pkt_timebase = st->time_base;
        dec->workaround_bugs = FF_BUG_AUTODETECT;
        dec->error_concealment = FF_EC_GUESS_MVS | FF_EC_DEBLOCK;
        dec->lowres = 0;
        dec->thread_count = DecoderThreads;
    }
    if (!dec || FF.avcodec_open2(dec.get(), codec, nullptr) < 0) {
        LogMessage(this, llError, "avcodec_open() failed.");
        return -1;
    }
    switch (dec->codec_type) {
    case AVMEDIA_TYPE_AUDIO:
        vs.AudioDec = std::move(dec);
        vs.AudioSt = st;
        // A failed device undoes the audio fields, so the stream stays discarded and AudioStream
        // stays unset.
        if (OpenAudioDevice(vs) < 0) {
            vs.AudioDec.reset();
            vs.AudioSt = nullptr;
            return -1;
        }
        st->discard = AVDISCARD_DEFAULT;
        vs.AudioStream = index;
        // Rescaled to microseconds; -1 when the stream has no start time.
        vs.AudioStartTime = st->start_time != AV_NOPTS_VALUE
                                ? FF.av_rescale_q(st->start_time, st->time_base, AVRational{1, AV_TIME_BASE})
                                : -1;
        vs.AudioBufSize = 0;
        vs.AudioBufIndex = 0;
        vs.AudioBuf1.assign(AudioBufferSize, 0);
        vs.AudioBuf2.assign(AudioBufferSize, 0);
        vs.AudioBuf = vs.AudioBuf1.data();
        vs.AudioFrame.reset(FF.av_frame_alloc());
        vs.SampleArray.assign(SampleRingSize, 0);
        vs.AudioQ.Init();
        // Each queue starts with a flush marker, as after a seek.
        vs.AudioQ.PutFlush();
        // Unpausing the device starts the audio callback.
        sdl_.SDL_PauseAudioDevice(vs.AudioDevice, 0);
        return 0;
    case AVMEDIA_TYPE_VIDEO: {
        st->discard = AVDISCARD_DEFAULT;
        vs.VideoStream = index;
        vs.VideoSt = st;
        vs.VideoDec = std::move(dec);
        // The container's base rate is preferred, then its average rate; a differing codec rate is
        // only logged.
        const AVRational rate = st->r_frame_rate.num > 0 ? st->r_frame_rate : st->avg_frame_rate;
        const AVRational codecRate = vs.VideoDec->framerate;
        if (codecRate.num > 0 && rate.num > 0 && av_cmp_q(codecRate, rate) != 0)
            LogMessage(this, llInfo,
                       StrFormat("Seems stream %d codec frame rate differs from container frame rate: %2.2f "
                                 "(%d/%d) -> %2.2f (%d/%d)",
                                 index, av_q2d(codecRate), codecRate.num, codecRate.den, av_q2d(rate),
                                 rate.num, rate.den));
        // Seconds per frame: 25/1 gives 0.04, 30000/1001 about 0.0334; an unknown rate falls back
        // to 0.04.
        vs.FrameDelay = rate.num > 0 && rate.den > 0 ? av_q2d(av_inv_q(rate)) : 0.04;
        vs.VideoQ.Init();
        vs.VideoQ.PutFlush();
        vs.VideoTid = std::thread(&TCustomPlayer::VideoThreadRun, this, &vs);
        return 0;
    }
    case AVMEDIA_TYPE_SUBTITLE:
        st->discard = AVDISCARD_DEFAULT;
        vs.SubtitleStream = index;
        vs.SubtitleSt = st;
        vs.SubtitleDec = std::move(dec);
        vs.SubtitleQ.Init();
        vs.SubtitleQ.PutFlush();
        vs.SubtitleTid = std::thread(&TCustomPlayer::SubtitleThreadRun, this, &vs);
        return 0;
    default:
        return -1;
    }
}

// The device plays signed 16-bit samples of the stream's rate, with at most two channels.
int TCustomPlayer::OpenAudioDevice(TVideoState& vs) {
    // Six channels become 2 and zero becomes 1.
    const int channels = std::clamp(vs.AudioDec->ch_layout.nb_channels, 1, 2);
    SDL_AudioSpec wanted{};
    wanted.freq = vs.AudioDec->sample_rate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = static_cast<Uint8>(channels);
    wanted.silence = 0;
    wanted.samples = 1024;
    wanted.callback = &TCustomPlayer::AudioCallback;
    wanted.userdata = &vs;
    SDL_AudioSpec obtained{};
    // A zero sample rate opens nothing and fails like a refused device.
    vs.AudioDevice = wanted.freq > 0 ? sdl_.SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0) : 0;
    if (vs.AudioDevice == 0) {
        LogMessage(this, llError, std::string("SDL_OpenAudio() failed: ") + sdl_.SDL_GetError());
        return -1;
    }
    // With no changes allowed SDL converts to the wanted format, so the wanted rate and channels
    // describe the device; only its buffer size is taken from obtained.
    vs.AudioDeviceBufferBytes = static_cast<int>(obtained.size);
    vs.AudioRate = wanted.freq;
    vs.AudioChannels = channels;
    return 0;
}

// Each kind is taken down in order: the queue is aborted first to release its readers, then the
// thread is joined (for audio the device is closed, ending its callback) before the decoder and
// buffers are freed; the stream is discarded again at the end.
void TCustomPlayer::StreamComponentClose(TVideoState& vs, int index) {
    AVFormatContext* ic = vs.Ic;
    if (index < 0 || index >= static_cast<int>(ic->nb_streams)) return;
    AVStream* st = ic->streams[index];
    switch (st->codecpar->codec_type) {
    case AVMEDIA_TYPE_AUDIO:
        vs.AudioQ.Abort();
        if (vs.AudioDevice) sdl_.SDL_CloseAudioDevice(vs.AudioDevice);
        vs.AudioDevice = 0;
        vs.AudioQ.End();
        vs.Swr.reset();
        vs.AudioFrame.reset();
        vs.AudioDec.reset();
        vs.AudioSt = nullptr;
        vs.AudioStream = -1;
        vs.AudioStartTime = -1;
        break;
    case AVMEDIA_TYPE_VIDEO:
        vs.VideoQ.Abort();
        vs.PictQCond.notify_all();
        if (vs.VideoTid.joinable()) vs.VideoTid.join();
        vs.VideoQ.End();
        vs.VideoDec.reset();
        vs.VideoSt = nullptr;
        vs.VideoStream = -1;
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        vs.SubtitleQ.Abort();
        // The flag and the notify wake any thread waiting on SubPQCond before the join.
        vs.SubtitleStreamChanged = 1;
        vs.SubPQCond.notify_all();
        if (vs.SubtitleTid.joinable()) vs.SubtitleTid.join();
        vs.SubtitleQ.End();
        vs.SubtitleDec.reset();
        vs.SubtitleSt = nullptr;
        vs.SubtitleStream = -1;
        break;
    default:
        break;
    }
    st->discard = AVDISCARD_ALL;
}
