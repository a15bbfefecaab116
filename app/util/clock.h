#pragma once

// The clock lives below the application so that the packages wait on the same injectable time.
#include "embedder/clock.h"

namespace corvane {
using embedder::Clock;
using embedder::ScopedClock;
using embedder::SystemClock;
using embedder::TestClock;
using embedder::TimerHandle;
} // namespace corvane
