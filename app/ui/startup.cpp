/*
 * Brings the application up as a fixed sequence of steps, then hands the finished controllers to
 * the root widget. startApplication fills a StartupSteps with lambdas that share one
 * AppControllers, and runStartup awaits them in order, so a later step may use what an earlier one
 * created. The last step builds the root, whose services keep the shared controllers alive and
 * dispose them. Two helpers work beside this sequence: WindowReveal holds the window back until
 * the fonts are loaded and the root is shown or patience runs out, and FontWarmUp prepares fonts
 * one timer turn at a time.
 */
#include "app/ui/startup.h"

#include "app/agent/agent_controller.h"
#include "app/analytics/app_analytics.h"
#include "app/cloud/cloud_publish_controller.h"
#include "app/platform/compact_window.h"
#include "app/platform/host_platform.h"
#include "app/platform/window_close.h"
#include "app/platform/windows_roots.h"
#include "app/platform/windows_win32_system.h"
#include "app/preview/compact_dialog_yield.h"
#include "app/preview/preview_mode_controller.h"
#include "app/process/dev_session_cleanup.h"
#include "app/process/external_editors_controller.h"
#include "app/process/new_project_view.h"
#include "app/process/vellmarch_process_controller.h"
#include "app/session/project_session.h"
#include "app/theme/theme_controller.h"
#include "app/toolchain/toolchain_controller.h"
#include "app/toolchain/toolchain_view.h"
#include "app/ui/app_root.h"
#include "app/ui/menus/app_menus.h"
#include "app/ui/menus/mac_app_menu.h"
#include "app/ui/menus/windows_app_menu.h"
#include "app/ui/server_log/log_view_controller.h"
#include "app/ui/setup/toolchain_setup_screen.h"
#include "app/ui/shell/migration_commands.h"
#include "app/ui/shell_factory.h"
#include "app/uninstall/session_teardown.h"
#include "app/uninstall/uninstaller.h"
#include "app/update/update_controller.h"
#include "app/util/async.h"
#include "app/util/debug_log.h"
#include "app/util/preferences.h"

#include <QElapsedTimer>
#include <QLayout>
#include <QPointer>
#include <QUrl>

#include <cstdio>
#include <utility>

namespace corvane {

namespace {

// With CORVANE_STARTUP_TRACE set, each start-up step's end goes to stderr with the time since
// start-up began, so a slow launch can be taken apart without a profiler.
class StepTrace {
public:
    StepTrace()
        : m_on(qEnvironmentVariableIsSet("CORVANE_STARTUP_TRACE"))
    {
        m_clock.start();
    }

    // Prints the time since start-up began and the time since the previous mark. Steps ending at
    // 12.0 and 30.5 ms print (+12.0) and (+18.5). Work without a mark of its own counts towards
    // the next one, so windowsSetup shows up under cleanupOrphans and toolsProbed under
    // loadSession.
    void mark(const char* step)
    {
        if (!m_on)
            return;
        const double now = double(m_clock.nsecsElapsed()) / 1e6;
        std::fprintf(stderr, "startup: %-18s %7.1f ms (+%.1f)\n", step, now, now - m_last);
        m_last = now;
    }

private:
    bool m_on;
    QElapsedTimer m_clock;
    double m_last = 0;
};

} // namespace

// windowsSetup, toolsProbed and waitForFonts may be empty and are then skipped; the other steps
// are called without a check, so they must be filled. The order carries the dependencies:
// createControllers dereferences the toolchain and session, and startAnalytics reads the version
// and build from the update controller.
QCoro::Task<> runStartup(StartupSteps steps, HostPlatform host)
{
    StepTrace trace;
    if (host.isWindows() && steps.windowsSetup)
        steps.windowsSetup();
    co_await steps.cleanupOrphans();
    trace.mark("cleanupOrphans");
    co_await steps.loadTheme();
    trace.mark("loadTheme");
    co_await steps.createToolchain();
    trace.mark("createToolchain");
    if (steps.toolsProbed)
        steps.toolsProbed();
    co_await steps.loadSession();
    trace.mark("loadSession");
    steps.createControllers();
    trace.mark("createControllers");
    co_await steps.createUpdates();
    trace.mark("createUpdates");
    steps.startAnalytics();
    steps.sendAppOpened();
    trace.mark("analytics");
    if (steps.waitForFonts) {
        co_await steps.waitForFonts();
        trace.mark("fonts");
    }
    steps.showRoot();
    trace.mark("showRoot");
}

// A tool that resolved to no candidate still gets an entry, with the value "missing", so the
// result tells an absent tool from one the inventory doesn't list. If two tools shared a manifest
// id, the later one would win.
std::map<QString, QString> toolSourcesOf(const ToolchainInventory& inventory)
{
    std::map<QString, QString> sources;
    for (const ToolStatus& tool : inventory.tools()) {
        const ToolCandidate* resolved = tool.resolved();
        sources[manifestId(tool.id())] = resolved ? name(resolved->source) : QStringLiteral("missing");
    }
    return sources;
}

AppControllers::AppControllers() = default;
AppControllers::~AppControllers() = default;

void AppControllers::dispose()
{
    // A controller is still null if its start-up step has not run, and one already disposed is
    // passed over, so dispose() can follow an incomplete start-up.
    const auto disposeOnce = [](ChangeNotifier* controller) {
        if (controller && !controller->isDisposed())
            controller->dispose();
    };
    // Dependents go before what they were built on: editors and agent take the process and
    // session, and the updates hold stop functions over the process, cloud and agent. Keep a new
    // controller ahead of those it uses.
    disposeOnce(editors.get());
    disposeOnce(updates.get());
    disposeOnce(agent.get());
    if (cloud)
        cloud->dispose();
    disposeOnce(process.get());
    disposeOnce(session.get());
    disposeOnce(toolchain.get());
    disposeOnce(theme.get());
    disposeOnce(previewMode.get());
    disposeOnce(logView.get());
}

namespace {

// The agent is tracked by a QPointer because a stop can be asked for long after it was handed out;
// if the agent has been destroyed by then, the task finishes without doing anything.
QCoro::Task<> stopAgent(QPointer<AgentController> agent)
{
    if (agent)
        co_await agent->stop();
}

// The Windows menu bar over the application's controllers. It is made while the root is, so the
// root's commands are looked up when they are chosen; each does nothing once the root is gone.
QWidget* makeWindowsMenu(const std::shared_ptr<AppControllers>& controllers,
    const std::shared_ptr<QPointer<AppRoot>>& root, QWidget* context, QWidget* page)
{
    AppControllers& c = *controllers;
    PreviewModeController* previewMode = c.previewMode.get();
    VellmarchProcessController* process = c.process.get();
    const QString origin = QStringLiteral("WindowsAppMenuBar");
    MenuCommands commands = appMenuCommands(
        *c.updates, *c.toolchainView, [root] { return root->data(); }, origin);
    // The migration commands open their dialogs from the root navigator's page.
    auto migration = [root, process, origin](QCoro::Task<> (*command)(QWidget*, RunnerActionsView&)) {
        return [root, process, origin, command] {
            // The root is read when the command is chosen, as the holder is still empty while the
            // menu is being made.
            AppRoot* current = root->data();
            if (current && current->pageWidget())
                startWithoutWaiting(command(current->pageWidget(), *process), origin);
        };
    };
    commands.onCreateAndApplyMigrations = migration(&createAndApplyMigrations);
    commands.onCreateRepairMigration = migration(&createRepairMigration);
    WindowsAppMenuServices services { .views = { .recents = *c.session,
                                          .project = *c.session,
                                          .process = *process,
                                          .restart = *process,
                                          .runner = *process,
                                          .agent = *c.agent,
                                          .theme = *c.theme,
                                          .logView = *c.logView },
        .commands = std::move(commands),
        .refreshViews = { c.updates.get(), c.toolchainView.get() },
        .refreshNotifiers = { previewMode },
        .isCompactWindow = [previewMode] { return previewMode->compactWindow(); },
        .openUrl = {},
        .requestExit = {} };
    return new WindowsAppMenuBar(std::move(services), page, context);
}

} // namespace

QCoro::Task<> startApplication(ApplicationStart start)
{
    // The step lambdas and the root's services hold copies of this pointer, so the controllers
    // outlive this coroutine and last as long as one of those holders does.
    auto controllers = std::make_shared<AppControllers>();
    // Start-up suspends several times before the root is made, and the container can be destroyed
    // meanwhile; the QPointer lets showRoot notice that.
    QPointer<QWidget> container = start.container;
    StartupSteps steps;
    steps.windowsSetup = [] {
        installWindowCloseHandler();
#ifdef _WIN32
        // The system is passed to the coroutine as a parameter, not captured: a parameter is
        // copied into the coroutine's frame, whereas the temporary lambda and its captures are
        // gone at the end of this statement, while the fetch may still be running.
        auto system = std::make_shared<Win32System>();
        startWithoutWaiting(
            [](std::shared_ptr<Win32System> held) -> QCoro::Task<> { co_await fetchWindowsRoots(*held); }(
                                                      system),
            QStringLiteral("fetchWindowsRoots"));
#endif
    };
    steps.cleanupOrphans = [] { return cleanupOrphanedDevSession(); };
    steps.loadTheme = [controllers]() -> QCoro::Task<> {
        controllers->theme = std::make_unique<ThemeController>();
        co_await controllers->theme->load();
    };
    steps.createToolchain = [controllers]() -> QCoro::Task<> {
        ToolchainControllerSetup setup;
        // A feed of our own (an offline mirror, or the stand-in feed of the demo) in place of the
        // public release indexes; the Flutter archives come from wherever its index points.
        const QString feed = qEnvironmentVariable("CORVANE_TOOLCHAIN_FEED").trimmed();
        // A value of blanks alone counts as unset after trimming. Something like "mirror/feed"
        // parses as a valid relative URL but has no scheme, so it is logged and the default
        // endpoints stay.
        if (!feed.isEmpty()) {
            const QUrl base(feed);
            if (base.isValid() && !base.scheme().isEmpty())
                setup.endpoints = ToolchainEndpoints::at(base);
            else
                debugLog(QStringLiteral("CORVANE_TOOLCHAIN_FEED is not an address: ") + feed);
        }
        controllers->toolchain = co_await ToolchainController::create(std::move(setup));
        // The view is built over the controller, so it can't be made until create() has finished.
        controllers->toolchainView = std::make_unique<ToolchainControllerView>(*controllers->toolchain);
    };
    steps.loadSession = [controllers]() -> QCoro::Task<> {
        controllers->session = std::make_unique<ProjectSession>();
        co_await controllers->session->loadRecents();
    };
    steps.createControllers = [controllers, messenger = start.messenger] {
        AppControllers& c = *controllers;
        // The process controller comes first because the agent and editors are given its pointer;
        // made later, they would receive null.
        c.process = std::make_unique<VellmarchProcessController>(c.session.get(), c.toolchain.get());
        c.agent = std::make_unique<AgentController>(c.process.get(), c.session.get(), *c.toolchain);
        c.editors = std::make_unique<ExternalEditorsController>(c.process.get(), c.session.get());
        c.cloud = std::make_unique<CloudPublishController>(*c.session, *c.toolchain);
        CompactWindowChannel channel
            = messenger ? CompactWindowChannel([messenger] { return messenger; }) : CompactWindowChannel();
        c.previewMode = std::make_unique<PreviewModeController>(std::move(channel));
        c.logView = std::make_unique<LogViewController>();
    };
    // Collects the stops anew at each call, from the controllers as they stand then. It
    // dereferences the process, cloud and toolchain, so it must not be called before
    // createControllers has run.
    const auto stopsOf = [controllers] {
        AppControllers& c = *controllers;
        QPointer<AgentController> agent = c.agent.get();
        SessionStops stops = sessionStops(*c.process, *c.cloud, [agent] { return stopAgent(agent); });
        addToolchainInstall(stops, *c.toolchain);
        return stops;
    };
    steps.createUpdates = [controllers, stopsOf, messenger = start.messenger]() -> QCoro::Task<> {
        AppControllers& c = *controllers;
        QPointer<AgentController> agent = c.agent.get();
        UpdateSession session = updateSessionOf(
            *c.process, *c.cloud, c.agent.get(), [agent] { return agent && agent->isServeRunning(); },
            [agent] { return stopAgent(agent); });
        // The relaunch also ends an install run, as the exit does.
        session.stops
            = [stops = session.stops, toolchain = QPointer<ToolchainController>(c.toolchain.get())] {
                  // The captured stops is a copy of the earlier function, taken before
                  // session.stops was overwritten. Calling session.stops here instead would make
                  // the function call itself without end.
                  SessionStops all = stops();
                  if (toolchain)
                      addToolchainInstall(all, *toolchain);
                  return all;
              };
        controllers->updates = co_await UpdateController::create(std::move(session), messenger);
    };
    steps.startAnalytics = [controllers] {
        const UpdateState& state = controllers->updates->state();
        AnalyticsStart analytics;
        analytics.version = state.currentVersion;
        analytics.build = state.currentBuild;
        analytics.home = homeDirectory();
        installAppAnalytics(AppAnalytics::create(std::move(analytics)));
    };
    // Needs startAnalytics to have installed the analytics object, the recents to be loaded and
    // the tools to be probed, since it reports on all three.
    steps.sendAppOpened = [controllers] {
        AppControllers& c = *controllers;
        appAnalytics().appOpened(int(c.session->recents().size()),
            toolSourcesOf(c.toolchain->toolchain().inventory()), c.toolchain->needsSetup());
    };
    steps.showRoot = [controllers, container, stopsOf, onShown = start.onRootShown] {
        if (!container)
            return;
        AppControllers& c = *controllers;
        RootServices services;
        services.theme = c.theme.get();
        services.toolchain = c.toolchainView.get();
        services.session = c.session.get();
        services.process = c.process.get();
        services.editors = c.editors.get();
        services.updates = c.updates.get();
        services.previewMode = c.previewMode.get();
        // stopsOf is called when the teardown runs, not when the services are filled in.
        services.teardown
            = [stopsOf](std::chrono::milliseconds limit) { return teardownSession(stopsOf(), limit); };
        services.projectOpened = [controllers] {
            appAnalytics().projectOpened();
            controllers->logView->projectOpened();
        };
        services.expandPreview = [controllers] { controllers->previewMode->expand(); };
        services.newProjectView = [controllers] {
            return std::make_shared<SessionNewProjectView>(
                controllers->toolchain.get(), controllers->session.get());
        };
        services.uninstaller = [controllers, stopsOf]() -> std::shared_ptr<UninstallerView> {
            return std::make_shared<Uninstaller>(
                Uninstaller::forApplication(*controllers->toolchain, stopsOf(), Preferences::shared()));
        };
        services.createMenu = [controllers](AppRoot& root) { return createAppMenu(*controllers, root); };
        // The root owns the controllers from here on; it disposes them when it goes away.
        services.dispose = [controllers] { controllers->dispose(); };
        services.windowsHost = currentHost().isWindows();
        // The menu factory needs the root, yet it is handed over in the services that construct
        // the root. The shared holder breaks that circle: it starts empty and is filled just after
        // construction, so the factory must not rely on a root while it runs.
        auto rootHolder = std::make_shared<QPointer<AppRoot>>();
        services.windowsMenu = [controllers, rootHolder](QWidget* context, QWidget* page) {
            return makeWindowsMenu(controllers, rootHolder, context, page);
        };
        // The root is created without a parent; adding it to the container's layout below gives it
        // one, and with that an owner. The container must therefore already have a layout.
        auto* root = new AppRoot(std::move(services));
        *rootHolder = root;
        AppRoot* rootPointer = root;
        // Set after construction because the shell page needs the root itself. A page other than
        // the shell gets the toolchain setup screen.
        root->setPageBuilder([controllers, rootPointer](RootPage page) -> QWidget* {
            AppControllers& all = *controllers;
            if (page == RootPage::shell)
                return buildShell(ShellContext { all, *rootPointer });
            return new ToolchainSetupScreen(*all.toolchainView);
        });
        // The observer is registered by raw pointer, so the controllers keep the object that it
        // points to.
        if (tovril::TovrilNavigator* navigator = root->navigator()) {
            c.dialogYield = std::make_unique<CompactDialogYield>(*c.previewMode);
            navigator->addObserver(c.dialogYield.get());
        }
        container->layout()->addWidget(root);
        // Started without being awaited, so clearing out the toolchain doesn't hold up the first
        // display.
        startWithoutWaiting(c.toolchain->collectGarbage(), QStringLiteral("ToolchainController"));
        if (onShown)
            onShown(root);
    };
    steps.toolsProbed = std::move(start.onToolsProbed);
    steps.waitForFonts = std::move(start.fontsLoaded);
    // The steps move into runStartup's parameter, which lives in that coroutine's frame. This
    // keeps the captures of suspending steps such as loadTheme alive until they finish.
    co_await runStartup(std::move(steps));
}

WindowReveal::WindowReveal(
    std::function<void()> show, std::chrono::milliseconds patience, embedder::Clock& clock, QObject* parent)
    : QObject(parent)
    , m_show(std::move(show))
    , m_patience(patience)
    , m_clock(clock)
{
}

WindowReveal::~WindowReveal() = default;

// Patience is counted from here, not from construction. With 500 ms of patience and fonts loaded
// at 200 ms, a root shown at 450 reveals the window at 450; a root shown at 900 finds it already
// revealed at 700. If the root comes first, no timer is made and the window waits for the fonts,
// however long they take.
void WindowReveal::fontsLoaded()
{
    if (m_fontsLoaded)
        return;
    m_fontsLoaded = true;
    if (m_rootShown) {
        reveal();
        return;
    }
    m_patienceTimer = m_clock.schedule(m_patience, [this] { reveal(); });
}

void WindowReveal::rootShown()
{
    m_rootShown = true;
    if (m_fontsLoaded)
        reveal();
}

void WindowReveal::reveal()
{
    if (m_revealed)
        return;
    // Set before m_show runs, so a call that arrives from within it, or a root shown after
    // patience ran out, doesn't show the window twice.
    m_revealed = true;
    m_patienceTimer.reset();
    m_show();
}

FontWarmUp::FontWarmUp(
    Fonts fonts, Prepare prepare, std::function<void()> andThen, embedder::Clock& clock, QObject* parent)
    : QObject(parent)
    , m_fonts(std::move(fonts))
    , m_prepare(std::move(prepare))
    , m_andThen(std::move(andThen))
    , m_clock(clock)
{
}

FontWarmUp::~FontWarmUp() = default;

// Starts the run once: a pending turn or an existing list means it has begun, and the list stays
// after the end, so a finished run isn't repeated. The zero delay puts the first turn in a later
// timer callback, not in the caller's.
void FontWarmUp::fontsLoaded()
{
    if (m_stopped || m_next || m_list)
        return;
    m_next = m_clock.schedule(std::chrono::milliseconds(0), [this] { step(); });
}

// Drops the pending turn and blocks a later start. If the run hasn't reached its end, m_andThen is
// not called.
void FontWarmUp::stop()
{
    m_stopped = true;
    m_next.reset();
}

// Does one piece of work per turn, so other events can be handled between fonts. A list of two
// fonts takes four turns: the list, the first font, the second font, then m_andThen. An empty list
// goes from the first turn straight to m_andThen.
void FontWarmUp::step()
{
    // The handle goes once its callback is done: this turn's own is kept until the next is made.
    std::unique_ptr<embedder::TimerHandle> running = std::move(m_next);
    if (m_stopped)
        return;
    if (!m_list) {
        // Making the list is a turn of its own: it builds the theme the page is drawn in.
        m_list = m_fonts();
    } else if (m_prepared < m_list->size()) {
        m_prepare(m_list->at(m_prepared));
        ++m_prepared;
    } else {
        // Emptied before it is called, so it runs at most once and what it captured is released
        // when this turn ends.
        std::function<void()> andThen = std::exchange(m_andThen, nullptr);
        if (andThen)
            andThen();
        return;
    }
    // Another turn is needed while fonts remain or m_andThen is still to run; without an m_andThen
    // the run ends with the last font. If m_prepare called stop(), this still schedules a turn,
    // which returns at the m_stopped check.
    if (m_prepared < m_list->size() || m_andThen)
        m_next = m_clock.schedule(std::chrono::milliseconds(0), [this] { step(); });
}

} // namespace corvane
