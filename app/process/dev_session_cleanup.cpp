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
    QByteArray text = QByteArray::number(process->pid) + ' ' + QByteArray::number(process->startTime) + ' '
        + process->bootId.toLatin1();
    // The writer, in the same boot: the next start-up must not take a child of a run that is
    // still going for an orphan.
    if (const std::optional<ProcessIdentity> owner = RuntimeMarkers::currentOwner())
        text += ' ' + QByteArray::number(owner->pid) + ' ' + QByteArray::number(owner->startTime);
    text += '\n';
    RuntimeMarkers::write(pidFileName(kind), text);
}

void clearDevSessionPid(DevProcessKind kind) { RuntimeMarkers::remove(pidFileName(kind)); }

std::optional<DevSessionPidRecord> parsePidRecord(const QByteArray& bytes)
{
    const QList<QByteArray> fields = bytes.simplified().split(' ');
    // A file with the pid alone cannot be told apart from a reused pid, so it names nothing.
    if (fields.size() != 3 && fields.size() != 5)
        return std::nullopt;
    bool ok = false;
    const qint64 pid = fields[0].toLongLong(&ok);
    // Pid 1 is init and never a child of ours; 0 and below name process groups.
    if (!ok || pid <= 1)
        return std::nullopt;
    const quint64 startTime = fields[1].toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    const QString boot = QString::fromLatin1(fields[2]);
    DevSessionPidRecord record { ProcessIdentity { pid, startTime, boot }, std::nullopt };
    if (fields.size() == 5) {
        const qint64 ownerPid = fields[3].toLongLong(&ok);
        if (!ok || ownerPid <= 0)
            return std::nullopt;
        const quint64 ownerStart = fields[4].toULongLong(&ok);
        if (!ok)
            return std::nullopt;
        record.owner = ProcessIdentity { ownerPid, ownerStart, boot };
    }
    return record;
}

std::optional<ProcessIdentity> parsePidFile(const QByteArray& bytes)
{
    const std::optional<DevSessionPidRecord> record = parsePidRecord(bytes);
    return record ? std::optional<ProcessIdentity>(record->process) : std::nullopt;
}

QCoro::Task<> stopOrphanedDevProcesses(const ProcessKiller& killer)
{
    for (DevProcessKind kind : { DevProcessKind::agent, DevProcessKind::cloudPublish }) {
        const QString name = pidFileName(kind);
        if (!RuntimeMarkers::exists(name))
            continue;
        const std::optional<QByteArray> bytes = RuntimeMarkers::read(name);
        const std::optional<DevSessionPidRecord> record = bytes ? parsePidRecord(*bytes) : std::nullopt;
        // Another window of the application started this child and still looks after it.
        if (record && RuntimeMarkers::isAnotherLiveRun(record->owner))
            continue;
        // Consumed whatever it holds, so a bad marker never acts twice.
        RuntimeMarkers::remove(name);
        if (!record || !record->process.isCurrent())
            continue;
        try {
            co_await killer.stopTree(record->process.pid);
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
