// Frame hooks and the preview window in runs of the encoder on the sample DVD: the "vhook" option
// text, a watermark that changes exactly the area it covers in the encoded frames, and the preview
// window switched off and on, closed by the user and stopped with the run.

#include "EncoderTestSupport.h"
#include "app/Previewer.h"
#include "engine/FrameHook.h"
#include "runtime/Threads.h"
#include "support/MediaLibs.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <fstream>
#include <iterator>

using namespace testsupport;

namespace {

// The preview window the window application gives its encoder.
std::unique_ptr<TPreviewWindow> DesktopPreviewWindow() {
    // Each call makes a new window, so the encoder can open a fresh one after the last was closed.
    return std::make_unique<TPreviewer>();
}

std::string ShippedHook(const std::string& Name) {
    // Shipped hooks lie in hooks/ under the application folder.
    return AppDir() + "hooks/lib" + Name + ".so";
}
std::string SlowHook() {
    // Every picture takes 20 ms in this hook: a run of a title lasts long enough to act on.
    return BuildDir() + "tests/hooks/libtesthook_recording.so|sleep=20";
}

// The preview windows on the screen.
std::vector<QWidget*> PreviewWindows() {
    std::vector<QWidget*> windows;
    // A preview window is taken to be a visible top-level tool window that stays on top. The mask
    // compares only the window-type bits.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && (widget->windowFlags() & Qt::WindowType_Mask) == Qt::Tool &&
            (widget->windowFlags() & Qt::WindowStaysOnTopHint))
            windows.push_back(widget);
    return windows;
}

// The pictures of a video file as planar 4:2:0 frames.
std::vector<std::vector<uint8_t>> DecodedFrames(const std::string& File, const std::string& Raw,
                                                size_t FrameBytes) {
    // ffmpeg decodes the whole file to raw planar 4:2:0 in Raw, overwriting any earlier file.
    EXPECT_EQ(RunTool("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-i", File, "-f", "rawvideo",
                                 "-pix_fmt", "yuv420p", Raw}),
              0);
    std::ifstream in(Raw, std::ios::binary);
    // The extra parentheses keep this a variable holding every byte of the file, not a function
    // declaration.
    const std::vector<uint8_t> all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::vector<uint8_t>> frames;
    // The bytes are cut into whole frames, and any partial tail is dropped. At 176 x 144 each
    // frame takes 25344 + 2 * 6336 = 38016 bytes.
    for (size_t at = 0; at + FrameBytes <= all.size(); at += FrameBytes)
        frames.emplace_back(all.begin() + at, all.begin() + at + FrameBytes);
    return frames;
}

class HookRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PrepareSampleDVDTest(); }

    // Small test outputs: mpeg4 video only at 176 x 144. ExtOptions carries the "vhook=..." text.
    static TOutputOptions SmallAvi(const std::string& ExtOptions = "") {
        TOutputOptions o;
        o.VideoCodec = "mpeg4";
        o.DisableAudio = true;
        o.FrameSize = "176x144";
        o.ExtOptions = ExtOptions;
        return o;
    }

    int AddTitleTask(TFFEncoder& Encoder, int Title, const std::string& Name, TOutputOptions O) {
        // A negative index means the task was refused, and then no output file is set.
        const int index = Encoder.AddTask(TitleAddress(SampleTitle(Title)));
        EXPECT_GE(index, 0) << Encoder.LastErrorMessage();
        if (index < 0) return index;
        EXPECT_TRUE(Encoder.SetOutputFile(index, FOut.File(Name), &O)) << Encoder.LastErrorMessage();
        return index;
    }

    ScratchDir FOut;
};

} // namespace

TEST_F(HookRun, TheVhookTextSplitsAtBarsOrElseAtBlanks) {
    QImage logo(8, 8, QImage::Format_ARGB32);
    logo.fill(Qt::white);
    ASSERT_TRUE(logo.save(QString::fromStdString(FOut.File("my logo.png"))));
    ASSERT_TRUE(logo.save(QString::fromStdString(FOut.File("logo.png"))));
    struct TCase {
        std::string Text;
        bool Accepted;
    };
    const TCase cases[] = {
        {ShippedHook("watermark") + "|-f|" + FOut.File("my logo.png") + "|-x|-4", true},
        {ShippedHook("watermark") + " -f " + FOut.File("logo.png") + " -x -4", true},
        {ShippedHook("watermark") + " -f " + FOut.File("my logo.png"), false}, // split into two names
        {FOut.File("libnothing.so") + "|-a|1", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        TFFEncoder encoder;
        const int task = encoder.AddTask(TitleAddress(SampleTitle(1)));
        ASSERT_EQ(task, 0) << encoder.LastErrorMessage();
        TOutputOptions o = SmallAvi("vhook=" + c.Text);
        // A refused hook makes SetOutputFile fail, and the message repeats the whole vhook text.
        EXPECT_EQ(encoder.SetOutputFile(task, FOut.File("split.avi"), &o), c.Accepted);
        if (!c.Accepted) {
            EXPECT_EQ(encoder.LastErrorMessage(), "Failed to add video hook function: " + c.Text);
        }
    }
}

TEST_F(HookRun, AWatermarkChangesExactlyTheAreaItCoversInTheEncodedFrames) {
    // 64 x 32: the left half opaque white, the right half transparent.
    QImage logo(64, 32, QImage::Format_ARGB32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            logo.setPixel(x, y, x < 32 ? qRgba(255, 255, 255, 255) : qRgba(0, 0, 0, 0));
    ASSERT_TRUE(logo.save(QString::fromStdString(FOut.File("logo.png"))));
    const int width = SampleTitle(1).Width, height = SampleTitle(1).Height;
    // The logo is 64 wide, so "-x -41" puts its left edge at width - 41 - 64.
    const int left = width - 41 - 64, top = 24; // "-x -41 -y 24"
    auto run = [&](const std::string& Name, const std::string& Hook) {
        TFFEncoder encoder;
        TEventRecorder events;
        events.Attach(encoder);
        TOutputOptions o;
        o.VideoCodec = "ffv1"; // lossless: the decoded output is the picture the encoder got
        o.DisableAudio = true;
        o.DisableSubtitle = true;
        // Both runs stop at the same recording time, so their frame counts can be compared one to
        // one.
        o.RecordingTime = 1000000;
        o.ExtOptions = Hook.empty() ? "" : "vhook=" + Hook;
        ASSERT_GE(AddTitleTask(encoder, 1, Name, o), 0);
        encoder.StartTask(1);
        // The run is waited on until its final event, and the first end record must carry no
        // exception.
        ASSERT_TRUE(WaitServing([&] { return events.FinalSeen(); }));
        ASSERT_FALSE(events.Ends()[0].Terminate_.Exception) << events.Ends()[0].Terminate_.ExceptionMsg;
    };
    // The run lambda holds fatal assertions, so this wrapper stops the test when one of them
    // fails.
    ASSERT_NO_FATAL_FAILURE(run("plain.mkv", ""));
    ASSERT_NO_FATAL_FAILURE(
        run("marked.mkv", ShippedHook("watermark") + "|-f|" + FOut.File("logo.png") + "|-x|-41|-y|24"));

    // A raw frame holds width * height luma bytes plus two quarter-size chroma planes.
    const size_t lumaBytes = static_cast<size_t>(width) * height, chromaBytes = lumaBytes / 4;
    const auto plain =
        DecodedFrames(FOut.File("plain.mkv"), FOut.File("plain.yuv"), lumaBytes + 2 * chromaBytes);
    const auto marked =
        DecodedFrames(FOut.File("marked.mkv"), FOut.File("marked.yuv"), lumaBytes + 2 * chromaBytes);
    // At least 20 frames, and the marked file must have exactly as many as the plain one.
    ASSERT_GE(plain.size(), 20u);
    ASSERT_EQ(marked.size(), plain.size());
    for (size_t f = 0; f < plain.size(); ++f) {
        SCOPED_TRACE(f);
        int changed = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const size_t at = static_cast<size_t>(y) * width + x;
                // The opaque left half of the logo covers 32 x 32 samples from (left, top), where
                // luma must be 235.
                const bool opaque = x >= left && x < left + 32 && y >= top && y < top + 32;
                if (opaque) {
                    ASSERT_EQ(marked[f][at], 235) << x << "," << y;
                } else {
                    ASSERT_EQ(marked[f][at], plain[f][at]) << x << "," << y;
                }
                changed += marked[f][at] != plain[f][at];
            }
        // At least one luma sample differs in every frame, so the hook ran on each of them.
        EXPECT_GT(changed, 0);
        // Chroma: only samples whose 2 x 2 block lies wholly under the image may change; under its
        // opaque half they are neutral, under its transparent half as they were.
        for (int plane = 0; plane < 2; ++plane)
            for (int y = 0; y < height / 2; ++y)
                for (int x = 0; x < width / 2; ++x) {
                    const size_t at =
                        lumaBytes + plane * chromaBytes + static_cast<size_t>(y) * (width / 2) + x;
                    const bool rows = 2 * y >= top && 2 * y + 2 <= top + 32;
                    const bool under = rows && 2 * x >= left && 2 * x + 2 <= left + 64;
                    // A block wholly under the opaque half becomes 128, and one outside the image
                    // or under the transparent half matches the plain run. Blocks straddling
                    // column left + 32 are not checked.
                    if (under && 2 * x + 2 <= left + 32) {
                        ASSERT_EQ(marked[f][at], 128) << plane << ":" << x << "," << y;
                    } else if (!under || 2 * x >= left + 32) {
                        ASSERT_EQ(marked[f][at], plain[f][at]) << plane << ":" << x << "," << y;
                    }
                }
    }
}

TEST_F(HookRun, ThePreviewSwitchedOffAndOnDuringARun) {
    TFFEncoder encoder;
    TEventRecorder events;
    events.Attach(encoder);
    // The factory is set before the preview is switched on and before the run starts.
    encoder.SetPreviewWindowFactory(DesktopPreviewWindow);
    encoder.SetPreview(true);
    ASSERT_GE(AddTitleTask(encoder, 1, "preview.avi", SmallAvi("vhook=" + SlowHook())), 0);
    encoder.StartTask(1);
    ASSERT_TRUE(WaitServing([] { return PreviewWindows().size() == 1; }));
    QPointer<QWidget> first = PreviewWindows()[0];
    // The window has the encoded size set in SmallAvi, 176 x 144, not the title's size.
    EXPECT_EQ(first->size(), QSize(176, 144)) << "the encoded picture";
    EXPECT_NE(first->windowTitle(), "");

    encoder.SetPreview(false);
    // The QPointer turns null once the window is deleted; this is how the closing is seen.
    ASSERT_TRUE(WaitServing([&] { return first.isNull(); })) << "switching the preview off closes the window";
    EXPECT_TRUE(PreviewWindows().empty());
    encoder.SetPreview(true);
    // The slow hook keeps the run going long enough for the switch to reopen a window mid-run.
    ASSERT_TRUE(WaitServing([] { return PreviewWindows().size() == 1; })) << "a fresh window";

    ASSERT_TRUE(WaitServing([&] { return events.FinalSeen(); }));
    EXPECT_TRUE(events.Ends()[0].Terminate_.Finished);
    EXPECT_FALSE(events.Ends()[0].Terminate_.Exception) << events.Ends()[0].Terminate_.ExceptionMsg;
    // Pending messages run first, so windows closed at the end of the run are gone before the
    // check.
    ProcessPendingMessages();
    EXPECT_TRUE(PreviewWindows().empty()) << "the window goes with the run";
}

TEST_F(HookRun, ClosingThePreviewWindowLetsTheTaskGoOnWithoutIt) {
    TFFEncoder encoder;
    TEventRecorder events;
    events.Attach(encoder);
    encoder.SetPreviewWindowFactory(DesktopPreviewWindow);
    encoder.SetPreview(true);
    ASSERT_GE(AddTitleTask(encoder, 1, "closed.avi", SmallAvi("vhook=" + SlowHook())), 0);
    encoder.StartTask(1);
    ASSERT_TRUE(WaitServing([] { return PreviewWindows().size() == 1; }));
    PreviewWindows()[0]->close();
    ASSERT_TRUE(WaitServing([&] { return events.FinalSeen(); }));
    EXPECT_TRUE(PreviewWindows().empty()) << "no window came back";
    EXPECT_TRUE(events.Ends()[0].Terminate_.Finished);
    // Closing the window does not clear the encoder's preview switch.
    EXPECT_TRUE(encoder.Preview()) << "the switch of the encoder stays";
    EXPECT_TRUE(DecodesCleanly(FOut.File("closed.avi")));
    // The output holds within 3 frames of the title's count, so closing the window did not cut the
    // run short.
    EXPECT_NEAR(ProbeFile(FOut.File("closed.avi"), true).Find("video")->Frames, SampleTitle(1).Frames, 3);
}

TEST_F(HookRun, StoppingAndWaitingWhileThePreviewShowsFramesEnds) {
    // The same stop is tried with one worker and with two.
    for (const int workers : {1, 2}) {
        SCOPED_TRACE(workers);
        TFFEncoder encoder;
        TEventRecorder events;
        events.Attach(encoder);
        encoder.SetPreviewWindowFactory(DesktopPreviewWindow);
        encoder.SetPreview(true);
        ASSERT_GE(AddTitleTask(encoder, 1, "stopped.avi", SmallAvi("vhook=" + SlowHook())), 0);
        ASSERT_GE(AddTitleTask(encoder, 2, "stopped2.avi", SmallAvi("vhook=" + SlowHook())), 0);
        encoder.StartTask(workers);
        ASSERT_TRUE(WaitServing([] { return !PreviewWindows().empty(); }));
        // Stopping while a preview window shows frames must still let the final event arrive.
        encoder.StopTasks(true);
        ASSERT_TRUE(WaitServing([&] { return events.FinalSeen(); }));
        // The first task was stopped, so it did not finish.
        EXPECT_FALSE(events.Ends()[0].Terminate_.Finished);
        ProcessPendingMessages();
        // No preview window outlives the stopped run.
        EXPECT_TRUE(PreviewWindows().empty());
    }
}
