/*
 * Formats a title's length and the names of its audio and subtitle tracks through
 * runtime::StrFormat.
 */
#include "core/TitleTexts.h"

#include "dvd/DVDPlugIn.h"
#include "runtime/StrFormat.h"

namespace dvd {

std::string TitleLengthText(double seconds) {
    // Negative lengths of unreadable titles show as 00:00:00 and fractions are cut, so 3725.9 s
    // gives 01:02:05.
    const long long whole = seconds > 0 ? static_cast<long long>(seconds) : 0;
    return runtime::StrFormat("%.2lld:%.2lld:%.2lld", whole / 3600, whole % 3600 / 60, whole % 60);
}

} // namespace dvd

namespace dvd {

std::string AudioTrackText(const TDVDAudioStream& audio) {
    // The id is written in lowercase hex without padding.
    return runtime::StrFormat("%s[0x%x] %s", Field(audio.LangName).c_str(), audio.ID,
                              AudioTrackFormat(audio).c_str());
}

std::string SubtitleTrackText(const TDVDSubtitleStream& subtitle) {
    return runtime::StrFormat("%s[0x%x]", Field(subtitle.LangName).c_str(), subtitle.ID);
}

} // namespace dvd
