#pragma once
// In-process stand-ins for the agent server, its client and its event stream. Each answer is
// either ready at once or held until the test releases it, so a test can let an answer arrive
// after the controller has moved on.

#include "app/agent/opencode_client.h"
#include "app/agent/opencode_serve.h"
#include "app/agent/opencode_sse.h"
#include "app/util/completer.h"

#include <QStringList>

#include <deque>
#include <exception>
#include <optional>
#include <stdexcept>

namespace corvane::test {

// An answer a fake gives: at once when `hold` is off, else when the test completes it.
template <typename T> class HeldAnswers {
public:
    bool hold = false;

    QCoro::Task<T> answer(std::function<T()> make)
    {
        if (!hold)
            co_return make();
        Completer<> release;
        m_waiting.push_back(release);
        co_await release;
        co_return make();
    }
    [[nodiscard]] int waiting() const { return int(m_waiting.size()); }
    // Lets the oldest held answer go.
    void releaseOne()
    {
        Completer<> release = m_waiting.front();
        m_waiting.pop_front();
        release.complete();
    }

private:
    std::deque<Completer<>> m_waiting;
};

class FakeAgentServer final : public AgentServer {
public:
    QStringList startedFolders;
    int stops = 0;
    // The failure the next starts end with, when set.
    std::optional<QString> startFailure;
    HeldAnswers<AgentEndpoint> starts;
    HeldAnswers<bool> stopping;
    // Where started servers answer; a port of their own per start when not set.
    std::optional<QUrl> address;

    QCoro::Task<AgentEndpoint> start(QString projectFolder) override
    {
        startedFolders.append(projectFolder);
        m_state = OpenCodeServeState::starting;
        const QUrl baseAddress = address.value_or(
            QUrl(QStringLiteral("http://127.0.0.1:%1").arg(40000 + int(startedFolders.size()))));
        // A named local: GCC 12 destroys a temporary made inside a co_await operand twice.
        std::function<AgentEndpoint()> make = [this, baseAddress] {
            if (startFailure) {
                m_state = OpenCodeServeState::stopped;
                throw AgentServerFailure(*startFailure);
            }
            AgentEndpoint endpoint;
            endpoint.baseAddress = baseAddress;
            endpoint.password = QStringLiteral("secret");
            m_endpoint = endpoint;
            m_state = OpenCodeServeState::running;
            return endpoint;
        };
        co_return co_await starts.answer(std::move(make));
    }
    QCoro::Task<> stop() override
    {
        ++stops;
        std::function<bool()> reaped = [] { return true; };
        co_await stopping.answer(std::move(reaped));
        exit();
    }
    // The server process ends by itself.
    void exit()
    {
        m_state = OpenCodeServeState::stopped;
        m_endpoint.reset();
    }

    [[nodiscard]] OpenCodeServeState state() const override { return m_state; }
    [[nodiscard]] std::optional<AgentEndpoint> endpoint() const override { return m_endpoint; }
    [[nodiscard]] std::optional<QString> lastError() const override { return std::nullopt; }

private:
    OpenCodeServeState m_state = OpenCodeServeState::stopped;
    std::optional<AgentEndpoint> m_endpoint;
};

class FakeAgentClient final : public AgentClient {
public:
    AgentProviderList providers;
    QList<AgentModelRecord> modelRecords;
    bool failProviders = false;
    bool failModels = false;
    bool failSetDefault = false;
    HeldAnswers<AgentProviderList> providerAnswers;
    // Every setDefaultModel call as "provider|model".
    QStringList defaultModelRequests;
    bool closed = false;

    void attach(AgentEndpoint endpoint) override { m_endpoint = std::move(endpoint); }
    void detach() override { m_endpoint.reset(); }
    [[nodiscard]] std::optional<AgentEndpoint> endpoint() const override { return m_endpoint; }

    QCoro::Task<AgentProviderList> listProviders() override
    {
        // What the server says is what it said when asked, even if the answer comes late.
        const AgentProviderList answer = providers;
        const bool fail = failProviders;
        std::function<AgentProviderList()> make = [answer, fail] {
            if (fail)
                throw AgentRequestFailure(QStringLiteral("HTTP 500: broken"));
            return answer;
        };
        co_return co_await providerAnswers.answer(std::move(make));
    }
    QCoro::Task<QList<AgentModelRecord>> listModels() override
    {
        if (failModels)
            throw AgentRequestFailure(QStringLiteral("Expected JSON object"));
        // A copy: GCC 12 moves from a member named in co_return (seen here: the list emptied).
        const QList<AgentModelRecord> answer = modelRecords;
        co_return answer;
    }
    QCoro::Task<> setDefaultModel(QString providerId, QString modelId) override
    {
        defaultModelRequests.append(providerId + QLatin1Char('|') + modelId);
        if (failSetDefault)
            throw AgentRequestFailure(QStringLiteral("setDefaultModel failed: 500 no"));
        co_return;
    }
    void close() override { closed = true; }

private:
    std::optional<AgentEndpoint> m_endpoint;
};

class FakeAgentEventStream final : public AgentEventStream {
public:
    QList<AgentEndpoint> connects;
    int disconnects = 0;
    bool disposed = false;
    // How many of the next connects fail.
    int failingConnects = 0;

    QCoro::Task<> connect(AgentEndpoint endpoint) override
    {
        connects.append(endpoint);
        if (failingConnects > 0) {
            --failingConnects;
            throw AgentRequestFailure(QStringLiteral("SSE connect failed: HTTP 503"));
        }
        m_connected = true;
        co_return;
    }
    QCoro::Task<> disconnect() override
    {
        ++disconnects;
        m_connected = false;
        co_return;
    }
    QCoro::Task<> dispose() override
    {
        disposed = true;
        m_connected = false;
        m_listeners.clear();
        co_return;
    }
    [[nodiscard]] AgentEventSubscription listen(
        std::function<void(const Json&)> onEvent, std::function<void(const QString&)> onError) override
    {
        return m_listeners.listen(std::move(onEvent), std::move(onError));
    }

    [[nodiscard]] bool connected() const { return m_connected; }
    void send(const Json& event) { m_listeners.event(event); }
    // The server ends the stream.
    void drop()
    {
        m_connected = false;
        m_listeners.error(OpenCodeSse::kStreamClosed);
    }

private:
    AgentEventListeners m_listeners;
    bool m_connected = false;
};

} // namespace corvane::test
