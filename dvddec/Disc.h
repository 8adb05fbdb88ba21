#pragma once

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace dvddec {

// The lock around every call of the reading library that looks up, opens or closes files: the
// library's UDF lookup keeps process-wide state (strtok), and opening sets up process-wide reading
// functions. Sector reads of open files need no lock.
std::mutex& LibraryLock();

struct TReaderCloser {
    void operator()(dvd_reader_t* reader) const;
};
struct TIfoCloser {
    void operator()(ifo_handle_t* ifo) const;
};
struct TFileCloser {
    void operator()(dvd_file_t* file) const;
};
using TReaderPtr = std::unique_ptr<dvd_reader_t, TReaderCloser>;
using TIfoPtr = std::unique_ptr<ifo_handle_t, TIfoCloser>;
using TFilePtr = std::unique_ptr<dvd_file_t, TFileCloser>;

// Collects the messages of the reading library for one open disc; with the Verbose option they
// also go to standard error.
class TReaderLog {
public:
    void Add(dvd_logger_level_t level, const std::string& text);
    // The last error or warning, "" when none.
    const std::string& LastProblem() const { return lastProblem_; }
    void Clear() { lastProblem_.clear(); }

private:
    std::string lastProblem_;
};

// One open DVD (folder, image or device) with its video manager and the title sets read so far.
class TDisc {
public:
    TDisc();
    ~TDisc();
    TDisc(const TDisc&) = delete;
    TDisc& operator=(const TDisc&) = delete;

    // Opens the source for reading files, without reading its navigation files. false with `error`
    // filled when the source does not exist, is no folder, file or block device, or cannot be opened.
    bool OpenReader(const std::string& path, std::string& error);
    // OpenReader, then reads the title table. false with `error` filled when the source cannot be
    // opened or holds no readable DVD structure. (Reading navigation files of a damaged disc can
    // crash the reading library: the plug-in does it in its helper program only.)
    bool Open(const std::string& path, std::string& error);

    // Number of titles in the title table.
    int TitleCount() const;
    // The title table entry of title `index` (0-based); nullptr when out of range.
    const title_info_t* TitleEntry(int index) const;
    // The information of title set `number` (1-based), read on first use; nullptr when unreadable.
    ifo_handle_t* TitleSet(int number);
    // Size in sectors of the video data (the title VOBs) of title set `number`; 0 when unreadable.
    int64_t TitleSetSectors(int number);
    // Opens the video data of title set `number` for reading sectors; null with `error` filled when
    // it cannot be opened (in a folder, a video file that is not a regular file is refused).
    TFilePtr OpenTitleSetVideo(int number, std::string& error);

    const TReaderLog& Log() const { return *log_; }
    TReaderLog& Log() { return *log_; }

private:
    // In a DVD folder: an error text when a video file of title set `number` is a FIFO, socket or
    // other special file that open() could block on; "" otherwise.
    std::string SpecialVideoFile(int number) const;

    std::unique_ptr<TReaderLog> log_; // the library keeps a pointer to it
    std::string folder_;              // the folder holding the disc's files; "" for images and devices
    TReaderPtr reader_;
    TIfoPtr videoManager_;
    std::map<int, TIfoPtr> titleSets_;
    std::map<int, int64_t> titleSetSectors_;
};

// Appends the library's last problem to an error text, when there is one.
std::string WithLibraryMessage(std::string text, const TDisc& disc);

} // namespace dvddec
