#include "app/process/runner_ownership.h"

#include "app/runner/runner_discovery.h"

namespace corvane {

namespace {

bool isFinished(const RunnerManifest& manifest)
{
    return manifest.stage == RunnerStage::stopping && manifest.exitCode.has_value();
}

} // namespace

QCoro::Task<RunnerReclaimProbe> probeRunnerForReclaim(QString serverDir)
{
    const RunnerResolution resolution = co_await resolveRunner(serverDir);
    RunnerReclaimProbe probe;
    if (const auto* live = std::get_if<LiveRunner>(&resolution)) {
        probe.kind = RunnerReclaimProbe::Kind::live;
        probe.manifestPid = live->manifest.pid;
        probe.manifestFinished = isFinished(live->manifest);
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
