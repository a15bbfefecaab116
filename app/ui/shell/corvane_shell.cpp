/*
 * Fills the window with one of three pages and keeps that choice in step with the controllers.
 * Notifications from the session, the process, the log pane and the optional preview mode lead to
 * refresh(), which reads their state again instead of receiving what changed. Pages are built on
 * first need and then kept, while a single preview pane moves between the compact page and the
 * workspace. Closing a project and showing the settings are coroutines that may outlast the shell,
 * so neither touches its members after a wait without checking that it still exists.
 */
#include "app/ui/shell/corvane_shell.h"

#include "app/agent/agent_view.h"
#include "app/preview/preview_mode_controller.h"
#include "app/preview/preview_place.h"
#include "app/process/external_editors_controller.h"
#include "app/process/server_process_view.h"
#include "app/session/open_project_view.h"
#include "app/toolchain/toolchain_view.h"
#include "app/ui/server_log/log_view_controller.h"
#include "app/ui/server_log/server_log_view.h"
#include "app/ui/settings/settings_dialog.h"
#include "app/ui/shell/corvane_toolbar.h"
#include "app/ui/shell/left_pane.h"
#include "app/ui/shell/migration_commands.h"
#include "app/ui/shell/runner_buttons.h"
#include "app/ui/shell/workspace.h"
#include "app/ui/shell/workspace_geometry.h"
#include "app/util/async.h"
#include "app/util/debug_log.h"
#include "app/util/failure.h"
#include "packages/tovril/src/widgets/toaster.h"

#include <QShortcut>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace corvane {

using namespace tovril;

namespace {

// The sentence a failure carries for the user.
QString userSentence(std::exception_ptr error)
{
    // Rethrowing is the way to learn the type behind an exception_ptr. A Failure brings its own
    // message; anything else goes through failureText(). The pointer must not be null, as
    // rethrowing null is undefined.
    try {
        std::rethrow_exception(error);
    } catch (const Failure& failure) {
        return failure.message();
    } catch (...) {
        return failureText(std::current_exception());
    }
}

} // namespace

CorvaneShell::CorvaneShell(CorvaneShellServices services, ShellParts parts, QWidget* parent)
    : QWidget(parent)
    , m_services(services)
    , m_parts(std::move(parts))
    , m_pages(new QStackedLayout(this))
    , m_splitFraction(kInitialSplitFraction)
{
    setObjectName(QStringLiteral("page.shell"));
    m_pages->setContentsMargins(0, 0, 0, 0);

    // The menus' Settings command reaches the shell through the agent controller while the shell
    // exists.
    const QPointer<CorvaneShell> guard(this);
    m_services.agent.setSettingsOpener([guard] {
        if (guard)
            startWithoutWaiting(guard->showSettings(), QStringLiteral("CorvaneShell"));
    });

    // The runner commands' keys; they follow the same rules as the toolbar's buttons.
    auto addShortcut = [this](const QKeySequence& keys, std::function<void()> action) {
        // With runnerKeys off no shortcut is made, so m_shortcuts stays empty and
        // updateShortcuts() has nothing to switch.
        if (!m_services.runnerKeys)
            return;
        auto* shortcut = new QShortcut(keys, this);
        // The keys work wherever the focus is in the window, not just inside the shell.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, std::move(action));
        m_shortcuts.push_back(shortcut);
    };
    addShortcut(hotRestartShortcut(),
        [this] { hotRestartIfAllowed(m_services.runner, QStringLiteral("CorvaneShell")); });
    addShortcut(fullRestartShortcut(),
        [this] { fullRestartIfAllowed(m_services.restart, QStringLiteral("CorvaneShell")); });
    addShortcut(migrateShortcut(), [this] {
        startWithoutWaiting(
            createAndApplyMigrations(this, m_services.runner), QStringLiteral("CorvaneShell"));
    });

    auto listen
        = [this](Listenable& view) { m_listeners.push_back(view.addListener(this, [this] { refresh(); })); };
    listen(m_services.session);
    listen(m_services.process);
    m_listeners.push_back(listenToAll({ &m_services.logPane }, this, [this] { refresh(); }));
    if (m_services.previewMode)
        m_listeners.push_back(listenToAll({ m_services.previewMode }, this, [this] { refresh(); }));
    // Listeners report later changes only, so the first page has to be chosen here.
    refresh();
}

CorvaneShell::~CorvaneShell()
{
    // The agent controller keeps no way back into a shell that is gone.
    m_services.agent.setSettingsOpener({});
}

// The value is kept even before a workspace exists; refresh() passes it on once there is one. A
// drag also ends up here through onResize, so the workspace gets the clamped fraction back.
void CorvaneShell::setSplitFraction(double fraction)
{
    m_splitFraction = clampSplitFraction(fraction);
    if (m_workspace)
        m_workspace->setFraction(m_splitFraction);
}

// Every phase other than ready and failed counts as starting, so a new phase would too unless it
// is named here.
bool CorvaneShell::isStarting() const
{
    const PreviewPhase phase = m_services.process.phase();
    return phase != PreviewPhase::ready && phase != PreviewPhase::failed;
}

// The order of the branches matters: without a project the start page wins even when the compact
// window is asked for. Each branch sets m_layout, which the log check and updateShortcuts() below
// depend on.
void CorvaneShell::refresh()
{
    const bool minimized = m_services.previewMode && m_services.previewMode->minimized();
    if (!m_services.session.projectPath()) {
        if (!m_startPage) {
            m_startPage = m_parts.startPage ? m_parts.startPage() : new QWidget;
            m_pages->addWidget(m_startPage);
        }
        m_layout = Layout::startPage;
        showPage(m_startPage);
    } else if (m_services.previewMode && m_services.previewMode->compactWindow()) {
        ensurePreview();
        if (!m_compactPage) {
            m_compactPage = new QWidget;
            m_compactPage->setObjectName(QStringLiteral("shell.compact"));
            auto* layout = new QVBoxLayout(m_compactPage);
            layout->setContentsMargins(0, 0, 0, 0);
            m_pages->addWidget(m_compactPage);
        }
        // Moves the preview only when it is elsewhere, so repeated notifications leave it in
        // place. Qt hides a widget whose parent changes, hence the show().
        if (m_preview->parentWidget() != m_compactPage) {
            m_compactPage->layout()->addWidget(m_preview);
            m_preview->show();
        }
        // The compact page does not show the starting state, whatever phase the process is in.
        m_preview->setStarting(false);
        m_layout = Layout::compact;
        showPage(m_compactPage);
    } else {
        ensurePreview();
        ensureWorkspace();
        // A minimized preview hides both the toolbar and the log, even if the log pane itself is
        // set to visible.
        m_toolbar->setVisible(!minimized);
        m_workspace->setShowLog(m_services.logPane.visible() && !minimized);
        m_workspace->setFraction(m_splitFraction);
        // Handed over on each refresh, because the compact page may have held the preview in the
        // meantime.
        m_workspace->setPreview(m_preview);
        m_preview->setStarting(isStarting());
        m_layout = Layout::workspace;
        showPage(m_mainPage);
    }
    // What the user did in the log pane (search, opened traces, scroll) lasts only while it is in
    // view: a hidden pane, the compact window or a closed project start it afresh.
    const bool logShown = m_layout == Layout::workspace && m_services.logPane.visible() && !minimized;
    // m_logShown still holds the previous refresh's answer here, so the view state is dropped
    // once, on the change from shown to hidden. Storing the new value first would make this
    // condition never true.
    if (m_logShown && !logShown && m_leftPane)
        m_leftPane->logView()->discardViewState();
    m_logShown = logShown;
    updateShortcuts();
}

void CorvaneShell::showPage(QWidget* page)
{
    if (m_pages->currentWidget() != page)
        m_pages->setCurrentWidget(page);
}

// The runner keys act only where the toolbar's page is shown; on the start page and in the compact
// window they are disabled.
void CorvaneShell::updateShortcuts()
{
    for (QShortcut* shortcut : m_shortcuts)
        shortcut->setEnabled(m_layout == Layout::workspace);
}

// m_preview is a QPointer, so a pane destroyed elsewhere reads as null and is made anew. The shell
// is its parent until a layout takes it; without one it would be a top-level window.
void CorvaneShell::ensurePreview()
{
    if (m_preview)
        return;
    m_preview = m_parts.previewPane ? m_parts.previewPane() : new PreviewPanePlaceholder;
    m_preview->setParent(this);
}

// The toolbar, left pane and workspace are made together, so a set m_mainPage means that all three
// pointers are set.
void CorvaneShell::ensureWorkspace()
{
    if (m_mainPage)
        return;
    m_mainPage = new QWidget;
    m_mainPage->setObjectName(QStringLiteral("shell.main"));
    auto* column = new QVBoxLayout(m_mainPage);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_toolbar = new CorvaneToolbar(ToolbarServices { .status = m_services.process.status(),
                                       .toolchain = m_services.toolchain,
                                       .restart = m_services.restart,
                                       .runner = m_services.runner,
                                       .editors = m_services.editors,
                                       .cloud = m_services.cloud },
        ToolbarActions {
            .closeProject = [this] { startWithoutWaiting(closeProject(), QStringLiteral("CorvaneShell")); },
            .openTools = [this] { startWithoutWaiting(showSettings(), QStringLiteral("CorvaneShell")); },
            .showLogs = [this] { m_services.logPane.show(ServerLogSource {}); },
        },
        m_parts);
    column->addWidget(m_toolbar);

    m_leftPane = new LeftPane(m_services.process, m_services.logPane);
    m_workspace = new Workspace(m_leftPane, m_parts.logMinWidth);
    m_workspace->onResize = [this](double fraction) { setSplitFraction(fraction); };
    // The stretch gives the workspace all the height left below the fixed toolbar.
    column->addWidget(m_workspace, 1);
    m_pages->addWidget(m_mainPage);
}

// Stops the server first and closes the project only if that did not throw. m_closing is set
// before the first wait, so a second press meanwhile returns at once.
QCoro::Task<> CorvaneShell::closeProject()
{
    if (m_closing || !m_services.session.projectPath())
        co_return;
    m_closing = true;
    const QPointer<CorvaneShell> guard(this);
    OpenProjectView& session = m_services.session;
    ServerProcessView& process = m_services.process;
    std::exception_ptr failure;
    try {
        if (process.canStop())
            co_await process.stop();
    } catch (...) {
        // The exception is kept rather than handled here, so that success and failure both pass
        // the check for a destroyed shell before any member is used.
        failure = std::current_exception();
    }
    if (!guard)
        co_return;
    m_closing = false;
    if (failure) {
        // The project stays open and the button usable; the user learns why.
        const QString sentence = userSentence(failure);
        debugLog(QStringLiteral("CorvaneShell: could not stop the server: ") + sentence);
        // Without a toaster around the shell the failure is only logged.
        if (TovrilToaster* toaster = TovrilToaster::maybeOf(this)) {
            toaster->show(new TovrilToast({ .title = QStringLiteral("Could not close the project"),
                                              .description = sentence,
                                              .variant = TovrilToastVariant::destructive },
                toaster));
        }
        co_return;
    }
    session.closeProject();
}

// Tells the agent before the dialog opens and again after it closes. A dialog that throws is
// logged and still followed by settingsDidClose(), so the two calls stay paired.
QCoro::Task<> CorvaneShell::showSettings()
{
    if (m_services.toolchain.needsSetup())
        co_return;
    // A local reference to the agent view itself: after the dialog the shell may be gone, and
    // m_services with it.
    AgentView& agent = m_services.agent;
    agent.settingsWillOpen();
    try {
        co_await showSettingsDialog(this, m_services.toolchain, m_parts.toolsPane);
    } catch (...) {
        debugLog(QStringLiteral("CorvaneShell: the settings could not be shown: ")
            + failureText(std::current_exception()));
    }
    try {
        co_await agent.settingsDidClose();
    } catch (...) {
        debugLog(
            QStringLiteral("CorvaneShell: after the settings: ") + failureText(std::current_exception()));
    }
}

} // namespace corvane
