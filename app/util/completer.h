#pragma once

// The completer lives below the application so that the packages can use it as well.
#include "embedder/completer.h"

namespace corvane {
using embedder::Completer;
} // namespace corvane
