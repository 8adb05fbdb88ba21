#pragma once

// The program's place and name: the folder of its executable and the application title, shared by the
// window and the command line.

#include <string>

namespace app {

// The folder of the application's executable, ending in "/". Set once at start-up.
extern std::string ProgramFolder;

// The application title (from the brand file's "Name"): caption of the main window and of every
// message box, name of the settings folder, key of the icon and link tables.
const std::string& ApplicationTitle();
void SetApplicationTitle(const std::string& title);

// The folder of the running executable, ending in "/" (needs the application object).
std::string ExecutableFolder();

// The initialisation text handed to the DVD plug-in (its own options).
inline constexpr const char* DVDPlugInInitText = "ReadRetries=2";

} // namespace app
