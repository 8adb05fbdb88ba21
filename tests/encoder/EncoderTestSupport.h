#pragma once

// Helpers of the encoder tests: the logger's lines, media made with ffmpeg, sample DVD addresses,
// what ffprobe finds in an output, and a recorder of the encoder's events.

#include "encoder/FFEncode.h"
#include "runtime/FFLog.h"
#include "support/SampleManifest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The application logger of the test program with every line it delivers.
class TEncoderLog {
public:
    static TEncoderLog& Instance();
    void Clear();
    bool Contains(TLogLevel Level, const std::string& Text) const;
    int CountContaining(const std::string& Part) const;

private:
    TEncoderLog();
    mutable std::mutex FLock;
    std::vector<std::pair<TLogLevel, std::string>> FLines;
    TFFLogger FLogger;
};

// Loads the media libraries (fatal failure when they do not load) and clears the log lines.
void PrepareEncoderTest();
// Loads the DVD plug-in as well.
void PrepareSampleDVDTest();

// A 2 s clip made once per test program: 25 fps 160x120 MPEG-4 video and a 48 kHz stereo MP2 tone.
std::string SampleClip();

// The "opendvd:" address of a sample DVD title over a chapter range (To 0: the last chapter), with
// its first audio track.
std::string TitleAddress(const testsupport::TManifestTitle& Title, int From = 1, int To = 0);
const testsupport::TManifestTitle& SampleTitle(int Number);

// What ffprobe finds in a file.
struct TProbedStream {
    std::string Type, Codec, Language, Tag;
    std::string ChannelLayout; // as ffprobe names it: "stereo", "5.1", "unknown"...
    int Width = 0, Height = 0, SampleRate = 0, Channels = 0, Frames = 0;
    double FrameRate = 0;
};
struct TProbedFile {
    bool Ok = false;
    double Duration = 0;
    std::string Format;
    std::map<std::string, std::string> Tags; // the container's metadata
    std::vector<TProbedStream> Streams;
    const TProbedStream* Find(const std::string& Type) const;
};
// Probes a file; with CountFrames, decodes it to count each stream's frames.
TProbedFile ProbeFile(const std::string& Path, bool CountFrames = false);
// True when ffmpeg decodes the whole file without an error.
bool DecodesCleanly(const std::string& Path);

// Serves the main thread's events until the condition holds or the limit passed (then fails the
// test); the condition is checked between slices.
bool WaitServing(const std::function<bool()>& Condition,
                 std::chrono::seconds Limit = std::chrono::seconds(120));

// Ends the test program with a failure when a scope lasts longer than the limit (instead of hanging).
class TWatchdog {
public:
    TWatchdog(std::chrono::seconds Limit, std::string What);
    ~TWatchdog();

private:
    std::mutex FLock;
    std::condition_variable FDone;
    bool FFinished = false;
    std::thread FThread;
};

// Every event the encoder delivered, with the thread it came in.
struct TRecordedEvent {
    enum TKind { Progress, Terminate } Kind;
    int32_t TaskIndex = 0;
    std::thread::id Thread;
    bool MainThread = false;
    TProgressInfo Progress_;
    TTerminateInfo Terminate_;
};

class TEventRecorder {
public:
    // Connects to the encoder's progress and end events; Extra runs after recording (in the
    // event's thread).
    void Attach(TFFEncoder& Encoder, std::function<void(const TRecordedEvent&)> Extra = nullptr);
    std::vector<TRecordedEvent> Events() const;
    std::vector<TRecordedEvent> Ends() const;
    bool FinalSeen() const;
    int ProgressCount() const;

private:
    void Add(TRecordedEvent Event, const std::function<void(const TRecordedEvent&)>& Extra);
    mutable std::mutex FLock;
    std::vector<TRecordedEvent> FEvents;
};
