#pragma once

// Desktop helpers of the windows: opening addresses and folders, the error box and the folder dialogs.

#include "core/UtilFuncs.h"

#include <cstdint>
#include <string>

class QWidget;

namespace app {

// Hands a web address or a folder (or file) path to the desktop, which opens it with its own program.
// The result is not checked; an empty target does nothing.
void ShellOpen(const std::string& target);

// Shows an error in a message box captioned with the application title.
void ShowErrorMessage(QWidget* parent, const std::string& text);

// Folder dialog for folders of the file system, with the given title, starting at folder (or at root
// when folder is empty). On OK: folder := the chosen path as the desktop gives it (no "/" added) and
// true. flags are accepted for the callers' sake; the dialog always shows folders only.
bool BrowseForFolder(QWidget* owner, std::string& folder, const std::string& title, uint32_t flags = 0,
                     const std::string& root = std::string());

// Folder dialog for choosing a DVD folder, owned by no window (application modal, centred on the
// screen). A folder that does not exist is cleared first, so that the dialog opens at its default
// place; an existing one is made absolute and selected. On OK: folder := the chosen path with a
// trailing "/" and true.
bool BrowseForDVDFolder(const std::string& title, const std::string& root, std::string& folder);

} // namespace app
