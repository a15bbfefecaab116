/*
 * Reads an agent server's event stream over HTTP and hands each parsed event, and each stream
 * error, to the current listeners. connect() drops the previous connection, sends the request and,
 * on a 2xx status, leaves read() running by itself to feed chunks to the parser. The stream object
 * and the reader share Core, and each connection has its own cancelled flag and completion.
 * disconnect() closes the client and waits for that completion, so each way out of connect() or
 * read() after the connection is recorded has to complete it.
 */
#include "app/agent/opencode_sse.h"

#include "app/util/async.h"

namespace corvane {

void AgentEventSubscription::cancel()
{
    // Dropping the reference is not enough: an event being delivered holds its own references from
    // live(). If the first of three listeners cancels the third, the flag is what makes the loop
    // skip it.
    if (m_listener) {
        m_listener->cancelled = true;
        m_listener.reset();
    }
}

AgentEventSubscription AgentEventListeners::listen(
    std::function<void(const Json&)> onEvent, std::function<void(const QString&)> onError)
{
    auto listener = std::make_shared<AgentEventSubscription::Listener>();
    listener->onEvent = std::move(onEvent);
    listener->onError = std::move(onError);
    // The list keeps a weak reference, so the returned subscription alone keeps the listener
    // alive; discarding it unsubscribes at once.
    m_listeners.push_back(listener);
    return AgentEventSubscription(listener);
}

// Removes ended and cancelled registrations and returns strong references to the rest. Callers
// loop over this copy, so a callback may subscribe or clear the list without invalidating the
// loop; a listener added meanwhile hears the next event first.
std::vector<std::shared_ptr<AgentEventSubscription::Listener>> AgentEventListeners::live()
{
    std::vector<std::shared_ptr<AgentEventSubscription::Listener>> result;
    std::erase_if(m_listeners, [&](const std::weak_ptr<AgentEventSubscription::Listener>& weak) {
        std::shared_ptr<AgentEventSubscription::Listener> listener = weak.lock();
        if (!listener || listener->cancelled)
            return true;
        result.push_back(std::move(listener));
        return false;
    });
    return result;
}

void AgentEventListeners::event(const Json& event)
{
    for (const auto& listener : live()) {
        if (!listener->cancelled && listener->onEvent)
            listener->onEvent(event);
    }
}

void AgentEventListeners::error(const QString& message)
{
    for (const auto& listener : live()) {
        if (!listener->cancelled && listener->onError)
            listener->onError(message);
    }
}

// Shared with the reading coroutine, which may outlive the stream object.
struct OpenCodeSse::Core {
    AgentEventListeners listeners;
    // Set by dispose() or the destructor and never reset, so a later connect() fails.
    bool closed = false;
    std::shared_ptr<Connection> current;
    // Kept across connections until a server sends another value.
    std::optional<std::chrono::milliseconds> retry;
    qsizetype maxEventBytes = ServerSentEventParser::kDefaultMaxEventBytes;
    HttpClientFactory httpFactory;
};

struct OpenCodeSse::Connection {
    std::unique_ptr<HttpClient> http;
    bool cancelled = false;
    Completer<> ended;
};

OpenCodeSse::OpenCodeSse(HttpClientFactory httpFactory, qsizetype maxEventBytes)
    : m_core(std::make_shared<Core>())
{
    m_core->maxEventBytes = maxEventBytes;
    m_core->httpFactory = std::move(httpFactory);
}

// A destructor cannot wait for the reader, which holds its own references to Core and the
// connection and finishes later without telling anyone.
OpenCodeSse::~OpenCodeSse()
{
    m_core->closed = true;
    m_core->listeners.clear();
    if (std::shared_ptr<Connection> connection = std::exchange(m_core->current, nullptr)) {
        connection->cancelled = true;
        connection->http->close();
    }
}

std::optional<std::chrono::milliseconds> OpenCodeSse::retry() const { return m_core->retry; }

AgentEventSubscription OpenCodeSse::listen(
    std::function<void(const Json&)> onEvent, std::function<void(const QString&)> onError)
{
    return m_core->listeners.listen(std::move(onEvent), std::move(onError));
}

QCoro::Task<> OpenCodeSse::disconnect()
{
    const std::shared_ptr<Core> core = m_core;
    std::shared_ptr<Connection> connection = std::exchange(core->current, nullptr);
    if (!connection)
        co_return;
    // Set before closing, so that the reader takes the broken transfer as intended and reports no
    // error.
    connection->cancelled = true;
    // Closing the client ends the transfer; the reader notices and finishes.
    connection->http->close();
    const Completer<> ended = connection->ended;
    co_await ended;
}

QCoro::Task<> OpenCodeSse::dispose()
{
    // Held locally because the stream object may be destroyed during the wait.
    const std::shared_ptr<Core> core = m_core;
    co_await disconnect();
    core->closed = true;
    core->listeners.clear();
}

QCoro::Task<> OpenCodeSse::connect(AgentEndpoint endpoint)
{
    const std::shared_ptr<Core> core = m_core;
    co_await disconnect();
    if (core->closed)
        throw AgentRequestFailure(QStringLiteral("SSE connect failed: the stream was disposed"));

    auto connection = std::make_shared<Connection>();
    connection->http = core->httpFactory();
    // Recorded before the request is sent, so that disconnect() can also abort a connection still
    // waiting for its answer.
    core->current = connection;

    HttpRequest request;
    request.url = endpoint.url(QStringLiteral("/event"));
    request.headers.append(std::make_pair(QByteArray("Accept"), QByteArray("text/event-stream")));
    request.headers.append(std::make_pair(QByteArray("Cache-Control"), QByteArray("no-cache")));
    if (const QByteArray authorization = endpoint.authorization(); !authorization.isEmpty())
        request.headers.append(std::make_pair(QByteArray("Authorization"), QByteArray(authorization)));

    std::unique_ptr<HttpResponse> response;
    try {
        response = co_await connection->http->send(std::move(request));
    } catch (...) {
        // A disconnect() may have taken this connection out already, and a newer one may be in its
        // place; that one must stay.
        if (core->current == connection)
            core->current.reset();
        connection->ended.complete();
        throw;
    }
    // Whoever cancelled the connection has already taken it out of Core, so only the completion is
    // left to do.
    if (connection->cancelled) {
        connection->ended.complete();
        throw AgentRequestFailure(QStringLiteral("SSE connect failed: the connection was dropped"));
    }
    const int status = response->statusCode();
    if (status < 200 || status > 299) {
        if (core->current == connection)
            core->current.reset();
        connection->ended.complete();
        throw AgentRequestFailure(QStringLiteral("SSE connect failed: HTTP %1").arg(status));
    }
    startWithoutWaiting(read(core, connection, std::move(response)), QStringLiteral("OpenCodeSse"));
}

QCoro::Task<> OpenCodeSse::read(std::shared_ptr<Core> core, std::shared_ptr<Connection> connection,
    std::unique_ptr<HttpResponse> response)
{
    const auto live = [&] { return !connection->cancelled && !core->closed; };
    ServerSentEventParser parser(core->maxEventBytes);
    parser.onEvent = [&](const Json& event) {
        // Checked for each event, since a listener may disconnect while the rest of the same chunk
        // is still being parsed.
        if (live())
            core->listeners.event(event);
    };
    parser.onOverflow = [&](const QString& message) {
        if (live())
            core->listeners.error(message);
    };
    for (;;) {
        std::optional<QByteArray> chunk;
        try {
            chunk = co_await response->readChunk();
        } catch (const std::exception& error) {
            // A broken transfer ends this connection; whoever listens decides whether to
            // connect again.
            if (live())
                core->listeners.error(QString::fromUtf8(error.what()));
            break;
        }
        if (!chunk) {
            // The end of the stream counts as an error unless it was asked for, so listeners learn
            // that they must reconnect.
            if (live())
                core->listeners.error(kStreamClosed);
            break;
        }
        parser.feed(*chunk);
        if (parser.retry())
            core->retry = parser.retry();
        if (!live())
            break;
    }
    if (core->current == connection)
        core->current.reset();
    // Comes last: a listener that reconnects from its error callback waits in disconnect() until
    // this point.
    connection->ended.complete();
}

} // namespace corvane
