#include "engine/LegacyOptionTable.h"

namespace {

// The translation table: every old name and flag the engine knows, in one place.
// clang-format off
constexpr TLegacyRow LegacyTable[] = {
    // --- whole options ---
    {"directpred",      nullptr, laRename,       "direct-pred", 0},           // B-frame direct MV prediction (0 none, 1 spatial, 2 temporal, 3 auto)
    {"wpredp",          nullptr, laRename,       "weightp", 0},               // weighted prediction of P-frames (0 none, 1 simple, 2 smart)
    {"cqp",             nullptr, laRename,       "qp", 0},                    // constant quantizer rate control (0 = lossless)
    {"bframebias",      nullptr, laRename,       "b-bias", 0},                // bias towards B-frames
    {"aq_mode",         nullptr, laRename,       "aq-mode", 0},               // adaptive quantization method
    {"aq_strength",     nullptr, laRename,       "aq-strength", 0},           // adaptive quantization strength
    {"rc_lookahead",    nullptr, laRename,       "rc-lookahead", 0},          // frames of frame-type and rate-control lookahead
    {"complexityblur",  nullptr, laRename,       "cplxblur", 0},              // QP fluctuation reduction before curve compression
    {"nr",              nullptr, laRename,       "noise_reduction", 0},       // noise reduction strength (libx264 and MPEG encoders)
    {"lelim",           nullptr, laRename,       "luma_elim_threshold", 0},   // single-coefficient elimination, luma (MPEG encoders)
    {"celim",           nullptr, laRename,       "chroma_elim_threshold", 0}, // single-coefficient elimination, chroma (MPEG encoders)
    {"qns",             nullptr, laRename,       "quantizer_noise_shaping", 0}, // quantizer noise shaping (MPEG encoders)
    {"rc_qsquish",      nullptr, laRename,       "qsquish", 0},               // clipping of the quantizer between qmin and qmax (MPEG encoders)
    {"pre_me",          nullptr, laRename,       "mepre", 0},                 // pre motion estimation (MPEG encoders)
    {"rc_eq",           nullptr, laUnquote,      "rc_eq", 0},                 // rate-control equation; option texts wrote it in shell quotes
    {"me_method",       nullptr, laMeMethod,     nullptr, 0},                 // motion estimation method (dia, hex, umh, esa, tesa, epzs, full, zero, x1)
    {"partitions",      nullptr, laPartitions,   "partitions", 0},            // "+parti4x4+partp8x8..." -> "i4x4,p8x8"
    {"deblockalpha",    nullptr, laDeblockAlpha, "deblock", 0},               // loop filter alpha strength
    {"deblockbeta",     nullptr, laDeblockBeta,  "deblock", 0},               // loop filter beta strength
    {"psy_rd",          nullptr, laPsyRd,        "psy-rd", 0},                // psychovisual rate-distortion strength
    {"psy_trellis",     nullptr, laPsyTrellis,   "psy-rd", 0},                // psychovisual trellis strength
    {"mb_threshold",    nullptr, laDropped,      nullptr, 0},                 // macroblock threshold: removed from the encoders
    {"rc_strategy",     nullptr, laDropped,      nullptr, 0},                 // rate-control strategy: never had an effect, removed
    {"inter_threshold", nullptr, laDropped,      nullptr, 0},                 // inter threshold: never had an effect, removed
    {"dtg_active_format", nullptr, laDropped,    nullptr, 0},                 // decoder-side active format: removed
    {"ibias",           nullptr, laDropped,      nullptr, 0},                 // intra quantizer bias: removed from the encoders
    {"pbias",           nullptr, laDropped,      nullptr, 0},                 // inter quantizer bias: removed from the encoders
    {"sc_factor",       nullptr, laDropped,      nullptr, 0},                 // scene-change factor: removed
    // --- flags of "flags2" ---
    {"flags2", "bpyramid",      laX264Flag2,   "b-pyramid", x2BPyramid},        // B-frames as references (normal pyramid / none)
    {"flags2", "wpred",         laX264Flag2,   "weightb", x2WPred},             // weighted prediction of B-frames
    {"flags2", "mixed_refs",    laX264Flag2,   "mixed-refs", x2MixedRefs},      // one reference per partition
    {"flags2", "dct8x8",        laX264Flag2,   "8x8dct", x2Dct8x8},             // 8x8 transform (High profile)
    {"flags2", "fastpskip",     laX264Flag2,   "fast-pskip", x2FastPSkip},      // early P-skip detection
    {"flags2", "aud",           laX264Flag2,   "aud", x2Aud},                   // access unit delimiters
    {"flags2", "mbtree",        laX264Flag2,   "mbtree", x2MbTree},             // macroblock-tree rate control
    {"flags2", "psy",           laX264Flag2,   "psy", x2Psy},                   // psychovisual optimisations
    {"flags2", "ssim",          laX264Flag2,   "ssim", x2Ssim},                 // SSIM statistics
    {"flags2", "intra_refresh", laX264Flag2,   "intra-refresh", x2IntraRefresh}, // periodic intra refresh instead of IDR frames
    {"flags2", "sgop",          laMpvFlag,     "strict_gop", 0},                // strictly enforced GOP size (MPEG encoders)
    {"flags2", "skiprd",        laMpvFlag,     "skip_rd", 0},                   // RD-optimal residual skipping (MPEG encoders)
    {"flags2", "ivlc",          laPrivateBool, "intra_vlc", 0},                 // intra VLC table (MPEG-2)
    {"flags2", "non_linear_q",  laPrivateBool, "non_linear_quant", 0},          // non-linear quantizer (MPEG-2)
    {"flags2", "drop_frame_timecode", laPrivateBool, "drop_frame_timecode", 0}, // drop-frame timecode in GOP headers (MPEG-1/2)
    {"flags2", "reservoir",     laPrivateBool, "reservoir", 0},                 // bit reservoir (libmp3lame)
    {"flags2", "brdo",          laDropped,     nullptr, 0},                     // B-frame RD refinement: removed from x264
    // --- flags of "flags" ---
    {"flags", "loop",        laLoopFilter,  "loop", 0},                  // loop filter: codec flag, and libx264's deblocking switch
    {"flags", "4mv",         laRenamedFlag, "mv4", 0},                   // four motion vectors per macroblock
    {"flags", "qprd",        laMpvFlag,     "qp_rd", 0},                 // RD-optimal quantizer selection (MPEG encoders)
    {"flags", "cbp",         laMpvFlag,     "cbp_rd", 0},                // RD-optimal coded block pattern (MPEG encoders)
    {"flags", "mv0",         laMpvFlag,     "mv0", 0},                   // always try the zero motion vector (MPEG encoders)
    {"flags", "naq",         laMpvFlag,     "naq", 0},                   // normalised adaptive quantization (MPEG encoders)
    {"flags", "alt",         laPrivateBool, "alternate_scan", 0},        // alternate scan order (MPEG-2, MPEG-4)
    {"flags", "part",        laPrivateBool, "data_partitioning", 0},     // data partitioning (MPEG-4)
    {"flags", "umv",         laPrivateBool, "umv", 0},                   // unlimited motion vectors (H.263+)
    {"flags", "aiv",         laPrivateBool, "aiv", 0},                   // alternative inter VLC (H.263+)
    {"flags", "slice",       laPrivateBool, "structured_slices", 0},     // structured slices (H.263+)
    {"flags", "obmc",        laPrivateBool, "obmc", 0},                  // overlapped block motion compensation (H.263)
    {"flags", "scan_offset", laPrivateBool, "scan_offset", 0},           // scan offset user data (SVCD, MPEG-1/2)
    {"flags", "trell",       laGeneric,     "trellis", 0},               // trellis quantization
    {"flags", "gmc",         laDropped,     nullptr, 0},                 // global motion compensation: no encoder supports it now
    {"flags", "emu_edge",    laDropped,     nullptr, 0},                 // edge emulation: always done now
    {"flags", "input_preserved", laDropped, nullptr, 0},                 // input preservation: removed
    {"flags", "extern_huff", laDropped,     nullptr, 0},                 // external Huffman tables: removed
};
// clang-format on

constexpr TX264Switch X264SwitchTable[] = {
    {x2BPyramid, "normal", "none"}, {x2WPred, "1", "0"},     {x2MixedRefs, "1", "0"},
    {x2Dct8x8, "1", "0"},           {x2FastPSkip, "1", "0"}, {x2Aud, "1", "0"},
    {x2MbTree, "1", "0"},           {x2Psy, "1", "0"},       {x2Ssim, "1", "0"},
    {x2IntraRefresh, "1", "0"},
};

constexpr TPartition PartitionTable[] = {
    {"parti4x4", 1u << 0, "i4x4"}, {"parti8x8", 1u << 1, "i8x8"}, {"partp4x4", 1u << 2, "p4x4"},
    {"partp8x8", 1u << 3, "p8x8"}, {"partb8x8", 1u << 4, "b8x8"},
};

} // namespace

std::span<const TLegacyRow> LegacyRows() {
    return LegacyTable;
}

std::span<const TX264Switch> X264Switches() {
    return X264SwitchTable;
}

std::span<const TPartition> PartitionFlags() {
    return PartitionTable;
}

const TLegacyRow* FindLegacyOption(std::string_view name) {
    for (const TLegacyRow& row : LegacyTable)
        if (!row.OldFlag && name == row.OldName) return &row;
    return nullptr;
}

const TLegacyRow* FindLegacyFlag(std::string_view option, std::string_view flag) {
    for (const TLegacyRow& row : LegacyTable)
        if (row.OldFlag && option == row.OldName && flag == row.OldFlag) return &row;
    return nullptr;
}

bool HasLegacyFlags(std::string_view option) {
    for (const TLegacyRow& row : LegacyTable)
        if (row.OldFlag && option == row.OldName) return true;
    return false;
}
