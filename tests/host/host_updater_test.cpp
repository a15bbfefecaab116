/*
 * Tests the host updater against a fake update framework and a hand-driven clock, so no update is
 * fetched and no test waits out a real deadline. The harness builds the updater from bundle values
 * and a factory, starts it on the host end of a messenger link and keeps a plain pointer to the
 * fake that the factory made. Tests then call methods from the application end or play the
 * framework's moves, and compare the replies, the updater's state and what the fake recorded.
 */
#include "host/host_updater.h"

#include "fake_update_framework.h"

#include "app/platform/app_channels.h"
#include "tests/embedder/call_and_wait.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <map>

using namespace corvane;
using namespace corvane::host;
using embedder::MethodResult;
using embedder::Value;
using embedder::ValueMap;

namespace {

// Deadlines that run only when the test says time has passed.
class ManualTime {
public:
    // The deadline is fixed when the callback is scheduled, as the current manual time plus the
    // delay. The returned function points back to this object, which must outlive its use.
    HostUpdater::Scheduler scheduler()
    {
        return [this](std::chrono::milliseconds delay, std::function<void()> callback) {
            m_pending.emplace(m_now + delay, std::move(callback));
        };
    }
    // Takes an absolute time, not a step. A 20 s deadline set at 0 stays pending after
    // advanceTo(3s) and runs at advanceTo(20s), since a deadline equal to the current time counts
    // as due.
    void advanceTo(std::chrono::milliseconds when)
    {
        m_now = when;
        while (!m_pending.empty() && m_pending.begin()->first <= m_now) {
            // Moved out and erased before it runs, so a callback may schedule another deadline
            // without disturbing this entry. If the new one is already due, the same loop runs it.
            auto callback = std::move(m_pending.begin()->second);
            m_pending.erase(m_pending.begin());
            callback();
        }
    }

private:
    std::chrono::milliseconds m_now { 0 };
    // Sorted by deadline so the earliest is at the front; a multimap keeps two callbacks that fall
    // on the same time.
    std::multimap<std::chrono::milliseconds, std::function<void()>> m_pending;
};

// The updater is declared last and so destroyed first, while the link and the clock it was given
// still exist.
struct Harness {
    embedder::MessengerLink link;
    embedder::MethodChannel app { link.app(), appChannelName("/updates") };
    ManualTime time;
    // Not owned. It stays null when the updater never calls the factory, which tests use as the
    // sign that no framework was created.
    test::FakeUpdateFramework* framework = nullptr;
    std::unique_ptr<HostUpdater> updater;

    Harness(QVariantMap info, test::FakeUpdateFramework::Script script = {},
        QString bundlePath = QStringLiteral("/opt/app-corvane"))
    {
        // The factory stores the fake's address in this harness through `this`, so a harness has
        // to stay where it was built. The raw pointer is taken before ownership passes to the
        // caller.
        updater = std::make_unique<HostUpdater>(
            BundleInfo { std::move(info), std::move(bundlePath) },
            [this, script](UpdateFrameworkDelegate& delegate) {
                auto fake = std::make_unique<test::FakeUpdateFramework>(delegate, script);
                framework = fake.get();
                return fake;
            },
            time.scheduler());
        updater->start(link.host());
    }

    MethodResult call(const QString& method, const Value& args = {})
    {
        return test::callAndWait(app, method, args);
    }
};

QVariantMap bundle(QVariant feed = {})
{
    QVariantMap info {
        { QString::fromLatin1(kBundleShortVersionKey), QStringLiteral("1.4.0") },
        { QString::fromLatin1(kBundleVersionKey), QStringLiteral("140") },
    };
    // An invalid variant leaves the key out altogether, while an empty string or a number is
    // inserted as it is. That keeps an absent feed apart from an unusable one.
    if (feed.isValid())
        info.insert(QString::fromLatin1(kUpdateFeedKey), feed);
    return info;
}

} // namespace

TEST(HostUpdater, WithoutAFeedReportsNotConfiguredAndRefusesChecks)
{
    Harness h(bundle());
    EXPECT_EQ(h.framework, nullptr) << "no framework is created without a feed";
    EXPECT_EQ(h.call(QStringLiteral("getState")),
        MethodResult::success(Value(ValueMap {
            { "configured", false },
            { "currentVersion", "1.4.0" },
            { "currentBuild", "140" },
            { "translocated", false },
            { "error", "This build has no update feed." },
        })));
    // The refusal carries the same text that getState gives as its error; the setter below answers
    // with the code alone.
    EXPECT_EQ(h.call(QStringLiteral("checkForUpdates")),
        MethodResult::error(QStringLiteral("unavailable"), QStringLiteral("This build has no update feed.")));
    EXPECT_EQ(h.call(QStringLiteral("setAutomaticallyChecks"), Value(ValueMap { { "enabled", true } })),
        MethodResult::error(QStringLiteral("unavailable")));
    // The busy flag is kept even without a framework, so the application need not ask first
    // whether updates are configured.
    EXPECT_EQ(h.call(QStringLiteral("setSessionBusy"), Value(ValueMap { { "busy", true } })),
        MethodResult::success(Value()));
    EXPECT_TRUE(h.updater->isSessionBusy());
    EXPECT_EQ(h.call(QStringLiteral("installNow")), MethodResult::notImplemented());
}

TEST(HostUpdater, FeedValuesThatCountAsConfigured)
{
    struct Row {
        const char* name;
        QVariant feed;
        bool configured;
    };
    // Only spaces and tabs are trimmed before the emptiness test: " \t  \t" becomes empty and does
    // not count, while "\n" survives and does. The number 42 is not turned into text.
    const Row rows[] = {
        { "absent", QVariant(), false },
        { "empty", QStringLiteral(""), false },
        { "spaces and tabs", QStringLiteral(" \t  \t"), false },
        { "not text", QVariant(42), false },
        { "address", QStringLiteral("https://updates.example/appcast.xml"), true },
        { "line breaks are not trimmed", QStringLiteral("\n"), true },
        { "address with line breaks", QStringLiteral("\nhttps://updates.example/appcast.xml\n"), true },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Harness h(bundle(row.feed));
        EXPECT_EQ(h.updater->isConfigured(), row.configured);
        EXPECT_EQ(h.framework != nullptr, row.configured);
        EXPECT_EQ(h.updater->state()[u"configured"], Value(row.configured));
    }
}

TEST(HostUpdater, BundleValuesThatAreNotTextReadAsEmpty)
{
    // The version is a number and the build key is missing, and both read as empty text. The
    // AppTranslocation folder in the path is what makes translocated true; the harness's default
    // path gives false.
    QVariantMap info { { QString::fromLatin1(kBundleShortVersionKey), 7 } };
    Harness h(info, {}, QStringLiteral("/private/var/folders/x/AppTranslocation/ABC/d/App Corvane.app"));
    const Value state = h.updater->state();
    EXPECT_EQ(state[u"currentVersion"], Value(""));
    EXPECT_EQ(state[u"currentBuild"], Value(""));
    EXPECT_EQ(state[u"translocated"], Value(true));
}

TEST(HostUpdater, RunningFrameworkReportsItsSettingAndLastCheck)
{
    Harness h(bundle(QStringLiteral("https://updates.example/appcast.xml")),
        { .startFailure = std::nullopt, .automaticallyChecks = false, .lastCheck = std::nullopt });
    ASSERT_NE(h.framework, nullptr);
    EXPECT_EQ(h.framework->startCalls, 1);
    EXPECT_EQ(h.call(QStringLiteral("getState")),
        MethodResult::success(Value(ValueMap {
            { "configured", true },
            { "currentVersion", "1.4.0" },
            { "currentBuild", "140" },
            { "translocated", false },
            { "automaticallyChecks", false },
        })))
        << "never checked: no lastCheck";

    // The fake stamps each permitted check with a fixed time, so lastCheck must come back as that
    // same count of milliseconds since the epoch.
    EXPECT_EQ(h.call(QStringLiteral("checkForUpdates")), MethodResult::success(Value()));
    EXPECT_EQ(h.framework->checks, std::vector { UpdateCheckKind::userInitiated });
    EXPECT_EQ(h.updater->state()[u"lastCheck"], Value(qint64(1'750'000'000'123)));

    // The script began with false, so reading true here shows that a call without arguments
    // changed the setting.
    EXPECT_EQ(h.call(QStringLiteral("setAutomaticallyChecks")), MethodResult::success(Value()));
    EXPECT_TRUE(h.framework->automaticallyChecksForUpdates()) << "no arguments switch it on";
    // Switched off again first, so that the odd value in the next call visibly turns it on.
    h.call(QStringLiteral("setAutomaticallyChecks"), Value(ValueMap { { "enabled", false } }));
    EXPECT_FALSE(h.framework->automaticallyChecksForUpdates());
    h.call(QStringLiteral("setAutomaticallyChecks"), Value(ValueMap { { "enabled", "no" } }));
    EXPECT_TRUE(h.framework->automaticallyChecksForUpdates()) << "a value that is not a flag counts as true";
}

TEST(HostUpdater, AFrameworkThatFailsToStartIsReported)
{
    Harness h(bundle(QStringLiteral("https://updates.example/appcast.xml")),
        { .startFailure = QStringLiteral("The update feed's signing key is missing."),
            .automaticallyChecks = true,
            .lastCheck = std::nullopt });
    // The framework was created but its start failed, so the updater reports itself as not
    // configured despite the valid feed. The setting is left out of the state even though the
    // script holds true.
    EXPECT_FALSE(h.updater->hasController());
    const Value state = h.updater->state();
    EXPECT_EQ(state[u"configured"], Value(false));
    EXPECT_EQ(state[u"error"], Value("The update feed's signing key is missing."));
    EXPECT_FALSE(state.contains(u"automaticallyChecks"));
    EXPECT_EQ(h.call(QStringLiteral("checkForUpdates")),
        MethodResult::error(
            QStringLiteral("unavailable"), QStringLiteral("The update feed's signing key is missing.")));
}

TEST(HostUpdater, ScheduledChecksAreRefusedWhileASessionIsBusy)
{
    Harness h(bundle(QStringLiteral("https://updates.example/appcast.xml")));
    ASSERT_NE(h.framework, nullptr);
    h.call(QStringLiteral("setSessionBusy"), Value(ValueMap { { "busy", true } }));

    // runCheck asks the updater as delegate before checking, so a refusal is returned and no check
    // is recorded.
    const auto refusal = h.framework->runCheck(UpdateCheckKind::scheduledBackground);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->domain, QStringLiteral("com.appcorvane.AppCorvane.updates"));
    EXPECT_EQ(refusal->code, 1);
    EXPECT_EQ(
        refusal->description, QStringLiteral("Skipped: a Vellmarch server or agent session is running."));

    // Being busy holds back only scheduled checks. A probe and a check the user asked for still go
    // through, and the recorded list shows those two without the refused one.
    EXPECT_FALSE(h.framework->runCheck(UpdateCheckKind::probe).has_value());
    EXPECT_EQ(h.call(QStringLiteral("checkForUpdates")), MethodResult::success(Value()));
    EXPECT_EQ(h.framework->checks, (std::vector { UpdateCheckKind::probe, UpdateCheckKind::userInitiated }));

    h.call(QStringLiteral("setSessionBusy"));
    EXPECT_FALSE(h.framework->runCheck(UpdateCheckKind::scheduledBackground).has_value())
        << "no arguments mean not busy";
    // The fallback is the opposite of setAutomaticallyChecks: there a value that is not a flag
    // means true, here the number 1 means false.
    h.call(QStringLiteral("setSessionBusy"), Value(ValueMap { { "busy", 1 } }));
    EXPECT_FALSE(h.updater->isSessionBusy()) << "a value that is not a flag counts as false";
}

TEST(HostUpdater, RelaunchWaitsForTheApplicationOrTwentySeconds)
{
    using namespace std::chrono_literals;
    // Each pass has its own harness and clock: one where the application answers before the
    // deadline, and one where only the deadline can release the relaunch.
    for (bool answers : { true, false }) {
        SCOPED_TRACE(answers ? "answer after 3 s" : "no answer");
        Harness h(bundle(QStringLiteral("https://updates.example/appcast.xml")));
        std::optional<embedder::MethodReply> held;
        int asked = 0;
        h.app.setMethodCallHandler([&](const embedder::MethodCall& call, const embedder::MethodReply& reply) {
            if (call.method == QLatin1String("prepareForRelaunch")) {
                ++asked;
                // The reply is kept instead of answered, so the test decides when the application
                // is ready.
                held = reply;
            }
        });
        // True means postponed: the fake has handed over its relaunch callback and must not
        // relaunch by itself, so the count stays at 0 until the updater calls it.
        EXPECT_TRUE(h.framework->installAndRelaunch());
        ASSERT_TRUE(test::waitUntil([&] { return held.has_value(); }));
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(h.framework->relaunches, 0);

        h.time.advanceTo(3s);
        if (answers) {
            held->success(Value());
            ASSERT_TRUE(test::waitUntil([&] { return h.framework->relaunches == 1; }));
        }
        EXPECT_EQ(h.framework->relaunches, answers ? 1 : 0);
        // With an answer at 3 s the count is already 1 and the deadline must not add a second
        // relaunch; without one, the deadline itself brings it from 0 to 1.
        h.time.advanceTo(20s);
        EXPECT_EQ(h.framework->relaunches, 1);
        if (!answers) {
            // An answer after the deadline must change nothing. There is no event to wait for when
            // nothing should happen, so the event loop is run to give the late reply a chance to
            // arrive.
            held->error(QStringLiteral("late"));
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(h.framework->relaunches, 1) << "exactly once";
    }
}

TEST(HostUpdater, RelaunchIsNotPostponedBeforeTheChannelExists)
{
    // start() is not called, so there is no channel on which to ask the application.
    HostUpdater updater(BundleInfo { bundle(), QString() }, {});
    int installs = 0;
    // False leaves the relaunch to the framework, so the callback must stay uncalled; running it
    // as well would relaunch twice.
    EXPECT_FALSE(updater.shouldPostponeRelaunch([&] { ++installs; }));
    EXPECT_EQ(installs, 0);
}
