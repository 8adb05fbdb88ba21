/*
 * Reads and writes the "opendvd:" address and its track lists with plain string_view work.
 * ParseDVDAddress checks the scheme, cuts SOURCE at the last '|', then walks the comma-separated
 * Name=value items. Names are matched with EqualNoCase and numbers are read with ParseInt. The
 * result is built in a local record and moved into the caller's only after every check passes, so
 * a failed parse leaves the output untouched. FormatDVDAddress writes the seven fields in fixed
 * order and adds the track lists only when they are not empty, giving text that ParseDVDAddress
 * reads back.
 */
#include "DVDAddress.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <string>

namespace dvd {

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Only ASCII A..Z are folded; every other byte, UTF-8 included, must match exactly.
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool ParseInt(std::string_view text, int& value) {
    if (text.empty()) return false;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // from_chars accepts no leading '+' or space. A value beyond int gives result_out_of_range and
    // so false.
    auto [end, error] = std::from_chars(first, last, value); // decimal, optional '-', nothing else
    // end == last rejects trailing text, such as "12x".
    return error == std::errc() && end == last;
}

bool TTrackList::Contains(int id) const {
    // An "all" list holds every identifier whatever IDs contains.
    if (All) return true;
    for (const int i : IDs)
        if (i == id) return true;
    return false;
}

std::string FormatTrackList(const TTrackList& list) {
    if (list.All) return "all";
    std::string text;
    for (const int id : list.IDs)
        text += (text.empty() ? "" : "+") + std::to_string(id);
    return text;
}

bool ParseTrackList(std::string_view text, TTrackList& list) {
    TTrackList result;
    // "ALL" and "All" are accepted too.
    if (EqualNoCase(text, "all")) {
        result.All = true;
        list = std::move(result);
        return true;
    }
    while (true) {
        const size_t plus = text.find('+');
        int id = 0;
        // For "128+130", the first pass reads "128", drops "128+" and the second pass reads "130"
        // with plus == npos. An empty piece (an empty text, "1++2", a trailing "+") fails
        // ParseInt, and a repeated identifier fails Contains.
        if (!ParseInt(text.substr(0, plus), id) || id < 1 || id > 255 || result.Contains(id)) return false;
        result.IDs.push_back(id);
        if (plus == std::string_view::npos) break;
        text.remove_prefix(plus + 1);
    }
    list = std::move(result);
    return true;
}

bool ParseDVDAddress(std::string_view text, TDVDAddress& address) {
    if (text.size() < kDVDAddressScheme.size() ||
        !EqualNoCase(text.substr(0, kDVDAddressScheme.size()), kDVDAddressScheme))
        return false;
    text.remove_prefix(kDVDAddressScheme.size());

    const size_t bar = text.rfind('|');
    // The last '|' splits, so SOURCE may hold '|'. bar == 0 means an empty SOURCE, which is
    // refused.
    if (bar == std::string_view::npos || bar == 0) return false;
    TDVDAddress result;
    result.Source = std::string(text.substr(0, bar));
    std::string_view fields = text.substr(bar + 1);

    struct Field {
        std::string_view name;
        int* value;
        bool seen = false;
    };
    // Each entry points into result, and seen catches both a repeated field and, after the loop, a
    // missing one.
    std::array<Field, 7> known{{{"Title", &result.Title},
                                {"FromChapter", &result.FromChapter},
                                {"ToChapter", &result.ToChapter},
                                {"AudioID", &result.AudioID},
                                {"SubtitleID", &result.SubtitleID},
                                {"AudioChannels", &result.AudioChannels},
                                {"Deinterlace", &result.Deinterlace}}};

    while (true) {
        const size_t comma = fields.find(',');
        const std::string_view item = fields.substr(0, comma);
        const size_t equals = item.find('=');
        // An item without '=' is refused, and so is the empty item left by a trailing comma or an
        // empty field text.
        if (equals == std::string_view::npos) return false;
        const std::string_view name = item.substr(0, equals);
        const std::string_view value = item.substr(equals + 1);
        // The track lists are not integers and have no seen flag. A successful ParseTrackList
        // never leaves a list empty, so !Empty() detects a second occurrence.
        if (TTrackList* list = EqualNoCase(name, "AudioTracks")      ? &result.AudioTracks
                               : EqualNoCase(name, "SubtitleTracks") ? &result.SubtitleTracks
                                                                     : nullptr) {
            // Optional, at most once.
            if (!list->Empty() || !ParseTrackList(value, *list)) return false;
            if (comma == std::string_view::npos) break;
            fields.remove_prefix(comma + 1);
            continue;
        }
        Field* field = nullptr;
        for (Field& f : known)
            if (EqualNoCase(f.name, name)) field = &f;
        if (!field || field->seen) return false;
        if (!ParseInt(value, *field->value)) return false;
        field->seen = true;
        if (comma == std::string_view::npos) break;
        fields.remove_prefix(comma + 1);
    }
    for (const Field& f : known)
        if (!f.seen) return false;

    // Deinterlace is not range-checked here; any integer passes.
    if (result.Title < 1 || result.FromChapter < 1 || result.ToChapter < result.FromChapter) return false;
    if (result.AudioID < 0 || result.AudioID > 255 || result.SubtitleID < 0 || result.SubtitleID > 255)
        return false;
    if (result.AudioChannels < 0) return false;

    address = std::move(result);
    return true;
}

std::string FormatDVDAddress(const TDVDAddress& address) {
    // At worst the labels take 80 characters and seven values of "-2147483648" take 77, so 157
    // plus the terminator fit in 160.
    char fields[160];
    std::snprintf(fields, sizeof fields,
                  "|Title=%d,FromChapter=%d,ToChapter=%d,AudioID=%d,SubtitleID=%d,AudioChannels=%d,"
                  "Deinterlace=%d",
                  address.Title, address.FromChapter, address.ToChapter, address.AudioID, address.SubtitleID,
                  address.AudioChannels, address.Deinterlace);
    // Source is written unescaped. Parsing splits at the last '|', and the fields after it hold
    // none, so the source reads back unchanged.
    std::string text = std::string(kDVDAddressScheme) + address.Source + fields;
    if (!address.AudioTracks.Empty()) text += ",AudioTracks=" + FormatTrackList(address.AudioTracks);
    if (!address.SubtitleTracks.Empty()) text += ",SubtitleTracks=" + FormatTrackList(address.SubtitleTracks);
    return text;
}

} // namespace dvd
