// The presets the engine carries and the output presets' option blocks, written with option names of
// older libraries, reach libx264 (and mpeg4) as what they asked for: read back from libx264's own
// option string, from the codec context and from the encoder's private options. Nine shipped preset
// files were rewritten with current names; their older texts (older-presets/ beside this test) must
// set what the files set.

#include "EngineTestSupport.h"
#include "engine/EmbeddedPresets.h"
#include "engine/LegacyOptions.h"
#include "engine/OptionValues.h"
#include "support/TestPaths.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>

namespace {

// True when a codec context, an encoder's private options or a muxer's know the option.
bool KnownToTheLibraries(const std::string& name) {
    // Looks the name up in one option class without an allocated object, which
    // AV_OPT_SEARCH_FAKE_OBJ allows. A null class, as for a codec with no private options, counts
    // as not knowing the name.
    auto in = [&name](const AVClass* cls) {
        return cls && FF.av_opt_find(&cls, name.c_str(), nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ) != nullptr;
    };
    // The generic codec-context and format-context options are searched first. Only when neither
    // has the name are the private classes of all registered codecs walked.
    if (in(FF.avcodec_get_class()) || in(FF.avformat_get_class())) return true;
    // av_codec_iterate starts from a null cursor and returns null after the last codec, which ends
    // the loop with false.
    void* it = nullptr;
    while (const AVCodec* codec = FF.av_codec_iterate(&it))
        if (in(codec->priv_class)) return true;
    return false;
}

// The older texts of the preset files now written with current names, by preset name.
std::map<std::string, std::string> OlderPresetTexts() {
    // The map is keyed and sorted by file stem, so the order of the directory listing does not
    // matter, and "x.ffpreset" is stored as "x".
    std::map<std::string, std::string> texts;
    for (const auto& entry :
         std::filesystem::directory_iterator(testsupport::SourceDir() + "tests/engine/older-presets/")) {
        // Binary mode keeps the bytes, CR LF included, exactly as in the file, so the texts can
        // later be compared byte for byte.
        std::ifstream file(entry.path(), std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        texts[entry.path().stem().string()] = text.str();
    }
    return texts;
}

// Rebuilds a file path from a stem read by OlderPresetTexts, assuming the ".ffpreset" extension.
std::string OlderPresetFile(const std::string& name) {
    return testsupport::SourceDir() + "tests/engine/older-presets/" + name + ".ffpreset";
}

class PresetTranslationTest : public ::testing::Test {
protected:
    // Runs before every test. ASSERT_NO_FATAL_FAILURE stops the test if preparing the engine
    // failed, instead of testing against a half-ready library.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(PrepareEngineTest()); }
};

// The option lines of a preset text.
std::vector<std::pair<std::string, std::string>> OptionLines(const std::string& text) {
    // Trimming the whole text first drops leading and trailing blank lines.
    std::vector<std::pair<std::string, std::string>> lines;
    for (const std::string& line : SplitLines(Trim(text))) {
        const std::string l = Trim(line);
        // Blank lines and lines starting with '#' are comments in preset texts and produce no
        // option.
        if (l.empty() || l[0] == '#') continue;
        const size_t eq = l.find('=');
        // Splits at the first '=', so a value may itself hold '=' and keeps any quotes, as in
        // rc_eq='blurCplx^(1-qComp)'. Keys keep their case here.
        lines.emplace_back(l.substr(0, eq), l.substr(eq + 1));
    }
    return lines;
}

// What the old libraries made of a preset text for libx264, in the words of x264's option string.
// The old "flags2" and "partitions" words start from the old defaults (fast P-skip, psychovisual
// optimisation and macroblock-tree rate control on; no partitions) and change by "+" and "-".
struct TExpectedX264 {
    // Expected values keyed by the names in x264's option string, e.g. "subme" or "vbv_maxrate",
    // compared only where x264 prints the key.
    std::map<std::string, std::string> Keys;
    // Empty until a "partitions" line appears; it then starts from an empty set, matching the old
    // default of no partitions.
    std::optional<std::set<std::string>> Partitions;
    // Starts from the old defaults; "+" and "-" words add to or remove from this set.
    std::set<std::string> Flags2 = {"fastpskip", "psy", "mbtree"};
    // The flags2-derived checks run only when some text actually gave flags2, so the defaults
    // above are not imposed on presets that never mention it.
    bool Flags2Given = false;
    // Compared with the level_idc libx264 reports, not with the option string.
    std::optional<int> Level;
};

// Splits a "+a-b" value into signed words. A word without a sign counts as '+'. For example,
// "+parti4x4-partp8x8" gives ('+',"parti4x4"),('-',"partp8x8"), while "p8x8,b8x8" stays one word
// ('+',"p8x8,b8x8").
std::vector<std::pair<char, std::string>> Words(const std::string& value) {
    std::vector<std::pair<char, std::string>> words;
    size_t i = 0;
    while (i < value.size()) {
        char sign = '+';
        if (value[i] == '+' || value[i] == '-') sign = value[i++];
        const size_t start = i;
        while (i < value.size() && value[i] != '+' && value[i] != '-')
            ++i;
        words.emplace_back(sign, value.substr(start, i - start));
    }
    return words;
}

// Two decimals, the way x264 prints qcomp and ip_ratio. For example, i_qfactor 0.71 gives 1/0.71 =
// 1.408…, which becomes "1.41".
std::string Fixed2(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

// "4M", "64k" or a plain number.
long long BitsPerSecond(const std::string& value) {
    // std::stod reads the leading number and stops at the suffix. So "4M" parses as 4, and the
    // switch on the last character scales it to 4000000; "64k" becomes 64000.
    const double number = std::stod(value);
    switch (value.back()) {
    case 'k':
        return static_cast<long long>(number * 1000);
    case 'M':
        return static_cast<long long>(number * 1000000);
    default:
        return static_cast<long long>(number);
    }
}

// Takes the expectation by value, so a caller can pass one already partly filled. The default
// starts from the old libraries' defaults.
TExpectedX264 Expect(const std::string& text, TExpectedX264 e = {}) {
    // option of the old libraries -> key of x264's option string
    static const std::map<std::string, std::string> direct = {{"subq", "subme"},
                                                              {"refs", "ref"},
                                                              {"bf", "bframes"},
                                                              {"trellis", "trellis"},
                                                              {"g", "keyint"},
                                                              {"keyint_min", "keyint_min"},
                                                              {"sc_threshold", "scenecut"},
                                                              {"qmin", "qpmin"},
                                                              {"qmax", "qpmax"},
                                                              {"qdiff", "qpstep"},
                                                              {"coder", "cabac"},
                                                              {"directpred", "direct"},
                                                              {"wpredp", "weightp"},
                                                              {"b_strategy", "b_adapt"},
                                                              {"cqp", "qp"},
                                                              {"me_method", "me"},
                                                              {"me_range", "me_range"}};
    // Lines are processed in order, so a later line for the same key overwrites an earlier one.
    // For example, crf 24 becomes "24.0", and maxrate 4M becomes 4000000/1000 = "4000" kbit/s.
    for (const auto& [key, value] : OptionLines(text)) {
        // Options with a one-to-one x264 key keep their text unchanged; only the name is mapped.
        if (auto it = direct.find(key); it != direct.end())
            e.Keys[it->second] = value;
        else if (key == "qcomp")
            e.Keys["qcomp"] = Fixed2(std::stod(value));
        else if (key == "i_qfactor")
            e.Keys["ip_ratio"] = Fixed2(1 / std::stod(value));
        else if (key == "crf")
            e.Keys["crf"] = value + ".0";
        else if (key == "maxrate")
            e.Keys["vbv_maxrate"] = std::to_string(BitsPerSecond(value) / 1000);
        else if (key == "bufsize")
            e.Keys["vbv_bufsize"] = std::to_string(BitsPerSecond(value) / 1000);
        else if (key == "level")
            e.Level = std::stoi(value);
        else if (key == "cmp")
            e.Keys["chroma_me"] = value.find("chroma") != std::string::npos ? "1" : "0";
        else if (key == "flags") {
            // Only the "loop" word of flags concerns x264. "+loop" expects deblocking on with zero
            // offsets, "-loop" expects it off.
            for (const auto& [sign, word] : Words(value))
                if (word == "loop") e.Keys["deblock"] = sign == '+' ? "1:0:0" : "0:0:0";
        } else if (key == "deblockalpha" || key == "deblockbeta") {
            e.Keys["deblock"] = "1:0:0"; // the presets only ever write 0
        } else if (key == "flags2") {
            // Each word edits the default set. For example, "-fastpskip+dct8x8" leaves {psy,
            // mbtree, dct8x8}.
            e.Flags2Given = true;
            for (const auto& [sign, word] : Words(value)) {
                if (sign == '+')
                    e.Flags2.insert(word);
                else
                    e.Flags2.erase(word);
            }
        } else if (key == "partitions") {
            // Starting from an empty set means "-" words have nothing to remove, so only "+" words
            // are recorded.
            e.Partitions.emplace();
            for (const auto& [sign, word] : Words(value))
                if (sign == '+') e.Partitions->insert(word);
        }
    }
    return e;
}

// Compares libx264's view with the expectation. Keys x264 leaves out of its string (B-frame settings
// without B-frames, rate-control figures of another mode) are not compared; x264's own rules are
// applied where it adjusts a value (motion search range below the uneven multi-hexagon search).
void CheckX264(const TExpectedX264& e, const TX264View& view, const std::string& what) {
    // Labels every failure below with the preset name or block being checked.
    SCOPED_TRACE(what);
    ASSERT_FALSE(view.Options.empty());
    const auto& o = view.Options;
    auto has = [&o](const char* key) { return o.count(key) > 0; };
    // CQP with qp 0 is lossless coding, which makes several compared settings irrelevant below.
    const bool lossless = e.Keys.count("qp") && e.Keys.at("qp") == "0";
    for (const auto& [key, value] : e.Keys) {
        // With the hex or dia search, libx264 may report a range other than the one requested, so
        // the range is not compared.
        if (key == "me_range" && has("me") && (o.at("me") == "hex" || o.at("me") == "dia")) continue;
        if (key == "trellis" && lossless) continue; // lossless coding has nothing to quantize
        // A key x264 leaves out of its string is treated as not applying, not as a mismatch.
        if (!has(key.c_str())) continue;
        std::string expected = value;
        if (key == "me") {
            // An old method name that was not mapped to one of x264's own names fails here, in
            // addition to the equality below.
            static const std::set<std::string> methods = {"dia", "hex", "umh", "esa", "tesa"};
            EXPECT_TRUE(methods.count(value));
        }
        // Streaming the key makes a mismatch name the option it concerns.
        EXPECT_EQ(o.at(key), expected) << key;
    }
    if (e.Flags2Given) {
        // B-frames count as on when x264 omits the key or reports a nonzero count; B-frame-only
        // flags are checked only then.
        const bool bframes = !has("bframes") || o.at("bframes") != "0";
        // dct8x8 is not among the defaults, so "1" is expected only when a "+dct8x8" word was
        // given.
        EXPECT_EQ(o.at("8x8dct"), e.Flags2.count("dct8x8") ? "1" : "0");
        // Mixed references mean nothing with a single reference frame, so the check is skipped
        // when ref is 1.
        if (o.at("ref") != "1") {
            EXPECT_EQ(o.at("mixed_ref"), e.Flags2.count("mixed_refs") ? "1" : "0");
        }
        // In lossless mode, fast P-skip is not compared.
        if (!lossless) {
            EXPECT_EQ(o.at("fast_pskip"), e.Flags2.count("fastpskip") ? "1" : "0");
        }
        if (bframes) {
            EXPECT_EQ(o.at("weightb"), e.Flags2.count("wpred") ? "1" : "0");
            // "2" is the pyramid mode x264 reports when the old bpyramid flag was set.
            EXPECT_EQ(o.at("b_pyramid"), e.Flags2.count("bpyramid") ? "2" : "0");
        }
        if (has("mbtree") && !e.Keys.count("qp")) { // macroblock-tree needs a rate control other than CQP
            EXPECT_EQ(o.at("mbtree"), e.Flags2.count("mbtree") ? "1" : "0");
        }
    }
    if (e.Partitions) {
        // x264's inter partition mask: i4x4 0x1, i8x8 0x2 (needs the 8x8 transform), p8x8 0x10,
        // p4x4 0x20 (needs p8x8), b8x8 0x100.
        const bool dct8x8 = o.at("8x8dct") == "1";
        // Each bit is set only when its partition was asked for and, where noted above, its
        // prerequisite holds. For block A's +parti4x4+parti8x8+partp8x8 with the 8x8 transform on,
        // this gives 0x1|0x2|0x10 = 0x13.
        const auto& p = *e.Partitions;
        unsigned inter = 0;
        if (p.count("parti4x4")) inter |= 0x1;
        if (p.count("parti8x8") && dct8x8) inter |= 0x2;
        if (p.count("partp8x8")) inter |= 0x10;
        if (p.count("partp4x4") && p.count("partp8x8")) inter |= 0x20;
        if (p.count("partb8x8")) inter |= 0x100;
        // analyse is printed as "intra:inter" in hexadecimal; only the part after ':' is parsed.
        // std::stoul with base 16 also accepts a "0x" prefix.
        const std::string analyse = o.at("analyse");
        const unsigned actual = std::stoul(analyse.substr(analyse.find(':') + 1), nullptr, 16);
        EXPECT_EQ(actual, inter) << "analyse=" << analyse;
    }
    // The level is checked only when a "level" line was given.
    if (e.Level) {
        EXPECT_EQ(view.LevelIdc, *e.Level);
    }
}

TEST_F(PresetTranslationTest, EveryPresetWithOlderNamesReachesLibx264AsItAskedFor) {
    // Read once; it decides which presets are checked through their older texts instead of the
    // engine's copies.
    const std::map<std::string, std::string> older = OlderPresetTexts();
    // The engine's copies by name (no preset folder), and the older texts of the rewritten files.
    std::vector<std::pair<std::string, std::string>> presets;
    for (const TOptionsPreset& preset : EmbeddedPresets())
        if (!older.contains(preset.Name)) presets.emplace_back(preset.Name, preset.Text);
    for (const auto& [name, text] : older)
        presets.emplace_back(OlderPresetFile(name), text);
    for (const auto& [name, text] : presets) {
        // A fresh engine per preset keeps options from leaking between presets.
        TTestEngine engine;
        // With no preset folders, "vpre" by name can only resolve to the engine's copy.
        engine.PresetFolders.clear();
        // Clearing the capture means only lines logged for this preset are checked.
        TLogCapture::Instance().Clear();
        // The video codec is set before the preset is applied.
        engine.SetOption("vcodec", "libx264");
        ASSERT_NO_THROW(engine.SetOption("vpre", name)) << name;
        // No line logged while applying the preset may be at llWarning or lower, so translating
        // older names must stay quiet.
        for (const TLogLine& line : TLogCapture::Instance().Lines()) {
            EXPECT_GT(line.Level, llWarning) << name << ": " << line.Text;
        }
        const TX264View view = EncodeWithLibx264(engine);
        // The expectation is built from the same text the engine was given.
        CheckX264(Expect(text), view, name);
    }
}

// The option blocks of the output presets, as the option text reaches the engine: lines split at
// CR LF, keys in lower case.
const char* BlockA = "flags=+loop\r\ncmp=+chroma\r\ndeblockalpha=0\r\ndeblockbeta=0\r\ncrf=24\r\nrefs=1\r\n"
                     "coder=0\r\nme_range=16\r\nsubq=5\r\npartitions=+parti4x4+parti8x8+partp8x8\r\n"
                     "g=250\r\nkeyint_min=25\r\nlevel=30\r\nqmin=10\r\nqmax=51\r\ntrellis=2\r\n"
                     "sc_threshold=40\r\ni_qfactor=0.71\r\n";
// Ends without CR LF; the last line is still read, since OptionLines splits on lines and does not
// need a terminator.
const char* BlockB =
    "flags=+loop\r\ncmp=+chroma\r\npartitions=+parti4x4+partp8x8+partb8x8\r\nme_method=umh\r\n"
    "subq=5\r\ntrellis=1\r\nrefs=2\r\nbf=1\r\ncoder=1\r\nme_range=16\r\ng=300\r\n"
    "keyint_min=25\r\nsc_threshold=40\r\ni_qfactor=0.71\r\nbt=64k\r\nmaxrate=4M\r\n"
    "bufsize=4M\r\nrc_eq='blurCplx^(1-qComp)'\r\nqcomp=0.6\r\nqmin=10\r\nqmax=51\r\n"
    "qdiff=4\r\nlevel=21";

// Keys are lowercased as the option text reaches the engine; values, quotes included, are passed
// on unchanged.
void ApplyBlock(TCustomFFmpeg& engine, const std::string& block) {
    for (const auto& [key, value] : OptionLines(block))
        engine.SetOption(LowerCase(key), value);
}

TEST_F(PresetTranslationTest, OptionBlockAOfTheDevicePresets) {
    TTestEngine engine;
    engine.SetOption("vcodec", "libx264");
    ASSERT_NO_THROW(ApplyBlock(engine, BlockA));
    const TX264View view = EncodeWithLibx264(engine);
    CheckX264(Expect(BlockA), view, "block A");
    // Comes from "flags=+loop" together with the zero deblockalpha and deblockbeta lines.
    EXPECT_EQ(view.Options.at("deblock"), "1:0:0");
    EXPECT_EQ(view.Options.at("crf"), "24.0");
    // coder=0 selects CAVLC, so cabac is reported as 0.
    EXPECT_EQ(view.Options.at("cabac"), "0");
    EXPECT_EQ(view.LevelIdc, 30);
    EXPECT_EQ(view.Options.at("open_gop"), "0"); // "+loop" adds to libx264's closed-GOP default
}

TEST_F(PresetTranslationTest, OptionBlockBOfThePspPresets) {
    TTestEngine engine;
    engine.SetOption("vcodec", "libx264");
    // Set before the block; 720000 bit/s appears in x264's string as 720 kbit/s.
    engine.SetOption("vb", "720000");
    ASSERT_NO_THROW(ApplyBlock(engine, BlockB));
    const TX264View view = EncodeWithLibx264(engine);
    CheckX264(Expect(BlockB), view, "block B");
    EXPECT_EQ(view.Options.at("me"), "umh");
    EXPECT_EQ(view.Options.at("bframes"), "1");
    EXPECT_EQ(view.Options.at("vbv_maxrate"), "4000");
    EXPECT_EQ(view.Options.at("vbv_bufsize"), "4000");
    EXPECT_EQ(view.Options.at("bitrate"), "720");
    EXPECT_EQ(view.LevelIdc, 21);
    // bt=64k is not an x264 key; it lands in the codec context as 64000.
    EXPECT_EQ(engine.GenericOptions().CodecContext(AVMEDIA_TYPE_VIDEO)->bit_rate_tolerance, 64000);

    // The rate-control equation is an option of the MPEG encoders; its shell quotes are gone.
    const AVCodec* mpeg4 = FF.avcodec_find_encoder_by_name("mpeg4");
    // mpeg4 is used because rc_eq is one of its private options, not one of libx264's.
    TCodecContextPtr ctx(FF.avcodec_alloc_context3(mpeg4));
    engine.Options().ApplyContextOptions(ctx.get(), engine.GenericOptions().CodecContext(AVMEDIA_TYPE_VIDEO),
                                         17, mpeg4);
    uint8_t* rcEq = nullptr;
    // av_opt_get allocates the returned string, so it is released with av_free below.
    FF.av_opt_get(ctx->priv_data, "rc_eq", 0, &rcEq);
    EXPECT_STREQ(reinterpret_cast<char*>(rcEq), "blurCplx^(1-qComp)");
    FF.av_free(rcEq);
}

TEST_F(PresetTranslationTest, EveryPresetAndBlockAppliesToMpeg4) {
    std::vector<std::pair<std::string, std::string>> texts;
    // Every embedded preset, every older text and both blocks must apply to mpeg4 without a
    // warning, even when their x264-only names have no effect there.
    for (const TOptionsPreset& preset : EmbeddedPresets())
        texts.emplace_back(preset.Name, preset.Text);
    for (const auto& [name, text] : OlderPresetTexts())
        texts.emplace_back("older " + name, text);
    texts.emplace_back("block A", BlockA);
    texts.emplace_back("block B", BlockB);
    const AVCodec* mpeg4 = FF.avcodec_find_encoder_by_name("mpeg4");
    for (const auto& [name, text] : texts) {
        TTestEngine engine;
        TLogCapture::Instance().Clear();
        ASSERT_NO_THROW(ApplyBlock(engine, text)) << name;
        TCodecContextPtr ctx(FF.avcodec_alloc_context3(mpeg4));
        // Only a few values with an mpeg4 counterpart are checked against the text afterwards.
        engine.Options().ApplyContextOptions(
            ctx.get(), engine.GenericOptions().CodecContext(AVMEDIA_TYPE_VIDEO), 17, mpeg4);
        for (const TLogLine& line : TLogCapture::Instance().Lines()) {
            EXPECT_GT(line.Level, llWarning) << name << ": " << line.Text;
        }
        for (const auto& [key, value] : OptionLines(text)) {
            if (key == "g") {
                EXPECT_EQ(ctx->gop_size, std::stoi(value)) << name;
            }
            if (key == "qmin") {
                EXPECT_EQ(ctx->qmin, std::stoi(value)) << name;
            }
            if (key == "bf") {
                EXPECT_EQ(ctx->max_b_frames, std::stoi(value)) << name;
            }
            if (key == "me_method") {
                // Starts at -1, so a missing option fails the check instead of passing by chance.
                int64_t method = -1;
                FF.av_opt_get_int(ctx->priv_data, "motion_est", 0, &method);
                EXPECT_EQ(method, 1) << name; // epzs: the MPEG encoders' search for every method named
            }
            if (key == "sc_threshold") {
                int64_t threshold = -1;
                FF.av_opt_get_int(ctx->priv_data, "sc_threshold", 0, &threshold);
                EXPECT_EQ(threshold, std::stoi(value)) << name;
            }
        }
    }
}

// One old name and value, with the libx264 private option it should end up in.
struct TTranslationCase {
    const char* Name;
    const char* Value;
    const char* PrivateOption; // libx264's option that carries it now
    // The text av_opt_get returns, e.g. "false" for a cleared boolean or "i8x8,p4x4" for a
    // partition set.
    const char* Expected;      // its value as libx264 reports it
};

// Each case runs in its own engine, so one translation cannot influence another.
TEST_F(PresetTranslationTest, EachOldNameSetsLibx264sCurrentOption) {
    const std::vector<TTranslationCase> cases = {
        {"directpred", "3", "direct-pred", "3"}, // auto
        {"wpredp", "1", "weightp", "1"},         // simple
        {"me_method", "tesa", "motion-est", "4"},
        {"me_method", "epzs", "motion-est", "0"}, // dia
        {"me_method", "full", "motion-est", "3"}, // esa
        {"cqp", "0", "qp", "0"},
        {"partitions", "+parti8x8+partp4x4", "partitions", "i8x8,p4x4"},
        {"partitions", "-parti8x8", "partitions", "none"},
        {"partitions", "p8x8,b8x8", "partitions", "p8x8,b8x8"},
        {"deblockalpha", "-2", "deblock", "-2:0"},
        {"flags", "-loop", "deblock", "false"},
        {"flags2", "-wpred", "weightb", "false"},
        {"flags2", "+dct8x8", "8x8dct", "true"},
        {"flags2", "+bpyramid", "b-pyramid", "2"}, // normal
        {"flags2", "-mixed_refs", "mixed-refs", "false"},
        {"flags2", "-fastpskip", "fast-pskip", "false"},
        {"flags2", "-mbtree", "mbtree", "false"},
        {"flags2", "+aud", "aud", "true"},
        {"aq_mode", "2", "aq-mode", "2"},
        {"psy_rd", "0.5", "psy-rd", "0.5:0"},
        {"rc_lookahead", "20", "rc-lookahead", "20"},
        {"bframebias", "10", "b-bias", "10"},
        {"nr", "100", "noise_reduction", "100"},
    };
    const AVCodec* x264 = FF.avcodec_find_encoder_by_name("libx264");
    for (const TTranslationCase& c : cases) {
        TTestEngine engine;
        ASSERT_NO_THROW(engine.SetOption(c.Name, c.Value)) << c.Name << "=" << c.Value;
        TCodecContextPtr ctx(FF.avcodec_alloc_context3(x264));
        engine.Options().ApplyContextOptions(
            ctx.get(), engine.GenericOptions().CodecContext(AVMEDIA_TYPE_VIDEO), 17, x264);
        uint8_t* value = nullptr;
        // ASSERT_GE stops the loop when libx264 lacks the option, before a null string is
        // compared.
        ASSERT_GE(FF.av_opt_get(ctx->priv_data, c.PrivateOption, 0, &value), 0) << c.PrivateOption;
        EXPECT_STREQ(reinterpret_cast<char*>(value), c.Expected) << c.Name << "=" << c.Value;
        FF.av_free(value);
    }
    // A flag that is still current stays with the codec context, next to the translated ones.
    TTestEngine engine;
    // "+fast" is still a codec-context flag and stays there, while "+dct8x8" in the same value is
    // translated to libx264's 8x8dct.
    engine.SetOption("flags2", "+fast+dct8x8");
    EXPECT_EQ(engine.GenericOptions().CodecContext(AVMEDIA_TYPE_VIDEO)->flags2 & AV_CODEC_FLAG2_FAST,
              AV_CODEC_FLAG2_FAST);
    // The same holds for "flags": "+4mv" stays in the codec context.
    engine.SetOption("flags", "+4mv");
    EXPECT_TRUE(engine.GenericOptions().CodecContext(AVMEDIA_TYPE_VIDEO)->flags & AV_CODEC_FLAG_4MV);
}

// Old codec-context flags of the MPEG encoders must arrive in mpeg2video's private options.
TEST_F(PresetTranslationTest, FlagsOfOtherEncodersMovedToTheirPrivateOptions) {
    TTestEngine engine;
    engine.SetOption("flags", "+qprd+mv0+alt");
    engine.SetOption("flags2", "+ivlc+non_linear_q");
    const AVCodec* mpeg2 = FF.avcodec_find_encoder_by_name("mpeg2video");
    TCodecContextPtr ctx(FF.avcodec_alloc_context3(mpeg2));
    engine.Options().ApplyContextOptions(ctx.get(), engine.GenericOptions().CodecContext(AVMEDIA_TYPE_VIDEO),
                                         17, mpeg2);
    int64_t mpv = 0;
    FF.av_opt_get_int(ctx->priv_data, "mpv_flags", 0, &mpv);
    // The two mpv_flags bits set by "+qprd" and "+mv0"; "+alt" is not part of this mask.
    EXPECT_EQ(mpv, 0x4 | 0x20); // qp_rd, mv0
    // "+alt", "+ivlc" and "+non_linear_q" each become a separate boolean private option.
    for (const char* name : {"alternate_scan", "intra_vlc", "non_linear_quant"}) {
        int64_t on = 0;
        FF.av_opt_get_int(ctx->priv_data, name, 0, &on);
        EXPECT_EQ(on, 1) << name;
    }
}

TEST_F(PresetTranslationTest, NamesWithoutEquivalentAreSkippedWithANotice) {
    TTestEngine engine;
    // A value may mix a word without a counterpart with one that has one. Only "+brdo" is dropped;
    // "+wpred" still applies.
    ASSERT_NO_THROW(engine.SetOption("flags2", "+brdo+wpred"));
    ASSERT_NO_THROW(engine.SetOption("mb_threshold", "5"));
    auto& log = TLogCapture::Instance();
    // The notice names just the dropped word, logged at llInfo.
    EXPECT_TRUE(log.Contains(
        llInfo, "Option \"flags2=+brdo\" is not supported by the current media libraries and is ignored"));
    EXPECT_TRUE(log.Contains(
        llInfo, "Option \"mb_threshold\" is not supported by the current media libraries and is ignored"));
    const TX264View view = EncodeWithLibx264(engine);
    // Shows that "+wpred", given next to the skipped "+brdo", still reached libx264.
    EXPECT_EQ(view.Options.at("weightb"), "1");
}

// Each shipped preset file is the one source of its preset: the engine's copy has the file's text and
// applies the same settings; a file rewritten with current names sets what its older text set.
TEST_F(PresetTranslationTest, ShippedPresetFilesMatchTheirCopiesAndOlderTexts) {
    // Every file in the shipped folder is checked, whatever its name.
    const std::string folder = testsupport::AppDir() + "presets/";
    const std::map<std::string, std::string> older = OlderPresetTexts();
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().stem().string();
        SCOPED_TRACE(name);
        std::ifstream file(entry.path(), std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        // Every shipped file must have an embedded copy under its stem.
        const TOptionsPreset* copy = FindEmbeddedPreset(name);
        ASSERT_NE(copy, nullptr);
        // The copy must hold the file's exact bytes, CR LF included.
        EXPECT_EQ(copy->Text, text.str());
        TTestEngine fromFile;
        TTestEngine fromCopy;
        // fromFile reads the file through "fpre", while fromCopy has no folders and can only use
        // the embedded copy.
        fromCopy.PresetFolders.clear();
        TLogCapture::Instance().Clear();
        ASSERT_NO_THROW(fromFile.SetOption("fpre", entry.path().string()));
        ASSERT_NO_THROW(fromCopy.SetOption("vpre", name));
        const TX264View a = EncodeWithLibx264(fromFile);
        const TX264View b = EncodeWithLibx264(fromCopy);
        // The raw option strings must be equal, so both ways of applying the preset configure
        // libx264 identically.
        EXPECT_EQ(a.Raw, b.Raw);
        EXPECT_EQ(a.LevelIdc, b.LevelIdc);
        // Files without an older text have been fully checked at this point.
        if (!older.contains(name)) continue;
        // The rewritten file uses only current names.
        for (const auto& [key, value] : OptionLines(text.str())) {
            // A rewritten file may use only names that the current libraries know.
            EXPECT_TRUE(KnownToTheLibraries(key)) << key;
        }
        TTestEngine fromOlder;
        ASSERT_NO_THROW(fromOlder.SetOption("fpre", OlderPresetFile(name)));
        const TX264View c = EncodeWithLibx264(fromOlder);
        // The older text must configure libx264 exactly as the rewritten file does.
        EXPECT_EQ(a.Raw, c.Raw);
        EXPECT_EQ(a.LevelIdc, c.LevelIdc);
    }
    // The reverse direction: every embedded file must also be shipped in the folder.
    for (int i = 0; i < EmbeddedPresetFileCount; ++i) {
        EXPECT_TRUE(std::filesystem::exists(folder + EmbeddedPresetFiles[i].Name + ".ffpreset"))
            << EmbeddedPresetFiles[i].Name;
    }
    // Every older text must belong to a shipped file; otherwise it would be checked against
    // nothing.
    for (const auto& [name, text] : older) {
        EXPECT_TRUE(std::filesystem::exists(folder + name + ".ffpreset")) << name;
    }
}

} // namespace
