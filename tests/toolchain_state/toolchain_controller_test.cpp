/*
 * Drives ToolchainController with hand-made resolvers in place of real probing and checks what it
 * exposes after start-up, after a refresh and after the Flutter notice is acknowledged. The
 * fixture combines a resolver, an in-memory preference store and a temporary home into a setup;
 * create() runs the first probe through it, and later refreshes call the same resolver again. A
 * test therefore steers the controller by changing what its resolver answers, throws or holds
 * back. Coroutines are either run to their end with test::finish or left suspended and observed
 * through test::waitUntil.
 */
#include "app/toolchain/toolchain_controller.h"

#include "app/util/debug_log.h"
#include "tests/support/test_support.h"
#include "tests/toolchain_state/toolchain_state_support.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

// A probe the test answers by hand: call n waits for calls[n], which the test may prepare
// ahead or complete later.
struct ScriptedProbe {
    // The resolver overwrites deep when the call arrives, so whatever a test puts there while
    // preparing an entry does not count. Read it only after the call has started.
    struct Call {
        bool deep;
        Completer<Toolchain> answer;
    };
    // List and counter sit behind shared pointers because the resolver is copied into the
    // controller. The copies still work on the same objects the test looks at.
    std::shared_ptr<QList<Call>> calls = std::make_shared<QList<Call>>();
    std::shared_ptr<qsizetype> next = std::make_shared<qsizetype>(0);

    ToolchainResolver resolver() const
    {
        auto list = calls;
        auto index = next;
        return
            [list, index](ToolManifest, ToolchainPaths, InstallRecord, bool deep) -> QCoro::Task<Toolchain> {
                // A call beyond the prepared entries appends its own, so the list size shows how
                // many probes have started. With one prepared entry, start-up uses index 0 and the
                // first refresh raises the size to 2.
                if (*index >= list->size())
                    list->append({ deep, Completer<Toolchain>() });
                // The index moves on before the coroutine suspends, so two calls that overlap get
                // different entries.
                Call& call = (*list)[(*index)++];
                call.deep = deep;
                // Copied out before suspending: a later append may move the list elements and
                // leave the reference dangling. The copy shares its state with the entry, so
                // completing the entry in the list still resumes this call.
                Completer<Toolchain> answer = call.answer;
                co_return co_await answer;
            };
    }
};

class ToolchainControllerTest : public ::testing::Test {
protected:
    test::TempDir home;
    ToolManifest manifest = test::shippedManifest();
    std::shared_ptr<MemoryPreferences> preferences = std::make_shared<MemoryPreferences>();

    // Each setup shares the fixture's preference store, so a second controller in the same test
    // sees what the first one stored. A test that needs another store replaces the field
    // afterwards.
    ToolchainControllerSetup setup(ToolchainResolver resolve)
    {
        ToolchainControllerSetup result;
        result.paths = ToolchainPaths::forHome(home.path(), HostPlatform(HostOs::linux), EnvMap());
        result.preferences = preferences;
        result.resolve = std::move(resolve);
        return result;
    }
    static ToolchainResolver answering(Toolchain toolchain)
    {
        return [toolchain](ToolManifest, ToolchainPaths, InstallRecord, bool) -> QCoro::Task<Toolchain> {
            co_return toolchain;
        };
    }
    static ToolchainResolver failing()
    {
        return [](ToolManifest, ToolchainPaths, InstallRecord, bool) -> QCoro::Task<Toolchain> {
            throw PlainException(QStringLiteral("disk on fire"));
            // Never reached, but a body needs a co_ keyword to be a coroutine. Without it the
            // exception would leave the call itself instead of travelling inside the task.
            co_return Toolchain();
        };
    }
    // Answers ready() unless `fail` is set at the time of the call.
    ToolchainResolver failingWhile(const bool& fail) const
    {
        // Holds a reference to the caller's flag, so the flag must outlive the resolver and each
        // controller that keeps a copy of it. The tests declare the flag first for that reason.
        return [&fail, this](ToolManifest, ToolchainPaths, InstallRecord, bool) -> QCoro::Task<Toolchain> {
            if (fail)
                throw PlainException(QStringLiteral("probe broke"));
            co_return ready();
        };
    }
    // A toolchain that gives no cause for setup: both tools have a satisfied copy and no action is
    // pending.
    Toolchain ready() const
    {
        return Toolchain(
            ToolchainInventory(
                { test::status(manifest, ToolId::flutter,
                      { test::candidate(ToolId::flutter, ToolFitness::satisfied) }, ToolAction::none),
                    test::status(manifest, ToolId::vellmarchCli,
                        { test::candidate(ToolId::vellmarchCli, ToolFitness::satisfied) },
                        ToolAction::none) },
                {}, true, false, false),
            HostPlatform(HostOs::linux));
    }
    // Keeps the tools of ready() and changes only the wrapper list and the third argument, so no
    // tool status can be the cause when setup is asked for.
    Toolchain shimMissing() const
    {
        // Held by value, because the toolchain returned by ready() is gone after this statement.
        const ToolchainInventory inventory = ready().inventory();
        return Toolchain(ToolchainInventory(inventory.tools(), { FlutterWrapper::fvm }, false, false, false),
            HostPlatform(HostOs::linux));
    }
};

TEST_F(ToolchainControllerTest, StartUpReadsEverythingAndProbesOnce)
{
    // Written before create(), which loads the record from below the home folder and hands it to
    // the probe. The two adjoining literals form the path /x.
    home.write(QStringLiteral(".vellmarch/app_corvane_installs.json"),
        "{\"schemaVersion\":1,\"tools\":{\"flutter\":{\"path\":\"/"
        "x\",\"installedAt\":\"2025-01-01T00:00:00.000Z\"}}}");
    int probes = 0;
    // The expectations run inside the probe, on the arguments the controller really passes:
    // start-up asks for a shallow probe and already has the record.
    auto counting = [&probes, this](ToolManifest, ToolchainPaths, InstallRecord record,
                        bool deep) -> QCoro::Task<Toolchain> {
        ++probes;
        EXPECT_FALSE(deep);
        EXPECT_TRUE(record[ToolId::flutter]);
        co_return ready();
    };
    auto controller = test::finish(ToolchainController::create(setup(counting)));
    EXPECT_EQ(probes, 1);
    EXPECT_TRUE(controller->record()[ToolId::flutter]);
    EXPECT_EQ(controller->manifest().ids(), manifest.ids());
    EXPECT_FALSE(controller->needsSetup());
    EXPECT_FALSE(controller->probeError());
    EXPECT_FALSE(controller->isRefreshing());
}

TEST_F(ToolchainControllerTest, FailedStartUpProbeLeavesAnEmptyInventoryThatStillAsksForSetup)
{
    // Must exist before create(), since the failing probe logs its line while create() is still
    // running.
    DebugLogCapture log;
    auto controller = test::finish(ToolchainController::create(setup(failing())));
    EXPECT_TRUE(controller->toolchain().inventory().tools().isEmpty());
    EXPECT_TRUE(
        log.lines().contains(QStringLiteral("ToolchainController: probe failed: Exception: disk on fire")));
    EXPECT_EQ(controller->probeError(), QStringLiteral("Exception: disk on fire"));
    // A default ToolchainInventory answers false to needsSetup(), so an empty tool list alone
    // would not lead the user to setup.
    EXPECT_TRUE(controller->needsSetup());
    EXPECT_EQ(controller->toolchain().unavailableReason(ToolId::flutter),
        QStringLiteral("Flutter is not configured."));
}

TEST_F(ToolchainControllerTest, RefreshIsSingleFlightAndNotifiesAtStartAndEnd)
{
    ScriptedProbe probe;
    probe.calls->append({ false, Completer<Toolchain>() });
    // Completed ahead of time, because finish() would otherwise wait for a start-up probe that
    // nobody answers.
    probe.calls->first().answer.complete(shimMissing());
    auto controller = test::finish(ToolchainController::create(setup(probe.resolver())));
    // The version manager without a flutter command is the only reason for setup.
    EXPECT_TRUE(controller->needsFlutterNotice());
    EXPECT_TRUE(controller->needsSetup());

    int notifications = 0;
    QObject::connect(controller.get(), &ChangeNotifier::changed, [&] { ++notifications; });
    // Empty while refreshDeep() is pending, so "not finished" can be told apart from a returned
    // false.
    std::optional<bool> first;
    // The controller and the result are parameters, not captures: the closure dies at the end of
    // this statement while the coroutine is still suspended, and only parameters are kept in its
    // frame.
    auto running = [](ToolchainController& c, std::optional<bool>& out) -> QCoro::Task<> {
        out = co_await c.refreshDeep();
    }(*controller, first);
    // The coroutine runs at once up to its first suspension, so the refresh is under way and its
    // start has been announced without a turn of the event loop.
    EXPECT_TRUE(controller->isRefreshing());
    EXPECT_EQ(notifications, 1);
    // Index 0 went to start-up and index 1 to this refresh. The assertion also guards the at(1)
    // below.
    ASSERT_EQ(probe.calls->size(), 2);
    EXPECT_TRUE(probe.calls->at(1).deep);

    // A second call returns at once, telling the caller it did not probe.
    EXPECT_FALSE(test::finish(controller->refresh()));
    EXPECT_EQ(probe.calls->size(), 2);
    EXPECT_FALSE(first);

    // A caller that needs a current inventory joins the running refresh, then probes anew.
    bool joined = false;
    auto joining = [](ToolchainController& c, bool& done) -> QCoro::Task<> {
        co_await c.refreshAndWait();
        done = true;
    }(*controller, joined);

    (*probe.calls)[1].answer.complete(ready());
    ASSERT_TRUE(test::waitUntil([&] { return first.has_value(); }));
    EXPECT_TRUE(*first);
    EXPECT_FALSE(controller->needsSetup());
    // The third call is the joiner's own probe. It is still unanswered, so the joiner cannot be
    // done yet.
    ASSERT_TRUE(test::waitUntil([&] { return probe.calls->size() == 3; }));
    EXPECT_FALSE(joined);
    (*probe.calls)[2].answer.complete(ready());
    ASSERT_TRUE(test::waitUntil([&] { return joined; }));
    // Two refreshes ran, each announcing its start and its end: 2 + 2 = 4. The call that was
    // turned away and the time spent waiting to join added none.
    EXPECT_EQ(notifications, 4);
    EXPECT_FALSE(controller->isRefreshing());
}

TEST_F(ToolchainControllerTest, FailedRefreshKeepsThePreviousToolchain)
{
    bool fail = false;
    const ToolchainResolver resolve = failingWhile(fail);
    auto controller = test::finish(ToolchainController::create(setup(resolve)));
    // Changed only after create(), so start-up stores a ready toolchain and just the refresh
    // breaks.
    fail = true;
    DebugLogCapture log;
    // True says that this call did the probing, not that the probe succeeded. The failure shows up
    // in the log.
    EXPECT_TRUE(test::finish(controller->refresh()));
    EXPECT_TRUE(
        log.lines().contains(QStringLiteral("ToolchainController: refresh failed: Exception: probe broke")));
    EXPECT_TRUE(controller->toolchain().resolvedTool(ToolId::flutter));
    // The flag has to be cleared on the failing path too, or the controller would look busy for
    // good.
    EXPECT_FALSE(controller->isRefreshing());
}

TEST_F(ToolchainControllerTest, SuccessfulRefreshClearsAStartUpFailure)
{
    bool fail = true;
    const ToolchainResolver resolve = failingWhile(fail);
    DebugLogCapture log;
    auto controller = test::finish(ToolchainController::create(setup(resolve)));
    EXPECT_TRUE(controller->needsSetup());
    // The resolver reads the flag at each call, so the same controller gets a good answer from its
    // next probe.
    fail = false;
    test::finish(controller->refresh());
    EXPECT_FALSE(controller->probeError());
    EXPECT_FALSE(controller->needsSetup());
}

TEST_F(ToolchainControllerTest, AcknowledgingTheNoticeTakesEffectAtOnceAndIsStored)
{
    auto controller = test::finish(ToolchainController::create(setup(answering(shimMissing()))));
    ASSERT_TRUE(controller->needsSetup());
    bool sawAcknowledged = false;
    QObject::connect(controller.get(), &ChangeNotifier::changed, [&] {
        // Listeners already read the new state, before anything is stored.
        sawAcknowledged = !controller->needsFlutterNotice();
        // EXPECT_FALSE on an optional passes only when no value is there, so even a stored false
        // would fail here.
        EXPECT_FALSE(preferences->getBool(ToolchainController::kFlutterNoticeSeenKey));
    });
    controller->acknowledgeFlutterNotice();
    // Checked straight after the call with no event loop in between, so the notification has to be
    // delivered synchronously.
    EXPECT_TRUE(sawAcknowledged);
    EXPECT_FALSE(controller->needsSetup());
    // The literal pins the stored key. Under another key, an answer saved earlier would no longer
    // be found.
    EXPECT_EQ(preferences->getBool(QStringLiteral("setup.flutter_notice_seen")), true);

    // The next start-up remembers it.
    auto again = test::finish(ToolchainController::create(setup(answering(shimMissing()))));
    EXPECT_FALSE(again->needsFlutterNotice());
}

TEST_F(ToolchainControllerTest, NoticeSurvivesAStoreThatFails)
{
    // Reads find nothing and each write throws, so the acknowledgement can live only in the
    // controller's memory.
    class BrokenPreferences final : public Preferences {
    public:
        std::optional<QString> getString(const QString&) const override { return std::nullopt; }
        std::optional<QStringList> getStringList(const QString&) const override { return std::nullopt; }
        std::optional<bool> getBool(const QString&) const override { return std::nullopt; }
        void setString(const QString&, const QString&) override { fail(); }
        void setStringList(const QString&, const QStringList&) override { fail(); }
        void setBool(const QString&, bool) override { fail(); }
        void remove(const QString&) override { fail(); }

    private:
        static void fail() { throw PlainException(QStringLiteral("read-only settings")); }
    };
    ToolchainControllerSetup broken = setup(answering(shimMissing()));
    broken.preferences = std::make_shared<BrokenPreferences>();
    auto controller = test::finish(ToolchainController::create(broken));
    DebugLogCapture log;
    controller->acknowledgeFlutterNotice();
    EXPECT_FALSE(controller->needsSetup());
    EXPECT_TRUE(log.lines().contains(
        QStringLiteral("ToolchainController: could not save the notice: Exception: read-only settings")));
}

} // namespace
} // namespace corvane
