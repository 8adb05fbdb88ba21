/*
 * Text helpers for folders, file names and clock texts. UniqueFileName is the only one that looks
 * at the disk (through QFileInfo), and TextToSeconds is the only one that throws (EConvertError).
 * ChangeFileExt and UniqueFileName both cut names with NameWithoutExtension, and UniqueFileName
 * joins folder and name with IncludeBackslash.
 */
#include "core/UtilFuncs.h"

#include <QFileInfo>

#include <cstdio>
#include <string_view>

namespace app {

std::string IncludeBackslash(const std::string& folder) {
    if (!folder.empty() && folder.back() == '/') return folder;
    return folder + "/";
}

std::string ReplaceInvalidChars(const std::string& text, const std::string& replacement) {
    static constexpr std::string_view invalid = "\\/:*?\"<>|";
    std::string result;
    result.reserve(text.size());
    for (const char c : text) {
        if (invalid.find(c) != std::string_view::npos)
            result += replacement;
        else
            result += c;
    }
    return result;
}

std::string NameWithoutExtension(const std::string& name) {
    // The last "." anywhere in the text counts, so "a.b.c" gives "a.b" and ".hidden" gives an
    // empty name.
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string ChangeFileExt(const std::string& name, const std::string& ext) {
    return NameWithoutExtension(name) + ext;
}

std::string UniqueFileName(const std::string& name, const std::string& folder) {
    const auto exists = [&](const std::string& candidate) {
        return QFileInfo::exists(QString::fromStdString(IncludeBackslash(folder) + candidate));
    };
    if (!exists(name)) return name;
    const std::string base = NameWithoutExtension(name);
    // ext keeps its dot, so for "clip.mp4" the tries are "clip(1).mp4", "clip(2).mp4" and so on.
    const std::string ext = name.substr(base.size());
    for (int i = 1; i <= 32767; ++i) {
        std::string candidate = base + "(" + std::to_string(i) + ")" + ext;
        if (!exists(candidate)) return candidate;
    }
    return base + "(32768)" + ext;
}

std::string SecondsToText(int32_t s) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.2d:%.2d:%.2d", s / 3600, s % 3600 / 60, s % 60);
    return buf;
}

int32_t TextToSeconds(const std::string& text) {
    const auto part = [&](size_t from, const char* what) {
        // Each part is the two characters at 0, 3 and 6, and the separators are never checked.
        // "01:30:05" gives 3600 + 1800 + 5 = 5405, while "1:30:00" throws because ":" is no digit.
        // A sign uses up one of the two characters.
        const std::string digits = from < text.size() ? text.substr(from, 2) : std::string();
        size_t i = 0;
        bool negative = false;
        if (i < digits.size() && (digits[i] == '+' || digits[i] == '-')) negative = digits[i++] == '-';
        if (i == digits.size())
            throw EConvertError("\"" + text + "\" is not a time of the form hh:mm:ss (no " + what + ")");
        int32_t v = 0;
        for (; i < digits.size(); ++i) {
            if (digits[i] < '0' || digits[i] > '9')
                throw EConvertError("\"" + text + "\" is not a time of the form hh:mm:ss (\"" + digits +
                                    "\" is not a number of " + what + ")");
            v = v * 10 + (digits[i] - '0');
        }
        return negative ? -v : v;
    };
    return part(0, "hours") * 3600 + part(3, "minutes") * 60 + part(6, "seconds");
}

std::string MillisecondsToText(int32_t ms) {
    char buf[48];
    // Minutes and seconds come from the whole seconds, so 5405999 ms gives 01:30:05.
    std::snprintf(buf, sizeof buf, "%.2d:%.2d:%.2d", ms / 3600000, ms / 1000 % 3600 / 60, ms / 1000 % 60);
    return buf;
}

} // namespace app
