/*
 * Drives a real HTTP client against a server on the loopback interface and checks what reaches the
 * caller: status, headers, body, or an HttpFailure with its kind. Successful exchanges run through
 * finish, which hands back the result, while requests expected to hang or fail go through
 * startTask, so a test can act in between and then wait for the finished flag. Time limits are
 * tested on a test clock that a test advances by hand, so no test sits through the real seconds.
 * The last tests cover the network module, a shared library loaded by the first request, and what
 * happens when it is absent, unusable or still loading.
 */
#include "app/net/http_client.h"
#include "app/net/net_loader.h"
#include "app/util/clock.h"
#include "tests/support/http_request.h"
#include "tests/support/loopback_server.h"
#include "tests/support/tasks.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace corvane;
using namespace std::chrono_literals;
using corvane::test::finish;
using corvane::test::LoopbackServer;
using corvane::test::startTask;
using corvane::test::waitUntil;

namespace {

// Turns the exception stored in a finished task back into its failure kind. The error must be set,
// since rethrowing an empty exception pointer is undefined, so callers first assert that the task
// has finished. An exception that is not an HttpFailure passes through and fails the test.
template <typename T> HttpFailure::Kind failureKind(const TaskOutcome<T>& pending)
{
    try {
        std::rethrow_exception(pending.error);
    } catch (const HttpFailure& failure) {
        return failure.kind();
    }
}

QByteArray fetchBody(HttpClient& client, HttpRequest request)
{
    // The client and request are passed as parameters, not captured: parameters are kept in the
    // coroutine's own frame, while captures would live in the temporary lambda object. The client
    // stays a reference and has to outlive the task, which holds because finish returns only with
    // the body.
    return finish([](HttpClient& c, HttpRequest r) -> QCoro::Task<QByteArray> {
        std::unique_ptr<HttpResponse> response = co_await c.send(std::move(r));
        co_return co_await response->readAll();
    }(client, std::move(request)));
}

TEST(HttpClient, ResponsesOfAnyStatusAndRedirects)
{
    LoopbackServer server;
    server.route("/ok",
        [](QTcpSocket* s, const QByteArray&) { LoopbackServer::reply(s, 200, "hello", "X-Thing: 7\r\n"); });
    server.route(
        "/missing", [](QTcpSocket* s, const QByteArray&) { LoopbackServer::reply(s, 404, "not here"); });
    // Captures the server because the Location header needs its full URL when the handler runs.
    server.route("/moved", [&](QTcpSocket* s, const QByteArray&) {
        LoopbackServer::reply(s, 302, "", "Location: " + server.url("/ok") + "\r\n");
    });
    NetworkHttpClient client;

    std::unique_ptr<HttpResponse> ok = finish(client.send(test::getRequest(server.url("/ok"))));
    EXPECT_EQ(ok->statusCode(), 200);
    // The server sends "X-Thing" and the lookup uses "x-thing": header names match regardless of
    // case.
    EXPECT_EQ(ok->header("x-thing"), QByteArray("7"));
    EXPECT_EQ(ok->contentLength(), 5);
    EXPECT_EQ(finish(ok->readAll()), "hello");

    std::unique_ptr<HttpResponse> missing = finish(client.send(test::getRequest(server.url("/missing"))));
    EXPECT_EQ(missing->statusCode(), 404);
    EXPECT_EQ(finish(missing->readAll()), "not here");

    std::unique_ptr<HttpResponse> moved = finish(client.send(test::getRequest(server.url("/moved"))));
    // The caller sees the answer at the end of the redirect, never the 302 itself, and url() gives
    // the final address rather than the one requested.
    EXPECT_EQ(moved->statusCode(), 200);
    EXPECT_EQ(moved->url().path(), "/ok");
    EXPECT_EQ(finish(moved->readAll()), "hello");

    HttpRequest head = test::getRequest(server.url("/ok"));
    head.method = "HEAD";
    head.headers.append(std::pair<QByteArray, QByteArray>("Accept", "application/vnd.test+json"));
    std::unique_ptr<HttpResponse> headResponse = finish(client.send(head));
    // A HEAD answer still announces the length that a GET would deliver, here the five bytes of
    // "hello".
    EXPECT_EQ(headResponse->contentLength(), 5);
    EXPECT_TRUE(server.requests.last().startsWith("HEAD /ok HTTP/1.1"));
    EXPECT_TRUE(server.requests.last().contains("Accept: application/vnd.test+json"));

    // Persistent connections: a second request on the same client works as the first did.
    EXPECT_EQ(fetchBody(client, test::getRequest(server.url("/ok"))), "hello");
}

// The body is 1000 bytes and the cap 999, so a single byte too many must raise tooLarge instead of
// returning a shortened body.
TEST(HttpClient, ReadAllRefusesBodiesAboveTheCap)
{
    LoopbackServer server;
    server.route("/big",
        [](QTcpSocket* s, const QByteArray&) { LoopbackServer::reply(s, 200, QByteArray(1000, 'x')); });
    NetworkHttpClient client;
    std::unique_ptr<HttpResponse> response = finish(client.send(test::getRequest(server.url("/big"))));
    try {
        (void)finish(response->readAll(999));
        ADD_FAILURE() << "the cap was not applied";
    } catch (const HttpFailure& failure) {
        EXPECT_EQ(failure.kind(), HttpFailure::Kind::tooLarge);
    }
}

TEST(HttpClient, WholeRequestLimitCoversHeadersAndBody)
{
    TestClock clock;
    // From here time moves only when the test advances the clock. The clock is declared first so
    // that it outlives the scope using it.
    ScopedClock scoped(clock);
    LoopbackServer server;
    // Accepts the request and never answers, which leaves the client waiting for headers.
    server.route("/silent", [](QTcpSocket*, const QByteArray&) {});
    server.route("/trickle", [](QTcpSocket* s, const QByteArray&) {
        s->write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nfirst part");
    });
    NetworkHttpClient client;

    HttpRequest silent = test::getRequest(server.url("/silent"));
    silent.timeLimit = 20s;
    auto pending = startTask(client.send(silent));
    // Once the server has recorded the request, the client is known to be waiting for the answer
    // before any time passes.
    ASSERT_TRUE(waitUntil([&] { return server.requests.size() == 1; }));
    clock.advance(19'999ms);
    // Gives a timeout that fired too early the chance to be delivered. At 19,999 ms nothing may
    // have ended; the next millisecond makes exactly 20 s and must end the request.
    QCoreApplication::processEvents();
    EXPECT_FALSE(pending->finished);
    clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return pending->finished; }));
    EXPECT_EQ(failureKind(*pending), HttpFailure::Kind::timeout);

    // The limit keeps running while the body is read.
    HttpRequest trickle = test::getRequest(server.url("/trickle"));
    trickle.timeLimit = 20s;
    // The headers arrive without the clock moving, so the whole 20 s is left for the body. Only 10
    // of the announced 100 bytes ever come, which keeps readAll waiting until the limit ends it.
    std::unique_ptr<HttpResponse> response = finish(client.send(trickle));
    auto body = startTask(response->readAll());
    clock.advance(20s);
    ASSERT_TRUE(waitUntil([&] { return body->finished; }));
    EXPECT_EQ(failureKind(*body), HttpFailure::Kind::timeout);
    try {
        std::rethrow_exception(body->error);
    } catch (const HttpFailure& failure) {
        // The message names the requested URL and gives the limit in seconds, so its wording is
        // part of what is checked.
        EXPECT_EQ(failure.message(), server.url("/trickle") + " did not answer within 20 seconds.");
    }
}

TEST(HttpClient, InactivityLimitRestartsWithEveryChunk)
{
    TestClock clock;
    ScopedClock scoped(clock);
    LoopbackServer server;
    // Keeps hold of the server's side of the connection so the test can send a later chunk itself.
    // A QPointer turns null if the socket is deleted.
    QPointer<QTcpSocket> connection;
    server.route("/stream", [&](QTcpSocket* s, const QByteArray&) {
        connection = s;
        s->write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc");
    });
    NetworkHttpClient client;
    HttpRequest request = test::getRequest(server.url("/stream"));
    request.inactivityLimit = 30s;
    std::unique_ptr<HttpResponse> response = finish(client.send(request));
    EXPECT_EQ(finish(response->readChunk()), QByteArray("abc"));

    auto next = startTask(response->readChunk());
    // The chunk arrives 29 s into a 30 s limit, just in time, and starts the count afresh.
    clock.advance(29s);
    connection->write("def");
    ASSERT_TRUE(waitUntil([&] { return next->finished; }));
    // The outer optional tells whether the task produced a value; the inner one is what readChunk
    // itself returned.
    EXPECT_EQ(next->value, std::optional<std::optional<QByteArray>>(QByteArray("def")));

    auto stalled = startTask(response->readChunk());
    // By now 58 s have passed on the clock in total, well above 30 s. The read is still alive
    // because only the 29 s since "def" count, and one more second reaches the limit.
    clock.advance(29s);
    QCoreApplication::processEvents();
    EXPECT_FALSE(stalled->finished); // 29 s since the last chunk
    clock.advance(1s);
    ASSERT_TRUE(waitUntil([&] { return stalled->finished; }));
    EXPECT_EQ(failureKind(*stalled), HttpFailure::Kind::inactivity);
}

TEST(HttpClient, BrokenConnectionsFail)
{
    LoopbackServer server;
    server.route("/drop", [](QTcpSocket* s, const QByteArray&) {
        // Promises 100 bytes and sends 10 before hanging up. The headers are complete, so send
        // succeeds and the failure shows up only when the body is read.
        s->write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly ten b");
        s->flush();
        s->disconnectFromHost();
    });
    NetworkHttpClient client;
    std::unique_ptr<HttpResponse> response = finish(client.send(test::getRequest(server.url("/drop"))));
    auto body = startTask(response->readAll());
    ASSERT_TRUE(waitUntil([&] { return body->finished; }));
    EXPECT_EQ(failureKind(*body), HttpFailure::Kind::network);

    // Finds a port with no listener: the system picks a free one for the probe, its number is read
    // while the probe still listens, and the probe closes as the lambda returns. Connecting there
    // is then refused.
    const quint16 closedPort = [] {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        return probe.serverPort();
    }();
    auto refused = startTask(
        client.send(test::getRequest("http://127.0.0.1:" + QByteArray::number(closedPort) + "/")));
    ASSERT_TRUE(waitUntil([&] { return refused->finished; }));
    EXPECT_EQ(failureKind(*refused), HttpFailure::Kind::network);
}

TEST(HttpClient, CloseStopsWaitingRequests)
{
    LoopbackServer server;
    server.route("/silent", [](QTcpSocket*, const QByteArray&) {});
    NetworkHttpClient client;
    auto pending = startTask(client.send(test::getRequest(server.url("/silent"))));
    // Closing only after the request has arrived makes this a test of a request in flight, not of
    // one still to be sent.
    ASSERT_TRUE(waitUntil([&] { return server.requests.size() == 1; }));
    client.close();
    ASSERT_TRUE(waitUntil([&] { return pending->finished; }));
    EXPECT_EQ(failureKind(*pending), HttpFailure::Kind::closed);
    auto after = startTask(client.send(test::getRequest(server.url("/silent"))));
    // No event loop runs between send and this check, so a closed client has to fail the request
    // straight away.
    ASSERT_TRUE(after->finished);
    EXPECT_EQ(failureKind(*after), HttpFailure::Kind::closed);
}

TEST(HttpClient, ACancelledRequestStopsAtOnceWhereverItWaits)
{
    // On the test clock no time limit can end a wait: only the cancel does.
    TestClock clock;
    ScopedClock scoped(clock);
    LoopbackServer server;
    server.route("/silent", [](QTcpSocket*, const QByteArray&) {});
    server.route("/stream", [](QTcpSocket* s, const QByteArray&) {
        s->write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc");
    });
    server.route("/ok", [](QTcpSocket* s, const QByteArray&) { LoopbackServer::reply(s, 200, "hello"); });
    NetworkHttpClient client;

    // Waiting for the response's headers.
    HttpRequest silent = test::getRequest(server.url("/silent"));
    silent.inactivityLimit = 30s;
    silent.cancellation.emplace();
    auto pending = startTask(client.send(silent));
    ASSERT_TRUE(waitUntil([&] { return server.requests.size() == 1; }));
    // Cancelling through the test's own request object reaches the request already under way.
    silent.cancellation->cancel();
    ASSERT_TRUE(waitUntil([&] { return pending->finished; }, 2000));
    EXPECT_EQ(failureKind(*pending), HttpFailure::Kind::closed);

    // Reading the body.
    HttpRequest stream = test::getRequest(server.url("/stream"));
    stream.cancellation.emplace();
    std::unique_ptr<HttpResponse> response = finish(client.send(stream));
    EXPECT_EQ(finish(response->readChunk()), QByteArray("abc"));
    auto reading = startTask(response->readChunk());
    stream.cancellation->cancel();
    ASSERT_TRUE(waitUntil([&] { return reading->finished; }, 2000));
    EXPECT_EQ(failureKind(*reading), HttpFailure::Kind::closed);

    // Cancelled before it is sent: it never reaches the server, and the client goes on.
    auto never = startTask(client.send(silent));
    // The cancellation used here was already triggered in the first part, so the task must be
    // finished when startTask returns, with no waiting.
    ASSERT_TRUE(never->finished);
    EXPECT_EQ(failureKind(*never), HttpFailure::Kind::closed);
    EXPECT_EQ(fetchBody(client, test::getRequest(server.url("/ok"))), "hello");
    // The three are /silent, /stream and /ok; a fourth would mean that the request cancelled
    // beforehand had been sent.
    EXPECT_EQ(server.requests.size(), 3);
}

} // namespace

namespace {

// Linux lists the files mapped into the process in /proc/self/maps, so a loaded library shows up
// there by name. The result is also false when that list cannot be opened.
bool netModuleMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(CORVANE_NET_MODULE);
}

} // namespace

// Meaningful only while the module is not yet loaded in this process, hence the skip. The mapping
// is checked after the client is made and again after its first request, which pins the load to
// the request.
TEST(HttpClient, TheNetworkModuleIsLoadedBesideTheLibraryByTheFirstRequestOnly)
{
    if (netModuleMapped())
        GTEST_SKIP() << "an earlier test in this process loaded the network module";
    LoopbackServer server;
    server.route("/ok", [](QTcpSocket* s, const QByteArray&) { LoopbackServer::reply(s, 200, "hello"); });
    // The application's analytics makes its client at start-up, long before it sends.
    NetworkHttpClient client;
    EXPECT_FALSE(netModuleMapped());
    EXPECT_EQ(fetchBody(client, test::getRequest(server.url("/ok"))), "hello");
    EXPECT_TRUE(netModuleMapped());
    // Both sides are made absolute, so a relative spelling of the folder does not matter.
    EXPECT_EQ(QFileInfo(net::modulePath()).absolutePath(),
        QFileInfo(QStringLiteral(CORVANE_BIN_DIR)).absoluteFilePath());
}

TEST(HttpClient, AMissingOrBrokenNetworkModuleFailsEachRequestNamingIt)
{
    corvane::test::TempDir dir;
    const QString notALibrary = dir.file("text/libcorvane_net.so");
    // Opening a file for writing does not create its parent folder.
    QDir().mkpath(QFileInfo(notALibrary).absolutePath());
    QFile text(notALibrary);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a library\n");
    text.close();
    // Each message is only the beginning of the expected text. The second ends at the colon
    // because the loader's own wording follows it.
    const struct {
        QString path;
        QString message;
    } cases[] = {
        { dir.file("missing/libcorvane_net.so"),
            QStringLiteral("The network module %1 is missing.").arg(dir.file("missing/libcorvane_net.so")) },
        { notALibrary, QStringLiteral("The network module could not be loaded from %1: ").arg(notALibrary) },
        // A library, but not the module.
        { QStringLiteral(CORVANE_BIN_DIR "/" CORVANE_TERMWELL_DEFAULT_NAME),
            QStringLiteral("The network module " CORVANE_BIN_DIR "/" CORVANE_TERMWELL_DEFAULT_NAME
                           " has no entry point corvane_net_module.") },
    };
    for (const auto& broken : cases) {
        SCOPED_TRACE(broken.path.toStdString());
        net::ScopedModulePath scoped(broken.path);
        NetworkHttpClient client;
        // The second attempt on the same client must fail with the same text, so an earlier failed
        // load neither hides the reason nor changes the kind.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                (void)finish(client.send(test::getRequest("http://127.0.0.1:9/")));
                ADD_FAILURE() << "the request did not fail";
            } catch (const HttpFailure& failure) {
                EXPECT_EQ(failure.kind(), HttpFailure::Kind::network);
                EXPECT_TRUE(failure.message().startsWith(
                    QStringLiteral("Could not send the request to http://127.0.0.1:9/: ") + broken.message))
                    << failure.message().toStdString();
            }
        }
    }
}

TEST(HttpClient, ARequestWaitingForTheModuleToLoadEndsWithItsClient)
{
    // The module loads on a thread of its own; what happens to the client meanwhile still
    // counts. A copy of the module in a fresh folder is loaded for this test alone.
    corvane::test::TempDir dir;
    // A copy is a different file to the loader, so it has to be loaded even if an earlier test
    // already loaded the original.
    const QString copy = dir.file(CORVANE_NET_MODULE);
    ASSERT_TRUE(QFile::copy(QStringLiteral(CORVANE_BIN_DIR "/" CORVANE_NET_MODULE), copy));
    net::ScopedModulePath scoped(copy);
    LoopbackServer server;
    server.route("/ok", [](QTcpSocket* s, const QByteArray&) { LoopbackServer::reply(s, 200, "hello"); });

    // Three requests lose their client in different ways during the load: by close, by
    // cancellation and by destruction. No event loop runs in between, so none of them can be sent
    // first.
    auto closed = std::make_unique<NetworkHttpClient>();
    auto pending = startTask(closed->send(test::getRequest(server.url("/ok"))));
    closed->close();
    Cancellation cancellation;
    NetworkHttpClient client;
    HttpRequest cancelled = test::getRequest(server.url("/ok"));
    // The request gets a copy of the cancellation, and cancelling the local object still stops it.
    cancelled.cancellation = cancellation;
    auto stopped = startTask(client.send(cancelled));
    cancellation.cancel();
    // The temporary client is destroyed at the end of this statement while its task lives on, so
    // the task must end as closed without relying on the client.
    auto gone = startTask(std::make_unique<NetworkHttpClient>()->send(test::getRequest(server.url("/ok"))));

    ASSERT_TRUE(waitUntil([&] { return pending->finished && stopped->finished && gone->finished; }));
    EXPECT_EQ(failureKind(*pending), HttpFailure::Kind::closed);
    EXPECT_EQ(failureKind(*stopped), HttpFailure::Kind::closed);
    EXPECT_EQ(failureKind(*gone), HttpFailure::Kind::closed);
    // None of them reached the server; the module works for the next request.
    EXPECT_TRUE(server.requests.isEmpty());
    EXPECT_EQ(fetchBody(client, test::getRequest(server.url("/ok"))), "hello");
}
