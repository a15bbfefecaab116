#pragma once

#include "app/platform/windows_system.h"

#include <QString>

#include <optional>

namespace corvane {

// The machine-wide then the user's Path, expanded, without absent or empty values, joined
// with ";"; none when both are left out.
[[nodiscard]] std::optional<QString> registryPath(const WindowsSystem& system);
[[nodiscard]] bool longPathsEnabled(const WindowsSystem& system);
[[nodiscard]] bool developerModeEnabled(const WindowsSystem& system);
// Only a present value of 0 is a lock.
[[nodiscard]] bool developerModeLockedByPolicy(const WindowsSystem& system);

} // namespace corvane
