#include "app/process/dev_session_cleanup.h"

#include "app/process/runner_ownership.h"
#include "app/process/runtime_markers.h"

#include <QList>

namespace corvane {

QString devProcessTag(DevProcessKind kind)
{
    switch (kind) {
    case DevProcessKind::agent:
        return QStringLiteral("agent");
    case DevProcessKind::cloudPublish:
        return QStringLiteral("cloud-publish");
    }
    return {};
}

QString pidFileName(DevProcessKind kind)
{
    return QStringLiteral("appcorvane-%1.pid").arg(devProcessTag(kind));
}

std::optional<QString> pidFile(DevProcessKind kind) { return RuntimeMarkers::pathOf(pidFileName(kind)); }

void registerDevSessionPid(DevProcessKind kind, qint64 pid)
{
    if (pid <= 0)
        return;
    const std::optional<ProcessIdentity> process = ProcessIdentity::of(pid);
    if (!process)
        return;
    const QByteArray text = QByteArray::number(process->pid) + ' ' + QByteArray::number(process->startTime)
        + ' ' + process->bootId.toLatin1() + '\n';
    RuntimeMarkers::write(pidFileName(kind), text);
}

void clearDevSessionPid(DevProcessKind kind) { RuntimeMarkers::remove(pidFileName(kind)); }

std::optional<ProcessIdentity> parsePidFile(const QByteArray& bytes)
{
    const QList<QByteArray> fields = bytes.simplified().split(' ');
    // A file with the pid alone cannot be told apart from a reused pid, so it names nothing.
    if (fields.size() != 3)
        return std::nullopt;
    bool ok = false;
    const qint64 pid = fields[0].toLongLong(&ok);
    // Pid 1 is init and never a child of ours; 0 and below name process groups.
    if (!ok || pid <= 1)
        return std::nullopt;
    const quint64 startTime = fields[1].toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    return ProcessIdentity { pid, startTime, QString::fromLatin1(fields[2]) };
}

QCoro::Task<> stopOrphanedDevProcesses(const ProcessKiller& killer)
{
    for (DevProcessKind kind : { DevProcessKind::agent, DevProcessKind::cloudPublish }) {
        const QString name = pidFileName(kind);
        if (!RuntimeMarkers::exists(name))
            continue;
        const std::optional<QByteArray> bytes = RuntimeMarkers::read(name);
        // Consumed whatever it holds, so a bad marker never acts twice.
        RuntimeMarkers::remove(name);
        if (!bytes)
            continue;
        const std::optional<ProcessIdentity> process = parsePidFile(*bytes);
        if (!process || !process->isCurrent())
            continue;
        try {
            co_await killer.stopTree(process->pid);
        } catch (...) {
            // Best effort: the next kind is still cleaned up.
        }
    }
}

QCoro::Task<> cleanupOrphanedDevSession()
{
    co_await stopOrphanedDevProcesses();
    co_await reclaimOwnedRunner();
}

} // namespace corvane
