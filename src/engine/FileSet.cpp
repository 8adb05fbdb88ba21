// The engine's input and output files: filling their slots and closing them.

#include "engine/FileSet.h"
#include "engine/FFmpegException.h"
#include "runtime/UnicodeProtocol.h"

#include <filesystem>
#include <system_error>

void TFileSet::AppendInput(TInputContext Ctx) {
    if (InputCount >= FMaxFiles)
        throw FFmpegException("max input files " + std::to_string(FMaxFiles) + " reached");
    Inputs[InputCount++].Context = std::move(Ctx);
}

void TFileSet::AppendOutput(TOutputContext Ctx) {
    if (OutputCount >= FMaxFiles)
        throw FFmpegException("max output files " + std::to_string(FMaxFiles) + " reached");
    Outputs[OutputCount++].Context = std::shared_ptr<AVFormatContext>(Ctx.release(), TOutputCloser());
}

void TFileSet::Close(bool JoinMode, bool RemoveOutputs) {
    // Output files: close the byte stream, free the context, delete a file that stayed empty.
    std::vector<std::string> written;
    for (int i = 0; i < OutputCount; ++i) {
        std::shared_ptr<AVFormatContext> ctx = std::move(Outputs[i].Context);
        if (!ctx || (JoinMode && i > 0)) continue; // a joined output shares the first slot's context
        const bool writesFile = ctx->oformat && !(ctx->oformat->flags & AVFMT_NOFILE);
        if (writesFile && ctx->url) written.push_back(URLToFileName(ctx->url));
        CloseOutput(ctx.get());
    }
    for (TOutputFile& output : Outputs)
        output.Context.reset();
    for (const std::string& name : written) {
        std::error_code error;
        if (std::filesystem::is_regular_file(name, error) &&
            (RemoveOutputs || std::filesystem::file_size(name, error) == 0))
            std::filesystem::remove(name, error);
    }
    // The output stream records.
    for (TOutputFile& output : Outputs)
        output.Streams.clear();
    OutputCount = 0;
    // Input files and their timestamp scales.
    for (TInputFile& input : Inputs) {
        input.Context.reset();
        input.TsScale.clear();
    }
    InputCount = 0;
}
