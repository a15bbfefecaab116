#pragma once

// One live connection to the project's development runner: JSON-RPC over its Unix-domain socket,
// the stream of runner events, the first snapshot without losing the events that race it, the
// runner's commands with their time limits, and the end of the connection.

#include "app/net/net_module.h"
#include "app/runner/json_rpc_peer.h"
#include "app/runner/line_framer.h"
#include "app/runner/runner_errors.h"
#include "app/runner/runner_protocol.h"
#include "app/util/completer.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace corvane {

class RunnerClient;

// A listener's registration on the events stream; destroying it unsubscribes.
class RunnerEventSubscription {
public:
    RunnerEventSubscription() = default;
    RunnerEventSubscription(RunnerEventSubscription&&) noexcept = default;
    RunnerEventSubscription& operator=(RunnerEventSubscription&&) noexcept = default;
    ~RunnerEventSubscription();
    void cancel();

private:
    friend class RunnerClient;
    struct Listener;
    explicit RunnerEventSubscription(std::shared_ptr<Listener> listener);
    std::shared_ptr<Listener> m_listener;
};

class RunnerClient {
public:
    static constexpr std::chrono::milliseconds connectTimeLimit { 2000 };
    static constexpr std::chrono::milliseconds snapshotTimeLimit { 10000 };
    static constexpr std::chrono::milliseconds stopTimeLimit { 5000 };
    // What may wait unsent for a runner that does not read; later messages are dropped.
    static constexpr qint64 maxUnsentBytes = 1024 * 1024;
    // The socket is read a slice at a time. A busy runner can keep the socket full for seconds;
    // between turns of reading the loop paints and handles input, so a flood neither freezes the
    // window nor holds back what it shows.
    static constexpr qint64 readSliceBytes = 32 * 1024;
    // How long one turn goes on reading slices before it lets the loop turn: half a display
    // frame.
    static constexpr std::chrono::milliseconds readTurnTime { 8 };
    // What may wait in this process to be read; past it the runner waits for the client instead
    // of its flood piling up here.
    static constexpr qint64 maxUnreadBytes = 8 * readSliceBytes;

    using EventListener = std::function<void(const RunnerEvent& event)>;
    using ClosedListener = std::function<void()>;
    using SnapshotHandler = std::function<void(const RunnerSnapshot& snapshot)>;

    // Connects to the runner's socket (2 s) after checking that it belongs to this user. Fails
    // with the socket's error.
    static QCoro::Task<std::unique_ptr<RunnerClient>> connect(QString socketPath);
    // Takes over a connected socket.
    explicit RunnerClient(std::unique_ptr<net::LocalStream> socket);
    ~RunnerClient();
    RunnerClient(const RunnerClient&) = delete;
    RunnerClient& operator=(const RunnerClient&) = delete;

    // The events stream. Listeners run synchronously, in arrival order, inside the call that
    // receives the event; they may close or destroy the client. `onClosed` runs once when the
    // stream closes; subscribing after that only calls `onClosed`.
    [[nodiscard]] RunnerEventSubscription listen(EventListener onEvent, ClosedListener onClosed = {});
    [[nodiscard]] bool eventsClosed() const { return m_eventsClosed; }

    // Fetches the snapshot (10 s), hands it to `onSnapshot`, then delivers the events that
    // arrived meanwhile. Failures (time-out, error reply, closed connection, invalid snapshot)
    // pass through unchanged, and the events held back are dropped.
    QCoro::Task<> attach(SnapshotHandler onSnapshot);

    // Completes once, never with an error, when the connection is over.
    [[nodiscard]] Completer<> done() const { return m_done; }
    [[nodiscard]] bool isDone() const { return m_done.isCompleted(); }

    QCoro::Task<> stop();
    QCoro::Task<> hotRestart();
    QCoro::Task<> retryStart();
    // Fails with the runner's sentence when it refuses, by an error reply or by a result that is
    // an error.
    QCoro::Task<> applyMigrations();
    QCoro::Task<> launchFlutterApp(QString appId);
    QCoro::Task<MigrationResult> createMigration(bool force);
    QCoro::Task<MigrationResult> createRepairMigration(bool force);

    // Ends the connection from this side; never fails.
    void close();

    // Events received while an attach waits for its snapshot.
    [[nodiscard]] qsizetype heldEventCount() const
    {
        return m_pendingEvents ? static_cast<qsizetype>(m_pendingEvents->size()) : 0;
    }

    // Bytes received from the runner that the client has not read yet.
    [[nodiscard]] qint64 unreadBytes() const { return m_socket ? m_socket->device().bytesAvailable() : 0; }

    // Bytes written to the runner that it has not taken yet.
    [[nodiscard]] qint64 unsentBytes() const { return m_socket ? m_socket->device().bytesToWrite() : 0; }

    // The process at the other end, as the kernel saw it connect (0 when unknown).
    [[nodiscard]] qint64 peerPid() const { return m_peerPid; }

private:
    QCoro::Task<Json> sendCommand(std::string_view method, Json params);
    void onReadyRead();
    void readSlice();
    void scheduleSlice();
    void onDisconnected();
    void finishStream();
    bool handleLine(std::string_view line);
    void onEventNotification(const Json& params);
    void emitEvent(const RunnerEvent& event);
    void endOfStream(const QString& reason);
    void runDoneStep();
    void runDeferredDoneStep();

    std::unique_ptr<net::LocalStream> m_socket;
    std::unique_ptr<JsonRpcPeer> m_peer;
    LineFramer m_framer;
    QByteArray m_readBuffer;
    // A slice waits for the next turn of the loop.
    bool m_sliceScheduled = false;
    // The runner hung up; what it sent before is still being read, slice by slice, from here.
    bool m_hungUp = false;
    QByteArray m_lastBytes;
    qsizetype m_lastBytesRead = 0;
    std::vector<std::shared_ptr<RunnerEventSubscription::Listener>> m_listeners;
    std::optional<std::vector<RunnerEvent>> m_pendingEvents;
    // The answer an attach waits for, and whether the end of the stream waits for that attach.
    std::optional<Completer<Json>> m_snapshotReply;
    bool m_doneDeferred = false;
    Completer<> m_done;
    bool m_eventsClosed = false;
    qint64 m_peerPid = 0;
    // Shared with running handlers and coroutines so they can tell that the client is gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace corvane
