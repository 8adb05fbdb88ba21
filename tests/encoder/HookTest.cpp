// The video hooks and preview bitmaps of a run on the sample DVD: what a handler draws reaches the
// encoded frames, StopHook ends the calls, a raising handler changes nothing and stays connected,
// and preview bitmaps reach the main thread. Outputs are lossless, so frames compare exactly.

#include "EncoderTestSupport.h"
#include "runtime/Threads.h"
#include "support/TestPaths.h"
#include "ui/BitmapImage.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <utility>

using namespace testsupport;

namespace {

// Paints the picture's top left 40x40 corner blue.
void PaintBlueCorner(TBitmap& Bitmap) {
    // The tests expect paint made through the QImage from ui::ImageOf to reach the encoder's
    // frame. The pixel (10,10) that the checks read lies inside this 40x40 square.
    QImage image = ui::ImageOf(Bitmap);
    QPainter(&image).fillRect(0, 0, 40, 40, Qt::blue);
}

// These must match the "176x144" FrameSize of Lossless(), because DecodeFrames cuts the raw output
// into frames of Width*Height*3 bytes and Pixel indexes rows by Width.
constexpr int Width = 176;
constexpr int Height = 144;

struct TRGB {
    int R, G, B;
};

// The decoded frames of a file as 24-bit RGB.
std::vector<std::vector<uint8_t>> DecodeFrames(const std::string& Path) {
    std::vector<std::vector<uint8_t>> frames;
    const std::string command =
        "ffmpeg -v error -nostdin -i '" + Path + "' -f rawvideo -pix_fmt rgb24 - 2>/dev/null";
    // ffmpeg writes every decoded frame as packed rgb24 to its standard output, and the code reads
    // that through the pipe. If popen fails, the result is an empty list rather than an error.
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return frames;
    // One frame is 176*144*3 = 76032 bytes. The loop stops at the first short read, so a trailing
    // partial frame is dropped, and a run that produced nothing gives zero frames.
    std::vector<uint8_t> frame(Width * Height * 3);
    while (std::fread(frame.data(), 1, frame.size(), pipe) == frame.size())
        frames.push_back(frame);
    pclose(pipe);
    return frames;
}

TRGB Pixel(const std::vector<uint8_t>& Frame, int X, int Y) {
    // Each row holds Width pixels of three bytes in R, G, B order. For example, (150,120) starts
    // at byte (120*176+150)*3 = 63810.
    const uint8_t* p = Frame.data() + (Y * Width + X) * 3;
    return {p[0], p[1], p[2]};
}

// A colour counts only when one channel is strong and the other two are weak. These margins absorb
// the rounding from converting a painted RGB picture to the codec's format and back.
bool IsBlue(TRGB C) {
    return C.B > 200 && C.R < 70 && C.G < 70;
}
bool IsGreen(TRGB C) {
    return C.G > 200 && C.R < 70 && C.B < 70;
}

class EncoderHooks : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PrepareSampleDVDTest(); }

    // ffv1 is lossless, and with audio off and a fixed size, the decoded frames can be compared
    // exactly with the reference and read at fixed offsets.
    static TOutputOptions Lossless() {
        TOutputOptions o;
        o.VideoCodec = "ffv1";
        o.DisableAudio = true;
        o.FrameSize = "176x144";
        return o;
    }

    // Converts title 4 in a worker thread and waits for the run's final end event.
    void Convert(TFFEncoder& Encoder, const std::string& Name, const TOutputOptions& Options) {
        // The terminate callback writes ended on the encoder's side while the wait loop reads it,
        // so both sides take the mutex.
        bool ended = false;
        std::mutex lock;
        Encoder.SetOnTerminate([&](TCustomEncoder*, const TTerminateInfo& Info) {
            // An event with a non-negative TaskIndex reports one task ending and must carry no
            // exception. Only the event with a negative index marks the end of the whole run.
            if (Info.TaskIndex >= 0) {
                EXPECT_FALSE(Info.Exception) << Info.ExceptionMsg;
                return;
            }
            std::lock_guard guard(lock);
            ended = true;
        });
        // The single task must get index 0, which SetOutputFile and StartTask below rely on.
        ASSERT_EQ(Encoder.AddTask(TitleAddress(SampleTitle(4))), 0) << Encoder.LastErrorMessage();
        // Options is const, while SetOutputFile takes the address of a modifiable record, so a
        // local copy is passed and the caller's record stays as it was.
        TOutputOptions o = Options;
        ASSERT_TRUE(Encoder.SetOutputFile(0, FOut.File(Name), &o)) << Encoder.LastErrorMessage();
        Encoder.StartTask(1);
        ASSERT_TRUE(WaitServing([&] {
            std::lock_guard guard(lock);
            return ended;
        }));
        // The handler captures ended and lock by reference, so it is cleared before these locals
        // go out of scope.
        Encoder.SetOnTerminate(nullptr);
    }

    const std::vector<std::vector<uint8_t>>& Reference() {
        // A function static holds the reference frames, so the unhooked conversion runs once per
        // test program and later tests reuse it. If decoding yielded no frames, the next call
        // converts again.
        static std::vector<std::vector<uint8_t>> frames;
        if (frames.empty()) {
            TFFEncoder encoder;
            Convert(encoder, "reference.mkv", Lossless());
            frames = DecodeFrames(FOut.File("reference.mkv"));
        }
        return frames;
    }

    ScratchDir FOut;
};

} // namespace

TEST_F(EncoderHooks, WhatTheHandlersDrawReachesTheFramesUntilTheyStop) {
    const auto& reference = Reference();
    // The reference must have every frame of the title, and neither test pixel may already have
    // the colour a hook paints; otherwise the colour checks below would prove nothing.
    ASSERT_EQ(static_cast<int>(reference.size()), SampleTitle(4).Frames);
    ASSERT_FALSE(IsBlue(Pixel(reference[0], 10, 10)));
    ASSERT_FALSE(IsGreen(Pixel(reference[0], 150, 120)));

    TFFEncoder encoder;
    std::vector<THookInfo> inputCalls, outputCalls;
    std::set<std::thread::id> threads;
    // The input hook paints the bottom right quarter of the decoded picture green on every frame.
    encoder.SetOnVideoInputHook([&](TCustomEncoder*, PHookInfo Info) {
        // The info is copied on each call so that its fields can be checked after the run.
        inputCalls.push_back(*Info);
        // Both hooks record their thread. The test expects a single thread for both of them, and
        // one that is not the test's own.
        threads.insert(std::this_thread::get_id());
        QImage image = ui::ImageOf(*Info->Bitmap);
        QPainter painter(&image);
        const QSize size = image.size();
        painter.fillRect(size.width() / 2, size.height() / 2, size.width() / 2, size.height() / 2, Qt::green);
    });
    // The output hook paints the top left corner of the encoded picture blue, and stops after ten.
    encoder.SetOnVideoOutputHook([&](TCustomEncoder*, PHookInfo Info) {
        outputCalls.push_back(*Info);
        threads.insert(std::this_thread::get_id());
        PaintBlueCorner(*Info->Bitmap);
        // Setting StopHook on the tenth call ends further output-hook calls, so only frames 1 to
        // 10 get the blue corner.
        if (outputCalls.size() == 10) Info->StopHook = true;
    });
    TOutputOptions o = Lossless();
    o.VideoInputHook = true;
    o.VideoOutputHook = true;
    Convert(encoder, "hooked.mkv", o);

    const int frames = SampleTitle(4).Frames;
    // The input hook never sets StopHook, so it must see every frame of the title.
    ASSERT_EQ(static_cast<int>(inputCalls.size()), frames);
    ASSERT_EQ(outputCalls.size(), 10u);
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
    for (int i = 0; i < frames; ++i) {
        // Frame numbers start at 1 while vector indices start at 0, and every call belongs to task
        // 0 with Update set.
        EXPECT_EQ(inputCalls[i].FrameNumber, i + 1);
        EXPECT_EQ(inputCalls[i].TaskIndex, 0);
        EXPECT_TRUE(inputCalls[i].Update);
        EXPECT_FALSE(inputCalls[i].StopHook);
        if (i > 0) {
            EXPECT_GT(inputCalls[i].PTS, inputCalls[i - 1].PTS);
        }
    }
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(outputCalls[i].FrameNumber, i + 1);
        // Output PTS start at 0 and grow by 40000 per frame, within a tolerance of 1.
        EXPECT_NEAR(outputCalls[i].PTS, i * 40000, 1);
    }

    const auto hooked = DecodeFrames(FOut.File("hooked.mkv"));
    ASSERT_EQ(hooked.size(), reference.size());
    for (int i = 0; i < frames; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(IsGreen(Pixel(hooked[i], 150, 120)));
        // Blue shows exactly on indices 0 to 9, the frames on which the output hook ran before it
        // stopped.
        EXPECT_EQ(IsBlue(Pixel(hooked[i], 10, 10)), i < 10);
        // Away from both paintings the frames are the reference's, but for the rounding of a picture
        // that went to RGB and back.
        const TRGB a = Pixel(hooked[i], 120, 20), b = Pixel(reference[i], 120, 20);
        // 16 per channel is the allowed rounding at a pixel neither hook painted.
        EXPECT_NEAR(a.R, b.R, 16);
        EXPECT_NEAR(a.G, b.G, 16);
        EXPECT_NEAR(a.B, b.B, 16);
    }
}

TEST_F(EncoderHooks, AHandlerThatRaisesOrKeepsItsBitmapLeavesTheFrameAsItWas) {
    const auto& reference = Reference();
    // The log is cleared so that the message checked below can only come from this run.
    TEncoderLog::Instance().Clear();
    TFFEncoder encoder;
    int calls = 0;
    encoder.SetOnVideoOutputHook([&](TCustomEncoder*, PHookInfo Info) {
        ++calls;
        PaintBlueCorner(*Info->Bitmap);
        // The throw on frame 3 and the Update flag cleared on frame 4 should leave indices 2 and 3
        // unpainted, even though both calls painted first.
        if (Info->FrameNumber == 3) throw std::runtime_error("cannot draw");
        if (Info->FrameNumber == 4) Info->Update = false;
    });
    TOutputOptions o = Lossless();
    o.VideoOutputHook = true;
    Convert(encoder, "raising.mkv", o);
    // A call that throws does not disconnect the handler, so it is still called once per frame.
    EXPECT_EQ(calls, SampleTitle(4).Frames); // the hook stays connected
    // The exception's text reaches the log at error level after this fixed prefix.
    EXPECT_TRUE(TEncoderLog::Instance().Contains(llError, "Error occurs VideoHook event: cannot draw"));
    const auto frames = DecodeFrames(FOut.File("raising.mkv"));
    ASSERT_EQ(frames.size(), reference.size());
    // Of the first six frames, only indices 2 and 3 lack the blue corner.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(IsBlue(Pixel(frames[i], 10, 10)), i != 2 && i != 3) << i;
    // Both must equal the reference byte for byte, so any paint made before the throw, or with
    // Update cleared, is discarded whole.
    EXPECT_EQ(frames[2], reference[2]);
    EXPECT_EQ(frames[3], reference[3]);
}

TEST_F(EncoderHooks, PreviewBitmapsReachTheMainThreadAtTheHookDepth) {
    TFFEncoder encoder;
    encoder.SetPreviewBitmap(true);
    std::vector<TPreviewInfo> previews;
    std::vector<bool> inMain, blue;
    std::vector<QImage::Format> formats;
    std::vector<QSize> sizes;
    encoder.SetOnPreviewBitmap([&](TCustomEncoder*, const TPreviewInfo& Info) {
        previews.push_back(Info);
        // The thread, format, size and corner colour are taken inside the handler, and only these
        // values are kept for checks after the run.
        inMain.push_back(IsMainThread());
        const QImage image = ui::ImageOf(std::as_const(*Info.Bitmap));
        formats.push_back(image.format());
        sizes.push_back(image.size());
        const QColor c = image.pixelColor(10, 10);
        blue.push_back(IsBlue({c.red(), c.green(), c.blue()}));
    });
    encoder.SetOnVideoOutputHook([&](TCustomEncoder*, PHookInfo Info) { PaintBlueCorner(*Info->Bitmap); });
    TOutputOptions o = Lossless();
    o.VideoOutputHook = true;
    // With 32 bits per pixel, every preview is expected as QImage::Format_RGB32 at the full
    // 176x144.
    o.HookBitsPerPixel = 32;
    Convert(encoder, "previewed.mkv", o);
    ASSERT_FALSE(previews.empty());
    // Previews may skip frames, so the test checks only an upper bound, a first preview at frame 1
    // and strictly rising frame numbers.
    EXPECT_LE(static_cast<int>(previews.size()), SampleTitle(4).Frames);
    EXPECT_EQ(previews[0].FrameNumber, 1);
    for (size_t i = 0; i < previews.size(); ++i) {
        EXPECT_TRUE(inMain[i]);
        EXPECT_EQ(formats[i], QImage::Format_RGB32);
        EXPECT_EQ(sizes[i], QSize(Width, Height));
        EXPECT_TRUE(blue[i]); // the output hook's bitmap is the preview's
        EXPECT_EQ(previews[i].TaskIndex, 0);
        if (i > 0) {
            EXPECT_GT(previews[i].FrameNumber, previews[i - 1].FrameNumber);
        }
    }
}
