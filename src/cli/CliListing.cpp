// What the command-line ripper lists, and the titles it turns into input addresses.

#include "cli/CliRipper.h"

#include "DVDAddress.h"
#include "core/TitleTexts.h"
#include "core/formats/OutputFormats.h"
#include "dvd/DVDPlugIn.h"
#include "runtime/StrFormat.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

using runtime::StrFormat;

namespace cli {

namespace {

// "ID[0x80], en" as the title list's track columns show the first track; "N/A" without one.
template <class TStream> std::string FirstTrack(const TStream* streams, int count) {
    // The first stream's ID in hex and its language code. A count of 0 or below gives "N/A".
    return count > 0 ? StrFormat("ID[0x%x], %s", streams[0].ID, dvd::Field(streams[0].LangCode).c_str())
                     : "N/A";
}

// "English[0x80] AC-3 2.0, French[0x81] AC-3 5.1" as the track boxes list them.
std::string Tracks(const TDVDAudioStream* streams, int count) {
    std::string text;
    // Streams past DVD_MAX_AUDIO are left out, and an empty result reads "N/A".
    for (int i = 0; i < std::min(count, int(DVD_MAX_AUDIO)); ++i)
        text += (i ? ", " : "") + dvd::AudioTrackText(streams[i]);
    return text.empty() ? "N/A" : text;
}

std::string Tracks(const TDVDSubtitleStream* streams, int count) {
    std::string text;
    for (int i = 0; i < std::min(count, int(DVD_MAX_SUBTITLES)); ++i)
        text += (i ? ", " : "") + dvd::SubtitleTrackText(streams[i]);
    return text.empty() ? "N/A" : text;
}

std::string TitleName(int number) {
    // The number is padded to two digits: 3 gives "Title_03".
    return StrFormat("Title_%.2d", number);
}

} // namespace

// Writes a header and then one padded row for each title, with From 1, To the chapter count and
// deinterlacing "No", followed by the full track lists. An unreadable title gets a single line.
// The main feature's explanation closes the listing.
std::string TitleListing(const std::string& source, const std::vector<TDiscTitle>& titles,
                         const dvd::TMainFeature& mainFeature) {
    std::ostringstream s;
    s << StrFormat("There are %d title(s) in %s\n", static_cast<int>(titles.size()), source.c_str());
    s << StrFormat("%-10s %-9s %-9s %-5s %-5s %-16s %-16s %s\n", "Title", "Length", "Chapters", "From", "To",
                   "Audio", "Subtitle", "Deinterlace");
    for (size_t i = 0; i < titles.size(); ++i) {
        const int number = static_cast<int>(i) + 1;
        if (!titles[i].Valid) {
            s << StrFormat("Title #%d is invalid\n", number);
            continue;
        }
        const TDVDTitle& t = titles[i].Title;
        const std::string name =
            TitleName(number) +
            (t.Flags & DVD_TITLE_ENCRYPTED ? std::string(" (") + dvd::kEncryptedMark + ")" : "");
        s << StrFormat("%-10s %-9s %-9d %-5d %-5d %-16s %-16s %s", name.c_str(),
                       dvd::TitleLengthText(t.Length).c_str(), t.ChapterCount, 1, t.ChapterCount,
                       FirstTrack(t.Audio, t.AudioCount).c_str(),
                       FirstTrack(t.Subtitle, t.SubtitleCount).c_str(), "No");
        // The mark goes at the end of the main feature's row.
        if (static_cast<int>(i) == mainFeature.Index) s << "          [" << dvd::kMainFeatureMark << "]";
        s << "\n";
        s << "           Audio: " << Tracks(t.Audio, t.AudioCount) << "\n";
        s << "           Subtitle: " << Tracks(t.Subtitle, t.SubtitleCount) << "\n";
        if (t.Flags & DVD_TITLE_ENCRYPTED) s << "           " << dvd::kEncryptedAdvice << "\n";
    }
    if (mainFeature.Index >= 0) s << dvd::MainFeatureLine(mainFeature) << "\n";
    return s.str();
}

// Unreadable titles carry only "number" and "valid". The main feature is worked out here rather
// than passed in.
std::string TitleListingJson(const std::string& source, const std::vector<TDiscTitle>& titles) {
    const auto idText = [](int id) { return dvd::Q(StrFormat("0x%x", id)); };
    const dvd::TMainFeature mainFeature = MainFeatureOf(titles);
    QJsonArray list;
    for (size_t i = 0; i < titles.size(); ++i) {
        QJsonObject title{{"number", static_cast<int>(i) + 1}, {"valid", titles[i].Valid}};
        if (titles[i].Valid) {
            const TDVDTitle& t = titles[i].Title;
            title["main_feature"] = static_cast<int>(i) == mainFeature.Index;
            title["encrypted"] = (t.Flags & DVD_TITLE_ENCRYPTED) != 0;
            title["length"] = t.Length;
            title["length_text"] = dvd::Q(dvd::TitleLengthText(t.Length));
            title["chapter_count"] = t.ChapterCount;
            QJsonArray chapters;
            // Each chapter starts at the sum of the lengths before it: lengths 300.5 and 420.25
            // give starts 0, 300.5 and 720.75.
            double start = 0;
            for (int c = 0; c < std::min<int>(t.ChapterCount, DVD_MAX_CHAPTERS); ++c) {
                // Starts to the millisecond: a sum of lengths carries the rounding of every addition.
                chapters.append(QJsonObject{{"number", c + 1},
                                            {"start", std::round(start * 1000) / 1000},
                                            {"length", t.ChapterLength[c]}});
                start += t.ChapterLength[c];
            }
            title["chapters"] = chapters;
            QJsonArray audio;
            for (int a = 0; a < std::min<int>(t.AudioCount, DVD_MAX_AUDIO); ++a) {
                const TDVDAudioStream& s = t.Audio[a];
                audio.append(QJsonObject{{"id", s.ID},
                                         {"id_text", idText(s.ID)},
                                         {"language", dvd::Q(dvd::Field(s.LangCode))},
                                         {"language_name", dvd::Q(dvd::Field(s.LangName))},
                                         {"format", dvd::Q(AudioFormatName(s.StreamType))},
                                         {"channels", s.Channels},
                                         {"layout", dvd::Q(ChannelLayoutText(s.Channels))},
                                         {"sample_rate", s.SampleRate}});
            }
            title["audio"] = audio;
            QJsonArray subtitles;
            for (int n = 0; n < std::min<int>(t.SubtitleCount, DVD_MAX_SUBTITLES); ++n) {
                const TDVDSubtitleStream& s = t.Subtitle[n];
                subtitles.append(QJsonObject{{"id", s.ID},
                                             {"id_text", idText(s.ID)},
                                             {"language", dvd::Q(dvd::Field(s.LangCode))},
                                             {"language_name", dvd::Q(dvd::Field(s.LangName))}});
            }
            title["subtitles"] = subtitles;
        }
        list.append(title);
    }
    const QJsonObject root{
        {"source", dvd::Q(source)}, {"title_count", static_cast<int>(titles.size())}, {"titles", list}};
    // The JSON is written indented across several lines.
    return QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString();
}

// Lists every format of each class with its extension, then its presets numbered from 0.
std::string FormatListing() {
    static const char* const classNames[] = {"Video", "Device", "Audio"};
    std::ostringstream s;
    for (int c = 0; c < formats::FormatClassCount; ++c) {
        s << classNames[c] << ":\n";
        for (const formats::TFormatInfo& f : formats::FormatsOfClass(c)) {
            s << "  " << f.Name << " (" << f.Extension << ")\n";
            for (size_t p = 0; p < f.Presets.size(); ++p)
                s << StrFormat("    %2d  %s\n", static_cast<int>(p), f.Presets[p].Text);
        }
    }
    return s.str();
}

dvd::TMainFeature MainFeatureOf(const std::vector<TDiscTitle>& titles) {
    std::vector<double> lengths;
    for (const TDiscTitle& title : titles)
        lengths.push_back(title.Valid ? title.Title.Length : -1.0);
    return dvd::MainFeatureOfDisc(lengths);
}

// Collects the chosen one-based title numbers for the mode in `o`, checks them, and builds one
// address per number. Every problem throws EArgumentError. When `numbers` is given, it receives
// the numbers in the same order as the addresses.
std::vector<std::string> ChosenAddresses(const TCliOptions& o, const std::vector<TDiscTitle>& titles,
                                         std::vector<int>* numbers, const dvd::TMainFeature& mainFeature) {
    std::vector<int> chosen;
    const int count = static_cast<int>(titles.size());
    switch (o.Titles) {
    case TCliOptions::tcNumbers:
        for (const int n : o.TitleNumbers) {
            // Numbers above the disc's title count, and numbers naming unreadable titles, are
            // refused.
            if (n > count) throw EArgumentError(StrFormat("--titles %d: the disc has %d title(s)", n, count));
            if (!titles[n - 1].Valid)
                throw EArgumentError(StrFormat("--titles %d: title %d cannot be read", n, n));
            chosen.push_back(n);
        }
        break;
    case TCliOptions::tcLongest: {
        // The first of the longest, by whole seconds as the list shows lengths.
        long long longest = -1;
        // Unreadable titles count as 0 seconds, and only a strictly longer title replaces the
        // choice. So 5400.4 and 5400.9 both count 5400, and the earlier one stays. If every title
        // is unreadable, title 1 is chosen and then refused below.
        for (int i = 0; i < count; ++i) {
            const long long seconds = titles[i].Valid ? static_cast<long long>(titles[i].Title.Length) : 0;
            if (seconds > longest) {
                longest = seconds;
                chosen = {i + 1};
            }
        }
        break;
    }
    case TCliOptions::tcMainFeature:
        // The 0-based index becomes a title number.
        if (mainFeature.Index >= 0 && mainFeature.Index < count) chosen = {mainFeature.Index + 1};
        break;
    case TCliOptions::tcAll:
        for (int i = 0; i < count; ++i)
            if (titles[i].Valid) chosen.push_back(i + 1);
        break;
    case TCliOptions::tcNone:
        break;
    }
    // Only the first number is checked here: tcNumbers and tcAll have already checked theirs,
    // while the other modes choose one title at most.
    if (chosen.empty() || !titles[chosen.front() - 1].Valid)
        throw EArgumentError("SOURCE: no title of the disc can be read");

    std::vector<std::string> addresses;
    for (const int n : chosen) {
        const TDVDTitle& t = titles[n - 1].Title;
        dvd::TDVDAddress a;
        a.Source = o.Source;
        a.Title = n;
        // A chapter of 0 means none was given. The default range is then 1 to the chapter count,
        // and at least 1.
        a.FromChapter = o.FromChapter ? o.FromChapter : 1;
        a.ToChapter = o.ToChapter ? o.ToChapter : std::max(1, t.ChapterCount);
        // An end beyond the title's chapters is refused: --chapters 1-30 on a 25-chapter title
        // throws.
        if (a.ToChapter > t.ChapterCount)
            throw EArgumentError(StrFormat("--chapters %d-%d: title %d has %d chapter(s)", a.FromChapter,
                                           a.ToChapter, n, t.ChapterCount));
        const auto track = [n](const char* option, const auto* streams, int streamCount, int limit,
                               const std::optional<int>& id) {
            // No option gives the first stream, or 0 for none. An explicit 0 disables the stream.
            // Any other ID must be one of the title's first `limit` streams.
            if (!id) return streamCount > 0 ? streams[0].ID : 0;
            if (*id == 0) return 0;
            for (int i = 0; i < std::min(streamCount, limit); ++i)
                if (streams[i].ID == *id) return *id;
            throw EArgumentError(
                StrFormat("%s 0x%x: title %d has no such track (see the listing)", option, *id, n));
        };
        a.AudioID = track("--audio", t.Audio, t.AudioCount, DVD_MAX_AUDIO, o.AudioID);
        a.SubtitleID = track("--subtitle", t.Subtitle, t.SubtitleCount, DVD_MAX_SUBTITLES, o.SubtitleID);
        // Every listed track must be one of the title's.
        const auto tracks = [n](const char* option, const auto* streams, int streamCount, int limit,
                                const dvd::TTrackList& list) {
            // Each listed ID is searched among the first `limit` streams, and the list comes back
            // unchanged when all are found.
            for (const int id : list.IDs) {
                bool found = false;
                for (int i = 0; i < std::min(streamCount, limit); ++i)
                    found = found || streams[i].ID == id;
                if (!found)
                    throw EArgumentError(
                        StrFormat("%s 0x%x: title %d has no such track (see the listing)", option, id, n));
            }
            return list;
        };
        a.AudioTracks = tracks("--audio", t.Audio, t.AudioCount, DVD_MAX_AUDIO, o.AudioTracks);
        // Without --soft-subtitles the address keeps its default subtitle track list.
        if (o.SoftSubtitles)
            a.SubtitleTracks =
                tracks("--soft-subtitles", t.Subtitle, t.SubtitleCount, DVD_MAX_SUBTITLES, *o.SoftSubtitles);
        // The channel count and the -1 tick match what the catalogue writes for a fresh title.
        a.AudioChannels = 2;
        a.Deinterlace = o.Deinterlace ? -1 : 0;
        addresses.push_back(dvd::FormatDVDAddress(a));
    }
    if (numbers) *numbers = chosen;
    return addresses;
}

} // namespace cli
