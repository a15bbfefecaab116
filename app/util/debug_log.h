#pragma once

// The debug console lives below the application so that the packages write to it as well.
#include "embedder/debug_log.h"

namespace corvane {
using embedder::debugLog;
using embedder::DebugLogCapture;
} // namespace corvane
