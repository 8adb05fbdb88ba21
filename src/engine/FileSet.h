#pragma once

// The files of one engine: a fixed number of input and output slots, each a record of what belongs to
// that file (its context, its timestamp offset and scales, its output stream records), filled in
// opening order, and the codecs named for the streams as they were opened.

#include "engine/StreamRecords.h"
#include "runtime/URLSchemes.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One input file.
struct TInputFile {
    TInputContext Context;
    // Added to every time read from the file (microseconds); a join moves it past the inputs before.
    int64_t TsOffset = 0;
    // Per stream: the factor its timestamps are scaled by ("itsscale", given before the file opens).
    std::vector<double> TsScale;
};

// One output file; the outputs of a join share the first one's context.
struct TOutputFile {
    std::shared_ptr<AVFormatContext> Context;
    std::vector<std::unique_ptr<TOutputStream>> Streams; // in creation order
};

class TFileSet {
public:
    explicit TFileSet(int32_t MaxFiles) : FMaxFiles(MaxFiles), Inputs(MaxFiles), Outputs(MaxFiles) {}
    TFileSet(const TFileSet&) = delete;
    TFileSet& operator=(const TFileSet&) = delete;

    // Fill the next slot; raise FFmpegException when every slot is taken.
    void AppendInput(TInputContext Ctx);
    void AppendOutput(TOutputContext Ctx);
    // Closes every file: the outputs' byte streams (a join's once), the output stream records and the
    // inputs. An output file that stayed empty is deleted, and with RemoveOutputs every one. The
    // inputs' timestamp offsets stay as they were.
    void Close(bool JoinMode, bool RemoveOutputs);

private:
    const int32_t FMaxFiles;

public:
    std::vector<TInputFile> Inputs;
    // Read by other threads (a task's owner asks how many inputs it has while the run ends).
    std::atomic<int32_t> InputCount{0};
    std::vector<TOutputFile> Outputs;
    std::atomic<int32_t> OutputCount{0};
    // The decoder named for each input stream in opening order (null: the stream's own).
    std::vector<const AVCodec*> InputCodecs;
    // The encoder chosen for each created output stream in creation order (null for a stream copy).
    std::vector<const AVCodec*> OutputCodecs;
};
