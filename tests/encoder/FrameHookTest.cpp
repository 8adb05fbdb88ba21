// Frame hooks: adding hook libraries to a task's chain with every result and message, one loaded
// library shared by several chains, running and releasing a chain; the shipped watermark and timecode
// hooks on real pictures.

#include "engine/FrameHook.h"
#include "EncoderTestSupport.h"
#include "support/TestPaths.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <QColor>
#include <QImage>
#include <QPainter>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

using namespace testsupport;

namespace {

// Test hooks are named libtesthook_<Name>.so under tests/hooks/ in the build folder, e.g.
// "recording" gives BuildDir() + "tests/hooks/libtesthook_recording.so".
std::string TestHook(const std::string& Name) {
    return BuildDir() + "tests/hooks/libtesthook_" + Name + ".so";
}
// Shipped hooks lie in hooks/ under the application folder, e.g. "watermark" gives AppDir() +
// "hooks/libwatermark.so".
std::string ShippedHook(const std::string& Name) {
    return AppDir() + "hooks/lib" + Name + ".so";
}

// The calls the recording test hook saw since the last clear.
std::string RecordedCalls() {
    // RTLD_NOLOAD returns a handle only when the library is already loaded, so reading the record
    // never loads it. Otherwise the text "(not loaded)" is returned.
    void* handle = ::dlopen(TestHook("recording").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) return "(not loaded)";
    auto calls = reinterpret_cast<const char* (*)()>(::dlsym(handle, "RecordedCalls"));
    // The text is copied into a std::string before dlclose. The dlclose only drops the reference
    // this dlopen took, so chains that hold the library keep it loaded.
    std::string text = calls();
    ::dlclose(handle);
    return text;
}
// Does nothing when the library is not loaded yet.
void ClearRecordedCalls() {
    if (void* handle = ::dlopen(TestHook("recording").c_str(), RTLD_NOW | RTLD_NOLOAD)) {
        reinterpret_cast<void (*)()>(::dlsym(handle, "ClearRecordedCalls"))();
        ::dlclose(handle);
    }
}

class FrameHookTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PrepareEncoderTest());
        // The recording library can stay loaded from earlier tests in this process. Clearing here
        // makes each test's expected record hold only its own calls.
        ClearRecordedCalls();
    }
    // Looks only at error-level entries for the text.
    bool Logged(const std::string& Text) const { return TEncoderLog::Instance().Contains(llError, Text); }
    int LoggedContaining(const std::string& Part) const {
        return TEncoderLog::Instance().CountContaining(Part);
    }
    // A fresh scratch folder for each test, since gtest makes a new fixture object per test.
    ScratchDir FScratch;
};

} // namespace

// --- adding hooks ---

TEST_F(FrameHookTest, NoArgumentsAtAllAreRefused) {
    TFrameHookChain chain;
    // An empty argument list is refused with -2, whether it comes as a vector or as argc 0.
    EXPECT_EQ(FrameHookAdd(chain, std::vector<std::string>{}), -2);
    // The argv array holds only its null terminator, matching argc 0.
    char* argv[] = {nullptr};
    EXPECT_EQ(FrameHookAdd(chain, 0, argv), -2);
    EXPECT_TRUE(chain.Empty());
}

TEST_F(FrameHookTest, LibraryWithoutConfigureIsAcceptedAloneAndRefusedWithAnArgument) {
    const std::string path = TestHook("noconfigure");
    TFrameHookChain chain;
    EXPECT_EQ(FrameHookAdd(chain, {path}), 0);
    ASSERT_EQ(chain.Count(), 1u);
    EXPECT_EQ(chain.Entry(0)->Configure, nullptr);
    EXPECT_NE(chain.Entry(0)->Process, nullptr);
    // With no Configure entry point no context is made, so Context stays null.
    EXPECT_EQ(chain.Entry(0)->Context, nullptr);

    TFrameHookChain other;
    // Only Configure can take arguments. A library without it is refused with -2 as soon as
    // anything follows the path, and the chain stays empty.
    EXPECT_EQ(FrameHookAdd(other, {path, "-x"}), -2);
    EXPECT_TRUE(other.Empty());
    EXPECT_TRUE(Logged("Failed to find Configure entrypoint in " + path));
}

TEST_F(FrameHookTest, LibraryWithoutProcessIsRefused) {
    const std::string path = TestHook("noprocess");
    TFrameHookChain chain;
    // Process is required: a library without it is refused even with no arguments.
    EXPECT_EQ(FrameHookAdd(chain, {path}), -2);
    EXPECT_TRUE(chain.Empty());
    EXPECT_TRUE(Logged("Failed to find Process entrypoint in " + path));
}

TEST_F(FrameHookTest, MissingLibraryLogsTheLoadersTextAndFails) {
    // One absolute path into the scratch folder that does not exist, and one bare name the dynamic
    // linker searches for.
    for (const std::string& name :
         {FScratch.File("libno-such-hook.so"), std::string("libno-such-hook-here.so")}) {
        SCOPED_TRACE(name);
        // What the dynamic linker says about that name.
        ASSERT_EQ(::dlopen(name.c_str(), RTLD_NOW), nullptr);
        const std::string loaderText = ::dlerror();
        TFrameHookChain chain;
        // A library that cannot be loaded gives -1, distinct from the -2 for missing entry points.
        EXPECT_EQ(FrameHookAdd(chain, {name, "-a", "1"}), -1);
        EXPECT_TRUE(chain.Empty());
        EXPECT_TRUE(Logged(loaderText)) << loaderText;
        // A failed load leaves nothing behind in the table of loaded hook libraries.
        EXPECT_EQ(LoadedHookLibrary(name), nullptr);
    }
}

TEST_F(FrameHookTest, ConfigureThatRefusesFailsAndLeavesTheChainAsItWas) {
    const std::string path = TestHook("recording");
    TFrameHookChain chain;
    ASSERT_EQ(FrameHookAdd(chain, {path, "first"}), 0);
    // The argument "refuse" makes the recording hook's Configure fail. The result is -22, and the
    // entry added before stays as the only one.
    EXPECT_EQ(FrameHookAdd(chain, {path, "refuse"}), -22);
    EXPECT_TRUE(Logged("Failed to Configure " + path));
    EXPECT_EQ(chain.Count(), 1u);
}

TEST_F(FrameHookTest, TheHookGetsItsPathArgumentsAndANullEndedArgv) {
    const std::string path = TestHook("recording");
    TFrameHookChain chain;
    ASSERT_EQ(FrameHookAdd(chain, {path, "-f", "logo file.png", "-a", "0.5"}), 0);
    // The record lists only the arguments after the path, joined by commas, and keeps "logo
    // file.png" as one argument.
    EXPECT_EQ(RecordedCalls(), "Configure(-f,logo file.png,-a,0.5) ");
}

TEST_F(FrameHookTest, OneLibraryForTwoTasksIsLoadedOnceWithTwoContexts) {
    const std::string path = TestHook("recording");
    // Earlier tests may already have loaded this library, so the expected count is taken relative
    // to the state before.
    const bool loadedBefore = LoadedHookLibrary(path) != nullptr;
    const size_t countBefore = LoadedHookLibraryCount();
    TFrameHookChain first, second;
    // Two tasks add their hooks at the same time.
    int results[2] = {1, 1};
    std::thread a([&] { results[0] = FrameHookAdd(first, {path, "a"}); });
    std::thread b([&] { results[1] = FrameHookAdd(second, {path, "b"}); });
    a.join();
    b.join();
    ASSERT_EQ(results[0], 0);
    ASSERT_EQ(results[1], 0);
    // Two concurrent adds load the library at most once: the count grows by one only if it was not
    // loaded before.
    EXPECT_EQ(LoadedHookLibraryCount(), countBefore + (loadedBefore ? 0 : 1));
    // The same file named another way is the same library.
    const std::string otherName =
        (std::filesystem::path(BuildDir()) / "tests" / "." / "hooks" / "libtesthook_recording.so").string();
    TFrameHookChain third;
    ASSERT_EQ(FrameHookAdd(third, {otherName, "c"}), 0);
    EXPECT_EQ(LoadedHookLibraryCount(), countBefore + (loadedBefore ? 0 : 1));
    EXPECT_EQ(LoadedHookLibrary(otherName), LoadedHookLibrary(path));

    // One entry each, with the library's entry points and a context of its own.
    ASSERT_EQ(first.Count(), 1u);
    ASSERT_EQ(second.Count(), 1u);
    // Both entries share the library's Process pointer, but each Configure made its own non-null
    // context.
    EXPECT_EQ(first.Entry(0)->Process, second.Entry(0)->Process);
    EXPECT_NE(first.Entry(0)->Context, nullptr);
    EXPECT_NE(first.Entry(0)->Context, second.Entry(0)->Context);
    ClearRecordedCalls();
    uint8_t pixel = 0;
    // A one-pixel grey picture: one plane with a line size of 1.
    FrameHookPicture picture{{&pixel}, {1}};
    FrameHookProcess(first, &picture, AV_PIX_FMT_GRAY8, 1, 1, 40);
    FrameHookProcess(second, &picture, AV_PIX_FMT_GRAY8, 1, 1, 80);
    // Each Process call is recorded with its size, its pts and the argument its context was
    // configured with, in the order the chains ran.
    EXPECT_EQ(RecordedCalls(), "Process[8 1x1 40](a) Process[8 1x1 80](b) ");
}

TEST_F(FrameHookTest, ProcessRunsEveryHookInOrderAndReleaseEmptiesTheChain) {
    const std::string path = TestHook("recording");
    TFrameHookChain chain;
    ASSERT_EQ(FrameHookAdd(chain, {path, "one"}), 0);
    // The middle hook has no Configure. It writes no record of its own but still runs.
    ASSERT_EQ(FrameHookAdd(chain, {TestHook("noconfigure")}), 0);
    ASSERT_EQ(FrameHookAdd(chain, {path, "two"}), 0);
    ClearRecordedCalls();
    std::vector<uint8_t> plane(64 * 48, 0);
    FrameHookPicture picture{{plane.data()}, {64}};
    FrameHookProcess(chain, &picture, AV_PIX_FMT_GRAY8, 64, 48, FRAMEHOOK_NOPTS);
    // The plane starts at 0, and each of the three hooks adds one to the first byte.
    EXPECT_EQ(plane[0], 3) << "each of the three hooks ran once";
    // FRAMEHOOK_NOPTS shows in the record as the smallest 64-bit value.
    EXPECT_EQ(RecordedCalls(), "Process[8 64x48 -9223372036854775808](one) "
                               "Process[8 64x48 -9223372036854775808](two) ");
    ClearRecordedCalls();
    // Release runs the hooks' release calls in chain order and empties the chain.
    FrameHookRelease(chain);
    EXPECT_TRUE(chain.Empty());
    // (The library without Configure keeps its own record.)
    EXPECT_EQ(RecordedCalls(), "Release(one) Release(two) ");
    // A second release of the emptied chain records nothing new.
    FrameHookRelease(chain);
    EXPECT_EQ(RecordedCalls(), "Release(one) Release(two) ");
}

TEST_F(FrameHookTest, ReleaseOfAnEmptyChainDoesNothing) {
    TFrameHookChain chain;
    FrameHookRelease(chain);
    EXPECT_TRUE(chain.Empty());
    EXPECT_EQ(RecordedCalls(), "");
    std::vector<uint8_t> plane(4, 9);
    FrameHookPicture picture{{plane.data()}, {2}};
    // Processing an empty chain leaves the picture alone, so the bytes set to 9 stay 9.
    FrameHookProcess(chain, &picture, AV_PIX_FMT_GRAY8, 2, 2, 0);
    EXPECT_EQ(plane, std::vector<uint8_t>(4, 9));
}

TEST_F(FrameHookTest, AChainReleasesItsHooksWhenItGoesAway) {
    {
        TFrameHookChain chain;
        ASSERT_EQ(FrameHookAdd(chain, {TestHook("recording"), "kept"}), 0);
        // The record is cleared after the add, so only what the chain's destruction does shows at
        // the end.
        ClearRecordedCalls();
    }
    // Leaving the scope released the hook just as FrameHookRelease does.
    EXPECT_EQ(RecordedCalls(), "Release(kept) ");
}

TEST_F(FrameHookTest, LoadingTouchesNeitherTheCurrentFolderNorPath) {
    const std::filesystem::path folder = std::filesystem::current_path();
    const char* pathVariable = std::getenv("PATH");
    // getenv may return null, and that case is compared as an empty string.
    const std::string pathBefore = pathVariable ? pathVariable : "";
    TFrameHookChain chain;
    ASSERT_EQ(FrameHookAdd(chain, {TestHook("noconfigure")}), 0);
    // The missing image makes the watermark's Configure fail with -22, so a failing Configure is
    // covered as well as a successful load.
    ASSERT_EQ(FrameHookAdd(chain, {ShippedHook("watermark"), "-f", FScratch.File("none.png")}), -22);
    EXPECT_EQ(std::filesystem::current_path(), folder);
    pathVariable = std::getenv("PATH");
    EXPECT_EQ(pathVariable ? pathVariable : "", pathBefore);
}

TEST_F(FrameHookTest, ARelativePathIsTakenFromTheCurrentFolderOrElseBesideTheProgram) {
    // The folder is saved here and restored after the scratch folder has served as current folder.
    const std::filesystem::path folder = std::filesystem::current_path();
    // This program lies in tests/, the test hooks in tests/hooks/.
    std::filesystem::current_path(FScratch.Path());
    TFrameHookChain chain;
    // The scratch folder holds no hooks/ folder, so this relative name can only be found beside
    // the program, under tests/hooks/.
    EXPECT_EQ(FrameHookAdd(chain, {"hooks/libtesthook_noconfigure.so"}), 0);
    std::filesystem::create_directories(FScratch.File("local"));
    // A copy of the library without Process, placed in the current folder under a relative name. A
    // -2 with the Process message then shows that this copy was the one loaded.
    std::filesystem::copy_file(TestHook("noprocess"), FScratch.File("local/libhook.so"));
    EXPECT_EQ(FrameHookAdd(chain, {"local/libhook.so"}), -2) << "found in the current folder";
    // The logged path keeps the relative name as given.
    EXPECT_TRUE(Logged("Failed to find Process entrypoint in local/libhook.so"));
    std::filesystem::current_path(folder);
    // Only the first hook was added; the refused one left the chain unchanged.
    EXPECT_EQ(chain.Count(), 1u);
}
