/*
 * Follows the Flutter app that the preview shows, its address, and whether a page there has come
 * alive. syncAddress copies the address from the controller's log into m_address; isReady and the
 * reload, live and recovery steps work from that copy, so they notice a new address only after
 * that call. launchAppIfIdle starts an app at most once between two calls of reset, and a failed
 * launch ends as a warning in the log.
 */
#include "app/process/preview_handshake.h"

#include "app/process/vellmarch_process_controller.h"
#include "app/util/async.h"
#include "app/util/failure.h"

#include <QPointer>

namespace corvane {

PreviewHandshake::PreviewHandshake(VellmarchProcessController& controller, Hooks hooks)
    : m_controller(controller)
    , m_hooks(std::move(hooks))
{
}

void PreviewHandshake::reset()
{
    m_launchRequested = false;
    m_launchedRunner = false;
    forgetAddress();
}

void PreviewHandshake::forgetAddress()
{
    m_address.reset();
    m_live = false;
}

std::shared_ptr<const FlutterAppLog> PreviewHandshake::app() const
{
    // An app that already has an address wins over one that is only configured for "web-server",
    // and the first app in the list is the last resort. With A on "web-server" without an address
    // and B with one, B is shown. An empty list gives null.
    const auto apps = m_controller.log().apps();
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

bool PreviewHandshake::syncAddress()
{
    std::optional<QString> url;
    if (const std::shared_ptr<const FlutterAppLog> shown = app())
        url = shown->status().url;
    // Losing the address counts as a change too: the empty value differs from the stored one, so
    // the live mark is dropped. Two empty values compare equal and change nothing.
    if (url == m_address)
        return false;
    m_address = std::move(url);
    m_live = false;
    return true;
}

std::optional<QUrl> PreviewHandshake::address() const
{
    if (!m_address)
        return std::nullopt;
    const QUrl url(*m_address, QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty())
        return std::nullopt;
    return url;
}

bool PreviewHandshake::isReady() const
{
    const ProcessState current = m_controller.state();
    return m_address && (current == ProcessState::starting || current == ProcessState::running);
}

void PreviewHandshake::requestReload()
{
    if (!isReady())
        return;
    ++m_reloadCount;
    m_hooks.notify();
}

bool PreviewHandshake::markLive()
{
    if (!isReady() || m_live)
        return false;
    m_live = true;
    return true;
}

QCoro::Task<bool> PreviewHandshake::recoverStalled()
{
    if (!isReady() || m_live || !m_controller.isAttached()
        || m_controller.runnerStage() != RunnerStage::running || m_controller.isStopping())
        co_return false;
    // The controller may be destroyed while the restart is awaited, and this object goes with it.
    // That is why self is tested before m_reloadCount is read again below.
    QPointer<VellmarchProcessController> self(&m_controller);
    m_controller.log().addLocal(
        QStringLiteral("The app did not start in the preview. Hot restarting it."), RunnerLogLevel::warning);
    // A reload requested during the restart raises the count, say from 3 to 4, and only then is
    // the result true.
    const int before = m_reloadCount;
    co_await m_controller.hotRestart();
    const bool reloadRequested = self && m_reloadCount != before;
    co_return reloadRequested;
}

void PreviewHandshake::launchAppIfIdle()
{
    if (!m_hooks.client())
        return;
    const std::shared_ptr<const FlutterAppLog> shown = app();
    if (!shown)
        return;
    // An app that launches itself is left to the runner this application started; a runner
    // started elsewhere may have been told not to.
    if (shown->config().autoLaunch && m_launchedRunner)
        return;
    if (m_launchRequested || !m_canLaunchApps || m_controller.runnerStage() != RunnerStage::running)
        return;
    if (shown->status().running || shown->status().launching)
        return;
    // Set before the request and kept after a failure: one launch per start.
    m_launchRequested = true;
    startWithoutWaiting(
        launchApp(shown->config().id, shown->config().name), QStringLiteral("launching the preview app"));
}

QCoro::Task<> PreviewHandshake::launchApp(QString appId, QString appName)
{
    QPointer<VellmarchProcessController> self(&m_controller);
    // Taken before the wait, so a stop or a new start in the meantime shows as a different number
    // afterwards.
    const quint64 generation = m_hooks.generation();
    std::optional<QString> failure;
    try {
        co_await m_hooks.client()->launchFlutterApp(appId);
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    // A failure that belongs to a start since stopped or replaced is nobody's concern.
    if (!failure || !self || m_hooks.generation() != generation)
        co_return;
    m_controller.log().addLocal(
        QStringLiteral("Could not launch %1.").arg(appName), RunnerLogLevel::warning, failure);
}

} // namespace corvane
