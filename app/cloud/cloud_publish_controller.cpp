/*
 * Connects the publish action to the open project and the toolchain. start() creates a run that
 * asks resolveCommand() for its command when the attempt begins; a change of project path in the
 * session stops the current run. The finished run stays in m_current until the next start() or
 * dispose() replaces or drops it.
 */
#include "app/cloud/cloud_publish_controller.h"

#include "app/runner/runner_discovery.h"
#include "app/runner/runner_errors.h"
#include "app/session/project_session.h"
#include "app/toolchain/tool_command.h"
#include "app/toolchain/toolchain_controller.h"
#include "app/util/async.h"

namespace corvane {

CloudPublishController::CloudPublishController(ProjectSession& session, ToolchainController& toolchain)
    : m_session(session)
    , m_toolchain(toolchain)
    , m_lastProjectPath(session.projectPath())
{
    // The lambda captures this and has no context object to end the connection, so dispose() must
    // disconnect it before the controller goes away.
    m_sessionConnection
        = QObject::connect(&session, &ChangeNotifier::changed, [this] { onSessionChanged(); });
}

CloudPublishController::~CloudPublishController() { dispose(); }

std::shared_ptr<CloudPublishRun> CloudPublishController::start()
{
    if (m_current
        && (m_current->phase() == CloudPublishPhase::running
            || m_current->phase() == CloudPublishPhase::cancelling))
        return m_current;
    if (m_current)
        m_current->dispose();
    // The command is resolved when the attempt begins, each attempt anew, so a retry sees the
    // toolchain and project as they are then.
    m_current = std::make_shared<CloudPublishRun>(
        [this]() -> QCoro::Task<CloudPublishCommand> { co_return resolveCommand(); }, spawn);
    m_current->start();
    return m_current;
}

QCoro::Task<> CloudPublishController::stop()
{
    // The local copy keeps the run alive across the wait, even if dispose() drops m_current
    // meanwhile.
    if (const std::shared_ptr<CloudPublishRun> run = m_current)
        co_await run->stop();
}

namespace {

QCoro::Task<> stopIfAlive(std::weak_ptr<const bool> alive, CloudPublishController* controller)
{
    // stop() itself keeps what it needs once it waits.
    if (alive.lock())
        co_await controller->stop();
}

} // namespace

std::function<QCoro::Task<>()> CloudPublishController::stopWhileAlive()
{
    // The weak pointer is passed by value into stopIfAlive()'s frame, so the raw controller
    // pointer is used only after the check that m_alive still exists.
    return [alive = std::weak_ptr<const bool>(m_alive), controller = this] {
        return stopIfAlive(alive, controller);
    };
}

// May be called more than once, and the destructor calls it again: disconnecting twice does
// nothing, and m_current is empty by then.
void CloudPublishController::dispose()
{
    QObject::disconnect(m_sessionConnection);
    if (m_current) {
        m_current->dispose();
        m_current.reset();
    }
}

// Checks project, server package and CLI in that order, so the message names the first thing
// missing. Discovery errors are rethrown as CloudPublishUnavailable, giving the run one exception
// type for these cases.
CloudPublishCommand CloudPublishController::resolveCommand() const
{
    const std::optional<QString> project = m_session.projectPath();
    if (!project)
        throw CloudPublishUnavailable(QStringLiteral("Open a project first."));
    const Toolchain& toolchain = m_toolchain.toolchain();
    std::optional<QString> server;
    try {
        server = findServerDirectory(*project, toolchain.host());
    } catch (const RunnerDiscoveryException& discovery) {
        throw CloudPublishUnavailable(discovery.message());
    }
    if (!server)
        throw CloudPublishUnavailable(
            QStringLiteral("No Vellmarch server package was found in %1.").arg(*project));
    const std::optional<QString> launcher = toolchain.vellmarchExecutable();
    if (!launcher) {
        throw CloudPublishUnavailable(toolchain.unavailableReason(ToolId::vellmarchCli)
                                          .value_or(QStringLiteral("The Vellmarch CLI is not installed.")));
    }
    const ToolCommand command = resolveToolCommand(
        *launcher, { QStringLiteral("cloud"), QStringLiteral("launch") }, toolchain.host());
    return CloudPublishCommand { command.executable, command.arguments, *server,
        toolchain.processEnvironment() };
}

void CloudPublishController::onSessionChanged()
{
    const std::optional<QString> path = m_session.projectPath();
    // The session also signals changes that leave the path alone, and those must not interrupt a
    // publish. Going from a project to none, or back, counts as a change.
    if (path == m_lastProjectPath)
        return;
    m_lastProjectPath = path;
    // The stopped run stays in m_current, so start() returns this same run while it is still
    // cancelling.
    if (const std::shared_ptr<CloudPublishRun> run = m_current)
        startWithoutWaiting(run->stop(), QStringLiteral("CloudPublishController"));
}

} // namespace corvane
