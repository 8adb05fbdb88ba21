#pragma once

#include <string_view>

namespace dvddec {

// The English name of an ISO 639-1 language code ("en" -> "English"), compared without regard to
// case; an empty view when the code is not in the table.
std::string_view LanguageName(std::string_view code);

} // namespace dvddec
