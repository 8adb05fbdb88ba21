/*
 * Turns a TDiscNavigation into a line-based text and reads such text back, checking every line and
 * value. SerialiseNavigation writes through TWriter, with WriteTitle and WriteLanguage adding each
 * title's lines. ParseNavigation reads through TReader and hands each title's lines to
 * ReadTitleBody. The text must run in this order: a header line, then either a "fail" line or a
 * "titles" count, the title blocks and an optional "start" line, and last an "end" line with
 * nothing after it. Every read error carries the reader's current line number.
 */
#include "Navigation.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace dvddec {

namespace {

// ParseNavigation splits this at its first space and checks the two parts separately: the first
// word is the header keyword and the rest is the version.
constexpr std::string_view kHeader = "dvddec-navigation 1";
// Limits no real disc reaches; a value beyond them comes from a damaged or foreign answer.
constexpr int kMaxTitles = 65535;
constexpr int kMaxChapters = 65535;
constexpr int kMaxCellsPerChapter = 65535;
// 100 hours, that is 360000 seconds; both title and chapter lengths are checked against it.
constexpr double kMaxSeconds = 100 * 3600.0;
// The writer cuts Rest text to this many characters, and the reader rejects longer error, failure
// and start texts, so a written text stays readable.
constexpr size_t kMaxText = 1024;

// Builds the text form: words are joined by single spaces, and lineStart_ keeps the first word of
// each line from getting one.
class TWriter {
public:
    TWriter& Word(std::string_view word) {
        Separate();
        text_ += word;
        return *this;
    }
    TWriter& Number(int64_t value) {
        char buffer[32];
        // Any int64_t fits in 32 characters, so the result pointer always marks the end of the
        // digits.
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        return Word(std::string_view(buffer, size_t(result.ptr - buffer)));
    }
    TWriter& Real(double value) {
        char buffer[64];
        // to_chars without a format gives the shortest text that from_chars reads back to the same
        // double, as TReader::Real does.
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        return Word(std::string_view(buffer, size_t(result.ptr - buffer)));
    }
    // Text to the end of the line; line breaks and other control characters become spaces.
    TWriter& Rest(std::string_view text) {
        Separate();
        for (char c : text.substr(0, kMaxText))
            text_ += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? ' ' : c;
        return *this;
    }
    void EndLine() {
        text_ += '\n';
        lineStart_ = true;
    }
    std::string Take() { return std::move(text_); }

private:
    // Puts a space before every word except the first one on a line.
    void Separate() {
        if (!lineStart_) text_ += ' ';
        lineStart_ = false;
    }
    std::string text_;
    bool lineStart_ = true;
};

// Reads the text form line by line and word by word.
class TReader {
public:
    // Only views the text, so the text must outlive the reader.
    explicit TReader(std::string_view text) : text_(text) {}

    // The next line's first word; false at the end of the text or on a line without its line break.
    bool NextLine(std::string_view& keyword) {
        if (pos_ >= text_.size()) return false;
        const size_t end = text_.find('\n', pos_);
        // A last line without its line break counts as the end, so an answer cut off in the middle
        // of a line fails to parse.
        if (end == std::string_view::npos) return false;
        line_ = text_.substr(pos_, end - pos_);
        pos_ = end + 1;
        ++lineNumber_;
        // An empty line, or one that starts with a space, gives no keyword and so returns false.
        return Word(keyword);
    }
    bool Word(std::string_view& word) {
        if (line_.empty()) return false;
        // Splits on single spaces: "video 2 224" gives "video" and leaves "2 224". Two spaces in a
        // row give an empty word, which returns false.
        const size_t space = line_.find(' ');
        word = line_.substr(0, space);
        line_ = space == std::string_view::npos ? std::string_view() : line_.substr(space + 1);
        return !word.empty();
    }
    bool Number(int64_t& value, int64_t low, int64_t high) {
        std::string_view word;
        if (!Word(word)) return false;
        // The whole word must be digits: "12x" stops at 'x' and "+5" does not parse, so both fail.
        // Both range bounds are inclusive.
        const auto result = std::from_chars(word.data(), word.data() + word.size(), value);
        return result.ec == std::errc() && result.ptr == word.data() + word.size() && value >= low &&
               value <= high;
    }
    // Narrows to T only after the range check, so each caller's bounds must fit T. An int64_t
    // argument picks the non-template overload instead.
    template <typename T> bool Number(T& value, int64_t low, int64_t high) {
        int64_t wide = 0;
        if (!Number(wide, low, high)) return false;
        value = T(wide);
        return true;
    }
    bool Real(double& value, double low, double high) {
        std::string_view word;
        if (!Word(word)) return false;
        const auto result = std::from_chars(word.data(), word.data() + word.size(), value);
        // from_chars accepts "inf" and "nan", and isfinite turns both away.
        return result.ec == std::errc() && result.ptr == word.data() + word.size() && std::isfinite(value) &&
               value >= low && value <= high;
    }
    // The rest of the line as text (printable characters only).
    bool Rest(std::string& text, size_t maxSize) {
        // Takes the whole rest of the line, spaces included. Empty text passes, so callers that
        // need text check for emptiness themselves.
        if (line_.size() > maxSize) return false;
        for (char c : line_)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
        text.assign(line_);
        line_ = {};
        return true;
    }
    bool LineDone() const { return line_.empty(); }
    // True only when every byte, up to the final line break, has been taken.
    bool AtEnd() const { return pos_ == text_.size(); }
    int LineNumber() const { return lineNumber_; }

private:
    std::string_view text_;
    std::string_view line_;
    size_t pos_ = 0;
    int lineNumber_ = 0;
};

void WriteLanguage(TWriter& out, const char* code, const char* name) {
    // An empty code is written as "-", because an empty word would end the reader's Word. The name
    // then runs to the end of the line and may hold spaces.
    out.Word(*code ? std::string_view(code) : std::string_view("-")).Rest(name);
}

bool ReadLanguage(TReader& in, char (&code)[4], char (&name)[64]) {
    std::string_view word;
    std::string text;
    if (!in.Word(word) || !in.Rest(text, sizeof name - 1)) return false;
    if (word == "-") word = {};
    // Allows up to 3 letters, leaving room in the 4-byte array; "-" was already turned into an
    // empty code.
    if (word.size() >= sizeof code) return false;
    for (char c : word)
        if (c < 'a' || c > 'z') return false;
    // Neither copy writes a terminating zero; the bytes after the copied ones keep whatever they
    // held.
    word.copy(code, word.size()); // copy: an empty view may have no data at all
    text.copy(name, text.size());
    return true;
}

// Writes "title <index> error <text>" for an unreadable title, or "title <index> <set> <set title>
// <valid>" followed by the body lines. Each chapter's cell lines come right after that chapter,
// because the reader adds a cell to the last chapter read.
void WriteTitle(TWriter& out, const TListedTitle& title) {
    out.Word("title").Number(title.Index);
    if (!title.Error.empty()) {
        out.Word("error").Rest(title.Error);
        out.EndLine();
        return;
    }
    const TTitleInfo& info = title.Info;
    const TDVDTitle& r = info.Record;
    out.Number(info.TitleSet).Number(info.TitleSetTitle).Number(r.IsValid ? 1 : 0);
    out.EndLine();
    out.Word("length").Real(r.Length);
    out.EndLine();
    if (r.Flags & DVD_TITLE_ENCRYPTED) {
        out.Word("encrypted");
        out.EndLine();
    }
    out.Word("video").Number(r.VideoType).Number(r.VideoID).Number(r.Width).Number(r.Height);
    out.Number(r.Norm).Number(r.Aspect);
    out.EndLine();
    // Bounded by both the stored count and the array size, so a count larger than the array cannot
    // read past its end.
    for (int a = 0; a < r.AudioCount && a < DVD_MAX_AUDIO; ++a) {
        const TDVDAudioStream& s = r.Audio[a];
        out.Word("audio").Number(s.StreamType).Number(s.ID).Number(s.SampleRate).Number(s.Channels);
        WriteLanguage(out, s.LangCode, s.LangName);
        out.EndLine();
    }
    for (int k = 0; k < r.SubtitleCount && k < DVD_MAX_SUBTITLES; ++k) {
        const TDVDSubtitleStream& s = r.Subtitle[k];
        out.Word("subtitle").Number(s.StreamType).Number(s.ID);
        WriteLanguage(out, s.LangCode, s.LangName);
        out.EndLine();
    }
    for (int id : info.AudioIDs) {
        out.Word("audioid").Number(id);
        out.EndLine();
    }
    for (int id : info.SubtitleIDs) {
        out.Word("subtitleid").Number(id);
        out.EndLine();
    }
    for (const TChapterInfo& chapter : info.Chapters) {
        out.Word("chapter").Real(chapter.Length);
        out.EndLine();
        for (const TCellRange& cell : chapter.Cells) {
            out.Word("cell").Number(cell.FirstSector).Number(cell.LastSector);
            out.EndLine();
        }
    }
}

bool IsAudioID(int id) {
    // Only IDs in these three ranges pass; 0x90, for example, is rejected.
    return (id >= 0x80 && id <= 0x8F) || (id >= 0xA0 && id <= 0xA7) || (id >= 0xC0 && id <= 0xDF);
}

bool IsSubtitleID(int id) {
    return id >= 0x20 && id <= 0x3F;
}

// Reads the lines of one title after its "title" line; stops at the next "title", "start" or "end"
// line, which it leaves in `keyword`.
bool ReadTitleBody(TReader& in, TListedTitle& title, std::string_view& keyword, std::string& error) {
    TTitleInfo& info = title.Info;
    TDVDTitle& r = info.Record;
    // Length and video must each appear exactly once, and a second one is an error.
    bool haveLength = false, haveVideo = false;
    auto bad = [&](const char* what) {
        error = std::string(what) + " in line " + std::to_string(in.LineNumber());
        return false;
    };
    while (true) {
        // Running out of text inside a title means the answer was cut short.
        if (!in.NextLine(keyword)) return bad("the answer ends early");
        if (keyword == "title" || keyword == "start" || keyword == "end") break;
        if (keyword == "length") {
            if (haveLength || !in.Real(r.Length, 0, kMaxSeconds)) return bad("a bad title length");
            haveLength = true;
        } else if (keyword == "encrypted") {
            // Repeating this line does no harm; it only sets the flag again.
            r.Flags |= DVD_TITLE_ENCRYPTED;
        } else if (keyword == "video") {
            if (haveVideo || !in.Number(r.VideoType, DVD_STREAM_MPEG1, DVD_STREAM_MPEG2) ||
                !in.Number(r.VideoID, 0xE0, 0xEF) || !in.Number(r.Width, 1, 4096) ||
                !in.Number(r.Height, 1, 4096) || !in.Number(r.Norm, 0, DVD_NORM_UNKNOWN) ||
                !in.Number(r.Aspect, 0, DVD_ASPECT_UNKNOWN))
                return bad("a bad video description");
            haveVideo = true;
        } else if (keyword == "audio") {
            // The count is checked before Audio[AudioCount] is touched, so the array cannot be
            // overrun.
            if (r.AudioCount >= DVD_MAX_AUDIO) return bad("too many audio streams");
            TDVDAudioStream& s = r.Audio[r.AudioCount];
            // The ID is first range-checked as a number and then matched against the audio ID
            // ranges.
            if (!in.Number(s.StreamType, DVD_STREAM_MPA, DVD_STREAM_LPCM) || !in.Number(s.ID, 0, 255) ||
                !IsAudioID(s.ID) || !in.Number(s.SampleRate, 1, 192000) || !in.Number(s.Channels, 1, 8) ||
                !ReadLanguage(in, s.LangCode, s.LangName))
                return bad("a bad audio stream");
            ++r.AudioCount;
        } else if (keyword == "subtitle") {
            if (r.SubtitleCount >= DVD_MAX_SUBTITLES) return bad("too many subtitle streams");
            TDVDSubtitleStream& s = r.Subtitle[r.SubtitleCount];
            if (!in.Number(s.StreamType, DVD_STREAM_SUB, DVD_STREAM_SUB) || !in.Number(s.ID, 0, 255) ||
                !IsSubtitleID(s.ID) || !ReadLanguage(in, s.LangCode, s.LangName))
                return bad("a bad subtitle stream");
            ++r.SubtitleCount;
        } else if (keyword == "audioid") {
            int id = 0;
            // At most 8 audio and 32 subtitle stream numbers are accepted.
            if (info.AudioIDs.size() >= 8 || !in.Number(id, 0, 255) || !IsAudioID(id))
                return bad("a bad audio stream number");
            info.AudioIDs.push_back(id);
        } else if (keyword == "subtitleid") {
            int id = 0;
            if (info.SubtitleIDs.size() >= 32 || !in.Number(id, 0, 255) || !IsSubtitleID(id))
                return bad("a bad subtitle stream number");
            info.SubtitleIDs.push_back(id);
        } else if (keyword == "chapter") {
            TChapterInfo chapter;
            if (info.Chapters.size() >= size_t(kMaxChapters) || !in.Real(chapter.Length, 0, kMaxSeconds))
                return bad("a bad chapter");
            info.Chapters.push_back(chapter);
        } else if (keyword == "cell") {
            TCellRange cell;
            // A cell needs a chapter before it and must not run backwards: "cell 100 99" is
            // rejected, while "cell 100 100" is one sector.
            if (info.Chapters.empty() || info.Chapters.back().Cells.size() >= size_t(kMaxCellsPerChapter) ||
                !in.Number(cell.FirstSector, 0, UINT32_MAX) || !in.Number(cell.LastSector, 0, UINT32_MAX) ||
                cell.LastSector < cell.FirstSector)
                return bad("a bad cell");
            info.Chapters.back().Cells.push_back(cell);
        } else {
            return bad("an unknown line");
        }
        // Each branch reads only the words it expects, so anything left on the line is an error.
        if (!in.LineDone()) return bad("extra words");
    }
    if (!haveLength || !haveVideo || info.Chapters.empty()) return bad("an incomplete title");
    // Each described stream needs a stream number: two audio lines with only one audioid line fail
    // here.
    if (size_t(r.AudioCount) > info.AudioIDs.size() || size_t(r.SubtitleCount) > info.SubtitleIDs.size())
        return bad("streams that do not match the stream numbers");
    // ChapterCount holds every chapter, but only the first DVD_MAX_CHAPTERS lengths are copied
    // into the fixed array.
    r.ChapterCount = int32_t(info.Chapters.size());
    for (size_t j = 0; j < info.Chapters.size() && j < DVD_MAX_CHAPTERS; ++j)
        r.ChapterLength[j] = info.Chapters[j].Length;
    return true;
}

} // namespace

std::string SerialiseNavigation(const TDiscNavigation& navigation) {
    TWriter out;
    out.Word(kHeader);
    out.EndLine();
    // A failed disc gets only the fail line, with no title count or titles; the reader expects
    // "end" right after it.
    if (!navigation.Error.empty()) {
        out.Word("fail").Rest(navigation.Error);
        out.EndLine();
    } else {
        out.Word("titles").Number(navigation.TitleCount);
        out.EndLine();
        for (const TListedTitle& title : navigation.Titles)
            WriteTitle(out, title);
        // The start line is written only when there is a route, matching the reader, which rejects
        // an empty route.
        if (!navigation.StartRoute.empty()) {
            out.Word("start").Number(navigation.StartTitle).Rest(navigation.StartRoute);
            out.EndLine();
        }
    }
    out.Word("end");
    out.EndLine();
    return out.Take();
}

bool ParseNavigation(std::string_view text, int onlyTitle, TDiscNavigation& navigation, std::string& error) {
    // Cleared first so that nothing from an earlier value of navigation survives, even when
    // parsing fails.
    navigation = TDiscNavigation{};
    TReader in(text);
    std::string_view keyword;
    auto bad = [&](const std::string& what) {
        error = what + " in line " + std::to_string(in.LineNumber());
        return false;
    };
    if (!in.NextLine(keyword) || keyword != kHeader.substr(0, kHeader.find(' '))) return bad("no header");
    if (!in.Word(keyword) || keyword != kHeader.substr(kHeader.find(' ') + 1) || !in.LineDone())
        return bad("an unknown version");
    if (!in.NextLine(keyword)) return bad("the answer ends early");
    // After a failure line the only line allowed is "end".
    if (keyword == "fail") {
        if (!in.Rest(navigation.Error, kMaxText) || navigation.Error.empty()) return bad("a bad failure");
        if (!in.NextLine(keyword)) return bad("the answer ends early");
    } else {
        if (keyword != "titles" || !in.Number(navigation.TitleCount, 0, kMaxTitles) || !in.LineDone())
            return bad("no title count");
        if (!in.NextLine(keyword)) return bad("the answer ends early");
        while (keyword == "title") {
            TListedTitle title;
            // In a full listing, indices must run 0, 1, 2, … in order. With onlyTitle, the single
            // title must carry exactly that index.
            const int expected = onlyTitle >= 0 ? onlyTitle : int(navigation.Titles.size());
            // With onlyTitle 3 and TitleCount 5, only "title 3 …" passes; a second title line
            // fails because Titles is no longer empty.
            if (!in.Number(title.Index, 0, kMaxTitles) || title.Index != expected ||
                title.Index >= navigation.TitleCount || (onlyTitle >= 0 && !navigation.Titles.empty()))
                return bad("a title out of order");
            std::string_view word;
            if (!in.Word(word)) return bad("a bad title");
            if (word == "error") {
                if (!in.Rest(title.Error, kMaxText) || title.Error.empty()) return bad("a bad title failure");
                if (!in.NextLine(keyword)) return bad("the answer ends early");
            } else {
                int64_t set = 0;
                // Parsed by hand because this word was already taken to test for "error".
                const auto result = std::from_chars(word.data(), word.data() + word.size(), set);
                if (result.ec != std::errc() || result.ptr != word.data() + word.size() || set < 1 ||
                    set > 99 || !in.Number(title.Info.TitleSetTitle, 1, 99) ||
                    !in.Number(title.Info.Record.IsValid, 0, 1) || !in.LineDone())
                    return bad("a bad title");
                title.Info.TitleSet = int(set);
                // ReadTitleBody fills error with its own line number, so it is passed on
                // unchanged.
                if (!ReadTitleBody(in, title, keyword, error)) return false;
            }
            navigation.Titles.push_back(std::move(title));
        }
        // An onlyTitle past the table expects no title at all: with onlyTitle 7 and TitleCount 5,
        // wanted is 0.
        const size_t wanted =
            onlyTitle >= 0 ? (onlyTitle < navigation.TitleCount ? 1 : 0) : size_t(navigation.TitleCount);
        if (navigation.Titles.size() != wanted) return bad("missing titles");
        if (keyword == "start") {
            if (onlyTitle >= 0) return bad("a start in the answer for one title");
            // -1 is allowed and means no start title.
            if (!in.Number(navigation.StartTitle, -1, navigation.TitleCount - 1) ||
                !in.Rest(navigation.StartRoute, kMaxText) || navigation.StartRoute.empty())
                return bad("a bad start");
            // The index is within bounds here because, without onlyTitle, Titles holds exactly
            // TitleCount entries.
            if (navigation.StartTitle >= 0 && !navigation.Titles[size_t(navigation.StartTitle)].Error.empty())
                return bad("a start at a title that cannot be read");
            if (!in.NextLine(keyword)) return bad("the answer ends early");
        }
    }
    if (keyword != "end" || !in.LineDone()) return bad("an unknown line");
    // Nothing, not even a blank line, may follow "end\n".
    if (!in.AtEnd()) return bad("text after the end");
    return true;
}

} // namespace dvddec
