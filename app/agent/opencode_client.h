#pragma once

#include "app/agent/agent_endpoint.h"
#include "app/net/http_client.h"
#include "app/util/failure.h"
#include "app/util/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace corvane {

// A request to the agent server got an answer we cannot use; the message says which.
class AgentRequestFailure : public Failure {
public:
    using Failure::Failure;
};

// One provider of the server's full list.
struct OpenCodeProviderInfo {
    QString id;
    QString name;
    // Model id → display name, in the answer's order.
    QList<std::pair<QString, QString>> models;

    [[nodiscard]] static OpenCodeProviderInfo fromJson(const Json& object);
    friend bool operator==(const OpenCodeProviderInfo&, const OpenCodeProviderInfo&) = default;
};

struct AgentProviderList {
    QList<OpenCodeProviderInfo> all;
    // The ids of the providers the user has connected, in the server's order.
    QStringList connected;
};

// A model on offer: "Provider / Model" for people, and the ids for the server.
struct AgentModelRecord {
    QString label;
    QString modelId;
    QString providerId;
    friend bool operator==(const AgentModelRecord&, const AgentModelRecord&) = default;
};

// The readings of the server's answers, apart from the wire.
[[nodiscard]] AgentProviderList parseProviderList(const Json& answer);
[[nodiscard]] QList<AgentModelRecord> parseModelRecords(const Json& answer);

// Request and answer with a running agent server. The controller attaches it to the endpoint
// of a started server and detaches it when the server goes.
class AgentClient {
public:
    virtual ~AgentClient() = default;

    virtual void attach(AgentEndpoint endpoint) = 0;
    virtual void detach() = 0;
    [[nodiscard]] virtual std::optional<AgentEndpoint> endpoint() const = 0;

    virtual QCoro::Task<AgentProviderList> listProviders() = 0;
    virtual QCoro::Task<QList<AgentModelRecord>> listModels() = 0;
    // Fails on an answer outside 2xx.
    virtual QCoro::Task<> setDefaultModel(QString providerId, QString modelId) = 0;
    virtual void close() = 0;
};

using HttpClientFactory = std::function<std::unique_ptr<HttpClient>()>;
[[nodiscard]] HttpClientFactory defaultHttpClientFactory();

class OpenCodeClient final : public AgentClient {
public:
    static constexpr std::chrono::milliseconds kRequestTimeLimit { 15000 };
    static inline const QString kNotAttached = QStringLiteral("OpenCodeClient is not attached to a server");

    explicit OpenCodeClient(std::unique_ptr<HttpClient> http = defaultHttpClientFactory()());

    void attach(AgentEndpoint endpoint) override { m_endpoint = std::move(endpoint); }
    void detach() override { m_endpoint.reset(); }
    [[nodiscard]] std::optional<AgentEndpoint> endpoint() const override { return m_endpoint; }

    QCoro::Task<AgentProviderList> listProviders() override;
    QCoro::Task<QList<AgentModelRecord>> listModels() override;
    QCoro::Task<> setDefaultModel(QString providerId, QString modelId) override;
    void close() override { m_http->close(); }

private:
    struct Answer {
        int status = 0;
        QByteArray body;
    };
    [[nodiscard]] AgentEndpoint requireBase() const;
    QCoro::Task<Answer> exchange(QByteArray method, QString path, QByteArray body);
    static Json decodeMap(const Answer& answer);

    std::unique_ptr<HttpClient> m_http;
    std::optional<AgentEndpoint> m_endpoint;
};

// One readiness probe of a starting server: status 200 with "healthy" in the body. Never
// throws; any failure reads as not ready.
QCoro::Task<bool> probeAgentHealth(
    HttpClient& http, AgentEndpoint endpoint, std::chrono::milliseconds timeLimit);

} // namespace corvane
