// The views the screens take: when they offer the runner commands, and the fakes screen tests
// use in place of a controller.

#include "fakes/runtime_views/fake_runtime_views.h"
#include "tests/support/tasks.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;

namespace {

// Both commands need an attached runner, no stop under way and no action running. They differ in
// stage: migrations are also offered on a degraded runner, a hot restart is not.
TEST(actionsViews, CommandsAreOfferedOnlyToAnAttachedRunnerWithNothingElseGoingOn)
{
    struct Row {
        const char* name;
        bool attached;
        std::optional<RunnerStage> stage;
        bool stopping;
        std::optional<RunnerAction> running;
        bool hotRestart;
        bool migrate;
    };
    // Each row differs from the first in exactly one input, so a failing row points at the
    // condition that broke.
    const std::vector<Row> rows {
        { "running", true, RunnerStage::running, false, std::nullopt, true, true },
        { "degraded", true, RunnerStage::degraded, false, std::nullopt, false, true },
        { "starting", true, RunnerStage::starting, false, std::nullopt, false, false },
        { "runner stopping", true, RunnerStage::stopping, false, std::nullopt, false, false },
        { "before the snapshot", true, std::nullopt, false, std::nullopt, false, false },
        { "stop under way", true, RunnerStage::running, true, std::nullopt, false, false },
        { "action running", true, RunnerStage::running, false, RunnerAction::applyMigrations, false, false },
        { "not attached", false, RunnerStage::running, false, std::nullopt, false, false },
    };
    for (const Row& row : rows) {
        FakeRunnerActionsView view;
        view.attached = row.attached;
        view.stage = row.stage;
        view.stopping = row.stopping;
        view.running = row.running;
        EXPECT_EQ(view.canHotRestart(), row.hotRestart) << row.name;
        EXPECT_EQ(view.canMigrate(), row.migrate) << row.name;
    }
}

TEST(actionsViews, FakeActionsRecordCallsHoldThemAndKeepTheirFailure)
{
    FakeRunnerActionsView view;
    QObject context;
    int heard = 0;
    ListenerRegistration listening = view.addListener(&context, [&] { ++heard; });

    // Holding keeps the next call pending, so the state during an action can be read before it
    // ends.
    view.held.hold = true;
    // The queued result is what the held createMigration call returns after release.
    view.migrationResults.push_back(
        MigrationResult { QStringLiteral("Created migration m2"), false, false, true });
    Running<std::optional<MigrationResult>> creating(view.createMigration(true));
    EXPECT_EQ(view.runningAction(), RunnerAction::createMigration);
    EXPECT_FALSE(view.canMigrate());
    // A second action during the first is refused and returns false at once, even though the hold
    // is on.
    EXPECT_FALSE(finish(view.hotRestart()));
    view.held.release();
    ASSERT_TRUE(creating.get().has_value());
    EXPECT_FALSE(view.runningAction());

    view.held.hold = false;
    // With an error set, the call ends as failed, and the view keeps both the action and its text
    // for later reading.
    view.applyError = QStringLiteral("relation exists");
    EXPECT_EQ(finish(view.applyMigrations()), MigrationApplyOutcome::failed);
    EXPECT_EQ(view.failedAction(), RunnerAction::applyMigrations);
    EXPECT_EQ(view.actionError(), QStringLiteral("relation exists"));
    // The refused hot restart is listed too. The flag is the argument of createMigration, false
    // for the other two.
    const std::vector<FakeRunnerActionsView::Call> expected { { RunnerAction::createMigration, true },
        { RunnerAction::hotRestart, false }, { RunnerAction::applyMigrations, false } };
    EXPECT_EQ(view.calls, expected);

    // Comparing with a count taken here leaves open how many notifications the earlier steps sent.
    const int before = heard;
    listening.remove();
    view.setState(false, std::nullopt);
    EXPECT_EQ(heard, before);
    // Without an attached runner the outcome is refused, which is distinct from failed.
    EXPECT_EQ(finish(view.applyMigrations()), MigrationApplyOutcome::refused);
}

TEST(actionsViews, FakeRestartAndReadinessNotifyTheirListenersUntilTheContextGoes)
{
    FakeFullRestartView restart;
    FakeProjectReadyView ready;
    // Held by pointer so that it can be destroyed while both views and both registrations still
    // exist.
    auto context = std::make_unique<QObject>();
    int heard = 0;
    const ListenerRegistration onRestart = restart.addListener(context.get(), [&] { ++heard; });
    const ListenerRegistration onReady = ready.addListener(context.get(), [&] { ++heard; });

    restart.held.hold = true;
    Running<void> restarting(restart.restart());
    EXPECT_TRUE(restart.isTransitioning());
    EXPECT_FALSE(restart.canRestart());
    restart.held.release();
    restarting.get();
    EXPECT_FALSE(restart.isTransitioning());
    EXPECT_EQ(restart.restartCalls, 1);

    ready.setPhase(PreviewPhase::ready);
    EXPECT_TRUE(ready.isReady());
    // One counter serves both fakes: a whole restart and one phase change make 3 calls together.
    EXPECT_EQ(heard, 3);

    // The registrations are still in scope, so the silence afterwards comes from the context's end
    // alone.
    context.reset();
    ready.setPhase(PreviewPhase::stopping);
    EXPECT_EQ(heard, 3);
}

} // namespace
