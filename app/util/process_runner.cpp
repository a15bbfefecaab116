#include "app/util/process_runner.h"

#include "app/util/clock.h"

#include <QCoro/QCoroProcess>
#include <QProcess>

#include <csignal>
#include <memory>
#include <unistd.h>

namespace corvane {

QCoro::Task<ProcessResult> runProcess(ProcessSpec spec)
{
    ProcessResult result;
    auto process = std::make_unique<QProcess>();
    process->setProgram(spec.program);
    process->setArguments(spec.arguments);
    if (spec.environment)
        process->setProcessEnvironment(spec.environment->toProcessEnvironment());
    if (!spec.workingDirectory.isEmpty())
        process->setWorkingDirectory(spec.workingDirectory);
    if (spec.ownProcessGroup) {
        // A new session makes the child the leader of its own group (pgid == pid) and detaches
        // it from our terminal, so a group signal reaches its descendants and nothing else.
        process->setChildProcessModifier([] { ::setsid(); });
    }

    process->start();
    // Start-up is fork plus exec, a matter of milliseconds; waiting for it here keeps a
    // program that cannot start from being mistaken for one that is still starting.
    const bool started = process->waitForStarted(-1);
    if (!started) {
        result.errorText = QStringLiteral("Could not start %1: %2").arg(spec.program, process->errorString());
        co_return result;
    }
    result.started = true;
    const qint64 pid = process->processId();
    if (!spec.standardInput.isEmpty())
        process->write(spec.standardInput);
    process->closeWriteChannel();

    bool timedOut = false;
    std::unique_ptr<TimerHandle> limit;
    if (spec.timeout) {
        const bool group = spec.ownProcessGroup;
        QProcess* raw = process.get();
        limit = Clock::instance().schedule(*spec.timeout, [&timedOut, raw, pid, group] {
            timedOut = true;
            if (group && pid > 0)
                ::kill(-static_cast<pid_t>(pid), SIGKILL);
            raw->kill();
        });
    }
    if (process->state() != QProcess::NotRunning)
        co_await qCoro(process.get()).waitForFinished(-1);
    limit.reset();

    result.timedOut = timedOut;
    result.crashed = !timedOut && process->exitStatus() == QProcess::CrashExit;
    result.exitCode = process->exitCode();
    result.standardOutput = process->readAllStandardOutput();
    result.standardError = process->readAllStandardError();
    co_return result;
}

ProcessLauncher defaultProcessLauncher()
{
    return [](ProcessSpec spec) { return runProcess(std::move(spec)); };
}

QString describeCommand(const QString& program, const QStringList& arguments)
{
    QStringList words { program };
    words.append(arguments);
    return words.join(QLatin1Char(' '));
}

} // namespace corvane
