/*
 * Support code for the engine tests. A single log capture, built on first use, takes every line
 * the application logger delivers and stores it under a mutex, so tests can query it from any
 * thread. PrepareEngineTest and TSampleDVDTest::SetUp load their libraries and clear the capture
 * before a test reads it. Other helpers make a sample clip once per process, open inputs and
 * outputs through the runtime, and report how libx264 reads the engine's options. TWatchdog runs a
 * thread that ends the process when a scope runs too long.
 */
#include "EngineTestSupport.h"

#include "dvd/DVDPlugIn.h"
#include "runtime/FFLoad.h"
#include "support/MediaLibs.h"
#include "support/TestPaths.h"

#include <QDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

TLogCapture& TLogCapture::Instance() {
    // A function-local static, so the constructor and its OnLog hook run only once per process, on
    // the first call.
    static TLogCapture capture;
    return capture;
}

TLogCapture::TLogCapture() {
    FLogger.SetTriggerEventInMainThread(false);
    FLogger.SetLogLevel(llDebug);
    // Events are not moved to the main thread, so this handler runs on whichever thread logs; that
    // is why every access to FLines takes FLock.
    FLogger.SetOnLog([this](const void* sender, uint32_t, TLogLevel level, const std::string& text) {
        std::lock_guard guard(FLock);
        FLines.push_back({sender, level, text});
    });
}

void TLogCapture::Clear() {
    std::lock_guard guard(FLock);
    FLines.clear();
}

std::vector<TLogLine> TLogCapture::Lines() const {
    std::lock_guard guard(FLock);
    // Returns a copy, so callers can walk the lines without holding the lock.
    return FLines;
}

bool TLogCapture::Contains(TLogLevel Level, const std::string& Text) const {
    std::lock_guard guard(FLock);
    for (const TLogLine& line : FLines)
        if (line.Level == Level && line.Text == Text) return true;
    return false;
}

int TLogCapture::Count(const std::string& Text) const {
    std::lock_guard guard(FLock);
    int n = 0;
    for (const TLogLine& line : FLines)
        n += line.Text == Text;
    return n;
}

void PrepareEngineTest() {
    ASSERT_NO_FATAL_FAILURE(testsupport::LoadMedia());
    TLogCapture& capture = TLogCapture::Instance();
    capture.Logger().SetLogLevel(llDebug);
    capture.Logger().SetTriggerEventInMainThread(false);
    // The library's own lines (av_log) are not what these tests look at.
    FF.av_log_set_level(AV_LOG_ERROR);
    capture.Clear();
}

std::string SampleClip25() {
    // The lambda runs once, so ffmpeg is called only on the first call. The folder name includes
    // the process id, so test programs running side by side do not share the file.
    static const std::string path = [] {
        const std::string folder =
            QDir::tempPath().toStdString() + "/dvdripper-engine-media-" + std::to_string(::getpid()) + "/";
        QDir().mkpath(QString::fromStdString(folder));
        const std::string file = folder + "clip25.mkv";
        testsupport::RunFFmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-f", "lavfi", "-i",
                                "sine=frequency=440:sample_rate=48000", "-t", "2", "-c:v", "mpeg4", "-c:a",
                                "mp2", file});
        return file;
    }();
    return path;
}

TInputContext OpenTestInput(const std::string& Path) {
    TInputContext ctx;
    const int ret = OpenInput(ctx, Path);
    EXPECT_EQ(ret, 0) << "cannot open " << Path;
    // When opening fails, probing is skipped and the context is still returned.
    if (ret == 0) {
        EXPECT_GE(FindStreamInfo(ctx.get()), 0);
    }
    return ctx;
}

TOutputContext OpenTestOutput(const std::string& Path) {
    AVFormatContext* oc = nullptr;
    EXPECT_GE(FF.avformat_alloc_output_context2(&oc, nullptr, nullptr, Path.c_str()), 0);
    TOutputContext ctx(oc);
    // When allocation fails, oc stays null and an empty context is returned without opening a
    // file.
    if (oc) {
        EXPECT_EQ(OpenOutput(oc, Path), 0);
    }
    return ctx;
}

TX264View EncodeWithLibx264(TCustomFFmpeg& Engine) {
    TX264View view;
    const AVCodec* codec = FF.avcodec_find_encoder_by_name("libx264");
    EXPECT_NE(codec, nullptr);
    if (!codec) return view;
    TCodecContextPtr ctx(FF.avcodec_alloc_context3(codec));
    ctx->width = 64;
    ctx->height = 64;
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->time_base = {1, 25};
    Engine.Options().ApplyContextOptions(ctx.get(), Engine.GenericOptions().CodecContext(AVMEDIA_TYPE_VIDEO),
                                         AV_OPT_FLAG_ENCODING_PARAM | AV_OPT_FLAG_VIDEO_PARAM, codec);
    const int opened = FF.avcodec_open2(ctx.get(), codec, nullptr);
    EXPECT_EQ(opened, 0) << "libx264 does not open with these options";
    if (opened < 0) return view;
    TFramePtr frame(FF.av_frame_alloc());
    frame->width = 64;
    frame->height = 64;
    frame->format = AV_PIX_FMT_YUV420P;
    FF.av_frame_get_buffer(frame.get(), 0);
    for (int plane = 0; plane < 3; ++plane)
        std::memset(frame->data[plane], 100 + plane * 20, frame->linesize[plane] * (plane ? 32 : 64));
    frame->pts = 0;
    FF.avcodec_send_frame(ctx.get(), frame.get());
    // The null frame flushes the encoder, so the loop below drains every pending packet.
    FF.avcodec_send_frame(ctx.get(), nullptr);
    AVPacket* packet = FF.av_packet_alloc();
    std::string stream;
    while (FF.avcodec_receive_packet(ctx.get(), packet) == 0) {
        stream.append(reinterpret_cast<const char*>(packet->data), packet->size);
        FF.av_packet_unref(packet);
    }
    FF.av_packet_free(&packet);
    // The sequence parameter set: 00 00 01, NAL type 7, profile, constraints, level.
    for (size_t i = 0; i + 6 < stream.size(); ++i)
        if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1 && (stream[i + 3] & 0x1f) == 7) {
            // The guard i + 6 < size keeps this read in range. For example, a start code at offset
            // 10 puts level_idc at offset 16.
            view.LevelIdc = static_cast<unsigned char>(stream[i + 6]);
            break;
        }
    const size_t at = stream.find("options: ");
    EXPECT_NE(at, std::string::npos) << "no x264 option string in the stream";
    if (at == std::string::npos) return view;
    // Skips the 9 characters of "options: ". c_str ends the copy at the first NUL byte after the
    // string.
    view.Raw = std::string(stream.c_str() + at + 9);
    std::istringstream words(view.Raw);
    std::string word;
    while (words >> word)
        if (const size_t eq = word.find('='); eq != std::string::npos)
            view.Options[word.substr(0, eq)] = word.substr(eq + 1);
    return view;
}

TWatchdog::TWatchdog(std::chrono::seconds Limit, std::string What) : FWhat(std::move(What)) {
    FThread = std::thread([this, Limit] {
        std::unique_lock guard(FLock);
        // The wait returns false only when the limit passes with FFinished still false. _Exit then
        // ends the process without running destructors, so a hung test cannot block it.
        if (!FDone.wait_for(guard, Limit, [this] { return FFinished; })) {
            std::fprintf(stderr, "FAILED: %s did not finish within %lld s\n", FWhat.c_str(),
                         static_cast<long long>(Limit.count()));
            std::fflush(stderr);
            std::_Exit(1);
        }
    });
}

TWatchdog::~TWatchdog() {
    {
        std::lock_guard guard(FLock);
        // Setting the flag under the lock means the watchdog's predicate cannot miss it between
        // its check and its wait.
        FFinished = true;
    }
    FDone.notify_all();
    // The thread captures this, so it must be joined before the members are destroyed.
    FThread.join();
}

void TSampleDVDTest::SetUp() {
    // Each test starts with an empty capture, so it sees only its own lines.
    ASSERT_TRUE(LoadDVDPlugIn(testsupport::AppDir() + "lib", "")) << DVDPlugInLastError();
    TLogCapture::Instance().Clear();
}
