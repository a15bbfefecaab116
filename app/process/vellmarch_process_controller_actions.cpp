// The controller's runner actions (hot restart and the migration commands, one at a time) and
// the preview's side of the runner: which app it shows, launching that app when nothing else
// will, and the handshake with the preview pane (reload, live, stalled).

#include "app/process/vellmarch_process_controller.h"

#include "app/util/async.h"
#include "app/util/failure.h"

namespace corvane {

namespace {

// The bool carries no news of its own: the client call gives no value, and runAction needs one to
// tell a finished call from an empty optional.
QCoro::Task<bool> requestHotRestart(RunnerClient* client)
{
    co_await client->hotRestart();
    co_return true;
}

QCoro::Task<bool> requestApplyMigrations(RunnerClient* client)
{
    co_await client->applyMigrations();
    co_return true;
}

QCoro::Task<MigrationResult> requestMigration(RunnerClient* client, RunnerAction action, bool force)
{
    if (action == RunnerAction::createRepairMigration)
        co_return co_await client->createRepairMigration(force);
    co_return co_await client->createMigration(force);
}

} // namespace

// Runs one action at a time against the runner. Nothing suspends between the test of
// m_runningAction and its assignment, so a call made while another waits finds it set and returns
// empty, leaving the recorded failure alone. Empty can therefore mean refused, failed or
// controller destroyed. The body is held by reference across the wait, so the caller must keep it
// alive until the task ends, as the callers here do with a local.
template <typename T>
QCoro::Task<std::optional<T>> VellmarchProcessController::runAction(
    RunnerAction action, const std::function<QCoro::Task<T>(RunnerClient*)>& body)
{
    if (!m_client || m_runningAction)
        co_return std::nullopt;
    QPointer<VellmarchProcessController> self(this);
    m_runningAction = action;
    m_failedAction.reset();
    m_actionError.reset();
    notify();

    std::optional<T> result;
    std::optional<QString> failure;
    try {
        result = co_await body(m_client.get());
    } catch (...) {
        // Only a local is written here, because the controller may already be gone when the
        // exception arrives; members are touched after the check of self.
        failure = failureText(std::current_exception());
    }
    if (!self)
        co_return std::nullopt;
    // Cleared before the notification, so that listeners see the end of the action and its
    // failure, if there is one, in the same step.
    m_runningAction.reset();
    if (failure) {
        m_failedAction = action;
        m_actionError = failure;
        m_log->addLocal(label(action) + QStringLiteral(" failed."), RunnerLogLevel::error, failure);
        result.reset();
    }
    notify();
    co_return result;
}

// The preview is asked to reload only after the runner's restart call has finished. A refused or
// failed restart returns false without requesting a reload.
QCoro::Task<bool> VellmarchProcessController::hotRestart()
{
    if (!canHotRestart())
        co_return false;
    QPointer<VellmarchProcessController> self(this);
    const std::function<QCoro::Task<bool>(RunnerClient*)> body = requestHotRestart;
    const std::optional<bool> done = co_await runAction<bool>(RunnerAction::hotRestart, body);
    if (!self || !done)
        co_return false;
    requestPreviewReload();
    co_return true;
}

QCoro::Task<std::optional<MigrationResult>> VellmarchProcessController::migration(
    RunnerAction action, bool force)
{
    if (!canMigrate())
        co_return std::nullopt;
    QPointer<VellmarchProcessController> self(this);
    // The lambda is not a coroutine itself. It passes its captures on as arguments, so
    // requestMigration's own frame keeps copies of them while it waits.
    const std::function<QCoro::Task<MigrationResult>(RunnerClient*)> body
        = [action, force](RunnerClient* client) { return requestMigration(client, action, force); };
    const std::optional<MigrationResult> result = co_await runAction<MigrationResult>(action, body);
    // A result that stopped at warnings is the caller's question to the user, not a failure.
    if (self && result && result->isError && !result->abortedForWarnings) {
        // The runner answered without throwing, so runAction recorded no failure and has already
        // notified. The failure is added here, which takes a second notification, and the result
        // still goes back to the caller.
        m_failedAction = action;
        m_actionError = result->message;
        notify();
    }
    co_return result;
}

QCoro::Task<std::optional<MigrationResult>> VellmarchProcessController::createMigration(bool force)
{
    co_return co_await migration(RunnerAction::createMigration, force);
}

QCoro::Task<std::optional<MigrationResult>> VellmarchProcessController::createRepairMigration(bool force)
{
    co_return co_await migration(RunnerAction::createRepairMigration, force);
}

QCoro::Task<MigrationApplyOutcome> VellmarchProcessController::applyMigrations()
{
    // Refused before anything is sent, so that an earlier failure still on record cannot be
    // mistaken for this call's.
    if (!canMigrate())
        co_return MigrationApplyOutcome::refused;
    const std::function<QCoro::Task<bool>(RunnerClient*)> body = requestApplyMigrations;
    const std::optional<bool> done = co_await runAction<bool>(RunnerAction::applyMigrations, body);
    // The request either yields true or throws, so the value needs no look: an empty optional
    // alone marks the failure.
    co_return done ? MigrationApplyOutcome::applied : MigrationApplyOutcome::failed;
}

// Takes the strongest sign first: an app that has reported an address, then one on the web-server
// device, then the first in the log. With a desktop app and a web-server app that both lack an
// address, the second is chosen; once the desktop app alone reports one, it takes over. Without
// apps the result is null.
std::shared_ptr<const FlutterAppLog> VellmarchProcessController::previewApp() const
{
    const auto apps = m_log->apps();
    for (const auto& app : apps) {
        if (app->status().url)
            return app;
    }
    for (const auto& app : apps) {
        if (app->config().device == QStringLiteral("web-server"))
            return app;
    }
    return apps.empty() ? nullptr : apps.front();
}

// Tells whether the address changed and leaves notifying to the caller. A change, including an
// address that disappeared, drops the live mark, because that mark was given for the previous
// address.
bool VellmarchProcessController::syncPreviewUrl()
{
    std::optional<QString> url;
    if (const std::shared_ptr<const FlutterAppLog> app = previewApp())
        url = app->status().url;
    if (url == m_previewUrl)
        return false;
    m_previewUrl = std::move(url);
    m_previewLive = false;
    return true;
}

std::optional<QUrl> VellmarchProcessController::previewUrl() const
{
    if (!m_previewUrl)
        return std::nullopt;
    // Strict parsing rejects malformed text, where the tolerant mode would try to repair it.
    const QUrl url(*m_previewUrl, QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty())
        return std::nullopt;
    return url;
}

bool VellmarchProcessController::previewReady() const
{
    // An address alone is not enough. In any state but starting and running the preview counts as
    // not ready, which also blocks reload requests and the live mark.
    const ProcessState current = state();
    return m_previewUrl && (current == ProcessState::starting || current == ProcessState::running);
}

void VellmarchProcessController::requestPreviewReload()
{
    if (!previewReady())
        return;
    // A counter, unlike a flag, needs no resetting: whoever remembers the last value can see that
    // another reload was requested.
    ++m_previewReloadCount;
    notify();
}

void VellmarchProcessController::markPreviewLive()
{
    if (!previewReady() || m_previewLive)
        return;
    m_previewLive = true;
    // A preview that came up also clears the error the controller had on record, so both changes
    // go out in one notification.
    m_error.reset();
    notify();
}

QCoro::Task<bool> VellmarchProcessController::recoverStalledPreview()
{
    if (!previewReady() || m_previewLive || !m_client || m_runnerStage != RunnerStage::running
        || m_isStopping)
        co_return false;
    QPointer<VellmarchProcessController> self(this);
    m_log->addLocal(
        QStringLiteral("The app did not start in the preview. Hot restarting it."), RunnerLogLevel::warning);
    // The count tells more than the restart's own result, since requestPreviewReload does nothing
    // when the preview is no longer ready. If it goes from 3 to 4, the answer is true; if the
    // restart fails and it stays at 3, the answer is false.
    const int before = m_previewReloadCount;
    co_await hotRestart();
    const bool reloadRequested = self && m_previewReloadCount != before;
    co_return reloadRequested;
}

std::optional<QString> VellmarchProcessController::projectPath() const
{
    return m_session ? m_session->projectPath() : std::nullopt;
}

void VellmarchProcessController::dismissRegistrationCode()
{
    if (!m_registrationCode)
        return;
    m_registrationCode.reset();
    notify();
}

// Each call tests every condition afresh, so an early return costs nothing and a later call can
// still launch. For example, an app with autoLaunch set is skipped while m_launchedRunner is set;
// with it unset, the app is launched here once the runner's stage is running and the app is
// neither running nor launching.
void VellmarchProcessController::launchPreviewAppIfIdle()
{
    if (!m_client)
        return;
    const std::shared_ptr<const FlutterAppLog> app = previewApp();
    if (!app)
        return;
    // An app that launches itself is left to the runner this controller started; a runner
    // started elsewhere may have been told not to.
    if (app->config().autoLaunch && m_launchedRunner)
        return;
    if (m_previewLaunchRequested || !m_canLaunchApps || m_runnerStage != RunnerStage::running)
        return;
    if (app->status().running || app->status().launching)
        return;
    // Set before the request and kept after a failure: one launch per start.
    m_previewLaunchRequested = true;
    startWithoutWaiting(
        launchPreviewApp(app->config().id, app->config().name), QStringLiteral("launching the preview app"));
}

// The id and name are taken by value because this task can outlive the caller's hold on the app.
// The generation is noted before the wait, so that a late failure can be matched to the start it
// belongs to.
QCoro::Task<> VellmarchProcessController::launchPreviewApp(QString appId, QString appName)
{
    QPointer<VellmarchProcessController> self(this);
    const quint64 generation = m_generation;
    std::optional<QString> failure;
    try {
        co_await m_client->launchFlutterApp(appId);
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    // A failure that belongs to a start since stopped or replaced is nobody's concern.
    if (!failure || !self || m_generation != generation)
        co_return;
    m_log->addLocal(QStringLiteral("Could not launch %1.").arg(appName), RunnerLogLevel::warning, failure);
}

ListenerRegistration VellmarchProcessController::addListener(QObject* context, std::function<void()> listener)
{
    return listenToAll({ this }, context, std::move(listener));
}

} // namespace corvane
