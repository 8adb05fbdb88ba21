/*
 * Builds small DVD-Video folders for tests with ffmpeg, spumux and dvdauthor: each TTestTitle
 * becomes an MPEG program stream, its subtitle streams are rendered into it one by one, and an XML
 * project groups consecutive titles of one TitleSet before dvdauthor writes Folder + "dvd".
 * FlagPulldown and ScrambleVideoFile edit MPEG bytes in place.
 */
#include "TestDVD.h"

#include "MediaLibs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace testsupport {

namespace {

const char* const kLanguages[] = {"en", "fr", "de", "es"};

std::string SrtTime(double seconds) {
    // Rounds to the nearest millisecond: 3661.5 s gives 3661500 ms, written 01:01:01,500.
    const long ms = static_cast<long>(seconds * 1000 + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld,%03ld", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60,
                  ms % 1000);
    return text;
}

// The title's picture and sound as a DVD program stream.
void EncodeTitle(const std::string& File, const TTestTitle& Title) {
    const std::string seconds = std::to_string(Title.Seconds);
    // Every kind but PalProgressive is NTSC; the 720x576, 25-frame source is replaced below by a
    // 720x480 one for the NTSC kinds.
    const bool ntsc = Title.Pictures != TTestTitle::PalProgressive;
    const bool flagged = Title.Pictures == TTestTitle::NtscFlaggedFilm;
    std::string picture = Title.Still ? "color=c=navy:size=720x576:rate=25:duration="
                                      : "testsrc2=size=720x576:rate=25:duration=";
    if (Title.Pictures == TTestTitle::NtscTelecinedFilm || flagged)
        picture = "testsrc2=size=720x480:rate=24000/1001:duration=";
    else if (Title.Pictures == TTestTitle::NtscInterlaced)
        picture = "testsrc2=size=720x480:rate=60000/1001:duration=";
    std::vector<std::string> args{"-f", "lavfi", "-i", picture + seconds};
    if (flagged) {
        // The film's pictures first, their pulldown flagged afterwards; the program stream copies
        // them, its times made from the flags.
        const std::string video = File + ".m2v";
        RunFFmpeg({"-f",       "lavfi", "-i",       picture + seconds, "-c:v", "mpeg2video", "-b:v", "5000k",
                   "-maxrate", "8000k", "-bufsize", "1835k",           "-g",   "12",         "-bf",  "0",
                   "-aspect",  "16:9",  "-f",       "mpeg2video",      video});
        // Zero patched pictures fails the test here, before the program stream is muxed.
        ASSERT_GT(FlagPulldown(video), 0);
        args = {"-fflags", "+genpts", "-i", video};
    }
    std::vector<std::string> maps{"-map", "0:v"};
    // Audio stream k is a sine of 440 + 110k Hz (440, 550, 660 ...), taken from input k + 1 after
    // the video input 0, lasting AudioSeconds when that is above 0.
    for (size_t k = 0; k < Title.AudioChannels.size(); ++k) {
        args.insert(args.end(),
                    {"-f", "lavfi", "-i",
                     "sine=frequency=" + std::to_string(440 + 110 * k) + ":sample_rate=48000:duration=" +
                         (Title.AudioSeconds > 0 ? std::to_string(Title.AudioSeconds) : seconds)});
        maps.insert(maps.end(), {"-map", std::to_string(k + 1) + ":a"});
    }
    args.insert(args.end(), maps.begin(), maps.end());
    if (Title.Pictures == TTestTitle::NtscTelecinedFilm)
        args.insert(args.end(), {"-vf", "telecine=first_field=top:pattern=23"});
    else if (Title.Pictures == TTestTitle::NtscInterlaced)
        args.insert(args.end(), {"-vf", "tinterlace=interleave_top,setfield=tff"});
    // Flagged video is copied so the patched flags survive, with the DVD muxing options given by
    // hand; the other kinds are re-encoded through ffmpeg's ntsc-dvd or pal-dvd target, NTSC ones
    // interlaced with top field first.
    if (flagged)
        args.insert(args.end(), {"-c:v", "copy", "-f", "dvd", "-muxrate", "10080000", "-packetsize", "2048",
                                 "-ar", "48000", "-c:a", Title.AudioCodec, "-b:a", "192k"});
    else if (ntsc)
        args.insert(args.end(), {"-flags", "+ilme+ildct", "-top", "1"});
    if (!flagged)
        args.insert(args.end(), {"-target", ntsc ? "ntsc-dvd" : "pal-dvd", "-aspect", "16:9", "-b:v", "1500k",
                                 "-c:a", Title.AudioCodec, "-b:a", "192k"});
    for (size_t k = 0; k < Title.AudioChannels.size(); ++k)
        args.insert(args.end(), {"-ac:a:" + std::to_string(k), std::to_string(Title.AudioChannels[k])});
    args.push_back(File);
    RunFFmpeg(args);
}

// Renders one subtitle stream into the program stream, as stream Index (0x20 + Index).
void AddSubtitles(const std::string& File, const std::string& Work, size_t Index,
                  const std::vector<TTestCue>& Cues) {
    std::ofstream srt(Work + ".srt");
    for (size_t k = 0; k < Cues.size(); ++k)
        srt << k + 1 << "\n"
            << SrtTime(Cues[k].Start) << " --> " << SrtTime(Cues[k].End) << "\n"
            << Cues[k].Text << "\n\n";
    srt.close();
    std::ofstream(Work + ".xml") << "<subpictures format=\"PAL\"><stream><textsub filename=\"" << Work
                                 << ".srt\" characterset=\"UTF-8\" "
                                 << "fontsize=\"28.0\" font=\"DejaVuSans.ttf\" "
                                    "horizontal-alignment=\"center\" vertical-alignment=\"bottom\" "
                                 << "bottom-margin=\"40\" subtitle-fps=\"25\" movie-fps=\"25\" "
                                    "movie-width=\"720\" movie-height=\"576\"/>"
                                 << "</stream></subpictures>\n";
    std::string errors;
    // spumux reads the program stream on stdin and writes a new one, which replaces File only when
    // spumux exits 0, since && chains the two.
    ASSERT_EQ(RunTool("sh",
                      {"-c", "spumux -m dvd -s " + std::to_string(Index) + " '" + Work + ".xml' <'" + File +
                                 "' >'" + Work + ".mpg' && mv '" + Work + ".mpg' '" + File + "'"},
                      &errors),
              0)
        << errors;
}

} // namespace

void AuthorTestDVD(const std::string& Folder, const std::vector<TTestTitle>& Titles) {
    std::ofstream xml(Folder + "dvd.xml");
    // Folder is used as a prefix, so it has to end in a separator; the VMGM holds only an empty
    // PAL menu entry.
    xml << "<dvdauthor dest=\"" << Folder << "dvd\"><vmgm><menus><video format=\"pal\"/></menus></vmgm>";
    for (size_t t = 0; t < Titles.size(); ++t) {
        const TTestTitle& title = Titles[t];
        const std::string file = Folder + "title" + std::to_string(t + 1) + ".mpg";
        ASSERT_NO_FATAL_FAILURE(EncodeTitle(file, title));
        for (size_t k = 0; k < title.Subtitles.size(); ++k)
            ASSERT_NO_FATAL_FAILURE(AddSubtitles(file, Folder + "sub", k, title.Subtitles[k]));
        // TitleSet 0 always gets a titleset of its own, while equal nonzero neighbours share one:
        // TitleSets 1,1,0,2 give three titlesets, {1,2}, {3} and {4}.
        const bool opens = t == 0 || title.TitleSet == 0 || title.TitleSet != Titles[t - 1].TitleSet;
        const bool closes =
            t + 1 == Titles.size() || title.TitleSet == 0 || title.TitleSet != Titles[t + 1].TitleSet;
        // A titleset's formats and audio and subpicture languages come from its first title only;
        // languages cycle en, fr, de, es.
        if (opens) {
            xml << "<titleset><titles><video format=\""
                << (title.Pictures == TTestTitle::PalProgressive ? "pal" : "ntsc")
                << "\" aspect=\"16:9\" widescreen=\"nopanscan\"/>";
            for (size_t k = 0; k < title.AudioChannels.size(); ++k)
                xml << "<audio lang=\"" << kLanguages[k % 4] << "\"/>";
            for (size_t k = 0; k < title.Subtitles.size(); ++k)
                xml << "<subpicture lang=\"" << kLanguages[k % 4] << "\"/>";
        }
        xml << "<pgc>";
        // Parts 0 counts as one part; Parts 3 lists title1.mpg, title1.mpg.part1.mpg and
        // title1.mpg.part2.mpg as three vobs of one program chain.
        for (int part = 0; part < std::max(1, title.Parts); ++part) {
            // Each part from a file of its own: the authoring tool writes a file named twice once.
            const std::string partFile = part == 0 ? file : file + ".part" + std::to_string(part) + ".mpg";
            if (part > 0)
                std::filesystem::copy_file(file, partFile, std::filesystem::copy_options::overwrite_existing);
            xml << "<vob file=\"" << partFile << "\"/>";
        }
        xml << "</pgc>";
        if (closes) xml << "</titles></titleset>";
    }
    xml << "</dvdauthor>\n";
    xml.close();
    std::string errors;
    ASSERT_EQ(RunTool("dvdauthor", {"-x", Folder + "dvd.xml"}, &errors), 0) << errors;
}

int FlagPulldown(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    // Top field first and repeat first field of each picture of the cycle: fields T B T, B T, B T B, T B.
    constexpr bool kTop[4] = {true, false, false, true};
    constexpr bool kRepeat[4] = {true, false, true, false};
    int pictures = 0;
    // Each start code needs nine bytes so the patched offsets i + 7 and i + 8 stay inside the
    // data.
    for (size_t i = 0; i + 9 <= data.size(); ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) continue;
        const uint8_t code = data[i + 3];
        if (code == 0xB3) {
            data[i + 7] = uint8_t((data[i + 7] & 0xF0) | 4); // frame_rate_code 4: 30000/1001
        } else if (code == 0xB5 && data[i + 4] >> 4 == 1) {
            data[i + 5] &= uint8_t(~0x08); // sequence extension: progressive_sequence 0
        } else if (code == 0xB5 && data[i + 4] >> 4 == 8) {
            // Picture coding extension: top_field_first and repeat_first_field, progressive_frame 1.
            const int k = pictures++ % 4;
            // Over four pictures the fields total 3 + 2 + 3 + 2 = 10, so four film frames fill
            // five NTSC frames: 24000/1001 × 5/4 = 30000/1001.
            data[i + 7] = uint8_t((data[i + 7] & ~0x82) | (kTop[k] ? 0x80 : 0) | (kRepeat[k] ? 0x02 : 0));
            data[i + 8] |= 0x80;
        }
        // With the loop's ++i the search resumes at the code byte, past the 00 00 01 just handled.
        i += 2;
    }
    std::ofstream out(Path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    // Returns the number of picture coding extensions patched; a failed write adds a non-fatal
    // failure but still returns that count.
    EXPECT_TRUE(out.good()) << Path;
    return pictures;
}

int ScrambleVideoFile(const std::string& Path, int64_t FirstPack) {
    std::fstream file(Path, std::ios::in | std::ios::out | std::ios::binary);
    EXPECT_TRUE(file) << Path;
    if (!file) return 0;
    constexpr int kPack = 2048;
    std::vector<uint8_t> pack(kPack);
    int marked = 0;
    for (int64_t index = FirstPack;; ++index) {
        file.seekg(std::streamoff(index * kPack));
        if (!file.read(reinterpret_cast<char*>(pack.data()), kPack)) break;
        // A pack from FirstPack on is edited only when it opens with an MPEG-2 pack header: 00 00
        // 01 BA, then 01 in the top two bits.
        if (pack[0] != 0 || pack[1] != 0 || pack[2] != 1 || pack[3] != 0xBA || (pack[4] & 0xC0) != 0x40)
            continue;
        bool changed = false;
        // Packets begin after the 14-byte pack header and its stuffing, whose length is the low
        // three bits of byte 13; the walk stops at anything that is no start code or is a code up
        // to 0xB9.
        for (int pos = 14 + (pack[13] & 0x07); pos + 7 <= kPack;) {
            const uint8_t* packet = pack.data() + pos;
            if (packet[0] != 0 || packet[1] != 0 || packet[2] != 1 || packet[3] <= 0xB9) break;
            const uint8_t id = packet[3];
            const int length = (packet[4] << 8) | packet[5];
            // Only video (E0 to EF), audio (C0 to DF) and private stream 1 (BD) packets with an
            // MPEG-2 PES header are marked; other packets are stepped over by their length.
            const bool content = (id >= 0xE0 && id <= 0xEF) || (id >= 0xC0 && id <= 0xDF) || id == 0xBD;
            if (content && length >= 3 && (packet[6] & 0xC0) == 0x80) {
                // Sets PES_scrambling_control to 01 after clearing both bits: a byte 6 of 0x81
                // becomes 0x91.
                pack[size_t(pos) + 6] = uint8_t((packet[6] & ~0x30) | 0x10);
                changed = true;
                ++marked;
            }
            // length counts the bytes after the 6-byte header, so a packet with length 2026 ends
            // at pos + 2032.
            pos += 6 + length;
        }
        if (changed) {
            file.seekp(std::streamoff(index * kPack));
            file.write(reinterpret_cast<const char*>(pack.data()), kPack);
        }
    }
    // clear resets the failbit left by the last short read, so flush and the check below can work;
    // the count covers every pack edited.
    file.clear();
    file.flush();
    EXPECT_TRUE(file) << Path;
    return marked;
}

} // namespace testsupport
