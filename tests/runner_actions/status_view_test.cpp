// The status the status bar shows and the preview phase, read from a controller that follows a
// fake runner, with the test clock deciding how old an operation is.

#include "tests/runner_actions/attached_controller.h"

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;

namespace {

// Adds a recorder to the attached-controller fixture, for phases that come and go while the test
// is pumping and could be missed by looking at the controller afterwards.
class statusView : public AttachedController {
protected:
    // Every distinct (phase, status) the status view's listeners were told about, in order.
    void record()
    {
        // Phase and label are both read inside the notification, so an entry shows the pair as a
        // listener would find it at that moment.
        m_listening = controller->status().addListener(controller.get(), [this] {
            const std::string seen = previewPhaseName(controller->phase()).toStdString() + " / "
                + controller->status().serverStatus().label.toStdString();
            // Only a repeat of the latest entry is dropped. A pair that comes back after a
            // different one is stored again.
            if (seen_.empty() || seen_.back() != seen)
                seen_.push_back(seen);
        });
    }
    bool saw(const std::string& entry) const
    {
        return std::find(seen_.begin(), seen_.end(), entry) != seen_.end();
    }

    std::vector<std::string> seen_;
    // Held by the fixture so that the registration outlives record().
    ListenerRegistration m_listening;
};

TEST_F(statusView, ALaunchedStartGoesThroughEveryPhaseToRunning)
{
    makeController();
    // Recording has to begin before the launch, since the first two phases are over by the time
    // the first wait returns.
    record();
    // With this setting the runner waits in its starting stage until the setStage command below
    // moves it on, which makes that stage observable.
    ASSERT_TRUE(launchOwn(FakeJson { { "runningAfterMs", -1 } }, false));
    ASSERT_TRUE(pumpUntil([&] { return controller->runnerStage() == RunnerStage::starting; }));
    EXPECT_TRUE(saw("fetchingDependencies / Fetching packages"));
    EXPECT_TRUE(saw("startingVellmarch / Starting Vellmarch"));
    EXPECT_EQ(controller->phase(), PreviewPhase::waitingForServer);
    EXPECT_EQ(controller->serverStatus().label, QStringLiteral("Starting the server"));

    // The server now runs but has no preview URL yet, so the phase is loadingApp and the label
    // names the app.
    ASSERT_EQ(control(FakeJson { { "cmd", "setStage" }, { "stage", "running" } })["ok"], true);
    ASSERT_TRUE(pumpUntil([&] { return controller->phase() == PreviewPhase::loadingApp; }));
    EXPECT_EQ(controller->serverStatus(),
        (ServerStatus {
            ServerStatusKind::busy, QStringLiteral("Launching Shop"), std::nullopt, std::nullopt }));

    // The launch stage changes the label alone. Its first-run remark and ellipsis are trimmed on
    // the way, leaving "Compiling".
    const FakeJson launching { { "event", "flutterAppState" }, { "appId", "web" }, { "running", false },
        { "launching", true }, { "launchStage", "Compiling… (first run may take 30-60s)" } };
    ASSERT_TRUE(control(FakeJson { { "cmd", "emit" }, { "params", launching } })["ok"] == true);
    ASSERT_TRUE(pumpUntil([&] { return controller->serverStatus().label == QStringLiteral("Compiling"); }));

    // The URL moves the phase on to connecting. An app reported as running is still not ready.
    const FakeJson served { { "event", "flutterAppState" }, { "appId", "web" }, { "running", true },
        { "url", "http://127.0.0.1:5/" } };
    ASSERT_TRUE(control(FakeJson { { "cmd", "emit" }, { "params", served } })["ok"] == true);
    ASSERT_TRUE(pumpUntil([&] { return controller->phase() == PreviewPhase::connecting; }));
    EXPECT_EQ(controller->serverStatus().label, QStringLiteral("Loading the app"));
    EXPECT_FALSE(controller->isReady());

    // Readiness comes from this call and not from a runner event. It takes effect at once, so
    // nothing is pumped before the checks.
    controller->markPreviewLive();
    EXPECT_TRUE(controller->isReady());
    EXPECT_EQ(controller->serverStatus(),
        (ServerStatus { ServerStatusKind::running, QStringLiteral("Running"), std::nullopt, std::nullopt }));
    EXPECT_EQ(seen_.back(), "ready / Running");

    // The stop is started but not awaited, because the stopping phase can only be seen before it
    // completes.
    Running<void> stopping(controller->stop());
    EXPECT_EQ(controller->phase(), PreviewPhase::stopping);
    EXPECT_EQ(controller->serverStatus().label, QStringLiteral("Stopping the server"));
    EXPECT_EQ(controller->serverStatus().kind, ServerStatusKind::busy);
    ASSERT_TRUE(pumpUntil([&] { return stopping.finished(); }));
    EXPECT_EQ(controller->phase(), PreviewPhase::idle);
    EXPECT_EQ(controller->serverStatus(),
        (ServerStatus { ServerStatusKind::stopped, QStringLiteral("Stopped"), std::nullopt, std::nullopt }));
}

TEST_F(statusView, AnOperationShowsFourHundredMillisecondsAfterItStarted)
{
    ASSERT_TRUE(attachOutside());
    ASSERT_TRUE(pumpUntil([&] { return controller->phase() == PreviewPhase::connecting; }));
    int heard = 0;
    // Registered after the connecting phase is reached, so the count covers nothing but what the
    // operation causes.
    const ListenerRegistration listening
        = controller->status().addListener(controller.get(), [&] { ++heard; });
    const ServerStatus connecting { ServerStatusKind::busy, QStringLiteral("Loading the app"), std::nullopt,
        std::nullopt };

    // Only the log changes here: the status view hears it all the same. The clock stands still
    // while the event travels.
    const FakeJson started { { "event", "operationStarted" }, { "id", "seed" },
        { "label", "Seeding the database… (first run may take 30-60s)" },
        { "startedAt", isoAgo(399ms).toStdString() } };
    ASSERT_TRUE(emitEvent(started));
    ASSERT_TRUE(waitUntil([&] { return !controller->log().activeOperations().empty(); }));
    EXPECT_GT(heard, 0);
    ServerStatus status = controller->status().serverStatus();
    EXPECT_EQ(status, connecting);
    // Checked separately because equality ignores recheckAfter. The operation is 399 ms old, which
    // leaves 1 ms.
    EXPECT_EQ(status.recheckAfter, 1ms);

    // Advancing by exactly the time the status asked for brings the age to 400 ms, the first at
    // which the operation shows.
    clock.advance(*status.recheckAfter);
    status = controller->status().serverStatus();
    EXPECT_EQ(status,
        (ServerStatus {
            ServerStatusKind::busy, QStringLiteral("Seeding the database"), std::nullopt, std::nullopt }));
    EXPECT_FALSE(status.recheckAfter);

    // A log stream never shows, however old.
    const FakeJson stream { { "event", "operationStarted" }, { "id", "stream" },
        { "label", "STREAM server logs" }, { "startedAt", isoAgo(1h).toStdString() } };
    ASSERT_TRUE(emitEvent(stream));
    const FakeJson done { { "event", "operationCompleted" }, { "operationId", "seed" },
        { "label", "Seeding the database" }, { "success", true }, { "durationMs", 420 } };
    ASSERT_TRUE(emitEvent(done));
    // The id is needed besides the size: before either event arrives the list also holds one
    // operation, the seeding.
    ASSERT_TRUE(waitUntil([&] {
        const std::vector<ActiveOperation> active = controller->log().activeOperations();
        return active.size() == 1 && active.front().id == QStringLiteral("stream");
    }));
    status = controller->status().serverStatus();
    EXPECT_EQ(status, connecting);
    // The remaining stream is an hour old, yet it neither shows nor asks for a recheck.
    EXPECT_FALSE(status.recheckAfter);

    // Once the preview is live a young operation leaves "Running" alone, with no recheck.
    controller->markPreviewLive();
    const FakeJson young { { "event", "operationStarted" }, { "id", "young" }, { "label", "Hot reload" },
        { "startedAt", isoAgo(10ms).toStdString() } };
    ASSERT_TRUE(emitEvent(young));
    // Two are expected, the stream from before and the new one.
    ASSERT_TRUE(waitUntil([&] { return controller->log().activeOperations().size() == 2; }));
    status = controller->status().serverStatus();
    EXPECT_EQ(status.label, QStringLiteral("Running"));
    EXPECT_FALSE(status.recheckAfter);
}

TEST_F(statusView, AnOutsideStopIsIdleAndAFailureKeepsItsSentence)
{
    struct Row {
        int exitCode;
        PreviewPhase phase;
        std::optional<QString> detail;
    };
    // The exit code alone decides: 0 leaves a plain idle state, 3 a failure whose sentence becomes
    // the detail. The label is "Stopped" in both.
    const std::vector<Row> rows {
        { 0, PreviewPhase::idle, std::nullopt },
        { 3, PreviewPhase::failed, QStringLiteral("The Vellmarch runner stopped with exit code 3.") },
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.exitCode);
        // Each round attaches under a name of its own, "ended0" and then "ended1", so the second
        // does not meet what the first left behind.
        ASSERT_TRUE(attachOutside(FakeJson::object(), true, QStringLiteral("ended%1").arg(index++)));
        outside->control(FakeJson { { "cmd", "exit" }, { "code", row.exitCode }, { "manifest", "finished" },
            { "exitCode", row.exitCode } });
        // The process state becomes idle after either exit, so it can be waited for in both rows.
        // The phase is what tells them apart.
        ASSERT_TRUE(pumpUntil([&] { return controller->state() == ProcessState::idle; }));
        EXPECT_EQ(controller->phase(), row.phase);
        EXPECT_EQ(controller->serverStatus(),
            (ServerStatus {
                ServerStatusKind::stopped, QStringLiteral("Stopped"), row.detail, std::nullopt }));
        // The finished runner is let go before the next round attaches a new one.
        outside.reset();
    }
}

} // namespace
