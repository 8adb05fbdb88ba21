// The media information refuses to work without its libraries. Its own process: it starts with no
// media library loaded.

#include "mediainfo/FFDecode.h"
#include "runtime/FFLoad.h"
#include "runtime/URLSchemes.h"
#include "support/MediaLibs.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Returns the text of the EDecoderError that CheckLibraries throws, or an empty string when the
// check passes; an exception of any other type is not caught and fails the test.
std::string Refusal(const TCustomDecoder& decoder) {
    try {
        decoder.CheckLibraries();
    } catch (const EDecoderError& e) {
        return e.what();
    }
    return "";
}

TEST(MediaInfoLibraries, RefusedInOrderUntilEachIsLoaded) {
    // The loader looks in the lib folder beside the test program; at this point no media library
    // has been loaded in this process.
    SetLibraryFolder(testsupport::AppDir() + "lib");
    TFFDecoder decoder;
    // The test depends on AVCodec being absent, because the first refusal it expects names
    // AVCodec.
    ASSERT_FALSE(MediaLibraryLoaded(mlAVCodec));
    EXPECT_EQ(Refusal(decoder), "LibAVCodec not loaded.");
    // OpenFile refuses with the same exception type instead of returning false.
    EXPECT_THROW(decoder.OpenFile("anything.mpg"), EDecoderError);

    // The later libraries are loaded first: the order of the checks decides the message.
    ASSERT_TRUE(LoadMediaLibrary(mlSwScale)) << LoaderLastError();
    ASSERT_TRUE(LoadMediaLibrary(mlAVUtil)) << LoaderLastError();
    // AVUtil and SwScale are loaded, yet the refusal still names AVCodec, so AVCodec is checked
    // before both of them.
    EXPECT_EQ(Refusal(decoder), "LibAVCodec not loaded.");
    ASSERT_TRUE(LoadMediaLibrary(mlAVCodec)) << LoaderLastError();
    EXPECT_EQ(Refusal(decoder), "LibAVFormat not loaded.");
    ASSERT_TRUE(LoadMediaLibrary(mlAVFormat)) << LoaderLastError();
    // An empty message means CheckLibraries returned normally, with all four libraries loaded.
    EXPECT_EQ(Refusal(decoder), "");
    UnloadMediaLibrary(mlAVUtil);
    // With AVCodec and AVFormat loaded, removing AVUtil alone makes it the library named in the
    // refusal.
    EXPECT_EQ(Refusal(decoder), "LibAVUtil not loaded.");
    ASSERT_TRUE(LoadMediaLibrary(mlAVUtil)) << LoaderLastError();
    // AVUtil is loaded again first, so that SwScale is the only missing library and the message
    // can name it.
    UnloadMediaLibrary(mlSwScale);
    EXPECT_EQ(Refusal(decoder), "LibSwScale not loaded.");
    ASSERT_TRUE(LoadMediaLibrary(mlSwScale)) << LoaderLastError();
    EXPECT_EQ(Refusal(decoder), "");
}

TEST(MediaInfoLibraries, AttachingWithoutALibraryKeepsThePreviousInput) {
    ASSERT_NO_FATAL_FAILURE(testsupport::LoadMedia());
    testsupport::ScratchDir dir;
    const std::string first = dir.File("first.wav"), second = dir.File("second.wav");
    // Both files are one second of tone, but the second has two channels, so the inputs can be
    // told apart.
    ASSERT_NO_FATAL_FAILURE(testsupport::RunFFmpeg({"-f", "lavfi", "-i", "sine=d=1", first}));
    ASSERT_NO_FATAL_FAILURE(testsupport::RunFFmpeg({"-f", "lavfi", "-i", "sine=d=1", "-ac", "2", second}));
    TInputContext a, b;
    // OpenInput returns 0 on success.
    ASSERT_EQ(OpenInput(a, first), 0);
    ASSERT_EQ(OpenInput(b, second), 0);
    TFFDecoder decoder;
    decoder.SetFormatContext(a.get());
    ASSERT_EQ(decoder.StreamCount(), 1);

    // Without the scaler library, attaching must throw before the decoder's state changes.
    UnloadMediaLibrary(mlSwScale);
    try {
        decoder.SetFormatContext(b.get());
        // Reached only if SetFormatContext returned normally.
        ADD_FAILURE() << "attached without the scaler library";
    } catch (const EDecoderError& e) {
        EXPECT_STREQ(e.what(), "LibSwScale not loaded.");
    }
    EXPECT_EQ(decoder.FormatContext(), a.get());
    EXPECT_EQ(decoder.StreamCount(), 1);
    // Every information line ends with CR LF, so including it makes the search match the whole
    // file name.
    EXPECT_NE(decoder.FileInfoText().find("File Name: " + first + "\r\n"), std::string::npos);

    ASSERT_TRUE(LoadMediaLibrary(mlSwScale)) << LoaderLastError();
    // Once the library is back, attaching the second input succeeds and replaces the first.
    decoder.SetFormatContext(b.get());
    EXPECT_NE(decoder.FileInfoText().find("File Name: " + second + "\r\n"), std::string::npos);
}

} // namespace
