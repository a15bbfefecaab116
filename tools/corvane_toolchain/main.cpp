// corvane_toolchain: inspects the toolchain model from the command line.
#include "tools/corvane_toolchain/commands.h"

#include <QCoreApplication>

#include <cstdio>

using namespace corvane::tools;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    // Output holds references, so both streams must outlive it and every command that writes
    // through it.
    Output output { out, err };

    // New subcommands are added here.
    const Command commands[]
        = { manifestCommand(), probeCommand(), planCommand(), installCommand(), uninstallCommand() };

    // Drops the program name; takeFirst below then removes the subcommand, so for `probe --deep`
    // the command receives just `--deep`.
    QStringList arguments = app.arguments().mid(1);
    auto usage = [&] {
        err << "usage:\n";
        for (const Command& command : commands)
            err << "  corvane_toolchain " << command.usage << "\n";
    };
    if (arguments.isEmpty()) {
        usage();
        return 2;
    }
    const QString name = arguments.takeFirst();
    for (const Command& command : commands) {
        if (name == QLatin1String(command.name)) {
            const int code = command.run(arguments, output);
            out.flush();
            err.flush();
            return code;
        }
    }
    // An unknown name is a usage error like a missing one: the text goes to the error stream and
    // the exit code is 2.
    err << "corvane_toolchain: unknown subcommand \"" << name << "\"\n";
    usage();
    return 2;
}
