#pragma once

// Texts of the title catalogue's files: Qt strings and the plug-in's fixed-size text fields.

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

} // namespace dvd
