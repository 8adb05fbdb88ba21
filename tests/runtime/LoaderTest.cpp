/*
 * Checks the media library loader: the file name derived for each library row, the library sets,
 * and loading through a folder with a fallback to the plain name on the system search path. It
 * also checks how entry points are bound into a TFFEntryPoints table and how a failure unloads
 * every library of the set. The free helpers for folder loading and symbol binding get their own
 * tests. Most tests use a TScratchLoader with a private table. Only the test that loads through
 * the process-wide loader binds the global FF.
 */
#include "runtime/FFLoad.h"
#include "runtime/URLSchemes.h"
#include "support/TestPaths.h"

#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

// A loader with its own entry table, so the process table FF is left alone.
struct TScratchLoader {
    // entries is declared before loader, so it is built first and *entries is valid when the
    // loader is constructed. The unique_ptr keeps the table's address fixed for the loader's
    // lifetime.
    explicit TScratchLoader(std::vector<TLibraryItem> table = DefaultLibraryTable())
        : entries(std::make_unique<TFFEntryPoints>()), loader(*entries, std::move(table)) {}
    std::unique_ptr<TFFEntryPoints> entries;
    TFFLoader loader;
};

// Uses dladdr to name the shared object file that contains an address. It returns an empty string
// when the lookup fails or gives no file name.
std::string LoadedFrom(const void* address) {
    Dl_info info{};
    return dladdr(address, &info) && info.dli_fname ? info.dli_fname : "";
}

// Overwrites any existing file, so a name can be reused within one scratch folder.
void CopyAs(const std::string& from, const std::string& to) {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

} // namespace

// Names are lib<name>.so.<major>, with the major version taken from the headers the tests are
// built against. The mlMSVCRT row names the C library.
TEST(LoaderTable, FileNamesFollowTheLibrariesMajorVersions) {
    const struct {
        TMediaLibrary lib;
        std::string name;
    } cases[] = {
        {mlAVCodec, "libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR)},
        {mlAVCore, "libswresample.so." + std::to_string(LIBSWRESAMPLE_VERSION_MAJOR)},
        {mlAVDevice, "libavdevice.so." + std::to_string(LIBAVDEVICE_VERSION_MAJOR)},
        {mlAVFilter, "libavfilter.so." + std::to_string(LIBAVFILTER_VERSION_MAJOR)},
        {mlAVFormat, "libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR)},
        {mlAVUtil, "libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR)},
        {mlSwScale, "libswscale.so." + std::to_string(LIBSWSCALE_VERSION_MAJOR)},
        {mlMSVCRT, "libc.so.6"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LibraryFileName(c.lib), c.name);

    // A row without a version gives no suffix.
    auto table = DefaultLibraryTable();
    // Version -1 drops the numeric suffix from the derived name.
    table[mlSwScale].Version = -1;
    TScratchLoader scratch(table);
    EXPECT_EQ(scratch.loader.LibraryFileName(mlSwScale), "libswscale.so");
}

// Every library is in AllLibraries. The encoder and player sets hold all of them except avdevice.
// Passing an empty set to load, check or unload throws std::logic_error.
TEST(LoaderTable, LibrarySets) {
    for (int i = 0; i < MediaLibraryCount; ++i) {
        const auto lib = static_cast<TMediaLibrary>(i);
        EXPECT_TRUE(AllLibraries.Contains(lib));
        EXPECT_EQ(EncoderLibraries.Contains(lib), lib != mlAVDevice);
        EXPECT_EQ(PlayerLibraries.Contains(lib), lib != mlAVDevice);
    }
    EXPECT_THROW(LoadMediaLibraries(TMediaLibraries{}), std::logic_error);
    EXPECT_THROW(MediaLibrariesLoaded(TMediaLibraries{}), std::logic_error);
    EXPECT_THROW(UnloadMediaLibraries(TMediaLibraries{}), std::logic_error);
}

TEST(Loader, LoadsTheDistributionLibrariesByPlainNameWhenTheFolderLacksThem) {
    // The test requires that the application's lib folder holds none of the files. Loading can
    // then succeed only through the plain-name fallback resolved by the dynamic linker.
    const std::string folder = testsupport::AppDir() + "lib";
    for (int i = 0; i < MediaLibraryCount; ++i)
        ASSERT_FALSE(fs::exists(folder + "/" + LibraryFileName(static_cast<TMediaLibrary>(i))))
            << "the application's lib/ folder is expected to hold no media library";
    SetLibraryFolder(folder);
    ASSERT_TRUE(LoadMediaLibraries(EncoderLibraries)) << LoaderLastError();
    EXPECT_TRUE(MediaLibrariesLoaded(EncoderLibraries));
    EXPECT_FALSE(MediaLibraryLoaded(mlAVDevice));
    // Loading the encoder set leaves avdevice out, so AllLibraries is not fully loaded.
    EXPECT_FALSE(MediaLibrariesLoaded(AllLibraries));

    // Bound to the real libraries of the system search path, and callable.
    ASSERT_NE(FF.avcodec_open2, nullptr);
    EXPECT_THAT(LoadedFrom(reinterpret_cast<void*>(FF.avcodec_open2)), HasSubstr(LibraryFileName(mlAVCodec)));
    EXPECT_THAT(LoadedFrom(reinterpret_cast<void*>(FF.swr_alloc)), HasSubstr(LibraryFileName(mlAVCore)));
    // avcodec_version packs the major version above bit 16, so shifting by 16 must give the
    // header's major version.
    EXPECT_EQ(FF.avcodec_version() >> 16, static_cast<unsigned>(LIBAVCODEC_VERSION_MAJOR));
    const AVCodec* codec = FF.avcodec_find_decoder_by_name("pcm_s16le");
    ASSERT_NE(codec, nullptr);
    EXPECT_STREQ(FF.avcodec_get_name(codec->id), "pcm_s16le");
    char text[32];
    // snprintf is bound from the C library row, not from a media library.
    FF.snprintf(text, sizeof text, "%d-%s", 42, "x");
    EXPECT_STREQ(text, "42-x");
    // Loading the set also registers the unicode URL scheme that InterruptTest opens files
    // through.
    EXPECT_TRUE(URLSchemeRegistered("unicode"));

    // Loading again keeps the same module.
    void* handle = FFLoader().Status(mlAVCodec).Handle;
    EXPECT_TRUE(LoadMediaLibrary(mlAVCodec));
    EXPECT_EQ(FFLoader().Status(mlAVCodec).Handle, handle);

    // avdevice loads on its own request and registers its devices.
    ASSERT_TRUE(LoadMediaLibrary(mlAVDevice)) << LoaderLastError();
    // Unloading avdevice alone resets its entry point and leaves the encoder set loaded.
    UnloadMediaLibrary(mlAVDevice);
    EXPECT_FALSE(MediaLibraryLoaded(mlAVDevice));
    EXPECT_EQ(FF.avdevice_register_all, nullptr);
    EXPECT_TRUE(MediaLibrariesLoaded(EncoderLibraries));
}

TEST(Loader, AMissingEntryPointFailsAndUnloadsTheWholeSet) {
    testsupport::ScratchDir dir;
    TScratchLoader scratch;
    // The fake library is copied under the exact file name the loader derives for swscale, so the
    // loader picks it from the folder. It lacks sws_scale.
    CopyAs(FAKE_SWSCALE, dir.File(scratch.loader.LibraryFileName(mlSwScale)));
    scratch.loader.SetLibraryFolder(dir.Path());

    ASSERT_FALSE(scratch.loader.LoadMediaLibraries(EncoderLibraries));
    const std::string expected =
        "Load function sws_scale@" + scratch.loader.LibraryFileName(mlSwScale) + " error: ";
    EXPECT_THAT(scratch.loader.LoaderLastError(), StartsWith(expected));
    EXPECT_THAT(scratch.loader.LoaderLastError(), HasSubstr("undefined symbol: sws_scale"));
    // One missing mandatory symbol unloads every library of the set, and every handle returns to
    // null.
    for (int i = 0; i < MediaLibraryCount; ++i) {
        const auto lib = static_cast<TMediaLibrary>(i);
        EXPECT_FALSE(scratch.loader.MediaLibraryLoaded(lib)) << i;
        EXPECT_EQ(scratch.loader.Status(lib).Handle, nullptr) << i;
    }
    EXPECT_FALSE(scratch.loader.MediaLibrariesLoaded(EncoderLibraries));
    // Nothing points into the freed libraries, not even the entries bound before the missing one.
    EXPECT_EQ(scratch.entries->avcodec_open2, nullptr);
    EXPECT_EQ(scratch.entries->av_malloc, nullptr);
    EXPECT_EQ(scratch.entries->sws_getContext, nullptr);
    EXPECT_EQ(scratch.entries->fopen, nullptr);
}

TEST(Loader, AMissingFileNamesFolderAndFile) {
    testsupport::ScratchDir dir;
    auto table = DefaultLibraryTable();
    // Version 999 produces libswscale.so.999. That file is absent from the empty folder and from
    // the search path, so both attempts fail.
    table[mlSwScale].Version = 999;
    TScratchLoader scratch(table);
    scratch.loader.SetLibraryFolder(dir.Path());

    ASSERT_FALSE(scratch.loader.LoadMediaLibraries(EncoderLibraries));
    EXPECT_THAT(scratch.loader.LoaderLastError(),
                StartsWith("Load library " + dir.Path() + "libswscale.so.999 error: libswscale.so.999: "));
    // Neither avcodec nor avutil is left loaded after the set fails.
    EXPECT_FALSE(scratch.loader.MediaLibraryLoaded(mlAVCodec));
    EXPECT_FALSE(scratch.loader.MediaLibraryLoaded(mlAVUtil));

    // The folder without its trailing slash gives the same name.
    scratch.loader.SetLibraryFolder(dir.Path().substr(0, dir.Path().size() - 1));
    EXPECT_FALSE(scratch.loader.LoadMediaLibrary(mlSwScale));
    EXPECT_THAT(scratch.loader.LoaderLastError(),
                StartsWith("Load library " + dir.Path() + "libswscale.so.999 "));
}

TEST(Loader, AMissingOptionalEntryLeavesItsSlotNull) {
    testsupport::ScratchDir dir;
    TScratchLoader scratch;
    const std::string path = dir.File(scratch.loader.LibraryFileName(mlAVUtil));
    // The fake avutil lacks av_channel_layout_from_mask, yet loading succeeds, which makes that
    // entry optional: its slot stays null.
    CopyAs(FAKE_AVUTIL, path);
    scratch.loader.SetLibraryFolder(dir.Path());

    ASSERT_TRUE(scratch.loader.LoadMediaLibrary(mlAVUtil)) << scratch.loader.LoaderLastError();
    EXPECT_EQ(scratch.entries->av_channel_layout_from_mask, nullptr);
    ASSERT_NE(scratch.entries->av_malloc, nullptr);
    // av_malloc must come from the copied file in the folder, not from a system copy.
    EXPECT_EQ(LoadedFrom(reinterpret_cast<void*>(scratch.entries->av_malloc)), path);

    scratch.loader.UnloadMediaLibrary(mlAVUtil);
    EXPECT_FALSE(scratch.loader.MediaLibraryLoaded(mlAVUtil));
    // Unloading resets the bound entries to null.
    EXPECT_EQ(scratch.entries->av_malloc, nullptr);
}

TEST(Loader, TheCLibraryRowIgnoresTheFolder) {
    testsupport::ScratchDir dir;
    TScratchLoader scratch;
    {
        // A file named like the C library but holding plain text sits in the folder. Loading
        // succeeds, so this row does not read its file from the folder.
        std::FILE* junk = std::fopen(dir.File("libc.so.6").c_str(), "w");
        ASSERT_NE(junk, nullptr);
        std::fputs("not a library", junk);
        std::fclose(junk);
    }
    scratch.loader.SetLibraryFolder(dir.Path());
    ASSERT_TRUE(scratch.loader.LoadMediaLibrary(mlMSVCRT)) << scratch.loader.LoaderLastError();
    // strtol parses the hex text "0x1f" as 31, showing that the bound function is callable.
    EXPECT_EQ(scratch.entries->strtol("0x1f", nullptr, 16), 31);
}

TEST(LibraryHelpers, BindFunctionAndBindVariable) {
    testsupport::ScratchDir dir;
    CopyAs(FAKE_SWSCALE, dir.File("libfake.so"));
    std::string error;
    void* handle = LoadLibraryFromFolder(dir.Path(), "libfake.so", error);
    ASSERT_NE(handle, nullptr) << error;

    const int* table = nullptr;
    // A mandatory variable that is found is bound as a pointer to the symbol's data.
    BindVariable("libfake.so", handle, "fake_table", false, table);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table[3], 7);
    try {
        BindVariable("libfake.so", handle, "no_such_table", false, table);
        ADD_FAILURE() << "a missing mandatory variable must raise";
    } catch (const ELoaderError& e) {
        EXPECT_THAT(e.what(), StartsWith("Load variable no_such_table@libfake.so error: "));
    }
    // An optional variable that is missing sets the out pointer to nullptr, even though table held
    // a valid address before this call.
    BindVariable("libfake.so", handle, "no_such_table", true, table);
    EXPECT_EQ(table, nullptr);

    // decltype gives the exact function pointer type BindFunction assigns to.
    decltype(&::sws_scale) scale = nullptr;
    // A missing symbol raises ELoaderError when mandatory, and leaves nullptr when optional.
    EXPECT_THROW(BindFunction("libfake.so", handle, "sws_scale", false, scale), ELoaderError);
    BindFunction("libfake.so", handle, "sws_scale", true, scale);
    EXPECT_EQ(scale, nullptr);
    decltype(&::sws_freeContext) freeContext = nullptr;
    BindFunction("libfake.so", handle, "sws_freeContext", false, freeContext);
    EXPECT_NE(freeContext, nullptr);
    FreeLibraryHandle(handle);
}

TEST(LibraryHelpers, DependenciesInTheFolderAreOpenedFromThereFirst) {
    testsupport::ScratchDir dir;
    std::vector<std::string> names;
    // The three test libraries form a chain: top needs middle, as NeededLibraries shows. All three
    // are copied into one folder.
    for (const fs::path from : {DEP_TOP, DEP_MIDDLE, DEP_BOTTOM}) {
        CopyAs(from, dir.File(from.filename()));
        names.push_back(from.filename());
    }
    const std::string top = names[0];
    EXPECT_THAT(NeededLibraries(dir.File(top)), testing::Contains(names[1]));

    // On its own the dynamic linker does not look in the folder.
    ASSERT_EQ(dlopen(dir.File(top).c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD), nullptr);
    // A plain dlopen of top fails because the linker cannot find middle, and dlerror names it.
    void* plain = dlopen(dir.File(top).c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_EQ(plain, nullptr) << "the chain must not be found without the folder";
    EXPECT_THAT(dlerror(), HasSubstr(names[1]));

    std::string error;
    // LoadLibraryFromFolder opens the same chain successfully and returns a handle that dlsym can
    // use directly.
    void* handle = LoadLibraryFromFolder(dir.Path(), top, error);
    ASSERT_NE(handle, nullptr) << error;
    auto value = reinterpret_cast<int (*)()>(dlsym(handle, "dep_top_value"));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value(), 71);
    FreeLibraryHandle(handle);

    // Without the file in the folder the plain name is tried, and its failure is reported.
    EXPECT_EQ(LoadLibraryFromFolder(dir.Path(), "libdvdrtest_absent.so", error), nullptr);
    EXPECT_THAT(error, HasSubstr("libdvdrtest_absent.so"));
}
