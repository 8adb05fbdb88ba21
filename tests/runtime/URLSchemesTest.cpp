/*
 * Tests the URL scheme layer. The "unicode" scheme lets the media libraries open, read, seek and
 * write local files whose names are non-ASCII or not valid UTF-8. The tests also cover the file
 * name and URL conversions, and a registry that turns plug-in-shaped stream entry points into a
 * new scheme. The fixture uses ffmpeg to generate a 2-second, 8 kHz, mono 16-bit WAV under a
 * non-ASCII name in a scratch directory and keeps its bytes. Reads are compared with the WAV's
 * "data" chunk payload taken from those bytes.
 */
#include "runtime/URLSchemes.h"
#include "runtime/FFLoad.h"
#include "runtime/InterruptCB.h"
#include "runtime/UnicodeProtocol.h"
#include "support/MediaLibs.h"
#include "support/TestPaths.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file in binary; a file that cannot be opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The payload of a WAV file's "data" chunk and its offset in the file.
std::pair<size_t, std::string> WavData(const std::string& bytes) {
    // Starts after the 12-byte RIFF header ("RIFF", the size and "WAVE"). Each chunk is a 4-byte
    // id followed by a 4-byte size, read here in host byte order.
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        uint32_t size;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (bytes.compare(at, 4, "data") == 0) return {at + 8, bytes.substr(at + 8, size)};
        // Chunks are padded to an even length, so a 17-byte chunk at 12 moves the scan to 12 + 8 +
        // 17 + 1 = 38.
        at += 8 + size + (size & 1);
    }
    // Offset 0 and an empty payload mean no "data" chunk was found.
    return {0, {}};
}

// Reads every packet of an input; returns their bytes joined.
std::string ReadAllPackets(AVFormatContext* input) {
    std::string data;
    AVPacket* packet = FF.av_packet_alloc();
    while (FF.av_read_frame(input, packet) >= 0) {
        data.append(reinterpret_cast<const char*>(packet->data), static_cast<size_t>(packet->size));
        // Each packet is unreferenced once appended, since av_read_frame fills the same packet
        // again.
        FF.av_packet_unref(packet);
    }
    FF.av_packet_free(&packet);
    return data;
}

// A stream plug-in shaped like the DVD plug-in's C entry points, over a local file.
struct TPlugStream {
    // Error is what PlugError returns; nothing here ever sets it, so it stays empty.
    std::FILE* File;
    std::string Error;
};
int PlugOpen(const char* address, void** stream) {
    // The address is "teststream:<path>"; everything after the first ':' is the file path.
    const char* name = std::strchr(address, ':') + 1;
    std::FILE* file = std::fopen(name, "rb");
    // Failures come back as negative errno, which the scheme passes on unchanged, for example
    // AVERROR(ENOENT) for a missing file.
    if (!file) return -errno;
    *stream = new TPlugStream{file, {}};
    return 0;
}
int PlugRead(void* stream, unsigned char* buffer, int size) {
    auto* s = static_cast<TPlugStream*>(stream);
    const size_t n = std::fread(buffer, 1, static_cast<size_t>(size), s->File);
    // Returns a short count near the end, 0 at the end and -EIO on a stream error.
    return std::ferror(s->File) ? -EIO : static_cast<int>(n);
}
int64_t PlugSeek(void* stream, int64_t offset, int whence) {
    auto* s = static_cast<TPlugStream*>(stream);
    // AVSEEK_SIZE asks for the total size, measured by seeking to the end and back so the read
    // position is unchanged.
    if (whence == AVSEEK_SIZE) {
        const long at = std::ftell(s->File);
        std::fseek(s->File, 0, SEEK_END);
        const long size = std::ftell(s->File);
        std::fseek(s->File, at, SEEK_SET);
        return size;
    }
    if (std::fseek(s->File, static_cast<long>(offset), whence) != 0) return -errno;
    // Returns the new absolute position.
    return std::ftell(s->File);
}
int64_t PlugDuration(void*) {
    // A fixed duration in microseconds (4.321 s), which the tests expect to see as the input's
    // duration.
    return 4321000;
}
const char* PlugError(void* stream) {
    return static_cast<TPlugStream*>(stream)->Error.c_str();
}
void PlugClose(void* stream) {
    auto* s = static_cast<TPlugStream*>(stream);
    std::fclose(s->File);
    delete s;
}

class URLSchemes : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(testsupport::LoadMedia());
        // The non-ASCII name makes every open of this file depend on the unicode scheme.
        wav_ = dir_.File("Grüße – 音声 ☃.wav");
        ASSERT_NO_FATAL_FAILURE(
            testsupport::RunFFmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-ac", "1", "-ar",
                                    "8000", "-c:a", "pcm_s16le", wav_}));
        bytes_ = ReadFile(wav_);
        // Two seconds at 8000 samples of 2 bytes each is 32000 bytes of samples, so the file with
        // its headers must be larger.
        ASSERT_GT(bytes_.size(), 32000u);
    }
    testsupport::ScratchDir dir_;
    std::string wav_;
    std::string bytes_;
};

} // namespace

TEST_F(URLSchemes, ANonASCIINameOpensThroughTheUnicodeSchemeAndReadsBackByteForByte) {
    TInputContext input;
    ASSERT_EQ(OpenInput(input, UnicodeURLPrefix + wav_), 0);
    ASSERT_GE(FindStreamInfo(input.get()), 0);
    EXPECT_STREQ(input->iformat->name, "wav");
    EXPECT_EQ(URLToFileName(input->url), wav_);
    EXPECT_EQ(FF.avio_size(input->pb), static_cast<int64_t>(bytes_.size()));
    // The unicode scheme reports no duration of its own, unlike the plug-in scheme below.
    EXPECT_EQ(SchemeDuration(input.get()), AV_NOPTS_VALUE);
    const auto [offset, payload] = WavData(bytes_);
    ASSERT_FALSE(payload.empty());
    EXPECT_TRUE(ReadAllPackets(input.get()) == payload);

    // Seek to one second: the next packet starts 16000 bytes into the samples.
    ASSERT_GE(FF.av_seek_frame(input.get(), 0, 8000, AVSEEK_FLAG_BACKWARD), 0);
    AVPacket* packet = FF.av_packet_alloc();
    ASSERT_GE(FF.av_read_frame(input.get(), packet), 0);
    EXPECT_EQ(packet->pts, 8000);
    // pos is a byte offset in the file, so it is the data chunk's offset plus 16000.
    EXPECT_EQ(packet->pos, static_cast<int64_t>(offset + 16000));
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(packet->data), static_cast<size_t>(packet->size)) ==
                bytes_.substr(offset + 16000, static_cast<size_t>(packet->size)));
    FF.av_packet_free(&packet);
}

TEST_F(URLSchemes, OutputsWriteThroughTheUnicodeScheme) {
    TInputContext input;
    // The input uses the plain path; only the output goes through the unicode scheme.
    ASSERT_EQ(OpenInput(input, wav_), 0);
    ASSERT_GE(FindStreamInfo(input.get()), 0);

    const std::string target = dir_.File("Ausgabe ñ 出力.wav");
    AVFormatContext* raw = nullptr;
    ASSERT_GE(FF.avformat_alloc_output_context2(&raw, nullptr, "wav", nullptr), 0);
    TOutputContext output(raw);
    AVStream* stream = FF.avformat_new_stream(output.get(), nullptr);
    ASSERT_GE(FF.avcodec_parameters_copy(stream->codecpar, input->streams[0]->codecpar), 0);
    stream->time_base = input->streams[0]->time_base;
    ASSERT_EQ(OpenOutput(output.get(), UnicodeURLPrefix + target), 0);
    // OpenOutput installs the shared interrupt callback on the output context.
    EXPECT_EQ(output->interrupt_callback.callback, &InterruptCallback);
    ASSERT_GE(FF.avformat_write_header(output.get(), nullptr), 0);
    AVPacket* packet = FF.av_packet_alloc();
    while (FF.av_read_frame(input.get(), packet) >= 0) {
        packet->stream_index = 0;
        // Converts timestamps from the input stream's time base to the output stream's.
        FF.av_packet_rescale_ts(packet, input->streams[0]->time_base, stream->time_base);
        ASSERT_GE(FF.av_interleaved_write_frame(output.get(), packet), 0);
    }
    FF.av_packet_free(&packet);
    ASSERT_GE(FF.av_write_trailer(output.get()), 0);
    // Finishes with the output before the file is read back.
    output.reset();

    // Only the sample payloads are compared, because the two files' headers need not match byte
    // for byte.
    EXPECT_TRUE(WavData(ReadFile(target)).second == WavData(bytes_).second);
}

TEST_F(URLSchemes, SchemeOperations) {
    const std::string url = UnicodeURLPrefix + wav_;
    void* stream = nullptr;
    ASSERT_EQ(UnicodeOpen(url.c_str(), AVIO_FLAG_READ, &stream), 0);
    std::string read;
    unsigned char buffer[1000];
    // Reads until 0 at the end or a negative error.
    for (int n; (n = UnicodeRead(stream, buffer, sizeof buffer)) > 0;)
        read.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
    EXPECT_TRUE(read == bytes_);
    const auto size = static_cast<int64_t>(bytes_.size());
    EXPECT_EQ(UnicodeSeek(stream, 0, AVSEEK_SIZE), size);
    EXPECT_EQ(UnicodeSeek(stream, 100, SEEK_SET), 100);
    EXPECT_EQ(UnicodeSeek(stream, 20, SEEK_CUR), 120);
    EXPECT_EQ(UnicodeSeek(stream, -4, SEEK_END), size - 4);
    // After seeking to 4 bytes before the end, a 10-byte read returns only 4, and the next returns
    // 0.
    EXPECT_EQ(UnicodeRead(stream, buffer, 10), 4);
    EXPECT_EQ(UnicodeRead(stream, buffer, 10), 0);
    EXPECT_EQ(UnicodeSeek(stream, -1, SEEK_SET), -EINVAL);
    EXPECT_EQ(UnicodeWrite(stream, buffer, 4), -EBADF); // opened for reading
    UnicodeClose(stream);

    const std::string missing = UnicodeURLPrefix + dir_.File("nicht da.wav");
    // A failed open returns the negative errno and leaves the handle null.
    EXPECT_EQ(UnicodeOpen(missing.c_str(), AVIO_FLAG_READ, &stream), -ENOENT);
    EXPECT_EQ(stream, nullptr);

    // Writing creates (and truncates); read-write reads back what was written.
    const std::string created = UnicodeURLPrefix + dir_.File("neu ü.bin");
    ASSERT_EQ(UnicodeOpen(created.c_str(), AVIO_FLAG_WRITE, &stream), 0);
    EXPECT_EQ(UnicodeWrite(stream, reinterpret_cast<const unsigned char*>("hello"), 5), 5);
    UnicodeClose(stream);
    EXPECT_EQ(ReadFile(dir_.File("neu ü.bin")), "hello");
    ASSERT_EQ(UnicodeOpen(created.c_str(), AVIO_FLAG_READ_WRITE, &stream), 0);
    // Size 0 shows that a read-write open also truncates the "hello" written before.
    EXPECT_EQ(UnicodeSeek(stream, 0, AVSEEK_SIZE), 0);
    EXPECT_EQ(UnicodeWrite(stream, reinterpret_cast<const unsigned char*>("abc"), 3), 3);
    EXPECT_EQ(UnicodeSeek(stream, 1, SEEK_SET), 1);
    // After writing "abc" and seeking to 1, two bytes remain, "bc".
    EXPECT_EQ(UnicodeRead(stream, buffer, 10), 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 2), "bc");
    UnicodeClose(stream);
}

// A 5 GiB sparse file checks that sizes and positions beyond 32 bits come through: 5 << 30 is
// 5368709120, and 4 << 30 is 4294967296, one more than the largest 32-bit value.
TEST_F(URLSchemes, TheSizeOfAFileBeyondFourGigabytes) {
    const std::string big = dir_.File("groß.bin");
    const int fd = ::open(big.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 5LL << 30), 0); // sparse
    ::close(fd);
    void* stream = nullptr;
    ASSERT_EQ(UnicodeOpen((UnicodeURLPrefix + big).c_str(), AVIO_FLAG_READ, &stream), 0);
    EXPECT_EQ(UnicodeSeek(stream, 0, AVSEEK_SIZE), 5368709120LL);
    EXPECT_EQ(UnicodeSeek(stream, 4LL << 30, SEEK_SET), 4294967296LL);
    UnicodeClose(stream);
}

TEST_F(URLSchemes, AnInvalidUTF8NameIsWrappedAndStillOpens) {
    const std::string odd = dir_.File("latin1 \xE9t\xE9.wav");
    // The generated WAV is renamed to a name that is not valid UTF-8; FileNameToURL must wrap it,
    // and URLToFileName must undo the wrapping.
    ASSERT_EQ(std::rename(wav_.c_str(), odd.c_str()), 0);
    const std::string url = FileNameToURL(odd);
    EXPECT_EQ(url, UnicodeURLPrefix + odd);
    EXPECT_EQ(URLToFileName(url), odd);
    TInputContext input;
    ASSERT_EQ(OpenInput(input, url), 0);
    EXPECT_TRUE(ReadAllPackets(input.get()) == WavData(bytes_).second);
}

TEST(FileNames, NamesAndURLs) {
    const struct {
        std::string name;
        bool wrapped;
    } names[] = {
        {"/tmp/plain name.wav", false},
        {"/tmp/Grüße 音声.wav", false},
        {"opendvd:/dev/sr0|Title=1,FromChapter=1", false},
        {"http://host/\xff", false},   // a known protocol is never wrapped
        {"/media/a:b/\xff.vob", true}, // only the text before the first ':' is compared with the list
        {"/tmp/\xC3.wav", true},
        {"/tmp/\xED\xA0\x80.wav", true}, // an encoded surrogate
        {"", false},
    };
    // FileNameToURL adds the prefix only when NeedsUnicodeName says so, and URLToFileName restores
    // every name exactly.
    for (const auto& row : names) {
        EXPECT_EQ(NeedsUnicodeName(row.name), row.wrapped) << row.name;
        EXPECT_EQ(FileNameToURL(row.name), row.wrapped ? UnicodeURLPrefix + row.name : row.name);
        EXPECT_EQ(URLToFileName(FileNameToURL(row.name)), row.name);
    }
    // Only a non-empty name after "unicode:utf8:" is unwrapped; the bare prefix and the utf16 form
    // come back unchanged.
    EXPECT_EQ(URLToFileName("unicode:utf8:"), "unicode:utf8:");
    EXPECT_EQ(URLToFileName("unicode:utf8:x"), "x");
    EXPECT_EQ(URLToFileName("unicode:utf16:x"), "unicode:utf16:x");
}

TEST_F(URLSchemes, RegistryAndThePluginShapedScheme) {
    RegisterUnicodeProtocol();
    // Registering the unicode scheme a second time still leaves it registered.
    RegisterUnicodeProtocol();
    EXPECT_TRUE(URLSchemeRegistered("unicode"));
    TURLScheme incomplete;
    incomplete.Open = &UnicodeOpen;
    // Refused because only Open is set; unicodeAgain below has Open, Read and Close and is refused
    // only for its name.
    EXPECT_FALSE(RegisterURLScheme("incomplete", incomplete));
    TURLScheme unicodeAgain;
    unicodeAgain.Open = &UnicodeOpen;
    unicodeAgain.Read = &UnicodeRead;
    unicodeAgain.Close = &UnicodeClose;
    EXPECT_FALSE(RegisterURLScheme("unicode", unicodeAgain)); // taken
    EXPECT_FALSE(RegisterURLScheme("bad name", unicodeAgain));

    TStreamEntryPoints plug;
    plug.Open = &PlugOpen;
    plug.Read = &PlugRead;
    plug.Seek = &PlugSeek;
    plug.Duration = &PlugDuration;
    plug.Error = &PlugError;
    plug.Close = &PlugClose;
    // StreamScheme adapts the C-style entry points into a scheme the registry accepts.
    ASSERT_TRUE(RegisterURLScheme("teststream", StreamScheme(plug)));

    // A caller-prepared context is used, and the scheme's duration is the input's duration.
    TInputContext input(FF.avformat_alloc_context());
    // Kept to check that OpenInput fills the caller's context rather than replacing it.
    AVFormatContext* prepared = input.get();
    ASSERT_EQ(OpenInput(input, "teststream:" + wav_), 0);
    EXPECT_EQ(input.get(), prepared);
    EXPECT_EQ(input->duration, 4321000);
    ASSERT_GE(FindStreamInfo(input.get()), 0);
    // The duration comes from the plug-in's Duration at open and survives FindStreamInfo.
    EXPECT_EQ(input->duration, 4321000);
    EXPECT_EQ(SchemeDuration(input.get()), 4321000);
    EXPECT_TRUE(ReadAllPackets(input.get()) == WavData(bytes_).second);
    input.reset();

    // The plug-in's errors come back as they are; it cannot be written.
    EXPECT_EQ(OpenInput(input, "teststream:" + dir_.File("absent.wav")), AVERROR(ENOENT));
    // After a failed open the input holder is left empty.
    EXPECT_EQ(input, nullptr);
    AVFormatContext* raw = nullptr;
    ASSERT_GE(FF.avformat_alloc_output_context2(&raw, nullptr, "wav", nullptr), 0);
    TOutputContext output(raw);
    EXPECT_EQ(OpenOutput(output.get(), "teststream:" + dir_.File("out.wav")), AVERROR(EROFS));

    UnregisterURLScheme("teststream");
    EXPECT_FALSE(URLSchemeRegistered("teststream"));
    // Once unregistered, the scheme can no longer be found from a URL.
    EXPECT_EQ(FindURLScheme("teststream:x"), nullptr);
}
