#include "app/process/process_killer.h"

#include "app/process/process_identity.h"
#include "app/util/clock.h"
#include "app/util/debug_log.h"

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace corvane {

namespace {

bool deliverSignal(qint64 target, int signal) { return ::kill(static_cast<pid_t>(target), signal) == 0; }

// Our own process and the group we belong to are never a target: a marker or a caller naming
// them must not take the application down. Nor is init: its group, -1, is every process the
// user may signal.
bool isNeverATarget(qint64 pid) { return pid <= 1 || pid == ::getpid() || pid == ::getpgrp(); }

} // namespace

std::vector<ProcessIdentity> descendantsOutsideGroup(qint64 pid)
{
    std::vector<ProcessIdentity> outsiders;
    const QString boot = currentBootId();
    for (const ProcessStat& stat : liveDescendantsOf(pid)) {
        if (!isNeverATarget(stat.pid) && stat.groupId != pid)
            outsiders.push_back({ stat.pid, stat.startTime, boot });
    }
    return outsiders;
}

void signalIfCurrent(const std::vector<ProcessIdentity>& processes, int signal,
    const std::function<bool(qint64 target, int signal)>& sendSignal)
{
    for (const ProcessIdentity& process : processes) {
        const std::optional<ProcessStat> now = readProcessStat(process.pid);
        if (now && !now->hasEnded() && now->startTime == process.startTime && !isNeverATarget(process.pid))
            sendSignal(process.pid, signal);
    }
}

ProcessKiller::ProcessKiller(HostPlatform host)
    : sendSignal(deliverSignal)
    , terminateProcess([](qint64 pid) {
        // Only a Windows build can end a Windows process; elsewhere this branch is reached
        // only with a Windows host value.
        debugLog(QStringLiteral("ProcessKiller: cannot terminate process %1 on this machine").arg(pid));
    })
    , m_host(std::move(host))
{
}

const ProcessKiller& ProcessKiller::instance()
{
    static const ProcessKiller killer;
    return killer;
}

void ProcessKiller::signalStep(qint64 pid, int signal) const
{
    if ((m_host.isMacos() || m_host.isLinux()) && sendSignal(-pid, signal))
        return;
    sendSignal(pid, signal);
}

QCoro::Task<> ProcessKiller::stopTree(qint64 pid, std::chrono::milliseconds grace) const
{
    if (isNeverATarget(pid))
        co_return;
    if (m_host.isWindows()) {
        terminateProcess(pid);
        co_return;
    }

    const std::optional<ProcessIdentity> leader = ProcessIdentity::of(pid);
    const std::vector<ProcessIdentity> outsiders = descendantsOutsideGroup(pid);
    // The group signal reaches the members; a descendant that has left the group is signalled
    // by itself, and only while it is still the process that was seen.
    const auto signalOutsiders = [&](int signal) { signalIfCurrent(outsiders, signal, sendSignal); };

    signalStep(pid, SIGTERM);
    signalOutsiders(SIGTERM);

    co_await Clock::instance().sleep(grace);

    // A group id is not reused while a member lives, so a live group is still the one signalled.
    const bool leaderRunning = leader && leader->isCurrent();
    if (leaderRunning || groupHasLiveMembers(pid))
        signalStep(pid, SIGKILL);
    signalOutsiders(SIGKILL);
}

QCoro::Task<> ProcessKiller::stopGroupLeftovers(qint64 groupId, std::chrono::milliseconds grace) const
{
    if (isNeverATarget(groupId) || !(m_host.isMacos() || m_host.isLinux()))
        co_return;
    // A group id is not given to a new process while a member lives, so a live group is still
    // the one meant.
    if (!groupHasLiveMembers(groupId))
        co_return;
    sendSignal(-groupId, SIGTERM);
    co_await Clock::instance().sleep(grace);
    if (groupHasLiveMembers(groupId))
        sendSignal(-groupId, SIGKILL);
}

void ProcessKiller::requestStop(qint64 pid) const
{
    if (isNeverATarget(pid))
        return;
    if (m_host.isWindows()) {
        terminateProcess(pid);
        return;
    }
    sendSignal(pid, SIGTERM);
}

QCoro::Task<std::optional<QString>> windowsTaskLine(ProcessLauncher launcher, qint64 pid)
{
    ProcessSpec spec;
    spec.program = QStringLiteral("tasklist");
    spec.arguments = { QStringLiteral("/FI"), QStringLiteral("PID eq %1").arg(pid), QStringLiteral("/FO"),
        QStringLiteral("CSV"), QStringLiteral("/NH") };
    const ProcessResult result = co_await launcher(std::move(spec));
    // With no match tasklist still succeeds and prints an informational sentence instead.
    const QString line = QString::fromLocal8Bit(result.standardOutput).trimmed();
    if (!result.succeeded() || !line.contains(QStringLiteral("\"%1\"").arg(pid)))
        co_return std::nullopt;
    co_return line;
}

QCoro::Task<bool> ProcessKiller::isAlive(qint64 pid) const
{
    if (pid <= 0)
        co_return false;
    if (!m_host.isWindows())
        co_return isRunning(pid);
    const std::optional<QString> line = co_await windowsTaskLine(launcher, pid);
    co_return line.has_value();
}

bool ProcessKiller::isRunning(qint64 pid)
{
    if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) != 0)
        return false;
    const std::optional<ProcessStat> stat = readProcessStat(pid);
    return !stat || !stat->hasEnded();
}

} // namespace corvane
