#pragma once

// The events of an engine: the functions its callers assign to hear of hooks, progress and the end
// of a task. An entry counts as assigned when it holds a function; Sender is the engine.

#include "runtime/LibraryPtr.h"

#include <cstdint>
#include <functional>

class TBitmap;
class TCustomFFmpeg;

using TAudioHookEntry = std::function<void(TCustomFFmpeg* Sender, uint8_t* ASamples, int64_t APTS, int ASize,
                                           int ASampleRate, int AChannels, AVSampleFormat ASampleFormat)>;
using TBeforeFindStreamInfoEntry =
    std::function<void(TCustomFFmpeg* Sender, AVFormatContext* AFormatContext)>;
using TVideoHookEntry = std::function<void(TCustomFFmpeg* Sender, TBitmap* ABitmap, bool* AStopHook,
                                           bool* AUpdate, int64_t APTS, int32_t AFrameNumber)>;
using TPreviewBitmapEntry =
    std::function<void(TCustomFFmpeg* Sender, TBitmap* ABitmap, int64_t APTS, int32_t AFrameNumber)>;
using TProgressEntry = std::function<void(TCustomFFmpeg* Sender, int32_t AFileIndex, int32_t AFrameNumber,
                                          int32_t AFPS, float AQuality, float ABitRate, int64_t ACurrentSize,
                                          int64_t ACurrentDuration, int64_t ATotalDuration)>;
using TTerminateEntry = std::function<void(TCustomFFmpeg* Sender)>;
