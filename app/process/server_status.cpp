/*
 * Turns one reading of the runner's condition into a preview phase and a status label.
 * VellmarchProcessController::statusInput gathers the controller's fields, the preview's facts and
 * the log's active operations into a plain value, and two free functions judge that value without
 * touching the controller. serverStatusOf settles stopping, idle and failure first, then looks for
 * a long-running operation, and falls back on previewPhaseOf for its wording. ProcessServerStatus
 * is a thin view over the controller that also passes on changes of the log.
 */
#include "app/process/server_status.h"

#include "app/process/runtime_views.h"
#include "app/process/vellmarch_process_controller.h"

namespace corvane {

QString previewPhaseName(PreviewPhase phase)
{
    switch (phase) {
    case PreviewPhase::idle:
        return QStringLiteral("idle");
    case PreviewPhase::fetchingDependencies:
        return QStringLiteral("fetchingDependencies");
    case PreviewPhase::startingVellmarch:
        return QStringLiteral("startingVellmarch");
    case PreviewPhase::waitingForServer:
        return QStringLiteral("waitingForServer");
    case PreviewPhase::loadingApp:
        return QStringLiteral("loadingApp");
    case PreviewPhase::connecting:
        return QStringLiteral("connecting");
    case PreviewPhase::ready:
        return QStringLiteral("ready");
    case PreviewPhase::stopping:
        return QStringLiteral("stopping");
    case PreviewPhase::failed:
        return QStringLiteral("failed");
    }
    return {};
}

QString serverStatusKindName(ServerStatusKind kind)
{
    switch (kind) {
    case ServerStatusKind::running:
        return QStringLiteral("running");
    case ServerStatusKind::stopped:
        return QStringLiteral("stopped");
    case ServerStatusKind::busy:
        return QStringLiteral("busy");
    }
    return {};
}

// The remark goes first, because its closing bracket would otherwise stop the trimming at once.
// "Compiling... (first run may take 30-60s)" becomes "Compiling...", then `end` walks from 12 back
// to 9 and "Compiling" is left. Text made only of dots and spaces comes out empty.
QString sentence(const QString& text)
{
    QString result = text;
    result.remove(QStringLiteral(" (first run may take 30-60s)"));
    qsizetype end = result.size();
    while (end > 0) {
        const QChar last = result.at(end - 1);
        if (last != QLatin1Char('.') && last != QChar(0x2026) && !last.isSpace())
            break;
        --end;
    }
    result.truncate(end);
    return result;
}

// The order of the tests is the rule, since each relies on those above it not having matched. An
// error turns idle into failed, but a stop under way is reported even when an error is set.
PreviewPhase previewPhaseOf(const ServerStatusInput& input)
{
    if (input.state == ProcessState::idle)
        return input.error ? PreviewPhase::failed : PreviewPhase::idle;
    if (input.state == ProcessState::stopping)
        return PreviewPhase::stopping;
    if (input.error || input.runnerStage == RunnerStage::degraded)
        return PreviewPhase::failed;
    // Tested before `attached`: without a connection the next test would answer startingVellmarch
    // while packages are still being fetched.
    if (input.fetchingDependencies)
        return PreviewPhase::fetchingDependencies;
    if (!input.attached)
        return PreviewPhase::startingVellmarch;
    // A known address outranks a launching app: the phase is connecting until the preview is live,
    // then ready.
    if (input.previewUrlKnown)
        return input.previewLive ? PreviewPhase::ready : PreviewPhase::connecting;
    if ((input.previewApp && input.previewApp->launching) || input.runnerStage == RunnerStage::running)
        return PreviewPhase::loadingApp;
    return PreviewPhase::waitingForServer;
}

namespace {

ServerStatus busy(QString label, std::optional<std::chrono::milliseconds> recheckAfter)
{
    return ServerStatus { ServerStatusKind::busy, std::move(label), std::nullopt, recheckAfter };
}

ServerStatus stopped(QString label, std::optional<QString> detail = std::nullopt)
{
    return ServerStatus { ServerStatusKind::stopped, std::move(label), std::move(detail), std::nullopt };
}

} // namespace

// Failures are settled before the operations are looked at, so an operation still in the log
// cannot hide a stopped or failed server. A degraded runner is tested before the general error and
// so reads "Build failed" even when an error is set; that error then becomes the detail.
ServerStatus serverStatusOf(const ServerStatusInput& input)
{
    if (input.state == ProcessState::stopping)
        return busy(QStringLiteral("Stopping the server"), std::nullopt);
    if (input.state == ProcessState::idle)
        return stopped(QStringLiteral("Stopped"), input.error);
    if (input.runnerStage == RunnerStage::degraded)
        return stopped(QStringLiteral("Build failed"), input.error ? *input.error : kBuildFailedDetail);
    if (input.error)
        return stopped(QStringLiteral("Failed"), input.error);

    // The newest operation old enough to show wins; a younger one only says when to look again.
    std::optional<std::chrono::milliseconds> recheckAfter;
    const auto now = std::chrono::time_point_cast<std::chrono::microseconds>(input.now);
    // Walks from the newest start to the oldest. With operations 150 ms and 900 ms old, the first
    // is too young and notes a wait of 250 ms, then the second passes the 400 ms threshold and its
    // label is returned. With ages of 150 ms and 300 ms neither passes, and the shorter wait of
    // 100 ms is kept.
    for (auto it = input.activeOperations.rbegin(); it != input.activeOperations.rend(); ++it) {
        // Skipped whatever their age, so they neither show as busy nor set a time to look again.
        if (it->label.startsWith(QStringLiteral("STREAM ")))
            continue;
        const auto age = now - it->startedAt;
        if (age >= kBusyOperationThreshold)
            return busy(sentence(it->label), std::nullopt);
        // Rounded up: a re-read a fraction of a millisecond early would find it still too young.
        const auto missing = std::chrono::ceil<std::chrono::milliseconds>(kBusyOperationThreshold - age);
        if (!recheckAfter || missing < *recheckAfter)
            recheckAfter = missing;
    }

    switch (previewPhaseOf(input)) {
    case PreviewPhase::ready:
        return ServerStatus { ServerStatusKind::running, QStringLiteral("Running"), std::nullopt,
            std::nullopt };
    case PreviewPhase::fetchingDependencies:
        return busy(QStringLiteral("Fetching packages"), recheckAfter);
    case PreviewPhase::startingVellmarch:
        return busy(QStringLiteral("Starting Vellmarch"), recheckAfter);
    case PreviewPhase::waitingForServer:
        return busy(QStringLiteral("Starting the server"), recheckAfter);
    case PreviewPhase::loadingApp: {
        if (input.previewApp && input.previewApp->launchStage) {
            // A stage that is nothing but dots says nothing; the app's name does.
            const QString stage = sentence(*input.previewApp->launchStage);
            if (!stage.isEmpty())
                return busy(stage, recheckAfter);
        }
        return busy(QStringLiteral("Launching ")
                + (input.previewApp ? input.previewApp->name : QStringLiteral("the app")),
            recheckAfter);
    }
    case PreviewPhase::connecting:
        return busy(QStringLiteral("Loading the app"), recheckAfter);
    // These three were already answered above the loop; they are listed so that the switch names
    // each phase.
    case PreviewPhase::idle:
    case PreviewPhase::stopping:
    case PreviewPhase::failed:
        break;
    }
    return stopped(QStringLiteral("Stopped"));
}

ServerStatusInput VellmarchProcessController::statusInput() const
{
    ServerStatusInput input;
    input.state = state();
    input.error = m_error;
    input.runnerStage = m_runnerStage;
    input.fetchingDependencies = m_fetchingDependencies;
    input.attached = isAttached();
    input.previewUrlKnown = m_preview.addressText().has_value();
    input.previewLive = m_preview.isLive();
    // Without an app the field stays empty, and serverStatusOf then words the label with "the app"
    // instead of a name.
    if (const std::shared_ptr<const FlutterAppLog> app = m_preview.app())
        input.previewApp = ServerStatusInput::PreviewApp { app->config().name, app->status().launching,
            app->status().launchStage };
    input.activeOperations = m_log->activeOperations();
    input.now = Clock::instance().now();
    return input;
}

PreviewPhase VellmarchProcessController::phase() const { return previewPhaseOf(statusInput()); }

ServerStatus VellmarchProcessController::serverStatus() const { return serverStatusOf(statusInput()); }

// Built on the first call and kept, so later callers get a reference to the same object.
ServerStatusView& VellmarchProcessController::status()
{
    if (!m_status)
        m_status = std::make_unique<ProcessServerStatus>(*this);
    return *m_status;
}

ServerStatus ProcessServerStatus::serverStatus() const { return m_controller.serverStatus(); }

// The status depends on the log's active operations as well as on the controller, so a listener
// has to hear both.
ListenerRegistration ProcessServerStatus::addListener(QObject* context, std::function<void()> listener)
{
    return listenToAll({ &m_controller, &m_controller.log() }, context, std::move(listener));
}

} // namespace corvane
