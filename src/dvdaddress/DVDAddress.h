#pragma once

// The input address that names a title's content on a DVD:
//
//   opendvd:SOURCE|Title=T,FromChapter=F,ToChapter=L,AudioID=A,SubtitleID=S,AudioChannels=C,Deinterlace=D
//
// SOURCE is a DVD folder, an ISO image or an optical device. Title, FromChapter and ToChapter are
// 1-based (the chapter range is inclusive); AudioID and SubtitleID are the stream identifiers in
// decimal (0 = none); Deinterlace is 0 (off) or -1 (on).
//
// Two optional fields keep more tracks of the title as streams of their own:
//
//   ...,AudioTracks=all              every audio stream of the title
//   ...,AudioTracks=128+130          these audio streams (stream identifiers joined by "+")
//   ...,SubtitleTracks=all|32+33     the same for subtitle streams, kept as streams of their own
//                                    instead of being drawn onto the pictures
//
// Without them an address means exactly what it always meant: one audio stream (AudioID) and one
// subtitle drawn onto the pictures (SubtitleID).
//
// Splitting rule: the fields follow the LAST "|" of the text. The fields themselves never hold a
// "|", so SOURCE may contain any character, "|" and "," included, and still reads back unchanged.
// Parsing is plain text work without any library; the DVD plug-in and the application share it.

#include <string>
#include <string_view>
#include <vector>

namespace dvd {

inline constexpr std::string_view kDVDAddressScheme = "opendvd:";

// A set of streams of one kind: all of them, or those listed (in the order given).
struct TTrackList {
    bool All = false;
    std::vector<int> IDs;

    bool Empty() const { return !All && IDs.empty(); }
    bool Contains(int id) const;
    bool operator==(const TTrackList&) const = default;
};

// "all", or the identifiers joined by "+"; empty for an empty list.
std::string FormatTrackList(const TTrackList& list);
// Reads "all" (without regard to case) or identifiers 1..255 joined by "+", each once. False on
// anything else (an empty text included); `list` is then left unchanged.
bool ParseTrackList(std::string_view text, TTrackList& list);

struct TDVDAddress {
    std::string Source;
    int Title = 1;       // 1-based
    int FromChapter = 1; // 1-based
    int ToChapter = 1;   // 1-based, inclusive
    int AudioID = 0;     // 0 = no audio
    int SubtitleID = 0;  // 0 = no subtitle
    int AudioChannels = 2;
    int Deinterlace = 0;       // 0 off, -1 on
    TTrackList AudioTracks;    // further audio streams kept (optional field)
    TTrackList SubtitleTracks; // subtitle streams kept as streams (optional field)

    bool operator==(const TDVDAddress&) const = default;
};

// Reads an address. The scheme "opendvd:" must lead (compared without regard to case); the seven
// fields must each appear exactly once and the two optional ones at most once, as Name=decimal integer
// separated by ",", in any order (names compared without regard to case). Returns false on malformed text or
// out-of-range values (Title, FromChapter < 1; ToChapter < FromChapter; AudioID or SubtitleID outside 0..255;
// AudioChannels < 0; empty SOURCE); `address` is then left unchanged.
bool ParseDVDAddress(std::string_view text, TDVDAddress& address);

// Writes the address in the fixed form above, fields in their fixed order; the optional fields
// follow only when their lists are not empty.
std::string FormatDVDAddress(const TDVDAddress& address);

// Text helpers shared with the plug-in's option parser: ASCII comparison without regard to case,
// and a whole decimal integer (optional '-', nothing else).
bool EqualNoCase(std::string_view a, std::string_view b);
bool ParseInt(std::string_view text, int& value);

} // namespace dvd
