#include "TitleStream.h"

#include "DVDAddress.h"
#include "NavigationProcess.h"
#include "Options.h"
#include "StreamTracks.h"
#include "TitleInfo.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace dvddec {

namespace {

constexpr int kSectorsPerFill = 64;

std::string Hex(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

// a + b, held at the ends of the 64-bit range instead of overflowing.
int64_t SaturatedAdd(int64_t a, int64_t b) {
    int64_t sum;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? INT64_MAX : INT64_MIN;
}

} // namespace

TTitleStream::~TTitleStream() {
    video_.reset(); // before the disc it was opened from
}

int TTitleStream::Open(const std::string& text, std::unique_ptr<TTitleStream>& stream, std::string& error) {
    // The scheme may be left out.
    dvd::TDVDAddress address;
    if (!dvd::ParseDVDAddress(text, address) &&
        !dvd::ParseDVDAddress(std::string(dvd::kDVDAddressScheme) + text, address)) {
        error = "Malformed DVD address \"" + text + "\".";
        return -EINVAL;
    }

    // The navigation files are read by the helper program: a damaged disc may crash the reading
    // library, and only the helper goes down with it.
    TDiscNavigation navigation;
    if (!ReadNavigationInHelper(address.Source, address.Title - 1, navigation, error)) return -EIO;
    if (!navigation.Error.empty()) {
        error = navigation.Error;
        return -ENOENT;
    }
    const int count = navigation.TitleCount;
    if (address.Title > count) {
        error = "The DVD \"" + address.Source + "\" has " + std::to_string(count) + " title(s); title " +
                std::to_string(address.Title) + " does not exist.";
        return -EINVAL;
    }
    const TListedTitle& listed = navigation.Titles.front();
    if (!listed.Error.empty()) {
        error = listed.Error;
        return -EIO;
    }
    const TTitleInfo& info = listed.Info;
    const int chapters = int(info.Chapters.size());
    if (address.ToChapter > chapters) {
        error = "Title " + std::to_string(address.Title) + " has " + std::to_string(chapters) +
                " chapter(s); chapters " + std::to_string(address.FromChapter) + " to " +
                std::to_string(address.ToChapter) + " do not exist.";
        return -EINVAL;
    }
    if (address.AudioID != 0 &&
        std::find(info.AudioIDs.begin(), info.AudioIDs.end(), address.AudioID) == info.AudioIDs.end()) {
        error =
            "Title " + std::to_string(address.Title) + " has no audio stream " + Hex(address.AudioID) + ".";
        return -EINVAL;
    }
    if (address.SubtitleID != 0 && std::find(info.SubtitleIDs.begin(), info.SubtitleIDs.end(),
                                             address.SubtitleID) == info.SubtitleIDs.end()) {
        error = "Title " + std::to_string(address.Title) + " has no subtitle stream " +
                Hex(address.SubtitleID) + ".";
        return -EINVAL;
    }

    auto result = std::make_unique<TTitleStream>();
    TDisc& disc = result->disc_;
    if (!disc.OpenReader(address.Source, error)) return -ENOENT;
    result->video_ = disc.OpenTitleSetVideo(info.TitleSet, error);
    if (!result->video_) {
        error = "Title " + std::to_string(address.Title) + ": " + error;
        return -EIO;
    }
    result->titleSet_ = info.TitleSet;
    result->title_ = address.Title;
    result->choice_ = {address.AudioID, address.SubtitleID, address.AudioTracks, address.SubtitleTracks};
    // The facts of kept tracks (languages, titles, colours) come from the title set's navigation
    // file. The helper program has just read these very files without harm, so they are read here
    // too, and only for an address that keeps tracks.
    const bool keepsTracks = address.AudioTracks.All || !address.AudioTracks.IDs.empty() ||
                             address.SubtitleTracks.All || !address.SubtitleTracks.IDs.empty();
    if (keepsTracks) {
        TDisc navigationFiles;
        std::string ignored;
        if (navigationFiles.Open(address.Source, ignored))
            result->tracks_ = KeptTracks(navigationFiles, info, result->choice_);
    }

    double titleSeconds = 0; // where the range starts in the title
    for (int chapter = 1; chapter < address.FromChapter; ++chapter)
        titleSeconds += info.Chapters[size_t(chapter - 1)].Length;
    double seconds = 0;
    for (int chapter = address.FromChapter; chapter <= address.ToChapter; ++chapter) {
        const TChapterInfo& info_chapter = info.Chapters[size_t(chapter - 1)];
        result->chapters_.push_back(
            {result->size_, 0, titleSeconds + seconds, info_chapter.Length, info_chapter.Cells.size() == 1});
        seconds += info_chapter.Length;
        for (const TCellRange& cell : info_chapter.Cells) {
            auto& extents = result->extents_;
            const uint32_t sectors = cell.LastSector - cell.FirstSector + 1;
            if (!extents.empty() && extents.back().FirstSector + extents.back().Sectors == cell.FirstSector)
                extents.back().Sectors += sectors; // cells that follow on the disc read as one run
            else
                extents.push_back({cell.FirstSector, sectors, result->size_});
            result->size_ += int64_t(sectors) * kSectorSize;
        }
        result->chapters_.back().End = result->size_;
    }
    if (result->size_ == 0) {
        error = "Chapters " + std::to_string(address.FromChapter) + " to " +
                std::to_string(address.ToChapter) + " of title " + std::to_string(address.Title) +
                " hold no video data: the disc's navigation data is damaged.";
        return -EIO;
    }
    result->duration_ = std::llround(seconds * 1e6);
    result->buffer_.resize(size_t(kSectorsPerFill) * kSectorSize);
    // An encrypted title read without the decryption library gives scrambled packs from its start:
    // refused at once, before anything is written.
    if (result->FirstPacksScrambled()) {
        error = EncryptedTitleText(address.Title);
        return -EACCES;
    }
    stream = std::move(result);
    return 0;
}

TTitleStream::TReadResult TTitleStream::ReadSector(uint32_t sector, uint8_t* data, int attempts) {
    TReadResult result = TReadResult::Missing;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        errno = 0;
        if (DVDReadBlocks(video_.get(), int(sector), 1, data) == 1) {
            lastGoodSector_ = sector;
            failingSince_.reset();
            return TReadResult::Read;
        }
        // A read the device refused leaves its error; a sector past the end of a file that is cut
        // short reads as nothing, without one.
        if (errno == 0) return TReadResult::Missing;
        result = TReadResult::IOError;
        if (!failingSince_) failingSince_ = std::chrono::steady_clock::now();
    }
    return result;
}

bool TTitleStream::FirstPacksScrambled() {
    constexpr uint32_t kSampledPacks = 32;
    const TExtent& first = extents_.front();
    const uint32_t count = std::min(kSampledPacks, first.Sectors);
    if (DVDReadBlocks(video_.get(), int(first.FirstSector), count, buffer_.data()) != ssize_t(count))
        return false; // what does not read is the reading's business
    for (uint32_t i = 0; i < count; ++i)
        if (PackScrambled(buffer_.data() + size_t(i) * kSectorSize)) return true;
    return false;
}

const TDVDStreamGap* TTitleStream::GapAt(int64_t position) const {
    auto gap = std::upper_bound(gaps_.begin(), gaps_.end(), position,
                                [](int64_t pos, const TDVDStreamGap& g) { return pos < g.StreamStart; });
    if (gap == gaps_.begin()) return nullptr;
    --gap;
    return position < gap->StreamEnd ? &*gap : nullptr;
}

int64_t TTitleStream::TitleTimeAt(int64_t position, bool byNavigation) const {
    auto chapter = std::upper_bound(chapters_.begin(), chapters_.end(), position,
                                    [](int64_t pos, const TChapterSpan& c) { return pos < c.Start; });
    if (chapter == chapters_.begin()) return 0;
    --chapter;
    const double bytes = double(chapter->End - chapter->Start);
    const TNavigationMark& nav = lastNavigation_;
    if (byNavigation && chapter->OneCell && bytes > 0 && nav.Position >= chapter->Start &&
        nav.Position <= position && nav.CellSeconds <= chapter->Seconds) {
        const double after = double(position - nav.Position) / bytes * chapter->Seconds;
        return std::llround((chapter->TitleSeconds + std::min(nav.CellSeconds + after, chapter->Seconds)) *
                            1e6);
    }
    const double part = chapter->End > chapter->Start
                            ? double(std::min(position, chapter->End) - chapter->Start) /
                                  double(chapter->End - chapter->Start)
                            : 0.0;
    return std::llround((chapter->TitleSeconds + part * chapter->Seconds) * 1e6);
}

void TTitleStream::StopReading(const std::string& text) {
    stopped_ = true;
    error_ = text;
}

bool TTitleStream::SkipUnreadable(size_t extentIndex, uint32_t index) {
    using namespace std::chrono;
    const TExtent& extent = extents_[extentIndex];
    const uint32_t first = extent.FirstSector + index;
    const auto stopped = [&](const std::string& why) {
        StopReading("The disc stopped answering: " + why + " (title " + std::to_string(title_) +
                    ", title set " + std::to_string(titleSet_) + ", sector " + std::to_string(first) +
                    "). Is the disc still in the drive?");
        return false;
    };
    std::vector<uint8_t> probe(kSectorSize);
    // A sector that read before and now fails too: the disc is gone, not merely scratched.
    if (lastGoodSector_ >= 0 &&
        ReadSector(uint32_t(lastGoodSector_), probe.data(), 1) == TReadResult::IOError)
        return stopped("sector " + std::to_string(lastGoodSector_) + ", which read before, fails now");

    constexpr uint32_t kLongestStep = 1024;
    constexpr auto kGiveUpAfter = seconds(20);
    const auto failing = [&] { return failingSince_ && steady_clock::now() - *failingSince_ > kGiveUpAfter; };
    // Step ahead while reads keep failing: 1, 2, 4 ... sectors.
    uint32_t bad = index;           // the last index known to fail
    uint32_t good = extent.Sectors; // the first index known to read (Sectors: none before the end)
    uint32_t step = 1;
    while (bad + 1 < extent.Sectors) {
        if (failing())
            return stopped("no sector could be read for " + std::to_string(kGiveUpAfter.count()) + " s");
        const uint32_t next = std::min(bad + step, extent.Sectors - 1);
        const TReadResult read = ReadSector(extent.FirstSector + next, probe.data(), 1);
        if (read == TReadResult::Read) {
            good = next;
            break;
        }
        if (read == TReadResult::Missing) { // the data ends there: the stretch runs to the end
            good = extent.Sectors;
            break;
        }
        bad = next;
        step = std::min(step * 2, kLongestStep);
    }
    // Close in on the first sector that reads, between the last that failed and the first that read.
    while (good < extent.Sectors && bad + 1 < good) {
        if (failing())
            return stopped("no sector could be read for " + std::to_string(kGiveUpAfter.count()) + " s");
        const uint32_t middle = bad + (good - bad) / 2;
        if (ReadSector(extent.FirstSector + middle, probe.data(), 1) == TReadResult::Read)
            good = middle;
        else
            bad = middle;
    }

    TDVDStreamGap gap{};
    gap.Title = title_;
    gap.TitleSet = titleSet_;
    gap.FirstSector = first;
    gap.LastSector = extent.FirstSector + good - 1;
    gap.StreamStart = extent.Start + int64_t(index) * kSectorSize;
    gap.StreamEnd = extent.Start + int64_t(good) * kSectorSize;
    gap.TitleStart = TitleTimeAt(gap.StreamStart);
    // The stretch's length from its share of its chapter's bytes.
    gap.TitleEnd = std::max(gap.TitleStart, gap.TitleStart + TitleTimeAt(gap.StreamEnd, false) -
                                                TitleTimeAt(gap.StreamStart, false));
    auto at = std::upper_bound(gaps_.begin(), gaps_.end(), gap.StreamStart,
                               [](int64_t pos, const TDVDStreamGap& g) { return pos < g.StreamStart; });
    gaps_.insert(at, gap);
    return true;
}

namespace {

// A navigation pack (a system header, the PCI packet, then at byte 1024 the DSI packet): the time
// its video unit starts within its cell (the DSI's cell elapsed time).
bool NavigationPackTime(const uint8_t* pack, double& cellSeconds) {
    static constexpr uint8_t systemHeader[] = {0x00, 0x00, 0x01, 0xBB};
    static constexpr uint8_t privateStream2[] = {0x00, 0x00, 0x01, 0xBF};
    if (!std::equal(std::begin(systemHeader), std::end(systemHeader), pack + 14) ||
        !std::equal(std::begin(privateStream2), std::end(privateStream2), pack + 0x400) ||
        pack[0x406] != 0x01)
        return false;
    const uint8_t* eltm = pack + 0x407 + 28; // dsi_gi: 24 bytes of addresses, vob and cell ids, c_eltm
    dvd_time_t time{};
    time.hour = eltm[0];
    time.minute = eltm[1];
    time.second = eltm[2];
    time.frame_u = eltm[3];
    cellSeconds = PlaybackSeconds(time);
    return true;
}

// A pack that holds nothing: an MPEG-2 pack header and one padding packet filling the sector.
void MakePaddingPack(uint8_t* pack) {
    static constexpr uint8_t header[] = {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04,
                                         0x01, 0x01, 0x89, 0xC3, 0xF8, 0x00, 0x00, 0x01, 0xBE};
    std::copy(std::begin(header), std::end(header), pack);
    constexpr int length = kSectorSize - int(sizeof header) - 2;
    pack[sizeof header] = uint8_t(length >> 8);
    pack[sizeof header + 1] = uint8_t(length & 0xFF);
    std::fill(pack + sizeof header + 2, pack + kSectorSize, 0xFF);
}

} // namespace

bool TTitleStream::Fill(int64_t position) {
    bufferLength_ = 0;
    if (stopped_) return false;
    auto extent = std::upper_bound(extents_.begin(), extents_.end(), position,
                                   [](int64_t pos, const TExtent& e) { return pos < e.Start; });
    if (extent == extents_.begin()) return false;
    --extent;
    const uint32_t index = uint32_t((position - extent->Start) / kSectorSize);
    const uint32_t first = extent->FirstSector + index;
    uint32_t count = std::min<uint32_t>(kSectorsPerFill, extent->Sectors - index);
    bufferStart_ = extent->Start + int64_t(index) * kSectorSize;

    // A skipped stretch reads as padding packs.
    if (const TDVDStreamGap* gap = GapAt(bufferStart_)) {
        count = std::min<uint32_t>(count, uint32_t((gap->StreamEnd - bufferStart_) / kSectorSize));
        for (uint32_t i = 0; i < count; ++i)
            MakePaddingPack(buffer_.data() + size_t(i) * kSectorSize);
        bufferLength_ = int64_t(count) * kSectorSize;
        return true;
    }
    // Reading stops before the next skipped stretch.
    auto next = std::upper_bound(gaps_.begin(), gaps_.end(), bufferStart_,
                                 [](int64_t pos, const TDVDStreamGap& g) { return pos < g.StreamStart; });
    if (next != gaps_.end())
        count = std::min<uint32_t>(count, uint32_t((next->StreamStart - bufferStart_) / kSectorSize));

    uint32_t good = 0;
    if (DVDReadBlocks(video_.get(), int(first), count, buffer_.data()) == ssize_t(count)) {
        good = count;
        lastGoodSector_ = first + count - 1;
        failingSince_.reset();
    } else {
        // Read one sector at a time to keep what reads and find the sector that does not.
        disc_.Log().Clear();
        TReadResult read = TReadResult::Read;
        while (good < count && (read = ReadSector(first + good, buffer_.data() + size_t(good) * kSectorSize,
                                                  1 + Options().ReadRetries)) == TReadResult::Read)
            ++good;
        if (good == 0 && read == TReadResult::IOError) {
            // An unreadable sector: skipped, and the stretch reads as padding.
            if (!SkipUnreadable(size_t(extent - extents_.begin()), index)) return false;
            return Fill(position);
        }
        if (good < count && read == TReadResult::Missing) {
            badSector_ = bufferStart_ + int64_t(good) * kSectorSize;
            error_ = "Cannot read sector " + std::to_string(first + good) + " of title set " +
                     std::to_string(titleSet_) + " (title " + std::to_string(title_) + ", byte " +
                     std::to_string(badSector_) + " of " + std::to_string(size_) +
                     "): the disc is damaged or the file is cut short.";
            error_ = WithLibraryMessage(error_, disc_);
        }
    }
    for (uint32_t i = 0; i < good; ++i) {
        uint8_t* pack = buffer_.data() + size_t(i) * kSectorSize;
        // Scrambled content further on in the title: refused as well, never handed on.
        if (PackScrambled(pack)) {
            scrambled_ = true;
            StopReading(EncryptedTitleText(title_));
            return false;
        }
        if (double cellSeconds = 0; NavigationPackTime(pack, cellSeconds))
            lastNavigation_ = {bufferStart_ + int64_t(i) * kSectorSize, cellSeconds};
        FilterPack(pack, choice_);
    }
    bufferLength_ = int64_t(good) * kSectorSize;
    return good > 0;
}

int TTitleStream::Read(uint8_t* buffer, int size) {
    if (!buffer || size < 0) return -EINVAL;
    int copied = 0;
    while (copied < size && position_ < size_) {
        if (position_ < bufferStart_ || position_ >= bufferStart_ + bufferLength_) {
            if (badSector_ >= 0 && position_ >= badSector_ && position_ < badSector_ + kSectorSize) break;
            if (!Fill(position_)) break;
        }
        const int64_t available = bufferStart_ + bufferLength_ - position_;
        const int chunk = int(std::min<int64_t>(available, size - copied));
        std::copy_n(buffer_.data() + (position_ - bufferStart_), chunk, buffer + copied);
        copied += chunk;
        position_ += chunk;
    }
    if (copied > 0) return copied;
    if (stopped_) return scrambled_ ? -EACCES : -EIO;
    if (badSector_ >= 0 && position_ >= badSector_ && position_ < badSector_ + kSectorSize) return -EIO;
    return 0;
}

int64_t TTitleStream::Seek(int64_t offset, int whence) {
    whence &= ~DVD_STREAM_SEEK_FORCE;
    int64_t target;
    switch (whence) {
    case DVD_STREAM_SEEK_SIZE:
        return size_;
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        target = SaturatedAdd(position_, offset);
        break;
    case SEEK_END:
        target = SaturatedAdd(size_, offset);
        break;
    default:
        error_ = "Unknown seek mode " + std::to_string(whence) + ".";
        return -EINVAL;
    }
    if (target < 0) {
        error_ = "Cannot seek to byte " + std::to_string(target) + ".";
        return -EINVAL;
    }
    position_ = target;
    return position_;
}

} // namespace dvddec
