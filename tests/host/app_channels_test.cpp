// The application library's side of the notifications and lifecycle channels.

#include "app/platform/app_channels.h"
#include "app/platform/corvane_notifications.h"
#include "app/platform/window_close.h"
#include "app/util/debug_log.h"
#include "tests/embedder/call_and_wait.h"
#include "tests/support/test_support.h"

#include "embedder/engine.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

#include <gtest/gtest.h>

using namespace corvane;
using embedder::MethodResult;
using embedder::Value;
using embedder::ValueMap;

namespace {

// A host half on a link: records notification calls and answers them as scripted.
struct FakeHost {
    // Declared before the channels because each is built on link.host(). Members are destroyed in
    // reverse order, so the link also outlives them.
    embedder::MessengerLink link;
    embedder::MethodChannel notifications { link.host(), appChannelName("/notifications") };
    embedder::MethodChannel lifecycle { link.host(), appChannelName("/lifecycle") };
    embedder::MethodChannel system { link.host(), QStringLiteral("embedder/system") };
    std::vector<embedder::MethodCall> shown;
    // Read at the moment each call arrives, so a test can change it between two calls on the same
    // host.
    MethodResult answer = MethodResult::success(Value());
    int exits = 0;

    FakeHost()
    {
        embedder::AppBinding::install(&link.app(), nullptr);
        // This handler and the one for exits capture the object's address, so a FakeHost has to
        // stay where it was built and must not be copied or moved.
        notifications.setMethodCallHandler(
            [this](const embedder::MethodCall& call, const embedder::MethodReply& reply) {
                shown.push_back(call);
                reply.send(answer);
            });
        system.setMethodCallHandler([this](const embedder::MethodCall&, const embedder::MethodReply& reply) {
            ++exits;
            reply.success();
        });
        installWindowCloseHandler();
    }
    ~FakeHost()
    {
        // The binding, the exit handler and the close hook are set through free functions and
        // would outlast this object. Tests hand over lambdas that hold references to their own
        // locals, so each is replaced with an empty one before the next test builds its host.
        embedder::AppBinding::install(nullptr, nullptr);
        embedder::setExitRequestHandler({});
        setWindowCloseHook({});
    }

    MethodResult callLifecycle(const QString& method, const Value& arguments = {})
    {
        // Returns only once the reply is in, so this suits one request at a time. A test that
        // needs two requests open together calls invokeMethod on the channel itself.
        return test::callAndWait(lifecycle, method, arguments);
    }
};

// Runs a task that may fail; waitFor alone would never return from a failure.
QCoro::Task<QString> failureOf(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        // The failure becomes an ordinary result: its text, or an empty string when the task ends
        // normally. Callers compare with QString() to say that nothing was thrown.
        co_return QString::fromUtf8(e.what());
    }
    co_return QString();
}

// Suspends the caller until the event loop has run the zero-length timer. Code that awaits this is
// therefore still unfinished when control first returns to whoever started it.
QCoro::Task<> aWhile()
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0);
    co_await timer;
}

} // namespace

TEST(CorvaneNotifications, ShowSendsTitleBodyAndForceInOrder)
{
    FakeHost host;
    QCoro::waitFor(CorvaneNotifications::show(QStringLiteral("Could not open the project in Zed."), true));
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(host.shown[0].method, QStringLiteral("show"));
    // The whole argument map is compared, so an extra or missing key fails too. The title is
    // expected although the caller passes only a body and the force flag.
    EXPECT_EQ(host.shown[0].arguments,
        Value(ValueMap { { "title", "App Corvane" }, { "body", "Could not open the project in Zed." },
            { "force", true } }));
}

TEST(CorvaneNotifications, AgentSummariesAreTrimmedOrReplaced)
{
    struct Row {
        std::optional<QString> summary;
        QString body;
    };
    // The first row loses its two leading spaces and the line break. No summary, a null string and
    // one made only of whitespace all end in the same stock sentence.
    const Row rows[] = {
        { QStringLiteral("  Added the login screen.\n"), QStringLiteral("Added the login screen.") },
        { std::nullopt, QStringLiteral("Agent finished working.") },
        { QString(), QStringLiteral("Agent finished working.") },
        { QStringLiteral(" \t\n "), QStringLiteral("Agent finished working.") },
    };
    for (const Row& row : rows) {
        // A new host for each row starts with an empty record, so the count of one below belongs
        // to this row alone.
        FakeHost host;
        QCoro::waitFor(CorvaneNotifications::agentTaskCompleted(row.summary));
        ASSERT_EQ(host.shown.size(), 1u);
        EXPECT_EQ(host.shown[0].arguments[u"body"], Value(row.body));
        EXPECT_EQ(host.shown[0].arguments[u"force"], Value(false));
    }
}

TEST(CorvaneNotifications, PlatformErrorsAreSwallowedOtherFailuresReachTheCaller)
{
    FakeHost host;
    DebugLogCapture log;
    // The host answers with an error each time, yet the task must end without throwing, which
    // failureOf reports as an empty string.
    for (const char* code : { "auth_failed", "post_failed" }) {
        host.answer = MethodResult::error(QString::fromLatin1(code), QStringLiteral("No server."));
        EXPECT_EQ(QCoro::waitFor(failureOf(CorvaneNotifications::show(QStringLiteral("b")))), QString());
    }
    // With no handler left, the call is answered as not implemented instead of with an error. That
    // one is thrown on to the caller, with the method and channel named in its text.
    host.notifications.clearMethodCallHandler();
    EXPECT_EQ(QCoro::waitFor(failureOf(CorvaneNotifications::show(QStringLiteral("b")))),
        QStringLiteral(
            "No implementation found for method show on channel com.appcorvane.AppCorvane/notifications"));
}

TEST(WindowClose, TwoQuickExitRequestsGiveOneExit)
{
    FakeHost host;
    DebugLogCapture log;
    int requests = 0;
    // Takes the place of any exit handler set while the host was built, so the test can count how
    // often it is asked and hold its answer back.
    embedder::setExitRequestHandler([&]() -> QCoro::Task<embedder::ExitResponse> {
        ++requests;
        // Two turns of the event loop keep the first request undecided while the second one comes
        // in. An immediate answer could finish the first exit before there was anything to overlap
        // with.
        co_await aWhile();
        co_await aWhile();
        co_return embedder::ExitResponse::exit;
    });
    std::vector<MethodResult> results;
    // Both requests are sent without waiting in between. Results are stored in the order the
    // replies arrive, not the order of sending.
    for (int i = 0; i < 2; ++i)
        host.lifecycle.invokeMethod(
            QStringLiteral("requestExit"), {}, [&](MethodResult r) { results.push_back(r); });
    ASSERT_TRUE(test::waitUntil([&] { return results.size() == 2; }));
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(host.exits, 1);
    EXPECT_EQ(results[0], MethodResult::success(Value()))
        << "the second is answered at once, before the first";
    EXPECT_EQ(results[1], MethodResult::success(Value()));
    EXPECT_FALSE(windowCloseExitInProgress());
    EXPECT_EQ(log.lines().count(QStringLiteral("Window closed: running the exit teardown.")), 1);
}

TEST(WindowClose, AFailedExitIsAnErrorAndALaterRequestTriesAgain)
{
    FakeHost host;
    DebugLogCapture log;
    // Nobody answers the exit call now, so the teardown cannot complete and the request has to
    // come back as an error.
    host.system.clearMethodCallHandler();
    const MethodResult failed = host.callLifecycle(QStringLiteral("requestExit"));
    ASSERT_TRUE(failed.isError());
    EXPECT_EQ(failed.error().code, QStringLiteral("error"));
    // The mark must be down again after a failure. If it stayed up, the next request would look
    // like a repeat of one still running and would cause no exit.
    EXPECT_FALSE(windowCloseExitInProgress());

    // Counts into the same field as the handler it replaces, so the single exit expected below
    // comes from the second request alone.
    host.system.setMethodCallHandler([&](const embedder::MethodCall&, const embedder::MethodReply& reply) {
        ++host.exits;
        reply.success();
    });
    EXPECT_EQ(host.callLifecycle(QStringLiteral("requestExit")), MethodResult::success(Value()));
    EXPECT_EQ(host.exits, 1);
}

TEST(WindowClose, EndSessionAwaitsTheHookWhenSet)
{
    FakeHost host;
    DebugLogCapture log;
    EXPECT_EQ(host.callLifecycle(QStringLiteral("endSession")), MethodResult::success(Value()));
    EXPECT_TRUE(log.contains(QStringLiteral("Windows is ending the session: running the exit teardown.")));
    // A host that says what ended the session is logged in its own words.
    EXPECT_EQ(host.callLifecycle(
                  QStringLiteral("endSession"), Value(ValueMap { { "reason", "Received SIGTERM" } })),
        MethodResult::success(Value()));
    // The given reason takes the place of the opening words about Windows. Only the last line is
    // compared because the capture still holds the one from the first call.
    EXPECT_EQ(log.lines().last(), QStringLiteral("Received SIGTERM: running the exit teardown."));

    bool finished = false;
    // The hook gives up control once before setting the flag, so a reply sent without awaiting it
    // would arrive while the flag is still false.
    setWindowCloseHook([&]() -> QCoro::Task<> {
        co_await aWhile();
        finished = true;
    });
    EXPECT_EQ(host.callLifecycle(QStringLiteral("endSession")), MethodResult::success(Value()));
    EXPECT_TRUE(finished) << "answered only once the hook has finished";
    // None of the three endSession calls asks the host to exit; they only run the teardown and
    // reply.
    EXPECT_EQ(host.exits, 0);
}

TEST(WindowClose, OtherMethodsAreNotImplementedAndChangeNothing)
{
    FakeHost host;
    // An unknown method has to be told apart from a failed one: the reply is "not implemented",
    // not an error, and no exit is begun.
    EXPECT_EQ(host.callLifecycle(QStringLiteral("minimize")), MethodResult::notImplemented());
    EXPECT_FALSE(windowCloseExitInProgress());
    EXPECT_EQ(host.exits, 0);
}
