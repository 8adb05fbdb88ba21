#pragma once

// The input address that names a title's content on a DVD:
//
//   opendvd:SOURCE|Title=T,FromChapter=F,ToChapter=L,AudioID=A,SubtitleID=S,AudioChannels=C,Deinterlace=D
//
// SOURCE is a DVD folder, an ISO image or an optical device. Title, FromChapter and ToChapter are
// 1-based (the chapter range is inclusive); AudioID and SubtitleID are the stream identifiers in
// decimal (0 = none); Deinterlace is 0 (off) or -1 (on).
//
// Splitting rule: the fields follow the LAST "|" of the text. The fields themselves never hold a
// "|", so SOURCE may contain any character, "|" and "," included, and still reads back unchanged.
// Parsing is plain text work without any library; the DVD plug-in and the application share it.

#include <string>
#include <string_view>

namespace dvd {

inline constexpr std::string_view kDVDAddressScheme = "opendvd:";

struct TDVDAddress {
    std::string Source;
    int Title = 1;       // 1-based
    int FromChapter = 1; // 1-based
    int ToChapter = 1;   // 1-based, inclusive
    int AudioID = 0;     // 0 = no audio
    int SubtitleID = 0;  // 0 = no subtitle
    int AudioChannels = 2;
    int Deinterlace = 0; // 0 off, -1 on

    bool operator==(const TDVDAddress&) const = default;
};

// Reads an address. The scheme "opendvd:" must lead (compared without regard to case); the eight
// fields must each appear exactly once, as Name=decimal integer separated by ",", in any order
// (names compared without regard to case). Returns false on malformed text or out-of-range values
// (Title, FromChapter < 1; ToChapter < FromChapter; AudioID or SubtitleID outside 0..255;
// AudioChannels < 0; empty SOURCE); `address` is then left unchanged.
bool ParseDVDAddress(std::string_view text, TDVDAddress& address);

// Writes the address in the fixed form above, fields in their fixed order.
std::string FormatDVDAddress(const TDVDAddress& address);

// Text helpers shared with the plug-in's option parser: ASCII comparison without regard to case,
// and a whole decimal integer (optional '-', nothing else).
bool EqualNoCase(std::string_view a, std::string_view b);
bool ParseInt(std::string_view text, int& value);

} // namespace dvd
