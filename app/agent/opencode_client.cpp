/*
 * Sends HTTP requests to an agent server and turns its JSON answers into provider and model lists.
 * The client's calls go through exchange, which needs an endpoint attached first and leaves the
 * status for its caller to judge. The two listings then pass the answer through decodeMap, which
 * throws when it is unusable, and on to a parser that skips malformed entries. The health probe
 * needs no client object: it is given its endpoint and reports failures in sending or reading as
 * false.
 */
#include "app/agent/opencode_client.h"

namespace corvane {

namespace {

// A member read as text (its JSON form when it is not a string); none when absent or null.
QString textOr(const Json& object, std::string_view key, const QString& fallback)
{
    return jsonText(object, key).value_or(fallback);
}

// The model's display name: the "name" of an object value, else its id.
QString modelName(const Json& value, const QString& id)
{
    // A model whose value is not an object is still listed, under its key.
    if (value.is_object()) {
        if (const std::optional<QString> name = jsonText(value, "name"))
            return *name;
    }
    return id;
}

QString keyText(const std::string& key) { return QString::fromStdString(key); }

} // namespace

OpenCodeProviderInfo OpenCodeProviderInfo::fromJson(const Json& object)
{
    OpenCodeProviderInfo info;
    info.id = textOr(object, "id", QString());
    // A provider without a name shows its id; with neither, the name is empty.
    info.name = jsonText(object, "name").value_or(jsonText(object, "id").value_or(QString()));
    if (const Json* models = jsonMember(object, "models"); models && models->is_object()) {
        for (const auto& [key, value] : models->items())
            info.models.append({ keyText(key), modelName(value, keyText(key)) });
    }
    return info;
}

AgentProviderList parseProviderList(const Json& answer)
{
    AgentProviderList list;
    if (const Json* all = jsonMember(answer, "all"); all && all->is_array()) {
        for (const Json& entry : *all) {
            if (entry.is_object())
                list.all.append(OpenCodeProviderInfo::fromJson(entry));
        }
    }
    if (const Json* connected = jsonMember(answer, "connected"); connected && connected->is_array()) {
        // Entries that are not strings are kept as their JSON text, so the number 7 becomes "7".
        for (const Json& entry : *connected)
            list.connected.append(
                entry.is_string() ? fromJsonString(entry) : QString::fromStdString(entry.dump()));
    }
    return list;
}

QList<AgentModelRecord> parseModelRecords(const Json& answer)
{
    QList<AgentModelRecord> records;
    const Json* providers = jsonMember(answer, "providers");
    if (!providers || !providers->is_array())
        return records;
    for (const Json& provider : *providers) {
        if (!provider.is_object())
            continue;
        const QString providerId = textOr(provider, "id", QString());
        const QString providerName = textOr(provider, "name", providerId);
        const Json* models = jsonMember(provider, "models");
        // A provider without a models object adds no record here, while parseProviderList still
        // lists it with no models.
        if (!models || !models->is_object())
            continue;
        for (const auto& [key, value] : models->items()) {
            const QString modelId = keyText(key);
            // Provider id "acme", name "Acme" and a model "m1" named "One" give the label "Acme /
            // One"; without the two names it is "acme / m1".
            records.append(
                { providerName + QStringLiteral(" / ") + modelName(value, modelId), modelId, providerId });
        }
    }
    return records;
}

HttpClientFactory defaultHttpClientFactory()
{
    return [] { return std::make_unique<NetworkHttpClient>(); };
}

OpenCodeClient::OpenCodeClient(std::unique_ptr<HttpClient> http)
    : m_http(std::move(http))
{
}

AgentEndpoint OpenCodeClient::requireBase() const
{
    if (!m_endpoint)
        throw AgentRequestFailure(kNotAttached);
    return *m_endpoint;
}

QCoro::Task<OpenCodeClient::Answer> OpenCodeClient::exchange(QByteArray method, QString path, QByteArray body)
{
    // A copy taken before the first suspension, so a detach or a new attach while the request runs
    // doesn't change where it goes.
    const AgentEndpoint endpoint = requireBase();
    HttpRequest request;
    request.method = method;
    request.url = endpoint.url(path);
    request.timeLimit = kRequestTimeLimit;
    if (const QByteArray authorization = endpoint.authorization(); !authorization.isEmpty())
        request.headers.append(std::make_pair(QByteArray("Authorization"), QByteArray(authorization)));
    // Must be tested before the body is moved into the request below.
    if (!body.isEmpty())
        request.headers.append(std::make_pair(QByteArray("Content-Type"), QByteArray("application/json")));
    request.body = std::move(body);
    // The limit runs from the request to the last byte of the body: both happen under it.
    std::unique_ptr<HttpResponse> response = co_await m_http->send(std::move(request));
    Answer answer;
    answer.status = response->statusCode();
    answer.body = co_await response->readAll();
    co_return answer;
}

Json OpenCodeClient::decodeMap(const Answer& answer)
{
    // Checked before parsing, so an error answer that isn't JSON still reports its status and
    // text: 404 with "no route" gives "HTTP 404: no route".
    if (answer.status < 200 || answer.status > 299) {
        throw AgentRequestFailure(
            QStringLiteral("HTTP %1: %2").arg(answer.status).arg(QString::fromUtf8(answer.body)));
    }
    // A successful answer with no body counts as an empty object, so the listings come back empty
    // instead of failing.
    if (answer.body.isEmpty())
        return Json::object();
    QString error;
    const std::optional<Json> value = parseJson(answer.body, &error);
    if (!value)
        throw AgentRequestFailure(error);
    if (!value->is_object())
        throw AgentRequestFailure(QStringLiteral("Expected JSON object"));
    return *value;
}

QCoro::Task<AgentProviderList> OpenCodeClient::listProviders()
{
    const Answer answer = co_await exchange("GET", QStringLiteral("/provider"), QByteArray());
    co_return parseProviderList(decodeMap(answer));
}

QCoro::Task<QList<AgentModelRecord>> OpenCodeClient::listModels()
{
    const Answer answer = co_await exchange("GET", QStringLiteral("/config/providers"), QByteArray());
    co_return parseModelRecords(decodeMap(answer));
}

QCoro::Task<> OpenCodeClient::setDefaultModel(QString providerId, QString modelId)
{
    Json body = Json::object();
    // Provider "acme" and model "m1" are sent as the single value "acme/m1".
    body["model"] = toJson(providerId + QLatin1Char('/') + modelId);
    const Answer answer = co_await exchange("PATCH", QStringLiteral("/config"), jsonBytes(body, -1));
    // Doesn't use decodeMap, because only the status matters here; the body of a successful answer
    // is ignored and need not be JSON.
    if (answer.status < 200 || answer.status > 299) {
        throw AgentRequestFailure(QStringLiteral("setDefaultModel failed: %1 %2")
                                      .arg(answer.status)
                                      .arg(QString::fromUtf8(answer.body)));
    }
}

// The client is held by reference across suspensions, so the caller must keep it alive until the
// task finishes.
QCoro::Task<bool> probeAgentHealth(
    HttpClient& http, AgentEndpoint endpoint, std::chrono::milliseconds timeLimit)
{
    HttpRequest request;
    request.url = endpoint.url(QStringLiteral("/global/health"));
    request.timeLimit = timeLimit;
    if (const QByteArray authorization = endpoint.authorization(); !authorization.isEmpty())
        request.headers.append(std::make_pair(QByteArray("Authorization"), QByteArray(authorization)));
    try {
        std::unique_ptr<HttpResponse> response = co_await http.send(std::move(request));
        // Stricter than the client's calls: another 2xx status, such as 204, still means not
        // ready.
        if (response->statusCode() != 200)
            co_return false;
        const QByteArray body = co_await response->readAll(1024 * 1024);
        co_return QString::fromUtf8(body).contains(QStringLiteral("healthy"));
    } catch (...) {
        co_return false;
    }
}

} // namespace corvane
