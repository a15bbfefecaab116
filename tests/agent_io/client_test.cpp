/*
 * Exercises the agent's HTTP client in two layers: the parsers on JSON literals, and the requests
 * against a loopback server in the same process. Routes are set before a call is made, and finish
 * or failureOf then runs the call to its result or its error text. The server keeps the requests
 * it received, so their order, method and headers can be checked afterwards. The health probe does
 * without the client object and takes an HTTP client and an endpoint directly.
 */
#include "app/agent/opencode_client.h"
#include "app/util/clock.h"
#include "tests/support/loopback_server.h"
#include "tests/support/tasks.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace std::chrono_literals;
using corvane::test::failureOf;
using corvane::test::finish;
using corvane::test::LoopbackServer;
using corvane::test::startTask;
using corvane::test::waitUntil;

namespace {

Json json(const char* text) { return Json::parse(text); }

AgentEndpoint endpointOf(const LoopbackServer& server, QString password = QStringLiteral("pw"))
{
    AgentEndpoint endpoint;
    endpoint.baseAddress = QUrl(QString::fromLatin1(server.url("")));
    endpoint.password = std::move(password);
    return endpoint;
}

// The user name is fixed as opencode; pw is the default password of endpointOf, so the two must
// change together.
const QByteArray kBasic = "Authorization: Basic " + QByteArray("opencode:pw").toBase64();

TEST(AgentClient, ModelRecordsInTheAnswersOrder)
{
    const QList<AgentModelRecord> records = parseModelRecords(json(R"({"providers":[
        {"id":"zen","name":"Zen","models":{"z-free":{"name":"Z Free"},"a-paid":{"name":"A"},"bare":"text"}},
        {"id":"nomodels","name":"None"},
        {"id":"listmodels","models":["x"]},
        "not an object",
        {"id":"anon","models":{"m":{}}}]})"));
    // Providers whose models member is absent or a list give no records. A name that is not there
    // falls back to the id, for provider and model alike: anon with model m becomes "anon / m".
    // z-free stays ahead of a-paid, so the order is the document's, not the alphabet's.
    const QList<AgentModelRecord> expected = {
        { "Zen / Z Free", "z-free", "zen" },
        { "Zen / A", "a-paid", "zen" },
        { "Zen / bare", "bare", "zen" },
        { "anon / m", "m", "anon" },
    };
    EXPECT_EQ(records, expected);
    EXPECT_TRUE(parseModelRecords(json(R"({"providers":{}})")).isEmpty());
    EXPECT_TRUE(parseModelRecords(json(R"([])")).isEmpty());
}

TEST(AgentClient, ProviderLists)
{
    const AgentProviderList list = parseProviderList(json(R"({"all":[
        {"id":"a","name":"Alpha","models":{"m1":{"name":"Model 1"},"m2":{"name":null},"m3":7}},
        {"id":"b"}, {}, 3],
        "connected":["a", 5, null]})"));
    // Of the four entries the number 3 is dropped, while the empty object stays, with an empty id
    // and name.
    ASSERT_EQ(list.all.size(), 3);
    // A null name and a model that is no object both fall back to the model's id.
    const QList<std::pair<QString, QString>> models = { { "m1", "Model 1" }, { "m2", "m2" }, { "m3", "m3" } };
    EXPECT_EQ(list.all[0], (OpenCodeProviderInfo { "a", "Alpha", models }));
    EXPECT_EQ(list.all[1], (OpenCodeProviderInfo { "b", "b", {} }));
    EXPECT_EQ(list.all[2], (OpenCodeProviderInfo { "", "", {} }));
    // Values that are not strings are kept as their JSON text, so 5 and null arrive as strings.
    EXPECT_EQ(list.connected, (QStringList { "a", "5", "null" }));
    EXPECT_TRUE(parseProviderList(json(R"({"all":{},"connected":"a"})")).connected.isEmpty());
}

TEST(AgentClient, RequestsOnTheWire)
{
    LoopbackServer server;
    server.route("/provider", [](QTcpSocket* s, const QByteArray&) {
        LoopbackServer::reply(s, 200, R"({"all":[],"connected":["opencode"]})");
    });
    server.route("/config/providers", [](QTcpSocket* s, const QByteArray&) {
        LoopbackServer::reply(s, 200, R"({"providers":[{"id":"p","name":"P","models":{"m":{"name":"M"}}}]})");
    });
    QByteArray patchBody;
    server.route("/config", [&](QTcpSocket* s, const QByteArray&) {
        // The handler may run before the body is in. The expected {"model":"p/org/m"} is 19 bytes,
        // so answering earlier could record a partial body; a longer one would need a larger
        // number here.
        waitUntil([&] { return server.received(s).size() >= 19; });
        patchBody = server.received(s);
        LoopbackServer::reply(s, 200, patchBody);
    });
    OpenCodeClient client;
    client.attach(endpointOf(server));

    EXPECT_EQ(finish(client.listProviders()).connected, QStringList { "opencode" });
    EXPECT_EQ(finish(client.listModels()), (QList<AgentModelRecord> { { "P / M", "m", "p" } }));
    finish(client.setDefaultModel(QStringLiteral("p"), QStringLiteral("org/m")));
    // The provider is put before the model with a slash, and a slash within the model id is left
    // as it is.
    EXPECT_EQ(patchBody, R"({"model":"p/org/m"})");

    ASSERT_EQ(server.requests.size(), 3);
    EXPECT_TRUE(server.requests[0].startsWith("GET /provider HTTP/1.1"));
    EXPECT_TRUE(server.requests[1].startsWith("GET /config/providers HTTP/1.1"));
    EXPECT_TRUE(server.requests[2].startsWith("PATCH /config HTTP/1.1"));
    EXPECT_TRUE(server.requests[2].contains("Content-Type: application/json"));
    for (const QByteArray& request : server.requests)
        EXPECT_TRUE(request.contains(kBasic)) << request.toStdString();
}

TEST(AgentClient, Failures)
{
    OpenCodeClient detached;
    EXPECT_EQ(failureOf(detached.listProviders()), "OpenCodeClient is not attached to a server");

    LoopbackServer server;
    server.route(
        "/provider", [](QTcpSocket* s, const QByteArray&) { LoopbackServer::reply(s, 500, "boom"); });
    server.route(
        "/config/providers", [](QTcpSocket* s, const QByteArray&) { LoopbackServer::reply(s, 200, "[1]"); });
    server.route(
        "/config", [](QTcpSocket* s, const QByteArray&) { LoopbackServer::reply(s, 400, "bad model"); });
    OpenCodeClient client;
    client.attach(endpointOf(server));
    EXPECT_EQ(failureOf(client.listProviders()), "HTTP 500: boom");
    // The status is 200 here; the failure comes from a list where an object is needed.
    EXPECT_EQ(failureOf(client.listModels()), "Expected JSON object");
    EXPECT_EQ(failureOf(client.setDefaultModel("p", "m")), "setDefaultModel failed: 400 bad model");

    client.detach();
    EXPECT_EQ(failureOf(client.listModels()), "OpenCodeClient is not attached to a server");
}

TEST(AgentClient, TheWholeExchangeHasFifteenSeconds)
{
    TestClock clock;
    ScopedClock scoped(clock);
    LoopbackServer server;
    // The headers come at once; the body trickles and never ends.
    server.route("/provider", [](QTcpSocket* s, const QByteArray&) {
        s->write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{");
    });
    OpenCodeClient client;
    client.attach(endpointOf(server));
    auto pending = startTask(client.listProviders());
    ASSERT_TRUE(waitUntil([&] { return !server.requests.isEmpty(); }));
    // 14.9 s must pass without a time-out, and the next 0.1 s reaches 15 s exactly. Headers that
    // have already come must not end or restart the limit.
    clock.advance(14900ms);
    QCoreApplication::processEvents();
    EXPECT_FALSE(pending->finished);
    clock.advance(100ms);
    ASSERT_TRUE(waitUntil([&] { return pending->finished; }));
    try {
        // take rethrows the task's failure, so reaching the next line means the call succeeded.
        pending->take();
        FAIL() << "no time-out";
    } catch (const HttpFailure& failure) {
        EXPECT_EQ(failure.kind(), HttpFailure::Kind::timeout);
    }
}

TEST(AgentClient, HealthProbe)
{
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        bool ready;
    };
    const std::vector<Case> cases = {
        { "healthy", 200, R"({"healthy":true,"version":"1"})", true },
        { "200 without the word", 200, R"({"ok":true})", false },
        { "other status with the word", 503, R"({"healthy":false})", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server;
        server.route("/global/health",
            [&](QTcpSocket* s, const QByteArray&) { LoopbackServer::reply(s, c.status, c.body); });
        NetworkHttpClient http;
        // A 200 alone is not enough, and a bad status gives the answer false instead of a failure.
        EXPECT_EQ(finish(probeAgentHealth(http, endpointOf(server), 1200ms)), c.ready);
        ASSERT_EQ(server.requests.size(), 1);
        EXPECT_TRUE(server.requests[0].contains(kBasic));
    }
    NetworkHttpClient http;
    AgentEndpoint nobody;
    // Nothing is expected to listen on this port, so the connection fails and the probe must turn
    // that into false instead of throwing.
    nobody.baseAddress = QUrl(QStringLiteral("http://127.0.0.1:1"));
    EXPECT_FALSE(finish(probeAgentHealth(http, nobody, 1200ms)));
}

} // namespace
