#pragma once

// Words for a DVD title's tracks that the plug-in (the disc's own tracks) and the engine (tracks it
// encodes anew) both write into track titles.

#include <string>

namespace dvd {

// A channel count as a track title says it: "Mono", "Stereo", "5.1", "7.1", else "N channels".
std::string ChannelsText(int channels);

} // namespace dvd
