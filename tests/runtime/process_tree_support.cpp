/*
 * Starts, watches and cleans up the real processes of the tests. POSIX_SPAWN_SETSID gives each
 * shell a group whose id is its own pid, which killLeftovers relies on when it signals the negated
 * pid. Ended children stay zombies until reapIfEnded collects them.
 */
#include "tests/runtime/process_tree_support.h"

#include "app/process/process_identity.h"
#include "tests/support/test_support.h"

#include <QDir>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace corvane::test {

qint64 spawnInOwnSession(const QString& script)
{
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    const QByteArray body = script.toUtf8();
    char bash[] = "/bin/bash";
    char dashC[] = "-c";
    char* argv[] = { bash, dashC, const_cast<char*>(body.constData()), nullptr };
    pid_t pid = -1;
    const int error = posix_spawn(&pid, bash, nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns the error number itself.
    return error == 0 ? pid : -1;
}

bool reapIfEnded(qint64 pid)
{
    int status = 0;
    const pid_t result = ::waitpid(static_cast<pid_t>(pid), &status, WNOHANG);
    // ECHILD means there is no such child left to collect, so polling again after a successful
    // reap stays true.
    return result == pid || (result < 0 && errno == ECHILD);
}

std::optional<qint64> waitForPidFile(const QString& path)
{
    qint64 pid = 0;
    // The shell creates the file before echo fills it; an empty file does not parse, so polling
    // goes on.
    const bool ok = waitUntil([&] {
        bool parsed = false;
        pid = readFile(path).trimmed().toLongLong(&parsed);
        return parsed && pid > 0;
    });
    return ok ? std::optional<qint64>(pid) : std::nullopt;
}

bool isRunning(qint64 pid)
{
    const std::optional<ProcessStat> stat = readProcessStat(pid);
    return stat && !stat->hasEnded();
}

int openDescriptorCount()
{
    // QDir::System keeps pipes and sockets in the list.
    return static_cast<int>(QDir(QStringLiteral("/proc/self/fd"))
                                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)
                                .size());
}

void killLeftovers(const QList<qint64>& pids)
{
    for (qint64 pid : pids) {
        // A failed spawn leaves -1 in the list, which negated would be pid 1.
        if (pid <= 0)
            continue;
        // The leaders head groups of their own; whatever is left in them goes too.
        ::kill(-static_cast<pid_t>(pid), SIGKILL);
        // Reaches pids that lead no group.
        if (isRunning(pid))
            ::kill(static_cast<pid_t>(pid), SIGKILL);
        reapIfEnded(pid);
    }
}

qint64 ProcessTreeTest::spawnSleeper()
{
    const qint64 pid = spawn(QStringLiteral("exec sleep 1000"));
    EXPECT_TRUE(waitUntil([&] { return isRunning(pid); }));
    return pid;
}

} // namespace corvane::test
