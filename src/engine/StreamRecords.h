#pragma once

// The records of one run's stream tables: input files, input streams and output streams. The
// transcode setup builds them, the loop and the audio, video and subtitle paths use them.

#include "runtime/LibraryPtr.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TDeinterlacer;
class TSubtitleOverlay;

// One input file of a run.
struct TInputFileRec {
    int32_t EofReached = 0; // end of file reached
    int IstIndex = 0;       // index of its first stream in the input stream table
    int NbStreams = 0;
};

// One input stream of a run.
struct TInputStream {
    int FileIndex = 0;
    int StIndex = 0; // index of the stream in its file
    AVStream* St = nullptr;
    int Discard = 1; // 1 until an output maps it
    bool DecodingNeeded = false;
    TCodecContextPtr DecCtx; // the opened decoder
    int64_t Start = 0;       // read start time, for rate emulation
    int64_t NextPts = AV_NOPTS_VALUE;
    int64_t Pts = 0;
    // timestamp correction state
    int64_t PtsCorrectionNumFaultyPts = 0;
    int64_t PtsCorrectionNumFaultyDts = 0;
    int64_t PtsCorrectionLastPts = AV_NOPTS_VALUE;
    int64_t PtsCorrectionLastDts = AV_NOPTS_VALUE;
    bool IsStart = true;
    bool ShowedMultiPacketWarning = false;
    bool IsPastRecordingTime = false;
    bool JoinDone = false; // decoder flushed when its input ended in join mode
    int64_t DecodedPictures = 0;
    // video filter chain: the chain's output (sink) and input (source) and the current filtered picture
    AVFilterContext* OutputVideoFilter = nullptr;
    AVFilterContext* InputVideoFilter = nullptr;
    TFramePtr FilteredPicture;
    // pictures of this stream are deinterlaced (the "deinterlace" setting or a DVD title's address)
    bool Deinterlace = false;
    std::shared_ptr<TDeinterlacer> Deinterlacer;
    // the subtitle pictures drawn onto this video stream (a DVD title with a subtitle chosen), or null
    std::shared_ptr<TSubtitleOverlay> Overlay;
    // for the subtitle stream that feeds an overlay: its decoder and the overlay it fills
    std::shared_ptr<TSubtitleOverlay> OverlaySink;
    // DVD subtitles of a title: the parser that puts together the pieces of a subtitle picture, and
    // the codec context it asks for (TitleTracks.cpp)
    TParserPtr Reassembler;
    TCodecContextPtr ReassemblerCtx;

    // --- decoder side, filled by the transcode setup ---
    const AVCodec* Decoder = nullptr; // the decoder DecCtx was made for (null: none needed)
    bool DecoderOpened = false;       // DecCtx is open and in the engine's opened-decoder list
    float Quality = 0;                // quality of the last decoded picture (lambda units)
};

// One output stream of a run.
struct TOutputStream {
    int FileIndex = 0;
    int Index = 0;       // stream index in its output file
    int SourceIndex = 0; // index of the source in the input stream table
    AVStream* St = nullptr;
    // The pass-2 statistics the encoder reads (its stats_in): owned here, so that they are freed on
    // every path, and outlive the encoder's context, which is freed first.
    TAVBuffer<char> PassStats;
    TCodecContextPtr EncCtx; // the encoder's context
    bool EncodingNeeded = false;
    bool StreamCopy = false;
    int32_t FrameNumber = 0;
    TInputStream* SyncIst = nullptr;
    int64_t SyncOpts = 0; // output frame or sample counter
    std::vector<TBSFContextPtr> BitstreamFilters;
    // video
    bool VideoResample = false;
    TFramePtr PictTmp;
    TSwsContextPtr ImgResampleCtx;
    int ResampleHeight = 0;
    int ResampleWidth = 0;
    int ResamplePixFmt = -1;
    int OriginalHeight = 0;
    int OriginalWidth = 0;
    std::vector<int64_t> ForcedKfPts; // in the codec time base
    int ForcedKfIndex = 0;
    // audio
    bool AudioResample = false;
    TSwrContextPtr Resample;
    int ResampleSampleFmt = -1;
    int ResampleChannels = 0;
    int ResampleSampleRate = 0;
    int ReformatPair = -6; // sample-format pair code, -6 = none
    TSwrContextPtr Reformat;
    TAudioFifoPtr Fifo;
    // two-pass log file
    TFilePtr LogFile;
    AVCodecID SavedCodecId = AV_CODEC_ID_NONE; // join mode: restored when the encoder is reopened
    int Active = 1;                            // 0 in join mode once its input has finished
    // Timestamps handed to the encoder, always increasing whatever the input clock does: the
    // samples sent so far (audio), the last picture's time (video, in codec time base units).
    int64_t SamplesOut = 0;
    int64_t LastPictPts = AV_NOPTS_VALUE;
    // Stream copy: the decoding time of the last packet copied (output time base), so that a copied
    // packet never goes back before it.
    int64_t LastCopyDts = AV_NOPTS_VALUE;
    // The span of time this record's packets cover in its output, in microseconds (none written:
    // AV_NOPTS_VALUE), for the check that a title's sound reached the output whole.
    int64_t WrittenFirst = AV_NOPTS_VALUE;
    int64_t WrittenEnd = AV_NOPTS_VALUE;

    // --- transcode state, filled by the setup and used by the loop, the output paths and reports ---
    // The codec context this record encodes and writes with: its own EncCtx, or in join mode for the
    // logical outputs after the first, the EncCtx of output file 0's record at the same position.
    AVCodecContext* Codec = nullptr;
    TInputStream* SourceIst = nullptr; // the source (input stream table entry SourceIndex)
    bool EncoderOpened = false;        // Codec is open and in the engine's opened-encoder list
    // video filter chain of this stream (text given with "vf" when the output was created)
    std::string VideoFilters;
    bool FiltersInUse = false;
    TFilterGraphPtr FilterGraph; // null without a filter chain
    // the encoder's report of the last packet written (quality in lambda units, picture type, the
    // per-plane squared errors when PSNR is computed)
    int CodedQuality = 0;
    int CodedPictType = 0;
    uint64_t CodedError[4] = {0, 0, 0, 0};
    bool HasCodedStats = false;

    // Frees what a run set up on the record (converters, filters, FIFO, two-pass log, the encoder's
    // subtitle header) and forgets its sources; the record itself stays with its output.
    void EndRun();
};
