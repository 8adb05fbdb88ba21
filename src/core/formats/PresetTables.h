#pragma once

// The preset tables of the three classes, one table per format (defined in VideoPresets.cpp,
// DevicePresets.cpp and AudioPresets.cpp).

#include "core/formats/OutputFormats.h"

namespace formats {

// Block A: the H.264 settings of the iPod, iPhone, AppleTV and iPad presets and of some MP4 presets
// (18 lines, each ended by CR LF).
inline constexpr char OptionBlockAText[] =
    "flags=+loop\r\ncmp=+chroma\r\ndeblockalpha=0\r\ndeblockbeta=0\r\ncrf=24\r\nrefs=1\r\ncoder=0\r\n"
    "me_range=16\r\nsubq=5\r\npartitions=+parti4x4+parti8x8+partp8x8\r\ng=250\r\nkeyint_min=25\r\n"
    "level=30\r\nqmin=10\r\nqmax=51\r\ntrellis=2\r\nsc_threshold=40\r\ni_qfactor=0.71\r\n";

// Block B: the H.264 settings of the PSP presets and of the MP4 presets for the PS3 and the PSP
// (23 lines joined by CR LF, none after the last).
inline constexpr char OptionBlockBText[] =
    "flags=+loop\r\ncmp=+chroma\r\npartitions=+parti4x4+partp8x8+partb8x8\r\nme_method=umh\r\nsubq=5\r\n"
    "trellis=1\r\nrefs=2\r\nbf=1\r\ncoder=1\r\nme_range=16\r\ng=300\r\nkeyint_min=25\r\nsc_threshold=40\r\n"
    "i_qfactor=0.71\r\nbt=64k\r\nmaxrate=4M\r\nbufsize=4M\r\nrc_eq='blurCplx^(1-qComp)'\r\nqcomp=0.6\r\n"
    "qmin=10\r\nqmax=51\r\nqdiff=4\r\nlevel=21";

// The nine video formats of the original line-up keep their numbers 0..8; the Matroska format,
// added later, is number 9, so no stored choice changes its meaning.
extern const std::array<TFormatInfo, 10> VideoFormats;
extern const std::array<TFormatInfo, 7> DeviceFormats;
extern const std::array<TFormatInfo, 8> AudioFormats;

} // namespace formats
