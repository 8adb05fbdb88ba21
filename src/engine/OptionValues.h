#pragma once

// Reading option values: the value kinds of the option table and small text helpers.

#include <cstdint>
#include <string>
#include <vector>

// Removes leading and trailing blanks and control characters (every character up to ' ').
std::string Trim(const std::string& Text);
std::string LowerCase(const std::string& Text);
bool SameText(const std::string& A, const std::string& B);

// A Boolean switch: "0" is false, any other text (the empty one included) is true.
bool BoolValue(const std::string& Value);
// Decimal text (or hexadecimal after "$" or "0x"); anything else raises FFmpegException
// "'%s' is not a valid integer value".
int32_t IntValue(const std::string& Value);
int64_t Int64Value(const std::string& Value);
// Decimal text; anything else raises FFmpegException "'%s' is not a valid floating point value".
double FloatValue(const std::string& Value);

// Splits a text into lines at LF after turning CR LF and lone CR into LF.
std::vector<std::string> SplitLines(const std::string& Text);

// Decimal text or hexadecimal after "$" or "0x"; false when the text is not such a number.
bool TryInt64Value(const std::string& Value, int64_t& Result);

// The folder of the running program, ending in "/".
std::string ExecutableFolder();

// A duration (Duration) or a date in microseconds; a value the libraries cannot read raises
// FFmpegException naming the option (defined with the option table, OptionTable.cpp).
int64_t ParseTime(const std::string& Value, bool Duration, const std::string& Option);

// Within its scope the calling thread reads and writes numbers with "." as decimal separator, whatever
// locale the program runs in: the media libraries parse option values with the C library's strtod.
class TCNumericScope {
public:
    TCNumericScope();
    ~TCNumericScope();
    TCNumericScope(const TCNumericScope&) = delete;
    TCNumericScope& operator=(const TCNumericScope&) = delete;

private:
    void* FPrevious; // locale_t
};
