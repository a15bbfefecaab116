/*
 * Drives the update controller over an in-process messenger link, with a scripted host, the host
 * updater itself or nobody answering at the far end. Creating a controller already asks for the
 * host's state, so a host that takes part must be listening, with its answer ready, before
 * create() runs. finish() pumps the event loop until a task ends and rethrows its failure, so a
 * plain finish() also shows that the controller kept an error to itself. Such errors are then
 * looked for in the captured log, while messages sent in the background get a few settleEvents()
 * rounds before the host's record is read.
 */
#include "app/update/update_controller.h"

#include "app/platform/app_channels.h"
#include "app/util/change_notifier.h"
#include "app/util/completer.h"
#include "app/util/debug_log.h"
#include "host/host_updater.h"
#include "tests/embedder/call_and_wait.h"
#include "tests/support/tasks.h"
#include "tests/support/test_support.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;
using embedder::Value;
using embedder::ValueMap;

namespace {

// A host side that answers from a script and records the busy flags it is told.
struct ScriptedHost {
    // Must stay declared above channel, whose initializer calls link.host(): members are built in
    // declaration order.
    embedder::MessengerLink link;
    embedder::MethodChannel channel { link.host(), appChannelName("/updates") };
    // Read when getState arrives, not when the handler is set, so a test can fill it in after
    // construction as long as it does so before creating the controller.
    Value state;
    QList<bool> busySent;

    ScriptedHost()
    {
        // The handler keeps `this`, so a ScriptedHost must stay where it was built.
        channel.setMethodCallHandler(
            [this](const embedder::MethodCall& call, const embedder::MethodReply& reply) {
                if (call.method == QStringLiteral("getState"))
                    reply.success(state);
                else if (call.method == QStringLiteral("setSessionBusy")) {
                    // An argument without a boolean value is recorded as false, so even a
                    // malformed message adds an entry and shows up in the comparison.
                    busySent << call.arguments[u"busy"].boolValue().value_or(false);
                    reply.success();
                } else if (call.method == QStringLiteral("setAutomaticallyChecks"))
                    reply.error(QStringLiteral("unavailable"));
                else
                    reply.notImplemented();
            });
    }
};

class update_bridge : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so text logged by one test cannot satisfy a
    // check in another.
    DebugLogCapture log;
};

} // namespace

TEST_F(update_bridge, StateIsReadLeniently)
{
    struct Case {
        const char* name;
        ValueMap reply;
        UpdateState expected;
    };
    // translocated is left at its default here, which the first case matches by sending false.
    UpdateState full;
    full.configured = true;
    full.currentVersion = QStringLiteral("1.2.0");
    full.currentBuild = QStringLiteral("45");
    full.automaticallyChecks = true;
    full.lastCheck = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    full.error = QStringLiteral("feed unreachable");
    // The second case gives three keys a value of the wrong type and expects plain defaults, not
    // an exception; the third shows that a version survives although configured is missing.
    const Case cases[] = {
        { "every key",
            { { "configured", true }, { "currentVersion", "1.2.0" }, { "currentBuild", "45" },
                { "automaticallyChecks", true }, { "translocated", false },
                { "lastCheck", 1'700'000'000'000LL }, { "error", "feed unreachable" } },
            full },
        { "wrong types count as absent",
            { { "configured", "yes" }, { "lastCheck", "yesterday" }, { "currentVersion", 12 } },
            UpdateState {} },
        { "missing configured is false", { { "currentVersion", "1.2.0" } },
            UpdateState { false, QStringLiteral("1.2.0"), {}, false, false, {}, {} } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UpdateState::fromMap(Value(c.reply)), c.expected);
    }
    // Equal states must hash alike; this reuses the first case, whose equality was checked in the
    // loop.
    EXPECT_EQ(qHash(UpdateState::fromMap(Value(cases[0].reply))), qHash(full));
    // The type is right here but the value cannot be used, and that throws, unlike a wrong type,
    // which counts as absent.
    EXPECT_THROW(
        UpdateState::fromMap(Value(ValueMap { { "lastCheck", std::numeric_limits<qint64>::max() } })),
        std::exception);
}

TEST_F(update_bridge, DerivedTextsFollowTheState)
{
    // One state is filled in step by step, so each expectation depends on the fields set above it.
    UpdateState state;
    EXPECT_EQ(state.versionLabel(), QStringLiteral("Unknown version"));
    EXPECT_EQ(state.unavailableReason(), QStringLiteral("unavailable in this build"));
    state.currentVersion = QStringLiteral("1.2.0");
    EXPECT_EQ(state.versionLabel(), QStringLiteral("Version 1.2.0"));
    state.currentBuild = QStringLiteral("45");
    EXPECT_EQ(state.versionLabel(), QStringLiteral("Version 1.2.0 (build 45)"));
    state.configured = true;
    // No reason at all means that updates are available.
    EXPECT_EQ(state.unavailableReason(), std::nullopt);
    // configured is already true at this point, so the missing-feed reason no longer applies and
    // the location is what stands in the way.
    state.translocated = true;
    EXPECT_EQ(state.unavailableReason(), QStringLiteral("move to Applications first"));
    // The argument replaces automaticallyChecks in the returned copy, and the next line shows that
    // the build number is carried over.
    EXPECT_TRUE(state.copyWith(true).automaticallyChecks);
    EXPECT_EQ(state.copyWith(true).currentBuild, state.currentBuild);
}

TEST_F(update_bridge, ThisBuildsHostReadsNotConfiguredAndRefusesChecks)
{
    embedder::MessengerLink link;
    // The bundle map holds a version and a build number and nothing else; the host therefore
    // reports both but answers that it has no update feed.
    host::HostUpdater updater(
        host::BundleInfo { QVariantMap { { QString::fromLatin1(host::kBundleShortVersionKey), "1.4.0" },
                               { QString::fromLatin1(host::kBundleVersionKey), "140" } },
            QStringLiteral("/opt/app-corvane") },
        {});
    updater.start(link.host());
    UpdateSession session;
    auto controller = finish(UpdateController::create(session, &link.app()));
    EXPECT_FALSE(controller->state().configured);
    EXPECT_EQ(controller->state().versionLabel(), QStringLiteral("Version 1.4.0 (build 140)"));
    EXPECT_EQ(controller->unavailableReason(), QStringLiteral("unavailable in this build"));
    EXPECT_EQ(controller->state().error, QStringLiteral("This build has no update feed."));
    EXPECT_TRUE(log.contains(QStringLiteral("UpdateController: configured=false canCheck=false "
                                            "translocated=false auto=false Version 1.4.0 (build 140)")));

    // The host refuses this call, yet finish() does not throw: the controller turns the refusal
    // into a log line.
    finish(controller->checkForUpdates());
    EXPECT_TRUE(log.contains(QStringLiteral(
        "UpdateController: checkForUpdates failed: unavailable: This build has no update feed.")));

    // The switch flips at once for the menu, then the host's refusal puts it back.
    QList<bool> seen;
    QObject::connect(
        controller.get(), &ChangeNotifier::changed, [&] { seen << controller->state().automaticallyChecks; });
    finish(controller->setAutomaticallyChecks(true));
    EXPECT_EQ(seen, (QList<bool> { true, false }));
    EXPECT_TRUE(log.contains(QStringLiteral("UpdateController: setAutomaticallyChecks failed:")));
}

TEST_F(update_bridge, AHostWithoutTheChannelQuietlyGivesTheEmptyState)
{
    // Nothing listens on the host side of this link, which must count as "no updates here" and not
    // as a failure worth logging.
    embedder::MessengerLink link;
    auto controller = finish(UpdateController::create(UpdateSession {}, &link.app()));
    finish(controller->checkForUpdates());
    EXPECT_EQ(controller->state(), UpdateState {});
    EXPECT_FALSE(log.contains(QStringLiteral("failed")));

    // A null messenger is accepted too and leaves the state at its defaults.
    auto detached = finish(UpdateController::create(UpdateSession {}, nullptr));
    EXPECT_EQ(detached->state().versionLabel(), QStringLiteral("Unknown version"));
}

TEST_F(update_bridge, ABrokenLastCheckIsLoggedAndGivesTheEmptyState)
{
    ScriptedHost host;
    host.state
        = Value(ValueMap { { "configured", true }, { "lastCheck", std::numeric_limits<qint64>::max() } });
    auto controller = finish(UpdateController::create(UpdateSession {}, &host.link.app()));
    // The reply said configured=true, but one unusable field discards the whole map; no half-read
    // state is kept.
    EXPECT_EQ(controller->state(), UpdateState {});
    EXPECT_TRUE(log.contains(QStringLiteral("UpdateController: getState failed:")));
}

TEST_F(update_bridge, BusyIsSentOnlyWhenItChanges)
{
    ScriptedHost host;
    ChangeNotifier runner, agent;
    bool runnerBusy = false, agentBusy = false;
    UpdateSession session;
    // The flags are read by reference when the controller asks. A notification carries no value,
    // so each step below sets its flag first and notifies second.
    session.isBusy = [&] { return runnerBusy || agentBusy; };
    session.notifiers << QPointer<ChangeNotifier>(&runner) << QPointer<ChangeNotifier>(&agent);
    auto controller = finish(UpdateController::create(session, &host.link.app()));
    // Gives a message queued during creation time to arrive; without this the empty list would
    // prove nothing.
    settleEvents(10);
    EXPECT_TRUE(host.busySent.isEmpty()) << "an idle session sends nothing at start-up";

    runnerBusy = true;
    runner.notifyListeners();
    agentBusy = true;
    agent.notifyListeners();
    settleEvents(10);
    // The runner takes the combined flag from false to true, which is sent; the agent then leaves
    // it at true, so there is one entry and not two.
    EXPECT_EQ(host.busySent, QList<bool> { true });
    // With the runner idle the agent still keeps the session busy, so nothing is sent until the
    // agent stops as well.
    runnerBusy = false;
    runner.notifyListeners();
    agentBusy = false;
    agent.notifyListeners();
    settleEvents(10);
    EXPECT_EQ(host.busySent, (QList<bool> { true, false }));

    // After dispose() the notifiers still fire, but the flag's change to true must no longer reach
    // the host.
    controller->dispose();
    runnerBusy = true;
    runner.notifyListeners();
    settleEvents(10);
    EXPECT_EQ(host.busySent, (QList<bool> { true, false }));
}

TEST_F(update_bridge, RelaunchIsAnsweredTrueOnlyAfterThePublishingRunStopped)
{
    ScriptedHost host;
    Completer<> cloudStopped;
    bool cloudStopAsked = false;
    UpdateSession session;
    session.stops = [&] {
        SessionStops stops;
        stops.stopCloudPublish = [&]() -> QCoro::Task<> {
            cloudStopAsked = true;
            // The copy lives in the coroutine's own frame and shares its completion with
            // cloudStopped, so the wait does not reach back into the lambda's captures after
            // suspending.
            const Completer<> awaited = cloudStopped;
            co_await awaited;
        };
        return stops;
    };
    auto controller = finish(UpdateController::create(session, &host.link.app()));

    // Stays empty until the controller answers, which tells "no reply yet" apart from any reply.
    std::optional<embedder::MethodResult> reply;
    host.channel.invokeMethod(QStringLiteral("prepareForRelaunch"), Value(),
        [&](embedder::MethodResult result) { reply = std::move(result); });
    ASSERT_TRUE(waitUntil([&] { return cloudStopAsked; }));
    // The stop is now pending; these rounds give a premature answer the chance to show itself
    // before the check.
    settleEvents(10);
    EXPECT_FALSE(reply.has_value());
    cloudStopped.complete();
    ASSERT_TRUE(waitUntil([&] { return reply.has_value(); }));
    EXPECT_EQ(*reply, embedder::MethodResult::success(Value(true)));

    // Any other call from the host gets the empty reply, not "not implemented".
    EXPECT_EQ(
        callAndWait(host.channel, QStringLiteral("somethingNew")), embedder::MethodResult::success(Value()));
}
