/*
 * Keeps an INI file as a list of sections, each holding its raw lines. Writing a key changes only
 * that key's line, and Text gives back every other line, comment and blank as read. The
 * constructor loads and parses the file once. Reads find sections and keys without regard to case
 * and parse numbers with ParseIniInteger. Writes change only the lines in memory until UpdateFile
 * saves the whole text through QSaveFile. Lines before the first header form a section without a
 * header, which lookups skip but Text still writes out.
 */
#include "core/IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace app {

namespace {

// ASCII case folding through tolower on unsigned char, so "Name" equals "NAME".
bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string Trim(const std::string& s) {
    // Only space, tab, CR and LF count as blank.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    size_t b = 0, e = s.size();
    while (b < e && blank(s[b]))
        ++b;
    while (e > b && blank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// A line break in a value would split its line, and on reading, the rest would become a line of
// its own.
std::string OneLine(std::string s) {
    std::replace_if(
        s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return s;
}

} // namespace

std::optional<int32_t> ParseIniInteger(const std::string& text) {
    const std::string t = Trim(text);
    // "0x" alone is too short for this branch and then fails the decimal parse at 'x'.
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        // At most 8 hex digits. Values above 0x7FFFFFFF wrap into the sign: "0xFFFFFFFF" gives -1.
        if (t.size() - 2 > 8) return std::nullopt;
        uint32_t v = 0;
        for (size_t i = 2; i < t.size(); ++i) {
            const char c = t[i];
            uint32_t d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                return std::nullopt;
            v = v * 16 + d;
        }
        return static_cast<int32_t>(v);
    }
    size_t i = 0;
    bool negative = false;
    // One sign is allowed, and a sign alone is rejected by the next check.
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    if (i == t.size()) return std::nullopt;
    int64_t v = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return std::nullopt;
        v = v * 10 + (t[i] - '0');
        // Stopping once the magnitude passes 2^31 keeps v from overflowing and still lets
        // "-2147483648" through.
        if (v > int64_t{INT32_MAX} + 1) return std::nullopt;
    }
    if (negative) v = -v;
    // After the sign is applied, "2147483648" fails and "-2147483648" passes.
    if (v > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(v);
}

// A missing or unreadable file leaves no sections, so every read gives its default.
TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)) {
    QFile f(QString::fromStdString(fileName_));
    existed_ = f.exists();
    if (existed_ && f.open(QIODevice::ReadOnly)) {
        const QByteArray data = f.readAll();
        Parse(data.toStdString());
    }
}

void TIniFile::Parse(const std::string& input) {
    std::string text = input;
    // A leading UTF-8 byte-order mark is dropped so that the first line still parses as a header
    // or key.
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        // A last line without '\n' ends the loop through end == size.
        pos = end + 1;
        // The CR of a CRLF ending is dropped from the kept text, so Text writes LF endings only.
        if (!line.empty() && line.back() == '\r') line.pop_back();

        const std::string t = Trim(line);
        // The name lies between '[' and the first ']', trimmed, and anything after it is ignored:
        // "[ SYSTEM ] ;x" gives "SYSTEM". The header is kept as a line without a key.
        if (t.starts_with('[') && t.find(']') != std::string::npos) {
            sections_.push_back({Trim(t.substr(1, t.find(']') - 1)), true, {}});
            sections_.back().lines.push_back({line, {}, {}});
            continue;
        }
        // Lines before any header go into a section with hasHeader false, which FindSection never
        // returns.
        if (sections_.empty()) sections_.push_back({std::string(), false, {}});
        TLine l{line, {}, {}};
        const size_t eq = t.find('=');
        // Lines without '=', and lines starting with ';' or '#', keep an empty key. The value is
        // everything after the first '=', so "a=b=c" gives "b=c".
        if (eq != std::string::npos && !t.starts_with(';') && !t.starts_with('#')) {
            l.key = Trim(t.substr(0, eq));
            l.value = Trim(t.substr(eq + 1));
        }
        sections_.back().lines.push_back(std::move(l));
    }
}

const TIniFile::TSection* TIniFile::FindSection(const std::string& name) const {
    // With duplicate section names the first wins, and keys in a later duplicate are never found.
    for (const TSection& s : sections_)
        if (s.hasHeader && SameText(s.name, name)) return &s;
    return nullptr;
}

TIniFile::TSection* TIniFile::FindSection(const std::string& name) {
    // Reuses the const lookup. The object is non-const here, so the section may be changed.
    return const_cast<TSection*>(static_cast<const TIniFile*>(this)->FindSection(name));
}

const TIniFile::TLine* TIniFile::FindKey(const std::string& section, const std::string& key) const {
    const TSection* s = FindSection(section);
    // An empty key is rejected, so lines without a key never match.
    if (!s || key.empty()) return nullptr;
    for (const TLine& l : s->lines)
        if (!l.key.empty() && SameText(l.key, key)) return &l;
    return nullptr;
}

bool TIniFile::SectionExists(const std::string& section) const {
    return FindSection(section) != nullptr;
}

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const {
    return FindKey(section, key) != nullptr;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& def) const {
    const TLine* l = FindKey(section, key);
    return l ? l->value : def;
}

int32_t TIniFile::ReadInteger(const std::string& section, const std::string& key, int32_t def) const {
    const TLine* l = FindKey(section, key);
    if (!l) return def;
    // A present but malformed value also gives def, the same as a missing key.
    return ParseIniInteger(l->value).value_or(def);
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
    // Any nonzero number is true ("2", "-1"). "yes" is not a number and gives the default.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    const std::string v = OneLine(value);
    TSection* s = FindSection(section);
    if (!s) {
        // A new section goes at the end, with its own header line.
        sections_.push_back({section, true, {}});
        s = &sections_.back();
        s->lines.push_back({"[" + section + "]", {}, {}});
    }
    for (TLine& l : s->lines) {
        // Only the first matching line is rewritten, as plain key=value, which drops its old
        // spacing. Later duplicates stay as they are.
        if (!l.key.empty() && SameText(l.key, key)) {
            l.value = v;
            l.text = l.key + "=" + v;
            return;
        }
    }
    // After the last non-blank line of the section, so that blank separators stay at its end.
    auto at = s->lines.end();
    // With lines "[A]", "x=1", "", the new key goes between "x=1" and the blank line.
    while (at != s->lines.begin() && Trim(std::prev(at)->text).empty())
        --at;
    s->lines.insert(at, {key + "=" + v, key, v});
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int32_t value) {
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

std::string TIniFile::Text() const {
    // Each line gets '\n', so a file without a final newline gains one.
    std::string out;
    for (const TSection& s : sections_)
        for (const TLine& l : s.lines) {
            out += l.text;
            out += '\n';
        }
    return out;
}

void TIniFile::UpdateFile() const {
    const QString name = QString::fromStdString(fileName_);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failure
    // leaves the old file as it was.
    QSaveFile f(name);
    const std::string text = Text();
    const auto fail = [&](const std::string& reason) {
        // The temporary file is discarded before throwing.
        f.cancelWriting();
        throw EIniFileError("Cannot write the file \"" + fileName_ + "\": " + reason + ".");
    };
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) fail(f.errorString().toStdString());
    // Cleared so that a value left by an earlier call is not taken as this write's cause.
    errno = 0;
    if (f.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
        !f.flush()) {
        // A short write (full disk, size limit) may leave the device without an error of its own.
        const int error = errno;
        fail(f.error() != QFileDevice::NoError || error == 0 ? f.errorString().toStdString()
                                                             : std::string(std::strerror(error)));
    }
    // The commit itself can fail too, for example when the target cannot be replaced.
    if (!f.commit()) fail(f.errorString().toStdString());
}

} // namespace app
