#pragma once
// What the project runtime needs of the resolved toolchain: the programs it runs and the
// environment they run in. Taken afresh from the toolchain at each launch and each dependency
// resolution.

#include "app/platform/env_map.h"

#include <QString>

#include <functional>
#include <optional>

namespace corvane {

struct RunnerToolchain {
    // The environment of every child that runs a tool.
    EnvMap processEnvironment;
    // The resolved Flutter candidate's program, and the `dart` of that same SDK.
    std::optional<QString> flutterExecutable;
    std::optional<QString> flutterDartExecutable;
    // The framework's command-line tool.
    std::optional<QString> vellmarchExecutable;
    // The sentences that say why a tool cannot be used.
    QString flutterUnavailableReason = QStringLiteral("Flutter is not configured.");
    QString vellmarchUnavailableReason = QStringLiteral("Vellmarch is not configured.");
};

using RunnerToolchainSource = std::function<RunnerToolchain()>;

} // namespace corvane
