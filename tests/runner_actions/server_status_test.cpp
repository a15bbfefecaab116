// The preview phase and the server status as pure functions of the controller's state, the
// preview app and the operations in progress, read at one instant of the test clock.

#include "app/process/server_status.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace std::chrono_literals;

namespace {

// Every age in these tests is measured back from this one fixed instant, so results at the exact
// limit do not depend on the machine's speed.
const Clock::TimePoint kNow { std::chrono::milliseconds(1'700'000'000'000) };

// Builds an operation that is exactly the given age at kNow. The default id is enough for a single
// operation; rows with several pass their own ids to keep them apart.
ActiveOperation operation(
    const QString& label, std::chrono::microseconds age, const QString& id = QStringLiteral("op"))
{
    // Working in microseconds keeps ages such as 399'500us exact, which the rounding row below
    // depends on.
    return ActiveOperation { id, label, std::chrono::time_point_cast<std::chrono::microseconds>(kNow) - age };
}

// Attached to a running runner whose preview URL is known, not yet live: "connecting".
ServerStatusInput connecting()
{
    ServerStatusInput input;
    input.state = ProcessState::running;
    input.runnerStage = RunnerStage::running;
    input.attached = true;
    input.previewUrlKnown = true;
    // The app has a name but is not launching and has no launch stage. The name is what turns up
    // in the label "Launching Shop".
    input.previewApp = ServerStatusInput::PreviewApp { QStringLiteral("Shop"), false, std::nullopt };
    input.now = kNow;
    return input;
}

// Makes a fresh connecting() input and lets the row alter it, so no row sees another's changes. A
// row that needs an unattached start assigns a whole new ServerStatusInput, which drops everything
// set by connecting().
template <typename Change> ServerStatusInput with(Change change)
{
    ServerStatusInput input = connecting();
    change(input);
    return input;
}

// Turns a status into text for comparison. Equality of ServerStatus leaves out recheckAfter, so
// comparing the objects would let a wrong recheck time pass; the text includes it and also makes a
// failure readable.
std::string describe(const ServerStatus& status)
{
    std::string text
        = serverStatusKindName(status.kind).toStdString() + " \"" + status.label.toStdString() + "\"";
    if (status.detail)
        text += " detail \"" + status.detail->toStdString() + "\"";
    if (status.recheckAfter)
        text += " recheck " + std::to_string(status.recheckAfter->count()) + "ms";
    return text;
}

TEST(status, SentenceDropsTheFirstRunRemarkAndTrailingDotsEllipsesAndSpace)
{
    // The remark goes wherever it stands and as often as it occurs, without leaving a double
    // space. Dots are cut only at the end, also when spaces lie between them, so "Waiting . . .  "
    // becomes "Waiting" while "v1.2 ready" keeps its dot. Text made of nothing but an ellipsis
    // becomes empty.
    const std::vector<std::pair<QString, QString>> rows {
        { QStringLiteral("Compiling… (first run may take 30-60s)"), QStringLiteral("Compiling") },
        { QStringLiteral("Building web app (first run may take 30-60s)..."),
            QStringLiteral("Building web app") },
        { QStringLiteral("Waiting . . .  "), QStringLiteral("Waiting") },
        { QStringLiteral("Hot reload"), QStringLiteral("Hot reload") },
        { QStringLiteral("v1.2 ready"), QStringLiteral("v1.2 ready") },
        { QStringLiteral("Step (first run may take 30-60s) and (first run may take 30-60s) more"),
            QStringLiteral("Step and more") },
        { QStringLiteral("…"), QString() },
    };
    for (const auto& [input, expected] : rows)
        EXPECT_EQ(sentence(input), expected) << input.toStdString();
}

// The rows pin the order of the rules: several inputs satisfy more than one, and the expected
// phase shows which is asked first.
TEST(status, PhaseTakesTheFirstRuleThatApplies)
{
    struct Row {
        const char* name;
        ServerStatusInput input;
        PreviewPhase phase;
    };
    const std::vector<Row> rows {
        { "idle", with([](auto& i) { i = ServerStatusInput {}; }), PreviewPhase::idle },
        { "idle after a failure", with([](auto& i) {
             // Starting from a blank input leaves the error as the only thing set, which is enough
             // to turn idle into failed.
             i = ServerStatusInput {};
             i.error = QStringLiteral("broken");
         }),
            PreviewPhase::failed },
        { "stopping beats a failure", with([](auto& i) {
             // A stop under way is reported as such even while an error is held, so stopping has
             // to be tested before failed.
             i.state = ProcessState::stopping;
             i.error = QStringLiteral("broken");
         }),
            PreviewPhase::stopping },
        { "failure while attached", with([](auto& i) { i.error = QStringLiteral("broken"); }),
            PreviewPhase::failed },
        { "degraded runner", with([](auto& i) { i.runnerStage = RunnerStage::degraded; }),
            PreviewPhase::failed },
        { "fetching packages", with([](auto& i) {
             // The process is starting and nothing is attached. The flag alone separates this
             // phase from startingVellmarch in the next row.
             i = ServerStatusInput {};
             i.state = ProcessState::starting;
             i.fetchingDependencies = true;
         }),
            PreviewPhase::fetchingDependencies },
        { "not attached yet", with([](auto& i) {
             i = ServerStatusInput {};
             i.state = ProcessState::starting;
         }),
            PreviewPhase::startingVellmarch },
        { "url known", connecting(), PreviewPhase::connecting },
        { "live", with([](auto& i) { i.previewLive = true; }), PreviewPhase::ready },
        { "server runs, no url", with([](auto& i) { i.previewUrlKnown = false; }), PreviewPhase::loadingApp },
        { "app launching while the server starts", with([](auto& i) {
             // The app already launching outweighs the server's starting stage. The following row
             // has the same server state without the launch and gets waitingForServer.
             i.state = ProcessState::starting;
             i.runnerStage = RunnerStage::starting;
             i.previewUrlKnown = false;
             i.previewApp->launching = true;
         }),
            PreviewPhase::loadingApp },
        { "server starting", with([](auto& i) {
             i.state = ProcessState::starting;
             i.runnerStage = RunnerStage::starting;
             i.previewUrlKnown = false;
         }),
            PreviewPhase::waitingForServer },
        { "attached before the snapshot", with([](auto& i) {
             // Attached, but the runner has not yet told its stage or its app. This counts as
             // waiting for the server, not as an unattached start.
             i.state = ProcessState::starting;
             i.runnerStage.reset();
             i.previewUrlKnown = false;
             i.previewApp.reset();
         }),
            PreviewPhase::waitingForServer },
    };
    // Names are compared instead of enum values so that a failure prints the phases in words.
    for (const Row& row : rows)
        EXPECT_EQ(previewPhaseName(previewPhaseOf(row.input)), previewPhaseName(row.phase)) << row.name;
}

// Covers the label and detail for the same kinds of input. The order matters here as well: a
// failure comes before operations, and a launch stage before the app's name.
TEST(status, StatusTakesTheFirstRuleThatApplies)
{
    struct Row {
        const char* name;
        ServerStatusInput input;
        ServerStatus status;
    };
    // None of the busy rows here expects a detail or a recheck, so the helper fixes both as
    // absent.
    const auto busy = [](const char* label) {
        return ServerStatus { ServerStatusKind::busy, QString::fromUtf8(label), std::nullopt, std::nullopt };
    };
    const auto stopped = [](const char* label, std::optional<QString> detail = std::nullopt) {
        return ServerStatus { ServerStatusKind::stopped, QString::fromUtf8(label), detail, std::nullopt };
    };
    const QString failure = QStringLiteral("The Vellmarch runner stopped with exit code 3.");
    const std::vector<Row> rows {
        { "stopping", with([](auto& i) { i.state = ProcessState::stopping; }), busy("Stopping the server") },
        { "stopped cleanly", ServerStatusInput {}, stopped("Stopped") },
        { "stopped after a failure", with([&](auto& i) {
             // With no runner attached the label stays "Stopped" and the failure moves into the
             // detail. The same error on an attached runner is labelled "Failed" further down.
             i = ServerStatusInput {};
             i.error = failure;
         }),
            stopped("Stopped", failure) },
        { "build failed", with([](auto& i) { i.runnerStage = RunnerStage::degraded; }),
            stopped("Build failed", kBuildFailedDetail) },
        { "build failed with a failure held", with([&](auto& i) {
             // A degraded runner keeps the label "Build failed" in either case. A held failure
             // replaces the general kBuildFailedDetail, as it says more.
             i.runnerStage = RunnerStage::degraded;
             i.error = failure;
         }),
            stopped("Build failed", failure) },
        { "failed while attached", with([&](auto& i) { i.error = failure; }), stopped("Failed", failure) },
        { "failure beats an old operation", with([&](auto& i) {
             // At 5s the operation is old enough to be shown, so only the precedence of the
             // failure keeps "Migrating" out of the label.
             i.error = failure;
             i.activeOperations = { operation(QStringLiteral("Migrating"), 5s) };
         }),
            stopped("Failed", failure) },
        { "ready", with([](auto& i) { i.previewLive = true; }),
            ServerStatus {
                ServerStatusKind::running, QStringLiteral("Running"), std::nullopt, std::nullopt } },
        { "fetching packages", with([](auto& i) {
             i = ServerStatusInput {};
             i.state = ProcessState::starting;
             i.fetchingDependencies = true;
         }),
            busy("Fetching packages") },
        { "starting", with([](auto& i) {
             i = ServerStatusInput {};
             i.state = ProcessState::starting;
         }),
            busy("Starting Vellmarch") },
        { "waiting for the server", with([](auto& i) {
             i.state = ProcessState::starting;
             i.runnerStage = RunnerStage::starting;
             i.previewUrlKnown = false;
         }),
            busy("Starting the server") },
        { "launching the app", with([](auto& i) { i.previewUrlKnown = false; }), busy("Launching Shop") },
        { "launching without an app", with([](auto& i) {
             // Without a known app there is no name to put in, and the label falls back to general
             // words.
             i.previewUrlKnown = false;
             i.previewApp.reset();
         }),
            busy("Launching the app") },
        { "launch stage", with([](auto& i) {
             // The stage text takes the place of "Launching Shop" and passes through the same
             // trimming as sentence(), which leaves "Compiling".
             i.previewUrlKnown = false;
             i.previewApp->launching = true;
             i.previewApp->launchStage = QStringLiteral("Compiling… (first run may take 30-60s)");
         }),
            busy("Compiling") },
        { "connecting", connecting(), busy("Loading the app") },
    };
    for (const Row& row : rows) {
        const ServerStatus status = serverStatusOf(row.input);
        EXPECT_EQ(describe(status), describe(row.status)) << row.name;
    }
}

// An operation replaces the label from an age of 400 ms on. While none is old enough, the status
// carries the time until the first one will be, so that the reader knows when to ask again.
TEST(status, OperationsShowOnceTheyAreFourHundredMillisecondsOld)
{
    struct Row {
        const char* name;
        std::vector<ActiveOperation> operations;
        bool live;
        ServerStatus status;
    };
    // The recheck is given only by rows in which a young operation is still waiting to be shown.
    const auto busy = [](const char* label, std::optional<std::chrono::milliseconds> recheck = std::nullopt) {
        return ServerStatus { ServerStatusKind::busy, QString::fromUtf8(label), std::nullopt, recheck };
    };
    // The recheck is 400 ms less the age, rounded up: 399.5 ms leaves 0.5 ms and gives 1 ms, where
    // rounding down would give 0. With ages of 100 and 300 ms the smaller remainder, 100 ms,
    // counts. Among those old enough the latest start wins, so 1s beats 2s, and a younger one then
    // adds no recheck. Streams neither show nor cause a recheck. A live preview drops the recheck
    // but still gives way to an old operation.
    const std::vector<Row> rows {
        { "399 ms is too young", { operation(QStringLiteral("Migrating"), 399ms) }, false,
            busy("Loading the app", 1ms) },
        { "400 ms shows", { operation(QStringLiteral("Migrating"), 400ms) }, false, busy("Migrating") },
        { "half a millisecond short waits a whole one", { operation(QStringLiteral("Migrating"), 399'500us) },
            false, busy("Loading the app", 1ms) },
        { "the least time missing",
            { operation(QStringLiteral("A"), 100ms, QStringLiteral("a")),
                operation(QStringLiteral("B"), 300ms, QStringLiteral("b")) },
            false, busy("Loading the app", 100ms) },
        { "newest old enough wins",
            { operation(QStringLiteral("Older"), 2s, QStringLiteral("a")),
                operation(QStringLiteral("Newer"), 1s, QStringLiteral("b")),
                operation(QStringLiteral("Young"), 10ms, QStringLiteral("c")) },
            false, busy("Newer") },
        { "stream operations never show", { operation(QStringLiteral("STREAM server logs"), 1h) }, false,
            busy("Loading the app") },
        { "a stream beside an old one",
            { operation(QStringLiteral("Seeding the database…"), 3s, QStringLiteral("a")),
                operation(QStringLiteral("STREAM app logs"), 1s, QStringLiteral("b")) },
            false, busy("Seeding the database") },
        { "first run remark and ellipsis trimmed",
            { operation(QStringLiteral("Building web app (first run may take 30-60s)…"), 1s) }, false,
            busy("Building web app") },
        { "ready hides a young one without a recheck", { operation(QStringLiteral("Migrating"), 10ms) }, true,
            ServerStatus {
                ServerStatusKind::running, QStringLiteral("Running"), std::nullopt, std::nullopt } },
        { "ready still shows an old one", { operation(QStringLiteral("Migrating"), 1s) }, true,
            busy("Migrating") },
    };
    for (const Row& row : rows) {
        ServerStatusInput input = connecting();
        input.previewLive = row.live;
        input.activeOperations = row.operations;
        const ServerStatus status = serverStatusOf(input);
        EXPECT_EQ(describe(status), describe(row.status)) << row.name;
    }
}

TEST(status, RecheckAfterIsNoPartOfEqualityAndKindsKeepTheirOrder)
{
    // Starts with a recheck of 1ms so that clearing it in the copy makes a real difference between
    // the two.
    const ServerStatus a { ServerStatusKind::busy, QStringLiteral("Loading the app"), std::nullopt, 1ms };
    ServerStatus b = a;
    b.recheckAfter.reset();
    EXPECT_EQ(a, b);
    // A differing detail does count, which shows that the equality above is not too loose.
    b.detail = QStringLiteral("more");
    EXPECT_NE(a, b);
    // The status indicator compares positions.
    EXPECT_LT(static_cast<int>(ServerStatusKind::running), static_cast<int>(ServerStatusKind::stopped));
    // Together with the line before it this fixes the order running, stopped, busy. Reordering the
    // enum would compile and still break code that relies on positions.
    EXPECT_LT(static_cast<int>(ServerStatusKind::stopped), static_cast<int>(ServerStatusKind::busy));
}

} // namespace
