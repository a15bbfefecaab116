#pragma once

// The failure base lives below the application so that the packages' exceptions share it.
#include "embedder/failure.h"

namespace corvane {
using embedder::Failure;
using embedder::failureText;
using embedder::PlainException;
} // namespace corvane
