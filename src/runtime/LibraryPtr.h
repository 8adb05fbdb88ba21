#pragma once

// Owning holders for the media-library objects that every module keeps, each released with the
// library's own free function through the entry-point table. Use these instead of local deleters.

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

struct TPacketDeleter {
    void operator()(AVPacket* packet) const { FF.av_packet_free(&packet); }
};
using TPacketPtr = std::unique_ptr<AVPacket, TPacketDeleter>;

struct TParserDeleter {
    void operator()(AVCodecParserContext* parser) const { FF.av_parser_close(parser); }
};
using TParserPtr = std::unique_ptr<AVCodecParserContext, TParserDeleter>;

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

// A list of open filter ends of a graph being built (the whole list is freed).
struct TFilterInOutDeleter {
    void operator()(AVFilterInOut* list) const { FF.avfilter_inout_free(&list); }
};
using TFilterInOutPtr = std::unique_ptr<AVFilterInOut, TFilterInOutDeleter>;

struct TDictionaryDeleter {
    void operator()(AVDictionary* dict) const { FF.av_dict_free(&dict); }
};
using TDictionaryPtr = std::unique_ptr<AVDictionary, TDictionaryDeleter>;

// A dictionary for calls that take AVDictionary** and may replace it (options in, options left out).
struct TDictionaryHolder {
    AVDictionary* Dict = nullptr;
    TDictionaryHolder() = default;
    TDictionaryHolder(const TDictionaryHolder&) = delete;
    TDictionaryHolder& operator=(const TDictionaryHolder&) = delete;
    ~TDictionaryHolder() { FF.av_dict_free(&Dict); }
};

// A decoded subtitle; its rectangles are freed with it.
struct TSubtitleHolder {
    AVSubtitle Sub{};
    TSubtitleHolder() = default;
    TSubtitleHolder(const TSubtitleHolder&) = delete;
    TSubtitleHolder& operator=(const TSubtitleHolder&) = delete;
    ~TSubtitleHolder() { FF.avsubtitle_free(&Sub); }
};

// A buffer from av_malloc.
struct TAVFreeDeleter {
    void operator()(void* p) const { FF.av_free(p); }
};
template <typename T> using TAVBuffer = std::unique_ptr<T, TAVFreeDeleter>;

// A file of the C library.
struct TFileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using TFilePtr = std::unique_ptr<std::FILE, TFileCloser>;
