/*
 * Built-in encoder presets are kept as a constant table of names and option texts. Each text is a
 * run of name=value lines, one option per line. FindBuiltinPreset looks a name up by scanning that
 * table in order. The texts and the table have static storage, so a returned pointer stays valid
 * for the whole run. Several names share one text, so different lookups can give different entries
 * that point at the same characters.
 */
#include "engine/BuiltinPresets.h"

#include "engine/OptionValues.h"

namespace {

// The option texts, written as the presets have always been written (option names of the older
// libraries; the generic option store translates them). Each line ends with a line feed, except
// that "libx264-fastfirstpass" ends with the byte 0x01 in place of its last one.
// clang-format off
constexpr char Text_baseline[] =
    "coder=0\n"
    "bf=0\n"
    "flags2=-wpred-dct8x8\n"
    "wpredp=0\n";

// This text matches Text_medium line for line except flags2, where it lacks +bpyramid. Anything
// that tells the two presets apart has only that flag to go on.
constexpr char Text_default[] =
    "coder=1\n"
    "flags=+loop\n"
    "cmp=+chroma\n"
    "partitions=+parti8x8+parti4x4+partp8x8+partb8x8\n"
    "me_method=hex\n"
    "subq=7\n"
    "me_range=16\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=40\n"
    "i_qfactor=0.71\n"
    "b_strategy=1\n"
    "qcomp=0.6\n"
    "qmin=10\n"
    "qmax=51\n"
    "qdiff=4\n"
    "bf=3\n"
    "refs=3\n"
    "directpred=1\n"
    "trellis=1\n"
    "flags2=+mixed_refs+wpred+dct8x8+fastpskip\n"
    "wpredp=2\n";

// This text differs from Text_medium only in subq (6 against 7) and refs (2 against 3). Every
// other line, flags2 included, is the same.
constexpr char Text_fast[] =
    "coder=1\n"
    "flags=+loop\n"
    "cmp=+chroma\n"
    "partitions=+parti8x8+parti4x4+partp8x8+partb8x8\n"
    "me_method=hex\n"
    "subq=6\n"
    "me_range=16\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=40\n"
    "i_qfactor=0.71\n"
    "b_strategy=1\n"
    "qcomp=0.6\n"
    "qmin=10\n"
    "qmax=51\n"
    "qdiff=4\n"
    "bf=3\n"
    "refs=2\n"
    "directpred=1\n"
    "trellis=1\n"
    "flags2=+bpyramid+mixed_refs+wpred+dct8x8+fastpskip\n"
    "wpredp=2\n";

// This is the first-pass variant: partitions are all switched off, with me_method=dia, subq=2,
// refs=1 and trellis=0. It differs from Text_faster_firstpass only in wpredp (2 against 1). It is
// also the text behind one other table name.
constexpr char Text_fast_firstpass[] =
    "coder=1\n"
    "flags=+loop\n"
    "cmp=+chroma\n"
    "partitions=-parti8x8-parti4x4-partp8x8-partb8x8\n"
    "me_method=dia\n"
    "subq=2\n"
    "me_range=16\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=40\n"
    "i_qfactor=0.71\n"
    "b_strategy=1\n"
    "qcomp=0.6\n"
    "qmin=10\n"
    "qmax=51\n"
    "qdiff=4\n"
    "bf=3\n"
    "refs=1\n"
    "directpred=1\n"
    "trellis=0\n"
    "flags2=+bpyramid-mixed_refs+wpred-dct8x8+fastpskip\n"
    "wpredp=2\n";

// This text is Text_fast with subq=4, mixed_refs switched off in flags2 and wpredp=1. All other
// lines match.
constexpr char Text_faster[] =
    "coder=1\n"
    "flags=+loop\n"
    "cmp=+chroma\n"
    "partitions=+parti8x8+parti4x4+partp8x8+partb8x8\n"
    "me_method=hex\n"
    "subq=4\n"
    "me_range=16\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=40\n"
    "i_qfactor=0.71\n"
    "b_strategy=1\n"
    "qcomp=0.6\n"
    "qmin=10\n"
    "qmax=51\n"
    "qdiff=4\n"
    "bf=3\n"
    "refs=2\n"
    "directpred=1\n"
    "trellis=1\n"
    "flags2=+bpyramid-mixed_refs+wpred+dct8x8+fastpskip\n"
    "wpredp=1\n";

// This text is the same as Text_fast_firstpass except for its last line, wpredp=1 in place of
// wpredp=2.
constexpr char Text_faster_firstpass[] =
    "coder=1\n"
    "flags=+loop\n"
    "cmp=+chroma\n"
    "partitions=-parti8x8-parti4x4-partp8x8-partb8x8\n"
    "me_method=dia\n"
    "subq=2\n"
    "me_range=16\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=40\n"
    "i_qfactor=0.71\n"
    "b_strategy=1\n"
    "qcomp=0.6\n"
    "qmin=10\n"
    "qmax=51\n"
    "qdiff=4\n"
    "bf=3\n"
    "refs=1\n"
    "directpred=1\n"
    "trellis=0\n"
    "flags2=+bpyramid-mixed_refs+wpred-dct8x8+fastpskip\n"
    "wpredp=1\n";

// Unlike the other first-pass texts, this one also switches off partp4x4. It sets directpred=3 and
// starts flags2 with -bpyramid-wpred, so weighted prediction is off here while the other
// first-pass texts keep +wpred.
constexpr char Text_fastfirstpass[] =
    "coder=1\n"
    "flags=+loop\n"
    "cmp=+chroma\n"
    "partitions=-parti8x8-parti4x4-partp8x8-partp4x4-partb8x8\n"
    "me_method=dia\n"
    "subq=2\n"
    "me_range=16\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=40\n"
    "i_qfactor=0.71\n"
    "b_strategy=1\n"
    "qcomp=0.6\n"
    "qmin=10\n"
    "qmax=51\n"
    "qdiff=4\n"
    "bf=3\n"
    "refs=1\n"
    "directpred=3\n"
    "trellis=0\n"
    "flags2=-bpyramid-wpred-mixed_refs-dct8x8+fastpskip\n"
    "wpredp=2\x01";

// Compared with Text_default, this text uses umh motion search, subq=8, b_strategy=2, refs=4 and
// directpred=3. Its flags2 holds the same four flags as Text_default, in a different order and
// again without bpyramid.
constexpr char Text_hq[] =
    "coder=1\n"
    "flags=+loop\n"
    "cmp=+chroma\n"
    "partitions=+parti8x8+parti4x4+partp8x8+partb8x8\n"
    "me_method=umh\n"
    "subq=8\n"
    "me_range=16\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=40\n"
    "i_qfactor=0.71\n"
    "b_strategy=2\n"
    "qcomp=0.6\n"
    "qmin=10\n"
    "qmax=51\n"
    "qdiff=4\n"
    "bf=3\n"
    "refs=4\n"
    "directpred=3\n"
    "trellis=1\n"
    "flags2=+wpred+mixed_refs+dct8x8+fastpskip\n"
    "wpredp=2\n";

// This text is Text_baseline with level, maxrate and bufsize lines inserted before wpredp. The
// rate values are written as plain integers, with no unit suffixes.
constexpr char Text_ipod320[] =
    "coder=0\n"
    "bf=0\n"
    "flags2=-wpred-dct8x8\n"
    "level=13\n"
    "maxrate=768000\n"
    "bufsize=3000000\n"
    "wpredp=0\n";

// This text is Text_ipod320 with an added refs=1 line, level=30, and maxrate and bufsize both set
// to 10000000.
constexpr char Text_ipod640[] =
    "coder=0\n"
    "bf=0\n"
    "refs=1\n"
    "flags2=-wpred-dct8x8\n"
    "level=30\n"
    "maxrate=10000000\n"
    "bufsize=10000000\n"
    "wpredp=0\n";

// The lossless texts are the only ones with cqp=0, and none of them sets bf or trellis. This one
// keeps coder=0, allows only parti4x4 and partp8x8, and uses subq=3 and wpredp=0.
constexpr char Text_lossless_fast[] =
    "coder=0\n"
    "flags=+loop\n"
    "cmp=+chroma\n"
    "partitions=-parti8x8+parti4x4+partp8x8-partp4x4-partb8x8\n"
    "me_method=hex\n"
    "subq=3\n"
    "me_range=16\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=40\n"
    "i_qfactor=0.71\n"
    "b_strategy=1\n"
    "qcomp=0.6\n"
    "qmin=10\n"
    "qmax=51\n"
    "qdiff=4\n"
    "directpred=1\n"
    "flags2=+fastpskip\n"
    "cqp=0\n"
    "wpredp=0\n";

// This text matches Text_lossless_slower except for me_method (esa against umh) and refs (16
// against 4).
constexpr char Text_lossless_max[] =
    "coder=1\n"
    "flags=+loop\n"
    "cmp=+chroma\n"
    "partitions=+parti8x8+parti4x4+partp8x8+partp4x4-partb8x8\n"
    "me_method=esa\n"
    "subq=8\n"
    "me_range=16\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=40\n"
    "i_qfactor=0.71\n"
    "b_strategy=1\n"
    "qcomp=0.6\n"
    "qmin=10\n"
    "qmax=51\n"
    "qdiff=4\n"
    "refs=16\n"
    "directpred=1\n"
    "flags2=+mixed_refs+dct8x8+fastpskip\n"
    "cqp=0\n"
    "wpredp=2\n";

// This text differs from Text_lossless_fast in coder=1, an extra +partp4x4, subq=5 and wpredp=2.
constexpr char Text_lossless_medium[] =
    "coder=1\n"
    "flags=+loop\n"
    "cmp=+chroma\n"
    "partitions=-parti8x8+parti4x4+partp8x8+partp4x4-partb8x8\n"
    "me_method=hex\n"
    "subq=5\n"
    "me_range=16\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=40\n"
    "i_qfactor=0.71\n"
    "b_strategy=1\n"
    "qcomp=0.6\n"
    "qmin=10\n"
    "qmax=51\n"
    "qdiff=4\n"
    "directpred=1\n"
    "flags2=+fastpskip\n"
    "cqp=0\n"
    "wpredp=2\n";

// This text turns on every partition except partb8x8 and uses umh motion search with subq=6 and
// refs=2. Its flags2 adds dct8x8 but not mixed_refs.
constexpr char Text_lossless_slow[] =
    "coder=1\n"
    "flags=+loop\n"
    "cmp=+chroma\n"
    "partitions=+parti8x8+parti4x4+partp8x8+partp4x4-partb8x8\n"
    "me_method=umh\n"
    "subq=6\n"
    "me_range=16\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=40\n"
    "i_qfactor=0.71\n"
    "b_strategy=1\n"
    "qcomp=0.6\n"
    "qmin=10\n"
    "qmax=51\n"
    "qdiff=4\n"
    "refs=2\n"
    "directpred=1\n"
    "flags2=+dct8x8+fastpskip\n"
    "cqp=0\n"
    "wpredp=2\n";

// This text is Text_lossless_slow with subq=8, refs=4 and +mixed_refs added to flags2.
constexpr char Text_lossless_slower[] =
    "coder=1\n"
    "flags=+loop\n"
    "cmp=+chroma\n"
    "partitions=+parti8x8+parti4x4+partp8x8+partp4x4-partb8x8\n"
    "me_method=umh\n"
    "subq=8\n"
    "me_range=16\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=40\n"
    "i_qfactor=0.71\n"
    "b_strategy=1\n"
    "qcomp=0.6\n"
    "qmin=10\n"
    "qmax=51\n"
    "qdiff=4\n"
    "refs=4\n"
    "directpred=1\n"
    "flags2=+mixed_refs+dct8x8+fastpskip\n"
    "cqp=0\n"
    "wpredp=2\n";

// This is the only lossless text without a wpredp line. It has coder=0, all partitions off, dia
// motion search and subq=0.
constexpr char Text_lossless_ultrafast[] =
    "coder=0\n"
    "flags=+loop\n"
    "cmp=+chroma\n"
    "partitions=-parti8x8-parti4x4-partp8x8-partp4x4-partb8x8\n"
    "me_method=dia\n"
    "subq=0\n"
    "me_range=16\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=40\n"
    "i_qfactor=0.71\n"
    "b_strategy=1\n"
    "qcomp=0.6\n"
    "qmin=10\n"
    "qmax=51\n"
    "qdiff=4\n"
    "directpred=1\n"
    "flags2=+fastpskip\n"
    "cqp=0\n";

// This text is a single line that only switches off dct8x8. It leaves every other option to
// whatever else is set.
constexpr char Text_main[] =
    "flags2=-dct8x8\n";

// This text differs from Text_placebo only in bf (3 against 16) and in flags2, which lacks
// +bpyramid. Both texts end flags2 with -fastpskip.
constexpr char Text_max[] =
    "coder=1\n"
    "flags=+loop\n"
    "cmp=+chroma\n"
    "partitions=+parti8x8+parti4x4+partp8x8+partp4x4+partb8x8\n"
    "me_method=tesa\n"
    "subq=10\n"
    "me_range=24\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=40\n"
    "i_qfactor=0.71\n"
    "b_strategy=2\n"
    "qcomp=0.6\n"
    "qmin=10\n"
    "qmax=51\n"
    "qdiff=4\n"
    "bf=3\n"
    "refs=16\n"
    "directpred=3\n"
    "trellis=2\n"
    "flags2=+wpred+mixed_refs+dct8x8-fastpskip\n"
    "wpredp=2\n";

// This text serves as the reference that several neighbouring texts are compared against. It uses
// hex motion search, subq=7, refs=3, trellis=1 and bpyramid in flags2.
constexpr char Text_medium[] =
    "coder=1\n"
    "flags=+loop\n"
    "cmp=+chroma\n"
    "partitions=+parti8x8+parti4x4+partp8x8+partb8x8\n"
    "me_method=hex\n"
    "subq=7\n"
    "me_range=16\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=40\n"
    "i_qfactor=0.71\n"
    "b_strategy=1\n"
    "qcomp=0.6\n"
    "qmin=10\n"
    "qmax=51\n"
    "qdiff=4\n"
    "bf=3\n"
    "refs=3\n"
    "directpred=1\n"
    "trellis=1\n"
    "flags2=+bpyramid+mixed_refs+wpred+dct8x8+fastpskip\n"
    "wpredp=2\n";

// This text differs from Text_slowfirstpass only in b_strategy (1 against 2) and refs (2 against
// 1). Neither of the two sets bpyramid or mixed_refs.
constexpr char Text_normal[] =
    "coder=1\n"
    "flags=+loop\n"
    "cmp=+chroma\n"
    "partitions=+parti8x8+parti4x4+partp8x8+partb8x8\n"
    "me_method=hex\n"
    "subq=6\n"
    "me_range=16\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=40\n"
    "i_qfactor=0.71\n"
    "b_strategy=1\n"
    "qcomp=0.6\n"
    "qmin=10\n"
    "qmax=51\n"
    "qdiff=4\n"
    "bf=3\n"
    "refs=2\n"
    "directpred=3\n"
    "trellis=0\n"
    "flags2=+wpred+dct8x8+fastpskip\n"
    "wpredp=2\n";

// This text turns on every partition and uses tesa motion search, subq=10 and me_range=24. It sets
// bf=16 and refs=16, and its flags2 ends with -fastpskip. It is also the text behind one other
// table name.
constexpr char Text_placebo[] =
    "coder=1\n"
    "flags=+loop\n"
    "cmp=+chroma\n"
    "partitions=+parti8x8+parti4x4+partp8x8+partp4x4+partb8x8\n"
    "me_method=tesa\n"
    "subq=10\n"
    "me_range=24\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=40\n"
    "i_qfactor=0.71\n"
    "b_strategy=2\n"
    "qcomp=0.6\n"
    "qmin=10\n"
    "qmax=51\n"
    "qdiff=4\n"
    "bf=16\n"
    "refs=16\n"
    "directpred=3\n"
    "trellis=2\n"
    "flags2=+bpyramid+mixed_refs+wpred+dct8x8-fastpskip\n"
    "wpredp=2\n";

// Compared with Text_medium, this text uses umh motion search, subq=8, b_strategy=2, refs=5 and
// directpred=3.
constexpr char Text_slow[] =
    "coder=1\n"
    "flags=+loop\n"
    "cmp=+chroma\n"
    "partitions=+parti8x8+parti4x4+partp8x8+partb8x8\n"
    "me_method=umh\n"
    "subq=8\n"
    "me_range=16\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=40\n"
    "i_qfactor=0.71\n"
    "b_strategy=2\n"
    "qcomp=0.6\n"
    "qmin=10\n"
    "qmax=51\n"
    "qdiff=4\n"
    "bf=3\n"
    "refs=5\n"
    "directpred=3\n"
    "trellis=1\n"
    "flags2=+bpyramid+mixed_refs+wpred+dct8x8+fastpskip\n"
    "wpredp=2\n";

// This text differs from Text_fast_firstpass only in b_strategy=2 and directpred=3. It is also the
// text behind one other table name.
constexpr char Text_slow_firstpass[] =
    "coder=1\n"
    "flags=+loop\n"
    "cmp=+chroma\n"
    "partitions=-parti8x8-parti4x4-partp8x8-partb8x8\n"
    "me_method=dia\n"
    "subq=2\n"
    "me_range=16\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=40\n"
    "i_qfactor=0.71\n"
    "b_strategy=2\n"
    "qcomp=0.6\n"
    "qmin=10\n"
    "qmax=51\n"
    "qdiff=4\n"
    "bf=3\n"
    "refs=1\n"
    "directpred=3\n"
    "trellis=0\n"
    "flags2=+bpyramid-mixed_refs+wpred-dct8x8+fastpskip\n"
    "wpredp=2\n";

// This text adds partp4x4 to the partitions of Text_slow and raises subq to 9, refs to 8 and
// trellis to 2.
constexpr char Text_slower[] =
    "coder=1\n"
    "flags=+loop\n"
    "cmp=+chroma\n"
    "partitions=+parti8x8+parti4x4+partp8x8+partp4x4+partb8x8\n"
    "me_method=umh\n"
    "subq=9\n"
    "me_range=16\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=40\n"
    "i_qfactor=0.71\n"
    "b_strategy=2\n"
    "qcomp=0.6\n"
    "qmin=10\n"
    "qmax=51\n"
    "qdiff=4\n"
    "bf=3\n"
    "refs=8\n"
    "directpred=3\n"
    "trellis=2\n"
    "flags2=+bpyramid+mixed_refs+wpred+dct8x8+fastpskip\n"
    "wpredp=2\n";

// Although its name says first pass, this text keeps all the partitions of Text_normal on and uses
// hex motion search. It reduces only refs, to 1.
constexpr char Text_slowfirstpass[] =
    "coder=1\n"
    "flags=+loop\n"
    "cmp=+chroma\n"
    "partitions=+parti8x8+parti4x4+partp8x8+partb8x8\n"
    "me_method=hex\n"
    "subq=6\n"
    "me_range=16\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=40\n"
    "i_qfactor=0.71\n"
    "b_strategy=2\n"
    "qcomp=0.6\n"
    "qmin=10\n"
    "qmax=51\n"
    "qdiff=4\n"
    "bf=3\n"
    "refs=1\n"
    "directpred=3\n"
    "trellis=0\n"
    "flags2=+wpred+dct8x8+fastpskip\n"
    "wpredp=2\n";

// Here the P and B partitions are off while parti8x8 and parti4x4 stay on. flags2 ends with
// -mbtree, as it does in all four superfast and veryfast texts.
constexpr char Text_superfast[] =
    "coder=1\n"
    "flags=+loop\n"
    "cmp=+chroma\n"
    "partitions=+parti8x8+parti4x4-partp8x8-partb8x8\n"
    "me_method=dia\n"
    "subq=1\n"
    "me_range=16\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=40\n"
    "i_qfactor=0.71\n"
    "b_strategy=1\n"
    "qcomp=0.6\n"
    "qmin=10\n"
    "qmax=51\n"
    "qdiff=4\n"
    "bf=3\n"
    "refs=1\n"
    "directpred=1\n"
    "trellis=0\n"
    "flags2=+bpyramid-mixed_refs+wpred+dct8x8+fastpskip-mbtree\n"
    "wpredp=0\n";

// This text matches Text_veryfast_firstpass except that subq is 1 instead of 2.
constexpr char Text_superfast_firstpass[] =
    "coder=1\n"
    "flags=+loop\n"
    "cmp=+chroma\n"
    "partitions=-parti8x8-parti4x4-partp8x8-partb8x8\n"
    "me_method=dia\n"
    "subq=1\n"
    "me_range=16\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=40\n"
    "i_qfactor=0.71\n"
    "b_strategy=1\n"
    "qcomp=0.6\n"
    "qmin=10\n"
    "qmax=51\n"
    "qdiff=4\n"
    "bf=3\n"
    "refs=1\n"
    "directpred=1\n"
    "trellis=0\n"
    "flags2=+bpyramid-mixed_refs+wpred-dct8x8+fastpskip-mbtree\n"
    "wpredp=0\n";

// This is the only text with flags=-loop and sc_threshold=0. It also sets b_strategy=0 and bf=0.
// It is also the text behind one other table name.
constexpr char Text_ultrafast[] =
    "coder=0\n"
    "flags=-loop\n"
    "cmp=+chroma\n"
    "partitions=-parti8x8-parti4x4-partp8x8-partb8x8\n"
    "me_method=dia\n"
    "subq=0\n"
    "me_range=16\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=0\n"
    "i_qfactor=0.71\n"
    "b_strategy=0\n"
    "qcomp=0.6\n"
    "qmin=10\n"
    "qmax=51\n"
    "qdiff=4\n"
    "bf=0\n"
    "refs=1\n"
    "directpred=1\n"
    "trellis=0\n"
    "flags2=-bpyramid-mixed_refs-wpred-dct8x8+fastpskip-mbtree\n"
    "wpredp=0\n";

// This text is Text_superfast with hex motion search, all four listed partitions on and subq=2.
constexpr char Text_veryfast[] =
    "coder=1\n"
    "flags=+loop\n"
    "cmp=+chroma\n"
    "partitions=+parti8x8+parti4x4+partp8x8+partb8x8\n"
    "me_method=hex\n"
    "subq=2\n"
    "me_range=16\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=40\n"
    "i_qfactor=0.71\n"
    "b_strategy=1\n"
    "qcomp=0.6\n"
    "qmin=10\n"
    "qmax=51\n"
    "qdiff=4\n"
    "bf=3\n"
    "refs=1\n"
    "directpred=1\n"
    "trellis=0\n"
    "flags2=+bpyramid-mixed_refs+wpred+dct8x8+fastpskip-mbtree\n"
    "wpredp=0\n";

// This text differs from Text_superfast_firstpass only in subq=2.
constexpr char Text_veryfast_firstpass[] =
    "coder=1\n"
    "flags=+loop\n"
    "cmp=+chroma\n"
    "partitions=-parti8x8-parti4x4-partp8x8-partb8x8\n"
    "me_method=dia\n"
    "subq=2\n"
    "me_range=16\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=40\n"
    "i_qfactor=0.71\n"
    "b_strategy=1\n"
    "qcomp=0.6\n"
    "qmin=10\n"
    "qmax=51\n"
    "qdiff=4\n"
    "bf=3\n"
    "refs=1\n"
    "directpred=1\n"
    "trellis=0\n"
    "flags2=+bpyramid-mixed_refs+wpred-dct8x8+fastpskip-mbtree\n"
    "wpredp=0\n";

// This text turns on every partition and uses umh motion search with subq=10 and me_range=24. It
// sets bf=8, refs=16 and trellis=2 and keeps fastpskip on.
constexpr char Text_veryslow[] =
    "coder=1\n"
    "flags=+loop\n"
    "cmp=+chroma\n"
    "partitions=+parti8x8+parti4x4+partp8x8+partp4x4+partb8x8\n"
    "me_method=umh\n"
    "subq=10\n"
    "me_range=24\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=40\n"
    "i_qfactor=0.71\n"
    "b_strategy=2\n"
    "qcomp=0.6\n"
    "qmin=10\n"
    "qmax=51\n"
    "qdiff=4\n"
    "bf=8\n"
    "refs=16\n"
    "directpred=3\n"
    "trellis=2\n"
    "flags2=+bpyramid+mixed_refs+wpred+dct8x8+fastpskip\n"
    "wpredp=2\n";

// This first-pass text keeps me_range=24 and bf=8 from Text_veryslow, but uses dia motion search,
// subq=2, refs=1 and trellis=0.
constexpr char Text_veryslow_firstpass[] =
    "coder=1\n"
    "flags=+loop\n"
    "cmp=+chroma\n"
    "partitions=-parti8x8-parti4x4-partp8x8-partb8x8\n"
    "me_method=dia\n"
    "subq=2\n"
    "me_range=24\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=40\n"
    "i_qfactor=0.71\n"
    "b_strategy=2\n"
    "qcomp=0.6\n"
    "qmin=10\n"
    "qmax=51\n"
    "qdiff=4\n"
    "bf=8\n"
    "refs=1\n"
    "directpred=3\n"
    "trellis=0\n"
    "flags2=+bpyramid-mixed_refs+wpred-dct8x8+fastpskip\n"
    "wpredp=2\n";
// clang-format on

} // namespace

// clang-format off
const TOptionsPreset BuiltinPresets[BuiltinPresetCount] = {
    {"libx264-baseline", Text_baseline},
    {"libx264-default", Text_default},
    {"libx264-fast", Text_fast},
    {"libx264-fast_firstpass", Text_fast_firstpass},
    {"libx264-faster", Text_faster},
    {"libx264-faster_firstpass", Text_faster_firstpass},
    {"libx264-fastfirstpass", Text_fastfirstpass},
    {"libx264-hq", Text_hq},
    {"libx264-ipod320", Text_ipod320},
    {"libx264-ipod640", Text_ipod640},
    {"libx264-lossless_fast", Text_lossless_fast},
    {"libx264-lossless_max", Text_lossless_max},
    {"libx264-lossless_medium", Text_lossless_medium},
    {"libx264-lossless_slow", Text_lossless_slow},
    {"libx264-lossless_slower", Text_lossless_slower},
    {"libx264-lossless_ultrafast", Text_lossless_ultrafast},
    {"libx264-main", Text_main},
    {"libx264-max", Text_max},
    {"libx264-medium", Text_medium},
    {"libx264-medium_firstpass", Text_fast_firstpass},  // same text as "libx264-fast_firstpass"
    {"libx264-normal", Text_normal},
    {"libx264-placebo", Text_placebo},
    {"libx264-placebo_firstpass", Text_placebo},  // same text as "libx264-placebo"
    {"libx264-slow", Text_slow},
    {"libx264-slow_firstpass", Text_slow_firstpass},
    {"libx264-slower", Text_slower},
    {"libx264-slower_firstpass", Text_slow_firstpass},  // same text as "libx264-slow_firstpass"
    {"libx264-slowfirstpass", Text_slowfirstpass},
    {"libx264-superfast", Text_superfast},
    {"libx264-superfast_firstpass", Text_superfast_firstpass},
    {"libx264-ultrafast", Text_ultrafast},
    {"libx264-ultrafast_firstpass", Text_ultrafast},  // same text as "libx264-ultrafast"
    {"libx264-veryfast", Text_veryfast},
    {"libx264-veryfast_firstpass", Text_veryfast_firstpass},
    {"libx264-veryslow", Text_veryslow},
    {"libx264-veryslow_firstpass", Text_veryslow_firstpass},
};
// clang-format on

const TOptionsPreset* FindBuiltinPreset(const std::string& Name) {
    // The scan is linear in table order and stops at the first name that SameText accepts, so the
    // entries before it decide the result. All the names in the table are distinct.
    for (const TOptionsPreset& preset : BuiltinPresets)
        if (SameText(Name, preset.Name)) return &preset;
    // An unknown name gives nullptr rather than an error, so callers must check the result.
    return nullptr;
}
