// The command-line ripper's run: the settings and libraries it shares with the window, the disc,
// the rip with its progress, and Ctrl+C.

#include "cli/CliRipper.h"

#include "core/AutoCrop.h"
#include "core/Brand.h"
#include "core/ConvertJob.h"
#include "core/IniFile.h"
#include "core/Program.h"
#include "core/UtilFuncs.h"
#include "core/formats/OutputFormats.h"
#include "core/globals.h"
#include "dvd/DVDPlugIn.h"
#include "encoder/FFEncode.h"
#include "runtime/FFLoad.h"
#include "runtime/FFLog.h"
#include "runtime/StrFormat.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QSocketNotifier>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <iostream>
#include <mutex>
#include <unistd.h>

using runtime::StrFormat;

namespace cli {

namespace {

// Ctrl+C and SIGTERM reach the event loop through a pipe.
int StopPipe[2] = {-1, -1};

extern "C" void OnStopSignal(int) {
    const char c = 's';
    [[maybe_unused]] const ssize_t n = ::write(StopPipe[1], &c, 1);
    std::signal(SIGINT, SIG_DFL); // a second Ctrl+C ends the program at once
}

// The settings of the window, read but never written: title, brand keys and "system.dat" when it exists.
void ReadSharedSettings() {
    app::ProgramFolder = app::ExecutableFolder();
    app::SetApplicationTitle(app::TIniFile(app::BrandFileName()).ReadString(app::BrandSection, "Name", ""));
    app::GlobalVars = app::TGlobalVars{};
    app::ApplyBrandKeys(app::ReadBrandFile(app::BrandFileName()), app::ProgramFolder, app::GlobalVars);
    app::ResetSettings(app::GlobalVars);
    std::string name = app::ApplicationTitle();
    std::replace(name.begin(), name.end(), '/', ' ');
    const std::string appData = app::IncludeBackslash(app::ShellFolder("AppData"));
    for (const std::string& folder : {app::IncludeBackslash(appData + name), appData}) {
        if (QFileInfo::exists(QString::fromStdString(folder + app::SettingsFileName))) {
            app::GlobalVars.SettingsFolder = folder;
            app::LoadSettings(app::GlobalVars);
            return;
        }
    }
}

// The format of a name, searched in every class without regard to case.
const formats::TFormatInfo* FindFormatByName(const std::string& name) {
    for (int c = 0; c < formats::FormatClassCount; ++c)
        for (const formats::TFormatInfo& f : formats::FormatsOfClass(c))
            if (QString::fromStdString(name).compare(f.Name, Qt::CaseInsensitive) == 0) return &f;
    return nullptr;
}

// The job's view on a terminal or in a log: progress, errors, the end.
class TCliView : public app::TConvertJobView {
public:
    TCliView(std::ostream& out, std::ostream& err, bool quiet) : out_(out), err_(err), quiet_(quiet) {
        terminal_ = ::isatty(STDOUT_FILENO) && &out == &std::cout;
    }
    std::vector<std::string> Lines;
    bool Failed = false;
    std::string FailureText;
    bool Ended = false;
    QEventLoop* Loop = nullptr;

    void LogLine(const std::string& line) override {
        if (!line.empty()) Lines.push_back(line);
    }
    void ShowFigures(const app::TProgressFigures& f) override {
        if (f.Gauge) percent_ = *f.Gauge;
        if (quiet_) return;
        const std::string left = f.TimeLeft ? *f.TimeLeft : "-:--:--";
        if (terminal_) {
            const int filled = percent_ * 30 / 100;
            out_ << StrFormat("\r%3d%% [%s%s] %s  elapsed %s  left %s ", percent_,
                              std::string(filled, '#').c_str(), std::string(30 - filled, ' ').c_str(),
                              f.FPS.c_str(), f.Elapsed.c_str(), left.c_str())
                 << std::flush;
            barShown_ = true;
        } else if (percent_ / 10 != lastStep_) {
            lastStep_ = percent_ / 10;
            out_ << StrFormat("%d%%  %s  elapsed %s  left %s", percent_, f.FPS.c_str(), f.Elapsed.c_str(),
                              left.c_str())
                 << std::endl;
        }
    }
    void SetGauge(int percent) override { percent_ = percent; }
    void ShowTaskError(const std::string& message) override {
        EndBar();
        err_ << "dvdripper-cli: the rip failed: " << message << std::endl;
        Failed = true;
        FailureText = message;
    }
    void RunEnded() override {
        EndBar();
        Ended = true;
        if (Loop) Loop->quit();
    }
    void Reset() {
        Lines.clear();
        Ended = false;
        percent_ = 0;
        lastStep_ = -1;
    }

private:
    void EndBar() {
        if (barShown_) out_ << std::endl;
        barShown_ = false;
    }
    std::ostream& out_;
    std::ostream& err_;
    bool quiet_;
    bool terminal_ = false;
    bool barShown_ = false;
    int percent_ = 0;
    int lastStep_ = -1;
};

// The titles of the source; throws EArgumentError when there are none.
std::vector<TDiscTitle> ReadTitles(const std::string& source) {
    const int32_t count = EnumDVDTitles(source);
    if (count <= 0) throw EArgumentError(source + ": no DVD title(s) found; maybe not a valid DVD");
    std::vector<TDiscTitle> titles(count);
    for (int32_t i = 0; i < count; ++i)
        titles[i].Valid = GetDVDTitle(i, titles[i].Title);
    return titles;
}

// Loads the media libraries and the DVD plug-in from the application folder; false with a message.
bool LoadBackEnds(std::ostream& err) {
    const std::string libraryFolder = app::ProgramFolder + "lib";
    SetLibraryFolder(libraryFolder);
    if (!LoadMediaLibraries(EncoderLibraries)) {
        err << "dvdripper-cli: " << LoaderLastError() << std::endl;
        return false;
    }
    if (!LoadDVDPlugIn(libraryFolder, app::DVDPlugInInitText)) {
        err << "dvdripper-cli: " << DVDPlugInLastError() << std::endl;
        return false;
    }
    return true;
}

// The source as an absolute path, a folder with its trailing "/"; throws when it does not exist.
std::string SourcePath(const std::string& source) {
    const QFileInfo info(QString::fromStdString(source));
    if (!info.exists()) throw EArgumentError(source + ": no such DVD folder, image or drive");
    const std::string path = info.absoluteFilePath().toStdString();
    return info.isDir() ? app::IncludeBackslash(path) : path;
}

struct TFormatChoice {
    int Class = 0, Format = -1, Preset = -1;
};

// The format and preset: named, or the window's current choice. Throws EArgumentError.
TFormatChoice ChooseFormat(const TCliOptions& o) {
    int formatClass = app::GlobalVars.OutputFormatClass, format = -1;
    if (!o.Format.empty()) {
        const formats::TFormatInfo* f = FindFormatByName(o.Format);
        if (!f) throw EArgumentError("--format " + o.Format + ": no such format (see --formats)");
        formatClass = f->Class;
        format = f->Number;
    } else {
        app::TJobRequest probe;
        app::SetJobFormat(probe, app::GlobalVars);
        if (probe.Extension.empty())
            throw EArgumentError("--format: the window's format choice is not usable; name a format");
        format = formatClass == formats::fcVideo    ? app::GlobalVars.OutputVideoFormat
                 : formatClass == formats::fcDevice ? app::GlobalVars.OutputDeviceFormat
                                                    : app::GlobalVars.OutputAudioFormat;
    }
    const formats::TFormatInfo* info = formats::FindFormat(formatClass, format);
    int preset = -1;
    if (o.Preset) {
        preset = *o.Preset;
        if (preset >= static_cast<int>(info->Presets.size()))
            throw EArgumentError(StrFormat("--preset %d: %s has presets 0 to %d (see --formats)", preset,
                                           info->Name, static_cast<int>(info->Presets.size()) - 1));
    } else {
        const int32_t* stored = app::PresetField(app::GlobalVars, formatClass, format);
        preset = stored && *stored >= 0 && *stored < static_cast<int>(info->Presets.size()) ? *stored : 0;
    }
    return {formatClass, format, preset};
}

// The track choices that depend on the format: a format that keeps subtitles as tracks takes every
// audio track and every subtitle as a track unless told otherwise; subtitles as tracks are refused
// for the others, and several audio tracks for audio files. Throws EArgumentError.
void ApplyFormatTracks(TCliOptions& o, const TFormatChoice& choice) {
    const formats::TFormatInfo* info = formats::FindFormat(choice.Class, choice.Format);
    TOutputOptions preset;
    ResetOutputOptions(preset);
    formats::ApplyPreset(choice.Class, choice.Format, choice.Preset, preset);
    if (preset.VideoCodec == "copy" && o.SubtitleID && *o.SubtitleID != 0)
        throw EArgumentError(StrFormat("--subtitle 0x%x: preset %d of %s copies the pictures as they are and "
                                       "cannot draw a subtitle onto them; keep it as a track with "
                                       "--soft-subtitles",
                                       *o.SubtitleID, choice.Preset, info->Name));
    if (formats::KeepsSubtitleTracks(choice.Class, choice.Format)) {
        if (!o.AudioID && o.AudioTracks.Empty()) o.AudioTracks.All = true;
        if (!o.SubtitleID && !o.SoftSubtitles) {
            o.SoftSubtitles = dvd::TTrackList{true, {}};
            o.SubtitleID = 0; // kept as tracks, none drawn
        }
        return;
    }
    if (o.SoftSubtitles)
        throw EArgumentError(
            StrFormat("--soft-subtitles: %s files cannot hold DVD subtitles as tracks; choose "
                      "MKV, or draw one subtitle onto the picture with --subtitle ID",
                      info->Name));
    if (choice.Class == formats::fcAudio && !o.AudioTracks.Empty())
        throw EArgumentError(
            StrFormat("--audio: %s files hold one audio track; give one track id", info->Name));
}

// The inputs of each run: all in one, or one run per title.
std::vector<std::vector<size_t>> RunGroups(size_t count, bool separate) {
    std::vector<std::vector<size_t>> runs;
    for (size_t i = 0; i < count; ++i) {
        if (separate || runs.empty()) runs.emplace_back();
        runs.back().push_back(i);
    }
    return runs;
}

int Rip(TCliOptions o, std::ostream& out, std::ostream& err) {
    o.Source = SourcePath(o.Source);
    const std::vector<TDiscTitle> titles = ReadTitles(o.Source);
    const TFormatChoice choice = ChooseFormat(o);
    ApplyFormatTracks(o, choice);
    const bool crops = app::CropsPictures(choice.Class, choice.Format, choice.Preset);
    if (o.Crop && o.Crop->Mode != app::TCropChoice::Off && !crops)
        throw EArgumentError(
            StrFormat("--crop: preset %d of %s does not crop the pictures; the MKV presets that "
                      "encode them (1 to 4) do",
                      choice.Preset, formats::FindFormat(choice.Class, choice.Format)->Name));
    const bool keepsTracks = formats::KeepsSubtitleTracks(choice.Class, choice.Format);
    if (o.AudioCodec && !keepsTracks)
        throw EArgumentError(StrFormat("--audio-codec: the sound of %s files is set by their presets; the "
                                       "MKV presets take copy, aac or opus",
                                       formats::FindFormat(choice.Class, choice.Format)->Name));
    std::vector<int> numbers;
    const dvd::TMainFeature mainFeature = MainFeatureOf(titles);
    const std::vector<std::string> addresses = ChosenAddresses(o, titles, &numbers, mainFeature);
    if (o.Titles == TCliOptions::tcMainFeature && !o.Quiet)
        out << dvd::MainFeatureLine(mainFeature) << std::endl;

    const std::string folder = app::IncludeBackslash(
        QFileInfo(QString::fromStdString(o.Output.empty() ? app::GlobalVars.OutputFileDir : o.Output))
            .absoluteFilePath()
            .toStdString());

    if (!LoadBackEnds(err)) return ecFailed;
    TFFLogger logger;
    std::mutex logLock;
    std::vector<std::string> libraryLines, warnings;
    std::atomic<const void*> decoder = nullptr; // its warnings are the job's own business
    logger.SetTriggerEventInMainThread(false);
    logger.SetLogLevel(llWarning);
    // The errors are told when the rip fails; the engine's own warnings (tracks a join leaves out)
    // also when it starts. The libraries' and the media information's warnings stay untold, and so
    // do the engine's verbose lines (the stream mapping), which the logger hands on at any level and
    // which the encoding thread may log before or after the warnings are printed.
    logger.SetOnLog([&](const void* sender, uint32_t, TLogLevel level, const std::string& text) {
        std::lock_guard guard(logLock);
        if (level <= llError)
            libraryLines.push_back(text);
        else if (level == llWarning && sender != &logger && sender != decoder.load())
            warnings.push_back(text);
    });

    TCliView view(out, err, o.Quiet);
    app::TConvertJob job(view);
    decoder = static_cast<const TCustomDecoder*>(&job.Encoder().Decoder());
    QSocketNotifier stopNotifier(StopPipe[0], QSocketNotifier::Read);
    bool stopped = false;
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, [&] {
        char c;
        while (::read(StopPipe[0], &c, 1) > 0) {
        }
        if (stopped) return;
        stopped = true;
        if (!o.Quiet) err << "\ndvdripper-cli: stopping; the file keeps what was written so far" << std::endl;
        job.Stop();
    });

    const bool separate = o.Separate.value_or(app::GlobalVars.SeparateFiles);
    const std::vector<std::vector<size_t>> runs = RunGroups(addresses.size(), separate);
    bool partlyRead = false;
    for (const std::vector<size_t>& run : runs) {
        if (stopped) break;
        app::TJobRequest request;
        for (const size_t i : run)
            request.Addresses.push_back(addresses[i]);
        request.SourcePath = o.Source;
        request.OutputFolder = folder;
        app::SetJobFormat(request, choice.Class, choice.Format, choice.Preset);
        if (keepsTracks) app::ApplyAudioCodec(request, o.AudioCodec.value_or(app::TAudioCodecChoice::Copy));
        if (crops) {
            for (const std::string& line :
                 app::ApplyPictureChoices(request, o.Crop.value_or(app::TCropChoice{})))
                if (!o.Quiet && !line.empty()) out << line << std::endl;
        }
        if (separate) {
            QDir().mkpath(QString::fromStdString(folder));
            request.OutputName =
                app::TitleFileName(o.Source, numbers[run.front()], request.Extension, folder);
        }
        view.Reset();
        {
            // What the last run logged while it encoded is not this run's to tell.
            std::lock_guard guard(logLock);
            warnings.clear();
        }
        const app::TStartResult result = job.Start(request);
        {
            std::lock_guard guard(logLock);
            if (!o.Quiet)
                for (const std::string& line : warnings)
                    err << "dvdripper-cli: " << line << std::endl;
            warnings.clear();
        }
        if (result != app::TStartResult::Started) {
            if (result == app::TStartResult::FolderError)
                err << "dvdripper-cli: " << job.ErrorText() << std::endl;
            for (const std::string& line : view.Lines)
                err << "dvdripper-cli: " << line << std::endl;
            return ecFailed;
        }
        if (!o.Quiet) out << "Ripping to " << job.OutputPath() << std::endl;
        QEventLoop loop;
        view.Loop = &loop;
        if (!view.Ended) loop.exec();
        view.Loop = nullptr;
        // Every skipped place is told, also with --quiet and when the rip failed later on.
        for (const std::string& line : app::ReadGapsReport(job.ReadGaps()))
            err << "dvdripper-cli: " << line << std::endl;
        partlyRead = partlyRead || !job.ReadGaps().empty();
        if (view.Failed) {
            std::lock_guard guard(logLock);
            // What the libraries said beside the failure (the failure itself is said once).
            for (const std::string& line : libraryLines)
                if (line != view.FailureText) err << "dvdripper-cli: " << line << std::endl;
            return ecFailed;
        }
        if (!o.Quiet) out << (stopped ? "Stopped: " : "Done: ") << job.OutputPath() << std::endl;
    }
    if (stopped) return ecStopped;
    return partlyRead ? ecPartlyRead : ecDone;
}

} // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    try {
        const TCliOptions o = ParseCliArguments(args);
        switch (o.Mode) {
        case TCliOptions::cmHelp:
            out << UsageText();
            return args.empty() ? ecBadArguments : ecDone;
        case TCliOptions::cmFormats:
            out << FormatListing();
            return ecDone;
        case TCliOptions::cmList: {
            ReadSharedSettings();
            const std::string source = SourcePath(o.Source);
            if (!LoadBackEnds(err)) return ecFailed;
            const std::vector<TDiscTitle> titles = ReadTitles(source);
            out << (o.Json ? TitleListingJson(source, titles)
                           : TitleListing(source, titles, MainFeatureOf(titles)));
            return ecDone;
        }
        case TCliOptions::cmRip:
            break;
        }
        ReadSharedSettings();
        if (!LoadBackEnds(err)) return ecFailed;
        if (StopPipe[0] < 0 && ::pipe2(StopPipe, O_CLOEXEC | O_NONBLOCK) != 0) return ecFailed;
        std::signal(SIGINT, OnStopSignal);
        std::signal(SIGTERM, OnStopSignal);
        return Rip(o, out, err);
    } catch (const EArgumentError& e) {
        err << "dvdripper-cli: " << e.what() << std::endl;
        return ecBadArguments;
    } catch (const std::exception& e) {
        err << "dvdripper-cli: " << e.what() << std::endl;
        return ecFailed;
    }
}

} // namespace cli
