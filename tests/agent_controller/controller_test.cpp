/*
 * Drives an AgentController through its life: start, event handling, reconnect, model choice,
 * teardown and disposal. The server, client and event stream are fakes that record calls, fail on
 * request, and can hold an answer back until the test releases it; one test uses the real stream
 * class over a loopback server. A test usually opens a project, tells the controller that
 * something changed, lets the event loop settle, and then compares the state with what the fakes
 * recorded. Reconnect waits run on a test clock, so time passes only when a test advances it.
 */
#include "app/agent/agent_controller.h"
#include "app/session/project_session.h"
#include "app/util/clock.h"
#include "tests/agent_controller/fake_agent_services.h"
#include "tests/support/loopback_server.h"
#include "tests/support/tasks.h"
#include "tests/support/test_support.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;
using State = AgentConnectionState;

namespace {

// Takes provider, model, label, while the record's own fields run label, model, provider. All
// three are strings, so a swapped pair would still compile and show up only as a wrong model value
// such as "big-pickle/opencode".
AgentModelRecord record(const char* provider, const char* model, const char* label)
{
    return AgentModelRecord { QString::fromUtf8(label), QString::fromUtf8(model),
        QString::fromUtf8(provider) };
}

// Holds one controller and everything it talks to. The fakes are shared pointers, so a test can
// keep scripting and inspecting them after the controller has received its own references.
class AgentControllerTest : public ::testing::Test {
protected:
    // Member initialisers have already run when this body starts, so the fakes exist and can be
    // filled before the first controller is built over them. The defaults are one connected
    // provider with two models, both its own, so neither is filtered out.
    AgentControllerTest()
    {
        client->providers.connected = QStringList { QStringLiteral("opencode") };
        client->modelRecords = { record("opencode", "big-pickle", "OpenCode / Big Pickle"),
            record("opencode", "beam-free", "OpenCode / Beam Free") };
        makeController(events);
    }

    // A new controller over the fakes and `stream`.
    void makeController(std::shared_ptr<AgentEventStream> stream)
    {
        AgentControllerSetup setup;
        setup.server = server;
        setup.client = client;
        setup.events = std::move(stream);
        // The path lies inside the temporary folder, so a test decides what credentials exist by
        // writing this file. By default it is absent.
        setup.authStore = OpenCodeAuthStore(dir.file(QStringLiteral("home/.local/share/opencode/auth.json")));
        setup.preferences = preferences;
        // An absent summary is recorded as "(none)", which keeps "finished without text" apart
        // from "no notification at all", where the list stays empty. The body awaits nothing;
        // co_return is what makes it a coroutine.
        setup.notifyFinished = [this](std::optional<QString> summary) -> QCoro::Task<> {
            notifications.append(summary.value_or(QStringLiteral("(none)")));
            co_return;
        };
        // When a controller already exists, the new one is fully built before the assignment
        // destroys the old one, so for a moment both share the same fakes.
        controller = std::make_unique<AgentController>(&process, &session, std::move(setup));
        // Connected after construction, so changes signalled by the constructor itself are not
        // counted. Each later signal appends the state at that moment, which lets a test check the
        // order of states and not just the last one.
        QObject::connect(controller.get(), &ChangeNotifier::changed, [this] {
            ++changes;
            states.append(controller->state());
        });
    }

    // Opens a project folder `name` in the session.
    QString open(const QString& name)
    {
        // Written before the path is opened, so that the folder exists by the time the session
        // looks at it.
        dir.write(name + QStringLiteral("/server/pubspec.yaml"), "dependencies:\n  vellmarch: ^3.0.0\n");
        const QString folder = dir.file(name);
        finish(session.openPath(folder));
        // Returns the path as the session reports it, not the one passed in, because tests compare
        // it with what the controller claims. It is dereferenced unchecked, so opening must have
        // succeeded.
        return *session.projectPath();
    }

    // Opens a project and lets the controller start the agent for it.
    QString start(const QString& name = QStringLiteral("app"))
    {
        const QString folder = open(name);
        // Called directly because a controller in this fixture does not follow the session until
        // followSessionAndProcess() is called.
        controller->onSessionOrProcessChanged();
        // The start is asynchronous and advances only while the event loop runs. If a test has set
        // a hold on one of the fakes, start() returns here with the controller still in the
        // starting state.
        settleEvents(10);
        return folder;
    }

    // Goes to the fake stream only; a controller made over another stream never sees these events.
    void send(const char* json) { events->send(Json::parse(json)); }

    TestClock clock;
    // Constructed from the clock above it, so the two must stay in this order.
    ScopedClock scopedClock { clock };
    TempDir dir;
    std::shared_ptr<MemoryPreferences> preferences = std::make_shared<MemoryPreferences>();
    ProjectSession session { preferences };
    ChangeNotifier process;
    std::shared_ptr<FakeAgentServer> server = std::make_shared<FakeAgentServer>();
    std::shared_ptr<FakeAgentClient> client = std::make_shared<FakeAgentClient>();
    std::shared_ptr<FakeAgentEventStream> events = std::make_shared<FakeAgentEventStream>();
    // Declared after the process and the session, to which it is given plain pointers. Members are
    // destroyed in reverse order, so the controller goes before the objects it points to.
    std::unique_ptr<AgentController> controller;
    QStringList notifications;
    QList<State> states;
    int changes = 0;
};

TEST_F(AgentControllerTest, StartsForTheOpenProject)
{
    EXPECT_EQ(controller->state(), State::idle);
    const QString folder = start();

    EXPECT_EQ(controller->state(), State::ready);
    EXPECT_EQ(controller->claimedProject(), folder);
    EXPECT_EQ(server->startedFolders, QStringList { folder });
    // A fatal check, because first() on the next line needs a non-empty list.
    ASSERT_EQ(events->connects.size(), 1);
    EXPECT_EQ(events->connects.first(), *server->endpoint());
    EXPECT_EQ(client->endpoint(), server->endpoint());
    EXPECT_TRUE(controller->isServeRunning());
    EXPECT_EQ(controller->providers(), QStringList { QStringLiteral("opencode") });
    EXPECT_EQ(controller->models().size(), 2);
    // Listeners must hear about the start when it begins, not only once the agent is ready.
    EXPECT_EQ(states.first(), State::starting);
    EXPECT_EQ(states.last(), State::ready);

    // Further changes for the same project while it runs start nothing.
    process.notifyListeners();
    controller->onSessionOrProcessChanged();
    settleEvents(10);
    EXPECT_EQ(server->startedFolders.size(), 1);
}

TEST_F(AgentControllerTest, FollowsTheSessionAndTheProcessOnlyWhenAsked)
{
    // Opens the project without the direct call that start() makes, so any folder recorded by the
    // fake server would mean the controller had reacted on its own.
    open(QStringLiteral("app"));
    settleEvents(10);
    EXPECT_TRUE(server->startedFolders.isEmpty())
        << "the running application never starts the agent by itself";

    // The project is already open when following begins. No test code calls
    // onSessionOrProcessChanged() here, so reaching ready shows that the controller now reacts by
    // itself.
    controller->followSessionAndProcess();
    process.notifyListeners();
    settleEvents(10);
    EXPECT_EQ(controller->state(), State::ready);

    session.closeProject();
    settleEvents(10);
    EXPECT_EQ(controller->state(), State::idle);

    // Disposing must also end the following: opening another project afterwards has to leave the
    // count at the single start made above.
    controller->dispose();
    open(QStringLiteral("other"));
    settleEvents(10);
    EXPECT_EQ(server->startedFolders.size(), 1);
}

// The state table, driven by scripted event streams.
TEST_F(AgentControllerTest, StateFollowsTheEventStream)
{
    // One scripted run: the events sent to a ready agent, the state expected afterwards and the
    // exact notifications posted on the way.
    struct Row {
        const char* name;
        std::vector<const char*> events;
        State state;
        QStringList notifications;
    };
    // The status comes in two shapes, an object with a type ({"type":"busy"}) and a plain string
    // ("completed"), and the rows cover both. A notification needs work that ends normally: the
    // third row goes busy on the assistant message, gathers the text and posts it on session.idle,
    // while a waiting permission, a waiting question or an error suppresses it.
    const std::vector<Row> rows = {
        { "a new assistant message makes it busy",
            { R"({"type":"message.updated","properties":{"info":{"id":"a1","role":"assistant"}}})" },
            State::busy, {} },
        { "a user message alone does not",
            { R"({"type":"message.updated","properties":{"info":{"id":"u1","role":"user"}}})" }, State::ready,
            {} },
        { "finishing a task posts its summary",
            { R"({"type":"message.updated","properties":{"info":{"id":"a1","role":"assistant"}}})",
                R"({"type":"message.part.updated","properties":{"part":{"messageID":"a1","id":"t1","type":"text","text":"Added the route."}}})",
                R"({"type":"session.idle","properties":{"sessionID":"s"}})" },
            State::ready, { QStringLiteral("Added the route.") } },
        { "status busy, then completed, without any text",
            { R"({"type":"session.status","properties":{"status":{"type":"busy"}}})",
                R"({"type":"session.status","properties":{"status":"completed"}})" },
            State::ready, { QStringLiteral("(none)") } },
        { "a tool part makes it busy; ending while a permission waits posts nothing",
            { R"({"type":"message.part.updated","properties":{"part":{"messageID":"a1","id":"k","type":"tool","callID":"c"}}})",
                R"({"type":"permission.asked","properties":{"id":"p1","sessionID":"s","tool":{"messageID":"a1","callID":"c"}}})",
                R"({"type":"session.status","properties":{"status":{"type":"idle"}}})" },
            State::ready, {} },
        { "ending while a question waits posts nothing",
            { R"({"type":"session.status","properties":{"status":"running"}})",
                R"({"type":"question.asked","properties":{"id":"q1","sessionID":"s","questions":[{"question":"Which?"}]}})",
                R"({"type":"session.idle"})" },
            State::ready, {} },
        { "idle while ready posts nothing", { R"({"type":"session.idle"})" }, State::ready, {} },
        { "a session error ends the work without a notification",
            { R"({"type":"session.status","properties":{"status":"busy"}})",
                R"({"type":"session.error","properties":{"error":{"name":"ProviderAuthError"}}})",
                R"({"type":"session.idle"})" },
            State::ready, {} },
        { "events of other kinds change nothing",
            { R"({"type":"server.heartbeat","properties":{}})", R"({"properties":{}})",
                R"({"type":"session.status","properties":{"status":"retry"}})" },
            State::ready, {} },
    };
    // The loop stops the agent and starts it again for every row, so the project has to be open
    // beforehand.
    start();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row begins from a fresh ready agent.
        finish(controller->stop());
        controller->onSessionOrProcessChanged();
        settleEvents(10);
        ASSERT_EQ(controller->state(), State::ready);
        // Cleared only after the restart, so that nothing posted while the previous row's agent
        // was stopped counts for this row.
        notifications.clear();
        // The events go out back to back, without the event loop running in between; the settling
        // afterwards gives asynchronous work such as a notification time to finish.
        for (const char* event : row.events)
            send(event);
        settleEvents(10);
        EXPECT_EQ(controller->state(), row.state);
        EXPECT_EQ(notifications, row.notifications);
    }
}

TEST_F(AgentControllerTest, AFailedStartEndsInErrorAndTheNextChangeTriesAgain)
{
    // The failure comes from the server, before any stream is opened, which is why no connect may
    // be recorded below.
    server->startFailure = OpenCodeServe::kNotInstalled;
    start();
    EXPECT_EQ(controller->state(), State::error);
    EXPECT_FALSE(controller->isServeRunning());
    EXPECT_TRUE(events->connects.isEmpty());

    server->startFailure.reset();
    controller->onSessionOrProcessChanged();
    settleEvents(10);
    EXPECT_EQ(controller->state(), State::ready);
    // The fake records the folder of a failed start too: one failed attempt plus one good one
    // makes two.
    EXPECT_EQ(server->startedFolders.size(), 2);

    // A stream that cannot be opened fails the start as well.
    finish(controller->stop());
    // Now the server starts and only the stream's first connect fails, so the error comes from a
    // later step of the same start.
    events->failingConnects = 1;
    controller->onSessionOrProcessChanged();
    settleEvents(10);
    EXPECT_EQ(controller->state(), State::error);
}

TEST_F(AgentControllerTest, ClosingTheProjectTearsEverythingDown)
{
    start();
    send(R"({"type":"message.updated","properties":{"info":{"id":"a1","role":"assistant"}}})");
    send(R"({"type":"permission.asked","properties":{"id":"p1","sessionID":"s"}})");
    // The question names a tool call so that the transcript's set of question call ids has an
    // entry for the teardown to clear.
    send(
        R"({"type":"question.asked","properties":{"id":"q1","sessionID":"s","questions":[{}],"tool":{"callID":"c"}}})");
    ASSERT_EQ(controller->pendingPermissions().size(), 1u);
    const std::optional<QString> chosen = controller->defaultModel();
    ASSERT_TRUE(chosen);
    // Compared as a difference, because a start passes through a server stop as well and the count
    // need not be zero here.
    const int stopsBefore = server->stops;

    session.closeProject();
    controller->onSessionOrProcessChanged();
    settleEvents(10);

    EXPECT_EQ(controller->state(), State::idle);
    EXPECT_EQ(controller->claimedProject(), std::nullopt);
    EXPECT_TRUE(controller->transcript().messages().empty());
    EXPECT_TRUE(controller->pendingPermissions().empty());
    EXPECT_TRUE(controller->pendingQuestions().empty());
    EXPECT_TRUE(controller->transcript().questionCallIds().isEmpty());
    EXPECT_TRUE(controller->models().isEmpty());
    EXPECT_EQ(server->stops, stopsBefore + 1);
    EXPECT_FALSE(controller->isServeRunning());
    EXPECT_EQ(client->endpoint(), std::nullopt);
    EXPECT_FALSE(events->connected());
    // What the user has connected and chosen outlives the project.
    EXPECT_EQ(controller->providers(), QStringList { QStringLiteral("opencode") });
    EXPECT_EQ(controller->defaultModel(), chosen);

    // Events of the closed connection no longer reach the transcript.
    send(R"({"type":"message.updated","properties":{"info":{"id":"late","role":"assistant"}}})");
    EXPECT_TRUE(controller->transcript().messages().empty());
    EXPECT_EQ(controller->state(), State::idle);
}

TEST_F(AgentControllerTest, AStopWhileTheServerStartsLeavesTheLateAnswerUnused)
{
    // Holds the server's answer, so the start stays suspended in the middle and the stop below
    // arrives before it can go on.
    server->starts.hold = true;
    start();
    ASSERT_EQ(controller->state(), State::starting);
    ASSERT_EQ(server->starts.waiting(), 1);

    finish(controller->stop());
    EXPECT_EQ(controller->state(), State::idle);

    // The server answers after all: the old start must not attach, connect or become ready.
    server->starts.releaseOne();
    settleEvents(10);
    EXPECT_EQ(controller->state(), State::idle);
    EXPECT_EQ(client->endpoint(), std::nullopt);
    EXPECT_TRUE(events->connects.isEmpty());
    EXPECT_EQ(controller->claimedProject(), std::nullopt);
}

TEST_F(AgentControllerTest, ATeardownOvertakenByANewStartLeavesItAlone)
{
    start();
    // Holds every server stop from here on, which lets the test choose the order in which the
    // teardown and the next start continue.
    server->stopping.hold = true;
    session.closeProject();
    controller->onSessionOrProcessChanged();
    ASSERT_EQ(server->stopping.waiting(), 1);

    // The project opens again while the old server is still being stopped.
    const QString folder = open(QStringLiteral("app"));
    controller->onSessionOrProcessChanged();
    // The new start also stops the server before it launches one, so it queues behind the closing
    // teardown. That makes two waiting: first the teardown, then the start.
    ASSERT_EQ(server->stopping.waiting(), 2);
    // Later stops pass straight through, but the two already waiting still have to be released one
    // by one.
    server->stopping.hold = false;

    // The closing teardown ends first: the new start owns the agent now.
    server->stopping.releaseOne();
    settleEvents(10);
    // Had the overtaken teardown carried on with its cleanup, the state would be idle and the new
    // claim gone.
    EXPECT_EQ(controller->state(), State::starting);
    EXPECT_EQ(controller->claimedProject(), folder);

    server->stopping.releaseOne();
    settleEvents(10);
    EXPECT_EQ(controller->state(), State::ready);
    EXPECT_EQ(controller->claimedProject(), folder);
    EXPECT_TRUE(controller->isServeRunning());
    EXPECT_EQ(server->startedFolders.size(), 2);
}

TEST_F(AgentControllerTest, ALateProviderAnswerOfAnOldProjectIsDropped)
{
    // The start asks for the providers after launching the server, so holding this answer leaves
    // the first project's start suspended with its server already recorded.
    client->providerAnswers.hold = true;
    client->providers.connected = QStringList { QStringLiteral("first-provider") };
    start(QStringLiteral("first"));
    ASSERT_EQ(client->providerAnswers.waiting(), 1);

    // Another project opens while the first one's providers are still on their way.
    client->providers.connected = QStringList { QStringLiteral("opencode") };
    const QString second = open(QStringLiteral("second"));
    controller->onSessionOrProcessChanged();
    settleEvents(10);
    ASSERT_EQ(client->providerAnswers.waiting(), 2);

    client->providerAnswers.releaseOne();
    settleEvents(10);
    EXPECT_EQ(controller->state(), State::starting);
    // The first project's answer has arrived by now. An empty list and no default model request
    // show that it was neither stored nor acted on, although the controller is in the middle of
    // another start.
    EXPECT_TRUE(controller->providers().isEmpty());
    EXPECT_TRUE(client->defaultModelRequests.isEmpty());

    client->providerAnswers.releaseOne();
    settleEvents(10);
    EXPECT_EQ(controller->state(), State::ready);
    EXPECT_EQ(controller->claimedProject(), second);
    EXPECT_EQ(controller->providers(), QStringList { QStringLiteral("opencode") });
    EXPECT_EQ(server->startedFolders.size(), 2);
}

TEST_F(AgentControllerTest, EventsSentWithTheStreamsHeadAreNotLost)
{
    // The server answers the stream's request with its head and its first events in one write.
    LoopbackServer agent;
    // Each event is a data line ended by a blank line, and both travel in a single chunk. The
    // chunk's length is written in hexadecimal, as chunked encoding requires, so 26 bytes would be
    // "1a". No zero-length chunk follows, which keeps the response open after the two events.
    agent.route("/event", [](QTcpSocket* socket, const QByteArray&) {
        const QByteArray first
            = R"(data: {"type":"message.updated","properties":{"info":{"id":"u1","role":"user"}}})"
              "\n\n"
              R"(data: {"type":"message.part.delta","properties":{"messageID":"a1","partID":"t1","delta":"Hi"}})"
              "\n\n";
        socket->write(
            "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n"
            + QByteArray::number(first.size(), 16) + "\r\n" + first + "\r\n");
        socket->flush();
    });
    // The fake server hands out this address as its endpoint, which leads the real stream class to
    // the loopback server.
    server->address = QUrl(QString::fromLatin1(agent.url("")));
    makeController(std::make_shared<OpenCodeSse>());

    start();
    // Real sockets are involved, so the settling inside start() may not be enough and the state is
    // polled.
    ASSERT_TRUE(waitUntil([&] { return controller->state() == State::ready; }))
        << toString(controller->state()).toStdString();
    waitUntil([&] { return controller->transcript().messages().size() == 2; });
    // Only u1 was announced by a message event. The assistant message a1 and its part t1 must come
    // into being from the delta alone.
    EXPECT_EQ(controller->transcript().describe(),
        QStringList(
            { QStringLiteral("user u1"), QStringLiteral("assistant a1"), QStringLiteral("  text t1: \"Hi\""),
                QStringLiteral("pending permissions: none"), QStringLiteral("pending questions: none") }));
    // The loopback server is local to this test while the controller lives on in the fixture, so
    // the connection is closed before the server goes away.
    finish(controller->stop());
}

TEST_F(AgentControllerTest, ReconnectsADroppedStreamWithGrowingWaits)
{
    start();
    ASSERT_EQ(events->connects.size(), 1);

    events->drop();
    EXPECT_EQ(controller->state(), State::error);
    // One millisecond short of the first wait of 1 s: nothing may happen yet, and the next
    // millisecond must bring the second connect.
    clock.advance(999ms);
    EXPECT_EQ(events->connects.size(), 1);
    clock.advance(1ms);
    settleEvents(10);
    EXPECT_EQ(events->connects.size(), 2);
    EXPECT_EQ(controller->state(), State::ready);

    // The stream is followed again, and a second drop is noticed too.
    send(R"({"type":"message.updated","properties":{"info":{"id":"a1","role":"assistant"}}})");
    EXPECT_EQ(controller->state(), State::busy);
    // Two connects have been made so far. The third, fourth and fifth fail and the sixth succeeds,
    // so the attempts fall 1, 2, 4 and 8 s apart. Beginning at 1 s again also shows that the
    // successful reconnect reset the wait.
    events->failingConnects = 3;
    events->drop();
    EXPECT_EQ(controller->state(), State::error);
    // Attempts at 1 s, then 2 s, 4 s and 8 s after the one before.
    const std::pair<std::chrono::milliseconds, int> attempts[]
        = { { 1000ms, 3 }, { 2000ms, 4 }, { 4000ms, 5 }, { 8000ms, 6 } };
    // Each wait is checked from both sides, 1 ms early and exactly on time, so an attempt that
    // comes too soon fails as surely as one that comes too late.
    for (const auto& [wait, connects] : attempts) {
        clock.advance(wait - 1ms);
        settleEvents(10);
        EXPECT_EQ(events->connects.size(), connects - 1);
        clock.advance(1ms);
        settleEvents(10);
        EXPECT_EQ(events->connects.size(), connects);
    }
    EXPECT_EQ(controller->state(), State::ready);
    // The server was running all along, so only the stream is opened again.
    EXPECT_EQ(server->startedFolders.size(), 1);
}

TEST_F(AgentControllerTest, AStreamDroppedWhileStartingIsNotReadyUntilReconnected)
{
    // The real server ends the stream when the start sets its default model: the start must not
    // end in ready over a dead stream.
    client->providerAnswers.hold = true;
    start();
    ASSERT_EQ(client->providerAnswers.waiting(), 1);
    // Makes the first reconnect fail too, so the state has to stay in error after the start itself
    // has run to its end.
    events->failingConnects = 1;
    events->drop();
    client->providerAnswers.releaseOne();
    settleEvents(10);
    // The start has now received its last held answer and finished. It must leave the error from
    // the drop in place, and the reconnect already scheduled must survive it.
    EXPECT_EQ(controller->state(), State::error);
    EXPECT_FALSE(events->connected());

    clock.advance(1000ms);
    settleEvents(10);
    EXPECT_EQ(controller->state(), State::error) << "the first reconnect failed";
    clock.advance(2000ms);
    settleEvents(10);
    EXPECT_TRUE(events->connected());
    EXPECT_EQ(controller->state(), State::ready);
}

TEST_F(AgentControllerTest, ReconnectWaitsAreBoundedAndEndWithTheProject)
{
    start();
    // More failures than the test makes attempts, so the stream never comes back and the wait
    // keeps growing to its limit.
    events->failingConnects = 100;
    events->drop();
    std::chrono::milliseconds total { 0 };
    // Adds 1, 2, 4, 8 and 16 s, 31 s in all, the waits below the limit. Doubling once more would
    // give 32 s, so an attempt within the next 30 s shows the cap at work.
    for (std::chrono::milliseconds wait = 1000ms; wait < 30000ms; wait *= 2)
        total += wait;
    clock.advance(total);
    settleEvents(10);
    const int before = int(events->connects.size());
    clock.advance(30000ms);
    settleEvents(10);
    EXPECT_EQ(events->connects.size(), before + 1) << "the wait stops growing at 30 s";
    EXPECT_EQ(controller->state(), State::error);

    finish(controller->stop());
    const int afterStop = int(events->connects.size());
    // Four times the longest wait: a reconnect still pending after the stop would show up as
    // another connect.
    clock.advance(120000ms);
    settleEvents(10);
    EXPECT_EQ(events->connects.size(), afterStop);
    EXPECT_EQ(controller->state(), State::idle);
}

TEST_F(AgentControllerTest, AServerThatIsGoneIsStartedAgain)
{
    start();
    // The server goes first, so when the reconnect falls due after 1 s the controller finds it no
    // longer running and has to launch it again instead of only opening the stream.
    server->exit();
    events->drop();
    clock.advance(1000ms);
    settleEvents(10);
    EXPECT_EQ(server->startedFolders.size(), 2);
    EXPECT_EQ(controller->state(), State::ready);
    EXPECT_TRUE(controller->isServeRunning());
}

TEST_F(AgentControllerTest, ModelsOfConnectedProvidersAndTheDefaultModel)
{
    // The anthropic record shares the preferred model id but its provider is not connected, so
    // three of the four records remain, in their given order. The opencode model is chosen
    // although deepseek comes earlier in both lists.
    client->providers.connected = QStringList { QStringLiteral("deepseek"), QStringLiteral("opencode") };
    client->modelRecords = { record("anthropic", "deepseek-v4-flash-free", "Anthropic / X"),
        record("opencode", "big-pickle", "OpenCode / Big Pickle"),
        record("deepseek", "deepseek-v4-flash-free", "DeepSeek / V4 Flash Free"),
        record("opencode", "deepseek-v4-flash-free", "OpenCode / DeepSeek V4 Flash Free") };
    start();
    ASSERT_EQ(controller->models().size(), 3) << "only connected providers' models are offered";
    EXPECT_EQ(controller->models().first().value(), QStringLiteral("opencode/big-pickle"));
    EXPECT_EQ(controller->defaultModel(), QStringLiteral("opencode/deepseek-v4-flash-free"));
    EXPECT_EQ(preferences->getString(AgentController::kDefaultModelKey),
        QStringLiteral("opencode/deepseek-v4-flash-free"));
    EXPECT_EQ(
        client->defaultModelRequests, QStringList { QStringLiteral("opencode|deepseek-v4-flash-free") });

    // A default among the models stays on the next start; one that is not is replaced.
    finish(controller->stop());
    controller->onSessionOrProcessChanged();
    settleEvents(10);
    EXPECT_EQ(controller->models().size(), 3);
    // The stored default was still on offer, so the second start sent no request of its own.
    EXPECT_EQ(client->defaultModelRequests.size(), 1);
    // Accepted and sent to the running server although no connected provider offers it; the check
    // against the offered models comes with the next start. That gives the three requests compared
    // below.
    finish(controller->setDefaultModel(QStringLiteral("gone/model")));
    finish(controller->stop());
    controller->onSessionOrProcessChanged();
    settleEvents(10);
    EXPECT_EQ(controller->defaultModel(), QStringLiteral("opencode/deepseek-v4-flash-free"));
    EXPECT_EQ(client->defaultModelRequests,
        (QStringList { "opencode|deepseek-v4-flash-free", "gone|model", "opencode|deepseek-v4-flash-free" }));
}

TEST_F(AgentControllerTest, PreferredDefaultModel)
{
    // Options take provider, model, label in that order, unlike the records built by record().
    const auto option = [](const char* provider, const char* model, const char* label) {
        return AgentModelOption { QString::fromUtf8(provider), QString::fromUtf8(model),
            QString::fromUtf8(label) };
    };
    struct Row {
        const char* name;
        QList<AgentModelOption> options;
        std::optional<QString> chosen;
    };
    // The rows run from the strongest rule to the weakest: the preferred model id from opencode,
    // then from deepseek, then from any provider, then a match on the label. A result of nullopt
    // means that no rule matched, even when models are on offer.
    const std::vector<Row> rows = {
        { "none offered", {}, std::nullopt },
        { "opencode before deepseek",
            { option("deepseek", "deepseek-v4-flash-free", "D"),
                option("opencode", "deepseek-v4-flash-free", "O") },
            QStringLiteral("opencode/deepseek-v4-flash-free") },
        { "deepseek's own", { option("x", "m", "X"), option("deepseek", "deepseek-v4-flash-free", "D") },
            QStringLiteral("deepseek/deepseek-v4-flash-free") },
        { "any provider with the model id",
            { option("x", "m", "X"), option("router", "deepseek-v4-flash-free", "R") },
            QStringLiteral("router/deepseek-v4-flash-free") },
        { "by label, in any letter case",
            { option("x", "m", "X / M"), option("router", "ds-free", "Router / DEEPSEEK V4 FLASH FREE") },
            QStringLiteral("router/ds-free") },
        { "nothing preferred", { option("x", "m", "X / M") }, std::nullopt },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<AgentModelOption> chosen = pickPreferredDefaultModel(row.options);
        // Compares the "provider/model" text of the choice, so a missing choice and a wrong one
        // both show up readably.
        EXPECT_EQ(chosen ? std::optional<QString>(chosen->value()) : std::nullopt, row.chosen);
    }
}

// The answers the pinned real server gives in a fresh home: one connected provider whose models
// include none of the preferred ones, so the first model in the answer's order is chosen.
TEST_F(AgentControllerTest, DefaultModelFromTheRealServersAnswers)
{
    const std::optional<Json> providerAnswer
        = parseJson(readFile(fixturePath(QStringLiteral("agent/provider.json"))));
    const std::optional<Json> modelAnswer
        = parseJson(readFile(fixturePath(QStringLiteral("agent/config_providers.json"))));
    ASSERT_TRUE(providerAnswer && modelAnswer);
    client->providers = parseProviderList(*providerAnswer);
    client->modelRecords = parseModelRecords(*modelAnswer);
    ASSERT_EQ(client->modelRecords.size(), 9);

    start();
    EXPECT_EQ(controller->providers(), QStringList { QStringLiteral("opencode") });
    // All nine records belong to the one connected provider, so the filter removes none and the
    // first record stays first.
    ASSERT_EQ(controller->models().size(), 9);
    EXPECT_EQ(controller->models().first().label, QStringLiteral("OpenCode / GLM-5.3-Flash Free"));
    EXPECT_EQ(controller->defaultModel(), QStringLiteral("opencode/glm-5.3-flash-free"));
    EXPECT_EQ(client->defaultModelRequests, QStringList { QStringLiteral("opencode|glm-5.3-flash-free") });
}

TEST_F(AgentControllerTest, ProvidersFallBackToTheCredentialsFile)
{
    // This is the path given to the credentials store in makeController(). The controller already
    // exists when the file is written, so the store has to read it during the start and not when
    // it is built.
    dir.write(QStringLiteral("home/.local/share/opencode/auth.json"),
        R"({"zeta":{"type":"api","key":"secret"},"Alpha":{},"beta":{}})");
    client->failProviders = true;
    start();
    EXPECT_EQ(controller->state(), State::ready);
    // The file names zeta first; the list comes out in order of name.
    EXPECT_EQ(controller->providers(), (QStringList { "Alpha", "beta", "zeta" }));
    EXPECT_TRUE(controller->models().isEmpty()) << "none of the models' providers is connected";

    client->failProviders = false;
    // Providers answer again but the model list does not. Neither failure may keep the agent from
    // becoming ready; it only has fewer models to offer.
    client->failModels = true;
    finish(controller->stop());
    controller->onSessionOrProcessChanged();
    settleEvents(10);
    EXPECT_EQ(controller->state(), State::ready);
    EXPECT_TRUE(controller->models().isEmpty());
}

TEST_F(AgentControllerTest, SettingTheDefaultModel)
{
    // Without a server the choice is only remembered.
    finish(controller->setDefaultModel(QStringLiteral("opencode/big-pickle")));
    EXPECT_EQ(
        preferences->getString(AgentController::kDefaultModelKey), QStringLiteral("opencode/big-pickle"));
    EXPECT_TRUE(client->defaultModelRequests.isEmpty());

    start();
    // Drops whatever the start itself may have requested, so that only the next call is compared.
    client->defaultModelRequests.clear();
    finish(controller->setDefaultModel(QStringLiteral("router/vendor/model-x")));
    // Only the first slash separates provider from model, so a model id may contain slashes of its
    // own: "router/vendor/model-x" becomes "router" and "vendor/model-x".
    EXPECT_EQ(client->defaultModelRequests, QStringList { QStringLiteral("router|vendor/model-x") });

    // A request the server refuses leaves the choice in place.
    client->failSetDefault = true;
    finish(controller->setDefaultModel(QStringLiteral("opencode/beam-free")));
    EXPECT_EQ(controller->defaultModel(), QStringLiteral("opencode/beam-free"));
    EXPECT_EQ(
        preferences->getString(AgentController::kDefaultModelKey), QStringLiteral("opencode/beam-free"));

    client->defaultModelRequests.clear();
    // A null string clears the choice: the stored key is removed rather than set to an empty
    // value, and the server is not asked, as there is no model to name.
    finish(controller->setDefaultModel(QString()));
    EXPECT_EQ(controller->defaultModel(), std::nullopt);
    EXPECT_EQ(preferences->getString(AgentController::kDefaultModelKey), std::nullopt);
    EXPECT_TRUE(client->defaultModelRequests.isEmpty());
}

TEST_F(AgentControllerTest, DisposeTearsDownAndFallsSilent)
{
    start();
    controller->dispose();
    settleEvents(10);
    EXPECT_FALSE(controller->isServeRunning());
    EXPECT_TRUE(events->disposed);
    EXPECT_TRUE(client->closed);
    // Taken after settling, so that changes signalled by the teardown itself are not counted. From
    // here an event, a model choice and a change of project must all pass without a signal.
    const int changesAfterDispose = changes;
    send(R"({"type":"message.updated","properties":{"info":{"id":"a1","role":"assistant"}}})");
    finish(controller->setDefaultModel(QStringLiteral("a/b")));
    controller->onSessionOrProcessChanged();
    settleEvents(10);
    EXPECT_EQ(changes, changesAfterDispose);
    EXPECT_EQ(server->startedFolders.size(), 1);
}

TEST_F(AgentControllerTest, SettingsOpener)
{
    // No opener is set yet, and the call must simply do nothing.
    controller->openSettings();
    int opened = 0;
    // The opener removes itself while it is running, so the controller must not depend on its
    // stored function still being there when the call returns. The second openSettings() below
    // then finds none, and the count stays at one.
    controller->setSettingsOpener([&] {
        ++opened;
        controller->setSettingsOpener({});
    });
    controller->openSettings();
    controller->openSettings();
    EXPECT_EQ(opened, 1);
    controller->settingsWillOpen();
    finish(controller->settingsDidClose());
}

} // namespace
