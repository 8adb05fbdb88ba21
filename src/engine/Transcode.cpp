// The transcode step of a run. The stream tables, the loop and the audio, video and subtitle paths
// plug in here: setup builds the tables, the loop calls PassPauseGate() once per packet, tests
// StopRequested() and ends with the trailers, the final report and Finished.

#include "engine/FFmpeg.h"

#include <chrono>

void TCustomFFmpeg::Transcode() {
    // The stream tables and the loop arrive in later steps of this engine; until then a run has no
    // stream to map and ends at once, as a run whose inputs are exhausted does.
    FTimerStart = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
}
