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

} // namespace corvane::tools
