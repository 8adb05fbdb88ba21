// DVD titles come with their length. A damaged title may carry timestamps far from it: the output of
// a run on titles never runs past their length (by more than a second), and a title whose data ends
// well before its length is reported instead of passing for a whole one.

#include "engine/FFmpegException.h"
#include "engine/Saturating.h"
#include "engine/Transcoder.h"
#include "runtime/StrFormat.h"
#include "runtime/URLSchemes.h"

#include <algorithm>
#include <cmath>

using runtime::StrFormat;

namespace {

constexpr int64_t OneSecond = 1000000;
// More than the streams of a title run ahead of one another: a larger step of its timestamps is a jump.
constexpr int64_t kTimestampJump = 3 * OneSecond;

// The title time of the places of an input the disc could not read (skipped, and told as such).
int64_t UnreadLength(const AVFormatContext* ic) {
    int64_t length = 0;
    for (const TReadGap& gap : SchemeReadGaps(ic))
        length = SaturatingAdd(length, std::max<int64_t>(0, gap.End - gap.Start));
    return length;
}

} // namespace

void TTranscoder::PrepareTitleLimits() {
    FSession.TitleLength.assign(FFiles.InputCount, 0);
    FSession.ReadSpan.assign(FFiles.InputCount, {INT64_MAX, INT64_MIN});
    FSession.ReadBefore.assign(FFiles.InputCount, 0);
    FSession.ReadRuns.assign(FFiles.InputCount, 0);
    FSession.OutputTimeLimit = INT64_MAX;
    FSession.TimestampJumps = 0;
    int64_t total = 0;
    for (int f = 0; f < FFiles.InputCount; ++f) {
        const AVFormatContext* ic = FFiles.Inputs[f].Context.get();
        if (!ic || !SchemeInputDescription(ic) || ic->duration == AV_NOPTS_VALUE || ic->duration <= 0)
            return; // an input of unknown length: no limit
        FSession.TitleLength[f] = ic->duration;
        const int64_t offset = std::max<int64_t>(0, FFiles.Inputs[f].TsOffset);
        if (FJoinMode)
            total = SaturatingAdd(total, f == 0 ? SaturatingAdd(offset, ic->duration) : ic->duration);
        else
            total = std::max(total, SaturatingAdd(offset, ic->duration));
    }
    if (FFiles.InputCount == 0) return;
    const int64_t start = std::max<int64_t>(0, FSettings.StartTime);
    FSession.OutputTimeLimit = SaturatingAdd(std::max<int64_t>(0, SaturatingSub(total, start)), OneSecond);
}

void TTranscoder::NoteReadSpan(int File, const AVPacket* Pkt) {
    if (File < 0 || File >= static_cast<int>(FSession.ReadSpan.size())) return;
    // The streams known since the setup: the input's own stream list belongs to its reader thread,
    // which may add streams to it while this runs.
    const TInputFileRec& file = FSession.InputFileTable[File];
    if (Pkt->stream_index < 0 || Pkt->stream_index >= file.NbStreams) return;
    const int64_t t = Pkt->pts != AV_NOPTS_VALUE ? Pkt->pts : Pkt->dts;
    if (t == AV_NOPTS_VALUE) return;
    const AVRational tb = FSession.InputStreams[file.IstIndex + Pkt->stream_index]->St->time_base;
    const int64_t begin = FF.av_rescale_q(t, tb, AVRational{1, 1000000});
    const int64_t end = SaturatingAdd(
        begin, FF.av_rescale_q(std::max<int64_t>(0, Pkt->duration), tb, AVRational{1, 1000000}));
    auto& [first, last] = FSession.ReadSpan[File];
    // A jump of the timestamps (backwards, or forwards past anything a stream runs ahead of another)
    // starts a new run: the part of the title before it counts with its own length.
    if (first <= last &&
        (begin < SaturatingSub(last, kTimestampJump) || begin > SaturatingAdd(last, kTimestampJump))) {
        FSession.ReadBefore[File] = SaturatingAdd(FSession.ReadBefore[File], RunLength(File));
        ++FSession.ReadRuns[File];
        first = INT64_MAX;
        last = INT64_MIN;
    }
    first = std::min(first, begin);
    last = std::max(last, end);
}

// The length of an input's current run of timestamps (an input seek starts the first run later, not
// shorter).
int64_t TTranscoder::RunLength(int File) const {
    const auto [first, last] = FSession.ReadSpan[File];
    if (first > last) return 0;
    const int64_t startTime = FFiles.Inputs[File].Context->start_time;
    const int64_t start = FSession.ReadRuns[File] == 0 && startTime != AV_NOPTS_VALUE ? startTime : first;
    return std::max<int64_t>(0, SaturatingSub(last, start));
}

bool TTranscoder::PastTitleLength(const TInputStream& Ist) const {
    if (FSession.OutputTimeLimit == INT64_MAX) return false;
    bool fed = false;
    for (const TOutputStream* ost : FSession.OutputStreams) {
        if (ost->SourceIst != &Ist || !ost->Active) continue;
        if (OutputStreamTime(*ost) * 1000000.0 < static_cast<double>(FSession.OutputTimeLimit)) return false;
        fed = true;
    }
    return fed;
}

int64_t TTranscoder::FramesWithinTitleLength(const TOutputStream& Ost, const AVCodecContext* Enc) const {
    if (FSession.OutputTimeLimit == INT64_MAX || Enc->time_base.num <= 0 || Enc->time_base.den <= 0)
        return INT64_MAX;
    const double frames = static_cast<double>(FSession.OutputTimeLimit) / 1e6 / av_q2d(Enc->time_base);
    return static_cast<int64_t>(std::floor(frames)) - Ost.SyncOpts;
}

std::string TTranscoder::ShortTitleMessage() const {
    for (int f = 0; f < static_cast<int>(FSession.TitleLength.size()); ++f) {
        if (FSession.TitleLength[f] <= 0 || !FSession.InputFileTable[f].EofReached) return {};
    }
    for (int f = 0; f < static_cast<int>(FSession.TitleLength.size()); ++f) {
        // How far into the title the reading came, its parts together. The places the disc could not
        // read count as reached: they are reported on their own (a scratch at the end leaves the title
        // short).
        const int64_t read = SaturatingAdd(FSession.ReadBefore[f], RunLength(f));
        const int64_t reached = SaturatingAdd(read, UnreadLength(FFiles.Inputs[f].Context.get()));
        const int64_t tolerance = std::max<int64_t>(OneSecond, FSession.TitleLength[f] / 10);
        if (reached < FSession.TitleLength[f] - tolerance)
            return StrFormat("The data of input #%d ends early: %.2f s of %.2f s were read. The output keeps "
                             "what was read.",
                             f, static_cast<double>(read) / 1e6,
                             static_cast<double>(FSession.TitleLength[f]) / 1e6);
    }
    return {};
}

// A title's chosen sound that did not reach the output whole fails the run: a file without the sound
// the user chose is no rip, whatever else it holds. A track counts as lost when it covers less than
// half the length of a title of at least two seconds that was read to its end.
std::string TTranscoder::ShortTrackMessage() const {
    for (const TOutputStream* ost : FSession.OutputStreams) {
        if (!ost->SourceIst || !ost->St || ost->St->codecpar->codec_type != AVMEDIA_TYPE_AUDIO ||
            FTracks.IsSilence(ost->SourceIst->St))
            continue;
        const int f = ost->SourceIst->FileIndex;
        if (f < 0 || f >= static_cast<int>(FSession.TitleLength.size())) continue;
        const int64_t length = FSession.TitleLength[f];
        if (length < 2 * OneSecond || !FSession.InputFileTable[f].EofReached) continue;
        const std::optional<TInputDescription> described =
            SchemeInputDescription(FFiles.Inputs[f].Context.get());
        if (!described) continue;
        // The places the disc could not read are reported on their own, not as lost sound.
        const int64_t span =
            SaturatingAdd(ost->WrittenFirst == AV_NOPTS_VALUE ? 0 : ost->WrittenEnd - ost->WrittenFirst,
                          UnreadLength(FFiles.Inputs[f].Context.get()));
        if (span >= length / 2) continue;
        const std::string title =
            described->Title > 0 ? StrFormat("title %d", described->Title) : StrFormat("input #%d", f);
        return StrFormat("Audio track 0x%X of %s was lost: the output holds %.1f s of its sound for the "
                         "title's %.1f s (the title carries no more of it, or it could not be read). The "
                         "output keeps what was written.",
                         static_cast<unsigned>(TTitleTracks::DiscStreamID(ost->SourceIst->St)), title.c_str(),
                         static_cast<double>(span) / 1e6, static_cast<double>(length) / 1e6);
    }
    return {};
}
