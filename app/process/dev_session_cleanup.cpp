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

namespace {

// The pid and start time at `fields[at]` and `fields[at + 1]`; none when either is not a number
// or the pid is below `lowestPid`.
std::optional<ProcessIdentity> identityAt(
    const QList<QByteArray>& fields, qsizetype at, qint64 lowestPid, const QString& boot)
{
    bool ok = false;
    const qint64 pid = fields[at].toLongLong(&ok);
    if (!ok || pid < lowestPid)
        return std::nullopt;
    const quint64 startTime = fields[at + 1].toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    return ProcessIdentity { pid, startTime, boot };
}

} // namespace

std::optional<DevSessionPidRecord> parsePidRecord(const QByteArray& bytes)
{
    const QList<QByteArray> fields = bytes.simplified().split(' ');
    // A file with the pid alone cannot be told apart from a reused pid, so it names nothing.
    if (fields.size() != 3 && fields.size() != 5)
        return std::nullopt;
    const QString boot = QString::fromLatin1(fields[2]);
    // Pid 1 is init and never a child of ours; 0 and below name process groups.
    const std::optional<ProcessIdentity> process = identityAt(fields, 0, 2, boot);
    if (!process)
        return std::nullopt;
    DevSessionPidRecord record { *process, std::nullopt };
    if (fields.size() == 5) {
        record.owner = identityAt(fields, 3, 1, boot);
        if (!record.owner)
            return std::nullopt;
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
