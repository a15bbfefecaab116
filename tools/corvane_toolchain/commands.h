#pragma once

#include <QStringList>
#include <QTextStream>

#include <functional>

namespace corvane::tools {

struct Output {
    QTextStream& out;
    QTextStream& err;
};

// One subcommand: takes the arguments after its name and returns the exit code.
struct Command {
    const char* name;
    const char* usage;
    std::function<int(const QStringList& arguments, Output& output)> run;
};

// `manifest --host linux|macos|windows`: the shipped tool manifest trimmed to a host.
[[nodiscard]] Command manifestCommand();
// `probe [--deep]`: this machine's toolchain inventory, as the application sees it at start-up.
[[nodiscard]] Command probeCommand();
// `plan [--endpoints URL] [--home DIR]`: what an install would download, from the release indexes.
[[nodiscard]] Command planCommand();
// `install [--endpoints URL] [--home DIR]`: installs what is missing, printing each status line,
// and ends with the install record.
[[nodiscard]] Command installCommand();
// `uninstall [--home DIR]`: removes every tool the install record holds.
[[nodiscard]] Command uninstallCommand();

} // namespace corvane::tools
