/*
 * Builds the window's widget tree, connects it to the services it was given and keeps one page in
 * it that follows their state. Changes in the toolchain or the uninstall flow end in rebuild(),
 * which asks rootPageFor() for the page and replaces the widget only if the page differs. A change
 * of project clears the pushed routes and starts the notices. The longer flows are coroutines that
 * may outlast the widget, so they hold a QPointer or locals and check again after a wait. Exit
 * requests and the destructor both lead to the session teardown, and m_exiting keeps the
 * destructor from starting it a second time.
 */
#include "app/ui/app_root.h"

#include "app/platform/host_platform.h"
#include "app/platform/window_close.h"
#include "app/preview/preview_mode_controller.h"
#include "app/session/project_session.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_controller.h"
#include "app/toolchain/toolchain_view.h"
#include "app/ui/menus/mac_app_menu.h"
#include "app/ui/new_project/new_project_screen.h"
#include "app/ui/shell/about_dialog.h"
#include "app/ui/uninstall/uninstall_screens.h"
#include "app/uninstall/session_teardown.h"
#include "app/update/update_view.h"
#include "app/util/async.h"
#include "app/util/completer.h"
#include "app/util/debug_log.h"
#include "packages/tovril/src/app/tovril_app.h"
#include "packages/tovril/src/widgets/theme.h"

#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace corvane {

using namespace tovril;

// The first match wins: with a result present and setup still needed, the answer is uninstalled,
// so a toolchain change cannot push the result off the screen.
RootPage rootPageFor(bool hasUninstallResult, bool uninstalling, bool needsSetup)
{
    if (hasUninstallResult)
        return RootPage::uninstalled;
    if (uninstalling)
        return RootPage::uninstalling;
    if (needsSetup)
        return RootPage::toolchainSetup;
    return RootPage::shell;
}

AppRoot::AppRoot(RootServices services, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("appRoot"));
    TovrilAppOptions options;
    options.themeMode = m_services.theme ? m_services.theme->mode() : ThemeMode::system;
    options.title = QStringLiteral("App Corvane");
    // The kit calls this to make the first route's widget. m_home remembers it, because rebuild()
    // puts the pages into its layout and the dialogs open from it.
    options.home = [this] {
        auto* home = new QWidget;
        home->setObjectName(QStringLiteral("appRoot.home"));
        auto* layout = new QVBoxLayout(home);
        layout->setContentsMargins(0, 0, 0, 0);
        m_home = home;
        return home;
    };
    if (m_services.windowsHost && m_services.windowsMenu)
        options.builder
            = [this](QWidget* context, QWidget* page) { return m_services.windowsMenu(context, page); };
    m_app = new TovrilApp(buildLightTheme(), buildDarkTheme, std::move(options));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_app);

    if (m_services.theme) {
        m_connections.push_back(connect(m_services.theme, &ChangeNotifier::changed, this, [this] {
            m_app->setThemeMode(m_services.theme->mode());
            rebuild();
        }));
    }
    if (m_services.createMenu) {
        // The updates listener uses m_menu without a check, so it is registered only once a menu
        // exists.
        m_menu = m_services.createMenu(*this);
        if (m_menu && m_services.updates)
            m_updatesListener = m_services.updates->addListener(this, [this] { m_menu->sync(); });
    }
    // Taken before listening, so that the first notification is compared with the state at the
    // start. Without a toolchain service the root counts as ready.
    m_toolchainReady = !(m_services.toolchain && m_services.toolchain->needsSetup());
    if (m_services.toolchain)
        m_toolchainListener = m_services.toolchain->addListener(this, [this] { onToolchainChanged(); });
    if (m_services.previewMode) {
        m_connections.push_back(
            connect(m_services.previewMode, &ChangeNotifier::changed, this, [this] { followPreviewMode(); }));
    }
    // The signal reports only later changes, so the mode in force now is applied by hand.
    followPreviewMode();
    if (m_services.session) {
        // A project that is already open here is recorded as known, so the next session signal
        // with the same path does not count as an opening.
        m_lastProjectPath = m_services.session->projectPath();
        m_connections.push_back(
            connect(m_services.session, &ChangeNotifier::changed, this, [this] { onSessionChanged(); }));
    }

    // The two handlers are kept outside this object, so they hold a QPointer. With the root gone,
    // the exit handler allows the exit and the close hook does nothing.
    QPointer<AppRoot> self(this);
    embedder::setExitRequestHandler([self]() -> QCoro::Task<embedder::ExitResponse> {
        if (!self)
            co_return embedder::ExitResponse::exit;
        co_return co_await self->requestExit();
    });
    setWindowCloseHook([self]() -> QCoro::Task<> {
        if (self)
            co_await self->requestExit();
    });
    if (m_menu)
        startWithoutWaiting(m_menu->install(), QStringLiteral("MacAppMenu"));
    rebuild();
}

AppRoot::~AppRoot()
{
    // The outside handlers and the listeners go first, so that nothing calls into a half-destroyed
    // root. The updates listener must be gone before the menu it uses is disposed.
    embedder::setExitRequestHandler({});
    setWindowCloseHook({});
    m_updatesListener.remove();
    m_toolchainListener.remove();
    for (const QMetaObject::Connection& connection : m_connections)
        disconnect(connection);
    if (m_menu)
        m_menu->dispose();
    // Left without an exit request (the window went away some other way): nothing may keep
    // running, but nobody waits for it either.
    if (!m_exiting && m_services.teardown)
        startWithoutWaiting(m_services.teardown(kTeardownLimit), QStringLiteral("AppRoot"));
    // The widgets are deleted before the services are disposed, because pages may still use the
    // controllers while they are destroyed.
    delete m_app;
    m_app = nullptr;
    if (m_services.dispose)
        m_services.dispose();
}

TovrilNavigator* AppRoot::navigator() const { return m_app ? m_app->navigator() : nullptr; }

QWidget* AppRoot::navigatorContext() const { return navigator() ? m_home.data() : nullptr; }

void AppRoot::rebuild()
{
    const RootPage page = rootPageFor(m_uninstallResult.has_value(), m_uninstalling,
        m_services.toolchain && m_services.toolchain->needsSetup());
    // An unchanged page keeps its widget and with it the state of the screen. The pointer clears
    // itself when the widget is deleted, so a missing page is built again even if the state is the
    // same.
    if (m_pageWidget && page == m_page)
        return;
    m_page = page;
    delete m_pageWidget;
    if (!m_home)
        return;
    m_pageWidget = buildPage(page);
    if (m_pageWidget)
        m_home->layout()->addWidget(m_pageWidget);
}

QWidget* AppRoot::buildPage(RootPage page)
{
    switch (page) {
    case RootPage::uninstalled:
        // The result is certain to be present here: rootPageFor() picks this page only when there
        // is one.
        return new UninstalledScreen(*m_uninstallResult);
    case RootPage::uninstalling:
        return new UninstallingScreen;
    case RootPage::toolchainSetup:
    case RootPage::shell:
        break;
    }
    return m_services.buildPage ? m_services.buildPage(page) : nullptr;
}

void AppRoot::followPreviewMode()
{
    const bool compact = m_services.previewMode && m_services.previewMode->compactWindow();
    // Only the compact window gets a transparent colour; otherwise no override is passed. The
    // update() below makes paintEvent() decide again whether the root must fill its background.
    m_app->setBackgroundColor(compact ? std::optional<Color>(Color::transparent()) : std::nullopt);
    update();
}

void AppRoot::paintEvent(QPaintEvent*)
{
    // Where the window system cannot show a see-through window the host leaves the compact
    // window opaque; the phone then sits on the theme's background rather than on whatever the
    // window's own palette or an uncleared buffer would show.
    if (window()->testAttribute(Qt::WA_TranslucentBackground))
        return;
    // The page box covers every pixel itself when its colour is opaque.
    if (m_app->appBuilder()->testAttribute(Qt::WA_OpaquePaintEvent))
        return;
    QPainter painter(this);
    // The colour is read from the animated theme at each paint, so it follows a running change of
    // theme.
    painter.fillRect(rect(), m_app->animatedTheme()->current().colorScheme().background.toQColor());
}

void AppRoot::setPageBuilder(std::function<QWidget*(RootPage page)> build)
{
    m_services.buildPage = std::move(build);
    // Deleting the page clears the pointer, which gets rebuild() past its early return, so the new
    // builder is used even though the page is the same.
    delete m_pageWidget;
    rebuild();
}

void AppRoot::setUninstalling(bool uninstalling)
{
    if (m_uninstallResult)
        return;
    m_uninstalling = uninstalling;
    rebuild();
}

void AppRoot::setUninstallResult(UninstallResult result)
{
    m_uninstallResult = std::move(result);
    m_uninstalling = false;
    rebuild();
}

void AppRoot::onToolchainChanged()
{
    rebuild();
    const bool ready = !m_services.toolchain->needsSetup();
    // Notifications that leave readiness as it was stop here, so dialogs stay open during ordinary
    // toolchain changes.
    if (ready == m_toolchainReady)
        return;
    m_toolchainReady = ready;
    // Runs from the event loop, after the present notification has returned. With the root as
    // context, the call is dropped if the root is destroyed first.
    QTimer::singleShot(0, this, [this] { clearPushedRoutes(); });
    if (m_menu)
        m_menu->sync();
}

void AppRoot::onSessionChanged()
{
    const std::optional<QString> path = m_services.session->projectPath();
    // The session also signals changes other than the path. From none to "/a" runs projectOpened,
    // expandPreview and the notices; from "/a" to none runs expandPreview and clears the routes.
    if (path == m_lastProjectPath)
        return;
    m_lastProjectPath = path;
    if (path && m_services.projectOpened)
        m_services.projectOpened();
    if (m_services.expandPreview)
        m_services.expandPreview();
    QTimer::singleShot(0, this, [this, path] {
        if (!navigatorContext())
            return;
        clearPushedRoutes();
        if (path)
            startWithoutWaiting(showProjectNotices(*path), QStringLiteral("AppRoot"));
    });
}

void AppRoot::clearPushedRoutes()
{
    if (TovrilNavigator* nav = navigator())
        nav->popUntilFirst();
}

QCoro::Task<> AppRoot::showProjectNotices(QString path)
{
    // Each wait below can outlast the root or the project, so both are checked before the next
    // step; a notice for "/a" must not appear once "/b" is open.
    QPointer<AppRoot> self(this);
    QWidget* context = navigatorContext();
    if (!context || !m_services.process)
        co_return;
    co_await maybeShowProjectStartupNotice(context, *m_services.process, m_services.openUrl);
    if (!self || self->m_services.session->projectPath() != path)
        co_return;
    co_await self->awaitProjectReady(path);
    if (!self || self->m_services.session->projectPath() != path)
        co_return;
    context = self->navigatorContext();
    if (context && context->isVisible() && self->m_services.editors)
        co_await maybeShowProjectStartedNotice(context, *self->m_services.editors);
}

QCoro::Task<> AppRoot::awaitProjectReady(QString path)
{
    if (m_services.process->isReady())
        co_return;
    // The copies of this completer held by the callbacks share one state, so any of them can wake
    // the wait below.
    Completer<> done;
    ProjectReadyView* process = m_services.process;
    ProjectSession* session = m_services.session;
    // Ends the wait when the runtime is ready or the project has changed. Both sources can fire
    // before the coroutine goes on, and the first test keeps it from completing twice.
    auto check = [done, process, session, path]() mutable {
        if (done.isCompleted())
            return;
        if (process->isReady() || session->projectPath() != path)
            done.complete();
    };
    // The wait ends with the root too, so that nothing stays suspended on a torn-down root.
    QPointer<QObject> watcher = new QObject(this);
    ListenerRegistration onProcess = process->addListener(watcher, check);
    QObject::connect(session, &ChangeNotifier::changed, watcher, check);
    QObject::connect(watcher, &QObject::destroyed, [done]() mutable {
        if (!done.isCompleted())
            done.complete();
    });
    co_await done;
    // Only locals are used from here on, because the root may be gone. If its destruction ended
    // the wait, the watcher pointer is already null and the delete does nothing.
    onProcess.remove();
    delete watcher.data();
}

QCoro::Task<embedder::ExitResponse> AppRoot::requestExit()
{
    if (m_exiting)
        co_return embedder::ExitResponse::exit;
    // Set before the first wait, so that a request arriving during the teardown is answered at
    // once instead of starting another.
    m_exiting = true;
    // Copied into the coroutine, so the function object stays alive even if the root is destroyed
    // during the wait.
    const auto teardown = m_services.teardown;
    if (teardown) {
        try {
            co_await teardown(kExitTeardownLimit);
        } catch (const std::exception& failure) {
            // A failed teardown is logged and the exit still goes ahead; otherwise an error there
            // would keep the program open.
            debugLog(QStringLiteral("exit teardown failed: ") + QString::fromUtf8(failure.what()));
        }
    }
    co_await settleAfUnixSockets();
    co_return embedder::ExitResponse::exit;
}

void AppRoot::showNewProjectScreen()
{
    QWidget* context = navigatorContext();
    if (!context || !m_services.newProjectView)
        return;
    startWithoutWaiting(
        corvane::showNewProjectScreen(context, m_services.newProjectView()), QStringLiteral("AppRoot"));
}

void AppRoot::withNavigatorContext(const std::function<void(QWidget* context)>& action) const
{
    if (QWidget* context = navigatorContext())
        action(context);
}

void AppRoot::showAbout()
{
    QWidget* context = navigatorContext();
    if (!context)
        return;
    const QString label
        = m_services.updates ? m_services.updates->state().versionLabel() : UpdateState {}.versionLabel();
    startWithoutWaiting(showAboutAppCorvane(context, label), QStringLiteral("AppRoot"));
}

QCoro::Task<> AppRoot::confirmUninstall()
{
    QPointer<AppRoot> self(this);
    // One confirmation at a time: the command chosen again while it asks brings no second one.
    if (m_uninstallResult || m_uninstalling || m_askingUninstall || !navigatorContext()
        || !m_services.toolchain || !m_services.uninstaller)
        co_return;
    m_askingUninstall = true;
    // Held by this coroutine, so the uninstaller lives until its run ends, even if the root does
    // not.
    const std::shared_ptr<UninstallerView> uninstaller = m_services.uninstaller();
    std::optional<UninstallChoice> choice;
    try {
        QList<ToolId> tools = co_await m_services.toolchain->removableTools();
        if (self && self->navigatorContext())
            choice = co_await showUninstallConfirmDialog(self->navigatorContext(), std::move(tools));
    } catch (...) {
        // The flag is released on failure too, or the command would stay blocked; the exception
        // then goes on to the caller.
        if (self)
            self->m_askingUninstall = false;
        throw;
    }
    if (self)
        self->m_askingUninstall = false;
    // Nothing chosen, or the root went on while it asked.
    if (!choice || !self || self->m_uninstallResult || self->m_uninstalling)
        co_return;
    // Dialogs and other pushed routes would cover the uninstalling page, so they go before it is
    // shown.
    self->clearPushedRoutes();
    self->setUninstalling(true);
    UninstallResult result = co_await uninstaller->run(*choice);
    if (self)
        self->setUninstallResult(std::move(result));
}

} // namespace corvane
