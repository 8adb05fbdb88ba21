#pragma once

// Text helpers of the application: folder and file-name texts and the clock texts (the desktop
// helpers of the windows are in app/DesktopFuncs.h).

#include <cstdint>
#include <stdexcept>
#include <string>

namespace app {

// A text that is not the number it should be.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The text with a "/" at its end (an empty text gives "/").
std::string IncludeBackslash(const std::string& folder);

// The text with each of the characters \ / : * ? " < > | replaced by replacement.
std::string ReplaceInvalidChars(const std::string& text, const std::string& replacement);
// The name without the text from its last "." on (the whole name when it has no ".").
std::string NameWithoutExtension(const std::string& name);
// The name with its extension changed to ext (which starts with "."): the text from the last "." on is
// replaced by ext; without a "." ext is appended; an empty ext removes the extension.
std::string ChangeFileExt(const std::string& name, const std::string& ext);
// The name itself when folder + name does not exist; otherwise the first of NAME(1).EXT, NAME(2).EXT ...
// that does not exist (NAME(32768).EXT is taken unchecked after 32767 tries).
std::string UniqueFileName(const std::string& name, const std::string& folder);

// "hh:mm:ss" of a number of seconds (hours take as many digits as they need).
std::string SecondsToText(int32_t seconds);
// The seconds of "hh:mm:ss": characters 1-2 hours, 4-5 minutes, 7-8 seconds. Throws EConvertError when
// one of them is not a number.
int32_t TextToSeconds(const std::string& text);
// "hh:mm:ss" of a number of milliseconds; the milliseconds are dropped.
std::string MillisecondsToText(int32_t milliseconds);

} // namespace app
