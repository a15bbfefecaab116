/*
 * Exercises RunnerClient, which exchanges JSON-RPC messages with a runner, one per line, over a
 * local socket. Most tests script a fake runner through control() before the client sends the
 * request concerned, and record events, snapshots and the closing as text in one list, so that
 * their order can be compared. Flow limits are tested with an in-memory stream or a bare local
 * server in place of the runner. Where a time limit matters, a TestClock is installed before the
 * client exists and moved by hand.
 */
#include "app/runner/runner_client.h"
#include "app/runner/runner_discovery.h"
#include "app/util/clock.h"

#include "fakes/runner/fake_runner_driver.h"
#include "tests/support/tasks.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace corvane;
using namespace std::chrono_literals;
using corvane::test::finish;
using corvane::test::Running;
using corvane::test::TempDir;
using corvane::test::waitUntil;
using FakeJson = fake::FakeRunnerProcess::Json;

namespace {

FakeJson logEvent(const std::string& message)
{
    return FakeJson { { "event", "log" }, { "message", message }, { "level", "info" } };
}

// The bytes travel as base64 because a JSON string cannot carry broken UTF-8 or half a character,
// which several tests need to put on the wire.
FakeJson rawCommand(const QByteArray& bytes)
{
    return FakeJson { { "cmd", "raw" }, { "base64", bytes.toBase64().toStdString() } };
}

// The complete wire form of a log event with its line end, for tests in which no fake runner does
// the framing.
QByteArray logLine(const std::string& message)
{
    return QByteArray::fromStdString(
        FakeJson { { "jsonrpc", "2.0" }, { "method", "event" }, { "params", logEvent(message) } }.dump()
        + "\n");
}

// A connection whose bytes are all there before the client reads any, as a busy runner's are
// when the loop comes back to its socket; it hangs up when told to.
class BufferedStream final : public net::LocalStream {
public:
    // The data is set before the buffer is opened, as QBuffer does not allow it to be replaced
    // while open.
    explicit BufferedStream(const QByteArray& bytes)
    {
        m_buffer.setData(bytes);
        m_buffer.open(QIODevice::ReadOnly);
    }

    // Only hangUp calls these. Nothing in this class announces the bytes already waiting in the
    // buffer.
    void setEvents(net::StreamEvents events) override { m_events = std::move(events); }
    void connectToServer(const QString&) override { }
    [[nodiscard]] net::StreamState state() const override { return m_state; }
    [[nodiscard]] qintptr descriptor() const override { return -1; }
    [[nodiscard]] QIODevice& device() override { return m_buffer; }
    void setReadBufferSize(qint64) override { }
    // Changes the state without calling any event, unlike hangUp, which stands for the other side
    // leaving.
    void abort() override { m_state = net::StreamState::unconnected; }

    void hangUp()
    {
        // The state changes before the callbacks run, so one that asks for it sees the connection
        // gone. The buffer is left as it is, and its unread bytes can still be read.
        m_state = net::StreamState::unconnected;
        if (m_events.stateChanged)
            m_events.stateChanged(m_state);
        if (m_events.disconnected)
            m_events.disconnected();
    }

private:
    QBuffer m_buffer;
    net::StreamEvents m_events;
    // Connected from the start, so a client can be built on the stream without connectToServer.
    net::StreamState m_state = net::StreamState::connected;
};

// Counts turns of the event loop: a zero-time timer fires once per turn.
class LoopTurns {
public:
    LoopTurns()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { ++m_turns; });
        m_timer.start(0);
    }
    [[nodiscard]] int turns() const { return m_turns; }

private:
    QTimer m_timer;
    int m_turns = 0;
};

// What a listener saw, as text: "snapshot", "log:<message>", "line:<app>:<lines>", ...
QString describe(const RunnerEvent& event)
{
    if (const auto* log = std::get_if<ServerLogEvent>(&event))
        return QStringLiteral("log:") + log->record->message;
    if (const auto* line = std::get_if<FlutterLineEvent>(&event))
        return QStringLiteral("line:%1:%2").arg(line->appId, line->lines.join(QLatin1Char('|')));
    if (const auto* stage = std::get_if<StageChangedEvent>(&event))
        return QStringLiteral("stage:") + runnerStageName(stage->stage);
    // A status without an address is written as "-", which keeps it apart from one that has an
    // address.
    if (const auto* state = std::get_if<FlutterAppStateEvent>(&event))
        return QStringLiteral("state:%1:%2")
            .arg(state->appId, state->status.url.value_or(QStringLiteral("-")));
    // Kinds without a text of their own are shown by their position in the variant, so an
    // unexpected event still appears in a compared list.
    return QStringLiteral("event:%1").arg(event.index());
}

class RunnerClientTest : public ::testing::Test {
protected:
    // Returns nothing because a fatal assertion can only leave a void function. The listener is
    // added before any attach, so events that arrive ahead of a snapshot are recorded too.
    void startRunner(FakeJson scenario = FakeJson::object())
    {
        m_fake = std::make_unique<fake::FakeRunnerProcess>(m_dir.path(), std::move(scenario));
        ASSERT_TRUE(m_fake->start()) << m_fake->output().toStdString();
        m_client = finish(RunnerClient::connect(m_fake->socketPath()));
        ASSERT_TRUE(m_client);
        m_subscription
            = m_client->listen([this](const RunnerEvent& event) { m_seen.append(describe(event)); },
                [this] { m_seen.append(QStringLiteral("closed")); });
    }

    bool seen(const QString& entry) const { return m_seen.contains(entry); }
    // Gives false when the wait runs out, so callers have to assert on the result.
    bool waitForSeen(const QString& entry) const
    {
        return waitUntil([&] { return seen(entry); });
    }

    // Members are destroyed in reverse order: the subscription goes before the client, the client
    // before the runner, and the folder they use after them.
    TempDir m_dir;
    std::unique_ptr<fake::FakeRunnerProcess> m_fake;
    std::unique_ptr<RunnerClient> m_client;
    RunnerEventSubscription m_subscription;
    QStringList m_seen;
};

} // namespace

TEST_F(RunnerClientTest, runnerEventsRacingTheSnapshotFollowIt)
{
    startRunner();
    // Before an attach, events are delivered as they come.
    ASSERT_TRUE(m_fake->emitEvent(logEvent("early")));
    ASSERT_TRUE(waitForSeen("log:early"));

    // The fake sends these two events ahead of its answer to the snapshot request, so they reach
    // the client while the attach is still waiting.
    m_fake->control(FakeJson { { "cmd", "onMethod" }, { "method", "snapshot" },
        { "eventsBefore", FakeJson::array({ logEvent("raced-1"), logEvent("raced-2") }) } });
    // Starts at a stage other than the expected one, so a callback that did not run would fail the
    // check.
    RunnerStage stage = RunnerStage::stopping;
    finish(m_client->attach([&](const RunnerSnapshot& snapshot) {
        stage = snapshot.stage;
        // Recorded inside the callback, so the list shows where the handover falls among the
        // events.
        m_seen.append(QStringLiteral("snapshot:%1").arg(snapshot.serverEntries.size()));
    }));
    EXPECT_EQ(stage, RunnerStage::running);
    ASSERT_TRUE(m_fake->emitEvent(logEvent("after")));
    ASSERT_TRUE(waitForSeen("log:after"));
    EXPECT_EQ(m_seen, (QStringList { "log:early", "snapshot:2", "log:raced-1", "log:raced-2", "log:after" }));
}

TEST_F(RunnerClientTest, runnerSnapshotTimeLimitDropsHeldEvents)
{
    // The clock is in place before the client connects, so the time limit is measured on it and
    // not on real time.
    TestClock clock;
    ScopedClock scoped(clock);
    startRunner();
    m_fake->control(FakeJson { { "cmd", "onMethod" }, { "method", "snapshot" }, { "noReply", true },
        { "eventsBefore", FakeJson::array({ logEvent("held") }) } });
    bool handed = false;
    Running<void> attach(m_client->attach([&](const RunnerSnapshot&) { handed = true; }));
    // A held event proves that the request reached the runner and that the attach is waiting
    // before the clock moves.
    ASSERT_TRUE(waitUntil([&] { return m_client->heldEventCount() == 1; }));

    clock.advance(9999ms);
    // At 9999 ms the attach must still be open, which 50 ms of real waiting confirms; one more
    // millisecond completes the ten seconds.
    ASSERT_FALSE(waitUntil([&] { return attach.finished(); }, 50));
    clock.advance(1ms);
    EXPECT_THROW(attach.get(), RunnerTimeoutException);
    EXPECT_FALSE(handed);
    EXPECT_EQ(m_client->heldEventCount(), 0);

    ASSERT_TRUE(m_fake->emitEvent(logEvent("later")));
    ASSERT_TRUE(waitForSeen("log:later"));
    EXPECT_FALSE(seen("log:held"));
    // Running out of time fails the attach only. The connection stays, and later events are
    // delivered directly again.
    EXPECT_FALSE(m_client->isDone());
}

TEST_F(RunnerClientTest, runnerInvalidSnapshotsFailTheAttach)
{
    startRunner();
    struct Case {
        FakeJson handler;
        std::string failure;
    };
    // In order: text where a boolean belongs, a result that is no object, a wrong type inside a
    // list entry, and an error reply whose message must come through.
    const std::vector<Case> cases = {
        { FakeJson { { "result", { { "canLaunchFlutterApps", "yes" } } } },
            "\"canLaunchFlutterApps\" that is not a boolean" },
        { FakeJson { { "result", "a text" } }, "not a JSON object" },
        { FakeJson { { "result", { { "flutterApps", { { { "id", "web" }, { "autoLaunch", "true" } } } } } } },
            "\"autoLaunch\"" },
        { FakeJson { { "error", { { "code", -32000 }, { "message", "still building" } } } },
            "still building" },
    };
    for (const auto& c : cases) {
        FakeJson command = c.handler;
        command["cmd"] = "onMethod";
        command["method"] = "snapshot";
        // Every attempt has an event to hold, and a failed attach must drop it instead of
        // delivering it late.
        command["eventsBefore"] = FakeJson::array({ logEvent("dropped") });
        m_fake->control(command);
        bool handed = false;
        EXPECT_THAT(test::failureOf(m_client->attach([&](const RunnerSnapshot&) { handed = true; })),
            testing::HasSubstr(c.failure));
        EXPECT_FALSE(handed);
    }
    EXPECT_FALSE(seen("log:dropped"));
    EXPECT_FALSE(m_client->isDone());
}

TEST_F(RunnerClientTest, runnerCommandsSendTheirMethodsAndParams)
{
    startRunner();
    finish(m_client->attach([](const RunnerSnapshot&) {}));
    finish(m_client->hotRestart());
    finish(m_client->retryStart());
    finish(m_client->applyMigrations());
    finish(m_client->launchFlutterApp(QStringLiteral("web")));
    EXPECT_EQ(finish(m_client->createMigration(false)),
        (MigrationResult { "Destructive change: a column would be dropped.", true, true, false }));
    EXPECT_EQ(finish(m_client->createRepairMigration(true)),
        (MigrationResult { "Created migration m1", false, false, true }));
    // The fake serves the app's page on a port of its own and reports that address.
    ASSERT_TRUE(waitUntil([&] {
        // The port differs from run to run, so the address is matched by pattern and then read out
        // of the recorded entry.
        return !m_seen.filter(QRegularExpression(QStringLiteral("^state:web:http://127\\.0\\.0\\.1:\\d+/$")))
                    .isEmpty();
    }));
    // "state:web:" is 10 characters long, so what remains is the address. The latest entry is used
    // because a state without an address may come before it.
    const QString url = m_seen.filter(QStringLiteral("state:web:")).constLast().mid(10);
    EXPECT_TRUE(seen("line:web:Serving at " + url));

    const FakeJson requests = m_fake->requests();
    const std::vector<std::pair<std::string, FakeJson>> expected = {
        { "snapshot", FakeJson::object() },
        { "hotRestart", FakeJson::object() },
        { "retryStart", FakeJson::object() },
        { "applyMigrations", FakeJson::object() },
        { "launchFlutterApp", { { "appId", "web" } } },
        { "createMigration", { { "force", false } } },
        { "createRepairMigration", { { "force", true } } },
    };
    ASSERT_EQ(requests.size(), expected.size()) << requests.dump();
    for (size_t i = 0; i < expected.size(); ++i) {
        // Request ids count up from zero in the order of sending, so snapshot has 0 and
        // createRepairMigration has 6.
        EXPECT_EQ(requests[i]["id"], FakeJson(i)) << requests[i].dump();
        EXPECT_EQ(requests[i]["method"], expected[i].first);
        EXPECT_EQ(requests[i]["params"], expected[i].second);
    }
}

TEST_F(RunnerClientTest, runnerCommandFailures)
{
    startRunner();
    m_fake->control(FakeJson { { "cmd", "onMethod" }, { "method", "stop" },
        { "error", { { "code", -32000 }, { "message", "cannot stop now" } } } });
    // Caught by hand because the message matters and not just the type. FAIL covers the case in
    // which nothing is thrown.
    try {
        finish(m_client->stop());
        FAIL() << "expected a failure";
    } catch (const RunnerConnectionException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("cannot stop now"));
    }
    // An invalid migration result fails that request only.
    m_fake->control(FakeJson {
        { "cmd", "onMethod" }, { "method", "createMigration" }, { "result", { { "created", "yes" } } } });
    EXPECT_THROW(finish(m_client->createMigration(true)), RunnerPayloadException);
    // A result that is not an object reads as all defaults.
    m_fake->control(
        FakeJson { { "cmd", "onMethod" }, { "method", "createMigration" }, { "result", "done" } });
    EXPECT_EQ(finish(m_client->createMigration(true)), MigrationResult {});
    EXPECT_FALSE(m_client->isDone());
}

TEST_F(RunnerClientTest, runnerStopTimeLimit)
{
    TestClock clock;
    ScopedClock scoped(clock);
    startRunner();
    m_fake->control(FakeJson { { "cmd", "onMethod" }, { "method", "stop" }, { "noReply", true } });
    Running<void> stop(m_client->stop());
    // The request has to be out before the clock moves, so that the limit is already running when
    // time passes.
    ASSERT_TRUE(waitUntil([&] { return m_fake->requests().size() == 1; }));
    clock.advance(4999ms);
    ASSERT_FALSE(waitUntil([&] { return stop.finished(); }, 50));
    // This step brings the total to 5000 ms, the limit for a stop.
    clock.advance(1ms);
    EXPECT_THROW(stop.get(), RunnerTimeoutException);
    // Commands without a limit keep waiting however long it takes.
    m_fake->control(FakeJson { { "cmd", "onMethod" }, { "method", "hotRestart" }, { "noReply", true } });
    Running<void> restart(m_client->hotRestart());
    // An hour passes on the test clock, far beyond the limits of stop and attach, and the restart
    // must still be waiting.
    clock.advance(1h);
    EXPECT_FALSE(waitUntil([&] { return restart.finished(); }, 50));
}

TEST_F(RunnerClientTest, runnerStopEndsTheConnection)
{
    startRunner();
    finish(m_client->stop());
    EXPECT_EQ(m_fake->waitForExit(), 0);
    finish(m_client->done());
    EXPECT_TRUE(waitForSeen("stage:stopping"));
    // The stage event sent on the way out is still delivered, and the closing comes after it as
    // the last entry.
    EXPECT_EQ(m_seen.last(), QStringLiteral("closed"));
    EXPECT_TRUE(m_client->eventsClosed());
    const auto manifest = RunnerManifest::readFrom(m_dir.path());
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->stage, RunnerStage::stopping);
    EXPECT_EQ(manifest->exitCode, 0);

    // After the end: commands fail at once, late listeners see only the end.
    try {
        finish(m_client->hotRestart());
        FAIL() << "expected a failure";
    } catch (const RunnerConnectionException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("The runner is not connected."));
    }
    bool lateClosed = false;
    bool lateEvent = false;
    auto late = m_client->listen([&](const RunnerEvent&) { lateEvent = true; }, [&] { lateClosed = true; });
    // Checked with no turn of the loop in between, so listen itself has to report the end before
    // it returns.
    EXPECT_TRUE(lateClosed);
    EXPECT_FALSE(lateEvent);
    // Closing a client that has already ended, and closing it twice, must do no harm.
    m_client->close();
    m_client->close();
}

TEST_F(RunnerClientTest, runnerGoingAwayFailsPendingCommands)
{
    startRunner();
    // The runner takes the request, sends no reply and exits with code 3. Only the end of the
    // connection can finish this command.
    m_fake->control(FakeJson {
        { "cmd", "onMethod" }, { "method", "hotRestart" }, { "noReply", true }, { "thenExit", 3 } });
    try {
        finish(m_client->hotRestart());
        FAIL() << "expected a failure";
    } catch (const RunnerConnectionException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("The runner closed the connection."));
    }
    finish(m_client->done());
    EXPECT_EQ(m_fake->waitForExit(), 3);
    EXPECT_EQ(m_seen, QStringList { "closed" });
}

TEST(RunnerClientSlices, aBacklogIsReadInSlicesWithTheLoopTurningBetweenThem)
{
    // Far more than one slice is waiting, and the runner may hang up right after it.
    constexpr int kEvents = 3000;
    QByteArray backlog;
    for (int i = 0; i < kEvents; ++i)
        backlog += logLine("line " + std::to_string(i));
    // Makes sure the backlog spans more than four slices; with less, the comparison of turns
    // further down would prove little.
    ASSERT_GT(backlog.size(), RunnerClient::readSliceBytes * 4);
    struct Case {
        bool hangUp;
        // What handling one event costs on the clock.
        std::chrono::milliseconds perEvent;
    };
    for (const Case c :
        { Case { false, 1ms }, Case { true, 1ms }, Case { false, 0ms }, Case { true, 0ms } }) {
        SCOPED_TRACE(std::string(c.hangUp ? "hung up after the backlog, " : "connection kept, ")
            + std::to_string(c.perEvent.count()) + " ms per event");
        // Time stands still unless the listener advances it, so an event costs exactly perEvent,
        // however fast the machine is.
        TestClock clock;
        ScopedClock useClock(clock);
        auto owned = std::make_unique<BufferedStream>(backlog);
        // The client takes over the stream, so this pointer is kept for hangUp and holds only
        // while the client keeps the stream.
        BufferedStream* stream = owned.get();
        RunnerClient client(std::move(owned));
        LoopTurns loop;
        QStringList seen;
        std::vector<int> turnAtEvent;
        bool closed = false;
        auto subscription = client.listen(
            [&](const RunnerEvent& event) {
                ASSERT_FALSE(closed);
                seen.append(describe(event));
                turnAtEvent.push_back(loop.turns());
                clock.advance(c.perEvent);
            },
            [&] { closed = true; });
        // Hangs up before the loop has turned once, so the backlog has to be delivered after the
        // connection is already gone.
        if (c.hangUp)
            stream->hangUp();
        // With a hang-up, the last event is not enough: the closing must have been reported as
        // well.
        ASSERT_TRUE(waitUntil([&] { return seen.size() == kEvents && (closed || !c.hangUp); }));
        for (int i = 0; i < kEvents; ++i)
            ASSERT_EQ(seen[i], QStringLiteral("log:line %1").arg(i));
        EXPECT_EQ(closed, c.hangUp);
        EXPECT_EQ(client.isDone(), c.hangUp);
        if (c.perEvent > 0ms) {
            // A slice outlasts the turn's time: events two slices apart never share a turn of the
            // loop (the hang-up reads one slice at once, before the turn that reads the next).
            const qsizetype twoSlices = 2 * (RunnerClient::readSliceBytes / logLine("line 0").size() + 1);
            for (qsizetype i = 0; i + twoSlices < kEvents; i += twoSlices / 2)
                EXPECT_LT(turnAtEvent[size_t(i)], turnAtEvent[size_t(i + twoSlices)]) << "event " << i;
        } else {
            // While the turn's time lasts, a turn reads on.
            EXPECT_EQ(turnAtEvent.front(), turnAtEvent.back());
        }
    }
}

TEST_F(RunnerClientTest, runnerFloodArrivesWholeAndInOrderWhileTheLoopTurns)
{
    startRunner();
    constexpr int kEvents = 20000;
    LoopTurns loop;
    int delivered = 0;
    // Holds the position of the first event out of order, and stays at -1 when there is none.
    int outOfOrder = -1;
    int firstTurn = -1;
    int lastTurn = -1;
    auto subscription = m_client->listen([&](const RunnerEvent& event) {
        const auto* log = std::get_if<ServerLogEvent>(&event);
        if (!log)
            return;
        if (log->record->message != QStringLiteral("line %1").arg(delivered) && outOfOrder < 0)
            outOfOrder = delivered;
        if (firstTurn < 0)
            firstTurn = loop.turns();
        lastTurn = loop.turns();
        ++delivered;
    });
    ASSERT_EQ(m_fake->control(FakeJson { { "cmd", "flood" }, { "count", kEvents } })["ok"], true);
    ASSERT_TRUE(waitUntil([&] { return delivered >= kEvents; }, 30'000)) << delivered;
    // The condition is never true, so this just lets the loop run for 50 ms in which a surplus
    // event would show up.
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(delivered, kEvents);
    EXPECT_EQ(outOfOrder, -1);
    // The loop turned between the first and the last event, so the flood did not hold it up from
    // start to end.
    EXPECT_GT(lastTurn, firstTurn);
    EXPECT_FALSE(m_client->isDone());
}

TEST_F(RunnerClientTest, runnerRequestsAndMalformedLinesAreAnswered)
{
    startRunner();
    m_fake->control(rawCommand("{\"jsonrpc\":\"2.0\",\"id\":\"x\",\"method\":\"ping\",\"params\":{}}\n"
                               "{not json\n"));
    ASSERT_TRUE(m_fake->emitEvent(logEvent("still here")));
    ASSERT_TRUE(waitForSeen("log:still here"));
    // The fake's list of requests also holds the client's answers, one for each of the two lines.
    ASSERT_TRUE(waitUntil([&] { return m_fake->requests().size() == 2; }));
    const FakeJson requests = m_fake->requests();
    EXPECT_EQ(requests[0]["id"], "x");
    // JSON-RPC code for an unknown method. The answer repeats the id "x", so the sender can match
    // it.
    EXPECT_EQ(requests[0]["error"]["code"], -32601);
    // A line that cannot be parsed has no id to repeat, so the parse error -32700 carries null.
    EXPECT_EQ(requests[1]["id"], nullptr);
    EXPECT_EQ(requests[1]["error"]["code"], -32700);
    EXPECT_FALSE(m_client->isDone());
}

TEST_F(RunnerClientTest, runnerThatSendsRequestsAndReadsNothingCannotFillTheMemory)
{
    // A peer that floods requests and bad lines and never reads the answers.
    QLocalServer server;
    ASSERT_TRUE(server.listen(m_dir.file("flood.sock")));
    Running<std::unique_ptr<RunnerClient>> connecting(RunnerClient::connect(server.fullServerName()));
    ASSERT_TRUE(waitUntil([&] { return server.hasPendingConnections() && connecting.finished(); }));
    m_client = connecting.get();
    // The server object owns this socket, so the pointer is valid only as long as the server
    // exists.
    QLocalSocket* peer = server.nextPendingConnection();
    // Its own side takes in no more than the system's socket buffer.
    peer->setReadBufferSize(1024);
    // The answers to this are about twice its size.
    QByteArray flood;
    // Three quarters of the limit, answered at about twice the size, would make one and a half
    // times the limit in unsent answers, so the client has to reach its bound.
    while (flood.size() < RunnerClient::maxUnsentBytes * 3 / 4)
        flood += "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\n";
    peer->write(flood);
    ASSERT_TRUE(waitUntil([&] { return peer->bytesToWrite() == 0; }));
    // Gives the client 200 ms to answer what it has read before the unsent bytes are measured.
    waitUntil([] { return false; }, 200);

    EXPECT_GT(m_client->unsentBytes(), 0);
    EXPECT_LE(m_client->unsentBytes(), RunnerClient::maxUnsentBytes + 1024);
    EXPECT_FALSE(m_client->isDone());
}

TEST_F(RunnerClientTest, runnerFloodWaitsInTheRunnerNotInTheClient)
{
    QLocalServer server;
    ASSERT_TRUE(server.listen(m_dir.file("flood.sock")));
    Running<std::unique_ptr<RunnerClient>> connecting(RunnerClient::connect(server.fullServerName()));
    ASSERT_TRUE(waitUntil([&] { return server.hasPendingConnections() && connecting.finished(); }));
    m_client = connecting.get();
    QLocalSocket* peer = server.nextPendingConnection();
    // Far more than the client keeps unread, written at once.
    constexpr int kEvents = 60000;
    QByteArray flood;
    for (int i = 0; i < kEvents; ++i)
        flood += logLine("line " + std::to_string(i));
    // Ten times the limit, so a client that read ahead without bound would be caught by the last
    // check.
    ASSERT_GT(flood.size(), RunnerClient::maxUnreadBytes * 10);
    int delivered = 0;
    qint64 mostUnread = 0;
    auto subscription = m_client->listen([&](const RunnerEvent& event) {
        const auto* log = std::get_if<ServerLogEvent>(&event);
        // Counts an event only if it carries the next expected number, so reaching kEvents proves
        // that none was lost or out of order.
        if (log && log->record->message == QStringLiteral("line %1").arg(delivered))
            ++delivered;
        // Measured inside each delivery, while the lines behind it may still be waiting in the
        // client.
        mostUnread = std::max(mostUnread, m_client->unreadBytes());
    });
    peer->write(flood);
    ASSERT_TRUE(waitUntil([&] { return delivered == kEvents; }, 30'000)) << delivered;
    EXPECT_GT(mostUnread, 0);
    EXPECT_LE(mostUnread, RunnerClient::maxUnreadBytes);
}

TEST_F(RunnerClientTest, runnerBadEventsAreDropped)
{
    startRunner();
    // Six lines that must be ignored: params that are a list, an unknown event, two wrongly typed
    // fields, another method and a batch. The valid line comes last as a marker, so once it is
    // seen the others have been handled.
    const QByteArray lines = R"({"jsonrpc":"2.0","method":"event","params":[1,2]}
{"jsonrpc":"2.0","method":"event","params":{"event":"teleported","message":"x"}}
{"jsonrpc":"2.0","method":"event","params":{"event":"flutterApps","apps":[{"id":"web","autoLaunch":"yes"}]}}
{"jsonrpc":"2.0","method":"event","params":{"event":"flutterLog","appId":"web","appendedToLines":"true","message":"x"}}
{"jsonrpc":"2.0","method":"other","params":{"event":"log","message":"other method"}}
[{"jsonrpc":"2.0","method":"event","params":{"event":"log","message":"batch"}}]
{"jsonrpc":"2.0","method":"event","params":{"event":"log","message":"kept"}}
)";
    m_fake->control(rawCommand(lines));
    ASSERT_TRUE(waitForSeen("log:kept"));
    EXPECT_EQ(m_seen, QStringList { "log:kept" });
}

TEST_F(RunnerClientTest, runnerFramingAcrossWrites)
{
    startRunner();
    const QByteArray accent = "caf\xc3\xa9";
    // The first message is spread over two writes and ends in a CR LF that is itself split. The
    // second breaks off inside the two-byte é, since left(4) stops after its first byte, and ends
    // in a lone CR; the third ends in a LF.
    const std::vector<QByteArray> writes = {
        R"({"jsonrpc":"2.0","method":"event","params":{"event":"log",)",
        R"("message":"split"}})",
        "\r",
        "\n{\"jsonrpc\":\"2.0\",\"method\":\"event\",\"params\":{\"event\":\"log\",\"message\":\""
            + accent.left(4),
        accent.mid(4)
            + "\"}}\r{\"jsonrpc\":\"2.0\",\"method\":\"event\",\"params\":{\"event\":\"log\",\"message\":"
              "\"cr\"}}\n",
    };
    for (const QByteArray& write : writes) {
        m_fake->control(rawCommand(write));
        // Lets the client read between the writes, so that it can meet the pieces separately and
        // not as one block.
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(waitForSeen("log:cr"));
    EXPECT_EQ(m_seen, (QStringList { "log:split", "log:" + QString::fromUtf8(accent), "log:cr" }));
    // "\r" and "\n" in separate writes are one break: no empty line reached the peer.
    EXPECT_TRUE(m_fake->requests().empty());
}

TEST_F(RunnerClientTest, runnerMalformedUtf8EndsTheConnection)
{
    startRunner();
    m_fake->control(FakeJson { { "cmd", "onMethod" }, { "method", "hotRestart" }, { "noReply", true } });
    Running<void> pending(m_client->hotRestart());
    // The command must be on its way before the bad bytes arrive, so that the end of the
    // connection finds it pending.
    ASSERT_TRUE(waitUntil([&] { return m_fake->requests().size() == 1; }));
    m_fake->control(rawCommand(
        "{\"jsonrpc\":\"2.0\",\"method\":\"event\",\"params\":{\"event\":\"log\",\"message\":\"ok\"}}\n"
        "{\"jsonrpc\":\"2.0\",\"method\":\"event\",\"params\":{\"event\":\"log\",\"message\":\"\xc3\x28\"}}\n"
        "{\"jsonrpc\":\"2.0\",\"method\":\"event\",\"params\":{\"event\":\"log\",\"message\":\"after\"}}\n"));
    finish(m_client->done());
    EXPECT_THROW(pending.get(), RunnerConnectionException);
    EXPECT_EQ(m_seen, (QStringList { "log:ok", "closed" }));

    // The same inside a line that never ends: the runner keeps the connection open, we do not.
    auto client = finish(RunnerClient::connect(m_fake->socketPath()));
    // The byte 0xff occurs nowhere in valid UTF-8, so the client can give up at once, without
    // waiting for a line end that does not come.
    m_fake->control(rawCommand("{\"jsonrpc\":\"2.0\",\"method\":\"event\",\"params\":{\"message\":\"\xff"));
    finish(client->done(), 5'000);
    // The fake still answers, so the connection did not end because the runner went away.
    EXPECT_EQ(m_fake->control(FakeJson { { "cmd", "status" } })["ok"], true);
}

TEST_F(RunnerClientTest, runnerLastWordsBeforeClosingFollowTheSnapshot)
{
    startRunner();
    // The answer, the runner's last lines and the end of the connection come in one burst.
    m_fake->control(FakeJson { { "cmd", "onMethod" }, { "method", "snapshot" },
        { "eventsAfter", FakeJson::array({ logEvent("last-1"), logEvent("last-2") }) }, { "thenExit", 3 } });
    finish(m_client->attach([&](const RunnerSnapshot&) { m_seen.append(QStringLiteral("snapshot")); }));
    finish(m_client->done());
    // The end of the connection must not overtake the events held for the snapshot, and they must
    // not overtake the snapshot.
    EXPECT_EQ(m_seen, (QStringList { "snapshot", "log:last-1", "log:last-2", "closed" }));
}

TEST_F(RunnerClientTest, runnerClosingMidLine)
{
    startRunner();
    // A last line without a terminator still counts; a cut one is just malformed.
    m_fake->control(rawCommand(
        "{\"jsonrpc\":\"2.0\",\"method\":\"event\",\"params\":{\"event\":\"log\",\"message\":\"last\"}}"));
    m_fake->control(FakeJson { { "cmd", "exit" }, { "code", 0 } });
    finish(m_client->done());
    EXPECT_EQ(m_seen, (QStringList { "log:last", "closed" }));

    TempDir other;
    // A second runner in its own folder, because the first one has exited.
    fake::FakeRunnerProcess cut(other.path());
    ASSERT_TRUE(cut.start());
    auto client = finish(RunnerClient::connect(cut.socketPath()));
    QStringList seen;
    auto subscription = client->listen(
        [&](const RunnerEvent& e) { seen.append(describe(e)); }, [&] { seen.append("closed"); });
    // The text stops inside a key, so no event can be made of it, and the listener is told only of
    // the end.
    cut.control(rawCommand("{\"jsonrpc\":\"2.0\",\"method\":\"event\",\"params\":{\"event\":\"log\",\"mess"));
    cut.control(FakeJson { { "cmd", "exit" }, { "code", 0 } });
    finish(client->done());
    EXPECT_EQ(seen, QStringList { "closed" });
}

TEST_F(RunnerClientTest, runnerListenersMayCloseOrDestroyTheClient)
{
    startRunner();
    QStringList second;
    // Added after the fixture's own listener, which by then has already recorded the "close"
    // event; that is why the event appears in both lists.
    auto other = m_client->listen([&](const RunnerEvent& event) {
        second.append(describe(event));
        if (describe(event) == QStringLiteral("log:close"))
            m_client->close();
    });
    // All three events are sent by one command, so "never" may already be in the client's hands
    // when the listener closes it. It must not be delivered even then.
    m_fake->control(FakeJson { { "cmd", "emit" },
        { "events", FakeJson::array({ logEvent("one"), logEvent("close"), logEvent("never") }) } });
    finish(m_client->done());
    EXPECT_EQ(m_seen, (QStringList { "log:one", "log:close", "closed" }));
    // This listener was given no callback for the end, so its list stops at the event that closed
    // the client.
    EXPECT_EQ(second, (QStringList { "log:one", "log:close" }));

    // A listener that destroys the client inside the delivery.
    auto client = finish(RunnerClient::connect(m_fake->socketPath()));
    int delivered = 0;
    auto subscription = client->listen([&](const RunnerEvent&) {
        ++delivered;
        // The client is gone before its own delivery returns, so it must touch nothing of itself
        // afterwards. The subscription outlives it and has to cope with that.
        client.reset();
    });
    m_fake->control(
        FakeJson { { "cmd", "emit" }, { "events", FakeJson::array({ logEvent("a"), logEvent("b") }) } });
    ASSERT_TRUE(waitUntil([&] { return !client; }));
    // One more round of the loop, in which a late delivery of the second event would raise the
    // count.
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, 1);
}

TEST_F(RunnerClientTest, runnerDroppedConnectionCompletesDone)
{
    startRunner();
    m_fake->control(FakeJson { { "cmd", "dropClients" } });
    finish(m_client->done());
    EXPECT_EQ(m_seen, QStringList { "closed" });
    // The runner still listens: a new client connects and attaches.
    auto again = finish(RunnerClient::connect(m_fake->socketPath()));
    bool attached = false;
    finish(again->attach([&](const RunnerSnapshot&) { attached = true; }));
    EXPECT_TRUE(attached);
    // The new client names the same process as before, so the runner dropped the connection
    // without restarting.
    EXPECT_EQ(again->peerPid(), m_fake->pid());
}

TEST_F(RunnerClientTest, runnerFoundThroughTheRegistryFromADeepFolder)
{
    QString server = m_dir.file("project");
    // A Unix socket address on Linux has 108 bytes for its path, including the closing zero byte,
    // hence the + 1. The folder grows until the path no longer fits; the size is taken in UTF-8
    // because the limit counts bytes.
    while ((server + "/.dart_tool/vellmarch/tui.sock").toUtf8().size() + 1 <= 108)
        server += QStringLiteral("/a-rather-deep-folder");
    ASSERT_TRUE(QDir().mkpath(server));
    const QString registry = m_dir.file("registry");
    fake::FakeRunnerProcess runner(
        server, FakeJson { { "projectId", "deep-1" } }, { { "VELLMARCH_RUNNER_REGISTRY_DIR", registry } });
    ASSERT_TRUE(runner.start());
    EnvMap environment = EnvMap::fromProcess();
    // The runner and the search must be given the same registry folder, or the search would look
    // where the runner did not register.
    environment.set("VELLMARCH_RUNNER_REGISTRY_DIR", registry);
    // std::get throws when the result is another alternative, so a runner that is not found alive
    // fails the test here.
    const auto live = std::get<LiveRunner>(finish(resolveRunner(server, currentHost(), environment)));
    // The socket lies in a folder named after the project id from the scenario, which keeps the
    // path short however deep the project is.
    EXPECT_EQ(live.socketPath, registry + "/deep-1/tui.sock");
    EXPECT_EQ(live.peerPid, runner.pid());
    EXPECT_EQ(live.manifest.pid, runner.pid());
    auto client = finish(RunnerClient::connect(live.socketPath));
    bool attached = false;
    finish(client->attach([&](const RunnerSnapshot&) { attached = true; }));
    EXPECT_TRUE(attached);
}

TEST_F(RunnerClientTest, runnerOfAnotherProtocolIsIncompatible)
{
    fake::FakeRunnerProcess runner(
        m_dir.path(), FakeJson { { "protocolVersion", 2 }, { "cliVersion", "7.0.0" } });
    ASSERT_TRUE(runner.start());
    const auto incompatible = std::get<IncompatibleRunner>(finish(resolveRunner(m_dir.path())));
    EXPECT_TRUE(incompatible.message().contains("Vellmarch CLI 7.0.0,"));
    // The process exits with 0 while its manifest records 3, so the value checked at the end can
    // only have come from the manifest.
    runner.control(
        FakeJson { { "cmd", "exit" }, { "code", 0 }, { "manifest", "finished" }, { "exitCode", 3 } });
    EXPECT_EQ(runner.waitForExit(), 0);
    const auto stopped = std::get<NoRunner>(finish(resolveRunner(m_dir.path())));
    ASSERT_TRUE(stopped.manifest);
    EXPECT_EQ(stopped.manifest->exitCode, 3);
}

TEST_F(RunnerClientTest, runnerSocketThatIsNotThereFailsTheConnect)
{
    // The message has to name the path, so that the reader of the error can tell which socket was
    // missing.
    EXPECT_THAT(test::failureOf(RunnerClient::connect(m_dir.file("missing.sock"))),
        testing::HasSubstr(m_dir.file("missing.sock").toStdString()));
}
