// Start-up clean-up of a runner the previous run launched, against the fake development runner.

#include "app/process/dev_session_cleanup.h"
#include "app/process/runner_ownership.h"
#include "app/process/runtime_markers.h"

#include "app/util/clock.h"
#include "app/util/json.h"
#include "fakes/runner/fake_runner_driver.h"
#include "tests/runtime/process_tree_support.h"
#include "tests/support/tasks.h"

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;
using FakeJson = fake::FakeRunnerProcess::Json;

namespace {

// Runs the fake runner as a process of its own on a temporary server folder, with runtime markers
// kept in a second one. Each test starts the runner, writes an ownership record, runs the clean-up
// and then checks what became of the process and the record.
class ReclaimFakeRunnerTest : public ProcessTreeTest {
protected:
    // The scenario changes how the fake reacts; the empty object keeps its defaults. A failed
    // start is reported with EXPECT because ASSERT cannot be used in a function that returns a
    // value, so the test goes on after it.
    fake::FakeRunnerProcess& startRunner(FakeJson scenario = FakeJson::object())
    {
        runner = std::make_unique<fake::FakeRunnerProcess>(server.path(), std::move(scenario));
        EXPECT_TRUE(runner->start()) << runner->output().toStdString();
        return *runner;
    }

    // Searches the requests the fake has received, which tells a runner asked to stop from one
    // ended by a signal. The empty default makes a request without a method a plain mismatch.
    bool stopRequested()
    {
        for (const FakeJson& request : runner->requests()) {
            if (request.value("method", "") == "stop")
                return true;
        }
        return false;
    }

    // Members are destroyed in reverse order: the runner goes before its server folder, and the
    // marker override before the folder it points to.
    TempDir markers;
    ScopedRuntimeMarkers scopedMarkers { markers.path() };
    TempDir server;
    std::unique_ptr<fake::FakeRunnerProcess> runner;
};

} // namespace

TEST_F(ReclaimFakeRunnerTest, LiveRunnerItLaunchedIsAskedToStop)
{
    startRunner();
    recordOwnedRunner({ server.path(), runner->pid(), std::nullopt, std::nullopt });

    finish(reclaimOwnedRunner());

    EXPECT_EQ(runner->waitForExit(), 0);
    EXPECT_FALSE(RuntimeMarkers::exists(ownedRunnerFileName()));
}

TEST_F(ReclaimFakeRunnerTest, RunnerStartedBySomeoneElseIsLeftAlone)
{
    startRunner();
    // The previous run launched another process for this folder, which still runs.
    const qint64 previous = spawnSleeper();
    // The folder matches but the pid is not the runner's, and that alone must protect both
    // processes.
    recordOwnedRunner({ server.path(), previous, std::nullopt, std::nullopt });

    finish(reclaimOwnedRunner());

    EXPECT_FALSE(stopRequested());
    // Here -1 means that no exit was seen within the wait.
    EXPECT_EQ(runner->waitForExit(200), -1);
    EXPECT_TRUE(isRunning(previous));
    // The record is dropped although nothing was stopped, so the next start does not meet it
    // again.
    EXPECT_FALSE(readOwnedRunner());
}

TEST_F(ReclaimFakeRunnerTest, StaleManifestOfARunningRunnerGetsSigterm)
{
    startRunner();
    // The process lives on but its socket is gone, so it cannot be asked to stop and only a signal
    // can reach it.
    ASSERT_EQ(runner->control(FakeJson { { "cmd", "closeListener" }, { "removeSocket", true } })["ok"], true);
    recordOwnedRunner({ server.path(), runner->pid(), std::nullopt, std::nullopt });

    finish(reclaimOwnedRunner());

    // The fake ends cleanly on SIGTERM.
    EXPECT_EQ(runner->waitForExit(), 0);
}

TEST_F(ReclaimFakeRunnerTest, StaleManifestOfAFinishedRunnerIsNotSignalled)
{
    // A SIGTERM would crash this fake, so finding it alive afterwards shows that none was sent.
    startRunner(FakeJson { { "onSigterm", "crash" } });
    // This stage is the difference from the test above: a runner that already reports stopping is
    // not signalled. The control channel still works after the listener closes, which the last
    // check relies on.
    ASSERT_EQ(
        runner->control(FakeJson { { "cmd", "setStage" }, { "stage", "stopping" }, { "exitCode", 0 } })["ok"],
        true);
    ASSERT_EQ(runner->control(FakeJson { { "cmd", "closeListener" }, { "removeSocket", true } })["ok"], true);
    recordOwnedRunner({ server.path(), runner->pid(), std::nullopt, std::nullopt });

    finish(reclaimOwnedRunner());

    EXPECT_EQ(runner->waitForExit(200), -1);
    EXPECT_EQ(runner->control(FakeJson { { "cmd", "status" } })["ok"], true);
}

TEST_F(ReclaimFakeRunnerTest, RunnerThatAnswersStopButStaysIsLeftRunningAfterTheWait)
{
    // Installed before the reclaim starts, so its wait runs on a clock that moves only when
    // advanced and the ten seconds cost no real time.
    TestClock clock;
    ScopedClock scopedClock(clock);
    // Replaces the fake's handling of stop with an empty result, so the request succeeds but the
    // process stays.
    startRunner(FakeJson { { "methods", { { "stop", { { "result", FakeJson::object() } } } } } });
    recordOwnedRunner({ server.path(), runner->pid(), std::nullopt, std::nullopt });

    Running<void> reclaim(reclaimOwnedRunner());
    ASSERT_TRUE(waitUntil([&] { return stopRequested(); }));
    // Events of the stop reply are handled; the wait for the disconnection goes on.
    waitUntil([] { return false; }, 50);
    EXPECT_FALSE(reclaim.finished());
    clock.advance(10s);
    reclaim.get();

    EXPECT_EQ(runner->waitForExit(200), -1);
    // The connection was closed: the runner has no client left.
    EXPECT_TRUE(waitUntil([&] { return runner->control(FakeJson { { "cmd", "status" } })["clients"] == 0; }));
}

TEST_F(ReclaimFakeRunnerTest, ARecordNamingAReusedPidStopsNothing)
{
    startRunner();
    const auto identity = ProcessIdentity::of(runner->pid());
    ASSERT_TRUE(identity);
    Json record = Json::object();
    record["serverDir"] = toJson(server.path());
    record["pid"] = runner->pid();
    // Folder, pid and boot id match the live runner; the start time is off by one. That single
    // difference must mark the pid as belonging to another process.
    record["startTime"] = identity->startTime - 1;
    record["bootId"] = toJson(identity->bootId);
    RuntimeMarkers::write(ownedRunnerFileName(), jsonBytes(record, -1));

    finish(reclaimOwnedRunner());

    EXPECT_FALSE(stopRequested());
    EXPECT_EQ(runner->waitForExit(200), -1);
    EXPECT_FALSE(RuntimeMarkers::exists(ownedRunnerFileName()));
}

TEST_F(ReclaimFakeRunnerTest, StartupCleanUpStopsTheAgentTreeThenTheRunner)
{
    TestClock clock;
    ScopedClock scopedClock(clock);
    const qint64 agent = spawnSleeper();
    registerDevSessionPid(DevProcessKind::agent, agent);
    startRunner();
    recordOwnedRunner({ server.path(), runner->pid(), std::nullopt, std::nullopt });

    Running<void> cleanup(cleanupOrphanedDevSession());
    ASSERT_TRUE(waitUntil([&] { return reapIfEnded(agent); }));
    // The runner is reached only after the agent's grace has passed.
    EXPECT_FALSE(stopRequested());
    // Time stands still until here, which holds the clean-up in the agent's grace and makes the
    // order of the two steps observable.
    clock.advance(ProcessKiller::kDefaultGrace);
    cleanup.get();

    EXPECT_EQ(runner->waitForExit(), 0);
    EXPECT_FALSE(RuntimeMarkers::exists(pidFileName(DevProcessKind::agent)));
    EXPECT_FALSE(RuntimeMarkers::exists(ownedRunnerFileName()));
}
