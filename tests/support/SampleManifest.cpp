/*
 * Parses a manifest of [section] headers and key=value lines into a TManifest. The [disc] section
 * gives the label and the title count, and each [titleN] section gives one title, with audio and
 * subtitle entries packed as ';'-separated fields and cues as '|'-separated triples. The first
 * SampleManifest call parses the file and keeps the result in a function-local static. A missing
 * key throws std::out_of_range from at(), and a malformed number throws from stol or stod.
 */
#include "SampleManifest.h"

#include "TestPaths.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace testsupport {

namespace {

using TSection = std::map<std::string, std::string>;

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    // getline drops a trailing empty part: "a,b," gives two parts, and an empty text gives none.
    while (std::getline(stream, part, separator))
        parts.push_back(part);
    return parts;
}

// "a=1;b=2" -> {a: 1, b: 2}
TSection Fields(const std::string& text) {
    TSection fields;
    for (const std::string& item : Split(text, ';')) {
        const size_t equals = item.find('=');
        if (equals != std::string::npos) fields[item.substr(0, equals)] = item.substr(equals + 1);
    }
    return fields;
}

int Number(const std::string& text) {
    // Base 0 reads "0x1F" as hex and a leading 0 as octal, so "010" is 8; stol throws on text with
    // no digits, an empty field included.
    return int(std::stol(text, nullptr, 0));
}

} // namespace

TManifest LoadSampleManifest(const std::string& path) {
    std::ifstream file(path);
    if (!file) {
        ADD_FAILURE() << "Cannot read the sample manifest " << path;
        return {};
    }
    std::map<std::string, TSection> sections;
    std::string line, section;
    while (std::getline(file, line)) {
        // Keys before the first header go under an empty section name, which nothing below reads;
        // a repeated key keeps its last value.
        if (line.empty() || line[0] == '#') continue;
        if (line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            continue;
        }
        const size_t equals = line.find('=');
        if (equals != std::string::npos) sections[section][line.substr(0, equals)] = line.substr(equals + 1);
    }

    TManifest manifest;
    manifest.Label = sections["disc"]["label"];
    // operator[] inserts empty entries rather than failing, so a missing [disc] section or titles
    // key reaches Number as empty text and throws.
    const int count = Number(sections["disc"]["titles"]);
    for (int n = 1; n <= count; ++n) {
        TSection& s = sections["title" + std::to_string(n)];
        TManifestTitle title;
        title.Number = n;
        title.TitleSet = Number(s.at("title_set"));
        title.Length = std::stod(s.at("length"));
        title.Frames = Number(s.at("frames"));
        title.Fps = s.at("fps");
        for (const std::string& v : Split(s.at("chapter_lengths"), ','))
            title.ChapterLengths.push_back(std::stod(v));
        for (const std::string& v : Split(s.at("chapter_frames"), ','))
            title.ChapterFrames.push_back(Number(v));
        title.Norm = s.at("norm");
        title.Aspect = s.at("aspect");
        title.Width = Number(s.at("width"));
        title.Height = Number(s.at("height"));
        title.VideoType = s.at("video_type");
        // audio_count is parsed again on each pass; with audio_count=2 this reads the keys audio1
        // and audio2.
        for (int a = 1; a <= Number(s.at("audio_count")); ++a) {
            TSection f = Fields(s.at("audio" + std::to_string(a)));
            title.Audio.push_back({Number(f.at("id")), f.at("type"), f.at("codec"), Number(f.at("rate")),
                                   Number(f.at("channels")), f.at("lang"), f.at("name")});
        }
        for (int k = 1; k <= Number(s.at("subtitle_count")); ++k) {
            const std::string key = "subtitle" + std::to_string(k);
            TSection f = Fields(s.at(key));
            TManifestSubtitle subtitle{Number(f.at("id")), f.at("lang"), f.at("name"), {}};
            for (int c = 1; c <= Number(f.at("cues")); ++c) {
                // Each cue is "start|end|text"; only parts 0 to 2 are used, so text containing '|'
                // is cut at that '|'.
                std::vector<std::string> cue = Split(s.at(key + ".cue" + std::to_string(c)), '|');
                subtitle.Cues.push_back({std::stod(cue.at(0)), std::stod(cue.at(1)), cue.at(2)});
            }
            title.Subtitles.push_back(subtitle);
        }
        manifest.Titles.push_back(title);
    }
    return manifest;
}

const TManifest& SampleManifest() {
    static const TManifest manifest = LoadSampleManifest(SampleDir() + "manifest.txt");
    return manifest;
}

} // namespace testsupport
