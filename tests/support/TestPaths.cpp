/*
 * Resolves the test programs' folders from paths the build passes in as macros, and makes scratch
 * folders that QTemporaryDir removes when the ScratchDir goes away.
 */
#include "TestPaths.h"

#include <filesystem>

namespace testsupport {

std::string AppDir() {
    return DVDRIPPER_APP_DIR;
}

void LinkApplicationFolders(const std::string& Folder) {
    std::filesystem::create_directory_symlink(AppDir() + "lib", Folder + "lib");
    std::filesystem::create_directory_symlink(AppDir() + "sounds", Folder + "sounds");
}

std::string SampleDir() {
    return DVDRIPPER_SAMPLE_DIR;
}
std::string SampleDVDFolder() {
    return SampleDir() + "dvd/";
}
std::string SampleISO() {
    return SampleDir() + "sample.iso";
}
std::string SourceDir() {
    return DVDRIPPER_SOURCE_DIR;
}
std::string BuildDir() {
    return DVDRIPPER_BUILD_DIR;
}

// QTemporaryDir replaces the trailing XXXXXX with random characters, so each ScratchDir gets a
// folder of its own under the system's temporary path.
ScratchDir::ScratchDir() : dir_(QDir::tempPath() + "/dvdripper-test-XXXXXX") {}

std::string ScratchDir::Path() const {
    return dir_.path().toStdString() + "/";
}

} // namespace testsupport
