#include "core/TitleTexts.h"

#include "runtime/StrFormat.h"

namespace dvd {

std::string TitleLengthText(double seconds) {
    const long long whole = seconds > 0 ? static_cast<long long>(seconds) : 0;
    return runtime::StrFormat("%.2lld:%.2lld:%.2lld", whole / 3600, whole % 3600 / 60, whole % 60);
}

} // namespace dvd
