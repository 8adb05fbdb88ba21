#pragma once

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>

#include <map>
#include <memory>
#include <string>

namespace dvddec {

struct TReaderCloser {
    void operator()(dvd_reader_t* reader) const { DVDClose(reader); }
};
struct TIfoCloser {
    void operator()(ifo_handle_t* ifo) const { ifoClose(ifo); }
};
struct TFileCloser {
    void operator()(dvd_file_t* file) const { DVDCloseFile(file); }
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

    // Opens the source and reads its title table. false with `error` filled when the source cannot
    // be opened or holds no readable DVD structure.
    bool Open(const std::string& path, std::string& error);

    // Number of titles in the title table.
    int TitleCount() const;
    // The title table entry of title `index` (0-based); nullptr when out of range.
    const title_info_t* TitleEntry(int index) const;
    // The information of title set `number` (1-based), read on first use; nullptr when unreadable.
    ifo_handle_t* TitleSet(int number);
    // Size in sectors of the video data (the title VOBs) of title set `number`; 0 when unreadable.
    int64_t TitleSetSectors(int number);
    // Opens the video data of title set `number` for reading sectors.
    TFilePtr OpenTitleSetVideo(int number);

    const TReaderLog& Log() const { return *log_; }
    TReaderLog& Log() { return *log_; }

private:
    std::unique_ptr<TReaderLog> log_; // the library keeps a pointer to it
    TReaderPtr reader_;
    TIfoPtr videoManager_;
    std::map<int, TIfoPtr> titleSets_;
    std::map<int, int64_t> titleSetSectors_;
};

// Appends the library's last problem to an error text, when there is one.
std::string WithLibraryMessage(std::string text, const TDisc& disc);

} // namespace dvddec
