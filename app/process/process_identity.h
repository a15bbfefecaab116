#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace corvane {

// A process named so that a later reuse of its pid is told apart: the kernel's start time of
// the process (clock ticks since boot) and the boot it belongs to. A marker that outlived a
// reboot or a pid wrap-around then no longer matches, and nothing is signalled.
struct ProcessIdentity {
    qint64 pid = 0;
    quint64 startTime = 0;
    QString bootId;

    friend bool operator==(const ProcessIdentity&, const ProcessIdentity&) = default;

    // The identity of the running process `pid`; none when it does not exist or has already
    // ended (a zombie waiting for its parent has ended).
    [[nodiscard]] static std::optional<ProcessIdentity> of(qint64 pid);
    // Whether the process this names is still the one running under its pid.
    [[nodiscard]] bool isCurrent() const;
};

// What /proc says about one process.
struct ProcessStat {
    qint64 pid = 0;
    char state = '?';
    qint64 parentPid = 0;
    qint64 groupId = 0;
    qint64 sessionId = 0;
    quint64 startTime = 0;

    [[nodiscard]] bool hasEnded() const { return state == 'Z' || state == 'X' || state == 'x'; }
};

[[nodiscard]] std::optional<ProcessStat> readProcessStat(qint64 pid);
// The boot this system is in; empty when the kernel does not say.
[[nodiscard]] QString currentBootId();
// Every process of the system that can be seen, in no particular order.
[[nodiscard]] std::vector<ProcessStat> listProcesses();
// The live descendants of `pid` (children, their children, ...), parents before children.
[[nodiscard]] std::vector<ProcessStat> liveDescendantsOf(qint64 pid);
// Whether a process that has not ended belongs to the process group `groupId`.
[[nodiscard]] bool groupHasLiveMembers(qint64 groupId);

} // namespace corvane
