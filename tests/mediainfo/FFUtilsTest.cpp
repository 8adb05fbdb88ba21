/*
 * Tests the FFmpeg helpers: converting pictures to bitmaps and back, error and duration texts,
 * media type names, metadata lookup, video sink filtering and timestamp correction. The
 * FrameConverter fixture uses the ffmpeg tool to write a one-picture clip, decodes it with
 * DecodeFirstPicture and hands it to TFormatConverter. The converter tests follow the converter's
 * call order: ToRGB fills Bitmap(), BitmapToPicture writes the bitmap back, and FromRGB converts
 * into a target frame. The Misuse test shows that BitmapToPicture and FromRGB throw
 * std::logic_error until a ToRGB has succeeded. The text and helper tests check each case from a
 * table and print the failing row with the failure.
 */
#include "mediainfo/FFUtils.h"
#include "runtime/FFLoad.h"
#include "runtime/LibraryPtr.h"
#include "runtime/URLSchemes.h"
#include "support/MediaLibs.h"
#include "support/TestPaths.h"
#include "ui/BitmapImage.h"

#include <QPainter>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <utility>

namespace {

// Allocates a frame and lets the library allocate its planes; alignment 0 lets the library choose,
// so rows can be padded and linesize can exceed width times bytes per pixel. The check is
// non-fatal, so the frame is returned even if its buffers could not be allocated.
TFramePtr NewFrame(AVPixelFormat format, int width, int height) {
    TFramePtr frame(FF.av_frame_alloc());
    frame->format = format;
    frame->width = width;
    frame->height = height;
    EXPECT_GE(FF.av_frame_get_buffer(frame.get(), 0), 0);
    return frame;
}

// The first picture of a media file, decoded by the libraries.
TFramePtr DecodeFirstPicture(const std::string& path) {
    // OpenInput returns 0 on success and leaves the context empty on failure; an empty context
    // returns null so each caller's ASSERT_NE stops the test.
    TInputContext input;
    EXPECT_EQ(OpenInput(input, path), 0);
    if (!input) return nullptr;
    EXPECT_GE(FindStreamInfo(input.get()), 0);
    // With -1 for the wanted and related streams the library picks its preferred video stream; a
    // negative result means there is none.
    const int index = FF.av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    EXPECT_GE(index, 0);
    const AVCodecParameters* par = input->streams[index]->codecpar;
    // The decoder is looked up twice, once to size the context and once to open it, with the
    // stream's parameters copied in between.
    TCodecContextPtr codec(FF.avcodec_alloc_context3(FF.avcodec_find_decoder(par->codec_id)));
    FF.avcodec_parameters_to_context(codec.get(), par);
    EXPECT_EQ(FF.avcodec_open2(codec.get(), FF.avcodec_find_decoder(par->codec_id), nullptr), 0);
    TFramePtr frame(FF.av_frame_alloc());
    AVPacket* packet = FF.av_packet_alloc();
    bool got = false;
    // Packets are read until one picture comes out; packets of other streams are skipped. When the
    // decoder needs more input, receive fails and the loop reads on. Each packet is unreferenced
    // before av_read_frame fills it again.
    while (!got && FF.av_read_frame(input.get(), packet) >= 0) {
        if (packet->stream_index == index && FF.avcodec_send_packet(codec.get(), packet) >= 0)
            got = FF.avcodec_receive_frame(codec.get(), frame.get()) >= 0;
        FF.av_packet_unref(packet);
    }
    FF.av_packet_free(&packet);
    EXPECT_TRUE(got);
    // A frame that never received a picture is not handed out; the caller gets null instead.
    return got ? std::move(frame) : nullptr;
}

// Largest and mean absolute difference of two planes.
std::pair<int, double> PlaneDifference(const AVFrame* a, const AVFrame* b, int plane, int width, int height) {
    // Only width bytes of each row are compared, and each frame is indexed with its own linesize,
    // so padding at the end of rows never counts. For a 4:2:0 chroma plane of a 64x48 picture the
    // mean is over 32 x 24 = 768 samples.
    int worst = 0;
    double sum = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int d = std::abs(a->data[plane][y * a->linesize[plane] + x] -
                                   b->data[plane][y * b->linesize[plane] + x]);
            worst = std::max(worst, d);
            sum += d;
        }
    return {worst, sum / (width * height)};
}

class FrameConverter : public ::testing::Test {
protected:
    // Writes a one-picture 64x48 raw yuv420p test pattern into the scratch directory and decodes
    // it. The format is asserted so the tests can address three planes with half-size chroma.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(testsupport::LoadMedia());
        video_ = dir_.File("bars.nut");
        ASSERT_NO_FATAL_FAILURE(
            testsupport::RunFFmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=5:duration=1", "-frames:v",
                                    "1", "-pix_fmt", "yuv420p", "-c:v", "rawvideo", video_}));
        picture_ = DecodeFirstPicture(video_);
        ASSERT_NE(picture_, nullptr);
        ASSERT_EQ(picture_->format, AV_PIX_FMT_YUV420P);
    }
    // A smooth picture: no sharp colour edges that 4:2:0 chroma cannot carry. Colours and end points
    // are given, so the source draws the same picture every time (its defaults are random).
    TFramePtr SmoothPicture() {
        // RunFFmpeg is not wrapped in an assertion here; a failed run shows up as null from
        // DecodeFirstPicture, which the caller asserts against.
        const std::string path = dir_.File("gradients.nut");
        testsupport::RunFFmpeg(
            {"-f", "lavfi", "-i",
             "gradients=size=64x48:rate=5:duration=1:seed=1:c0=0x3060c0:c1=0xe0a040:x0=0:y0=0:x1=63:y1=47",
             "-frames:v", "1", "-pix_fmt", "yuv420p", "-c:v", "rawvideo", path});
        return DecodeFirstPicture(path);
    }
    // dir_ holds the generated files, video_ is the clip's path and picture_ owns its decoded
    // first picture; gtest builds a fresh fixture for each test.
    testsupport::ScratchDir dir_;
    std::string video_;
    TFramePtr picture_;
};

} // namespace

// The reference is ffmpeg's own bicubic conversion to packed rgb24, 64 x 48 x 3 = 9216 bytes with
// no row padding.
TEST_F(FrameConverter, ToRGBMatchesTheLibrariesOwnConversion) {
    const std::string reference = dir_.File("bars.rgb");
    ASSERT_NO_FATAL_FAILURE(testsupport::RunFFmpeg(
        {"-i", video_, "-pix_fmt", "rgb24", "-sws_flags", "bicubic", "-f", "rawvideo", reference}));
    std::ifstream in(reference, std::ios::binary);
    const std::string rgb(std::istreambuf_iterator<char>(in), {});
    ASSERT_EQ(rgb.size(), 64u * 48u * 3u);

    TFormatConverter converter;
    ASSERT_TRUE(converter.ToRGB(picture_.get(), true)) << converter.LastErrorMessage();
    // std::as_const selects the const overload of Bitmap().
    const QImage bitmap = ui::ImageOf(std::as_const(converter.Bitmap()));
    ASSERT_EQ(bitmap.format(), QImage::Format_RGB888);
    ASSERT_EQ(bitmap.size(), QSize(64, 48));
    int worst = 0;
    // The reference is indexed with its packed stride of 192 bytes, while the bitmap is read
    // through constScanLine, which follows the bitmap's own stride.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64 * 3; ++x)
            worst = std::max(
                worst, std::abs(bitmap.constScanLine(y)[x] - static_cast<uint8_t>(rgb[y * 64 * 3 + x])));
    // Each byte may differ by at most 2 from the library's conversion.
    EXPECT_LE(worst, 2);
    const TBitmapDescription& d = converter.BitmapDescription();
    EXPECT_EQ(d.Width, 64);
    EXPECT_EQ(d.Height, 48);
    EXPECT_EQ(d.BitsPixel, 24);
    // 192 = 64 pixels x 3 bytes, so the bitmap rows carry no padding.
    EXPECT_EQ(d.WidthBytes, 192);
}

// Each row gives a bit depth, the QImage format it must produce, and the largest and mean allowed
// difference after the round trip. The 16- and 15-bit formats keep five or six bits per channel,
// so they get wider bounds than 24 and 32 bits.
TEST_F(FrameConverter, RoundTripsWithinRounding) {
    const struct {
        int bits;
        QImage::Format format;
        int worst;
        double mean;
    } table[] = {{24, QImage::Format_RGB888, 3, 1.5},
                 {32, QImage::Format_RGB32, 3, 1.5},
                 {16, QImage::Format_RGB16, 8, 3.0},
                 {15, QImage::Format_RGB555, 8, 3.0}};
    TFramePtr smooth = SmoothPicture();
    ASSERT_NE(smooth, nullptr);
    for (const auto& row : table) {
        SCOPED_TRACE(row.bits);
        TFormatConverter converter;
        converter.SetBitsPixel(row.bits);
        ASSERT_TRUE(converter.ToRGB(smooth.get(), true));
        EXPECT_EQ(ui::ImageOf(converter.Bitmap()).format(), row.format);
        // Writes the bitmap back before FromRGB converts it into a fresh yuv420p frame.
        converter.BitmapToPicture();
        TFramePtr back = NewFrame(AV_PIX_FMT_YUV420P, 64, 48);
        ASSERT_TRUE(converter.FromRGB(back.get())) << converter.LastErrorMessage();
        for (int plane = 0; plane < 3; ++plane) {
            // Plane 0 is full size; planes 1 and 2 are halved to 32x24 for 4:2:0.
            const int shift = plane ? 1 : 0;
            const auto [worst, mean] =
                PlaneDifference(smooth.get(), back.get(), plane, 64 >> shift, 48 >> shift);
            EXPECT_LE(worst, row.worst) << "plane " << plane;
            EXPECT_LT(mean, row.mean) << "plane " << plane;
        }
    }
    // At 8 bits the bitmap is indexed with a full 256-entry palette whose entry 0xFF is white;
    // only the forward conversion is checked.
    TFormatConverter palette;
    palette.SetBitsPixel(8);
    ASSERT_TRUE(palette.ToRGB(picture_.get(), true));
    const QImage paletteImage = ui::ImageOf(palette.Bitmap());
    EXPECT_EQ(paletteImage.format(), QImage::Format_Indexed8);
    EXPECT_EQ(paletteImage.colorCount(), 256);
    EXPECT_EQ(paletteImage.color(0xFF), qRgb(255, 255, 255));
}

// The painter lives in its own scope so it is destroyed, ending the painting, before
// BitmapToPicture reads the bitmap back. The test expects pixels painted into the QImage to reach
// the converter's bitmap.
TEST_F(FrameConverter, ADrawingOnTheBitmapReachesThePicture) {
    TFormatConverter converter;
    ASSERT_TRUE(converter.ToRGB(picture_.get(), true));
    {
        QImage image = ui::ImageOf(converter.Bitmap());
        QPainter painter(&image);
        painter.fillRect(0, 0, 16, 16, QColor(255, 0, 0));
    }
    converter.BitmapToPicture();
    TFramePtr back = NewFrame(AV_PIX_FMT_YUV420P, 64, 48);
    ASSERT_TRUE(converter.FromRGB(back.get()));
    // Red in limited-range BT.601: Y 81, Cb 90, Cr 240.
    EXPECT_NEAR(back->data[0][4 * back->linesize[0] + 4], 81, 3);
    EXPECT_NEAR(back->data[1][2 * back->linesize[1] + 2], 90, 3);
    EXPECT_NEAR(back->data[2][2 * back->linesize[2] + 2], 240, 3);
    // Away from the rectangle the picture stays.
    EXPECT_NEAR(back->data[0][40 * back->linesize[0] + 50],
                picture_->data[0][40 * picture_->linesize[0] + 50], 6);
}

// An RGB24 frame 64 wide gets rows of exactly 192 bytes, the bitmap's row size, so the converter
// points the bitmap at the frame's own data and allocates no buffer (BufferSize 0).
TEST_F(FrameConverter, DirectCaseAndBufferReuse) {
    TFramePtr rgb = NewFrame(AV_PIX_FMT_RGB24, 64, 48);
    ASSERT_EQ(rgb->linesize[0], 192);
    std::memset(rgb->data[0], 0x40, static_cast<size_t>(rgb->linesize[0]) * 48);
    TFormatConverter converter;
    ASSERT_TRUE(converter.ToRGB(rgb.get(), true));
    EXPECT_EQ(converter.BitmapDescription().Bits, rgb->data[0]);
    EXPECT_EQ(converter.BufferSize(), 0);
    // Byte 191 of row 47 is the last byte of the frame, showing the whole picture is visible.
    EXPECT_EQ(converter.Bitmap().ScanLine(47)[191], 0x40);
    // In the direct case the bitmap goes straight back into the caller's picture.
    converter.Bitmap().ScanLine(1)[0] = 0x99;
    converter.BitmapToPicture();
    EXPECT_EQ(rgb->data[0][192], 0x99);

    // An odd width, or rows whose size differs from the bitmap's, convert through the buffer.
    TFramePtr odd = NewFrame(AV_PIX_FMT_RGB24, 63, 48);
    ASSERT_TRUE(converter.ToRGB(odd.get(), false));
    EXPECT_NE(converter.BitmapDescription().Bits, odd->data[0]);
    EXPECT_EQ(converter.BufferSize(), 63 * 48 * 3);
    TFramePtr padded = NewFrame(AV_PIX_FMT_RGB24, 62, 48); // rows of 192 bytes, bitmap rows of 188
    ASSERT_TRUE(converter.ToRGB(padded.get(), false));
    EXPECT_NE(converter.BitmapDescription().Bits, padded->data[0]);

    // A smaller picture reuses the buffer; a larger one replaces it.
    const uint8_t* buffer = converter.BitmapDescription().Bits;
    const int size = converter.BufferSize();
    // A 32x24 picture needs 32 x 24 x 3 = 2304 bytes, which fit, so pointer and size stay the same
    // and only the bitmap's dimensions change.
    TFramePtr small = NewFrame(AV_PIX_FMT_YUV420P, 32, 24);
    ASSERT_TRUE(converter.ToRGB(small.get(), true));
    EXPECT_EQ(converter.BitmapDescription().Bits, buffer);
    EXPECT_EQ(converter.BufferSize(), size);
    EXPECT_EQ(ui::ImageOf(converter.Bitmap()).size(), QSize(32, 24));
    // 128x96 needs 36864 bytes, more than the buffer holds, so the new buffer has exactly that
    // size.
    TFramePtr large = NewFrame(AV_PIX_FMT_YUV420P, 128, 96);
    ASSERT_TRUE(converter.ToRGB(large.get(), true));
    EXPECT_EQ(converter.BufferSize(), 128 * 96 * 3);
}

// The default depth is 24; depth 12 is refused with an exact message. Before any conversion
// BitmapToPicture and FromRGB throw rather than return false.
TEST_F(FrameConverter, Misuse) {
    TFormatConverter converter;
    EXPECT_EQ(converter.BitsPixel(), 24);
    try {
        converter.SetBitsPixel(12);
        ADD_FAILURE() << "12 bits must be refused";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Invalid BitsPixel 12");
    }
    EXPECT_THROW(converter.BitmapToPicture(), std::logic_error);
    TFramePtr back = NewFrame(AV_PIX_FMT_YUV420P, 64, 48);
    EXPECT_THROW(converter.FromRGB(back.get()), std::logic_error);

    // The raw-pointer overload with AV_PIX_FMT_NONE cannot build a scaling context; a failed ToRGB
    // leaves nothing that BitmapToPicture could write back.
    EXPECT_FALSE(converter.ToRGB(picture_->data, picture_->linesize, AV_PIX_FMT_NONE, true, 48, 64));
    EXPECT_EQ(converter.LastErrorMessage(), "Cannot initialize the toRGB conversion context");
    EXPECT_THROW(converter.BitmapToPicture(), std::logic_error);

    // After a successful ToRGB, FromRGB reports errors by returning false: a hardware pixel format
    // cannot be a target, and a 128x96 frame does not match the 64x48 conversion.
    ASSERT_TRUE(converter.ToRGB(picture_.get(), false));
    EXPECT_FALSE(converter.FromRGB(back->data, back->linesize, AV_PIX_FMT_VAAPI, 48, 64));
    EXPECT_EQ(converter.LastErrorMessage(), "Cannot initialize the fromRGB conversion context");
    TFramePtr bigger = NewFrame(AV_PIX_FMT_YUV420P, 128, 96);
    EXPECT_FALSE(converter.FromRGB(bigger.get()));

    // A new bit depth forgets the converted picture.
    converter.SetBitsPixel(32);
    EXPECT_THROW(converter.BitmapToPicture(), std::logic_error);
}

TEST(Texts, ErrorText) {
    // The libraries' tagged codes are the numbers of the table.
    EXPECT_EQ(AVERROR_DECODER_NOT_FOUND, -1128613112);
    EXPECT_EQ(AVERROR_ENCODER_NOT_FOUND, -1129203192);
    EXPECT_EQ(AVERROR_PATCHWELCOME, -1163346256);
    EXPECT_EQ(AVERROR_BSF_NOT_FOUND, -1179861752);
    EXPECT_EQ(AVERROR_FILTER_NOT_FOUND, -1279870712);
    EXPECT_EQ(AVERROR_DEMUXER_NOT_FOUND, -1296385272);
    EXPECT_EQ(AVERROR_PROTOCOL_NOT_FOUND, -1330794744);
    EXPECT_EQ(AVERROR_STREAM_NOT_FOUND, -1381258232);
    EXPECT_EQ(AVERROR_MUXER_NOT_FOUND, -1481985528);

    // Each text is prefixed by the path and ": ". Codes in the -10000 range share the text of the
    // matching small code where the table lists both. Unknown codes, and 0, fall back to "Error
    // number N occurred".
    const struct {
        int code;
        const char* text;
    } table[] = {
        {-1, "Operation not permitted"},
        {-2, "No such file or directory"},
        {-4, "Interrupted function call"},
        {-10004, "Interrupted function call"},
        {-11, "Resource temporarily unavailable / Try again"},
        {-22, "Invalid argument / Invalid data found when processing input"},
        {-10022, "Invalid argument / Invalid data found when processing input"},
        {-32, "End of file"},
        {-33, "Number syntax expected in filename"},
        {-36, "File name too long"},
        {-10063, "File name too long"},
        {-42, "Unknown format"},
        {-81, ".lib section in a.out corrupted"},
        {-95, "Operation not supported on transport endpoint"},
        {-10045, "Operation not supported on transport endpoint"},
        {-125, "Operation Canceled"},
        {-131, "State not recoverable"},
        {-10035, "WSAEWOULDBLOCK"},
        {-10112, "WSAEREFUSED"},
        {-11004, "WSANO_DATA"},
        {AVERROR_DECODER_NOT_FOUND, "Decoder not found"},
        {AVERROR_ENCODER_NOT_FOUND, "Encoder not found"},
        {AVERROR_PATCHWELCOME, "Not yet implemented in FFmpeg"},
        {AVERROR_BSF_NOT_FOUND, "Bitstream filter not found"},
        {AVERROR_FILTER_NOT_FOUND, "Filter not found"},
        {AVERROR_DEMUXER_NOT_FOUND, "Demuxer not found"},
        {AVERROR_PROTOCOL_NOT_FOUND, "Protocol not found"},
        {AVERROR_STREAM_NOT_FOUND, "Stream not found"},
        {AVERROR_MUXER_NOT_FOUND, "Muxer not found"},
        {AVERROR_EOF, "End of file"},
        {AVERROR_INVALIDDATA, "Invalid data found when processing input"},
        {AVERROR_EXIT, "Immediate exit requested"},
        {-41, "Error number -41 occurred"},
        {-58, "Error number -58 occurred"},
        {-132, "Error number -132 occurred"},
        {0, "Error number 0 occurred"},
    };
    // The same path is used for every row so only the text part varies.
    for (const auto& row : table)
        EXPECT_EQ(ErrorText("/tmp/in.vob", row.code), std::string("/tmp/in.vob: ") + row.text) << row.code;
}

// Microseconds are truncated to milliseconds, so 999 gives .000. Hours do not wrap at 24 and may
// take three digits. Example: 3723004000 us = 3723 s + 4 ms = 01:02:03.004.
TEST(Texts, DurationToStr) {
    const struct {
        int64_t microseconds;
        const char* text;
    } table[] = {
        {AV_NOPTS_VALUE, "N/A"},
        {0, "00:00:00.000"},
        {999, "00:00:00.000"},
        {1000, "00:00:00.001"},
        {3723004000LL, "01:02:03.004"},
        {25LL * 3600 * 1000000, "25:00:00.000"},
        {100LL * 3600 * 1000000 + 59999999, "100:00:59.999"},
        {3599999999LL, "00:59:59.999"},
    };
    for (const auto& row : table)
        EXPECT_EQ(DurationToStr(row.microseconds), row.text) << row.microseconds;
}

// Negative types, and types past attachment, such as 5 and 1000, give "Unknown".
TEST(Texts, MediaTypeName) {
    const struct {
        int type;
        const char* name;
    } table[] = {{-1, "Unknown"},
                 {AVMEDIA_TYPE_VIDEO, "Video"},
                 {AVMEDIA_TYPE_AUDIO, "Audio"},
                 {AVMEDIA_TYPE_DATA, "Data"},
                 {AVMEDIA_TYPE_SUBTITLE, "Subtitle"},
                 {AVMEDIA_TYPE_ATTACHMENT, "Attachment"},
                 {5, "Unknown"},
                 {1000, "Unknown"}};
    for (const auto& row : table)
        EXPECT_EQ(MediaTypeName(row.type), row.name) << row.type;
}

// av_dict_set with flags 0 copies the key and value. Lookups match whole keys, so "lang" does not
// find "language". A missing key or a null dictionary returns the default.
TEST(Helpers, MetadataValue) {
    ASSERT_NO_FATAL_FAILURE(testsupport::LoadMedia());
    AVDictionary* metadata = nullptr;
    FF.av_dict_set(&metadata, "title", "Main feature", 0);
    FF.av_dict_set(&metadata, "language", "deu", 0);
    EXPECT_EQ(MetadataValue(metadata, "title", "none"), "Main feature");
    EXPECT_EQ(MetadataValue(metadata, "lang", "none"), "none"); // whole keys only
    EXPECT_EQ(MetadataValue(metadata, "comment", "none"), "none");
    EXPECT_EQ(MetadataValue(nullptr, "title", "none"), "none");
    FF.av_dict_free(&metadata);
}

// The buffer source describes 64x48 yuv420p pictures with time base 1/25. A sink with
// AV_PIX_FMT_NONE is refused with AVERROR(EINVAL), which is -22 here. The RGB24 sink makes graph
// configuration insert a conversion from the source format.
TEST(Helpers, VideoSinkAndFilteredPictures) {
    ASSERT_NO_FATAL_FAILURE(testsupport::LoadMedia());
    TFilterGraphPtr graph(FF.avfilter_graph_alloc());
    AVFilterContext* source = nullptr;
    ASSERT_GE(FF.avfilter_graph_create_filter(
                  &source, FF.avfilter_get_by_name("buffer"), "in",
                  "video_size=64x48:pix_fmt=yuv420p:time_base=1/25:pixel_aspect=1/1", nullptr, graph.get()),
              0);
    AVFilterContext* refused = nullptr;
    EXPECT_EQ(CreateVideoSinkFilter(graph.get(), "none", AV_PIX_FMT_NONE, &refused), AVERROR(EINVAL));
    EXPECT_EQ(AVERROR(EINVAL), -22);
    AVFilterContext* sink = nullptr;
    ASSERT_EQ(CreateVideoSinkFilter(graph.get(), "out", AV_PIX_FMT_RGB24, &sink), 0);
    ASSERT_GE(FF.avfilter_link(source, 0, sink, 0), 0);
    ASSERT_GE(FF.avfilter_graph_config(graph.get(), nullptr), 0);

    TFramePtr out(FF.av_frame_alloc());
    // Starting timeBase at 0/1 proves GetFilteredVideoFrame writes the sink's 1/25 into it.
    AVRational timeBase{0, 1};
    // With nothing queued the call returns -2 rather than a frame.
    EXPECT_EQ(GetFilteredVideoFrame(sink, out.get(), timeBase), -2);

    TFramePtr in = NewFrame(AV_PIX_FMT_YUV420P, 64, 48);
    in->pts = 7;
    in->interlaced_frame = 1;
    in->top_field_first = 1;
    ASSERT_GE(FF.av_buffersrc_add_frame(source, in.get()), 0);
    // One queued picture yields 1, with the sink's format and size, and the pts and interlace
    // flags carried through.
    ASSERT_EQ(GetFilteredVideoFrame(sink, out.get(), timeBase), 1);
    EXPECT_EQ(out->format, AV_PIX_FMT_RGB24);
    EXPECT_EQ(out->width, 64);
    EXPECT_EQ(out->height, 48);
    EXPECT_EQ(out->pts, 7);
    EXPECT_EQ(out->interlaced_frame, 1);
    EXPECT_EQ(out->top_field_first, 1);
    EXPECT_EQ(timeBase.num, 1);
    EXPECT_EQ(timeBase.den, 25);
    FF.av_frame_unref(out.get());

    // A null frame ends the source's stream, so the sink then reports AVERROR_EOF.
    ASSERT_GE(FF.av_buffersrc_add_frame(source, nullptr), 0);
    EXPECT_EQ(GetFilteredVideoFrame(sink, out.get(), timeBase), AVERROR_EOF);
}

// The first argument is the decoding time and the second the reordered time. Trace: (2,3) has a
// reordered time below the last 4, so FaultyPts becomes 1. With FaultyDts still 0 the decoding
// time 2 wins, and it keeps winning at (3,5). A missing time yields the other one.
TEST(Helpers, CorrectTimestamp) {
    const int64_t none = AV_NOPTS_VALUE;
    // Steady reordered times win; decoding times take over when reordered times go wrong.
    TTimestampCorrection state;
    EXPECT_EQ(CorrectTimestamp(state, 0, 2), 2);
    EXPECT_EQ(CorrectTimestamp(state, 1, 4), 4);
    EXPECT_EQ(CorrectTimestamp(state, 2, 3), 2); // reordered went back: one faulty, none for decoding
    EXPECT_EQ(state.FaultyPts, 1);
    EXPECT_EQ(CorrectTimestamp(state, 3, 5), 3);
    EXPECT_EQ(CorrectTimestamp(state, none, 6), 6);
    EXPECT_EQ(CorrectTimestamp(state, 7, none), 7);
    // Reset clears the last times, so the next pair is judged without history.
    state.Reset();
    EXPECT_EQ(state.LastDts, none);
    EXPECT_EQ(CorrectTimestamp(state, none, none), none);
    EXPECT_EQ(CorrectTimestamp(state, 5, 9), 9);
    // Decoding time 5 repeats the last 5, so FaultyDts becomes 1; with FaultyPts 0 after the reset
    // the reordered time 10 wins.
    EXPECT_EQ(CorrectTimestamp(state, 5, 10), 10); // a repeated decoding time counts against it
    EXPECT_EQ(state.FaultyDts, 1);
}
