/*
 * Names output files after the source, turns encoder progress reports into display figures, and
 * drives one TFFEncoder through a single-task run. Start clears the last run's state and makes the
 * output folder. It then waits until a previous run has handed out its events, adds one task with
 * the first address, appends the other addresses as further inputs joined into one output, sets
 * the output and starts the task. The encoder reports back through the two callbacks set in the
 * constructor. Progress turns each report into figures for the view, and Terminate brings task
 * ends, read gaps and errors to the main thread. Detach cuts the callbacks and the view.
 */
#include "core/ConvertJob.h"

#include "core/UtilFuncs.h"
#include "core/globals.h"
#include "dvd/DVDPlugIn.h"
#include "encoder/FFEncode.h"
#include "runtime/StrFormat.h"
#include "runtime/Threads.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <chrono>
#include <cmath>
#include <thread>

using runtime::StrFormat;

namespace app {

namespace {

constexpr const char* LocalDVDName = "Local_DVD";
// The text GetVolumeLabel gives when no medium can be read.
constexpr const char* NoMediumLabel = "No CD Present";

} // namespace

std::string OutputBaseName(const std::string& sourcePath) {
    // A directory source takes the fixed name without asking for a volume label.
    if (QFileInfo(QString::fromStdString(sourcePath)).isDir()) return LocalDVDName;
    const std::string label = GetVolumeLabel(sourcePath);
    // The label is compared exactly, so a disc really labelled with that text also gets the fixed
    // name.
    if (label.empty() || label == NoMediumLabel) return LocalDVDName;
    return ReplaceInvalidChars(label, "_");
}

std::string OutputFileName(const std::string& sourcePath, const std::string& ext, const std::string& folder) {
    std::string name = ChangeFileExt(OutputBaseName(sourcePath), ext);
    // Catches, for example, a label that starts with '.'.
    if (name.empty() || name.front() == '.') name = ChangeFileExt(LocalDVDName, ext);
    return UniqueFileName(name, folder);
}

std::string TitleFileName(const std::string& sourcePath, int titleNumber, const std::string& ext,
                          const std::string& folder) {
    // %.2d pads to two digits: title 3 gives "_Title_03", and 12 stays "_Title_12". The base name
    // is not checked for a leading '.' here.
    return UniqueFileName(OutputBaseName(sourcePath) + StrFormat("_Title_%.2d", titleNumber) + ext, folder);
}

double NowDateTime() {
    // Days since 1899-12-30 in local time: 25569 days lie between that day and 1970-01-01.
    const QDateTime now = QDateTime::currentDateTime();
    // offsetFromUtc is in seconds and is added so that the day fraction follows the local clock.
    // At 10:00 UTC in UTC+2, the fraction is 0.5 (noon).
    const qint64 localMs = now.toMSecsSinceEpoch() + static_cast<qint64>(now.offsetFromUtc()) * 1000;
    // 86,400,000 ms per day. Local midnight on 1970-01-01 gives exactly 25569.0.
    return 25569.0 + static_cast<double>(localMs) / 86400000.0;
}

std::string TimeOfDayText(double dateTime) {
    // Only the fraction is kept, so a span of a day or more wraps: 1.25 days shows "6:00:00". fabs
    // keeps a negative value's fraction positive.
    const double fraction = std::fabs(dateTime - std::trunc(dateTime));
    // Rounding a fraction just under 1 can reach 86,400,000 exactly. The modulo folds that to 0,
    // so "24:00:00" cannot appear.
    long long ms = std::llround(fraction * 86400000.0) % 86400000LL;
    const long long seconds = ms / 1000;
    // 3725 seconds gives "1:02:05".
    return StrFormat("%lld:%.2lld:%.2lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

TProgressFigures ComputeProgressFigures(const TProgressInfo& p, double startTime, double now) {
    TProgressFigures f;
    if (p.TotalDuration > 0) {
        // Integer percent: 30 of 120 gives 25. The clamp keeps a position past the total at 100.
        const int64_t percent = p.CurrentDuration * 100 / p.TotalDuration;
        f.Gauge = static_cast<int>(std::clamp<int64_t>(percent, 0, 100));
    }
    // An output without video has no frame rate to show (the report gives -1).
    f.FPS = p.FPS >= 0 ? std::to_string(p.FPS) + " FPS" : "...";
    f.Time = MillisecondsToText(static_cast<int32_t>(p.CurrentDuration / 1000));
    // 1,048,576 bytes per MB: 1,310,720 bytes shows "1.25 MB".
    f.Size = StrFormat("%.2f MB", static_cast<double>(p.CurrentSize) / 1048576.0);
    const double elapsed = now - startTime;
    // elapsed is in days, as both inputs are date-times.
    f.ElapsedSeconds = elapsed * 86400.0;
    if (p.CurrentDuration > 0 && p.TotalDuration > 0) {
        // Straight extrapolation: if 30 of 120 units took 0.001 days, the total is 0.004 and 0.003
        // is left. This is skipped while nothing is written, which would divide by zero.
        const double estimated =
            static_cast<double>(p.TotalDuration) * elapsed / static_cast<double>(p.CurrentDuration);
        f.Estimated = TimeOfDayText(estimated);
        f.TimeLeft = TimeOfDayText(estimated - elapsed);
        f.LeftSeconds = (estimated - elapsed) * 86400.0;
    }
    f.Elapsed = TimeOfDayText(elapsed);
    return f;
}

// Both callbacks capture this. The destructor removes them first through Detach.
TConvertJob::TConvertJob(TConvertJobView& view) : view_(&view), encoder_(std::make_unique<TFFEncoder>()) {
    encoder_->SetOnProgress([this](TCustomEncoder*, PProgressInfo info) { Progress(info); });
    encoder_->SetOnTerminate([this](TCustomEncoder*, const TTerminateInfo& info) { Terminate(info); });
}

TConvertJob::~TConvertJob() {
    // Detached before stopping, so the stop's final events no longer reach this job or its view.
    Detach();
    encoder_->StopTasks(true);
}

void TConvertJob::Detach() {
    encoder_->SetOnProgress(nullptr);
    encoder_->SetOnTerminate(nullptr);
    // Also clears the video hooks that callers may have set through Encoder().
    encoder_->SetOnVideoInputHook(nullptr);
    encoder_->SetOnVideoOutputHook(nullptr);
    view_ = nullptr;
}

void TConvertJob::Log(const std::string& line) {
    // After Detach, log lines are dropped.
    if (view_) view_->LogLine(line);
}

std::vector<std::string> ReadGapsReport(const std::vector<TReadGap>& gaps) {
    // No gaps gives no lines at all, not even the first one.
    if (gaps.empty()) return {};
    std::vector<std::string> lines{
        StrFormat("Parts of the disc could not be read and were skipped (%d %s); the output has gaps there:",
                  static_cast<int>(gaps.size()), gaps.size() == 1 ? "place" : "places")};
    for (const TReadGap& gap : gaps)
        lines.push_back("  " + ReadGapText(gap));
    return lines;
}

TStartResult TConvertJob::Start(const TJobRequest& request) {
    // Cleared first so that a failed start does not show the previous run's path, error or gaps.
    errorText_.clear();
    outputPath_.clear();
    readGaps_.clear();

    // The output folder, with every missing level.
    const std::string folder = IncludeBackslash(request.OutputFolder);
    const QString qfolder = QString::fromStdString(folder);
    // An existing folder needs no mkpath. mkpath creates every missing level.
    if (!QFileInfo(qfolder).isDir() && !QDir().mkpath(qfolder)) {
        // chopped(1) drops the trailing separator, so the check sees the folder's path as a file
        // name. Something that exists there but is not a folder is in the way.
        errorText_ = std::string(QFileInfo::exists(qfolder.chopped(1))
                                     ? "A file of that name is in the way of the folder."
                                     : "The folder cannot be created.") +
                     "\n\r\n\rTarget: " + folder;
        return TStartResult::FolderError;
    }
    // Checked after the folder, so a request without titles still creates it.
    if (request.Addresses.empty()) return TStartResult::NoTitles;

    // A given OutputName is not passed through UniqueFileName.
    const std::string name = request.OutputName.empty()
                                 ? OutputFileName(request.SourcePath, request.Extension, folder)
                                 : request.OutputName;
    const std::string path = folder + name;

    // A run that has just ended may still be handing out its final event.
    while (encoder_->Working() && !encoder_->AllDone()) {
        // Pumping the main thread's events lets a pending Terminate of the last run finish before
        // ClearTasks drops its task.
        ProcessPendingMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    encoder_->ClearTasks();
    if (view_) view_->SetGauge(0);

    TInputOptions input;
    // The same record is reused, so it is reset before each input to keep one input's options off
    // the next.
    ResetInputOptions(input);
    const int32_t task = encoder_->AddTask(request.Addresses.front(), &input);
    const auto openError = [this] {
        Log("");
        Log("***File open error: " + encoder_->LastErrorMessage());
        Log("");
    };
    // A negative number means the first input did not open.
    if (task < 0) {
        openError();
        return TStartResult::OpenError;
    }
    Log("");
    Log(encoder_->Decoder().FileInfoText());
    for (size_t i = 1; i < request.Addresses.size(); ++i) {
        ResetInputOptions(input);
        if (!encoder_->AddInputFile(task, request.Addresses[i], &input)) {
            openError();
            return TStartResult::OpenError;
        }
        Log("");
        Log(encoder_->Decoder().FileInfoText());
    }

    TOutputOptions output;
    ResetOutputOptions(output);
    // Set before the preset, so ApplyPreset can still change it.
    output.Join = request.Addresses.size() > 1;
    if (request.ApplyPreset) request.ApplyPreset(output);
    if (!encoder_->SetOutputFile(task, path, &output)) {
        // The task is removed so the encoder keeps no task without an output.
        encoder_->RemoveTask(task);
        Log("");
        Log("***Cannot do convert, error: " + encoder_->LastErrorMessage());
        Log("");
        return TStartResult::OutputError;
    }
    Log("");
    Log("***Can do convert.");
    Log("");

    outputPath_ = path;
    // Stored in the global record, where Progress reads it back for every report.
    GlobalVars.ConvertStartTime = Clock();
    if (request.BeforeStart) request.BeforeStart();
    // Set before StartTask. Only a Terminate with a negative TaskIndex clears it.
    running_ = true;
    encoder_->StartTask(1);
    return TStartResult::Started;
}

void TConvertJob::Stop() {
    encoder_->StopTasks(true);
}

void TConvertJob::Pause() {
    encoder_->PauseTasks();
}

void TConvertJob::Resume() {
    encoder_->ResumeTasks();
}

void TConvertJob::Progress(PProgressInfo info) {
    // Delivered in the main thread (the encoder's default).
    if (!view_) return;
    // Figures are computed against the clock at each report, with the start time stored by Start.
    view_->ShowFigures(ComputeProgressFigures(*info, GlobalVars.ConvertStartTime, Clock()));
}

void TConvertJob::Terminate(const TTerminateInfo& info) {
    // A helper thread of the encoder: the view is served in the main thread, which keeps handling its
    // events meanwhile (a message box runs its own loop), so the final end always follows the last
    // task's error box.
    const TTerminateInfo copy = info;
    RunInMainThread([this, &copy] {
        if (!copy.ReadGaps.empty()) {
            // Gaps add up over the run's tasks and are cleared only by the next Start.
            readGaps_.insert(readGaps_.end(), copy.ReadGaps.begin(), copy.ReadGaps.end());
            Log("");
            for (const std::string& line : ReadGapsReport(copy.ReadGaps))
                Log(line);
            Log("");
        }
        // A negative TaskIndex marks the end of the whole run, not of one task. Only then do
        // running_ and RunEnded change.
        if (copy.TaskIndex < 0) {
            running_ = false;
            if (view_) view_->RunEnded();
        } else if (copy.Finished && view_) {
            view_->SetGauge(100);
        }
        if (copy.Exception && view_) view_->ShowTaskError(copy.ExceptionMsg);
    });
}

} // namespace app
