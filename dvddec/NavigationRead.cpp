#include "Navigation.h"
#include "PackFilter.h"

#include <map>

namespace dvddec {

namespace {

// Whether the first packs of a title read scrambled: an encrypted disc read without the decryption
// library. Looked at once per title set (its titles share their encryption); a title set whose
// video does not read counts as plain (reading it says what is wrong).
bool FirstPacksScrambled(TDisc& disc, const TTitleInfo& info, std::map<int, bool>& known) {
    const auto found = known.find(info.TitleSet);
    if (found != known.end()) return found->second;
    bool scrambled = false;
    std::string error;
    if (TFilePtr video = disc.OpenTitleSetVideo(info.TitleSet, error);
        video && !info.Chapters.empty() && !info.Chapters.front().Cells.empty()) {
        constexpr uint32_t kSampledPacks = 8;
        const TCellRange& cell = info.Chapters.front().Cells.front();
        const uint32_t count = std::min(kSampledPacks, cell.LastSector - cell.FirstSector + 1);
        std::vector<uint8_t> packs(size_t(count) * kSectorSize);
        if (DVDReadBlocks(video.get(), int(cell.FirstSector), count, packs.data()) == ssize_t(count))
            for (uint32_t i = 0; i < count && !scrambled; ++i)
                scrambled = PackScrambled(packs.data() + size_t(i) * kSectorSize);
    }
    known[info.TitleSet] = scrambled;
    return scrambled;
}

} // namespace

TDiscNavigation ReadNavigation(const std::string& path, int onlyTitle) {
    TDiscNavigation navigation;
    TDisc disc;
    if (!disc.Open(path, navigation.Error)) {
        if (navigation.Error.empty()) navigation.Error = "Cannot read the DVD \"" + path + "\".";
        return navigation;
    }
    navigation.TitleCount = disc.TitleCount();
    const int first = onlyTitle >= 0 ? onlyTitle : 0;
    const int last = onlyTitle >= 0 ? std::min(onlyTitle + 1, navigation.TitleCount) : navigation.TitleCount;
    std::map<int, bool> scrambled; // per title set
    for (int index = first; index < last; ++index) {
        TListedTitle title;
        title.Index = index;
        if (!ReadTitleInfo(disc, index, title.Info, title.Error) && title.Error.empty())
            title.Error = "Cannot read title " + std::to_string(index + 1) + ".";
        if (title.Error.empty() && FirstPacksScrambled(disc, title.Info, scrambled))
            title.Info.Record.Flags |= DVD_TITLE_ENCRYPTED;
        navigation.Titles.push_back(std::move(title));
    }
    return navigation;
}

} // namespace dvddec
