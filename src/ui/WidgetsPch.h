#pragma once

// The precompiled header of the window folders: the core's, and the Qt Widgets headers that the
// windows, the widgets and the player share. Included by the build (DVDRIPPER_PCH), never by a source
// file.

#include "runtime/CorePch.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QWidget>
