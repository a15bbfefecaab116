#pragma once

// The notifier lives below the application so that the packages' controllers share it.
#include "embedder/change_notifier.h"

namespace corvane {
using embedder::ChangeNotifier;
} // namespace corvane
