#pragma once

#include <QString>

#include <optional>

namespace corvane {

// A byte count for people, in decimal units: "999 bytes", "1.5 kB", "1000 kB", "1 MB".
[[nodiscard]] QString formatBytes(qint64 bytes);

// `value` with `digits` decimals, halves rounded away from zero.
[[nodiscard]] QString toStringAsFixed(double value, int digits);

// `path` with the home folder shortened to "~".
[[nodiscard]] QString prettyPath(const QString& path, const std::optional<QString>& home);

} // namespace corvane
