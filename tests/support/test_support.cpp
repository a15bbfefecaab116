/*
 * Helpers that give tests private files and folders, pump the Qt event loop, and detect reads that
 * block on a named pipe. Failed file setup is recorded as a non-fatal test failure, so the helper
 * still returns its path and the test runs on. The event helpers process events on the calling
 * thread; the pipe helper runs the read on a second thread and always joins it.
 */
#include "tests/support/test_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <chrono>
#include <ostream>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// GoogleTest finds PrintTo by argument-dependent lookup, so the overloads must sit in the
// namespace of the Qt types, which these macros open when Qt is built with one.
QT_BEGIN_NAMESPACE
void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

void PrintTo(const QByteArray& bytes, std::ostream* out) { *out << '"' << bytes.toStdString() << '"'; }
QT_END_NAMESPACE

namespace corvane::test {

TempDir::TempDir() { EXPECT_TRUE(m_dir.isValid()); }

QString TempDir::file(const QString& relative) const { return m_dir.filePath(relative); }

QString TempDir::write(const QString& relative, const QByteArray& content) const
{
    const QString full = file(relative);
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile out(full);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << full.toStdString();
    out.write(content);
    // Leaving the function closes and flushes `out`, so the caller can read the content at once.
    return full;
}

QString fixturePath(const QString& relative) { return QStringLiteral(CORVANE_FIXTURES_DIR "/") + relative; }

QList<std::pair<const char*, QString>> privateHomeVariables(const QString& root)
{
    QList<std::pair<const char*, QString>> variables;
    for (const char* name :
        { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR" }) {
        const QString folder = QDir(root).filePath(QString::fromLatin1(name));
        QDir().mkpath(folder);
        // Owner-only access matters for XDG_RUNTIME_DIR, which programs may reject when others can
        // enter it.
        QFile::setPermissions(
            folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        variables.append({ name, folder });
    }
    return variables;
}

QByteArray readFile(const QString& path)
{
    QFile in(path);
    // An unreadable file gives the same empty result as an empty one.
    if (!in.open(QIODevice::ReadOnly))
        return {};
    return in.readAll();
}

void settleEvents(int rounds)
{
    for (int round = 0; round < rounds; ++round)
        QCoreApplication::processEvents();
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // timeout of zero.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents() leaves deleteLater() objects alone when no event loop is running, so
        // they are deleted explicitly here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return true;
}

QString makeFifo(const TempDir& dir, const QString& relative)
{
    const QString path = dir.file(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0) << path.toStdString();
    return path;
}

bool returnsWithoutWaitingOn(const QString& fifoPath, const std::function<void()>& read)
{
    std::atomic<bool> returned { false };
    std::thread reader([&] {
        read();
        returned = true;
    });
    // Long enough for a loaded machine; a read that waits for a writer waits forever.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!returned && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Saved before the release loop, which makes `returned` true even for a read that was stuck.
    const bool inTime = returned;
    const QByteArray encoded = QFile::encodeName(fifoPath);
    while (!returned) {
        // Opening the write end succeeds only while a reader waits; closing it hands that reader
        // the end of the file.
        const int fd = ::open(encoded.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The thread refers to this function's locals, so it must end before they go.
    reader.join();
    return inTime;
}

} // namespace corvane::test
