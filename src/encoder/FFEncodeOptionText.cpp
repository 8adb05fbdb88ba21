/*
 * Turns the option text and fields of input and output records into calls on the engine's option
 * setter, in a fixed order. Text is normalised, then split into lower-case keys and raw values.
 * For outputs, a TDefaultList gathers codec, preset, size and filter values from the fields and
 * the text. ApplyOutputRecord passes them before the output opens. ApplyStreamOptions later gives
 * per-stream values to each "newaudio", "newvideo" or "newsubtitle" line, using up the list's
 * lines in order.
 */
#include "encoder/FFEncodeOptionText.h"

#include "engine/FFmpeg.h"

#include <cmath>
#include <string_view>

namespace {

bool IsBlank(char C) {
    // The cast makes bytes of 0x80 and above, such as UTF-8 continuation bytes, count as
    // non-blank; every control character, including LF and CR, counts as blank.
    return static_cast<unsigned char>(C) <= ' ';
}

std::string Lower(std::string Text) {
    // Only ASCII letters are lowered, so UTF-8 keys pass through unchanged.
    for (char& c : Text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return Text;
}

// The per-stream keys of an output's option text ("vfilters" is read as "vf").
bool IsStreamKey(const std::string& Key) {
    // "vfilters" is listed so that BuildDefaultList accepts it and can then rename it to "vf".
    static constexpr std::string_view Keys[] = {"acodec", "vcodec", "scodec",   "apre", "vpre",
                                                "spre",   "s",      "vfilters", "vf"};
    for (std::string_view k : Keys)
        if (Key == k) return true;
    return false;
}

// A library option of a codec or container context, given as decimal text; a refused one raises
// when the engine raises on bad options.
void SetLibraryOption(TCustomFFmpeg& Engine, const char* Name, int32_t Value) {
    // A refused option is ignored unless RaiseOnBadOption is set; the error text is the generic
    // option store's last error.
    if (!Engine.SetGenericOption(Name, std::to_string(Value)) && Engine.RaiseOnBadOption)
        throw FFmpegException(Engine.GenericOptions().LastError());
}

const char* Flag(bool Value) {
    return Value ? "1" : "0";
}

// Seconds since 1970-01-01 UTC as the UTC date text the "timestamp" option reads.
std::string UtcDateText(int64_t Seconds) {
    const std::time_t t = static_cast<std::time_t>(Seconds);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char text[40];
    // The result looks like "1970-01-01 00:00:00Z" (20 characters), well within the 40-byte
    // buffer.
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%SZ", &utc);
    return text;
}

void ApplyStreamInfo(TCustomFFmpeg& Engine, const TStreamInfo& Info) {
    // std::time is read on every call, so a TimeStamp of 0 stamps the moment the record is
    // applied.
    if (const auto stamp = RecordingTimestamp(Info.TimeStamp, std::time(nullptr)))
        Engine.SetOption("timestamp", UtcDateText(*stamp));
    // Each metadata entry is a separate "metadata" option of the form "key=value"; non-positive
    // year and track and empty texts are left out.
    if (Info.Year > 0) Engine.SetOption("metadata", "year=" + std::to_string(Info.Year));
    if (Info.Track > 0) Engine.SetOption("metadata", "track=" + std::to_string(Info.Track));
    const std::pair<const char*, const std::string*> texts[] = {
        {"title", &Info.Title},     {"author", &Info.Author}, {"copyright", &Info.Copyright},
        {"comment", &Info.Comment}, {"album", &Info.Album},   {"genre", &Info.Genre}};
    for (const auto& [key, value] : texts)
        if (!value->empty()) Engine.SetOption("metadata", std::string(key) + "=" + *value);
}

} // namespace

// --- text ---

std::string NormalizeOptionText(const std::string& Text) {
    size_t first = 0;
    size_t last = Text.size();
    // Trimming happens before line ends are converted, so a trailing CR LF is dropped rather than
    // becoming an empty last line.
    while (first < last && IsBlank(Text[first]))
        ++first;
    while (last > first && IsBlank(Text[last - 1]))
        --last;
    std::string out;
    out.reserve(last - first);
    for (size_t i = first; i < last; ++i) {
        const char c = Text[i];
        if (c == '\r') {
            out += '\n';
            // A CR followed by LF yields a single LF; a lone LF is not handled here and is copied
            // through as an ordinary character. Example: "a\r\nb<CRLF>c\rd" becomes "a\nb\nc\nd".
            if (i + 1 < last && Text[i + 1] == '\n') ++i;
        } else if (c == '<' && Text.compare(i, 6, "<CRLF>") == 0) {
            out += '\n';
            // Together with the loop's ++i, this skips the six characters of "<CRLF>".
            i += 5;
        } else {
            out += c;
        }
    }
    return out;
}

std::vector<TOptionLine> SplitOptionText(const std::string& Text) {
    std::vector<TOptionLine> lines;
    const std::string text = NormalizeOptionText(Text);
    // Without this early return, an empty text would yield one line with an empty key.
    if (text.empty()) return lines;
    size_t start = 0;
    // Using <= makes the segment after the last LF count as a line; start then becomes size + 1,
    // which ends the loop. Empty middle lines give empty keys: "VCodec=x264\n\nb=1M" yields
    // {vcodec,x264}, {"",""}, {b,1M}.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            lines.push_back({Lower(line), {}});
        else
            lines.push_back({Lower(line.substr(0, eq)), line.substr(eq + 1)});
        start = end + 1;
    }
    return lines;
}

// --- defaults list ---

const std::string& TDefaultList::Default(const std::string& Name) const {
    // The static empty string gives absent names a reference that stays valid after the call.
    static const std::string none;
    for (const auto& [name, value] : FDefaults)
        if (name == Name) return value;
    return none;
}

void TDefaultList::SetDefault(const std::string& Name, const std::string& Value) {
    // An existing name is overwritten where it stands, so names keep the order of their first
    // setting.
    for (auto& [name, value] : FDefaults)
        if (name == Name) {
            value = Value;
            return;
        }
    FDefaults.emplace_back(Name, Value);
}

bool TDefaultList::Take(const std::string& Name, std::string& Value) {
    // Only the first matching line is removed, so repeated Take calls return a key's lines in text
    // order.
    for (auto it = FLines.begin(); it != FLines.end(); ++it)
        if (it->Key == Name) {
            Value = it->Value;
            FLines.erase(it);
            return true;
        }
    return false;
}

std::vector<std::string> TDefaultList::Text() const {
    std::vector<std::string> text;
    for (const auto& [name, value] : FDefaults)
        if (!value.empty()) text.push_back("def_" + name + "=" + value);
    for (const TOptionLine& line : FLines)
        text.push_back(line.Key + "=" + line.Value);
    return text;
}

void BuildDefaultList(TDefaultList& List, const TOutputOptions& Options) {
    // The fields are set first, even when empty. An empty field leaves HasDefault false, so the
    // first text line of that key fills it below.
    List.SetDefault("acodec", Options.AudioCodec);
    List.SetDefault("vcodec", Options.VideoCodec);
    List.SetDefault("scodec", Options.SubtitleCodec);
    List.SetDefault("apre", Options.AudioPreset);
    List.SetDefault("vpre", Options.VideoPreset);
    List.SetDefault("spre", Options.SubtitlePreset);
    List.SetDefault("s", Options.FrameSize);
    List.SetDefault("vf", Options.VideoFilters);
    for (const TOptionLine& line : SplitOptionText(Options.ExtOptions)) {
        if (!IsStreamKey(line.Key) || line.Value.empty()) continue;
        const std::string key = line.Key == "vfilters" ? "vf" : line.Key;
        // Every accepted line is appended, including the one that became the default. Example: an
        // empty VideoCodec and the text "vcodec=a\nvcodec=b" give the default "a" and the lines
        // [vcodec=a, vcodec=b].
        if (!List.HasDefault(key)) List.SetDefault(key, line.Value);
        List.Append(key, line.Value);
    }
}

// --- records into the engine ---

void ParseOptionText(TCustomFFmpeg& Engine, const std::string& Text, bool ForInput) {
    for (const TOptionLine& line : SplitOptionText(Text)) {
        const std::string& key = line.Key;
        if (key == "newvideo" || key == "newaudio" || key == "newsubtitle" || key == "apre" ||
            key == "vpre" || key == "spre" || key == "vfilters" || key == "vf")
            continue;
        // For outputs these keys come from the defaults list instead, at their own places in
        // ApplyOutputRecord.
        if ((key == "acodec" || key == "vcodec" || key == "scodec" || key == "s") && !ForInput) continue;
        Engine.SetOption(key, line.Value);
    }
}

void ApplyTarget(TCustomFFmpeg& Engine, const TOutputOptions& Options) {
    static const char* const Targets[] = {"vcd", "svcd", "dvd"};
    if (Options.TargetType < 1 || Options.TargetType > 3) return;
    // Any NormType other than 1 or 2 means "auto"; the fallback is "pal" only for DefaultNormType
    // 1.
    const char* norm = Options.NormType == 1 ? "pal" : Options.NormType == 2 ? "ntsc" : "auto";
    const char* fallback = Options.DefaultNormType == 1 ? "pal" : "ntsc";
    Engine.ApplyTarget(Targets[Options.TargetType - 1], norm, fallback);
}

void ApplyOutputOptions(TCustomFFmpeg& Engine, const TOutputOptions& O) {
    if (!O.ForceFormat.empty()) Engine.SetOption("f", O.ForceFormat);
    if (O.PacketSize > 0) SetLibraryOption(Engine, "packetsize", O.PacketSize);
    if (O.MuxRate > 0) SetLibraryOption(Engine, "muxrate", O.MuxRate);
    Engine.SetMuxMaxDelay(O.MuxDelay);
    Engine.SetMuxPreload(O.MuxPreload);
    // audio
    if (O.DisableAudio) Engine.SetOption("an", "1");
    Engine.SetAudioVolume(O.AudioVolume);
    if (O.AudioChannels > 0) Engine.SetOption("ac", std::to_string(O.AudioChannels));
    if (O.AudioSampleRate > 0) Engine.SetOption("ar", std::to_string(O.AudioSampleRate));
    // With a target chosen, the audio bitrate field is not passed; the same holds for "vb" below.
    if (O.AudioBitrate > 0 && O.TargetType == 0) SetLibraryOption(Engine, "ab", O.AudioBitrate);
    if (O.AudioBitrateTolerance > 0) SetLibraryOption(Engine, "abt", O.AudioBitrateTolerance);
    Engine.SetOption("alang", O.AudioLanguage);
    Engine.SetAudioSyncMethod(O.AudioSync);
    Engine.SetOption("atag", O.AudioTag);
    // video
    if (O.DisableVideo) Engine.SetOption("vn", "1");
    if (!O.FrameRate.empty()) Engine.SetOption("r", O.FrameRate);
    if (!O.AspectRatio.empty()) Engine.SetOption("aspect", O.AspectRatio);
    if (O.GOPSize > 0) SetLibraryOption(Engine, "g", O.GOPSize);
    if (O.VideoBitrate > 0 && O.TargetType == 0) SetLibraryOption(Engine, "vb", O.VideoBitrate);
    if (O.VideoMaxRate > 0) SetLibraryOption(Engine, "maxrate", O.VideoMaxRate);
    if (O.VideoMinRate > 0) SetLibraryOption(Engine, "minrate", O.VideoMinRate);
    if (O.VideoBitrateTolerance > 0) SetLibraryOption(Engine, "bt", O.VideoBitrateTolerance);
    if (O.VideoBufSize > 0) SetLibraryOption(Engine, "bufsize", O.VideoBufSize);
    Engine.SetVideoSyncMethod(O.VideoSync);
    Engine.SetOption("vtag", O.VideoTag);
    Engine.SetOption("vlang", O.VideoLanguage);
    // subtitles
    if (O.DisableSubtitle) Engine.SetOption("sn", "1");
    Engine.SetOption("slang", O.SubtitleLanguage);
    // timing
    Engine.SetOption("isync", Flag(O.InputSync));
    if (O.CopyTimestamps) Engine.SetOption("copyts", "1");
    Engine.SetStartTime(O.StartTime);
    Engine.SetRecordingTime(O.RecordingTime);
    ApplyStreamInfo(Engine, O.StreamInfo);
}

void TakeStreamOption(TCustomFFmpeg& Engine, TDefaultList& List, const std::string& Name) {
    std::string value;
    // When no line of that name is left, the default is passed, even when it is empty.
    if (!List.Take(Name, value)) value = List.Default(Name);
    Engine.SetOption(Name, value);
}

void ApplyStreamOptions(TCustomFFmpeg& Engine, const std::string& Text, TDefaultList& List) {
    for (const TOptionLine& line : SplitOptionText(Text)) {
        if (line.Key == "newaudio") {
            for (const char* name : {"acodec", "apre"})
                TakeStreamOption(Engine, List, name);
        } else if (line.Key == "newvideo") {
            for (const char* name : {"vcodec", "vpre", "s", "vf"})
                TakeStreamOption(Engine, List, name);
        } else if (line.Key == "newsubtitle") {
            for (const char* name : {"scodec", "spre"})
                TakeStreamOption(Engine, List, name);
        } else {
            continue;
        }
        // The stream's codec, preset, size and filter options go to the engine before its "new..."
        // line. Example: three "newvideo" lines with list lines [vcodec=a, vcodec=b] get "a", then
        // "b", then the default.
        Engine.SetOption(line.Key, line.Value);
    }
}

void ApplyOutputRecord(TCustomFFmpeg& Engine, const TOutputOptions& Options, TDefaultList& List) {
    // The list is filled before use and is then kept for ApplyStreamOptions. Calling this again on
    // the same list appends the text's lines a second time.
    BuildDefaultList(List, Options);
    ApplyTarget(Engine, Options);
    for (const char* name : {"acodec", "vcodec", "scodec", "apre", "vpre", "spre"})
        if (List.HasDefault(name)) Engine.SetOption(name, List.Default(name));
    ParseOptionText(Engine, Options.ExtOptions, false);
    ApplyOutputOptions(Engine, Options);
    // Frame size and filters are passed only after the option text and the scalar fields.
    if (List.HasDefault("s")) Engine.SetOption("s", List.Default("s"));
    if (List.HasDefault("vf")) Engine.SetOption("vf", List.Default("vf"));
}

void ApplyInputRecord(TCustomFFmpeg& Engine, const TInputOptions& Options) {
    ParseOptionText(Engine, Options.ExtOptions, true);
    // The forced format is set after the option text, so it comes later than any "f" line in that
    // text.
    if (!Options.ForceFormat.empty()) Engine.SetOption("f", Options.ForceFormat);
    Engine.SetStartTime(Options.StartTime);
    Engine.SetProgramID(Options.ProgramID);
}

// --- time stamps ---

int64_t DateTimeToUnixTime(double Days) {
    // The local wall-clock time as if it were UTC, then mktime for the local zone's offset (daylight
    // saving time included) at that date.
    const std::time_t wall = static_cast<std::time_t>(std::llround((Days - 25569.0) * 86400.0));
    std::tm local{};
    // gmtime_r splits the shifted seconds into calendar fields without any zone offset; tm_isdst =
    // -1 lets mktime decide about daylight saving time.
    gmtime_r(&wall, &local);
    local.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&local));
}

std::optional<int64_t> RecordingTimestamp(double TimeStamp, std::time_t Now) {
    // Example: 25569.5 is noon on 1970-01-01 local time, which becomes 43200 seconds minus the
    // local zone's offset.
    if (TimeStamp < 0) return std::nullopt;
    if (TimeStamp == 0) return static_cast<int64_t>(Now);
    return DateTimeToUnixTime(TimeStamp);
}
