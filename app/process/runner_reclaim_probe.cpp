/*
 * Turns what resolveRunner() finds for a folder into a RunnerReclaimProbe and, for a live runner,
 * packs the stop into a function the caller can run later. That function opens its own connection
 * and compares the process answering then with the pid the manifest gave at probe time.
 */
#include "app/process/runner_ownership.h"

#include "app/runner/runner_client.h"
#include "app/runner/runner_discovery.h"
#include "app/util/clock.h"
#include "app/util/completer.h"

namespace corvane {

namespace {

constexpr std::chrono::milliseconds kDisconnectWait { 10'000 };

bool isFinished(const RunnerManifest& manifest)
{
    return manifest.stage == RunnerStage::stopping && manifest.exitCode.has_value();
}

// Whether `pid` is `ancestor` or one of its descendants: the process answering on the socket
// may be a child of the runner the manifest names, never an unrelated one.
bool isSameOrDescendant(qint64 pid, qint64 ancestor)
{
    // With pid 300, its parent 200 and that one's parent 100, ancestor 100 is found on the third
    // pass. The walk ends after 64 passes, and a process that cannot be read counts as unrelated.
    for (int depth = 0; pid > 1 && depth < 64; ++depth) {
        if (pid == ancestor)
            return true;
        const std::optional<ProcessStat> stat = readProcessStat(pid);
        if (!stat)
            return false;
        pid = stat->parentPid;
    }
    return false;
}

QCoro::Task<> stopLiveRunner(QString socketPath, qint64 runnerPid)
{
    std::unique_ptr<RunnerClient> client = co_await RunnerClient::connect(socketPath);
    std::exception_ptr failure;
    try {
        if (!isSameOrDescendant(client->peerPid(), runnerPid))
            throw Failure(QStringLiteral("Another process answers at %1.").arg(socketPath));
        co_await client->stop();
        // The runner ends the connection when it has stopped; it gets a while to do so.
        Completer<> ended;
        // Both completers are parameters because those live in the coroutine's frame; captures
        // would die with the temporary lambda while the coroutine is still suspended.
        [](Completer<> done, Completer<> finished) -> QCoro::Task<> {
            co_await done;
            finished.complete();
        }(client->done(), ended);
        const auto limit
            = Clock::instance().schedule(kDisconnectWait, [ended]() mutable { ended.complete(); });
        // The timer ends this wait just as the disconnect does, so a normal return does not prove
        // that the runner has ended.
        co_await ended;
    } catch (...) {
        failure = std::current_exception();
    }
    client->close();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

QCoro::Task<RunnerReclaimProbe> probeRunnerForReclaim(QString serverDir)
{
    const RunnerResolution resolution = co_await resolveRunner(serverDir);
    // The kind stays other, with no pid and no stop function, when neither branch below applies.
    RunnerReclaimProbe probe;
    if (const auto* live = std::get_if<LiveRunner>(&resolution)) {
        probe.kind = RunnerReclaimProbe::Kind::live;
        probe.manifestPid = live->manifest.pid;
        probe.manifestFinished = isFinished(live->manifest);
        probe.stop = [socketPath = live->socketPath, pid = live->manifest.pid] {
            return stopLiveRunner(socketPath, pid);
        };
    } else if (const auto* none = std::get_if<NoRunner>(&resolution)) {
        probe.kind = RunnerReclaimProbe::Kind::noRunner;
        if (none->manifest) {
            probe.manifestPid = none->manifest->pid;
            probe.manifestFinished = isFinished(*none->manifest);
        }
    }
    co_return probe;
}

} // namespace corvane
