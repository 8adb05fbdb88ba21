#pragma once

#include <QTemporaryDir>
#include <string>

namespace testsupport {

// The application folder of the build tree (ends in "/").
std::string AppDir();
// The folder where the sample DVD is authored: "dvd/" (a DVD folder) and "sample.iso" lie in it.
std::string SampleDir();
std::string SampleDVDFolder();
std::string SampleISO();
// The project's source folder (ends in "/").
std::string SourceDir();
// The build tree (ends in "/").
std::string BuildDir();

// Makes Folder an application folder of the build: its "lib" (the DVD plug-in and any media libraries
// placed there) and "sounds" (the skins drawn at build time) link to the build tree's.
void LinkApplicationFolders(const std::string& Folder);

// A scratch folder removed when the object goes away.
class ScratchDir {
public:
    ScratchDir();
    std::string Path() const; // ends in "/"
    std::string File(const std::string& name) const { return Path() + name; }

private:
    QTemporaryDir dir_;
};

} // namespace testsupport
