#pragma once

// The binding of the DVD plug-in library (lib/libdvddec.so): it loads and initialises the plug-in,
// lists and describes a disc's titles, and registers the plug-in's streams as the "opendvd" URL
// scheme. Also the names of the plug-in's codes and the optical drives of this machine.

#include "dvddec.h"
#include "runtime/URLSchemes.h"

#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

// The file name of the plug-in in the library folder.
inline constexpr const char* DVDPlugInFileName = "libdvddec.so";

// Raised by EnumDVDTitles / GetDVDTitle before the plug-in is loaded.
class EDVDPlugInError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One binding of the plug-in. The process has one (DVDPlugIn()); the free functions below work on it.
class TDVDPlugInBinding {
public:
    TDVDPlugInBinding() = default;
    ~TDVDPlugInBinding(); // takes back the "opendvd" scheme this binding registered
    TDVDPlugInBinding(const TDVDPlugInBinding&) = delete;
    TDVDPlugInBinding& operator=(const TDVDPlugInBinding&) = delete;

    // Loads the plug-in from folder (empty: by plain name), initialises it with initText and binds
    // its entry points. True at once when already loaded.
    bool Load(const std::string& folder, const std::string& initText);
    bool Loaded() const { return handle_ != nullptr && loaded_; }
    const std::string& LastError() const { return lastError_; }

    int32_t EnumTitles(const std::string& path);
    bool GetTitle(int32_t index, TDVDTitle& title);
    // The title the disc enumerated last starts by itself (0-based), -1 for none; its route in words
    // when asked. -1 and no route from a plug-in without this entry point.
    int32_t StartTitle(std::string* route);
    // The chapters fromChapter..toChapter (1-based, inclusive) of title (1-based) of a drive or DVD
    // folder, one after another from 0, from the lengths the plug-in gives; titled "Chapter N" with
    // the disc's chapter number. Empty when the title cannot be read.
    std::vector<TInputChapter> RangeChapters(const std::string& source, int title, int fromChapter,
                                             int toChapter);

private:
    void Clear();

    void* handle_ = nullptr;
    bool loaded_ = false;
    bool schemeRegistered_ = false;
    std::string lastError_;
    std::mutex describeLock_;
    TDVDInitializeFunc DVDInitialize_ = nullptr;
    TDVDEnumTitleFunc DVDEnumTitle_ = nullptr;
    TDVDGetTitleFunc DVDGetTitle_ = nullptr;
    TDVDSetParamFunc DVDSetParam_ = nullptr;
    TDVDGetLibVersionFunc DVDGetLibVersion_ = nullptr;
    TDVDStartTitleFunc DVDStartTitle_ = nullptr;
    TDVDStreamErrorFunc DVDStreamError_ = nullptr;
};

TDVDPlugInBinding& DVDPlugIn();

bool LoadDVDPlugIn(const std::string& folder, const std::string& initText);
bool DVDPlugInLoaded();
std::string DVDPlugInLastError();
// The number of titles of a drive or DVD folder (0 or less: none; DVDPlugInLastError then gives the
// plug-in's reason, such as a damaged disc). Raises EDVDPlugInError "DVD plug-in library is not
// loaded." before loading.
int32_t EnumDVDTitles(const std::string& path);
// Zero-fills the record and asks the plug-in to fill it; true when it did. Raises like EnumDVDTitles.
bool GetDVDTitle(int32_t index, TDVDTitle& title);
// The title the disc enumerated last starts by itself (0-based; -1: none, or a plug-in that does not
// tell), with the plug-in's account of the way there in `route` when given.
int32_t GetDVDStartTitle(std::string* route = nullptr);

// "MPEG-1", "MPEG-2", "MPA", "AC3", "DTS", "LPCM", "SUB", otherwise "Unknown".
std::string StreamTypeName(int32_t code);
// The coding of an audio track for people: "AC-3", "MPEG audio", "DTS", "LPCM", otherwise "Unknown".
std::string AudioFormatName(int32_t code);
// A channel count as a layout: "1.0", "2.0" ... "5.1" for 6 and "7.1" for 8; "" for none.
std::string ChannelLayoutText(int32_t channels);
// An audio track's coding and channels, such as "AC-3 5.1" or "LPCM 2.0".
std::string AudioTrackFormat(const TDVDAudioStream& audio);
// "PAL", "NTSC", otherwise "Unknown".
std::string NormName(int32_t code);
// "TV(4:3)", "HDTV(16:9)", otherwise "Unknown".
std::string AspectName(int32_t code);

// The optical drives (device paths such as /dev/sr0), in order; appended to list when given.
// The kernel's CD-ROM table (infoFile) names them; without it, the sr devices in devFolder count.
int GetOpticalDrives(std::vector<std::string>* list, const std::string& infoFile = "/proc/sys/dev/cdrom/info",
                     const std::string& devFolder = "/dev/");
// The volume name of the medium in a drive (or of an ISO image); "No CD Present" when no medium can
// be read; empty for a medium without a name.
std::string GetVolumeLabel(const std::string& root);
