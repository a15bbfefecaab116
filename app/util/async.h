#pragma once

// The task helpers live below the application so that the packages can use them as well.
#include "app/util/debug_log.h"
#include "embedder/async.h"

namespace corvane {
using embedder::runToCompletion;
using embedder::startTracked;
using embedder::startWithoutWaiting;
using embedder::TaskOutcome;
namespace Internal {
using embedder::Internal::describeException;
} // namespace Internal
} // namespace corvane
