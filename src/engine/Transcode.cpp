// The transcode step of a run: the engine makes a transcoder for the setup, runs its loop and ends the
// transcode by destroying it, whatever happened. The loop passes the pause gate once per packet, tests
// StopRequested() and ends with TranscodeEnd.

#include "engine/FFmpeg.h"
#include "mediainfo/FFUtils.h"
#include "runtime/FFLog.h"
#include "runtime/StrFormat.h"

using runtime::StrFormat;

// --- the engine's side ---

void TCustomFFmpeg::StartSession() {
    FTranscoder = std::make_unique<TTranscoder>(TTranscodeContext{
        this, FMaxFiles, FOptions, FFiles, FTracks, FHooks, FIO, FOpenedCodecs, FRun, FJoinMode, FLastError,
        FRemoveOutputs, ProgressInterval, ProgressEntry, AudioHookEntry, VideoInputHookEntry,
        VideoOutputHookEntry, ExpectedDuration, EncodeStageMode});
}

void TCustomFFmpeg::TranscodeSetup() {
    StartSession();
    try {
        FTranscoder->TranscodeSetup();
    } catch (...) {
        TranscodeCleanup();
        throw;
    }
}

void TCustomFFmpeg::TranscodeCleanup() {
    FTranscoder.reset();
}

void TCustomFFmpeg::Transcode() {
    FRemoveOutputs = false;
    TranscodeSetup(); // frees what it built when it fails
    try {
        FTranscoder->TranscodeLoop();
    } catch (...) {
        TranscodeCleanup();
        throw;
    }
    TranscodeCleanup();
}

// --- the transcoder ---

TTranscoder::TTranscoder(const TTranscodeContext& Context)
    : TTranscodeContext(Context), FSettings(FOptions.Settings), FGenericOptions(FOptions.GenericOptions),
      FPreviewFlags(FHooks.PreviewFlags()), FWriting(FIO.Writing),
      FEncodesOnStages(EncodesOnStages(FSettings, EncodeStageMode)), FSession(FMaxFiles, Now()) {}

// Frees everything the setup built (also after a failure), closing the codecs the setup and the loop
// opened that are still open; the session's state goes after this, with the transcoder's members.
TTranscoder::~TTranscoder() {
    DropEncodeStages();            // the stage threads end before the encoders they use are closed
    FSession.HeldChapters.clear(); // given back to their outputs
    FOpenedCodecs.CloseAll();
    for (int k = 0; k < FMaxFiles; ++k)
        for (auto& ost : FFiles.Outputs[k].Streams)
            ost->EndRun();
    RemoveStopInterrupt();
}

void TTranscoder::TranscodeEnd() {
    // Trailers (a joined output has one).
    int trailerError = 0;
    int trailerFile = 0;
    for (int i = 0; i < FFiles.OutputCount; ++i) {
        if (FJoinMode && i > 0) break;
        if (i >= static_cast<int>(FSession.HeaderWritten.size()) || !FSession.HeaderWritten[i]) continue;
        FSession.HeaderWritten[i] = false;
        TrimChaptersToWritten(i);
        const int error = FF.av_write_trailer(FFiles.Outputs[i].Context.get());
        if (error < 0 && trailerError == 0) {
            trailerError = error;
            trailerFile = i;
        }
    }
    PrintReport(true, -1);
    // The encoders and decoders of the tables.
    for (TOutputStream* ost : FSession.OutputStreams) {
        if (!ost->EncoderOpened) continue;
        FOpenedCodecs.Forget(ost->Codec, true);
        FF.avcodec_close(ost->Codec);
        ost->EncoderOpened = false;
    }
    for (auto& ist : FSession.InputStreams) {
        if (!ist->DecoderOpened) continue;
        FOpenedCodecs.Forget(ist->DecCtx.get(), false);
        FF.avcodec_close(ist->DecCtx.get());
        ist->DecoderOpened = false;
    }
    if (trailerError < 0)
        throw FFmpegException(
            ErrorText(StrFormat("Could not write trailer for output file #%d", trailerFile), trailerError));
}
