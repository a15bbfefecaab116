#pragma once

#include <QString>

#include <chrono>
#include <optional>

namespace corvane {

// Install times keep microseconds: QDateTime would round them to milliseconds, and the install
// record must read back exactly what it wrote.
using InstallTime = std::chrono::sys_time<std::chrono::microseconds>;

// UTC in ISO 8601 with a final "Z": date, "T", time with milliseconds, and microseconds only
// when they are not zero ("2024-05-06T07:08:09.123Z", "2024-05-06T07:08:09.123456Z"). Years
// outside 0000–9999 get a sign and six digits.
[[nodiscard]] QString formatInstallTime(InstallTime time);

// Reads "YYYY-MM-DD" optionally followed by "T" or a blank and a time (hh, hh:mm, hh:mm:ss,
// with a fraction of which six digits count), then "Z", an offset such as "+02:00", or nothing
// for local time. None for anything else, including impossible dates.
[[nodiscard]] std::optional<InstallTime> parseInstallTime(const QString& text);

[[nodiscard]] InstallTime installTimeNow();

} // namespace corvane
