#pragma once

#include "Disc.h"
#include "PackFilter.h"
#include "TitleInfo.h"
#include "dvddec.h"

#include <string_view>
#include <vector>

namespace dvddec {

// The facts of every audio and subtitle stream that a choice keeps, as the title's attributes give
// them: audio first, then subtitles, each in the order of the title.
std::vector<TDVDStreamTrack> KeptTracks(TDisc& disc, const TTitleInfo& info, const TStreamChoice& choice);

// The ISO 639-2 (bibliographic) code of a two-letter code; "und" for one it does not know.
std::string_view LanguageCode3(std::string_view code);

} // namespace dvddec
