/*
 * Checks that ending a session quits the browser first, then runs the server, agent and cloud
 * stops together, and neither hangs nor gives up when one of them does. A test takes a set of
 * stops from ScriptedStops, starts teardownSession() as a task and lets events settle. It then
 * completes single stops or moves the test clock, and reads the order of starts and the log. Time
 * in the teardown comes from that clock, so a limit passes only when a test advances it. The later
 * tests swap in a real process tree and the preview's own browser engine.
 */
#include "app/uninstall/session_teardown.h"

#include "app/process/process_killer.h"
#include "app/util/clock.h"
#include "app/util/completer.h"
#include "app/util/debug_log.h"
#include "embedder/engine.h"
#include "packages/brisquel/lib/webview.h"
#include "tests/runtime/process_tree_support.h"
#include "tests/support/tasks.h"
#include "tests/support/test_support.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;

namespace {

// Stops that record when they start and end as the test decides.
struct ScriptedStops {
    // Names in the order in which the stops began, which is how the tests tell "one after the
    // other" from "together".
    QStringList started;
    // One per stop. Copies share their state, so completing the member here ends the wait inside
    // an operation that holds a copy.
    Completer<> browser, server, agent, cloud;

    StopOperation operation(const QString& name, Completer<> finish)
    {
        return [this, name, finish]() -> QCoro::Task<> {
            started << name;
            // The captures live in the lambda object, not in the coroutine's frame. This copy
            // keeps the completer in the frame while the wait is suspended, even if the lambda is
            // gone by then.
            const Completer<> awaited = finish;
            co_await awaited;
        };
    }

    // The operations point back to this object, so it has to outlive the returned stops and a
    // teardown that uses them.
    SessionStops stops(bool browserReady)
    {
        SessionStops result;
        result.browserReady = [browserReady] { return browserReady; };
        result.quitBrowser = operation(QStringLiteral("browser"), browser);
        result.stopServer = operation(QStringLiteral("server"), server);
        result.stopAgent = operation(QStringLiteral("agent"), agent);
        result.stopCloudPublish = operation(QStringLiteral("cloud"), cloud);
        return result;
    }
};

class teardown_session : public ProcessTreeTest {
protected:
    // Declared before scopedClock, which is built from it. Members are destroyed in reverse, so
    // the scope ends while the clock still exists.
    TestClock clock;
    ScopedClock scopedClock { clock };
    DebugLogCapture log;
    ScriptedStops scripted;
};

} // namespace

TEST_F(teardown_session, HangingStopEndsTheTeardownAtItsLimitWhileAFailureIsOnlyLogged)
{
    struct Case {
        std::chrono::milliseconds limit;
        const char* line;
    };
    // Two limits give two log lines, which shows that the time in the message follows the limit
    // passed in.
    for (const Case& c : { Case { kExitTeardownLimit, "teardownSession: timed out after 6s" },
             Case { kTeardownLimit, "teardownSession: timed out after 15s" } }) {
        SCOPED_TRACE(c.line);
        // A capture for each case, so a line logged in the first round can't satisfy a check in
        // the second.
        DebugLogCapture lines;
        ScriptedStops stops;
        SessionStops session = stops.stops(false);
        session.stopCloudPublish = []() -> QCoro::Task<> {
            throw std::runtime_error("the terminal is gone");
            // Never reached, but it makes the lambda a coroutine, so the exception is kept in the
            // task and comes out where the task is awaited, not at the call.
            co_return;
        };
        auto teardown = startTask(teardownSession(session, c.limit));
        settleEvents(5);
        // No browser: all three stops start at once, in their order.
        EXPECT_EQ(stops.started, (QStringList { "server", "agent" }));
        // The agent has now ended and the cloud stop has failed, so only the server holds the
        // teardown open.
        stops.agent.complete();
        // One millisecond short of the limit, for example 5.999 s of 6 s, the teardown must still
        // be waiting. The next millisecond ends it.
        clock.advance(c.limit - 1ms);
        settleEvents(5);
        EXPECT_FALSE(teardown->finished);
        clock.advance(1ms);
        ASSERT_TRUE(waitUntil([&] { return teardown->finished; }));
        EXPECT_TRUE(lines.contains(
            QStringLiteral("teardownSession: cloud publish stop failed: the terminal is gone")));
        EXPECT_TRUE(lines.contains(QString::fromLatin1(c.line)));
        EXPECT_FALSE(lines.contains(QStringLiteral("agent stop failed")));
        // The hanging stop goes on in the background and may still end.
        stops.server.complete();
        settleEvents(5);
    }
}

TEST_F(teardown_session, BrowserQuitsFirstAndAloneThenTheStopsRunTogether)
{
    auto teardown = startTask(teardownSession(scripted.stops(true), kExitTeardownLimit));
    settleEvents(5);
    EXPECT_EQ(scripted.started, (QStringList { "browser" }));
    scripted.browser.complete();
    settleEvents(5);
    EXPECT_EQ(scripted.started, (QStringList { "browser", "server", "agent", "cloud" }));
    // Ending two of the three stops isn't enough; the teardown waits for the last one as well.
    EXPECT_FALSE(teardown->finished);
    scripted.server.complete();
    scripted.cloud.complete();
    settleEvents(5);
    EXPECT_FALSE(teardown->finished);
    scripted.agent.complete();
    ASSERT_TRUE(waitUntil([&] { return teardown->finished; }));
    EXPECT_FALSE(log.contains(QStringLiteral("timed out")));
    EXPECT_EQ(clock.pendingCount(), 0) << "the limit's timer outlived the teardown";
}

TEST_F(teardown_session, ABrowserThatNeverAnswersStillLetsTheStopsRunAndTheTeardownEnd)
{
    auto teardown = startTask(teardownSession(scripted.stops(true), kExitTeardownLimit));
    settleEvents(5);
    // The browser uses up the whole limit, and the other stops must still start after that. Their
    // wait is timed on its own, as the missing timeout line at the end shows.
    clock.advance(kExitTeardownLimit);
    settleEvents(5);
    EXPECT_TRUE(log.contains(QStringLiteral("teardownSession: CEF quit timed out after 6s")));
    EXPECT_EQ(scripted.started, (QStringList { "browser", "server", "agent", "cloud" }));
    scripted.server.complete();
    scripted.agent.complete();
    scripted.cloud.complete();
    ASSERT_TRUE(waitUntil([&] { return teardown->finished; }));
    EXPECT_FALSE(log.contains(QStringLiteral("teardownSession: timed out")));
}

TEST_F(teardown_session, AFailingBrowserQuitIsLoggedAndAnEngineNotStartedIsNotAsked)
{
    // The three stops are completed in advance, so finish() can run the teardown to its end
    // without the clock being moved.
    SessionStops stops = scripted.stops(false);
    scripted.server.complete();
    scripted.agent.complete();
    scripted.cloud.complete();
    finish(teardownSession(stops, kTeardownLimit));
    EXPECT_FALSE(scripted.started.contains(QStringLiteral("browser")));

    // The same stops run a second time, now with a browser that fails at once. The completers stay
    // completed, so this run doesn't wait either.
    stops.browserReady = [] { return true; };
    stops.quitBrowser = []() -> QCoro::Task<> {
        throw std::runtime_error("channel closed");
        co_return;
    };
    finish(teardownSession(stops, kTeardownLimit));
    EXPECT_TRUE(log.contains(QStringLiteral("teardownSession: CEF quit failed: channel closed")));
}

TEST_F(teardown_session, ARealProcessTreeIsGoneAfterATeardownWhoseAgentStopHangs)
{
    TempDir dir;
    // The shell starts a sleep in the background, writes down its process id and waits for it.
    // That makes a tree of two, where killing the leader alone would leave the sleep running.
    const qint64 leader = spawn(QStringLiteral("sleep 1000 & echo $! > '%1/child'; wait").arg(dir.path()));
    ASSERT_GT(leader, 0);
    const std::optional<qint64> child = waitForPidFile(dir.file(QStringLiteral("child")));
    ASSERT_TRUE(child);
    spawned << *child;

    SessionStops stops = scripted.stops(false);
    // Replaces the scripted server stop with one that kills the real tree. The cloud stop is left
    // empty, which the teardown has to accept.
    stops.stopServer = [leader]() -> QCoro::Task<> { co_await ProcessKiller::instance().stopTree(leader); };
    stops.stopCloudPublish = {};
    auto teardown = startTask(teardownSession(stops, kExitTeardownLimit));
    // Time moves in the killer's grace steps until the limit; the agent stop never ends.
    for (int step = 0; step < 30 && !teardown->finished; ++step) {
        settleEvents(5);
        clock.advance(250ms);
    }
    ASSERT_TRUE(waitUntil([&] { return teardown->finished; }));
    EXPECT_TRUE(log.contains(QStringLiteral("teardownSession: timed out after 6s")));
    EXPECT_TRUE(waitUntil([&] { return reapIfEnded(leader); }));
    // The sleep was started by the shell, not by the test, so it is looked up by its id and not
    // reaped.
    EXPECT_TRUE(waitUntil([&] { return !isRunning(*child); }));
}

TEST_F(teardown_session, ThePreviewsBrowserEngineIsQuitFirstOnceItHasStarted)
{
    SessionStops stops = scripted.stops(false);
    // Replaces the scripted answer and the scripted quit with those of the real engine, so the
    // false passed above no longer counts.
    addPreviewBrowser(stops);
    // Not bound to a host: no engine, and the question does not make a bridge.
    ASSERT_EQ(embedder::AppBinding::messenger(), nullptr);
    EXPECT_FALSE(stops.browserReady());

    embedder::MessengerLink link;
    embedder::AppBinding::install(&link.app(), nullptr);
    embedder::MethodChannel native(link.host(), QStringLiteral("brisquel"));
    // The test plays the host's side. Each call gets a success reply, so initialize() can go
    // through, but only "quit" is recorded.
    native.setMethodCallHandler([this](const embedder::MethodCall& call, const embedder::MethodReply& reply) {
        if (call.method == QStringLiteral("quit"))
            scripted.started << QStringLiteral("quit");
        reply.success();
    });
    EXPECT_FALSE(stops.browserReady()) << "the engine has not started";
    auto started = startTask(brisquel::WebviewManager::instance().initialize());
    for (int step = 0; step < 10 && !started->finished; ++step) {
        settleEvents(5);
        clock.advance(100ms);
    }
    ASSERT_TRUE(started->finished);
    EXPECT_TRUE(stops.browserReady());

    scripted.server.complete();
    scripted.agent.complete();
    scripted.cloud.complete();
    auto teardown = startTask(teardownSession(stops, kExitTeardownLimit));
    ASSERT_TRUE(waitUntil([&] { return teardown->finished; }));
    EXPECT_EQ(scripted.started, (QStringList { "quit", "server", "agent", "cloud" }));
    // The binding is shared by the whole process and points into the local link, so it is cleared
    // before the link goes out of scope.
    embedder::AppBinding::install(nullptr, nullptr);
}
