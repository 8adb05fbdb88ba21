// The codec contexts an engine opened, closed at the end of its run.

#include "engine/OpenedCodecs.h"
#include "runtime/FFLoad.h"

#include <mutex>

namespace {
// The lock is a function-local static, so it is built on first use and shared by every
// TOpenedCodecs object in the process.
std::mutex& CodecListLock() {
    static std::mutex lock;
    return lock;
}
} // namespace

void TOpenedCodecs::Register(AVCodecContext* Ctx, bool Encoder) {
    std::lock_guard Guard(CodecListLock());
    (Encoder ? FEncoders : FDecoders).push_back(Ctx);
}

void TOpenedCodecs::Forget(AVCodecContext* Ctx, bool Encoder) {
    std::lock_guard Guard(CodecListLock());
    auto& list = Encoder ? FEncoders : FDecoders;
    // std::erase drops every copy of Ctx from the chosen list; a context that was never registered
    // leaves the list as it was.
    std::erase(list, Ctx);
}

void TOpenedCodecs::CloseAll() {
    std::lock_guard Guard(CodecListLock());
    for (AVCodecContext* ctx : FEncoders) {
        FF.avcodec_close(ctx);
    }
    FEncoders.clear();
    // Decoders are closed only after every encoder, and each list is emptied after its loop, so a
    // second CloseAll closes nothing twice.
    for (AVCodecContext* ctx : FDecoders)
        FF.avcodec_close(ctx);
    FDecoders.clear();
}
