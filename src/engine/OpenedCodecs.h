#pragma once

// The codec contexts an engine's setup and loop opened, so that a run that ends in any way closes
// what is still open. The lists of every engine change under one process-wide lock.

#include "runtime/LibraryPtr.h"

#include <vector>

class TOpenedCodecs {
public:
    void Register(AVCodecContext* Ctx, bool Encoder);
    void Forget(AVCodecContext* Ctx, bool Encoder);
    // Closes every context still registered (the encoders first) and forgets them.
    void CloseAll();

private:
    std::vector<AVCodecContext*> FEncoders;
    std::vector<AVCodecContext*> FDecoders;
};
