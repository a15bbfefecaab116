#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <optional>

namespace corvane::test {

// Starts `bash -c script` as the leader of a new session and process group, the way the
// application starts its long-lived children. Returns its pid, or -1.
qint64 spawnInOwnSession(const QString& script);
// Collects the exit of our own child `pid` when it has ended; true once it is gone.
bool reapIfEnded(qint64 pid);
// Waits (real time) until the file holds a pid, and returns it.
std::optional<qint64> waitForPidFile(const QString& path);
// Whether the process exists and has not ended.
bool isRunning(qint64 pid);
// How many descriptors this process has open.
int openDescriptorCount();
// Kills whatever is left of `pids` so that a failing test leaves nothing behind.
void killLeftovers(const QList<qint64>& pids);

// A test that starts real processes; whatever they left running is killed at its end.
class ProcessTreeTest : public ::testing::Test {
protected:
    void TearDown() override { killLeftovers(spawned); }

    qint64 spawn(const QString& script)
    {
        const qint64 pid = spawnInOwnSession(script);
        spawned << pid;
        return pid;
    }
    // A process that waits until it is stopped, running by the time this returns.
    qint64 spawnSleeper();

    QList<qint64> spawned;
};

} // namespace corvane::test
