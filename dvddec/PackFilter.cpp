#include "PackFilter.h"

#include <cstring>

namespace dvddec {

namespace {

constexpr uint8_t kPackStart = 0xBA;
constexpr uint8_t kProgramEnd = 0xB9;
constexpr uint8_t kSystemHeader = 0xBB;
constexpr uint8_t kStreamMap = 0xBC;
constexpr uint8_t kPrivateStream1 = 0xBD;
constexpr uint8_t kPadding = 0xBE;
constexpr uint8_t kPrivateStream2 = 0xBF;

bool StartCodeAt(const uint8_t* p) {
    return p[0] == 0 && p[1] == 0 && p[2] == 1;
}

// Offset of the payload within a PES packet of `length` bytes after its 6-byte start, or -1.
int PayloadOffset(const uint8_t* packet, int length) {
    const uint8_t* body = packet + 6;
    if (length >= 3 && (body[0] & 0xC0) == 0x80) // MPEG-2 header: flags, flags, header length
        return 6 + 3 + body[2] <= 6 + length ? 6 + 3 + body[2] : -1;
    // MPEG-1 header: stuffing, optional buffer size, then time stamps.
    int i = 0;
    while (i < length && body[i] == 0xFF)
        ++i;
    if (i + 2 <= length && (body[i] & 0xC0) == 0x40) i += 2;
    if (i >= length) return -1;
    if ((body[i] & 0xF0) == 0x20)
        i += 5;
    else if ((body[i] & 0xF0) == 0x30)
        i += 10;
    else if (body[i] == 0x0F)
        i += 1;
    else
        return -1;
    return i <= length ? 6 + i : -1;
}

bool KeepAudio(int id, const TStreamChoice& choice) {
    return id == choice.AudioID || choice.AudioTracks.Contains(id);
}

bool Keep(const uint8_t* packet, int length, const TStreamChoice& choice) {
    const uint8_t id = packet[3];
    if (id >= 0xE0 && id <= 0xEF) return true; // video
    if (id == kPadding || id == kSystemHeader || id == kStreamMap) return true;
    if (id >= 0xC0 && id <= 0xDF) return KeepAudio(id, choice);
    if (id == kPrivateStream1) {
        const int offset = PayloadOffset(packet, length);
        if (offset < 0 || offset >= 6 + length) return false;
        const int substream = packet[offset];
        if (substream >= 0x20 && substream <= 0x3F)
            return substream == choice.SubtitleID || choice.SubtitleTracks.Contains(substream);
        // AC-3 0x80.., DTS 0x88.., LPCM 0xA0..
        if (substream >= 0x80 && substream <= 0xAF) return KeepAudio(substream, choice);
        return substream == choice.AudioID;
    }
    return false; // navigation packets (private stream 2) and anything else
}

// Where the first packet of a pack starts, or -1 for a pack that does not parse.
int FirstPacket(const uint8_t* pack) {
    if (!StartCodeAt(pack) || pack[3] != kPackStart) return -1;
    if ((pack[4] & 0xC0) == 0x40) return 14 + (pack[13] & 0x07); // MPEG-2 pack header, with stuffing
    if ((pack[4] & 0xF0) == 0x20) return 12;                     // MPEG-1 pack header
    return -1;
}

} // namespace

bool PackScrambled(const uint8_t* pack) {
    int pos = FirstPacket(pack);
    if (pos < 0) return false;
    while (pos + 7 <= kSectorSize) {
        const uint8_t* packet = pack + pos;
        if (!StartCodeAt(packet) || packet[3] <= kProgramEnd) return false;
        const int length = (packet[4] << 8) | packet[5];
        const uint8_t id = packet[3];
        const bool content =
            (id >= 0xE0 && id <= 0xEF) || (id >= 0xC0 && id <= 0xDF) || id == kPrivateStream1;
        // MPEG-2 header: '10', then PES_scrambling_control in bits 5-4 of the first flag byte.
        if (content && length >= 3 && (packet[6] & 0xC0) == 0x80 && (packet[6] & 0x30) != 0) return true;
        pos += 6 + length;
    }
    return false;
}

std::string EncryptedTitleText(int title) {
    return "Title " + std::to_string(title) +
           " of this disc is encrypted (CSS) and cannot be read without libdvdcss, the decryption "
           "library that the DVD reading library uses when it is installed. Install libdvdcss and "
           "load the disc again: on Debian and Ubuntu the package libdvd-pkg builds and installs it "
           "(install libdvd-pkg, then run \"dpkg-reconfigure libdvd-pkg\"); other distributions offer "
           "it as a package named libdvdcss, some in an additional repository.";
}

void FilterPack(uint8_t* pack, const TStreamChoice& choice) {
    int pos = FirstPacket(pack);
    if (pos < 0) return;

    while (pos + 6 <= kSectorSize) {
        uint8_t* packet = pack + pos;
        if (!StartCodeAt(packet) || packet[3] == kProgramEnd || packet[3] < kProgramEnd) return;
        const int length = (packet[4] << 8) | packet[5];
        if (pos + 6 + length > kSectorSize) return;
        if (!Keep(packet, length, choice)) {
            packet[3] = kPadding;
            std::memset(packet + 6, 0xFF, size_t(length));
        }
        pos += 6 + length;
    }
}

} // namespace dvddec
