#pragma once

// Encodes the pictures of one video encoder on a thread of its own, so that decoding, deinterlacing,
// subtitle drawing, scaling and the sound of a run go on while the encoder works. The run thread
// hands over each picture ready for the encoder (a reference-counted copy) through a bounded queue
// of a few pictures; the stage's thread sends them to the encoder in that order and writes the
// packets it gets back. A drain request (a job without a picture) flushes the encoder when its input
// has ended. A failure on the stage's thread ends the stage; the run thread receives it, as it was
// raised, with its next hand-over.

#include "runtime/FFHeaders.h"
#include "runtime/LibraryPtr.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

struct TOutputStream;

// When a run encodes its video on stage threads. Automatic: when the run allows it (see
// TTranscoder::EncodesOnStages) and the machine has cores to spare for it; Always: whenever the run
// allows it; Never: the run thread encodes.
enum class TEncodeStageMode { Automatic, Always, Never };

class TEncodeStage {
public:
    // One picture for the encoder, or (Frame null) the end of its input: the encoder is drained.
    struct TJob {
        TFramePtr Frame;
        AVFormatContext* Output = nullptr; // where the packets go
        TOutputStream* Ost = nullptr;      // the output stream record the packets are written for
        // A filter chain's picture aspect, set on the encoder before the picture when num != 0.
        AVRational SampleAspect{0, 1};
    };
    // What the stage does and what it asks of the run, given by the engine.
    struct THooks {
        // On the stage's thread: encodes the job's picture (or drains the encoder) and writes the
        // packets. An exception ends the stage.
        std::function<void(TJob&)> Encode;
        // True while the run is paused: the stage takes no job meanwhile.
        std::function<bool()> Paused;
        // True once the run is asked to stop: the stage ends without encoding what waits.
        std::function<bool()> Stopping;
        // On the run thread, when it must wait for the stage of a paused run: the run's pause gate.
        std::function<void()> PassGate;
        // When set, the run thread waits in short slices and calls this between them (a run on the
        // main thread serves the hand-overs of other threads meanwhile, the stage's log lines
        // among them).
        std::function<void()> WhileWaiting;
    };
    // Pictures waiting at most: enough to smooth the encoder's uneven pace, few enough to bound
    // the memory (each is a full picture).
    static constexpr size_t DefaultDepth = 4;

    explicit TEncodeStage(THooks Hooks, size_t Depth = DefaultDepth);
    ~TEncodeStage(); // End()
    TEncodeStage(const TEncodeStage&) = delete;
    TEncodeStage& operator=(const TEncodeStage&) = delete;

    // Queues a job; blocks while the queue is full. Raises the stage's failure, if any. A job handed
    // over after a stop request or after End is dropped.
    void Submit(TJob Job);
    // Returns when every job queued so far is done (at once after a stop request); raises the
    // stage's failure, if any.
    void Drain();
    // Ends the thread and waits for it; jobs still waiting are dropped, the one under way finishes.
    void End();
    // Raises the failure that ended the stage, if any.
    void RaiseFailure() const;
    // Jobs done so far, and whether one is under way. A paused run's stage takes no job: once it is
    // not encoding, it stays so until the run goes on.
    size_t Done() const;
    bool Encoding() const;
    // Pictures queued and not yet taken by the encoder (a stop drops them).
    size_t Queued() const;

private:
    void Body();
    // Waits on the queue's condition; Lock is held. A main-thread run serves its hand-overs meanwhile;
    // a paused run passes its pause gate when the stage is what it waits for.
    void WaitForStage(std::unique_lock<std::mutex>& Lock);

    THooks FHooks;
    const size_t FDepth;
    mutable std::mutex FLock;
    std::condition_variable FChanged;
    std::deque<TJob> FQueue;
    bool FBusy = false; // a job is under way on the stage's thread
    bool FQuit = false;
    size_t FDone = 0;
    std::exception_ptr FFailure;
    std::thread FThread;
};
