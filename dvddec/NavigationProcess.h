#pragma once

#include "Navigation.h"

#include <string>

namespace dvddec {

// The file name of the helper program that reads navigation files; it lies beside the plug-in.
inline constexpr const char* kNavigationHelperName = "dvddec-navigation";

// Reads the navigation of the disc at `path` (every title, or only title `onlyTitle`, 0-based) in a
// run of the helper program, started with posix_spawn. true with `navigation` filled when the helper
// answered in time with a well-formed answer (which may itself say that the disc cannot be read).
// false with `error` filled when the helper cannot be started, dies, gives no answer within the
// NavigationTimeout option or answers with something malformed: the disc's navigation data is then
// taken as damaged.
bool ReadNavigationInHelper(const std::string& path, int onlyTitle, TDiscNavigation& navigation,
                            std::string& error);

} // namespace dvddec
