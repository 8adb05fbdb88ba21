#pragma once

// The precompiled header of every test program: the windows' headers, GoogleTest and GoogleMock.
// Included by the build (DVDRIPPER_PCH), never by a source file.

#include "ui/WidgetsPch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
