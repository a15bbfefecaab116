#pragma once

// The words and numbers of the log's rows: durations of finished operations, times of day and
// the level words of the gutter.

#include "app/runner/runner_protocol.h"

#include <QString>

#include <chrono>

namespace corvane {

// "999ms", "1.5s", "1m 05s".
[[nodiscard]] QString formatLogDuration(std::chrono::milliseconds duration);
// The local time of day as "HH:MM:SS.mmm".
[[nodiscard]] QString formatLogClock(RunnerTime time);
// "debug", "info", "warn", "error" or "fatal".
[[nodiscard]] QString logLevelWord(RunnerLogLevel level);

} // namespace corvane
