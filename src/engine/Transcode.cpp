// The transcode step of a run: setup, loop and end, and the cleanup that follows them whatever
// happened. The loop plugs in at TranscodeLoop; it passes the pause gate once per packet, tests
// StopRequested() and ends with TranscodeEnd.

#include "engine/FFmpeg.h"
#include "mediainfo/FFUtils.h"
#include "runtime/FFLog.h"
#include "runtime/StrFormat.h"

#include <chrono>

using runtime::StrFormat;

// Run times, report intervals, rate emulation and the I/O timer measure on the steady clock: a change
// of the wall clock while a task runs moves none of them.
int64_t TCustomFFmpeg::Now() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void TCustomFFmpeg::Transcode() {
    FRemoveOutputs = false;
    TranscodeSetup(); // frees what it built when it fails
    try {
        TranscodeLoop();
    } catch (...) {
        TranscodeCleanup();
        throw;
    }
    TranscodeCleanup();
}

void TCustomFFmpeg::TranscodeEnd() {
    // Trailers (a joined output has one).
    int trailerError = 0;
    int trailerFile = 0;
    for (int i = 0; i < FFiles.OutputCount; ++i) {
        if (FJoinMode && i > 0) break;
        if (i >= static_cast<int>(FSession->HeaderWritten.size()) || !FSession->HeaderWritten[i]) continue;
        FSession->HeaderWritten[i] = false;
        TrimChaptersToWritten(i);
        const int error = FF.av_write_trailer(FFiles.Outputs[i].Context.get());
        if (error < 0 && trailerError == 0) {
            trailerError = error;
            trailerFile = i;
        }
    }
    PrintReport(true, -1);
    // The encoders and decoders of the tables.
    for (TOutputStream* ost : FSession->OutputStreams) {
        if (!ost->EncoderOpened) continue;
        FOpenedCodecs.Forget(ost->Codec, true);
        FF.avcodec_close(ost->Codec);
        ost->EncoderOpened = false;
    }
    for (auto& ist : FSession->InputStreams) {
        if (!ist->DecoderOpened) continue;
        FOpenedCodecs.Forget(ist->DecCtx.get(), false);
        FF.avcodec_close(ist->DecCtx.get());
        ist->DecoderOpened = false;
    }
    if (trailerError < 0)
        throw FFmpegException(
            ErrorText(StrFormat("Could not write trailer for output file #%d", trailerFile), trailerError));
}
