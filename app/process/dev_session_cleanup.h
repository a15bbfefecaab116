#pragma once

#include "app/process/process_identity.h"
#include "app/process/process_killer.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace corvane {

// The long-lived children besides the runner whose pid files let the next start-up stop them.
enum class DevProcessKind { agent, cloudPublish };

[[nodiscard]] QString devProcessTag(DevProcessKind kind);
// The marker's file name, "appcorvane-<tag>.pid".
[[nodiscard]] QString pidFileName(DevProcessKind kind);
// The marker's path in the private markers folder; none when there is no such folder.
[[nodiscard]] std::optional<QString> pidFile(DevProcessKind kind);

// Remembers the running child `pid` of `kind`, replacing an earlier one. The file holds the
// pid, its start time and the boot, so that a reused pid is never taken for the child. Nothing
// is written for pid <= 0 or a process that has already ended. Failures are ignored.
void registerDevSessionPid(DevProcessKind kind, qint64 pid);
void clearDevSessionPid(DevProcessKind kind);
// What a pid file says: the child, and the run of the application that started it (none in a
// file that does not say).
struct DevSessionPidRecord {
    ProcessIdentity process;
    std::optional<ProcessIdentity> owner;
};
// None when the text is not a complete record.
[[nodiscard]] std::optional<DevSessionPidRecord> parsePidRecord(const QByteArray& bytes);
// The process a pid file names; none when the text is not a complete record.
[[nodiscard]] std::optional<ProcessIdentity> parsePidFile(const QByteArray& bytes);

// The pid-file part of the start-up clean-up: for the agent, then the publishing run, consumes
// the marker and stops the process tree it names when that process is still the one recorded.
// A marker of another run of the application that is still going is left as it is.
QCoro::Task<> stopOrphanedDevProcesses(const ProcessKiller& killer = ProcessKiller::instance());

// Start-up clean-up of what a previous run left behind: the pid files, then the runner it
// launched. Awaited before any controller exists.
QCoro::Task<> cleanupOrphanedDevSession();

} // namespace corvane
