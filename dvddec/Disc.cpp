/*
 * Wraps the DVD reading library for one disc. TDisc::Open, or OpenReader alone, checks the source
 * with stat, opens a reader whose library messages go to the disc's TReaderLog, then reads the
 * video manager and its title table. Title set information and title-set video sizes are read on
 * first request and kept in maps keyed by title set number. Every library call that opens or
 * closes something, the unique_ptr closers included, runs under LibraryLock, and failure texts
 * take the library's last warning or error through WithLibraryMessage.
 */
#include "Disc.h"

#include "Options.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

namespace dvddec {

namespace {

// priv is the disc's TReaderLog handed to DVDOpen2; a message longer than 1023 characters is cut
// short by vsnprintf.
void LogFromLibrary(void* priv, dvd_logger_level_t level, const char* format, va_list args) {
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    static_cast<TReaderLog*>(priv)->Add(level, text);
}

// One static callback table, shared by every disc that is opened.
const dvd_logger_cb kLogger{LogFromLibrary};

bool IsDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The folder that holds the files of a DVD folder given as its root or as its VIDEO_TS folder.
std::string FilesFolder(std::string path) {
    // Trailing slashes go, though a lone "/" stays: "/media/dvd//" becomes "/media/dvd", whose
    // last name is "dvd".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // A path that already ends in VIDEO_TS, in any letter case, is itself the files folder.
    if (::strcasecmp(name.c_str(), "VIDEO_TS") == 0) return path + "/";
    // Only these two spellings of a VIDEO_TS subfolder are tried; with neither present, the given
    // folder itself is taken.
    for (const char* sub : {"/VIDEO_TS", "/video_ts"})
        if (IsDirectory(path + sub)) return path + sub + "/";
    return path + "/";
}

// Called only after regular files and block devices have been accepted elsewhere, so those two
// kinds never reach it.
std::string KindOfFile(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISDIR(mode)) return "a folder";
    return "a special file";
}

} // namespace

// A function-local static, so every caller shares one mutex, however early it is first used.
std::mutex& LibraryLock() {
    static std::mutex lock;
    return lock;
}

// Closing goes through the library too, so it takes the same lock as opening.
void TReaderCloser::operator()(dvd_reader_t* reader) const {
    std::lock_guard lock(LibraryLock());
    DVDClose(reader);
}
void TIfoCloser::operator()(ifo_handle_t* ifo) const {
    std::lock_guard lock(LibraryLock());
    ifoClose(ifo);
}
void TFileCloser::operator()(dvd_file_t* file) const {
    std::lock_guard lock(LibraryLock());
    DVDCloseFile(file);
}

// Verbose prints every level, but only errors and warnings are kept, each replacing the one
// before, so LastProblem is always the latest.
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

// stat follows symbolic links, so a link to an image or a drive is judged by its target.
bool TDisc::OpenReader(const std::string& path, std::string& error) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) {
        error = "The DVD source \"" + path + "\" does not exist.";
        return false;
    }
    if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode)) {
        // Opening a FIFO or socket as an image could block for ever.
        error = "The DVD source \"" + path + "\" is " + KindOfFile(info.st_mode) +
                ", not a DVD folder, an image file or a drive.";
        return false;
    }
    // Only folders get a files folder; for images and devices SpecialVideoFile has nothing to
    // check.
    folder_ = S_ISDIR(info.st_mode) ? FilesFolder(path) : std::string();
    {
        std::lock_guard lock(LibraryLock());
        reader_.reset(DVDOpen2(log_.get(), &kLogger, path.c_str()));
    }
    if (!reader_) {
        error = WithLibraryMessage("Cannot open the DVD source \"" + path + "\".", *this);
        return false;
    }
    log_->Clear(); // what opening reported (such as a missing device name for a folder) is no problem
    return true;
}

bool TDisc::Open(const std::string& path, std::string& error) {
    if (!OpenReader(path, error)) return false;
    {
        std::lock_guard lock(LibraryLock());
        // Title set 0 is the video manager, whose title table lists the disc's titles.
        videoManager_.reset(ifoOpen(reader_.get(), 0));
    }
    if (!videoManager_ || !videoManager_->tt_srpt) {
        error = "No DVD title table found in \"" + path + "\".";
        return false;
    }
    return true;
}

int TDisc::TitleCount() const {
    return videoManager_ && videoManager_->tt_srpt ? videoManager_->tt_srpt->nr_of_srpts : 0;
}

// TitleCount is 0 without a video manager, so the range check fails first and a null videoManager_
// is never dereferenced.
const title_info_t* TDisc::TitleEntry(int index) const {
    if (index < 0 || index >= TitleCount() || !videoManager_->tt_srpt->title) return nullptr;
    return &videoManager_->tt_srpt->title[index];
}

// Valid numbers run from 1 to the title set count in the video manager.
ifo_handle_t* TDisc::TitleSet(int number) {
    if (!reader_ || !videoManager_ || number < 1 || !videoManager_->vmgi_mat ||
        number > videoManager_->vmgi_mat->vmg_nr_of_title_sets)
        return nullptr;
    auto found = titleSets_.find(number);
    // A failed read is cached as a null entry too, so an unreadable title set is read once per
    // disc.
    if (found == titleSets_.end()) {
        TIfoPtr titleSet;
        {
            std::lock_guard lock(LibraryLock());
            titleSet.reset(ifoOpen(reader_.get(), number));
        }
        found = titleSets_.emplace(number, std::move(titleSet)).first;
    }
    return found->second.get();
}

// Opens the video files just to learn their size; they close when the if ends. An open failure or
// a negative size both store 0, which is cached and never retried.
int64_t TDisc::TitleSetSectors(int number) {
    auto found = titleSetSectors_.find(number);
    if (found != titleSetSectors_.end()) return found->second;
    int64_t sectors = 0;
    std::string error;
    if (TFilePtr file = OpenTitleSetVideo(number, error))
        sectors = std::max<ssize_t>(DVDFileSize(file.get()), 0);
    titleSetSectors_[number] = sectors;
    return sectors;
}

std::string TDisc::SpecialVideoFile(int number) const {
    if (folder_.empty()) return "";
    DIR* dir = ::opendir(folder_.c_str());
    if (!dir) return "";
    char prefix[16];
    // For 7 the prefix is "VTS_07_", compared case-insensitively over its 7 characters; a matching
    // name such as "vts_07_3.vob" is exactly 12 characters.
    std::snprintf(prefix, sizeof prefix, "VTS_%02d_", number);
    std::string problem;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // VTS_nn_1.VOB to VTS_nn_9.VOB, in any case, as the reading library finds them.
        if (name.size() != 12 || ::strncasecmp(name.c_str(), prefix, 7) != 0 || name[7] < '1' ||
            name[7] > '9' || ::strcasecmp(name.c_str() + 8, ".VOB") != 0)
            continue;
        struct stat info {};
        // A file that cannot be stat'ed is passed over rather than reported.
        if (::stat((folder_ + name).c_str(), &info) != 0) continue;
        if (!S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode)) {
            problem = "The video file \"" + folder_ + name + "\" of title set " + std::to_string(number) +
                      " is " + KindOfFile(info.st_mode) + ", not a regular file; it cannot be read.";
            // The first special file found decides the error; the remaining entries are not looked
            // at.
            break;
        }
    }
    ::closedir(dir);
    return problem;
}

TFilePtr TDisc::OpenTitleSetVideo(int number, std::string& error) {
    if (!reader_) return nullptr;
    // The folder is checked before the library opens anything, and an empty result clears any
    // earlier text in error.
    error = SpecialVideoFile(number);
    if (!error.empty()) return nullptr;
    TFilePtr file;
    {
        std::lock_guard lock(LibraryLock());
        file.reset(DVDOpenFile(reader_.get(), number, DVD_READ_TITLE_VOBS));
    }
    if (!file)
        error = WithLibraryMessage("Cannot open the video data of title set " + std::to_string(number) + ".",
                                   *this);
    return file;
}

std::string WithLibraryMessage(std::string text, const TDisc& disc) {
    // With a last problem P, "Cannot open X." becomes "Cannot open X. (P)"; without one the text
    // is returned unchanged.
    if (!disc.Log().LastProblem().empty()) text += " (" + disc.Log().LastProblem() + ")";
    return text;
}

} // namespace dvddec
