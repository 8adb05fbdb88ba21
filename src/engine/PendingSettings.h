#pragma once

// The option side of the engine: the settings that the next opened input or output takes, and the
// stream, metadata and chapter maps that the options collect for the run.

#include "runtime/LibraryPtr.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

// A stream map ("map"): input file and stream, and the stream that output stream syncs to.
struct TStreamMap {
    int32_t FileIndex = 0;
    int32_t StreamIndex = 0;
    int32_t SyncFileIndex = 0;
    int32_t SyncStreamIndex = 0;
};

// One side of a metadata map: file number, type ('g' global, 's' stream, 'c' chapter, 'p' program)
// and the index for the last three.
struct TMetadataSpecifier {
    int32_t File = 0;
    char Type = 'g';
    int32_t Index = 0;
};
struct TMetadataMap {
    TMetadataSpecifier Output;
    TMetadataSpecifier Input;
};

struct TChapterMap {
    int32_t InputFileIndex = 0;
    int32_t OutputFileIndex = 0;
};

// The settings the next opened input or output takes, with their defaults.
struct TPendingSettings {
    std::string ForceFormat;
    int32_t FrameWidth = 0;
    int32_t FrameHeight = 0;
    float FrameAspectRatio = 0;
    int32_t FramePixFmt = -1; // AV_PIX_FMT_NONE
    int32_t AudioSampleFmt = -1;
    std::array<int32_t, 4> MaxFrames = {INT32_MAX, INT32_MAX, INT32_MAX,
                                        INT32_MAX}; // video, audio, data, subtitle
    AVRational FrameRate = {25, 0};
    std::optional<std::array<uint16_t, 64>> IntraMatrix;
    std::optional<std::array<uint16_t, 64>> InterMatrix;
    std::string VideoRcOverride;
    bool VideoDisable = false;
    int32_t VideoDiscard = 0;
    std::string VideoCodecName;
    uint32_t VideoCodecTag = 0;
    std::string VideoLanguage;
    float VideoQScale = 0; // fixed quantizer ("qscale"); 0: none
    bool SameQuality = false;
    bool DoDeinterlace = false;
    int32_t TopFieldFirst = -1;
    int32_t MeThreshold = 0;
    int32_t IntraDCPrecision = 8;
    bool LoopInput = false;
    int32_t LoopOutput = -1;
    bool QPHist = false;
    std::string VideoFilters;
    bool IntraOnly = false;
    int32_t AudioSampleRate = 44100;
    int64_t ChannelLayout = 0;
    float AudioQScale = -99999.0f; // none
    bool AudioDisable = false;
    int32_t AudioChannels = 2;
    std::string AudioCodecName;
    uint32_t AudioCodecTag = 0;
    std::string AudioLanguage;
    bool SubtitleDisable = false;
    std::string SubtitleCodecName;
    std::string SubtitleLanguage;
    uint32_t SubtitleCodecTag = 0;
    float MuxPreload = 0.5f;
    float MuxMaxDelay = 0.7f;
    int64_t RecordingTime = INT64_MAX; // unlimited
    int64_t StartTime = 0;
    int64_t RecordingTimestamp = 0; // seconds since 1970 (UTC); 0: none
    int64_t InputTsOffset = 0;
    TDictionaryPtr Metadata;
    bool DoHexDump = false;
    bool DoPktDump = false;
    bool DoPSNR = false;
    int32_t DoPass = 0;
    std::string PassLogFileName;
    bool AudioStreamCopy = false;
    bool VideoStreamCopy = false;
    bool SubtitleStreamCopy = false;
    int32_t VideoSyncMethod = -1; // automatic
    int32_t AudioSyncMethod = 0;
    float AudioDriftThreshold = 0.1f;
    bool CopyTs = false;
    bool CopyTb = false;
    bool OptShortest = false;
    int32_t VideoGlobalHeader = 0;
    std::string VStatsFileName; // empty: none
    TFilePtr VStatsFile;
    int32_t OptProgramID = 0;
    int32_t CopyInitialNonKeyFrames = 0;
    bool RateEmu = false;
    int32_t VideoChannel = 0;
    std::string VideoStandard;
    int32_t AudioVolume = 256; // unchanged
    bool ExitOnError = false;
    int32_t Verbosity = 1;
    int32_t ThreadCount = 0;   // as many as the libraries choose for this machine
    int64_t LimitFileSize = 0; // none
    bool ForceFps = false;
    std::string ForcedKeyFrames;
    float DtsDeltaThreshold = 10.0f;
    int32_t SwsFlags = SWS_BICUBIC;
    bool InputSync = false;
    bool VideoHookPresent = false; // a frame hook was added ("vhook")
};
