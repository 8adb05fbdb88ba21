#pragma once

// The option records of the encoder's inputs and outputs and the records of its events.
//
// Times are microseconds; AV_NOPTS_VALUE (INT64_MIN) means "not set". Integer option fields keep the
// engine's own default at -1 (strings: empty). Names are UTF-8.

#include "runtime/URLSchemes.h"

#include <cstdint>
#include <string>
#include <vector>

class TBitmap;

// AV_NOPTS_VALUE of the media libraries, without their headers.
inline constexpr int64_t NoPTSValue = INT64_MIN;

// The metadata of an output.
struct TStreamInfo {
    // A date-time in days from 1899-12-30: negative = not set, 0 = the current time, positive = that
    // date and time (local time).
    double TimeStamp = -1.0;
    int32_t Year = -1;  // "year" when > 0
    int32_t Track = -1; // "track" when > 0
    std::string Title;  // "title" when not empty, and so on
    std::string Author;
    std::string Copyright;
    std::string Comment;
    std::string Album;
    std::string Genre;
};

// The options of one input.
struct TInputOptions {
    std::string FileName;           // set to the passed name when empty
    std::string ForceFormat;        // container format to force; empty: probe
    int64_t StartTime = NoPTSValue; // position to start reading at
    int32_t ProgramID = -1;         // program to select; negative: not set
    std::string ExtOptions;         // option text applied before the input is opened
};

// The options of one output.
struct TOutputOptions {
    std::string FileName; // set to the passed name when empty
    std::string ForceFormat;
    int32_t PacketSize = -1;  // "packetsize" when > 0
    int32_t MuxRate = -1;     // "muxrate" when > 0
    float MuxDelay = -1.0f;   // seconds, when > 0
    float MuxPreload = -1.0f; // seconds, when > 0

    std::string AudioCodec; // encoder name or "copy"
    std::string AudioPreset;
    bool DisableAudio = false;
    int32_t AudioVolume = -1;           // 256 = unchanged; when >= 0
    int32_t AudioChannels = -1;         // when > 0
    int32_t AudioSampleRate = -1;       // when > 0
    int32_t AudioBitrate = -1;          // "ab" when > 0 and no target
    int32_t AudioBitrateTolerance = -1; // "abt" when > 0
    std::string AudioLanguage;          // always applied
    int32_t AudioSync = 0;              // always applied
    std::string AudioTag;               // "atag"

    std::string VideoCodec; // encoder name or "copy"
    std::string VideoPreset;
    bool DisableVideo = false;
    std::string FrameRate;              // "30", "30000/1001"
    std::string FrameSize;              // "640x480"
    std::string AspectRatio;            // "16:9"
    int32_t GOPSize = -1;               // "g" when > 0
    int32_t VideoBitrate = -1;          // "vb" when > 0 and no target
    int32_t VideoMaxRate = -1;          // "maxrate" when > 0
    int32_t VideoMinRate = -1;          // "minrate" when > 0
    int32_t VideoBitrateTolerance = -1; // "bt" when > 0
    int32_t VideoBufSize = -1;          // "bufsize" when > 0
    int32_t VideoSync = -1;             // always applied; -1 automatic
    std::string VideoTag;               // "vtag"
    std::string VideoFilters;
    std::string VideoLanguage; // always applied

    std::string SubtitleCodec; // encoder name or "copy"
    std::string SubtitlePreset;
    bool DisableSubtitle = false;
    std::string SubtitleLanguage; // always applied

    bool InputSync = false;      // always applied
    bool CopyTimestamps = false; // applied when true
    int64_t StartTime = NoPTSValue;
    int64_t RecordingTime = NoPTSValue; // also the task's total duration for progress
    TStreamInfo StreamInfo;
    int32_t TargetType = 0;      // 0 none, 1 "vcd", 2 "svcd", 3 "dvd"
    int32_t NormType = 0;        // 0 "auto", 1 "pal", 2 "ntsc"; others "auto"
    int32_t DefaultNormType = 1; // when "auto" cannot decide: 1 "pal", others "ntsc"
    bool AudioHook = false;
    bool VideoInputHook = false;
    bool VideoOutputHook = false;
    int32_t HookBitsPerPixel = 24; // 8, 15, 16, 24 or 32
    bool Join = false;             // concatenate the task's inputs into this output
    std::string ExtOptions;        // option text
};

// Restore a record to its reset values.
void ResetInputOptions(TInputOptions& Options);
void ResetOutputOptions(TOutputOptions& Options);

// --- event records: owned by the encoder, reused for every event of a kind, valid during the call ---

struct TProgressInfo {
    int32_t TaskIndex = 0;
    int32_t FileIndex = 0;   // the input being read; -1 in the final report
    int32_t FrameNumber = 0; // frames written on the first video output stream
    int32_t FPS = 0;
    float Quality = -1.0f;
    float BitRate = 0; // kbit/s
    int64_t CurrentSize = 0;
    int64_t CurrentDuration = 0;
    int64_t TotalDuration = 0;
};
using PProgressInfo = TProgressInfo*;

struct TTerminateInfo {
    int32_t TaskIndex = 0; // -1 for the final event
    bool Finished = false; // ran to its end without a stop request
    bool Exception = false;
    std::string ExceptionMsg;
    // The stretches of the task's inputs that could not be read and were skipped.
    std::vector<TReadGap> ReadGaps;
};

struct TPreviewInfo {
    int32_t TaskIndex = 0;
    TBitmap* Bitmap = nullptr; // owned by the engine
    int32_t FrameNumber = 0;   // counted from 1
    int64_t PTS = 0;
};

struct THookInfo {
    int32_t TaskIndex = 0;
    TBitmap* Bitmap = nullptr; // owned by the engine
    int32_t FrameNumber = 0;
    int64_t PTS = 0;
    bool Update = true;    // write the handler's bitmap back into the frame
    bool StopHook = false; // set by the handler: no further calls for this task
};
using PHookInfo = THookInfo*;
