/*
 * Reads and writes a window's position, size and maximized flag under one section of the settings
 * file. Loading uses the window's current values for missing keys, clamps the position against the
 * primary screen, moves the window and sets its state. Saving writes all five keys and then writes
 * the file out.
 */
#include "app/WindowPlacement.h"

#include "core/IniFile.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace app {

void LoadWindowPlacement(const std::string& section, QWidget* window, const TGlobalVars& vars) {
    const std::string file = SettingsFile(vars);
    if (file.empty() || !window) return;
    const TIniFile ini(file);
    const bool maximized = ini.ReadBool(section, "maximized", false);
    const int x = ini.ReadInteger(section, "x", window->x());
    const int y = ini.ReadInteger(section, "y", window->y());
    const int height = ini.ReadInteger(section, "height", window->height());
    const int width = ini.ReadInteger(section, "width", window->width());
    QSize screen(width, height);
    // Without a primary screen the screen size is taken to be the stored window size.
    if (const QScreen* s = QGuiApplication::primaryScreen()) screen = s->geometry().size();
    const TWindowPos pos = ClampWindowPlacement(x, y, width, height, screen.width(), screen.height());
    window->move(pos.x, pos.y);
    // The state is set after the move, and a non-maximized window is also turned out of any other
    // state.
    window->setWindowState(maximized ? Qt::WindowMaximized : Qt::WindowNoState);
}

void SaveWindowPlacement(const std::string& section, QWidget* window, const TGlobalVars& vars) {
    const std::string file = SettingsFile(vars);
    if (file.empty() || !window) return;
    TIniFile ini(file);
    ini.WriteInteger(section, "x", window->x());
    ini.WriteInteger(section, "y", window->y());
    ini.WriteInteger(section, "height", window->height());
    ini.WriteInteger(section, "width", window->width());
    ini.WriteBool(section, "maximized", window->isMaximized());
    // Without UpdateFile the written keys would not reach the file.
    ini.UpdateFile();
}

} // namespace app
