/*
 * Defines a unique_ptr type for each media-library object the engine holds, each with a deleter
 * that calls the library's own release function through the FF entry-point table. One more type
 * frees av_malloc buffers and another closes C files. Deleters whose free function takes a pointer
 * to the pointer pass the address of their parameter copy, so the smart pointer itself is reset by
 * unique_ptr as usual.
 */
#pragma once

// Owning pointers for the media-library objects the engine keeps, each released with the library's
// own free function through the entry-point table.

#include "runtime/FFLoad.h"

#include <cstdio>
#include <memory>

struct TCodecContextDeleter {
    void operator()(AVCodecContext* ctx) const { FF.avcodec_free_context(&ctx); }
};
using TCodecContextPtr = std::unique_ptr<AVCodecContext, TCodecContextDeleter>;

struct TFormatContextDeleter {
    void operator()(AVFormatContext* ctx) const { FF.avformat_free_context(ctx); }
};
using TFormatContextPtr = std::unique_ptr<AVFormatContext, TFormatContextDeleter>;

struct TSwsContextDeleter {
    void operator()(SwsContext* ctx) const { FF.sws_freeContext(ctx); }
};
using TSwsContextPtr = std::unique_ptr<SwsContext, TSwsContextDeleter>;

struct TSwrContextDeleter {
    void operator()(SwrContext* ctx) const { FF.swr_free(&ctx); }
};
using TSwrContextPtr = std::unique_ptr<SwrContext, TSwrContextDeleter>;

struct TFrameDeleter {
    void operator()(AVFrame* frame) const { FF.av_frame_free(&frame); }
};
using TFramePtr = std::unique_ptr<AVFrame, TFrameDeleter>;

struct TAudioFifoDeleter {
    void operator()(AVAudioFifo* fifo) const { FF.av_audio_fifo_free(fifo); }
};
using TAudioFifoPtr = std::unique_ptr<AVAudioFifo, TAudioFifoDeleter>;

struct TBSFContextDeleter {
    void operator()(AVBSFContext* ctx) const { FF.av_bsf_free(&ctx); }
};
using TBSFContextPtr = std::unique_ptr<AVBSFContext, TBSFContextDeleter>;

struct TFilterGraphDeleter {
    void operator()(AVFilterGraph* graph) const { FF.avfilter_graph_free(&graph); }
};
using TFilterGraphPtr = std::unique_ptr<AVFilterGraph, TFilterGraphDeleter>;

struct TDictionaryDeleter {
    void operator()(AVDictionary* dict) const { FF.av_dict_free(&dict); }
};
using TDictionaryPtr = std::unique_ptr<AVDictionary, TDictionaryDeleter>;

// A buffer from av_malloc.
struct TAVFreeDeleter {
    void operator()(void* p) const { FF.av_free(p); }
};
// With this alias a typed buffer such as TAVBuffer<uint8_t> is released with av_free.
template <typename T> using TAVBuffer = std::unique_ptr<T, TAVFreeDeleter>;

// A file of the C library.
struct TFileCloser {
    // unique_ptr calls its deleter only for a non-null pointer, so fclose is never given null.
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using TFilePtr = std::unique_ptr<std::FILE, TFileCloser>;
