#pragma once

#include "app/platform/host_platform.h"
#include "app/process/process_identity.h"
#include "app/process/process_killer.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace corvane {

// The runner this application launched (not one it merely attached to), remembered so that the
// next start-up can stop it when the application ended without doing so.
struct OwnedRunner {
    QString serverDir;
    qint64 pid = 0;
    // Which process the pid named when the record was written; filled in by recordOwnedRunner.
    std::optional<ProcessIdentity> process;
    // The run of the application that launched it; filled in by recordOwnedRunner.
    std::optional<ProcessIdentity> owner;

    // Same folder (as paths of the running platform) and the same pid.
    [[nodiscard]] bool matches(
        const QString& otherServerDir, qint64 otherPid, const HostPlatform& host = currentHost()) const;
    // Whether the recorded pid still names the process that was launched.
    [[nodiscard]] bool isCurrent() const { return process && process->pid == pid && process->isCurrent(); }
    // Whether another run of the application that is still going launched it.
    [[nodiscard]] bool belongsToAnotherLiveRun() const;
};

[[nodiscard]] QString ownedRunnerFileName();

// Writes the record, replacing an earlier one; nothing is written when the runner has already
// ended. Failures are ignored.
void recordOwnedRunner(const OwnedRunner& owned);
// None when the record is missing, damaged or does not say which process it names.
[[nodiscard]] std::optional<OwnedRunner> readOwnedRunner();
void clearOwnedRunner();

// What start-up learns about the runner that serves a folder now.
struct RunnerReclaimProbe {
    enum class Kind { live, noRunner, other };
    Kind kind = Kind::other;
    // The pid the folder's runner manifest names, when there is a manifest.
    std::optional<qint64> manifestPid;
    // The manifest shows a finished runner (stage stopping with an exit code).
    bool manifestFinished = false;
    // For a live runner: asks it to stop (5 s) and waits up to 10 s for the connection to end,
    // closing the connection in every case. Throws when a step fails.
    std::function<QCoro::Task<>()> stop;
};

// The start-up step that stops the runner the previous run launched. Its collaborators are
// replaceable so that the decisions can be checked without a runner.
class RunnerReclaimer {
public:
    RunnerReclaimer();

    HostPlatform host = currentHost();
    const ProcessKiller* killer = &ProcessKiller::instance();
    std::function<QCoro::Task<RunnerReclaimProbe>(QString serverDir)> probe;
    std::function<QCoro::Task<>(QString serverDir)> stopPostgres;

    QCoro::Task<> reclaim() const;
};

QCoro::Task<> reclaimOwnedRunner();

// The runner that serves `serverDir` now, as start-up needs to know it.
QCoro::Task<RunnerReclaimProbe> probeRunnerForReclaim(QString serverDir);

} // namespace corvane
