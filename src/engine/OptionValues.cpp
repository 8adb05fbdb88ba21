/*
 * Turns option text into integers, floating point values, switches and lines, finds the program's
 * folder, and switches a thread's numeric locale. All integer readers share one parser that takes
 * leading blanks, a sign and a "$" or "0x" hexadecimal prefix, and checks for overflow at each
 * digit. IntValue and Int64Value turn a parse failure into FFmpegException, while TryInt64Value
 * returns false instead. FloatValue reads with from_chars, so the decimal separator never depends
 * on the locale. TCNumericScope puts a "C" numeric locale, made once, on the calling thread and
 * restores the thread's previous locale when it is destroyed.
 */
#include "engine/OptionValues.h"

#include "engine/FFmpegException.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <locale.h>

namespace {

// Trailing blanks or any other non-digit make the parse fail. The magnitude is built unsigned and
// only checked against the signed range at the end, so "-9223372036854775808" fits while the same
// number without the sign fails.
bool ParseInt64(const std::string& value, int64_t& result) {
    size_t i = 0;
    while (i < value.size() && static_cast<unsigned char>(value[i]) <= ' ')
        ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
    int base = 10;
    if (i < value.size() && value[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < value.size() && value[i] == '0' && (value[i + 1] == 'x' || value[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // A text holding only a sign or a prefix, such as "-" or "0x", fails here.
    if (i >= value.size()) return false;
    uint64_t magnitude = 0;
    for (; i < value.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(value[i]);
        int digit;
        if (std::isdigit(c))
            digit = c - '0';
        else if (base == 16 && std::isxdigit(c))
            digit = std::tolower(c) - 'a' + 10;
        else
            return false;
        // Rejects the digit before the multiply could wrap: in base 10 the magnitude may be at
        // most (max - digit) / 10.
        if (magnitude > (std::numeric_limits<uint64_t>::max() - digit) / base) return false;
        magnitude = magnitude * base + digit;
    }
    // The negative limit is one larger, because 2^63 becomes INT64_MIN through the unsigned
    // negation below.
    const uint64_t limit = negative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1
                                    : uint64_t(std::numeric_limits<int64_t>::max());
    if (magnitude > limit) return false;
    // 0 - magnitude wraps in unsigned arithmetic, so a magnitude of 5 gives the two's-complement
    // bits of -5 before the cast.
    result = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

[[noreturn]] void NotAnInteger(const std::string& value) {
    throw FFmpegException("'" + value + "' is not a valid integer value");
}

} // namespace

// Example: "\t a b \n" gives "a b"; a text made only of blanks gives "".
std::string Trim(const std::string& Text) {
    size_t first = 0;
    size_t last = Text.size();
    while (first < last && static_cast<unsigned char>(Text[first]) <= ' ')
        ++first;
    while (last > first && static_cast<unsigned char>(Text[last - 1]) <= ' ')
        --last;
    return Text.substr(first, last - first);
}

std::string LowerCase(const std::string& Text) {
    std::string result = Text;
    for (char& c : result)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

bool SameText(const std::string& A, const std::string& B) {
    return LowerCase(A) == LowerCase(B);
}

// The value is not trimmed, so " 0" and "00" count as true.
bool BoolValue(const std::string& Value) {
    return Value != "0";
}

int32_t IntValue(const std::string& Value) {
    int64_t v = 0;
    // Example: "0x80000000" parses to 2147483648, which is above the int32 maximum, so it throws.
    if (!ParseInt64(Value, v) || v < std::numeric_limits<int32_t>::min() ||
        v > std::numeric_limits<int32_t>::max())
        NotAnInteger(Value);
    return static_cast<int32_t>(v);
}

int64_t Int64Value(const std::string& Value) {
    int64_t v = 0;
    if (!ParseInt64(Value, v)) NotAnInteger(Value);
    return v;
}

double FloatValue(const std::string& Value) {
    // Independent of the C locale: the decimal separator is always ".".
    std::string text = Trim(Value);
    // from_chars takes no leading '+', so one is removed first.
    if (!text.empty() && text[0] == '+') text.erase(0, 1);
    double v = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The whole trimmed text must be read: "1.5x" fails, and so does an empty text.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        throw FFmpegException("'" + Value + "' is not a valid floating point value");
    return v;
}

// Example: "a\r\nb\rc\n" gives "a", "b", "c" and a final "". A trailing break always adds an empty
// line, and an empty text gives one empty line.
std::vector<std::string> SplitLines(const std::string& Text) {
    std::string text;
    text.reserve(Text.size());
    for (size_t i = 0; i < Text.size(); ++i) {
        if (Text[i] == '\r') {
            text += '\n';
            // CR LF counts as a single break, not two.
            if (i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
        } else {
            text += Text[i];
        }
    }
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

bool TryInt64Value(const std::string& Value, int64_t& Result) {
    return ParseInt64(Value, Result);
}

std::string ExecutableFolder() {
    std::error_code error;
    // Reads the Linux /proc/self/exe link; on any error the relative "./" is returned.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return "./";
    std::string folder = exe.parent_path().string();
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

namespace {
locale_t CNumericLocale() {
    // Made on the first call and kept for the life of the process. It is null if newlocale fails,
    // and then a scope changes nothing.
    static const locale_t locale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}
} // namespace

// uselocale returns the thread's previous locale, which is kept so the destructor can put it back.
TCNumericScope::TCNumericScope() : FPrevious(CNumericLocale() ? uselocale(CNumericLocale()) : nullptr) {}

TCNumericScope::~TCNumericScope() {
    // Restores only when the constructor installed a locale.
    if (FPrevious) uselocale(static_cast<locale_t>(FPrevious));
}
