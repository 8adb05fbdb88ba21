// Metadata and chapters of the outputs: the mapped metadata copied from the inputs, the chapters of
// an input copied into the output's time range, the chapters held back for the muxers that write them
// with the trailer, and the chapters trimmed to what a stopped run wrote.

#include "engine/FFmpegException.h"
#include "engine/Transcoder.h"
#include "runtime/StrFormat.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

using runtime::StrFormat;

void TTranscoder::CopyMappedMetadata() {
    auto fail = [this](const char* What, int Index) {
        FailSetup(StrFormat("Invalid %s index %d while processing metadata maps", What, Index), true);
    };
    // Picks the dictionary a specifier names. 's', 'c' and 'p' take the stream, chapter or program
    // at Index after a range check, and any other type takes the file's global metadata.
    auto select = [&](const TMetadataSpecifier& Spec, AVFormatContext* Ctx) -> AVDictionary** {
        switch (Spec.Type) {
        case 's':
            if (Spec.Index < 0 || Spec.Index >= static_cast<int>(Ctx->nb_streams)) fail("stream", Spec.Index);
            return &Ctx->streams[Spec.Index]->metadata;
        case 'c':
            if (Spec.Index < 0 || Spec.Index >= static_cast<int>(Ctx->nb_chapters))
                fail("chapter", Spec.Index);
            return &Ctx->chapters[Spec.Index]->metadata;
        case 'p':
            if (Spec.Index < 0 || Spec.Index >= static_cast<int>(Ctx->nb_programs))
                fail("program", Spec.Index);
            return &Ctx->programs[Spec.Index]->metadata;
        default:
            return &Ctx->metadata;
        }
    };
    for (const TMetadataMap& map : FOptions.MetadataMaps) {
        // A map with a negative file index on either side is skipped.
        if (map.Output.File < 0 || map.Input.File < 0) continue;
        if (map.Output.File >= FFiles.OutputCount) fail("output file", map.Output.File);
        if (map.Input.File >= FFiles.InputCount) fail("input file", map.Input.File);
        AVDictionary** out = select(map.Output, FFiles.Outputs[map.Output.File].Context.get());
        AVDictionary** in = select(map.Input, FFiles.Inputs[map.Input.File].Context.get());
        // AV_DICT_DONT_OVERWRITE keeps keys the output already has, so the output's own tags and
        // earlier maps win over later maps.
        FF.av_dict_copy(out, *in, AV_DICT_DONT_OVERWRITE);
    }
}

void TTranscoder::CopyChapters(int InputIndex, int OutputIndex, int64_t JoinShift) {
    AVFormatContext* is = FFiles.Inputs[InputIndex].Context.get();
    AVFormatContext* os = FFiles.Outputs[OutputIndex].Context.get();
    // The offset, in AV_TIME_BASE units, is where the output starts on the input's timeline: the
    // start time less the input's timestamp offset and the join shift.
    const int64_t offset = FSettings.StartTime - FFiles.Inputs[InputIndex].TsOffset - JoinShift;
    const int64_t recording = FSettings.RecordingTime;
    for (unsigned i = 0; i < is->nb_chapters; ++i) {
        const AVChapter* in = is->chapters[i];
        const int64_t ts = FF.av_rescale_q(offset, AV_TIME_BASE_Q, in->time_base);
        const int64_t rt =
            recording == INT64_MAX ? INT64_MAX : FF.av_rescale_q(recording, AV_TIME_BASE_Q, in->time_base);
        // Chapters that end before the output starts are skipped. The break assumes the input's
        // chapters are in start order.
        if (in->end < ts) continue;
        if (rt != INT64_MAX && in->start > rt + ts) break;
        auto* out = static_cast<AVChapter*>(FF.av_mallocz(sizeof(AVChapter)));
        if (!out) throw FFmpegException("av_mallocz fail");
        out->id = in->id;
        out->time_base = in->time_base;
        // Worked example: with start 10 s and recording 5 s, a 12–20 s chapter passes both checks
        // (20 ≥ 10 and 12 ≤ 15) and becomes 2–5 s.
        out->start = std::max<int64_t>(0, in->start - ts);
        out->end = std::min(rt, in->end - ts);
        if (FOptions.MetadataChaptersAutoCopy) FF.av_dict_copy(&out->metadata, in->metadata, 0);
        auto** chapters = static_cast<AVChapter**>(
            FF.av_realloc_array(os->chapters, os->nb_chapters + 1, sizeof(AVChapter*)));
        // When the realloc fails, the old array still belongs to the context, so only the new
        // chapter and its metadata are freed.
        if (!chapters) {
            FF.av_dict_free(&out->metadata);
            FF.av_free(out);
            throw FFmpegException("av_realloc fail");
        }
        os->chapters = chapters;
        os->chapters[os->nb_chapters++] = out;
    }
}

void TTranscoder::HoldChaptersForTrailer(int OutputIndex) {
    AVFormatContext* os = FFiles.Outputs[OutputIndex].Context.get();
    if (os->nb_chapters == 0) return;
    // The MP4 family takes its chapters with the trailer (Matroska writes them with the header).
    const std::string name = os->oformat->name;
    const bool mov = name == "mp4" || name == "mov" || name == "ipod" || name == "3gp" || name == "3g2" ||
                     name == "psp" || name == "f4v" || name == "ismv";
    if (!mov) return;
    // A fragmented file writes its index, and the chapters with it, with the header.
    int64_t flags = 0, fragDuration = 0, fragSize = 0;
    FF.av_opt_get_int(os->priv_data, "movflags", 0, &flags);
    FF.av_opt_get_int(os->priv_data, "frag_duration", 0, &fragDuration);
    FF.av_opt_get_int(os->priv_data, "frag_size", 0, &fragSize);
    // Any of these movflags bits, or a nonzero fragment duration or size, marks a fragmented file,
    // and its chapters are left in place.
    constexpr int64_t fragmented = (1 << 2) | (1 << 3) | (1 << 4); // empty_moov, frag_keyframe, frag_custom
    if ((flags & fragmented) != 0 || fragDuration != 0 || fragSize != 0) return;
    // try_emplace does not replace an existing holder, so the earlier holder is erased first.
    FSession.HeldChapters.erase(OutputIndex);
    FSession.HeldChapters.try_emplace(OutputIndex, os,
                                      std::vector<AVChapter*>(os->chapters, os->chapters + os->nb_chapters));
    // Only the pointer array is freed; the chapters now belong to the holder, and the header is
    // written without them.
    FF.av_freep(&os->chapters);
    os->nb_chapters = 0;
}

void THeldChapters::GiveBack() {
    if (FChapters.empty()) return;
    // FChapters is cleared after the move, so a second call finds nothing to give back.
    std::vector<AVChapter*> held = std::move(FChapters);
    FChapters.clear();
    AVFormatContext* os = FOutput;
    auto** chapters = static_cast<AVChapter**>(FF.av_malloc_array(held.size(), sizeof(AVChapter*)));
    // Chapters go back only into a context that has none. With no context, a failed allocation or
    // chapters already present, the held chapters and their metadata are freed.
    if (!os || !chapters || os->nb_chapters != 0) {
        FF.av_free(chapters);
        for (AVChapter* chapter : held) {
            FF.av_dict_free(&chapter->metadata);
            FF.av_free(chapter);
        }
        return;
    }
    std::copy(held.begin(), held.end(), chapters);
    os->chapters = chapters;
    os->nb_chapters = static_cast<unsigned>(held.size());
}

void TTranscoder::ReturnHeldChapters(int OutputIndex) {
    FSession.HeldChapters.erase(OutputIndex); // the holder gives them back
}

void TTranscoder::TrimChaptersToWritten(int OutputIndex) {
    // Held chapters are put back first so that the trim also covers them.
    ReturnHeldChapters(OutputIndex);
    AVFormatContext* os = FFiles.Outputs[OutputIndex].Context.get();
    if (os->nb_chapters == 0) return;
    // The end of what was written (a stopped run ends early): the latest output stream time.
    double end = 0;
    for (const TOutputStream* ost : FSession.OutputStreams)
        if (FJoinMode || ost->FileIndex == OutputIndex) end = std::max(end, OutputStreamTime(*ost));
    // When nothing was written, the chapters are kept as they are.
    if (end <= 0) return;
    unsigned kept = 0;
    for (unsigned i = 0; i < os->nb_chapters; ++i) {
        AVChapter* chapter = os->chapters[i];
        // Worked example: an end of 12.5 s in a 1/1000 time base gives a limit of 12500. A chapter
        // starting at 13000 is freed, and one spanning 10000–15000 now ends at 12500.
        const int64_t limit =
            FF.av_rescale_q(std::llround(end * 1000000.0), AV_TIME_BASE_Q, chapter->time_base);
        if (chapter->start >= limit) {
            FF.av_dict_free(&chapter->metadata);
            FF.av_free(chapter);
            continue;
        }
        chapter->end = std::min(chapter->end, limit);
        // Kept chapters are packed to the front in their original order; the array is not shrunk.
        os->chapters[kept++] = chapter;
    }
    os->nb_chapters = kept;
}
