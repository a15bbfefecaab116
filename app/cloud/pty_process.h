#pragma once

#include "app/platform/host_platform.h"
#include "app/util/completer.h"
#include "app/util/env_map.h"
#include "packages/termwell/lib/pty_session.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace corvane {

// A program running under a pseudo-terminal, as a terminal window drives it. Keystrokes,
// resizes and kills that the terminal can no longer take are dropped quietly: a terminal window
// has nothing useful to do with such failures.
class PtyProcess {
public:
    virtual ~PtyProcess() = default;

    // Raises PtyClosedException after close().
    [[nodiscard]] virtual std::int64_t pid() = 0;
    // The program's output, a single-subscription stream of byte chunks.
    [[nodiscard]] virtual termwell::PtyOutput& output() = 0;
    // The exit code; an end by a signal gives the negated signal number (SIGKILL: -9).
    [[nodiscard]] virtual QCoro::Task<int> done() = 0;
    virtual void write(QByteArrayView bytes) = 0;
    // Ignored unless both numbers are greater than 0.
    virtual void resize(int columns, int rows) = 0;
    // Kills the terminal's foreground process group, the program's group and the program.
    virtual void kill() = 0;
    // As if the user had typed the interrupt key.
    virtual void interrupt() = 0;
    virtual QCoro::Task<> close() = 0;
};

// What startNativePty needs; every field is required.
struct PtyStartRequest {
    QString executable;
    QStringList arguments;
    QString workingDirectory;
    // The child's whole environment: it sees exactly these entries.
    EnvMap environment;
    int columns = 80;
    int rows = 24;
};

using PtyStarter = std::function<QCoro::Task<std::unique_ptr<PtyProcess>>(PtyStartRequest request)>;

// The process over a binding session. Writes of any length are cut at the binding's per-write
// limit and, when the terminal does not take them at once, wait in order in a queue of their own
// until room opens; nothing typed or pasted is lost or reordered while the program keeps reading.
class NativePtyProcess final : public PtyProcess {
public:
    // Bytes that may wait for the terminal beyond what it has taken; a writer past this bound
    // is refused, as a terminal refuses a paste it cannot hold.
    static constexpr qsizetype kMaxQueuedBytes = 16 * 1024 * 1024;
    // The binding refuses larger terminal sizes.
    static constexpr int kMaxDimension = 32767;

    explicit NativePtyProcess(
        std::unique_ptr<termwell::PtySession> session, HostPlatform host = currentHost());
    ~NativePtyProcess() override;
    NativePtyProcess(const NativePtyProcess&) = delete;
    NativePtyProcess& operator=(const NativePtyProcess&) = delete;

    [[nodiscard]] std::int64_t pid() override;
    [[nodiscard]] termwell::PtyOutput& output() override;
    [[nodiscard]] QCoro::Task<int> done() override;
    void write(QByteArrayView bytes) override;
    void resize(int columns, int rows) override;
    void kill() override;
    void interrupt() override;
    QCoro::Task<> close() override;

    // Bytes accepted by write() that the terminal has not taken yet.
    [[nodiscard]] qsizetype queuedBytes() const { return m_queuedBytes; }
    [[nodiscard]] termwell::PtySession& session() { return *m_session; }

private:
    void flush();
    void dropQueue();

    std::unique_ptr<termwell::PtySession> m_session;
    HostPlatform m_host;
    std::optional<Completer<int>> m_done;
    std::deque<QByteArray> m_queue;
    qsizetype m_queueOffset = 0;
    qsizetype m_queuedBytes = 0;
    bool m_flushing = false;
};

// The exit code a terminal reports for how the program ended.
[[nodiscard]] int exitCodeOf(const termwell::PtyExit& exit);

// Starts the program under a new pseudo-terminal with the application's flow-control windows.
// Invalid options and a failed spawn reach the caller unchanged.
QCoro::Task<std::unique_ptr<PtyProcess>> startNativePty(PtyStartRequest request);

} // namespace corvane
