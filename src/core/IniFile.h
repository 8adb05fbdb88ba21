#pragma once

// INI text files as the brand file and the settings file use them.
//
// Sections and keys compare without regard to (ASCII) case and keep the case they were written with.
// Lines are kept in their order: an existing key is changed where it stands, a new key goes after the
// last key of its section, a new section at the end of the file. Comments and blank lines stay.
// Integers are decimal text or hexadecimal after "0x" / "0X"; text that is not a number gives the
// default. Booleans are written "1" / "0" and read as integers (0 false, any other number true).
// A missing file, section or key gives the default.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace app {

// A file could not be written.
class EIniFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The integer of an INI value: decimal with an optional sign, or hexadecimal after "0x"/"0X" (up to
// 8 digits, taken as the 32-bit pattern). Surrounding blanks are ignored. Anything else: no value.
std::optional<int32_t> ParseIniInteger(const std::string& text);

class TIniFile {
public:
    // Reads the file when it exists; a missing or unreadable file reads as empty.
    explicit TIniFile(std::string fileName);

    const std::string& FileName() const { return fileName_; }
    // Whether the file existed when it was read.
    bool FileExisted() const { return existed_; }

    bool SectionExists(const std::string& section) const;
    bool ValueExists(const std::string& section, const std::string& key) const;

    std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
    int32_t ReadInteger(const std::string& section, const std::string& key, int32_t def) const;
    bool ReadBool(const std::string& section, const std::string& key, bool def) const;

    // Line breaks in a text value are written as spaces: a value always stays on its one line.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, int32_t value);
    void WriteBool(const std::string& section, const std::string& key, bool value);

    // The file's text as it would be written.
    std::string Text() const;

    // Writes the file: the text goes to a new file beside it which then replaces the old one, so a
    // failing write (full disk, crash) leaves the old file as it was. Throws EIniFileError.
    void UpdateFile() const;

private:
    struct TLine {
        std::string text; // the line as read (comments, blank lines, headers)
        std::string key;  // empty for lines that are not "key=value"
        std::string value;
    };
    struct TSection {
        std::string name;
        bool hasHeader = true; // false for the lines before the first header
        std::vector<TLine> lines;
    };

    const TSection* FindSection(const std::string& name) const;
    TSection* FindSection(const std::string& name);
    const TLine* FindKey(const std::string& section, const std::string& key) const;
    void Parse(const std::string& text);

    std::string fileName_;
    bool existed_ = false;
    std::vector<TSection> sections_;
};

} // namespace app
