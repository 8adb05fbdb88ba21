#pragma once

// The conversion job: turns the ticked titles into one encoder task writing one output file, starts it
// in a worker thread, turns the encoder's progress reports into the figures the progress window and
// the command-line ripper show, and hands the ends of the run to whoever drives it. No widgets: the
// main window and the command-line ripper both drive it through TConvertJobView.

#include "encoder/FFEncodeRecords.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TFFEncoder;

namespace app {

// The name a rip of this source is saved under, before the extension: the volume label of a disc or
// ISO image with the characters that file names cannot hold replaced by "_"; "Local_DVD" for a DVD
// folder, and also for a disc or image without a readable label.
std::string OutputBaseName(const std::string& sourcePath);
// OutputBaseName with its extension changed to ext, made unique in folder. A name that would start
// with "." (a hidden file) becomes "Local_DVD" + ext.
std::string OutputFileName(const std::string& sourcePath, const std::string& ext, const std::string& folder);
// The name of one title ripped to a file of its own (one file per title): OutputBaseName +
// "_Title_NN" (titleNumber 1-based, at least two digits) + ext, made unique in folder.
std::string TitleFileName(const std::string& sourcePath, int titleNumber, const std::string& ext,
                          const std::string& folder);

// The local date-time now, in days since 1899-12-30 (the form of TGlobalVars::ConvertStartTime).
double NowDateTime();
// "h:nn:ss" of a date-time's time of day (hours without a leading zero; a day or more wraps).
std::string TimeOfDayText(double dateTime);

// What one progress report shows. Fields left empty keep the text they had.
struct TProgressFigures {
    std::optional<int> Gauge;             // 0..100, when the total duration is known
    std::string FPS;                      // "25 FPS"; "..." without video
    std::string Time;                     // "00:01:05", position written so far
    std::string Size;                     // "1.25 MB"
    std::string Elapsed;                  // "0:00:12"
    std::optional<std::string> Estimated; // estimated total time, when there is something written
    std::optional<std::string> TimeLeft;
    double ElapsedSeconds = 0;
    std::optional<double> LeftSeconds;
};
// The figures of a report of a run started at startTime, at now (both date-times).
TProgressFigures ComputeProgressFigures(const TProgressInfo& info, double startTime, double now);

// Where a start ended.
enum class TStartResult {
    Started,
    NoTitles,    // nothing ticked: nothing happens
    FolderError, // the output folder could not be made (ErrorText says why)
    OpenError,   // an input could not be opened (logged)
    OutputError, // the output could not be made (logged)
};

// One start: the inputs in order, the source they come from (for the name), the output folder and
// the output format.
struct TJobRequest {
    std::vector<std::string> Addresses;
    std::string SourcePath;
    std::string OutputFolder;
    std::string Extension;                            // ".avi"
    std::function<void(TOutputOptions&)> ApplyPreset; // fills the reset output record
    // The output file's name in the folder; empty: named after the source (OutputFileName).
    std::string OutputName;
    // Called once everything is open, just before the task starts (the window stops its preview there).
    std::function<void()> BeforeStart;
};

struct TGlobalVars;
// (JobFormat.cpp) Sets the request's extension and preset from a class, format and preset number.
void SetJobFormat(TJobRequest& request, int formatClass, int format, int preset);
// The same for the current choice of the settings record (the class's format and its preset field).
void SetJobFormat(TJobRequest& request, TGlobalVars& vars);
// For a format that keeps subtitles as tracks (MKV): the subtitle chosen for each title becomes a
// track of its own instead of being drawn onto the picture, and the chosen audio track carries the
// disc's language and title. Other formats' addresses stay as they are.
void KeepChosenTracks(TJobRequest& request, const TGlobalVars& vars);
// The sound of the formats that keep every track (MKV): each track kept as the disc carries it
// (LPCM as FLAC, which the engine does for a container without a place for LPCM), or encoded.
enum class TAudioCodecChoice { Copy, AAC, Opus };
// Reads "copy", "aac" or "opus". False on anything else; `choice` is then left unchanged.
bool ParseAudioCodecChoice(std::string_view text, TAudioCodecChoice& choice);
// Puts the choice into the request's preset: the codec and, for an encoded one, its stereo rate
// (surround tracks get more: the engine scales it by their channels).
void ApplyAudioCodec(TJobRequest& request, TAudioCodecChoice choice);
// True when the record's chosen format keeps several audio and subtitle tracks per title (the
// title list then offers "All tracks").
bool ChosenFormatKeepsTracks(const TGlobalVars& vars);
// True when the record's chosen format and preset crop the pictures (see CropsPictures).
bool ChosenFormatCrops(TGlobalVars& vars);

// The side that shows the run. Every call comes in the main thread.
class TConvertJobView {
public:
    virtual ~TConvertJobView() = default;
    virtual void LogLine(const std::string& line) = 0;
    virtual void ShowFigures(const TProgressFigures& figures) = 0;
    virtual void SetGauge(int percent) = 0;
    // A task ended by an error.
    virtual void ShowTaskError(const std::string& message) = 0;
    // The run has ended (also after a stop).
    virtual void RunEnded() = 0;
};

class TConvertJob {
public:
    explicit TConvertJob(TConvertJobView& view);
    ~TConvertJob(); // detaches the events and stops a running task

    TConvertJob(const TConvertJob&) = delete;
    TConvertJob& operator=(const TConvertJob&) = delete;

    // The start procedure: output folder, name, task with its inputs and output, worker thread.
    TStartResult Start(const TJobRequest& request);
    // Stops the run and waits until it has ended; the file keeps what was written.
    void Stop();
    void Pause();
    void Resume();
    // Detaches the view: no more calls reach it (closing while a run is active).
    void Detach();

    bool Running() const { return running_; }
    const std::string& OutputPath() const { return outputPath_; }
    const std::string& ErrorText() const { return errorText_; }
    // The stretches of the disc the run could not read and skipped (the file has gaps there); empty
    // when everything read. Kept until the next start.
    const std::vector<TReadGap>& ReadGaps() const { return readGaps_; }
    // The encoder of the job's task (encoder/FFEncode.h).
    TFFEncoder& Encoder() { return *encoder_; }

    // Replaces the clock of the figures (tests); the default is NowDateTime.
    std::function<double()> Clock = NowDateTime;

private:
    void Log(const std::string& line);
    void Progress(PProgressInfo info);
    void Terminate(const TTerminateInfo& info);

    TConvertJobView* view_;
    std::unique_ptr<TFFEncoder> encoder_;
    bool running_ = false;
    std::string outputPath_;
    std::string errorText_;
    std::vector<TReadGap> readGaps_;
};

// The report of a run that skipped unreadable parts of the disc: a first line, then one line per
// skipped stretch with its title time and sectors.
std::vector<std::string> ReadGapsReport(const std::vector<TReadGap>& gaps);

} // namespace app
