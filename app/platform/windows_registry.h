#pragma once

#include "app/platform/windows_system.h"

#include <QString>

#include <optional>

namespace corvane {

// The machine Path then the user Path, both expanded, absent and empty ones left out, joined
// with ";"; none when both are left out.
[[nodiscard]] std::optional<QString> registryPath(const WindowsSystem& system);

// The user's own Path value as stored (references unexpanded), for code that rewrites it: the
// empty text when the value does not exist, none when it exists but could not be read. A read
// failure must never pass for an empty Path, or the rewrite would replace the user's whole Path.
[[nodiscard]] std::optional<QString> userPathForEdit(const WindowsSystem& system);

[[nodiscard]] bool longPathsEnabled(const WindowsSystem& system);
[[nodiscard]] bool developerModeEnabled(const WindowsSystem& system);
// A policy value that exists and is 0; an absent value is no lock.
[[nodiscard]] bool developerModeLockedByPolicy(const WindowsSystem& system);

inline const QString kUserEnvironmentKey = QStringLiteral("Environment");
inline const QString kMachineEnvironmentKey
    = QStringLiteral("SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment");
inline const QString kPathValue = QStringLiteral("Path");

} // namespace corvane
