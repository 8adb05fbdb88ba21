/*
 * Turns a channel count into the words for a track title, naming 1, 2, 6 and 8 and otherwise
 * giving "N channels".
 */
#include "TrackText.h"

namespace dvd {

std::string ChannelsText(int channels) {
    switch (channels) {
    case 1:
        return "Mono";
    case 2:
        return "Stereo";
    case 6:
        return "5.1";
    case 8:
        return "7.1";
    default:
        return std::to_string(channels) + " channels";
    }
}

} // namespace dvd
