// The installed application folder holds the plug-in with its helper program beside it, and the
// installed plug-in reads discs through that helper.

#include "DVDAddress.h"
#include "support/SampleManifest.h"
#include "support/Spawn.h"
#include "support/TestPaths.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

TEST(InstalledPlugIn, ReadsDiscsThroughItsOwnHelper) {
    testsupport::ScratchDir scratch;
    const std::string prefix = scratch.Path() + "installed";
    const testsupport::TToolRun install =
        testsupport::SpawnTool("cmake", {"--install", testsupport::BuildDir(), "--prefix", prefix}, 300);
    ASSERT_EQ(install.ExitCode, 0) << install.Output << install.Errors;

    const std::string helper = prefix + "/lib/dvddec-navigation";
    ASSERT_TRUE(fs::is_regular_file(prefix + "/lib/libdvddec.so"));
    ASSERT_TRUE(fs::is_regular_file(helper));
    EXPECT_EQ(::access(helper.c_str(), X_OK), 0);

    const testsupport::TToolRun listing =
        testsupport::SpawnTool(helper, {testsupport::SampleDVDFolder()}, 60);
    EXPECT_EQ(listing.ExitCode, 0) << listing.Errors;
    EXPECT_EQ(listing.Output.rfind("dvddec-navigation 1\ntitles " +
                                       std::to_string(testsupport::SampleManifest().Titles.size()) + "\n",
                                   0),
              0u)
        << listing.Output;

    // The installed engine driver refuses a title the disc lacks with the plug-in's reason, which
    // the plug-in knows only from its helper's answer.
    const std::string address =
        dvd::FormatDVDAddress({testsupport::SampleDVDFolder(), 9, 1, 1, 0, 0, 2, 0, {}, {}});
    const testsupport::TToolRun run =
        testsupport::SpawnTool(prefix + "/ffengine", {"-i", address, scratch.File("out.mpg")}, 120);
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Errors.find("title 9 does not exist"), std::string::npos) << run.Errors;
}

} // namespace
