#pragma once

#include "app/toolchain/toolchain_controller.h"
#include "tools/corvane_toolchain/commands.h"

#include <QUrl>

#include <memory>
#include <optional>

namespace corvane::tools {

// The options the install subcommands share: `--endpoints URL` and `--home DIR`.
struct InstallOptions {
    std::optional<QUrl> endpoints;
    std::optional<QString> home;
};

// Reads the shared options; prints the problem and returns none on a bad argument.
[[nodiscard]] std::optional<InstallOptions> parseInstallOptions(
    const char* command, const QStringList& arguments, bool endpointsAllowed, Output& output);

// The controller the application would create, with the options applied. A `--home` folder
// holds the whole layout, XDG folders included.
[[nodiscard]] QCoro::Task<std::unique_ptr<ToolchainController>> createController(InstallOptions options);

} // namespace corvane::tools
