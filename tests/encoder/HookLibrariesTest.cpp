// The shipped hook libraries on real pictures: the watermark changes exactly the area its image
// covers, placed from either edge, with its opacity; the timecode burns the time into its box. Both
// refuse bad arguments with a message.

#include "EncoderTestSupport.h"
#include "engine/FrameHook.h"
#include "support/TestPaths.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <QImage>

#include <fstream>
#include <random>

using namespace testsupport;

namespace {

// Shipped hooks lie in hooks/ under the application folder, e.g. "timecode" gives AppDir() +
// "hooks/libtimecode.so".
std::string ShippedHook(const std::string& Name) {
    return AppDir() + "hooks/lib" + Name + ".so";
}

// An 8-bit planar YUV 4:2:0 picture.
struct TPicture {
    // The chroma planes are a quarter of the luma plane, e.g. 64 x 48 gives 3072 luma bytes and
    // 768 each for U and V. W and H are declared before Y, U and V, so they are set before the
    // plane sizes use them.
    TPicture(int Width, int Height) : W(Width), H(Height), Y(W * H), U(W * H / 4), V(W * H / 4) {}
    void Noise(unsigned Seed) {
        // The same seed gives the same bytes, so two pictures noised with one seed stay equal
        // until a hook runs on one of them.
        std::mt19937 random(Seed);
        for (auto* plane : {&Y, &U, &V})
            for (uint8_t& value : *plane)
                value = static_cast<uint8_t>(random() % 200 + 28);
    }
    // The planes are tightly packed: the line size is W for luma and W / 2 for each chroma plane.
    FrameHookPicture Planes() { return {{Y.data(), U.data(), V.data()}, {W, W / 2, W / 2}}; }
    int W, H;
    std::vector<uint8_t> Y, U, V;
};

class HookLibrariesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // If preparation fails, SetUp stops here and the test does not run.
        ASSERT_NO_FATAL_FAILURE(PrepareEncoderTest());
        // 20 x 10: the left half opaque white, the right half transparent red.
        QImage logo(20, 10, QImage::Format_ARGB32);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 20; ++x)
                logo.setPixel(x, y, x < 10 ? qRgba(255, 255, 255, 255) : qRgba(255, 0, 0, 0));
        // Each test writes the logo into its own scratch folder.
        ASSERT_TRUE(logo.save(QString::fromStdString(Logo())));
    }
    std::string Logo() const { return FScratch.File("logo.png"); }

    // The picture after the watermark with these switches ran over it once.
    void Watermark(TPicture& Picture, const std::vector<std::string>& Switches,
                   int PixFmt = AV_PIX_FMT_YUV420P) {
        // The path and "-f" with the logo come first, so a case's switches follow the image.
        std::vector<std::string> args = {ShippedHook("watermark"), "-f", Logo()};
        args.insert(args.end(), Switches.begin(), Switches.end());
        TFrameHookChain chain;
        ASSERT_EQ(FrameHookAdd(chain, args), 0);
        FrameHookPicture planes = Picture.Planes();
        // The picture is processed once with pts 0. The chain is released when it leaves scope at
        // the end of the helper.
        FrameHookProcess(chain, &planes, PixFmt, Picture.W, Picture.H, 0);
    }

    ScratchDir FScratch;
};

} // namespace

TEST_F(HookLibrariesTest, WatermarkChangesExactlyTheAreaItsImageCovers) {
    struct TCase {
        std::vector<std::string> Switches;
        int Left, Top; // where the image lands in a 64 x 48 picture
    };
    // Negative offsets count from the far edge: "-x -4" gives 64 - 4 - 20 = 40 and "-y -2" gives
    // 48 - 2 - 10 = 36. The last case starts at (50, 44), so the image runs past both the right
    // and the bottom of the picture.
    const TCase cases[] = {
        {{}, 0, 0},
        {{"-x", "5", "-y", "3"}, 5, 3},
        {{"-x", "-4", "-y", "-2"}, 64 - 4 - 20, 48 - 2 - 10},
        {{"-x", "50", "-y", "44"}, 50, 44}, // partly outside the picture
    };
    for (const TCase& c : cases) {
        // The trace folds the place into one number, e.g. (40, 36) shows as 4036.
        SCOPED_TRACE(c.Left * 100 + c.Top);
        TPicture before(64, 48), after(64, 48);
        before.Noise(7);
        // Noised with the same seed as before, so every sample the hook leaves alone must match.
        after.Noise(7);
        Watermark(after, c.Switches);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                // Only the left 10 of the image's 20 columns are opaque. Those luma samples become
                // 235, and the transparent half keeps the noise. For (50, 44) only columns 50 to
                // 59 and rows 44 to 47 lie inside the picture.
                const bool opaque = x >= c.Left && x < c.Left + 10 && y >= c.Top && y < c.Top + 10;
                const uint8_t expected = opaque ? 235 : before.Y[y * 64 + x];
                ASSERT_EQ(after.Y[y * 64 + x], expected) << x << "," << y;
            }
        // Chroma samples change only where their whole 2 x 2 block lies under the image, and become
        // neutral under its opaque half.
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 32; ++x) {
                // Chroma sample (x, y) covers luma columns 2x and 2x + 1 and rows 2y and 2y + 1.
                // For Left 5, x = 2 covers columns 4 and 5 and is not inside, while x = 3 covers 6
                // and 7 and is.
                const bool inside = 2 * x >= c.Left && 2 * x + 2 <= c.Left + 20 && 2 * y >= c.Top &&
                                    2 * y + 2 <= c.Top + 10 && 2 * x + 2 <= 64 && 2 * y + 2 <= 48;
                // A block straddling column Left + 10 is neither opaque nor transparent and is not
                // checked. For Left 5 that is the block at columns 14 and 15.
                const bool opaque = inside && 2 * x + 2 <= c.Left + 10;
                const bool transparent = inside && 2 * x >= c.Left + 10;
                if (!inside || transparent) {
                    ASSERT_EQ(after.U[y * 32 + x], before.U[y * 32 + x]) << x << "," << y;
                    ASSERT_EQ(after.V[y * 32 + x], before.V[y * 32 + x]) << x << "," << y;
                } else if (opaque) {
                    ASSERT_EQ(after.U[y * 32 + x], 128);
                    ASSERT_EQ(after.V[y * 32 + x], 128);
                }
            }
    }
}

TEST_F(HookLibrariesTest, WatermarkOpacityScalesTheImagesAlpha) {
    TPicture half(64, 48), none(64, 48);
    // Luma is filled with 16, so any blend shows against a flat value; the chroma planes stay
    // zero.
    std::fill(half.Y.begin(), half.Y.end(), 16);
    std::fill(none.Y.begin(), none.Y.end(), 16);
    Watermark(half, {"-a", "0.5"});
    Watermark(none, {"-a", "0"});
    // Alpha 0.5 puts the opaque white halfway: (235 + 16) / 2 = 125, allowing 1 for rounding.
    EXPECT_NEAR(half.Y[0], (235 + 16) / 2, 1);
    // Column 10 is in the transparent half, so it stays 16.
    EXPECT_EQ(half.Y[10], 16);
    // Opacity 0 leaves the whole luma plane unchanged.
    EXPECT_EQ(none.Y, std::vector<uint8_t>(64 * 48, 16));
}

TEST_F(HookLibrariesTest, WatermarkReadsJPEGAndBlendsPackedRGB) {
    // JPEG carries no alpha, so the whole 8 x 4 image is expected to cover its area.
    QImage white(8, 4, QImage::Format_RGB32);
    white.fill(Qt::white);
    const std::string jpeg = FScratch.File("white.jpg");
    ASSERT_TRUE(white.save(QString::fromStdString(jpeg), "JPEG", 100));
    // Packed RGB24 uses one plane with a line size of 16 * 3 bytes.
    std::vector<uint8_t> rgb(16 * 8 * 3, 0);
    FrameHookPicture planes{{rgb.data()}, {16 * 3}};
    TFrameHookChain chain;
    // "-x -1" puts the image's right edge one pixel from the picture's: 16 - 1 - 8 = 7. It
    // therefore covers columns 7 to 14 and rows 0 to 3.
    ASSERT_EQ(FrameHookAdd(chain, {ShippedHook("watermark"), "-f", jpeg, "-x", "-1"}), 0);
    FrameHookProcess(chain, &planes, AV_PIX_FMT_RGB24, 16, 8, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool covered = x >= 7 && x < 15 && y < 4;
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(rgb[(y * 16 + x) * 3 + c] > 250, covered) << x << "," << y;
        }
}

TEST_F(HookLibrariesTest, WatermarkLeavesPicturesOfAnUnknownFormatAsTheyWere) {
    TPicture picture(64, 48), before(64, 48);
    picture.Noise(3);
    before.Noise(3);
    TFrameHookChain chain;
    ASSERT_EQ(FrameHookAdd(chain, {ShippedHook("watermark"), "-f", Logo()}), 0);
    FrameHookPicture planes = picture.Planes();
    // Two pictures are processed, but the check below expects the format message to be logged only
    // once.
    FrameHookProcess(chain, &planes, AV_PIX_FMT_NV12, 64, 48, 0);
    FrameHookProcess(chain, &planes, AV_PIX_FMT_NV12, 64, 48, 40000);
    // The noise in both planes must come through untouched.
    EXPECT_EQ(picture.Y, before.Y);
    EXPECT_EQ(picture.U, before.U);
    EXPECT_EQ(TEncoderLog::Instance().CountContaining("watermark: pictures of pixel format"), 1);
}

TEST_F(HookLibrariesTest, HooksRefuseBadArgumentsWithAMessage) {
    const std::string text = FScratch.File("notes.png");
    // A file named .png that holds text, so the image cannot be read.
    std::ofstream(text) << "not a picture";
    struct TCase {
        std::string Hook;
        std::vector<std::string> Switches;
        std::string Message;
    };
    // Every case must be refused with -22, leave the chain empty, and log both the engine's
    // "Failed to Configure" error and the hook's own message exactly once.
    const TCase cases[] = {
        {"watermark", {}, "watermark: no image given (-f FILE)"},
        {"watermark", {"-f", FScratch.File("missing.png")}, "watermark: cannot read the image"},
        {"watermark", {"-f", text}, "watermark: cannot read the image"},
        {"watermark", {"-f", Logo(), "-a", "1.5"}, "watermark: the opacity must be a number from 0 to 1"},
        {"watermark", {"-f", Logo(), "-a", "-0.1"}, "watermark: the opacity must be a number from 0 to 1"},
        {"watermark", {"-f", Logo(), "-a", "half"}, "watermark: the opacity must be a number from 0 to 1"},
        {"watermark", {"-f", Logo(), "-q", "1"}, "watermark: unknown switch \"-q\""},
        {"watermark", {"-f"}, "watermark: -f needs a value"},
        {"watermark", {"-f", Logo(), "-x", "1.5"}, "watermark: -x needs a whole number of pixels"},
        {"timecode", {"-s", "3"}, "timecode: bad value \"3\" for -s"},
        {"timecode", {"-b", "2"}, "timecode: bad value \"2\" for -b"},
        {"timecode", {"-y"}, "timecode: -y needs a value"},
        {"timecode", {"--size", "20"}, "timecode: unknown switch \"--size\""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Message);
        // Clearing the log for each case makes a count of 1 belong to this case alone.
        TEncoderLog::Instance().Clear();
        std::vector<std::string> args = {ShippedHook(c.Hook)};
        args.insert(args.end(), c.Switches.begin(), c.Switches.end());
        TFrameHookChain chain;
        EXPECT_EQ(FrameHookAdd(chain, args), -22);
        EXPECT_TRUE(chain.Empty());
        EXPECT_TRUE(TEncoderLog::Instance().Contains(llError, "Failed to Configure " + args[0]));
        EXPECT_EQ(TEncoderLog::Instance().CountContaining(c.Message), 1);
    }
}

TEST_F(HookLibrariesTest, TimecodeBurnsTheTimeIntoItsBoxOnly) {
    // A flat 320 x 240 picture with luma 100 and neutral chroma, so any luma other than 100
    // belongs to the timecode's box.
    auto burn = [](int64_t Pts, const std::vector<std::string>& Switches) {
        TPicture picture(320, 240);
        std::fill(picture.Y.begin(), picture.Y.end(), 100);
        std::fill(picture.U.begin(), picture.U.end(), 128);
        std::fill(picture.V.begin(), picture.V.end(), 128);
        std::vector<std::string> args = {ShippedHook("timecode")};
        args.insert(args.end(), Switches.begin(), Switches.end());
        TFrameHookChain chain;
        EXPECT_EQ(FrameHookAdd(chain, args), 0);
        FrameHookPicture planes = picture.Planes();
        FrameHookProcess(chain, &planes, AV_PIX_FMT_YUV420P, 320, 240, Pts);
        return picture;
    };
    const TPicture time = burn(3723004000, {"-s", "20"});
    // The bounds start outside the picture, so the first changed sample sets them. bright counts
    // samples above 200, taken as text.
    int left = 320, right = -1, top = 240, bottom = -1, bright = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const uint8_t value = time.Y[y * 320 + x];
            if (value == 100) continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
            bright += value > 200;
        }
    // The box: 16 pixels in from the left and the bottom, as wide as 12 characters and then some.
    EXPECT_EQ(left, 16);
    // 16 pixels above the bottom edge puts the last changed row at 240 - 16 - 1 = 223.
    EXPECT_EQ(bottom, 240 - 16 - 1);
    // The box must be more than 72 pixels wide.
    EXPECT_GT(right - left, 12 * 6);
    EXPECT_LT(right, 320);
    // The box's top may lie at most 60 rows above that 16-pixel margin, i.e. at row 164 or lower.
    EXPECT_GE(top, 240 - 16 - 60);
    EXPECT_GT(bright, 50) << "white text";
    // Another time gives other text; an unknown time is drawn too; the place follows the switches.
    EXPECT_NE(burn(1000000, {"-s", "20"}).Y, time.Y);
    // Pts FRAMEHOOK_NOPTS and pts 0 must give different pictures, so an unknown time is drawn
    // rather than skipped.
    EXPECT_NE(burn(FRAMEHOOK_NOPTS, {"-s", "20"}).Y, burn(0, {"-s", "20"}).Y);
    const TPicture topRight = burn(0, {"-x", "-4", "-y", "4", "-b", "1"});
    // With "-x -4 -y 4" the box's top-right corner is at column 320 - 4 - 1 = 315, row 4. There
    // "-b 1" is expected to give luma 16, and the column to its right and the row above it stay
    // 100.
    EXPECT_EQ(topRight.Y[4 * 320 + 315], 16) << "an opaque black box corner";
    EXPECT_EQ(topRight.Y[4 * 320 + 316], 100);
    EXPECT_EQ(topRight.Y[3 * 320 + 315], 100);
}
