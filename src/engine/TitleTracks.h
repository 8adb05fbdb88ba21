#pragma once

// The tracks of the DVD titles among an engine's inputs, as their inputs' scheme describes them:
// every kept audio and subtitle track becomes an output stream of its own, with its language, title,
// channels and (copied picture subtitles) colours and size; a join keeps the tracks its titles share,
// matched by stream id. The subtitle streams a title announces are made before probing, and their
// packets are put together whole.

#include "engine/FileSet.h"
#include "engine/StreamRecords.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class TTitleTracks {
public:
    // Files: the engine's inputs and outputs; Sender: the engine (the sender of the log lines).
    TTitleTracks(const TFileSet& Files, const void* Sender) : FFiles(Files), FSender(Sender) {}
    TTitleTracks(const TTitleTracks&) = delete;
    TTitleTracks& operator=(const TTitleTracks&) = delete;

    // How many output streams of each kind the inputs ask for (1 when they keep no further tracks);
    // a refusal message for a join whose titles share no audio track, else "".
    std::string KeptTrackCounts(bool Join, int& Audio, int& Subtitle) const;
    // In a join the n-th output stream of a kind takes the n-th shared stream id of its input: the
    // index of that stream in InputStreams (-1: none; -2: no such join).
    int JoinedTrackSource(const TOutputStream& Ost, AVMediaType Type, bool JoinMode,
                          const std::vector<std::unique_ptr<TInputStream>>& InputStreams) const;
    // An input subtitle stream that is drawn onto the pictures rather than kept.
    bool IsDrawnSubtitle(const TInputStream& Ist) const;
    // The language and title of a kept track, and the colours and size of its picture subtitles.
    void ApplyTrackFacts(TOutputStream& Ost, const TInputStream& Ist) const;
    // An encoded kept audio track keeps its own channels (and a surround track a surround rate).
    void KeepTrackChannels(TOutputStream& Ost, const TInputStream& Ist) const;
    // The subtitle streams a title announces, made before probing (they may begin late).
    static void AnnounceTitleSubtitles(AVFormatContext* IC);
    // The audio tracks chosen by their ids for a DVD title input (its one track and the tracks named
    // to keep) that the probed input has no stream for, in rising order.
    static std::vector<int> MissingChosenAudio(const AVFormatContext* IC);
    // A title stream's id as the disc numbers it: the demuxer gives MPEG audio its start code
    // (0x1C0..), the disc and its addresses 0xC0...
    static int DiscStreamID(const AVStream* St);
    // The place of a kept track of a DVD title among the output's tracks of its kind: the chosen
    // audio track first, then the others by their disc ids; -1 for a stream of another input.
    int KeptTrackRank(const TInputStream& Ist) const;
    // The message for a chosen track the title does not carry.
    static std::string MissingAudioMessage(const AVFormatContext* IC, int ID);
    // Puts a title's subtitle packets together whole: false while a subtitle picture is incomplete.
    bool WholeSubtitlePacket(TInputStream& Ist, AVPacket* Pkt) const;

    // DVD titles without sound among the inputs of an output that has sound (the titles joined to
    // them carry sound, or the output's format must carry it): each gets silent streams like the
    // sound streams of the first title with sound (else one of stereo PCM at 48 kHz), which are
    // filled with silence of the title's length.
    void GiveSilentTitlesSound(bool Join, bool FormatNeedsSound);
    // A stream that GiveSilentTitlesSound made.
    bool IsSilence(const AVStream* St) const;
    // The inputs are closed: their streams are gone.
    void ForgetSilence() { FSilence.clear(); }

private:
    std::optional<std::vector<int>> SharedTrackIds(AVMediaType Kind) const;
    std::string JoinedTrackCounts(int& Audio, int& Subtitle) const;

    const TFileSet& FFiles;
    const void* FSender;
    std::vector<const AVStream*> FSilence;
};
