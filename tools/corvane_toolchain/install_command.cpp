/*
 * Runs the install and uninstall subcommands, each on a ToolchainController that createController
 * builds from the parsed options. Arguments that don't parse give exit code 2, a failure gives 1
 * and a finished run gives 0, including one that found nothing to do. Installing prints progress
 * from a change handler while the work runs, then asks the controller for an error it kept instead
 * of throwing. Uninstalling fetches the removable tools first and then removes them one at a time.
 */
#include "app/util/async.h"
#include "app/util/format.h"
#include "tools/corvane_toolchain/install_commands.h"

#include <QObject>

namespace corvane::tools {

namespace {

// One line per change of the status line, with the bytes while downloading.
QString progressLine(const InstallProgress& progress)
{
    // The byte counts need a total above zero, so a download whose size isn't known yet shows the
    // bare label.
    QString line = progress.statusLabel();
    if (progress.isDownloading() && progress.bytesTotal() > 0)
        line += QStringLiteral(" %1 of %2")
                    .arg(formatBytes(progress.bytesReceived()), formatBytes(progress.bytesTotal()));
    return line;
}

int install(const QStringList& arguments, Output& output)
{
    const std::optional<InstallOptions> options = parseInstallOptions("install", arguments, true, output);
    if (!options)
        return 2;
    // Declared outside the try block because the error and the record are read from it after the
    // install has ended.
    std::unique_ptr<ToolchainController> controller;
    try {
        controller = runToCompletion(createController(*options));
        if (controller->toolchain().inventory().installable().isEmpty()) {
            output.out << "Nothing to install.\n";
        } else {
            QString last;
            QObject::connect(controller.get(), &ChangeNotifier::changed, [&] {
                // The controller also signals changes while it has no progress to report, and
                // those print nothing.
                if (!controller->progress())
                    return;
                const QString line = progressLine(*controller->progress());
                // Several changes can produce the same text, so a line is printed only when it
                // differs from the last one.
                if (line != last) {
                    last = line;
                    output.out << line << "\n";
                    output.out.flush();
                }
            });
            runToCompletion(controller->installMissing());
        }
    } catch (...) {
        output.err << "corvane_toolchain install: " << failureText(std::current_exception()) << "\n";
        return 1;
    }
    // An install can end without an exception and still have failed, so this check comes before
    // the record is printed.
    if (const std::optional<QString>& error = controller->installError()) {
        output.err << "corvane_toolchain install: " << *error << "\n";
        if (const std::optional<QString>& detail = controller->installErrorDetail())
            output.err << *detail << "\n";
        return 1;
    }
    output.out << QString::fromUtf8(controller->record().encode()) << "\n";
    return 0;
}

int uninstall(const QStringList& arguments, Output& output)
{
    const std::optional<InstallOptions> options = parseInstallOptions("uninstall", arguments, false, output);
    if (!options)
        return 2;
    int code = 0;
    try {
        std::unique_ptr<ToolchainController> controller = runToCompletion(createController(*options));
        const QList<ToolId> removable = runToCompletion(controller->removableTools());
        if (removable.isEmpty())
            output.out << "Nothing to uninstall.\n";
        for (ToolId tool : removable) {
            // Each removal has its own try block, so one failure doesn't stop the rest: if the
            // second of three tools fails, the first and third are still removed and the exit code
            // is 1.
            try {
                runToCompletion(controller->uninstallTool(tool));
                output.out << "Removed " << displayName(tool) << ".\n";
            } catch (...) {
                output.err << "corvane_toolchain uninstall: " << failureText(std::current_exception())
                           << "\n";
                code = 1;
            }
        }
    } catch (...) {
        output.err << "corvane_toolchain uninstall: " << failureText(std::current_exception()) << "\n";
        return 1;
    }
    return code;
}

} // namespace

Command installCommand() { return Command { "install", "install [--endpoints URL] [--home DIR]", install }; }

Command uninstallCommand() { return Command { "uninstall", "uninstall [--home DIR]", uninstall }; }

} // namespace corvane::tools
