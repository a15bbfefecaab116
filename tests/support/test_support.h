#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

// Let GoogleTest print QStrings in failure messages.
QT_BEGIN_NAMESPACE
void PrintTo(const QString& text, std::ostream* out);
void PrintTo(const QByteArray& bytes, std::ostream* out);
QT_END_NAMESPACE

namespace corvane::test {

// A fresh folder removed at the end of the test.
class TempDir {
public:
    TempDir();
    [[nodiscard]] QString path() const { return m_dir.path(); }
    [[nodiscard]] QString file(const QString& relative) const;
    // Writes `content` to `relative`, creating folders; returns the full path.
    QString write(const QString& relative, const QByteArray& content) const;

private:
    QTemporaryDir m_dir;
};

// HOME and the XDG folders, each a private folder made under `root`: a program or library
// started with these variables keeps its preferences, markers and caches there, never in the
// user's home.
[[nodiscard]] QList<std::pair<const char*, QString>> privateHomeVariables(const QString& root);

[[nodiscard]] QString fixturePath(const QString& relative);
[[nodiscard]] QByteArray readFile(const QString& path);

// How long a test waits in real time for a real child process, socket or thread before it calls
// it a hang. Only a hang ever reaches it, so it is generous: on a busy two-core machine a fork,
// an exec or a flush to disk has been seen to stall for tens of seconds.
constexpr int kHangMs = 60'000;

// Runs the Qt event loop until `condition` holds or `timeoutMs` of real time pass; returns
// whether it held. For waiting on real child processes and sockets, never on a time limit of
// the code under test (those use the TestClock).
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = kHangMs);

// Runs what is queued on the event loop, and what that queues in turn, for `rounds` rounds:
// queued channel messages and the coroutines they resume, without waiting on a clock.
void settleEvents(int rounds);

// Makes a named pipe at `relative` in `dir`, creating folders; returns its path.
QString makeFifo(const TempDir& dir, const QString& relative);
// Runs `read` on a thread of its own and tells whether it returned without waiting for a writer
// on the pipe at `fifoPath`. A read stuck on the pipe is released (a writer comes and goes) before
// this returns, so a failing test does not hang.
bool returnsWithoutWaitingOn(const QString& fifoPath, const std::function<void()>& read);

} // namespace corvane::test
