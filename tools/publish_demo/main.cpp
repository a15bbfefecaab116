// Publishes a project without a window: starts the publishing run as the publish button does,
// answers the tool's question (the project id) when it asks, prints each phase, and at the end
// the terminal's final screen, the phase, the exit code and the project's addresses.
//
// By default the tools are the build's fakes (bin/fake-toolchain), so no cloud account is
// needed; --real-tools probes the machine as the application does. Without a project folder a
// fresh one is made in a temporary folder. Ctrl+C cancels the run as the dialog's Stop does.

#include "app/cloud/cloud_publish_controller.h"
#include "app/session/project_session.h"
#include "app/toolchain/toolchain_controller.h"
#include "app/util/async.h"
#include "app/util/preferences.h"
#include "host/unix_signals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

using namespace corvane;

namespace {

void say(const QString& line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

int usage()
{
    std::fprintf(stderr, "usage: publish_demo [--answer <project-id>] [--real-tools] [<project-folder>]\n");
    return 64;
}

// A workspace <folder>/demo_app holding the server package demo_app_server.
QString makeProject(const QString& folder)
{
    const QString project = folder + QStringLiteral("/demo_app");
    const QString server = project + QStringLiteral("/demo_app_server");
    QDir().mkpath(server);
    QFile workspace(project + QStringLiteral("/pubspec.yaml"));
    QFile package(server + QStringLiteral("/pubspec.yaml"));
    if (!workspace.open(QIODevice::WriteOnly) || !package.open(QIODevice::WriteOnly))
        return {};
    workspace.write("name: demo_app\nworkspace:\n  - demo_app_server\n");
    package.write("name: demo_app_server\ndependencies:\n  vellmarch: ^3.0.0\n");
    return project;
}

// The whole transcript: what scrolled away, then the screen, without trailing empty rows.
QStringList transcript(const TerminalModel& terminal)
{
    QStringList lines = terminal.scrollbackLines() + terminal.screenLines();
    while (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    QString answer = QStringLiteral("demo-app");
    bool realTools = false;
    QString projectFolder;
    while (!arguments.isEmpty()) {
        const QString argument = arguments.takeFirst();
        if (argument == QLatin1String("--answer") && !arguments.isEmpty())
            answer = arguments.takeFirst();
        else if (argument == QLatin1String("--real-tools"))
            realTools = true;
        else if (!argument.startsWith(QLatin1Char('-')) && projectFolder.isEmpty())
            projectFolder = QDir(argument).absolutePath();
        else
            return usage();
    }
    if (!realTools) {
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QByteArray(CORVANE_FAKE_TOOLCHAIN_DIR "/bin:") + path);
    }
    QTemporaryDir scratch;
    if (projectFolder.isEmpty()) {
        projectFolder = makeProject(scratch.path());
        if (projectFolder.isEmpty()) {
            std::fprintf(stderr, "publish_demo: cannot write a project in %s\n", qPrintable(scratch.path()));
            return 73;
        }
    }

    ToolchainControllerSetup setup;
    setup.preferences = std::make_shared<MemoryPreferences>();
    const std::unique_ptr<ToolchainController> toolchain
        = runToCompletion(ToolchainController::create(setup));
    ProjectSession session(std::make_shared<MemoryPreferences>());
    runToCompletion(session.openPath(projectFolder));
    if (!session.projectPath()) {
        say(QStringLiteral("[open] ") + session.openError().value_or(QStringLiteral("not a project")));
        return 66;
    }
    say(QStringLiteral("[project] ") + *session.projectPath());

    CloudPublishController controller(session, *toolchain);
    const std::shared_ptr<CloudPublishRun> run = controller.start();
    say(QStringLiteral("[phase] ") + toString(run->phase()));
    QObject::connect(run.get(), &ChangeNotifier::changed, &app,
        [&] { say(QStringLiteral("[phase] ") + toString(run->phase())); });

    // The tool asks with a line that ends in a colon and waits on it.
    bool answered = false;
    const std::shared_ptr<TerminalModel> terminal = run->terminal();
    QObject::connect(terminal.get(), &ChangeNotifier::changed, &app, [&] {
        const TerminalCursor cursor = terminal->cursor();
        if (answered || !terminal->lineText(cursor.row).endsWith(QLatin1Char(':')))
            return;
        answered = true;
        terminal->textInput(answer);
        terminal->keyInput(TerminalKey::enter);
    });

    host::UnixSignalWatcher interrupts;
    QObject::connect(&interrupts, &host::UnixSignalWatcher::terminationRequested, &app, [&] {
        say(QStringLiteral("[cancel]"));
        startWithoutWaiting(run->cancel());
    });

    runToCompletion([](Completer<> completion) -> QCoro::Task<> { co_await completion; }(run->completion()));

    say(QStringLiteral("--- final screen (%1 x %2, title \"%3\") ---")
            .arg(terminal->columns())
            .arg(terminal->rows())
            .arg(terminal->title()));
    for (const QString& line : transcript(*terminal))
        say(QStringLiteral("| ") + line);
    say(QStringLiteral("---"));
    say(QStringLiteral("[phase] ") + toString(run->phase()));
    if (run->exitCode())
        say(QStringLiteral("[exit] %1").arg(*run->exitCode()));
    if (run->errorMessage())
        say(QStringLiteral("[error] ") + *run->errorMessage());
    if (const std::optional<CloudProjectLinks>& links = run->links()) {
        say(QStringLiteral("[links] web %1").arg(links->web().toString()));
        say(QStringLiteral("[links] api %1").arg(links->api().toString()));
        say(QStringLiteral("[links] perspexa %1").arg(links->perspexa().toString()));
    } else {
        say(QStringLiteral("[links] none"));
    }
    controller.dispose();
    return run->phase() == CloudPublishPhase::succeeded ? 0 : 1;
}
