#pragma once

// The window positions kept in the settings file beside the settings record.

#include "core/globals.h"

#include <string>

class QWidget;

namespace app {

// The window position stored under a section of the settings file ("x", "y", "width", "height",
// "maximized"). Loading pulls the window onto the screen (a stored size larger than the screen counts as
// the screen's size), moves it there and sets the maximized state; the stored size is not applied.
// Both do nothing while the settings folder is not known.
void LoadWindowPlacement(const std::string& section, QWidget* window, const TGlobalVars& vars = GlobalVars);
void SaveWindowPlacement(const std::string& section, QWidget* window, const TGlobalVars& vars = GlobalVars);

} // namespace app
