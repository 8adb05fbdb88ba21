#pragma once

// Start-up of the application: the application folder, the title from the brand file, the icon, the
// three windows in their order, and the message loop.

#include <memory>
#include <string>

#include <QStringList>

namespace app {

class TFormMain;
class TFormLog;
class TFormProgress;

// The folder of the application's executable, ending in "/". Set once at start-up.
extern std::string ProgramFolder;

// The application title (from the brand file's "Name"): caption of the main window and of every
// message box, name of the settings folder, key of the icon and link tables.
const std::string& ApplicationTitle();
void SetApplicationTitle(const std::string& title);

struct TAppWindows {
    std::unique_ptr<TFormMain> FormMain;
    std::unique_ptr<TFormLog> FormLog;
    std::unique_ptr<TFormProgress> FormProgress;

    TAppWindows();
    TAppWindows(TAppWindows&&) noexcept;
    ~TAppWindows(); // the windows go in the reverse order of their creation
};

// The folder of the running executable, ending in "/".
std::string ExecutableFolder();

// Start-up after ProgramFolder is known: reads the brand file's "Name" into the application title,
// sets the application icon from the icon table, then creates the main window, the log window and the
// progress window in this order. arguments are the program's (the first is the program itself); a DVD
// folder, ISO image or device among them becomes the main window's source to load at start.
TAppWindows StartApplication(const QStringList& arguments);

// Shows the main window and runs the message loop until the main window closes.
int RunApplication(TAppWindows& windows);

} // namespace app
