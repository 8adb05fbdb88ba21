/*
 * Turns a title into an icon from the built-in resources, or the default icon when BrandIconName
 * returns nothing.
 */
#include "app/BrandIcon.h"

namespace app {

QIcon DefaultAppIcon() {
    return QIcon(":/icons/default.png");
}

QIcon BrandIcon(const std::string& title) {
    const std::string name = BrandIconName(title);
    if (name.empty()) return DefaultAppIcon();
    return QIcon(QString::fromStdString(":/icons/" + name + ".png"));
}

} // namespace app
