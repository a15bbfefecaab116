#include "app/process/runner_ownership.h"

#include "app/process/runner_postgres.h"
#include "app/process/runtime_markers.h"
#include "app/util/json.h"

namespace corvane {

bool OwnedRunner::matches(const QString& otherServerDir, qint64 otherPid, const HostPlatform& host) const
{
    return otherPid == pid && host.pathEquals(serverDir, otherServerDir);
}

bool OwnedRunner::belongsToAnotherLiveRun() const { return RuntimeMarkers::isAnotherLiveRun(owner); }

QString ownedRunnerFileName() { return QStringLiteral("appcorvane-runner.json"); }

void recordOwnedRunner(const OwnedRunner& owned)
{
    std::optional<ProcessIdentity> process = owned.process;
    if (!process || process->pid != owned.pid)
        process = ProcessIdentity::of(owned.pid);
    if (!process)
        return;
    Json record = Json::object();
    record["serverDir"] = toJson(owned.serverDir);
    record["pid"] = owned.pid;
    record["startTime"] = process->startTime;
    record["bootId"] = toJson(process->bootId);
    if (const std::optional<ProcessIdentity> owner = RuntimeMarkers::currentOwner()) {
        record["ownerPid"] = owner->pid;
        record["ownerStartTime"] = owner->startTime;
    }
    RuntimeMarkers::write(ownedRunnerFileName(), jsonBytes(record, -1));
}

std::optional<OwnedRunner> readOwnedRunner()
{
    const std::optional<QByteArray> bytes = RuntimeMarkers::read(ownedRunnerFileName());
    if (!bytes)
        return std::nullopt;
    const std::optional<Json> parsed = parseJson(*bytes);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const std::optional<QString> serverDir = jsonString(*parsed, "serverDir");
    const std::optional<qint64> pid = jsonInt(*parsed, "pid");
    const std::optional<qint64> startTime = jsonInt(*parsed, "startTime");
    const std::optional<QString> bootId = jsonString(*parsed, "bootId");
    // Pid 1 is init and never a runner we launched; 0 and below name process groups.
    if (!serverDir || !pid || *pid <= 1 || !startTime || *startTime < 0 || !bootId)
        return std::nullopt;
    OwnedRunner owned { *serverDir, *pid, ProcessIdentity { *pid, static_cast<quint64>(*startTime), *bootId },
        std::nullopt };
    // A record without its writer (an older one) names no run; one with a damaged writer is
    // damaged as a whole.
    if (parsed->contains("ownerPid") || parsed->contains("ownerStartTime")) {
        const std::optional<qint64> ownerPid = jsonInt(*parsed, "ownerPid");
        const std::optional<qint64> ownerStart = jsonInt(*parsed, "ownerStartTime");
        if (!ownerPid || *ownerPid <= 0 || !ownerStart || *ownerStart < 0)
            return std::nullopt;
        owned.owner = ProcessIdentity { *ownerPid, static_cast<quint64>(*ownerStart), *bootId };
    }
    return owned;
}

void clearOwnedRunner() { RuntimeMarkers::remove(ownedRunnerFileName()); }

RunnerReclaimer::RunnerReclaimer()
    : probe(probeRunnerForReclaim)
    , stopPostgres([](QString serverDir) -> QCoro::Task<> {
        const ProcessKiller& killer = ProcessKiller::instance();
        co_await stopOrphanedPostgres(serverDir, [&killer](qint64 pid) { return killer.isAlive(pid); });
    })
{
}

QCoro::Task<> RunnerReclaimer::reclaim() const
{
    const std::optional<OwnedRunner> owned = readOwnedRunner();
    if (!owned)
        co_return;
    // Another window of the application launched it and still follows it.
    if (owned->belongsToAnotherLiveRun())
        co_return;
    // Gone before anything is tried, so that a failure below never repeats at the next start.
    clearOwnedRunner();
    try {
        // A pid that now names another process (a reboot or a wrap-around since) is never acted
        // on, even when a manifest happens to name the same number.
        if (!owned->isCurrent())
            co_return;
        const RunnerReclaimProbe found = co_await probe(owned->serverDir);
        if (found.manifestPid != owned->pid)
            co_return;
        if (found.kind == RunnerReclaimProbe::Kind::live) {
            if (!found.stop)
                co_return;
            co_await found.stop();
            if (host.isWindows())
                co_await stopPostgres(owned->serverDir);
        } else if (found.kind == RunnerReclaimProbe::Kind::noRunner && !host.isWindows()
            && !found.manifestFinished) {
            // Re-checked: the probe took time, and the pid may have been released meanwhile.
            if (owned->isCurrent())
                killer->requestStop(owned->pid);
        }
    } catch (...) {
        // Best effort: start-up goes on whatever happened here.
    }
}

QCoro::Task<> reclaimOwnedRunner()
{
    const RunnerReclaimer reclaimer;
    co_await reclaimer.reclaim();
}

} // namespace corvane
