// The source of every output stream: the stream map that names it, or the input stream of the same
// type with the most frames known.

#include "engine/FFmpegException.h"
#include "engine/Transcoder.h"
#include "mediainfo/FFUtils.h"
#include "runtime/StrFormat.h"

using runtime::StrFormat;

bool TTranscoder::InSelectedProgram(const TInputStream& Ist) const {
    const int32_t id = FSettings.OptProgramID;
    if (id == 0) return true;
    const AVFormatContext* ic = FFiles.Inputs[Ist.FileIndex].Context.get();
    for (unsigned p = 0; p < ic->nb_programs; ++p) {
        const AVProgram* program = ic->programs[p];
        if (program->id != id) continue;
        for (unsigned j = 0; j < program->nb_stream_indexes; ++j)
            if (static_cast<int>(program->stream_index[j]) == Ist.StIndex) return true;
    }
    return false;
}

// Without maps: among the input streams not yet taken, not discarded by their input, of the output's
// type (join mode: of the output's own input) and of the chosen program, the one with the most frames
// known wins; the libraries' own choice of the best stream of its input decides between equal counts,
// then the order. The kept tracks of a DVD title go in the disc's order instead, its chosen sound
// first, whatever order their first packets come in. None: the last stream of that type, even one that
// another output already uses.
int TTranscoder::FindUnmappedSource(const TOutputStream& Ost, AVMediaType Type) const {
    const int joined = FTracks.JoinedTrackSource(Ost, Type, FJoinMode, FSession.InputStreams);
    if (joined != -2) return joined;
    int source = -1;
    int64_t bestFrames = -1;
    bool bestPreferred = false;
    int bestRank = -1;
    for (size_t j = 0; j < FSession.InputStreams.size(); ++j) {
        const TInputStream& ist = *FSession.InputStreams[j];
        if (!ist.Discard || ist.St->discard == AVDISCARD_ALL || ist.St->codecpar->codec_type != Type)
            continue;
        if (FJoinMode && ist.FileIndex != Ost.FileIndex) continue;
        if (!InSelectedProgram(ist) || FTracks.IsDrawnSubtitle(ist)) continue;
        if (const int rank = FTracks.KeptTrackRank(ist); rank >= 0) {
            if (bestRank < 0 || rank < bestRank) {
                bestRank = rank;
                source = static_cast<int>(j);
            }
            continue;
        }
        if (bestRank >= 0) continue;
        const int64_t frames = ist.St->nb_frames;
        const bool preferred = FF.av_find_best_stream(FFiles.Inputs[ist.FileIndex].Context.get(), Type, -1,
                                                      -1, nullptr, 0) == ist.StIndex;
        if (frames > bestFrames || (frames == bestFrames && preferred && !bestPreferred)) {
            bestFrames = frames;
            bestPreferred = preferred;
            source = static_cast<int>(j);
        }
    }
    if (source < 0 && FSettings.OptProgramID == 0 && !FJoinMode)
        for (size_t j = 0; j < FSession.InputStreams.size(); ++j) {
            const TInputStream& ist = *FSession.InputStreams[j];
            if (ist.St->codecpar->codec_type == Type && ist.St->discard != AVDISCARD_ALL)
                source = static_cast<int>(j);
        }
    return source;
}

void TTranscoder::ChooseSource(TOutputStream& Ost, size_t TableIndex) {
    const AVMediaType type = Ost.Codec->codec_type;
    int source = -1;
    TInputStream* sync = nullptr;
    if (!FOptions.StreamMaps.empty()) {
        const TStreamMap& map = FOptions.StreamMaps[TableIndex];
        source = FSession.InputFileTable[map.FileIndex].IstIndex + map.StreamIndex;
        const AVMediaType inType = FSession.InputStreams[source]->St->codecpar->codec_type;
        if (inType != type)
            FailOutput(Ost.FileIndex, StrFormat("Codec type mismatch for mapping #%d.%d (%s) -> #%d.%d (%s)",
                                                map.FileIndex, map.StreamIndex, MediaTypeName(inType).c_str(),
                                                Ost.FileIndex, Ost.Index, MediaTypeName(type).c_str()));
        sync =
            FSession.InputStreams[FSession.InputFileTable[map.SyncFileIndex].IstIndex + map.SyncStreamIndex]
                .get();
    } else {
        source = FindUnmappedSource(Ost, type);
        if (source < 0)
            FailOutput(Ost.FileIndex,
                       StrFormat("Could not find input stream matching output stream #%d.%d (%s)",
                                 Ost.FileIndex, Ost.Index, MediaTypeName(type).c_str()));
    }
    Ost.SourceIndex = source;
    Ost.SourceIst = FSession.InputStreams[source].get();
    Ost.SourceIst->Discard = 0;
    Ost.SyncIst = sync ? sync : Ost.SourceIst;
    Ost.Active = 1;
}
