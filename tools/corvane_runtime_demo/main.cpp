// Opens a project without a window, prints the preview phase and the server status on every
// change and the server log as it grows, runs the commands typed on standard input (hot-restart,
// restart, migrate, migrate force, stop, help), and stops the runner cleanly on Ctrl+C or at the
// end of the input (a second Ctrl+C leaves at once). It starts up in the application's order:
// what an earlier run left behind is cleaned up before any controller exists.
//
// The tools are the ones the toolchain probe finds on this machine, as in the application. To
// try it with the fakes: PATH=<build>/bin/fake-toolchain/bin:$PATH (see make_fake_toolchain).

#include "app/process/dev_session_cleanup.h"
#include "app/process/vellmarch_process_controller.h"
#include "app/session/project_session.h"
#include "app/toolchain/toolchain_controller.h"
#include "app/util/async.h"
#include "app/util/preferences.h"
#include "tools/corvane_runtime_demo/runner_commands.h"

#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace corvane;

namespace {

int g_signalPipe[2] = { -1, -1 };

void onSignal(int)
{
    const char byte = 's';
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: corvane_runtime_demo <project-folder>\n");
        return 64;
    }
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();

    if (::pipe(g_signalPipe) != 0)
        return 70;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    // An earlier run that was killed may have left its runner behind; it is stopped, not
    // attached to, before anything looks for a runner.
    runToCompletion(cleanupOrphanedDevSession());

    // The probe never fails as a whole: what it could not find shows in the sentences below.
    // A demo leaves the user's settings alone.
    ToolchainControllerSetup setup;
    setup.preferences = std::make_shared<MemoryPreferences>();
    const std::unique_ptr<ToolchainController> toolchain
        = runToCompletion(ToolchainController::create(setup));
    for (const ToolStatus& tool : toolchain->toolchain().inventory().tools()) {
        const ToolCandidate* resolved = tool.resolved();
        demo::say(QStringLiteral("[tool] ")
            + (resolved
                    ? displayName(tool.id()) + QStringLiteral(": ") + resolved->executable.value_or(QString())
                    : toolchain->toolchain().unavailableReason(tool.id()).value_or(QString())));
    }
    if (toolchain->probeError())
        demo::say(QStringLiteral("[tool] The probe failed: ") + *toolchain->probeError());

    ProjectSession session(std::make_shared<MemoryPreferences>());
    runToCompletion(session.loadRecents());
    VellmarchProcessController controller(&session, toolchain.get());

    demo::LogPrinter logPrinter(controller.log());
    demo::StatusPrinter status(controller);
    demo::CommandReader commands(controller);

    int interrupts = 0;
    QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(g_signalPipe[0], &byte, 1);
        if (++interrupts > 1) {
            demo::say(QStringLiteral("Leaving without waiting for the runner."));
            QCoreApplication::exit(130);
            return;
        }
        demo::say(QStringLiteral("Stopping the runner (Ctrl+C again to leave at once)..."));
        startWithoutWaiting([](VellmarchProcessController* owner) -> QCoro::Task<> {
            try {
                co_await owner->stop();
            } catch (const std::exception& error) {
                demo::say(QStringLiteral("The stop failed: ") + QString::fromUtf8(error.what()));
            }
            QCoreApplication::exit(0);
        }(&controller));
    });

    startWithoutWaiting([](ProjectSession* opened, QString path) -> QCoro::Task<> {
        try {
            co_await opened->openPath(path);
        } catch (const std::exception& error) {
            demo::say(QStringLiteral("Cannot open %1: %2").arg(path, QString::fromUtf8(error.what())));
            QCoreApplication::exit(66);
            co_return;
        }
        if (opened->openError()) {
            demo::say(*opened->openError());
            QCoreApplication::exit(66);
        }
    }(&session, folder));

    const int code = app.exec();
    controller.dispose();
    return code;
}
