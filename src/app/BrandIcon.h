#pragma once

// The application icon of a brand title (the icon resources are built into the window program).

#include "core/Brand.h"

#include <QIcon>

#include <string>

namespace app {

// The icon for a title: its row's icon, or the application's default icon when no row matches.
QIcon BrandIcon(const std::string& title);
// The application's default icon.
QIcon DefaultAppIcon();

} // namespace app
