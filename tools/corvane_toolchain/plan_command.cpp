/*
 * Holds the option parsing and controller creation that install and uninstall share, along with
 * the plan subcommand. Planning creates a controller, runs its preflight and then prints the
 * resulting plan, one line per tool and a total, without starting an install.
 */
#include "app/util/async.h"
#include "app/util/format.h"
#include "tools/corvane_toolchain/install_commands.h"

#include <QDir>

namespace corvane::tools {

// With endpointsAllowed false, `--endpoints` falls through to the unexpected-argument branch,
// which is how uninstall refuses it. An option missing its value ends there too, and a repeated
// option keeps its last value.
std::optional<InstallOptions> parseInstallOptions(
    const char* command, const QStringList& arguments, bool endpointsAllowed, Output& output)
{
    InstallOptions options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (argument == QLatin1String("--endpoints") && endpointsAllowed && hasValue) {
            const QUrl url(arguments[++i]);
            // QUrl accepts relative text such as "example" as valid, so the scheme is checked as
            // well.
            if (!url.isValid()
                || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
                output.err << "corvane_toolchain " << command << ": --endpoints needs an http(s) URL, not \""
                           << arguments[i] << "\"\n";
                return std::nullopt;
            }
            options.endpoints = url;
        } else if (argument == QLatin1String("--home") && hasValue) {
            // A relative folder is resolved against the current directory: `--home demo` run from
            // /work becomes /work/demo.
            options.home = QDir(arguments[++i]).absolutePath();
        } else {
            output.err << "corvane_toolchain " << command << ": unexpected argument \"" << argument << "\"\n";
            return std::nullopt;
        }
    }
    return options;
}

// The options are taken by value so that the coroutine frame owns them; a reference could dangle
// once the task is suspended.
QCoro::Task<std::unique_ptr<ToolchainController>> createController(InstallOptions options)
{
    ToolchainControllerSetup setup;
    // An option that wasn't given leaves the setup's default in place. The empty EnvMap keeps this
    // process's environment variables out of the folder layout.
    if (options.home)
        setup.paths = ToolchainPaths::forHome(*options.home, currentHost(), EnvMap());
    if (options.endpoints)
        setup.endpoints = ToolchainEndpoints::at(*options.endpoints);
    co_return co_await ToolchainController::create(std::move(setup));
}

namespace {

int run(const QStringList& arguments, Output& output)
{
    const std::optional<InstallOptions> options = parseInstallOptions("plan", arguments, true, output);
    if (!options)
        return 2;
    std::unique_ptr<ToolchainController> controller;
    // Failures arrive in two ways, as text returned by preflight or as an exception, and both end
    // up here so that one check covers them.
    std::optional<QString> failure;
    try {
        controller = runToCompletion(createController(*options));
        failure = runToCompletion(controller->preflight());
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (failure) {
        output.err << "corvane_toolchain plan: " << *failure << "\n";
        return 1;
    }
    const InstallPlan& plan = controller->plan();
    if (plan.isEmpty()) {
        output.out << "Nothing to install.\n";
        return 0;
    }
    for (const PlannedTool& tool : plan.tools()) {
        output.out << displayName(tool.id);
        if (tool.version)
            output.out << " " << tool.version->toString();
        // The Flutter release is looked at first, then the git release; a tool with neither gets a
        // line with just its name and any version.
        if (tool.flutterRelease) {
            output.out << "  " << tool.flutterRelease->archiveUrl.toString();
            if (tool.flutterRelease->downloadBytes)
                output.out << " (" << formatBytes(*tool.flutterRelease->downloadBytes) << ")";
        } else if (tool.gitRelease) {
            output.out << "  " << tool.gitRelease->downloadUrl.toString();
        }
        output.out << "\n";
    }
    output.out << "Download size: " << formatBytes(plan.downloadBytes()) << "\n";
    return 0;
}

} // namespace

Command planCommand() { return Command { "plan", "plan [--endpoints URL] [--home DIR]", run }; }

} // namespace corvane::tools
