// Stream copy of a DVD title into program streams and Matroska: every picture and every sound frame
// of the title arrives, with decoding times that never go back (rising in a program stream).

#include "DVDAddress.h"
#include "EngineTestSupport.h"
#include "support/MediaLibs.h"
#include "support/TestPaths.h"

#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

using namespace testsupport;

namespace {

// The packets of a file per stream kind as the real ffprobe reads them: decoding times in seconds.
struct TProbedPackets {
    std::map<std::string, std::vector<double>> Dts; // "video" / "audio" -> times in file order
    int Repeated(const std::string& Kind) const {   // times equal to the one before
        int repeated = 0;
        const auto it = Dts.find(Kind);
        if (it == Dts.end()) return 0;
        for (size_t i = 1; i < it->second.size(); ++i)
            if (it->second[i] == it->second[i - 1]) ++repeated;
        return repeated;
    }
    bool Backwards(const std::string& Kind) const {
        const auto it = Dts.find(Kind);
        if (it == Dts.end()) return false;
        for (size_t i = 1; i < it->second.size(); ++i)
            if (it->second[i] < it->second[i - 1]) return true;
        return false;
    }
    size_t Count(const std::string& Kind) const {
        const auto it = Dts.find(Kind);
        return it == Dts.end() ? 0 : it->second.size();
    }
};

TProbedPackets ProbePackets(const std::string& Path, const std::string& Scratch) {
    // Stream kinds first, then every packet's stream and decoding time.
    const std::string streams = Scratch + "streams.txt";
    const std::string packets = Scratch + "packets.txt";
    std::string error;
    EXPECT_EQ(RunTool("ffprobe",
                      {"-v", "error", "-show_entries", "stream=index,codec_type", "-of", "csv=p=0", "-o",
                       streams, Path},
                      &error),
              0)
        << error;
    EXPECT_EQ(RunTool("ffprobe",
                      {"-v", "error", "-show_entries", "packet=stream_index,dts_time", "-of", "csv=p=0", "-o",
                       packets, Path},
                      &error),
              0)
        << error;
    std::map<int, std::string> kinds;
    std::ifstream in(streams);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string index, kind;
        if (std::getline(fields, index, ',') && std::getline(fields, kind, ','))
            kinds[std::stoi(index)] = kind;
    }
    TProbedPackets probed;
    std::ifstream pin(packets);
    for (std::string line; std::getline(pin, line);) {
        std::istringstream fields(line);
        std::string index, dts;
        if (!std::getline(fields, index, ',') || !std::getline(fields, dts, ',') || dts == "N/A") continue;
        probed.Dts[kinds[std::stoi(index)]].push_back(std::stod(dts));
    }
    return probed;
}

class StreamCopyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        PrepareEngineTest();
        // A ten-second PAL title in three chapters, authored as a DVD would be: its sound (AC-3 at
        // 448 kbit/s) is cut into program stream packets so that one sound frame is stamped with
        // the time of the frame after it.
        Disc = std::make_unique<ScratchDir>();
        RunFFmpeg({"-f", "lavfi", "-i", "testsrc2=size=720x576:rate=25", "-f", "lavfi", "-i",
                   "sine=frequency=440:sample_rate=48000", "-t", "10", "-target", "pal-dvd", "-aspect",
                   "16:9", "-ac", "2", Disc->File("title.mpg")});
        std::ofstream(Disc->File("dvd.xml"))
            << "<dvdauthor dest=\"" << Disc->File("dvd")
            << "\"><vmgm><menus><video format=\"pal\"/></menus></vmgm><titleset><titles>"
            << "<video format=\"pal\" aspect=\"16:9\" widescreen=\"nopanscan\"/><audio lang=\"en\"/>"
            << "<pgc><vob file=\"" << Disc->File("title.mpg") << "\" chapters=\"0,3,6\"/></pgc>"
            << "</titles></titleset></dvdauthor>\n";
        std::string errors;
        ASSERT_EQ(RunTool("dvdauthor", {"-x", Disc->File("dvd.xml")}, &errors), 0) << errors;
    }
    static void TearDownTestSuite() { Disc.reset(); }
    static std::string Address() {
        dvd::TDVDAddress a;
        a.Source = Disc->File("dvd");
        a.Title = 1;
        a.FromChapter = 1;
        a.ToChapter = 3;
        a.AudioID = 0x80;
        a.AudioChannels = 2;
        return dvd::FormatDVDAddress(a);
    }
    static std::unique_ptr<ScratchDir> Disc;
    ScratchDir Scratch;
};

std::unique_ptr<ScratchDir> StreamCopyTest::Disc;

TEST_F(StreamCopyTest, ACopiedTitleHoldsEveryPictureAndSoundFrame) {
    // What the disc holds: the title is the whole title set's video data.
    const TProbedPackets source = ProbePackets(Disc->File("dvd/VIDEO_TS/VTS_01_1.VOB"), Scratch.Path());
    ASSERT_EQ(source.Count("video"), 250u);
    ASSERT_GT(source.Count("audio"), 300u);
    EXPECT_GE(source.Repeated("audio"), 1) << "the disc shows the repeated sound time";

    // Program streams take only rising decoding times, Matroska equal ones too.
    struct TCase {
        const char* Format;
        const char* File;
    };
    for (const TCase& c : {TCase{"vob", "copy.vob"}, TCase{"dvd", "copy.dvd.mpg"}, TCase{"mpeg", "copy.mpg"},
                           TCase{"matroska", "copy.mkv"}}) {
        SCOPED_TRACE(c.Format);
        TTestEngine engine;
        ASSERT_TRUE(engine.OpenInputFile(Address())) << engine.LastError();
        engine.SetOption("vcodec", "copy");
        engine.SetOption("acodec", "copy");
        engine.SetOption("f", c.Format);
        const std::string path = Scratch.File(c.File);
        ASSERT_EQ(engine.OpenOutputFile(path, false), 1) << engine.LastError();
        {
            TWatchdog watchdog(std::chrono::seconds(60), std::string("copy into ") + c.Format);
            engine.Start(false);
        }
        EXPECT_FALSE(engine.HadException()) << engine.ExceptionMessage();
        EXPECT_TRUE(engine.Finished());

        const TProbedPackets copied = ProbePackets(path, Scratch.Path());
        EXPECT_EQ(copied.Count("video"), source.Count("video"));
        EXPECT_EQ(copied.Count("audio"), source.Count("audio"));
        EXPECT_FALSE(copied.Backwards("video"));
        EXPECT_FALSE(copied.Backwards("audio"));
        // The sound lasts as long as on the disc: its last frame within one frame (32 ms) of the
        // disc's, counted from the first.
        const std::vector<double>& in = source.Dts.at("audio");
        const std::vector<double>& out = copied.Dts.at("audio");
        ASSERT_FALSE(out.empty());
        EXPECT_NEAR(out.back() - out.front(), in.back() - in.front(), 0.033);
    }
}

} // namespace
