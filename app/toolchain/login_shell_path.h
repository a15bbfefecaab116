#pragma once

#include "app/platform/host_platform.h"
#include "app/util/env_map.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

namespace corvane {

class WindowsSystem;

struct LoginShellOptions {
    // Default: currentHost().
    std::optional<HostPlatform> host;
    // The shell to run instead of the user's.
    std::optional<QString> shellOverride;
    std::chrono::milliseconds timeout { 5000 };
    // The Windows services of a Windows host; default those of `host`.
    const WindowsSystem* windows = nullptr;
    // The application's environment; default the running process's.
    std::optional<EnvMap> environment;
};

// The PATH a terminal of the user would see: printed by the user's interactive login shell, or
// on Windows read from the registry. Never fails: every failure gives none.
QCoro::Task<std::optional<QString>> captureLoginShellPath(LoginShellOptions options = {});

// What the shell runs to print its PATH between two markers.
[[nodiscard]] QString shellPathScript(const QString& shell);

// The PATH between the first two markers of `output`, trimmed; none without both or when empty.
[[nodiscard]] std::optional<QString> extractMarkedPath(const QString& output);

} // namespace corvane
