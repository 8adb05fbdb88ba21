#include "Navigation.h"

namespace dvddec {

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
    for (int index = first; index < last; ++index) {
        TListedTitle title;
        title.Index = index;
        if (!ReadTitleInfo(disc, index, title.Info, title.Error) && title.Error.empty())
            title.Error = "Cannot read title " + std::to_string(index + 1) + ".";
        navigation.Titles.push_back(std::move(title));
    }
    return navigation;
}

} // namespace dvddec
