#pragma once

// Helpers of the conversion job's tests: a view that records what the job shows, waiting while the
// main thread serves events, ISO images with a chosen volume label, and what ffprobe finds in a file.

#include "core/ConvertJob.h"
#include "support/MediaLibs.h"
#include "support/Spawn.h"
#include "support/TestPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace jobtest {

class TRecordingView : public app::TConvertJobView {
public:
    std::vector<std::string> Lines;
    std::vector<app::TProgressFigures> Figures;
    std::vector<int> Gauges;
    std::vector<std::string> Errors;
    int RunEnds = 0;

    void LogLine(const std::string& line) override { Lines.push_back(line); }
    void ShowFigures(const app::TProgressFigures& figures) override { Figures.push_back(figures); }
    void SetGauge(int percent) override { Gauges.push_back(percent); }
    void ShowTaskError(const std::string& message) override { Errors.push_back(message); }
    void RunEnded() override { ++RunEnds; }
};

// Serves the main thread's events until the condition holds; false when the limit passed first.
inline bool WaitFor(const std::function<bool()>& condition,
                    std::chrono::seconds limit = std::chrono::seconds(180)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Serves events for a while.
inline void ServeFor(std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// An ISO image of an empty disc with that volume label, made with genisoimage.
inline std::string MakeLabelledImage(const testsupport::ScratchDir& dir, const std::string& name,
                                     const std::string& label) {
    const std::string content = dir.File("empty-content");
    QDir().mkpath(QString::fromStdString(content));
    const std::string image = dir.File(name);
    std::string error;
    EXPECT_EQ(testsupport::RunTool("genisoimage", {"-quiet", "-V", label, "-o", image, content}, &error), 0)
        << error;
    return image;
}

// ffprobe's duration of a file in seconds (0 when it cannot read it) and its stream types.
struct TProbe {
    double Duration = 0;
    std::vector<std::string> Streams;
    bool Ok = false;
};
inline TProbe Probe(const std::string& file) {
    const testsupport::TToolRun run =
        testsupport::SpawnTool("ffprobe",
                               {"-v", "error", "-show_entries", "format=duration:stream=codec_type", "-of",
                                "default=noprint_wrappers=1", file},
                               60);
    TProbe r;
    r.Ok = run.ExitCode == 0;
    for (const QString& line : QString::fromStdString(run.Output).split('\n')) {
        if (line.startsWith("duration=")) r.Duration = line.mid(9).toDouble();
        if (line.startsWith("codec_type=")) r.Streams.push_back(line.mid(11).toStdString());
    }
    return r;
}

// True when ffmpeg decodes the whole file without an error.
inline bool DecodesCleanly(const std::string& file) {
    std::string error;
    const int code = testsupport::RunTool("ffmpeg", {"-v", "error", "-i", file, "-f", "null", "-"}, &error);
    return code == 0 && error.empty();
}

} // namespace jobtest
