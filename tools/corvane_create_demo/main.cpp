// Creates a project without a window, as the new-project dialog does: prints the progress lines,
// then the new folder, or the failure with its detail. The tools are the ones the toolchain probe
// finds; to try it offline with the fakes: PATH=<build>/bin/fake-toolchain/bin:$PATH, then open
// the result with corvane_runtime_demo.

#include "app/process/new_project_view.h"
#include "app/session/project_session.h"
#include "app/toolchain/toolchain_controller.h"
#include "app/util/async.h"
#include "app/util/preferences.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

using namespace corvane;

namespace {

void say(const QString& text)
{
    std::fprintf(stdout, "%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 3) {
        std::fprintf(stderr,
            "usage: corvane_create_demo <parent-folder> <name> "
            "[opencode|antigravity|claude|codex|cursor|vscode]...\n");
        return 64;
    }
    std::set<IdeIntegration> integrations;
    for (const QString& id : arguments.mid(3)) {
        const std::optional<IdeIntegration> integration = ideIntegrationById(id);
        if (!integration) {
            std::fprintf(stderr, "unknown integration: %s\n", id.toUtf8().constData());
            return 64;
        }
        integrations.insert(*integration);
    }

    // A demo leaves the user's settings alone.
    ToolchainControllerSetup setup;
    setup.preferences = std::make_shared<MemoryPreferences>();
    const std::unique_ptr<ToolchainController> toolchain
        = runToCompletion(ToolchainController::create(setup));
    ProjectSession session(std::make_shared<MemoryPreferences>());
    SessionNewProjectView view(toolchain.get(), &session);

    try {
        const QString path = runToCompletion(view.create(
            integrations, arguments[2],
            [](const QString& status) { say(QStringLiteral("[progress] ") + status); },
            QDir(arguments[1]).absolutePath()));
        say(QStringLiteral("[created] ") + path);
        runToCompletion(view.openProject(path));
        say(session.projectPath()
                ? QStringLiteral("[opened] ") + *session.projectPath()
                : QStringLiteral("[not opened] ") + session.openError().value_or(QString()));
        return 0;
    } catch (const ProjectCreationException& failure) {
        say(QStringLiteral("[failed] ") + failure.message());
        if (failure.detail())
            say(QStringLiteral("[detail]\n") + *failure.detail());
        if (failure.projectPath())
            say(QStringLiteral("[left on disk] ") + *failure.projectPath());
    } catch (const Failure& failure) {
        say(QStringLiteral("[failed] ") + failure.text());
    }
    return 1;
}
