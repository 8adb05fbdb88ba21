// The life of a run as the engine sees it: start, the run itself, stop and end requests (the threads,
// the run state and the pause gate are the run controller's).

#include "engine/FFmpeg.h"

// --- start, run, end ---

void TCustomFFmpeg::FailStart(const std::string& Message) {
    RecordException(Message);
    Finish();
}

TConvertThread* TCustomFFmpeg::Start(bool Threaded, TThreadPriority Priority) {
    if (!FRun.CanStart()) return nullptr;
    if (FFiles.OutputCount == 0) {
        CloseAll();
        FailStart("At least one output file must be specified");
        return nullptr;
    }
    if (FFiles.InputCount == 0) {
        CloseAll();
        FailStart("At least one input file must be specified");
        return nullptr;
    }
    FRun.BeginRun();
    if (!Threaded) {
        Run();
        return nullptr;
    }
    return FRun.StartWorker(Priority);
}

void TCustomFFmpeg::Run() {
    FRun.SetFinished(false);
    auto guarded = [this](auto&& step) {
        try {
            step();
        } catch (const std::exception& e) {
            RecordException(e.what());
        } catch (...) {
            RecordException("Unknown error");
        }
    };
    guarded([this] {
        Transcode();
        FRun.SetFinished(!StopRequested());
    });
    guarded([this] { FOpenedCodecs.CloseAll(); });
    guarded([this] { CloseAll(); });
    guarded([this] { Finish(); });
}

// --- stop, pause, resume ---

void TCustomFFmpeg::Stop(bool Wait) {
    if (!FRun.Stop(Wait)) FIO.Cancel(); // no worker: the next interrupt check reports a cancel
}

void TCustomFFmpeg::RequestEnd(bool Wait) {
    if (FRun.RequestEnd(Wait)) Stop(Wait);
}
