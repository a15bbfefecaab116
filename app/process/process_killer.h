#pragma once

#include "app/platform/host_platform.h"
#include "app/process/process_identity.h"
#include "app/util/process_runner.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace corvane {

// Windows: the line `tasklist` prints for `pid` ("image","pid",...), or none when no such
// process runs or tasklist could not be run.
QCoro::Task<std::optional<QString>> windowsTaskLine(ProcessLauncher launcher, qint64 pid);

// The descendants of `pid` that have left its process group (a session of their own), as they
// are now. Taken before any signal: once a parent ends, its children move to another parent and
// can no longer be found from it.
[[nodiscard]] std::vector<ProcessIdentity> descendantsOutsideGroup(qint64 pid);
// Sends `signal` to each process that is still the one recorded and has not ended.
void signalIfCurrent(const std::vector<ProcessIdentity>& processes, int signal,
    const std::function<bool(qint64 target, int signal)>& sendSignal);

// Stops process trees and tests whether processes are alive. Stopping is best effort: a process
// that is already gone, or a signal that is refused, is not an error. Pids up to 1 (init, and
// what kill() reads as "every process"), our own process and our own group are never signalled.
class ProcessKiller {
public:
    static constexpr std::chrono::milliseconds kDefaultGrace { 250 };

    explicit ProcessKiller(HostPlatform host = currentHost());

    // Replaceable collaborators, so the order of signals and the Windows branches can be
    // checked without real processes.
    // Sends `signal` to `target` (negative: a process group); true when it was delivered.
    std::function<bool(qint64 target, int signal)> sendSignal;
    // Runs outside programs (Windows: tasklist).
    ProcessLauncher launcher = defaultProcessLauncher();
    // The platform's forced end of one process on a Windows host.
    std::function<void(qint64 pid)> terminateProcess;

    // Asks the process, its process group and whatever else it started to end: SIGTERM, then
    // after `grace` SIGKILL to what is still running. The tree is taken before the first
    // signal, so descendants that left the group (a new session) are reached too, and each is
    // signalled only while it is still the process that was seen.
    QCoro::Task<> stopTree(qint64 pid, std::chrono::milliseconds grace = kDefaultGrace) const;
    // Ends what is left of the process group `groupId` once its leader has ended: SIGTERM, then
    // after `grace` SIGKILL while members remain. The group is signalled only while it has live
    // members, never a process by the same number. Hosts other than macOS and Linux have no
    // such groups; nothing happens there.
    QCoro::Task<> stopGroupLeftovers(qint64 groupId, std::chrono::milliseconds grace = kDefaultGrace) const;
    // Asks one process (not its group) to end.
    void requestStop(qint64 pid) const;
    QCoro::Task<bool> isAlive(qint64 pid) const;
    // The answer of isAlive on hosts other than Windows, without waiting: the process exists and
    // has not ended. A process of another user counts as not alive, as `kill -0` reports it.
    [[nodiscard]] static bool isRunning(qint64 pid);

    [[nodiscard]] const HostPlatform& host() const { return m_host; }

    [[nodiscard]] static const ProcessKiller& instance();

private:
    // Signals the group led by `pid` and, when there is no such group, the process itself.
    void signalStep(qint64 pid, int signal) const;

    HostPlatform m_host;
};

} // namespace corvane
