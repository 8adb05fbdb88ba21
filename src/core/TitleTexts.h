#pragma once

// Texts of a disc's titles that the window's catalogue and the command line's listing share: the
// length column, the track lists' entries, Qt strings and the plug-in's fixed-size text fields.

#include "dvddec.h"

#include <QString>

#include <cstring>
#include <string>

namespace dvd {

// The choice that keeps every stream of a kind as a track of its own.
inline constexpr const char* kAllTracks = "All tracks";

inline QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// A C text field of the plug-in's record, which need not be terminated when it fills the field.
template <size_t N> std::string Field(const char (&text)[N]) {
    return std::string(text, strnlen(text, N));
}

// The "Length" column text of a title: "hh:mm:ss" of its whole seconds.
std::string TitleLengthText(double seconds);

// The mark of a title that the plug-in found encrypted (its video reads scrambled: libdvdcss, the
// decryption library, is missing), and what the user can do about it.
inline constexpr const char* kEncryptedMark = "encrypted";
inline constexpr const char* kEncryptedAdvice =
    "Encrypted: this title cannot be read without libdvdcss, the decryption library. On Debian and "
    "Ubuntu the package libdvd-pkg builds and installs it; other distributions offer it as libdvdcss.";
// An audio track as the track lists name it: language name, id, coding and channels, such as
// "English[0x80] AC-3 2.0".
std::string AudioTrackText(const TDVDAudioStream& audio);
// A subtitle track as the track lists name it: language name and id, such as "English[0x20]".
std::string SubtitleTrackText(const TDVDSubtitleStream& subtitle);

} // namespace dvd
