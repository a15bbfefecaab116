#include "app/runner/runner_client.h"

#include "app/runner/runner_discovery.h"
#include "app/util/clock.h"
#include "app/util/debug_log.h"
#include "embedder/time_limit.h"

#include <QMetaObject>

#include <algorithm>
#include <utility>

namespace corvane {

namespace {

const QString kNotConnected = QStringLiteral("The runner is not connected.");
const QString kClosed = QStringLiteral("The runner closed the connection.");

// The outcome of `task`, or a RunnerTimeoutException once `limit` has passed on the application's
// clock. A reply that comes later is ignored.
QCoro::Task<Json> withinTimeLimit(QCoro::Task<Json> task, std::chrono::milliseconds limit, QString message)
{
    return embedder::withinTimeLimit(std::move(task), limit,
        [message] { return std::make_exception_ptr(RunnerTimeoutException(message)); });
}

QCoro::Task<Json> awaitReply(Completer<Json> pending) { co_return co_await pending; }

} // namespace

struct RunnerEventSubscription::Listener {
    RunnerClient::EventListener onEvent;
    RunnerClient::ClosedListener onClosed;
    bool active = true;
};

RunnerEventSubscription::RunnerEventSubscription(std::shared_ptr<Listener> listener)
    : m_listener(std::move(listener))
{
}

RunnerEventSubscription::~RunnerEventSubscription() { cancel(); }

void RunnerEventSubscription::cancel()
{
    if (m_listener)
        m_listener->active = false;
    m_listener.reset();
}

QCoro::Task<std::unique_ptr<RunnerClient>> RunnerClient::connect(QString socketPath)
{
    std::unique_ptr<net::LocalStream> socket = co_await connectRunnerSocket(socketPath, connectTimeLimit);
    co_return std::make_unique<RunnerClient>(std::move(socket));
}

RunnerClient::RunnerClient(std::unique_ptr<net::LocalStream> socket)
    : m_socket(std::move(socket))
{
    if (const auto peer = peerCredentials(*m_socket))
        m_peerPid = peer->pid;
    m_peer = std::make_unique<JsonRpcPeer>([this](const QByteArray& message) {
        // A failed write loses the message; the end of the connection is reported by the
        // reading side. So does a runner that reads nothing while it sends requests or lines
        // that are answered: the answers must not fill this process's memory.
        if (m_socket && m_socket->state() == net::StreamState::connected
            && m_socket->device().bytesToWrite() <= maxUnsentBytes)
            m_socket->device().write(message + '\n');
    });
    m_peer->registerNotification("event", [this](const Json& params) { onEventNotification(params); });

    net::StreamEvents events;
    events.readyRead = [this] { onReadyRead(); };
    events.disconnected = [this] { onDisconnected(); };
    // Socket errors are not the protocol's concern; an error that ends the connection ends it
    // through the state change.
    events.stateChanged = [this](net::StreamState state) {
        if (state == net::StreamState::unconnected)
            onDisconnected();
    };
    m_socket->setEvents(std::move(events));
    m_socket->setReadBufferSize(maxUnreadBytes);
    // Bytes (or the end) may have arrived before these callbacks existed.
    QMetaObject::invokeMethod(
        &m_socket->device(),
        [this, alive = m_alive] {
            if (!*alive)
                return;
            if (m_socket->device().bytesAvailable() > 0)
                onReadyRead();
            if (*alive && m_socket->state() != net::StreamState::connected)
                onDisconnected();
        },
        Qt::QueuedConnection);
}

RunnerClient::~RunnerClient()
{
    *m_alive = false;
    m_peer->close(kClosed);
    // The destructor may run inside one of the socket's own callbacks: the stream lets its socket
    // go later.
    m_socket.reset();
}

RunnerEventSubscription RunnerClient::listen(EventListener onEvent, ClosedListener onClosed)
{
    auto listener = std::make_shared<RunnerEventSubscription::Listener>();
    listener->onEvent = std::move(onEvent);
    listener->onClosed = std::move(onClosed);
    if (m_eventsClosed) {
        listener->active = false;
        if (listener->onClosed)
            listener->onClosed();
        return RunnerEventSubscription(listener);
    }
    std::erase_if(m_listeners, [](const auto& entry) { return !entry->active; });
    m_listeners.push_back(listener);
    return RunnerEventSubscription(listener);
}

void RunnerClient::onReadyRead()
{
    // Bytes that come while a slice waits for its turn are read by it, after the ones before.
    if (!m_sliceScheduled)
        readSlice();
}

void RunnerClient::readSlice()
{
    const auto alive = m_alive;
    // Slices follow one another while the turn's time lasts: one slice per turn would spend more
    // on turning the loop than on the runner's lines.
    const Clock::TimePoint turnStart = Clock::instance().now();
    for (;;) {
        if (!m_socket || m_peer->isClosed())
            return;
        const char* data = nullptr;
        qint64 got = 0;
        if (m_hungUp) {
            got = std::min<qint64>(readSliceBytes, m_lastBytes.size() - m_lastBytesRead);
            data = m_lastBytes.constData() + m_lastBytesRead;
            m_lastBytesRead += got;
        } else {
            // One buffer for every read: a busy runner sends hundreds of thousands of lines.
            m_readBuffer.resize(std::min<qint64>(m_socket->device().bytesAvailable(), readSliceBytes));
            got = m_readBuffer.isEmpty() ? 0
                                         : m_socket->device().read(m_readBuffer.data(), m_readBuffer.size());
            data = m_readBuffer.constData();
        }
        if (got > 0) {
            const bool keepGoing
                = m_framer.feed(data, got, [this](std::string_view line) { return handleLine(line); });
            if (!*alive)
                return;
            if (!keepGoing) {
                if (m_framer.failed())
                    endOfStream(m_framer.error());
                return;
            }
        }
        const bool more
            = m_hungUp ? m_lastBytesRead < m_lastBytes.size() : m_socket->device().bytesAvailable() > 0;
        if (!more) {
            if (m_hungUp)
                finishStream();
            return;
        }
        if (Clock::instance().now() - turnStart >= readTurnTime) {
            scheduleSlice();
            return;
        }
    }
}

void RunnerClient::scheduleSlice()
{
    if (std::exchange(m_sliceScheduled, true))
        return;
    QMetaObject::invokeMethod(
        &m_socket->device(),
        [this, alive = m_alive] {
            if (!*alive)
                return;
            m_sliceScheduled = false;
            readSlice();
        },
        Qt::QueuedConnection);
}

void RunnerClient::onDisconnected()
{
    if (m_peer->isClosed() || std::exchange(m_hungUp, true))
        return;
    // An unconnected socket may let go of what it holds: what the runner sent before it hung up
    // is kept here and read in slices like the rest, and the end follows its last line.
    if (m_socket)
        m_lastBytes = m_socket->device().readAll();
    m_lastBytesRead = 0;
    if (!m_sliceScheduled)
        readSlice();
}

void RunnerClient::finishStream()
{
    const auto alive = m_alive;
    m_framer.finish([this](std::string_view line) { return handleLine(line); });
    if (!*alive)
        return;
    endOfStream(kClosed);
}

bool RunnerClient::handleLine(std::string_view line)
{
    const auto alive = m_alive;
    m_peer->handleLine(line);
    // The handler may have closed or destroyed this client.
    return *alive && !m_peer->isClosed();
}

void RunnerClient::endOfStream(const QString& reason)
{
    if (reason != kClosed)
        debugLog(QStringLiteral("RunnerClient: the connection ended: ") + reason);
    const bool snapshotAnswered = m_pendingEvents && m_snapshotReply && m_snapshotReply->isCompleted();
    m_peer->close(kClosed);
    if (m_socket && m_socket->state() != net::StreamState::unconnected) {
        m_socket->setEvents({});
        m_socket->abort();
    }
    // The snapshot came, but the attach has not handed it over yet: the events held back behind
    // it (a runner's last words before it died) reach the listeners first, then the end.
    if (snapshotAnswered) {
        m_doneDeferred = true;
        return;
    }
    runDoneStep();
}

void RunnerClient::onEventNotification(const Json& params)
{
    if (!params.is_object())
        return;
    QString invalid;
    std::optional<RunnerEvent> event = runnerEventFromJson(params, &invalid);
    if (!event) {
        if (!invalid.isEmpty())
            debugLog(QStringLiteral("RunnerClient: dropped an invalid event: ") + invalid);
        return;
    }
    if (m_pendingEvents)
        m_pendingEvents->push_back(std::move(*event));
    else
        emitEvent(*event);
}

void RunnerClient::emitEvent(const RunnerEvent& event)
{
    if (m_eventsClosed)
        return;
    const auto alive = m_alive;
    const auto listeners = m_listeners;
    for (const auto& listener : listeners) {
        if (!*alive)
            return;
        if (listener->active && listener->onEvent)
            listener->onEvent(event);
    }
}

void RunnerClient::runDoneStep()
{
    if (m_done.isCompleted())
        return;
    m_done.complete();
    m_eventsClosed = true;
    const auto alive = m_alive;
    const auto listeners = std::move(m_listeners);
    m_listeners.clear();
    for (const auto& listener : listeners) {
        if (!*alive)
            return;
        if (listener->active) {
            listener->active = false;
            if (listener->onClosed)
                listener->onClosed();
        }
    }
}

QCoro::Task<> RunnerClient::attach(SnapshotHandler onSnapshot)
{
    const auto alive = m_alive;
    m_pendingEvents.emplace();
    try {
        Completer<Json> reply = m_peer->request("snapshot", Json::object());
        m_snapshotReply = reply;
        const Json result = co_await withinTimeLimit(awaitReply(reply), snapshotTimeLimit,
            QStringLiteral("The runner did not answer \"snapshot\" within 10 seconds."));
        if (!*alive)
            throw RunnerConnectionException(kClosed);
        const RunnerSnapshot snapshot = RunnerSnapshot::fromJson(result);
        onSnapshot(snapshot);
    } catch (...) {
        if (*alive) {
            m_pendingEvents.reset();
            m_snapshotReply.reset();
            runDeferredDoneStep();
        }
        throw;
    }
    if (!*alive)
        co_return;
    m_snapshotReply.reset();
    // Events that raced the snapshot follow it, in arrival order; later ones come after them.
    std::vector<RunnerEvent> buffered = std::move(*m_pendingEvents);
    m_pendingEvents.reset();
    for (const RunnerEvent& event : buffered) {
        if (!*alive)
            co_return;
        emitEvent(event);
    }
    if (*alive)
        runDeferredDoneStep();
}

void RunnerClient::runDeferredDoneStep()
{
    if (std::exchange(m_doneDeferred, false))
        runDoneStep();
}

QCoro::Task<Json> RunnerClient::sendCommand(std::string_view method, Json params)
{
    if (isDone())
        throw RunnerConnectionException(kNotConnected);
    Completer<Json> reply = m_peer->request(method, std::move(params));
    try {
        co_return co_await reply;
    } catch (const JsonRpcError& error) {
        throw RunnerConnectionException(error.message());
    } catch (const JsonRpcClosedException&) {
        throw RunnerConnectionException(kClosed);
    }
}

QCoro::Task<> RunnerClient::stop()
{
    co_await withinTimeLimit(sendCommand("stop", Json::object()), stopTimeLimit,
        QStringLiteral("The runner did not answer \"stop\" within 5 seconds."));
}

QCoro::Task<> RunnerClient::hotRestart() { co_await sendCommand("hotRestart", Json::object()); }

QCoro::Task<> RunnerClient::retryStart() { co_await sendCommand("retryStart", Json::object()); }

QCoro::Task<> RunnerClient::applyMigrations()
{
    const Json result = co_await sendCommand("applyMigrations", Json::object());
    // The answer carries nothing to read, except that a runner may refuse in a migration result
    // instead of an error reply; a refusal must not pass for applied migrations.
    MigrationResult refusal;
    try {
        refusal = MigrationResult::fromJson(result);
    } catch (const RunnerPayloadException&) {
        co_return;
    }
    if (refusal.isError)
        throw RunnerConnectionException(refusal.message.trimmed().isEmpty()
                ? QStringLiteral("The runner could not apply the migrations.")
                : refusal.message);
}

QCoro::Task<> RunnerClient::launchFlutterApp(QString appId)
{
    Json params = Json::object();
    params["appId"] = appId.toStdString();
    co_await sendCommand("launchFlutterApp", std::move(params));
}

QCoro::Task<MigrationResult> RunnerClient::createMigration(bool force)
{
    Json params = Json::object();
    params["force"] = force;
    const Json result = co_await sendCommand("createMigration", std::move(params));
    co_return MigrationResult::fromJson(result);
}

QCoro::Task<MigrationResult> RunnerClient::createRepairMigration(bool force)
{
    Json params = Json::object();
    params["force"] = force;
    const Json result = co_await sendCommand("createRepairMigration", std::move(params));
    co_return MigrationResult::fromJson(result);
}

void RunnerClient::close()
{
    m_doneDeferred = false;
    m_peer->close(kClosed);
    if (m_socket) {
        m_socket->setEvents({});
        m_socket->abort();
    }
    runDoneStep();
}

} // namespace corvane
