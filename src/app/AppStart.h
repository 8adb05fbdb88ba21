#pragma once

// Start-up of the application: the application folder, the title from the brand file, the icon, the
// three windows in their order, and the message loop.

#include "core/Program.h"

#include <memory>
#include <string>

#include <QStringList>

namespace app {

class TFormMain;
class TFormLog;
class TFormProgress;

struct TAppWindows {
    std::unique_ptr<TFormMain> FormMain;
    std::unique_ptr<TFormLog> FormLog;
    std::unique_ptr<TFormProgress> FormProgress;

    TAppWindows();
    TAppWindows(TAppWindows&&) noexcept;
    ~TAppWindows(); // the windows go in the reverse order of their creation
};

// Start-up after ProgramFolder is known: reads the brand file's "Name" into the application title,
// sets the application icon from the icon table, then creates the main window, the log window and the
// progress window in this order. arguments are the program's (the first is the program itself); a DVD
// folder, ISO image or device among them becomes the main window's source to load at start.
TAppWindows StartApplication(const QStringList& arguments);

// Shows the main window and runs the message loop until the main window closes.
int RunApplication(TAppWindows& windows);

} // namespace app
