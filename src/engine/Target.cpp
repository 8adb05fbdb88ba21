// ApplyTarget: the settings of the standard targets (VCD, SVCD, DVD, DV) for a TV norm.

#include "engine/FFmpeg.h"
#include "runtime/FFLog.h"

#include <cmath>

namespace {

enum TNorm { nmPAL, nmNTSC, nmFilm, nmUnknown };

// The norm of a frame rate given as frames per second (num/den): round(fps * 1000).
TNorm NormOfRate(int64_t num, int64_t den) {
    if (num <= 0 || den <= 0) return nmUnknown;
    const long long r = std::llround(static_cast<double>(num) * 1000.0 / static_cast<double>(den));
    if (r == 25000) return nmPAL;
    if (r == 29970 || r == 23976) return nmNTSC;
    return nmUnknown;
}

// The norm a target is made for: the one named, else the one of the pending frame rate or of the
// first input video stream whose rate tells, else DefaultNorm (PAL when it names none).
TNorm TargetNorm(const std::string& Norm, const std::string& DefaultNorm, const TPendingSettings& Settings,
                 const TFileSet& Files, const TCustomFFmpeg* Engine) {
    TNorm norm = Norm == "pal" ? nmPAL : Norm == "ntsc" ? nmNTSC : Norm == "film" ? nmFilm : nmUnknown;
    if (norm != nmUnknown) return norm;
    if (Settings.FrameRate.den == 0) throw FFmpegException("frame_rate is invalid.");
    norm = NormOfRate(Settings.FrameRate.num, Settings.FrameRate.den);
    for (int i = 0; norm == nmUnknown && i < Files.InputCount; ++i) {
        const AVFormatContext* ic = Files.Inputs[i].Context.get();
        for (unsigned j = 0; norm == nmUnknown && j < ic->nb_streams; ++j) {
            const AVStream* st = ic->streams[j];
            if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
            const AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
            norm = NormOfRate(rate.num, rate.den);
        }
    }
    if (norm == nmUnknown) norm = DefaultNorm == "film" ? nmFilm : DefaultNorm == "ntsc" ? nmNTSC : nmPAL;
    if (Settings.Verbosity > 0)
        LogMessageFmt(Engine, llVerbose, "Assuming %s for target.", norm == nmPAL ? "PAL" : "NTSC");
    return norm;
}

} // namespace

void TCustomFFmpeg::ApplyTarget(const std::string& Type, const std::string& Norm,
                                const std::string& DefaultNorm) {
    const TNorm norm = TargetNorm(Norm, DefaultNorm, FSettings, FFiles, this);
    const bool pal = norm == nmPAL;
    const char* rate = pal ? "25" : norm == nmNTSC ? "30000/1001" : "24000/1001";
    const char* gop = pal ? "15" : "18";
    auto defaultAspect = [this](const char* aspect) {
        if (FSettings.FrameAspectRatio == 0) {
            SetOption("aspect", aspect);
            LogMessageFmt(this, llInfo, "Assuming %s for aspect ratio", aspect);
        }
    };

    if (Type == "vcd") {
        SetOption("vcodec", "mpeg1video");
        SetOption("acodec", "mp2");
        SetOption("f", "vcd");
        SetOption("s", pal ? "352x288" : "352x240");
        SetOption("r", rate);
        SetGenericOption("g", gop);
        SetGenericOption("b", "1150000");
        SetGenericOption("maxrate", "1150000");
        SetGenericOption("minrate", "1150000");
        SetGenericOption("bufsize", "327680"); // 40 KiB of buffer, in bits
        SetGenericOption("ab", "224000");
        FSettings.AudioSampleRate = 44100;
        FSettings.AudioChannels = 2;
        SetGenericOption("packetsize", "2324");
        SetGenericOption("muxrate", "1411200"); // 2352 bytes per sector, 75 sectors per second, in bits
        // The VCD standard wants a mux preload of 0.44 seconds (the system header's initial delay).
        FSettings.MuxPreload = 0.44f;
        defaultAspect("4:3");
    } else if (Type == "svcd") {
        SetOption("vcodec", "mpeg2video");
        SetOption("acodec", "mp2");
        SetOption("f", "svcd");
        SetOption("s", pal ? "480x576" : "480x480");
        SetOption("r", rate);
        SetGenericOption("g", gop);
        SetGenericOption("b", "2040000");
        SetGenericOption("maxrate", "2516000");
        SetGenericOption("minrate", "0");
        SetGenericOption("bufsize", "1835008"); // 224 KiB, in bits
        SetGenericOption("flags", "+scan_offset");
        SetGenericOption("ab", "224000");
        FSettings.AudioSampleRate = 44100;
        SetGenericOption("packetsize", "2324");
        if (FSettings.AudioChannels == 1) FSettings.AudioChannels = 2;
        defaultAspect("4:3");
    } else if (Type == "dvd") {
        SetOption("vcodec", "mpeg2video");
        SetOption("acodec", "ac3");
        SetOption("f", "dvd");
        SetOption("s", pal ? "720x576" : "720x480");
        SetOption("r", rate);
        SetGenericOption("g", gop);
        SetGenericOption("b", "6000000");
        SetGenericOption("maxrate", "9000000");
        SetGenericOption("minrate", "0");
        SetGenericOption("bufsize", "1835008");
        SetGenericOption("packetsize", "2048");  // a DVD sector
        SetGenericOption("muxrate", "10080000"); // 1260000 bytes per second, in bits
        SetGenericOption("ab", "448000");
        FSettings.AudioSampleRate = 48000;
        if (FSettings.AudioChannels == 1) FSettings.AudioChannels = 2;
        defaultAspect("16:9");
    } else if (Type == "dv" || Type == "dv50") {
        SetOption("f", "dv");
        SetOption("s", pal ? "720x576" : "720x480");
        SetOption("pix_fmt", Type == "dv50" ? "yuv422p" : pal ? "yuv420p" : "yuv411p");
        SetOption("r", rate);
        FSettings.AudioSampleRate = 48000;
        FSettings.AudioChannels = 2;
    } else {
        throw FFmpegException("Unknown target type");
    }
}
