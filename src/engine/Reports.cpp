// The reports of a run: the per-frame video statistics file and the progress report, which feeds the
// progress entry or writes report lines, with the size summary at the end.

#include "engine/FFmpegException.h"
#include "engine/Transcoder.h"
#include "runtime/FFLog.h"
#include "runtime/StrFormat.h"

#include <cmath>
#include <cstdio>

using runtime::StrFormat;

namespace {

double Psnr(double D) {
    return -10.0 * std::log10(D);
}

// The bytes written so far to an output's file (its current position when the size is unknown).
int64_t BytesWritten(AVIOContext* Pb) {
    int64_t size = FF.avio_size(Pb);
    if (size < 0) size = FF.avio_seek(Pb, 0, SEEK_CUR);
    if (size < 0) size = 0;
    return size;
}

// The PSNR figures of a video encoder: per plane and over all planes; at the end over all frames.
std::string PsnrText(const TOutputStream& Ost, const AVCodecContext* Enc, bool IsLast, int32_t Frames) {
    double errorSum = 0, scaleSum = 0;
    std::string text = "PSNR=";
    for (int j = 0; j < 3; ++j) {
        const double error = static_cast<double>(IsLast ? Enc->error[j] : Ost.CodedError[j]);
        double scale = Enc->width * Enc->height * 255.0 * 255.0;
        if (IsLast) scale *= Frames;
        if (j > 0) scale /= 4;
        errorSum += error;
        scaleSum += scale;
        text += StrFormat("%c:%2.2f ", "YUV"[j], Psnr(error / scale));
    }
    text += StrFormat("*:%2.2f ", Psnr(errorSum / scaleSum));
    return text;
}

// The size summary of the last report: the bytes of each kind and what the container added.
std::string SizeSummaryText(int64_t VideoSize, int64_t AudioSize, int64_t ExtraSize, int64_t TotalSize) {
    const int64_t sum = VideoSize + AudioSize + ExtraSize;
    const std::string overhead =
        sum > 0 ? StrFormat("%f%%", static_cast<double>(TotalSize - sum) * 100.0 / static_cast<double>(sum))
                : std::string("unknown");
    return StrFormat("video:%1.0fkB audio:%1.0fkB global headers:%1.0fkB muxing overhead %s\r\n",
                     static_cast<double>(VideoSize) / 1024, static_cast<double>(AudioSize) / 1024,
                     static_cast<double>(ExtraSize) / 1024, overhead.c_str());
}

// The time written on an output stream (seconds); the muxers' lock is held.
double WrittenTime(const TTranscodeSession& Session, const TOutputStream& Ost) {
    if (!Ost.St) return 0;
    const auto it = Session.StreamPts.find(Ost.St);
    return it == Session.StreamPts.end() ? 0.0 : static_cast<double>(it->second) * av_q2d(Ost.St->time_base);
}

} // namespace

double TTranscoder::OutputStreamTime(const TOutputStream& Ost) const {
    const std::unique_lock<std::mutex> guard = LockMuxers();
    return WrittenTime(FSession, Ost);
}

void TTranscoder::DoVideoStats(AVFormatContext*, TOutputStream& Ost, int FrameSize) {
    AVCodecContext* enc = Ost.Codec;
    if (!enc || enc->codec_type != AVMEDIA_TYPE_VIDEO) return;
    if (!FSettings.VStatsFile) {
        std::FILE* file = std::fopen(FSettings.VStatsFileName.c_str(), "w");
        if (!file) throw FFmpegException("fopen fail: " + FSettings.VStatsFileName);
        FSettings.VStatsFile.reset(file);
    }
    std::FILE* f = FSettings.VStatsFile.get();
    std::fprintf(f, "frame= %5d q= %2.1f ", Ost.FrameNumber,
                 Ost.CodedQuality / static_cast<float>(FF_QP2LAMBDA));
    if (enc->flags & AV_CODEC_FLAG_PSNR)
        std::fprintf(
            f, "PSNR= %6.2f ",
            Psnr(static_cast<double>(Ost.CodedError[0]) / (enc->width * enc->height * 255.0 * 255.0)));
    std::fprintf(f, "f_size= %6d ", FrameSize);
    const double timeBase = av_q2d(enc->time_base);
    double ti1 = static_cast<double>(Ost.SyncOpts) * timeBase;
    if (ti1 < 0.01) ti1 = 0.01;
    const double bitrate = timeBase > 0 ? FrameSize * 8 / timeBase / 1000.0 : 0;
    const double avgBitrate = static_cast<double>(FSession.VideoSize) * 8 / ti1 / 1000.0;
    std::fprintf(f, "s_size= %8.0fkB time= %0.3f br= %7.1fkbits/s avg_br= %7.1fkbits/s ",
                 static_cast<double>(FSession.VideoSize) / 1024, ti1, bitrate, avgBitrate);
    std::fprintf(f, "type= %c\n", FF.av_get_picture_type_char(static_cast<AVPictureType>(Ost.CodedPictType)));
}

void TTranscoder::ReportProgress(int FileIndex) {
    const int64_t now = Now();
    if (now - FSession.LastReportTime <= ProgressInterval) return;
    FSession.LastReportTime = now;
    PrintReport(false, FileIndex);
}

void TTranscoder::PrintReport(bool IsLast, int FileIndex) {
    const int verbosity = FSettings.Verbosity;
    // The figures of what was written are taken under the muxers' lock, the report made after it.
    std::unique_lock<std::mutex> guard = LockMuxers();
    // The size written so far.
    int64_t totalSize = 0;
    if (FFiles.OutputCount > 0 && FFiles.Outputs[0].Context && FFiles.Outputs[0].Context->pb)
        totalSize = BytesWritten(FFiles.Outputs[0].Context->pb);
    double t1 = 1e10;
    int32_t frame = -1;
    int32_t fps = -1;
    float q = -1.0f;
    std::string text;

    // The figures of the first active video stream and the earliest stream time.
    bool videoReported = false;
    for (const TOutputStream* ost : FSession.OutputStreams) {
        const AVCodecContext* enc = ost->Codec;
        const bool video = enc && enc->codec_type == AVMEDIA_TYPE_VIDEO;
        const float quality = ost->StreamCopy ? -1.0f : ost->CodedQuality / static_cast<float>(FF_QP2LAMBDA);
        if (video && videoReported) text += StrFormat("q=%2.1f ", quality);
        if (video && !videoReported && ost->Active == 1) {
            const double elapsed = static_cast<double>(Now() - FSession.TimerStart) / 1000000.0;
            frame = ost->FrameNumber - QueuedPictures(*ost);
            if (frame < 1) return;
            fps = elapsed > 1 ? static_cast<int32_t>(std::trunc(frame / elapsed + 0.5)) : 0;
            q = quality;
            text += StrFormat("frame=%5d fps=%3d q=%3.1f ", frame, fps, q);
            if (IsLast) text += "L";
            if (FSettings.QPHist) {
                const long qp = std::lround(ost->CodedQuality / static_cast<double>(FF_QP2LAMBDA));
                if (qp >= 0 && qp < static_cast<long>(FSession.QPHistogram.size()))
                    ++FSession.QPHistogram[qp];
                for (int j = 0; j < 32; ++j)
                    text += StrFormat(
                        "%X", static_cast<int>(std::lround(std::log2(FSession.QPHistogram[j] + 1.0))));
            }
            if (enc->flags & AV_CODEC_FLAG_PSNR) text += PsnrText(*ost, enc, IsLast, frame);
            videoReported = true;
        }
        const double time = WrittenTime(FSession, *ost);
        if (time > 0 && time < t1) t1 = time;
    }
    guard.unlock();

    // No stream has written anything yet (an early report of a slow start): no time is done.
    if (t1 == 1e10) t1 = 0;
    // A time too small to divide by.
    if (t1 < 0.01) t1 = 0.01;

    // The report: the progress entry, or a report line.
    if (ProgressEntry || verbosity > 0 || IsLast) {
        const double bitrate = static_cast<double>(totalSize) * 8 / t1 / 1000.0;
        text += StrFormat("size=%8.0fkB time=%0.2f bitrate=%6.1fkbits/s",
                          static_cast<double>(totalSize) / 1024, t1, bitrate);
        if (FSession.NbFramesDup || FSession.NbFramesDrop)
            text += StrFormat(" dup=%d drop=%d", FSession.NbFramesDup, FSession.NbFramesDrop);
        if (FSession.DupDropChanged && verbosity >= 0 && ProgressEntry) {
            FSession.DupDropChanged = false;
            LogMessage(FEngine, llVerbose, text);
        }
        if (ProgressEntry)
            ProgressEntry(FEngine, FileIndex, frame, fps, q, static_cast<float>(bitrate), totalSize,
                          static_cast<int64_t>(std::trunc(t1 * 1000000)), ExpectedDuration);
        else if (verbosity >= 0)
            LogMessage(FEngine, llVerbose, text);
    }

    // The size summary of the last report.
    if (IsLast && verbosity >= 0)
        LogMessage(FEngine, llVerbose,
                   SizeSummaryText(FSession.VideoSize, FSession.AudioSize, FSession.ExtraSize, totalSize));
}
