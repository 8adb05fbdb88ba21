#include "Disc.h"

#include "Options.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <sys/stat.h>

namespace dvddec {

namespace {

void LogFromLibrary(void* priv, dvd_logger_level_t level, const char* format, va_list args) {
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    static_cast<TReaderLog*>(priv)->Add(level, text);
}

const dvd_logger_cb kLogger{LogFromLibrary};

} // namespace

void TReaderLog::Add(dvd_logger_level_t level, const std::string& text) {
    if (Options().Verbose) std::fprintf(stderr, "libdvdread: %s\n", text.c_str());
    if (level == DVD_LOGGER_LEVEL_ERROR || level == DVD_LOGGER_LEVEL_WARN) lastProblem_ = text;
}

TDisc::TDisc() : log_(std::make_unique<TReaderLog>()) {}

TDisc::~TDisc() {
    // The title sets and the video manager go before the reader they were read from.
    titleSets_.clear();
    videoManager_.reset();
    reader_.reset();
}

bool TDisc::Open(const std::string& path, std::string& error) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) {
        error = "The DVD source \"" + path + "\" does not exist.";
        return false;
    }
    {
        // Opening sets up the library's process-wide reading functions; one opening at a time.
        static std::mutex openLock;
        std::lock_guard lock(openLock);
        reader_.reset(DVDOpen2(log_.get(), &kLogger, path.c_str()));
    }
    if (!reader_) {
        error = WithLibraryMessage("Cannot open the DVD source \"" + path + "\".", *this);
        return false;
    }
    log_->Clear(); // what opening reported (such as a missing device name for a folder) is no problem
    videoManager_.reset(ifoOpen(reader_.get(), 0));
    if (!videoManager_ || !videoManager_->tt_srpt) {
        error = "No DVD title table found in \"" + path + "\".";
        return false;
    }
    return true;
}

int TDisc::TitleCount() const {
    return videoManager_ && videoManager_->tt_srpt ? videoManager_->tt_srpt->nr_of_srpts : 0;
}

const title_info_t* TDisc::TitleEntry(int index) const {
    if (index < 0 || index >= TitleCount() || !videoManager_->tt_srpt->title) return nullptr;
    return &videoManager_->tt_srpt->title[index];
}

ifo_handle_t* TDisc::TitleSet(int number) {
    if (!reader_ || !videoManager_ || number < 1 || !videoManager_->vmgi_mat ||
        number > videoManager_->vmgi_mat->vmg_nr_of_title_sets)
        return nullptr;
    auto found = titleSets_.find(number);
    if (found == titleSets_.end())
        found = titleSets_.emplace(number, TIfoPtr(ifoOpen(reader_.get(), number))).first;
    return found->second.get();
}

int64_t TDisc::TitleSetSectors(int number) {
    auto found = titleSetSectors_.find(number);
    if (found != titleSetSectors_.end()) return found->second;
    int64_t sectors = 0;
    if (TFilePtr file = OpenTitleSetVideo(number)) sectors = std::max<ssize_t>(DVDFileSize(file.get()), 0);
    titleSetSectors_[number] = sectors;
    return sectors;
}

TFilePtr TDisc::OpenTitleSetVideo(int number) {
    if (!reader_) return nullptr;
    return TFilePtr(DVDOpenFile(reader_.get(), number, DVD_READ_TITLE_VOBS));
}

std::string WithLibraryMessage(std::string text, const TDisc& disc) {
    if (!disc.Log().LastProblem().empty()) text += " (" + disc.Log().LastProblem() + ")";
    return text;
}

} // namespace dvddec
