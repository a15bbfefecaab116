// The runner actions end to end: the controller follows a fake runner over its real socket and
// sends it hot restarts and migration requests that the test scripts through the runner's control
// channel.

#include "tests/runner_actions/attached_controller.h"

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;

namespace {

// Helpers to run one controller action to its end and to script the runner's answer to it.
class actions : public AttachedController {
protected:
    // Starts the task and pumps the event loop until it is done. A test that has to look at the
    // controller while an action is under way holds its own Running object instead.
    template <typename T> T finished(QCoro::Task<T>&& task)
    {
        Running<T> running(std::move(task));
        EXPECT_TRUE(pumpUntil([&] { return running.finished(); }));
        return running.get();
    }
    // Sets the runner's answer to a method from now on. An empty handler brings back the usual
    // answer, which is how a test undoes an earlier scripted error. A runner must already be
    // followed, since the command goes through runner().
    void onMethod(const std::string& method, FakeJson handler = FakeJson::object())
    {
        // The command and method names are added beside the handler's own keys, such as "error",
        // "result" or "hold". The handler is a copy, so the caller's object is left as it was.
        handler["cmd"] = "onMethod";
        handler["method"] = method;
        ASSERT_EQ(runner(handler)["ok"], true);
    }
    // The message is the part that comes back as actionError() once the controller has received
    // the reply.
    static FakeJson errorReply(const char* message)
    {
        return FakeJson { { "error", { { "code", -32000 }, { "message", message } } } };
    }
};

TEST_F(actions, HotRestartRequestsAReloadOnlyWhenTheRunnerDidIt)
{
    ASSERT_TRUE(attachOutside());
    // Needed before the reload count means anything: a hot restart without a ready preview
    // succeeds but requests no reload.
    ASSERT_TRUE(pumpUntil([&] { return controller->previewReady(); }));

    EXPECT_TRUE(finished(controller->hotRestart()));
    EXPECT_EQ(controller->previewReloadCount(), 1);
    EXPECT_FALSE(controller->failedAction());
    EXPECT_EQ(requestsOf("hotRestart").size(), 1u);

    onMethod("hotRestart", errorReply("Compilation failed: lib/main.dart:3"));
    EXPECT_FALSE(finished(controller->hotRestart()));
    // Still the one reload of the successful restart: the failed one adds none.
    EXPECT_EQ(controller->previewReloadCount(), 1);
    EXPECT_EQ(controller->failedAction(), RunnerAction::hotRestart);
    EXPECT_EQ(controller->actionError(), QStringLiteral("Compilation failed: lib/main.dart:3"));
    EXPECT_FALSE(controller->runningAction());
    // The record keeps a fixed sentence as its message and the runner's own text in its error
    // field.
    const auto line = record(QStringLiteral("Hot restart failed."));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->level, RunnerLogLevel::error);
    EXPECT_EQ(line->error, QStringLiteral("Compilation failed: lib/main.dart:3"));
    EXPECT_EQ(line->source, RunnerLogSource::appCorvane);

    // The next action clears the failure as it starts.
    onMethod("hotRestart");
    // Held here and not passed to finished(), because the checks that follow look at the action
    // while it is under way. They run before any pumping, so the state must already change when
    // the task starts.
    Running<bool> again(controller->hotRestart());
    EXPECT_EQ(controller->runningAction(), RunnerAction::hotRestart);
    EXPECT_FALSE(controller->failedAction());
    EXPECT_FALSE(controller->actionError());
    ASSERT_TRUE(pumpUntil([&] { return again.finished(); }));
    EXPECT_TRUE(again.get());
    // Three restarts, two of them successful: the count goes 1, 1, 2.
    EXPECT_EQ(controller->previewReloadCount(), 2);
}

TEST_F(actions, HotRestartWithoutAPreviewRequestsNoReload)
{
    // The runner this controller launched starts its app by itself, and this fake never does.
    ASSERT_TRUE(launchOwn());
    // The precondition of the test: without it, a missing reload would say nothing about the
    // missing preview.
    ASSERT_FALSE(controller->previewReady());
    EXPECT_TRUE(finished(controller->hotRestart()));
    EXPECT_EQ(controller->previewReloadCount(), 0);
}

TEST_F(actions, ActionsRunOneAtATime)
{
    ASSERT_TRUE(attachOutside());
    ASSERT_TRUE(pumpUntil([&] { return controller->previewReady(); }));
    // A held request stays unanswered until the release command below, which keeps the action
    // running for as long as the test needs.
    onMethod("createMigration", FakeJson { { "hold", true } });
    int notified = 0;
    const ListenerRegistration listening = controller->addListener(controller.get(), [&] { ++notified; });

    Running<std::optional<MigrationResult>> creating(controller->createMigration());
    EXPECT_EQ(controller->runningAction(), RunnerAction::createMigration);
    EXPECT_GT(notified, 0);
    EXPECT_FALSE(controller->canHotRestart());
    EXPECT_FALSE(controller->canMigrate());
    // Makes sure the first request is waiting at the runner before the others are tried.
    ASSERT_TRUE(pumpUntil([&] { return requestsOf("createMigration").size() == 1; }, 20ms));

    // Refused at once, without a request and without a reload.
    Running<bool> hot(controller->hotRestart());
    Running<MigrationApplyOutcome> apply(controller->applyMigrations());
    Running<std::optional<MigrationResult>> repair(controller->createRepairMigration());
    // Nothing has been pumped since these three were started, so they can be finished only if the
    // controller refused them without waiting for anything.
    ASSERT_TRUE(hot.finished() && apply.finished() && repair.finished());
    EXPECT_FALSE(hot.get());
    EXPECT_EQ(apply.get(), MigrationApplyOutcome::refused);
    EXPECT_FALSE(repair.get());
    // Gives a request sent by mistake time to reach the runner; only then do the empty lists below
    // mean something.
    pumpFor(300ms);
    EXPECT_FALSE(creating.finished());
    EXPECT_TRUE(requestsOf("hotRestart").empty());
    EXPECT_TRUE(requestsOf("applyMigrations").empty());
    EXPECT_TRUE(requestsOf("createRepairMigration").empty());
    EXPECT_EQ(controller->previewReloadCount(), 0);

    ASSERT_EQ(runner(FakeJson { { "cmd", "release" }, { "method", "createMigration" } })["ok"], true);
    ASSERT_TRUE(pumpUntil([&] { return creating.finished(); }));
    const std::optional<MigrationResult> result = creating.get();
    ASSERT_TRUE(result);
    // The scripted hold only delays the answer. What comes back is the usual one to an unforced
    // request, which stops at the warnings.
    EXPECT_TRUE(result->abortedForWarnings);
    EXPECT_FALSE(controller->runningAction());
    EXPECT_TRUE(controller->canHotRestart());
}

TEST_F(actions, MigrationRequestsAndWhatTheirAnswersLeaveBehind)
{
    // One request with its scripted answer, and what the caller, the failure state and the log
    // must show afterwards.
    struct Row {
        const char* name;
        RunnerAction action;
        bool force;
        std::optional<FakeJson> handler; // none: the runner's usual answer
        std::optional<MigrationResult> result;
        // No value means no failure. An empty text means that a failure is expected but its
        // wording is not compared.
        std::optional<QString> failure; // actionError, with failedAction = action
        bool logged; // "<label> failed." at error level
    };
    const QString destructive = QStringLiteral("Destructive change: a column would be dropped.");
    // The three flags of a result are, in order, error, stopped at warnings, and created. The
    // first row has the error flag set and still leaves no failure, because it stopped at
    // warnings; the third has it set without the warnings and counts as one. An error result is
    // not logged as a failed action, while an error reply or an unreadable answer is. A result
    // that is not an object gives an empty MigrationResult.
    const std::vector<Row> rows {
        { "stopped at warnings is the user's question, not a failure", RunnerAction::createMigration, false,
            std::nullopt, MigrationResult { destructive, true, true, false }, std::nullopt, false },
        { "forced", RunnerAction::createMigration, true, std::nullopt,
            MigrationResult { QStringLiteral("Created migration m1"), false, false, true }, std::nullopt,
            false },
        { "an error result", RunnerAction::createRepairMigration, false,
            FakeJson { { "result", { { "message", "Schema drift in table users" }, { "isError", true } } } },
            MigrationResult { QStringLiteral("Schema drift in table users"), true, false, false },
            QStringLiteral("Schema drift in table users"), false },
        { "an error reply", RunnerAction::createMigration, false, errorReply("database offline"),
            std::nullopt, QStringLiteral("database offline"), true },
        { "a result that is not an object", RunnerAction::createRepairMigration, true,
            FakeJson { { "result", "done" } }, MigrationResult {}, std::nullopt, false },
        { "a wrongly typed flag", RunnerAction::createMigration, false,
            FakeJson { { "result", { { "created", "yes" } } } }, std::nullopt, QString(), true },
    };
    ASSERT_TRUE(attachOutside());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string method
            = row.action == RunnerAction::createMigration ? "createMigration" : "createRepairMigration";
        // Set again for every row, so that a row with the usual answer does not inherit the script
        // of an earlier row.
        onMethod(method, row.handler.value_or(FakeJson::object()));
        // All rows share one runner and one log, so requests and failure lines pile up and only
        // the increase counts.
        const size_t before = requestsOf(method).size();
        const qsizetype failedLines
            = messages(controller->log()).count(label(row.action) + QStringLiteral(" failed."));

        const std::optional<MigrationResult> result = finished(row.action == RunnerAction::createMigration
                ? controller->createMigration(row.force)
                : controller->createRepairMigration(row.force));
        EXPECT_EQ(result, row.result);
        if (row.failure) {
            EXPECT_EQ(controller->failedAction(), row.action);
            // A wrongly typed answer fails with the parser's own sentence.
            if (!row.failure->isEmpty()) {
                EXPECT_EQ(controller->actionError(), row.failure);
            }
            EXPECT_TRUE(controller->actionError().has_value());
        } else {
            // Also shows that a success clears what an earlier row left: the row with a plain text
            // result follows one that ended in an error reply.
            EXPECT_FALSE(controller->failedAction());
            EXPECT_FALSE(controller->actionError());
        }
        // For createMigration the count goes from 0 to 1 with the error reply and from 1 to 2 with
        // the wrongly typed flag; the other rows add nothing.
        EXPECT_EQ(messages(controller->log()).count(label(row.action) + QStringLiteral(" failed.")),
            failedLines + (row.logged ? 1 : 0));
        const std::vector<FakeJson> sent = requestsOf(method);
        // Has to stop the test on a mismatch, since the next line reads the last element.
        ASSERT_EQ(sent.size(), before + 1);
        // The flag is sent in both cases, also when it is false.
        EXPECT_EQ(sent.back()["params"], (FakeJson { { "force", row.force } }));
    }
}

TEST_F(actions, ApplyingMigrationsTellsAppliedFromFailed)
{
    // The failure text also decides the expected outcome: with a text the call must fail, without
    // one it must apply.
    struct Row {
        const char* name;
        std::optional<FakeJson> handler;
        std::optional<QString> failure;
    };
    // Only an error reply or a set error flag makes the call fail, so an empty object counts as
    // applied. A refusal that brings no message gets the controller's own sentence.
    const std::vector<Row> rows {
        { "the usual answer", std::nullopt, std::nullopt },
        { "an empty object", FakeJson { { "result", FakeJson::object() } }, std::nullopt },
        { "an error reply", errorReply("Migration 0003 failed: relation \"users\" exists"),
            QStringLiteral("Migration 0003 failed: relation \"users\" exists") },
        { "a refusal in a migration result",
            FakeJson { { "result", { { "isError", true }, { "message", "Pending migrations conflict" } } } },
            QStringLiteral("Pending migrations conflict") },
        { "a refusal without a message", FakeJson { { "result", { { "isError", true } } } },
            QStringLiteral("The runner could not apply the migrations.") },
    };
    ASSERT_TRUE(attachOutside());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        onMethod("applyMigrations", row.handler.value_or(FakeJson::object()));
        const qsizetype failedLines
            = messages(controller->log()).count(QStringLiteral("Apply migrations failed."));
        const MigrationApplyOutcome outcome = finished(controller->applyMigrations());
        EXPECT_EQ(outcome, row.failure ? MigrationApplyOutcome::failed : MigrationApplyOutcome::applied);
        EXPECT_EQ(controller->actionError(), row.failure);
        EXPECT_EQ(controller->failedAction(),
            row.failure ? std::optional<RunnerAction>(RunnerAction::applyMigrations) : std::nullopt);
        // Here a refusal inside a result is logged just like an error reply, unlike an error
        // result when a migration is created.
        EXPECT_EQ(messages(controller->log()).count(QStringLiteral("Apply migrations failed.")),
            failedLines + (row.failure ? 1 : 0));
    }
    EXPECT_EQ(requestsOf("applyMigrations").size(), rows.size());
    // The last row must leave its failure behind, because the refused call below is to be told
    // apart from it.
    ASSERT_EQ(controller->failedAction(), RunnerAction::applyMigrations);

    // Without a runner nothing is sent, and the failure still on record is not this call's.
    Running<void> stopping(controller->stop());
    ASSERT_TRUE(pumpUntil([&] { return stopping.finished(); }));
    // A caller that looked only at failedAction() would take the old failure for the result of
    // this call; the separate outcome prevents that.
    EXPECT_EQ(finished(controller->applyMigrations()), MigrationApplyOutcome::refused);
    EXPECT_FALSE(finished(controller->createMigration()));
    EXPECT_FALSE(finished(controller->hotRestart()));
}

TEST_F(actions, ADegradedRunnerTakesMigrationsButNoHotRestart)
{
    ASSERT_TRUE(attachOutside());
    ASSERT_TRUE(pumpUntil([&] { return controller->previewReady(); }));
    // The runner's "ok" only confirms the command. The controller learns of the new stage through
    // an event, so the test waits for that as well.
    ASSERT_EQ(runner(FakeJson { { "cmd", "setStage" }, { "stage", "degraded" } })["ok"], true);
    ASSERT_TRUE(pumpUntil([&] { return controller->runnerStage() == RunnerStage::degraded; }));

    EXPECT_FALSE(controller->canHotRestart());
    EXPECT_TRUE(controller->canMigrate());
    // The controller turns this down itself, as the empty request list shows.
    EXPECT_FALSE(finished(controller->hotRestart()));
    EXPECT_TRUE(requestsOf("hotRestart").empty());
    // Forced, because the usual answer to an unforced request stops at warnings and creates
    // nothing.
    const std::optional<MigrationResult> created = finished(controller->createMigration(true));
    ASSERT_TRUE(created);
    EXPECT_TRUE(created->created);
    EXPECT_EQ(finished(controller->applyMigrations()), MigrationApplyOutcome::applied);

    // No hot restart for a preview that stalled on a broken build.
    EXPECT_FALSE(finished(controller->recoverStalledPreview()));
    // The announcement is missing as well, so the stage is checked before anything is logged.
    EXPECT_FALSE(hasLine(QStringLiteral("The app did not start in the preview. Hot restarting it.")));
    EXPECT_EQ(controller->phase(), PreviewPhase::failed);
    // Compares the whole status; the last field says that no recheck is planned.
    EXPECT_EQ(controller->serverStatus(),
        (ServerStatus {
            ServerStatusKind::stopped, QStringLiteral("Build failed"), kBuildFailedDetail, std::nullopt }));
}

TEST_F(actions, AStalledPreviewIsHotRestartedOnceAndThenMarkedLive)
{
    ASSERT_TRUE(attachOutside());
    ASSERT_TRUE(pumpUntil([&] { return controller->previewReady(); }));
    // A ready address alone does not make the preview live: until it is marked so, the phase stays
    // at connecting.
    EXPECT_EQ(controller->phase(), PreviewPhase::connecting);

    // True means that the restart worked, and the reload it requested gives the preview another
    // chance to start.
    EXPECT_TRUE(finished(controller->recoverStalledPreview()));
    const auto warning = record(QStringLiteral("The app did not start in the preview. Hot restarting it."));
    ASSERT_TRUE(warning);
    EXPECT_EQ(warning->level, RunnerLogLevel::warning);
    EXPECT_EQ(requestsOf("hotRestart").size(), 1u);
    EXPECT_EQ(controller->previewReloadCount(), 1);

    // A hot restart that fails requests no reload, so the pane marks the preview live itself.
    onMethod("hotRestart", errorReply("isolate is paused"));
    // False can mean refused or failed. The failed action below shows that the restart was really
    // tried.
    EXPECT_FALSE(finished(controller->recoverStalledPreview()));
    EXPECT_EQ(controller->failedAction(), RunnerAction::hotRestart);

    controller->markPreviewLive();
    EXPECT_TRUE(controller->isPreviewLive());
    EXPECT_EQ(controller->phase(), PreviewPhase::ready);
    // Once the preview is live there is nothing to recover, so the count stays at two: one restart
    // that worked and one that failed.
    EXPECT_FALSE(finished(controller->recoverStalledPreview()));
    EXPECT_EQ(requestsOf("hotRestart").size(), 2u);

    // A new address for the preview starts the handshake again.
    ASSERT_TRUE(emitEvent(FakeJson { { "event", "flutterAppState" }, { "appId", "web" }, { "running", true },
        { "url", "http://127.0.0.1:9/" } }));
    // The test never opens this address; what matters is that it differs from the one the preview
    // was marked live with.
    ASSERT_TRUE(
        pumpUntil([&] { return controller->previewUrlText() == QStringLiteral("http://127.0.0.1:9/"); }));
    EXPECT_FALSE(controller->isPreviewLive());
    EXPECT_EQ(controller->previewUrl(), QUrl(QStringLiteral("http://127.0.0.1:9/")));
    EXPECT_EQ(controller->phase(), PreviewPhase::connecting);
}

TEST_F(actions, MarkingThePreviewLiveClearsAFailureHeldWhileTheRunnerRuns)
{
    ASSERT_TRUE(attachOutside());
    ASSERT_TRUE(pumpUntil([&] { return controller->previewReady(); }));
    ASSERT_EQ(runner(FakeJson { { "cmd", "setStage" }, { "stage", "degraded" } })["ok"], true);
    ASSERT_TRUE(pumpUntil([&] { return controller->runnerStage() == RunnerStage::degraded; }));
    // Restarting a degraded runner sends it this request, so scripting an error here leaves the
    // controller with a failure while the runner is still there.
    onMethod("retryStart", errorReply("build still failing"));
    Running<void> restarting(controller->restart());
    ASSERT_TRUE(pumpUntil([&] { return restarting.finished(); }));
    // Both conditions have to hold before the call below: a failure on record, and a preview that
    // still has its address.
    ASSERT_EQ(controller->error(), QStringLiteral("build still failing"));
    ASSERT_TRUE(controller->previewReady());

    controller->markPreviewLive();
    // Checked without pumping, so the call itself must have cleared the failure.
    EXPECT_FALSE(controller->error());
    EXPECT_TRUE(controller->isPreviewLive());
}

} // namespace
