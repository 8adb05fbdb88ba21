// The SDL binding: loading, the process-wide list of loaded paths and the three failure texts.

#include "player/libsdl.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

TEST(SDLLoaderTest, LoadsSDLAndBindsEveryEntryPoint) {
    TSDLLoader loader;
    ASSERT_TRUE(loader.Load(testsupport::AppDir() + "lib", SDLLibraryName)) << loader.LastErrorMessage();
    EXPECT_TRUE(loader.Loaded());
    // The folder was given without a trailing slash, and FullPath joins the two parts with "/".
    EXPECT_EQ(loader.FullPath(), testsupport::AppDir() + "lib/" + SDLLibraryName);
    EXPECT_NE(loader.Entries().SDL_Init, nullptr);
    EXPECT_NE(loader.Entries().SDL_CreateWindowFrom, nullptr);
    EXPECT_NE(loader.Entries().SDL_UpdateYUVTexture, nullptr);
    // With a trailing slash the same path results, which this loader already holds, so the load
    // succeeds.
    EXPECT_TRUE(loader.Load(testsupport::AppDir() + "lib/", SDLLibraryName)) << "the path it holds: at once";
    loader.Unload();
    EXPECT_FALSE(loader.Loaded());
    // Unloading also clears the bound entry points.
    EXPECT_EQ(loader.Entries().SDL_Init, nullptr);
}

// Loaded paths are kept process-wide. A second loader is refused the path while the first holds
// it, and can take it after Unload.
TEST(SDLLoaderTest, APathHeldByAnotherLoaderIsRefused) {
    TSDLLoader first, second;
    const std::string folder = testsupport::AppDir() + "lib";
    ASSERT_TRUE(first.Load(folder, SDLLibraryName)) << first.LastErrorMessage();
    EXPECT_FALSE(second.Load(folder, SDLLibraryName));
    EXPECT_EQ(second.LastErrorMessage(),
              folder + "/" + SDLLibraryName + " alreay loaded in another instance.");
    first.Unload();
    EXPECT_TRUE(second.Load(folder, SDLLibraryName)) << "free again once the first let go";
}

TEST(SDLLoaderTest, AMissingLibraryGivesTheLinkerText) {
    TSDLLoader loader;
    EXPECT_FALSE(loader.Load("/nonexistent", "libSDL2-none.so.0"));
    // rfind at position 0 returning 0 means the message starts with this prefix, followed by the
    // linker's own text.
    EXPECT_EQ(loader.LastErrorMessage().rfind("Load library /nonexistent/libSDL2-none.so.0 error: ", 0), 0u)
        << loader.LastErrorMessage();
    EXPECT_NE(loader.LastErrorMessage().find("libSDL2-none.so.0"), std::string::npos);
    EXPECT_FALSE(loader.Loaded());
}

// This library loads, but lacks SDL_Init, so the load fails and the message names that entry
// point.
TEST(SDLLoaderTest, ALibraryWithoutTheEntryPointsIsNotKept) {
    TSDLLoader loader;
    EXPECT_FALSE(loader.Load("", "libz.so.1"));
    EXPECT_EQ(loader.LastErrorMessage().rfind("Load function SDL_Init@libz.so.1 error: ", 0), 0u)
        << loader.LastErrorMessage();
    EXPECT_FALSE(loader.Loaded());
    EXPECT_EQ(loader.Entries().SDL_Init, nullptr);
    // A fresh loader failing the same way, rather than being told the path is taken, shows the
    // failed load left no path registered.
    TSDLLoader again;
    EXPECT_FALSE(again.Load("", "libz.so.1"));
    EXPECT_EQ(again.LastErrorMessage().find("alreay loaded"), std::string::npos)
        << "a failed load holds no path";
}
