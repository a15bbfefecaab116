/*
 * Runs the live event connection against a loopback server that writes chunked HTTP by hand. The
 * fixture's route sends the headers and keeps the socket in stream, so a test decides when further
 * bytes or the close arrive. Listening starts in the constructor, before any connect, and the
 * callbacks collect events and errors in heard. Tests wait on those lists, because delivery needs
 * the event loop to run.
 */
#include "app/agent/opencode_sse.h"
#include "tests/support/loopback_server.h"
#include "tests/support/tasks.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using namespace corvane;
using corvane::test::failureOf;
using corvane::test::finish;
using corvane::test::LoopbackServer;
using corvane::test::waitUntil;

namespace {

// Writes one HTTP chunk: the size in hex, a line break, the bytes, a line break. The 18 bytes of
// data: {"late":1} with its two line ends go out under the size 12.
void chunk(QTcpSocket* socket, const QByteArray& bytes)
{
    socket->write(QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n");
    socket->flush();
}

struct Heard {
    std::vector<std::string> events;
    std::vector<QString> errors;
};

class EventStreamTest : public ::testing::Test {
protected:
    EventStreamTest()
    {
        server.route("/event", [this](QTcpSocket* s, const QByteArray&) {
            s->write(
                "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n");
            s->flush();
            stream = s;
        });
        endpoint.baseAddress = QUrl(QString::fromLatin1(server.url("")));
        endpoint.password = QStringLiteral("pw");
        subscription = sse.listen([this](const Json& e) { heard.events.push_back(e.dump()); },
            [this](const QString& error) { heard.errors.push_back(error); });
    }

    LoopbackServer server;
    QPointer<QTcpSocket> stream;
    AgentEndpoint endpoint;
    OpenCodeSse sse;
    Heard heard;
    AgentEventSubscription subscription;
};

TEST_F(EventStreamTest, EventsArriveWholeAndACloseIsReportedOnce)
{
    finish(sse.connect(endpoint));
    ASSERT_TRUE(stream);
    const QByteArray& head = server.requests.at(0);
    EXPECT_TRUE(head.startsWith("GET /event HTTP/1.1"));
    EXPECT_TRUE(head.contains("Accept: text/event-stream"));
    EXPECT_TRUE(head.contains("Cache-Control: no-cache"));
    EXPECT_TRUE(head.contains("Authorization: Basic " + QByteArray("opencode:pw").toBase64()));

    // The two bytes of é are parted between the first and second chunk, so decoding each chunk
    // alone would spoil the text. The third also holds a comment and a list, and neither counts as
    // an event.
    chunk(stream, "data: {\"type\":\"a\",\"text\":\"caf\xC3");
    chunk(stream, "\xA9\"}\n");
    chunk(stream, "\n: ping\n\ndata: [1]\n\ndata: {\"type\":\"b\"}\r\n\r\n");
    ASSERT_TRUE(waitUntil([&] { return heard.events.size() == 2; }));
    EXPECT_EQ(heard.events[0], "{\"type\":\"a\",\"text\":\"caf\xC3\xA9\"}");
    EXPECT_EQ(heard.events[1], R"({"type":"b"})");

    // The stream ends twice over, by the closing zero chunk and by the disconnect, but one error
    // is wanted. The processEvents below gives a second report the chance to show.
    stream->write("0\r\n\r\n");
    stream->disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return !heard.errors.empty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(heard.errors, std::vector<QString> { QStringLiteral("SSE stream closed") });
}

TEST_F(EventStreamTest, DisconnectIsSilentAndAReconnectWorks)
{
    finish(sse.connect(endpoint));
    ASSERT_TRUE(stream);
    finish(sse.disconnect());
    chunk(stream, "data: {\"late\":1}\n\n");
    // Expected to run out its time: it gives a late event or an error the chance to appear.
    waitUntil([&] { return !heard.events.empty() || !heard.errors.empty(); }, 300);
    EXPECT_TRUE(heard.events.empty());
    EXPECT_TRUE(heard.errors.empty());

    finish(sse.connect(endpoint));
    chunk(stream, "data: {\"again\":1}\n\n");
    ASSERT_TRUE(waitUntil([&] { return heard.events.size() == 1; }));
    // A later connection replaces the current one without an error.
    finish(sse.connect(endpoint));
    EXPECT_TRUE(heard.errors.empty());

    finish(sse.dispose());
    // Unlike disconnect, dispose is final: a later connect must fail, with whatever text.
    EXPECT_NE(failureOf(sse.connect(endpoint)), "(no failure)");
}

TEST_F(EventStreamTest, RefusedStatus)
{
    // Takes the place of the fixture's route for the same path. The refusal must fail connect
    // itself and not reach the error listener as well.
    server.route("/event", [](QTcpSocket* s, const QByteArray&) { LoopbackServer::reply(s, 401, "no"); });
    EXPECT_EQ(failureOf(sse.connect(endpoint)), "SSE connect failed: HTTP 401");
    EXPECT_TRUE(heard.errors.empty());
}

} // namespace
