/*
 * These tests cover HTTPS requests that fail because Windows has not yet fetched a root
 * certificate. The client sees the handshake fail, asks a callback to fetch roots, builds a new
 * inner client and sends the request again. A scripted inner client checks the bookkeeping of
 * retries, a loopback TLS server supplies real handshakes, and a fake Windows system records the
 * certificates it is asked to build chains for. Coroutines are either run to their end with finish
 * or started and watched while pending. The callbacks write into local variables by reference, so
 * those must outlive the client.
 */
#include "app/platform/windows_roots.h"
#include "app/util/clock.h"
#include "app/util/debug_log.h"
#include "tests/support/http_request.h"
#include "tests/support/loopback_server.h"
#include "tests/support/tasks.h"
#include "tests/support/test_support.h"
#include "tests/toolchain/support/fake_windows_system.h"

#include <QFile>
#include <QSslConfiguration>
#include <gtest/gtest.h>

using namespace corvane;
using namespace std::chrono_literals;
using corvane::test::FakeWindowsSystem;
using corvane::test::finish;
using corvane::test::LoopbackServer;
using corvane::test::startTask;
using corvane::test::waitUntil;

namespace {

// The one certificate plays two parts: the server presents it, and tests that need a trusted
// server add it as a root.
QSslCertificate testCertificate()
{
    return QSslCertificate(corvane::test::readFile(corvane::test::fixturePath("toolchain/tls/loopback.crt")));
}

QSslKey testKey()
{
    return QSslKey(
        corvane::test::readFile(corvane::test::fixturePath("toolchain/tls/loopback.key")), QSsl::Rsa);
}

// The certificate is not among the system's roots, so a client with default trust fails its
// handshake with this server.
void serveTls(LoopbackServer& server)
{
    server.setTls(testCertificate(), testKey());
    server.route("/", [](QTcpSocket* s, const QByteArray&) { LoopbackServer::reply(s, 200, "ok"); });
}

// An inner client whose sends fail or answer as scripted.
class ScriptedClient final : public HttpClient {
public:
    // The script is shared and lives outside the clients, because the client under test replaces
    // its inner clients and the counts have to survive them.
    struct Script {
        QList<std::optional<HttpFailure::Kind>> outcomes; // per send, in order; none answers
        QStringList sent;
        int made = 0;
        int closed = 0;
    };

    explicit ScriptedClient(std::shared_ptr<Script> script)
        : m_script(std::move(script))
    {
    }

    QCoro::Task<std::unique_ptr<HttpResponse>> send(HttpRequest request) override
    {
        // The prefix is the number of clients made so far, not an identity of this one. "1 ..."
        // followed by "2 ..." thus shows that a new client was made between the two sends.
        m_script->sent.append(QString::number(m_script->made) + " " + request.url.toString());
        // An exhausted script means success, so a test lists only the outcomes up to its last
        // failure.
        const std::optional<HttpFailure::Kind> outcome
            = m_script->outcomes.isEmpty() ? std::nullopt : m_script->outcomes.takeFirst();
        // The function is a coroutine, so the exception is held in the task and reaches whoever
        // awaits it.
        if (outcome)
            throw HttpFailure(*outcome, "scripted failure");
        // A null response is enough here, since the tests using this client only look at whether
        // the send throws.
        co_return std::unique_ptr<HttpResponse>();
    }
    void close() override { ++m_script->closed; }

private:
    std::shared_ptr<Script> m_script;
};

TEST(WindowsRoots, ToolchainHosts)
{
    EXPECT_EQ(toolchainHosts().size(), 7);
    QStringList hosts = toolchainHosts();
    // The call returns how many entries it removed, so 0 proves that the seven hosts are distinct.
    EXPECT_EQ(hosts.removeDuplicates(), 0);
}

TEST(WindowsRoots, RootsClientRetriesOncePerHostThroughAFreshClient)
{
    auto script = std::make_shared<ScriptedClient::Script>();
    QList<QStringList> fetches;
    WindowsRootsClient client(
        [&](QStringList hosts) -> QCoro::Task<bool> {
            fetches.append(hosts);
            co_return true;
        },
        [&] {
            ++script->made;
            return std::make_unique<ScriptedClient>(script);
        });

    // First handshake failure: one fetch for that host and the toolchain hosts, one resend.
    script->outcomes = { HttpFailure::Kind::tlsHandshake, std::nullopt };
    EXPECT_NO_THROW(finish(client.send(test::getRequest("https://corp-proxy.example/index.json"))));
    ASSERT_EQ(fetches.size(), 1);
    // The failing host goes first and the seven toolchain hosts follow, eight in all, so one
    // failure also prepares the hosts likely to be needed next.
    EXPECT_EQ(fetches[0], QStringList { "corp-proxy.example" } + toolchainHosts());
    EXPECT_EQ(script->sent,
        (QStringList {
            "1 https://corp-proxy.example/index.json", "2 https://corp-proxy.example/index.json" }));

    // The same host fails again: raised, no second fetch.
    script->outcomes = { HttpFailure::Kind::tlsHandshake };
    // The script holds a single failure, so a resend would have met an empty script and succeeded.
    // The exception therefore also shows that nothing was sent again.
    EXPECT_THROW(finish(client.send(test::getRequest("https://corp-proxy.example/other"))), HttpFailure);
    EXPECT_EQ(fetches.size(), 1);

    // A toolchain host among the first fetch still gets its own retry.
    script->outcomes = { HttpFailure::Kind::tlsHandshake, HttpFailure::Kind::tlsHandshake };
    // Being fetched along with another host does not use up a host's own retry. Both sends fail
    // here, and the failure of the second reaches the caller.
    EXPECT_THROW(finish(client.send(test::getRequest("https://pub.dev/api/packages/x"))), HttpFailure);
    EXPECT_EQ(fetches.size(), 2);
    EXPECT_EQ(fetches[1].first(), "pub.dev");
    // pub.dev is itself a toolchain host, so it moves to the front without being repeated: seven
    // entries, not eight.
    EXPECT_EQ(fetches[1].size(), 7);

    // Other failures pass unchanged.
    script->outcomes = { HttpFailure::Kind::network };
    // EXPECT_THROW checks only the type, so the exception is caught by hand to read its kind.
    try {
        finish(client.send(test::getRequest("https://elsewhere.example/")));
        ADD_FAILURE() << "expected a failure";
    } catch (const HttpFailure& failure) {
        EXPECT_EQ(failure.kind(), HttpFailure::Kind::network);
    }
    EXPECT_EQ(fetches.size(), 2);

    // Close closes the two retired clients and the current one.
    EXPECT_EQ(script->made, 3);
    client.close();
    EXPECT_EQ(script->closed, 3);
    // The script is empty by now and an inner client would answer, so this failure comes from the
    // outer client having been closed.
    EXPECT_THROW(finish(client.send(test::getRequest("https://pub.dev/"))), HttpFailure);
}

TEST(WindowsRoots, RootsClientRecoversAgainstARealTlsServer)
{
    LoopbackServer server;
    serveTls(server);
    int made = 0;
    QList<QStringList> fetches;
    // The first inner client trusts the system roots only; after the fetch the "system" trusts
    // the test certificate, as Windows would after fetching a missing root.
    WindowsRootsClient client(
        [&](QStringList hosts) -> QCoro::Task<bool> {
            fetches.append(hosts);
            co_return true;
        },
        [&]() -> std::unique_ptr<HttpClient> {
            std::optional<net::TrustedRoots> roots;
            // The counter is tested before it is raised: the first client sees 0 and keeps the
            // default roots, and the second sees 1 and trusts only the test certificate.
            if (made++ > 0)
                roots = net::TrustedRoots::only({ testCertificate().toPem() });
            return std::make_unique<NetworkHttpClient>(roots);
        });
    // Client and request are passed as parameters, which live in the coroutine's frame, so the
    // coroutine does not depend on the lifetime of the closure.
    const QByteArray body = finish([](WindowsRootsClient& c, HttpRequest r) -> QCoro::Task<QByteArray> {
        std::unique_ptr<HttpResponse> response = co_await c.send(std::move(r));
        co_return co_await response->readAll();
    }(client, test::getRequest(server.url("/", "localhost"))));
    EXPECT_EQ(body, "ok");
    ASSERT_EQ(fetches.size(), 1);
    EXPECT_EQ(fetches[0].first(), "localhost");
    EXPECT_EQ(made, 2);
    client.close();
}

TEST(WindowsRoots, FetchRootForAnUntrustedServerBuildsItsChain)
{
    LoopbackServer server;
    serveTls(server);
    FakeWindowsSystem system;
    DebugLogCapture log;

    EXPECT_TRUE(finish(fetchWindowsRootFor("localhost", system, server.serverPort())));
    ASSERT_EQ(system.chainRequests.size(), 1);
    // What Windows receives is the certificate the server presented, in its binary DER form.
    EXPECT_EQ(system.chainRequests[0], testCertificate().toDer());
    EXPECT_EQ(
        log.lines(), QStringList { "windows_roots: localhost was untrusted; Windows fetched its root." });

    // The chain is still requested in this case, which brings the count to two; only the answer
    // changes.
    system.chainTrusted = false;
    EXPECT_FALSE(finish(fetchWindowsRootFor("localhost", system, server.serverPort())));
    EXPECT_EQ(
        log.lines().last(), "windows_roots: localhost was untrusted; Windows does not trust it either.");

    // Trusted already: nothing to fetch.
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = saved;
    trusting.addCaCertificate(testCertificate());
    QSslConfiguration::setDefaultConfiguration(trusting);
    const bool fetched = finish(fetchWindowsRootFor("localhost", system, server.serverPort()));
    QSslConfiguration::setDefaultConfiguration(saved);
    EXPECT_FALSE(fetched);
    // The count stays at two: a server that is already trusted causes no chain request, and the
    // false result means there was nothing to fetch.
    EXPECT_EQ(system.chainRequests.size(), 2);
}

TEST(WindowsRoots, FetchRootGivesUpOnOtherErrorsAndAfterFifteenSeconds)
{
    FakeWindowsSystem system;
    // The probe is given a free port and releases it on leaving the lambda, so a connection to
    // that port should find nobody listening.
    const quint16 closedPort = [] {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        return probe.serverPort();
    }();
    EXPECT_FALSE(finish(fetchWindowsRootFor("127.0.0.1", system, closedPort)));

    // With the test clock in place the fifteen seconds pass at once instead of being waited out.
    TestClock clock;
    ScopedClock scoped(clock);
    QTcpServer silent; // accepts and never speaks TLS
    silent.listen(QHostAddress::LocalHost);
    auto pending = startTask(fetchWindowsRootFor("127.0.0.1", system, silent.serverPort()));
    // The clock may move only after the connection has arrived; otherwise time could pass before
    // the fetch is under way.
    ASSERT_TRUE(waitUntil([&] { return silent.hasPendingConnections(); }));
    clock.advance(14'999ms);
    // Pending events get a chance to run, so a limit that struck too early would show in the next
    // check. The limit is pinned to the millisecond: 14,999 is still waiting and 15,000 ends it.
    QCoreApplication::processEvents();
    EXPECT_FALSE(pending->finished);
    clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return pending->finished; }));
    EXPECT_EQ(pending->value, false);
    // This covers both attempts above: neither a refused connection nor a silent server yields a
    // certificate to ask about.
    EXPECT_TRUE(system.chainRequests.isEmpty());
}

TEST(WindowsRoots, FetchRootsAsksEveryHost)
{
    LoopbackServer server;
    serveTls(server);
    FakeWindowsSystem system;
    DebugLogCapture log;
    system.chainTrusted = false;
    EXPECT_FALSE(finish(fetchWindowsRoots(system, { "localhost", "127.0.0.1" }, server.serverPort())));
    EXPECT_EQ(system.chainRequests.size(), 2);
    system.chainTrusted = true;
    // The first host already succeeds, yet the count rises by two, so a success does not cut the
    // round short. An empty list of hosts gives false.
    EXPECT_TRUE(finish(fetchWindowsRoots(system, { "localhost", "127.0.0.1" }, server.serverPort())));
    EXPECT_EQ(system.chainRequests.size(), 4);
    EXPECT_FALSE(finish(fetchWindowsRoots(system, {}, server.serverPort())));
}

TEST(WindowsRoots, CorvaneHttpClientPerHost)
{
    for (HostOs os : { HostOs::macos, HostOs::linux }) {
        std::unique_ptr<HttpClient> client = corvaneHttpClient(HostPlatform(os));
        // The cast looks at the type made at run time: only Windows gets the client that retries,
        // while the other hosts get the plain network client.
        EXPECT_EQ(dynamic_cast<WindowsRootsClient*>(client.get()), nullptr);
        EXPECT_NE(dynamic_cast<NetworkHttpClient*>(client.get()), nullptr);
    }
    std::unique_ptr<HttpClient> windows = corvaneHttpClient(HostPlatform(HostOs::windows));
    EXPECT_NE(dynamic_cast<WindowsRootsClient*>(windows.get()), nullptr);
}

} // namespace
