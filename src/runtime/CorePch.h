#pragma once

// The precompiled header of the core's folders: the standard library, Qt Core and the media
// libraries' declarations that nearly every file of the engine, the encoder and the core includes.
// Included by the build (DVDRIPPER_PCH), never by a source file.

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <QString>

#include "runtime/FFHeaders.h"
#include "runtime/FFLoad.h"
#include "runtime/FFLog.h"
#include "runtime/LibraryPtr.h"
#include "runtime/StrFormat.h"
