#pragma once

#include "app/agent/agent_endpoint.h"
#include "app/agent/opencode_client.h"
#include "app/agent/server_sent_events.h"
#include "app/util/completer.h"
#include "app/util/json.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace corvane {

// A listener's registration on an agent event stream; destroying it unsubscribes.
class AgentEventSubscription {
public:
    AgentEventSubscription() = default;
    AgentEventSubscription(AgentEventSubscription&&) noexcept = default;
    AgentEventSubscription& operator=(AgentEventSubscription&&) noexcept = default;
    ~AgentEventSubscription() { cancel(); }
    void cancel();
    [[nodiscard]] bool isActive() const { return m_listener != nullptr; }

    struct Listener {
        std::function<void(const Json& event)> onEvent;
        std::function<void(const QString& error)> onError;
        bool cancelled = false;
    };
    explicit AgentEventSubscription(std::shared_ptr<Listener> listener)
        : m_listener(std::move(listener))
    {
    }

private:
    std::shared_ptr<Listener> m_listener;
};

// The listeners of a broadcast stream: events that arrive while nobody listens are dropped, and
// each listener sees what arrives after it subscribed. A listener may unsubscribe anyone,
// itself included, while it runs.
class AgentEventListeners {
public:
    [[nodiscard]] AgentEventSubscription listen(
        std::function<void(const Json&)> onEvent, std::function<void(const QString&)> onError = {});
    void event(const Json& event);
    void error(const QString& message);
    void clear() { m_listeners.clear(); }

private:
    std::vector<std::shared_ptr<AgentEventSubscription::Listener>> live();
    std::vector<std::weak_ptr<AgentEventSubscription::Listener>> m_listeners;
};

// The agent server's event stream as JSON objects, connection errors included.
class AgentEventStream {
public:
    virtual ~AgentEventStream() = default;

    // Completes once the stream's answer has come with a success status and reading has
    // begun; an earlier connection is dropped first. Fails otherwise. Events may reach
    // listeners before it completes: whoever must hear the first ones listens before.
    virtual QCoro::Task<> connect(AgentEndpoint endpoint) = 0;
    // Stops reading the current connection; nothing more arrives from it.
    virtual QCoro::Task<> disconnect() = 0;
    // disconnect(), then no listener hears anything again.
    virtual QCoro::Task<> dispose() = 0;
    [[nodiscard]] virtual AgentEventSubscription listen(std::function<void(const Json& event)> onEvent,
        std::function<void(const QString& error)> onError = {})
        = 0;
};

class OpenCodeSse final : public AgentEventStream {
public:
    static inline const QString kStreamClosed = QStringLiteral("SSE stream closed");

    explicit OpenCodeSse(HttpClientFactory httpFactory = defaultHttpClientFactory(),
        qsizetype maxEventBytes = ServerSentEventParser::kDefaultMaxEventBytes);
    ~OpenCodeSse() override;

    QCoro::Task<> connect(AgentEndpoint endpoint) override;
    QCoro::Task<> disconnect() override;
    QCoro::Task<> dispose() override;
    [[nodiscard]] AgentEventSubscription listen(std::function<void(const Json& event)> onEvent,
        std::function<void(const QString& error)> onError = {}) override;

    // The reconnection time the server last asked for, if it did.
    [[nodiscard]] std::optional<std::chrono::milliseconds> retry() const;

private:
    struct Core;
    struct Connection;
    static QCoro::Task<> read(std::shared_ptr<Core> core, std::shared_ptr<Connection> connection,
        std::unique_ptr<HttpResponse> response);

    std::shared_ptr<Core> m_core;
};

} // namespace corvane
