#include "host/main_window.h"

#include "host/browser_module.h"
#include "host/placeholder_plugins.h"

#include "app/platform/app_channels.h"

#include "packages/menuloom/native/menuloom_plugin.h"

#include "embedder/font_configuration.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenuBar>
#include <QOpenGLWidget>
#include <QPointer>
#include <QWindow>

#include <utility>

namespace corvane::host {

QRect raisedWindowFrame(const QRect& frame)
{
    return QRect(frame.topLeft(),
        QSize(std::max(frame.width(), kMinimumWindowWidth), std::max(frame.height(), kMinimumWindowHeight)));
}

QStringList hostPluginNames()
{
    return {
        QStringLiteral("FilePanelsPlugin"),
        QStringLiteral("MenuloomPlugin"),
        QStringLiteral("PreferencesPlugin"),
        QStringLiteral("UrlOpenerPlugin"),
        QStringLiteral("BrisquelPlugin"),
    };
}

namespace {

bool loadLibraryBesideExecutable(embedder::Engine& engine)
{
    // Only the library installed beside the program is ever loaded; no path comes from the
    // environment.
    const QString path
        = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(CORVANE_APP_LIBRARY));
    return engine.run(path);
}

// The window systems whose windows Qt draws through OpenGL when a child needs it. The others
// (offscreen, for one) draw the embedded browser into the window's plain surface.
bool windowsDrawThroughOpenGL()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"));
}

// The embedded browser draws through OpenGL into the window. Qt gives a window that surface only
// when the window is created with a child that needs it; a browser added later makes Qt destroy
// the window and create it again (a new window id, a black frame, a blink under a window
// manager). So the window holds a hidden OpenGL widget from the start, and the shared context the
// engine draws with exists before the window's first frame, as in a program that sets
// Qt::AA_ShareOpenGLContexts before its application object.
void prepareSurfaceForTheBrowser(QWidget& window)
{
    if (!windowsDrawThroughOpenGL())
        return;
    shareOpenGLContextsForTheBrowser();
    auto* surfaceNeed = new QOpenGLWidget(&window);
    surfaceNeed->setObjectName(QStringLiteral("browserSurface"));
    surfaceNeed->hide();
}

} // namespace

MainWindow::MainWindow(MainWindowOptions options, QWidget* parent)
    : QMainWindow(parent)
    , m_hostUpdater(new HostUpdater(options.bundle, options.createUpdateFramework, options.schedule, this))
    , m_engine(new embedder::Engine(this))
    , m_notifier(options.notifications)
    , m_browserModule(std::move(options.browserModule))
    , m_runsAsRoot(options.runsAsRoot ? std::move(options.runsAsRoot) : std::function<bool()>(runsAsRoot))
{
    m_compactMode
        = new CompactWindowMode(*this, m_engine->container(), std::move(options.compactEnvironment));
    setWindowTitle(QStringLiteral("App Corvane"));
    setGeometry(options.initialFrame);
    prepareSurfaceForTheBrowser(*this);

    // The lifecycle channel is how the window asks the library to end the program.
    m_lifecycleChannel.emplace(m_engine->messenger(), appChannelName("/lifecycle"));
    connect(m_engine, &embedder::Engine::exitApproved, this, &MainWindow::finishExit);
    connect(m_engine, &embedder::Engine::showRequested, this, &MainWindow::takeShowRequest);

    // Start-up, in order: the application first, then the frame, then what the library talks to.
    // The library's first messages are queued, so they reach handlers registered below.
    const auto start = options.startApplication ? options.startApplication : loadLibraryBesideExecutable;
    start(*m_engine);
    // The menus are made on the event loop's first turn, not here. Making the menu bar asks the
    // session bus whether the desktop shows menus itself, which waits for the connection the
    // program began early (without a bus, for one to be launched: several milliseconds). By that
    // turn the rest of the window is set up and the library's start-up waits for its tool probe,
    // so the main thread would otherwise idle. The menus are still made under the host's own
    // style: the library installs its style only when it builds its root view, after the probe
    // (made under the library's style, the menus would load image plug-ins). Making them matches
    // no font; their text is laid out when the window is first shown, after the library's fonts
    // are in. Whatever needs them earlier (a show, a window-channel call) makes them at once.
    QMetaObject::invokeMethod(this, &MainWindow::ensureMenus, Qt::QueuedConnection);
    const QRect frame = geometry();
    setCentralWidget(m_engine->container());
    setMinimumSize(kMinimumWindowWidth, kMinimumWindowHeight);
    setGeometry(raisedWindowFrame(frame));
    update();
    registerPlugins();
    registerNotificationsChannel();
    registerWindowChannel();
    m_hostUpdater->start(m_engine->messenger());
}

MainWindow::~MainWindow()
{
    // The application's views go first: their controllers say goodbye over the engine's channels,
    // which must still be there (the engine is an older child and would otherwise go first).
    delete takeCentralWidget();
    for (auto* channel : { &m_notificationsChannel, &m_windowChannel, &m_lifecycleChannel }) {
        if (*channel)
            (*channel)->clearMethodCallHandler();
    }
}

void MainWindow::showWhenReady()
{
    if (std::exchange(m_showWhenReady, true))
        return;
    if (!m_engine->isRunning()) {
        // Without the application library (it failed to load), the window's own text is the
        // first to use the fonts.
        embedder::awaitFontConfiguration();
        showAtLaunch();
    } else if (m_showRequested) {
        showAtLaunch();
    } else {
        // While the library starts, the native window is made and the pointer's look loaded
        // (the window system's cursor theme, read once per process), so that showing the window
        // later costs less. Neither lays text out.
        create();
        if (QWindow* native = windowHandle())
            native->setCursor(cursor());
    }
}

void MainWindow::takeShowRequest()
{
    if (!std::exchange(m_showRequested, true) && m_showWhenReady)
        showAtLaunch();
}

void MainWindow::showAtLaunch()
{
    // An exit the library allowed before its first frame closes the program without a window.
    if (m_exitAllowed)
        return;
    show();
    emit shownWhenReady();
}

void MainWindow::setVisible(bool visible)
{
    // The first frame has its menu bar, however early the window is shown.
    if (visible)
        ensureMenus();
    QMainWindow::setVisible(visible);
}

void MainWindow::ensureMenus()
{
    if (std::exchange(m_menusBuilt, true))
        return;
    buildMenus();
}

void MainWindow::buildMenus()
{
    // The application adds its update items at positions 1 and 2 of this menu and its uninstall
    // item at 5; the separators frame them, and consecutive ones show as one.
    QMenu* appMenu = menuBar()->addMenu(QStringLiteral("App Corvane"));
    QAction* settings = appMenu->addAction(QStringLiteral("Settings\u2026"));
    settings->setObjectName(QStringLiteral("settingsAction"));
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    settings->setMenuRole(QAction::PreferencesRole);
    for (int i = 0; i < 3; ++i)
        appMenu->addSeparator();
    QAction* quit = appMenu->addAction(QStringLiteral("Quit App Corvane"));
    quit->setObjectName(QStringLiteral("quitAction"));
    quit->setShortcut(QKeySequence::Quit);
    quit->setMenuRole(QAction::QuitRole);
    connect(quit, &QAction::triggered, this, &MainWindow::requestExit);

    QMenu* edit = menuBar()->addMenu(QStringLiteral("Edit"));
    struct Item {
        const char* title;
        QKeySequence::StandardKey key;
        const char* selector;
    };
    const Item items[] = {
        { "Cut", QKeySequence::Cut, "cut:" },
        { "Copy", QKeySequence::Copy, "copy:" },
        { "Paste", QKeySequence::Paste, "paste:" },
        { "Select All", QKeySequence::SelectAll, "selectAll:" },
    };
    for (const Item& item : items) {
        QAction* action = edit->addAction(QString::fromLatin1(item.title));
        action->setShortcut(item.key);
        // Focused text fields handle the keys themselves; the menu item acts on them too.
        action->setShortcutContext(Qt::WidgetShortcut);
        menuloom::setStandardAction(action, item.selector);
    }
    menuBar()->addMenu(QStringLiteral("View"));
    QMenu* window = menuBar()->addMenu(QStringLiteral("Window"));
    QAction* minimize = window->addAction(QStringLiteral("Minimize"));
    connect(minimize, &QAction::triggered, this, &QWidget::showMinimized);
    menuBar()->addMenu(QStringLiteral("Help"));
}

void MainWindow::registerPlugins()
{
    for (const QString& name : hostPluginNames()) {
        if (name == QLatin1String("BrisquelPlugin")) {
            m_engine->plugins().registerPlugin(name,
                std::make_unique<BrowserModulePlugin>(m_engine->messenger(), m_engine->views(),
                    m_browserModule.isEmpty() ? browserModuleBesideExecutable() : m_browserModule,
                    m_runsAsRoot));
        } else if (name == QLatin1String("MenuloomPlugin")) {
            QPointer<MainWindow> window = this;
            auto menus
                = menuloom::MenuloomPlugin::registerWith(m_engine->messenger(), [window]() -> QMenuBar* {
                      if (!window)
                          return nullptr;
                      // The application may edit the menus before the loop's first turn made them.
                      window->ensureMenus();
                      return window->menuBar();
                  });
            // While compact mode hides the bar, items the application adds keep their shortcuts.
            connect(menus.get(), &menuloom::MenuloomPlugin::menusChanged, m_compactMode,
                &CompactWindowMode::refreshMenuShortcuts);
            m_engine->plugins().registerPlugin(name, std::move(menus));
        } else {
            m_engine->plugins().registerPlugin(name, std::make_unique<PlaceholderPlugin>(name));
        }
    }
}

void MainWindow::registerNotificationsChannel()
{
    m_notificationsChannel.emplace(m_engine->messenger(), appChannelName("/notifications"));
    QPointer<MainWindow> window = this;
    m_notificationsChannel->setMethodCallHandler(
        [window](const embedder::MethodCall& call, const embedder::MethodReply& reply) {
            if (call.method != QLatin1String("show")) {
                reply.notImplemented();
                return;
            }
            const embedder::Value& args = call.arguments;
            const QString title = args[u"title"].stringValue().value_or(QStringLiteral("App Corvane"));
            const QString body = args[u"body"].stringValue().value_or(QString());
            const bool force = args[u"force"].boolValue().value_or(false);
            if (!window) {
                reply.success();
                return;
            }
            window->showNotification(title, body, force, reply);
        });
}

void MainWindow::registerWindowChannel()
{
    // Every known method is done before its reply, which carries no value; this channel never
    // answers with an error.
    m_windowChannel.emplace(m_engine->messenger(), appChannelName("/window"));
    QPointer<MainWindow> window = this;
    m_windowChannel->setMethodCallHandler(
        [window](const embedder::MethodCall& call, const embedder::MethodReply& reply) {
            if (!window) {
                reply.success();
                return;
            }
            // Compact mode hides the menu bar and keeps its shortcuts on the window: a call that
            // comes before the menus are made must find them, not an empty bar made in their place.
            window->ensureMenus();
            if (window->m_compactMode->handle(call))
                reply.success();
            else
                reply.notImplemented();
        });
}

namespace {

QCoro::Task<> answerNotification(QCoro::Task<embedder::MethodResult> showing, embedder::MethodReply reply)
{
    reply.send(co_await std::move(showing));
}

} // namespace

void MainWindow::showNotification(QString title, QString body, bool force, embedder::MethodReply reply)
{
    auto task
        = answerNotification(m_notifier.show(std::move(title), std::move(body), force), std::move(reply));
    Q_UNUSED(task);
}

void MainWindow::requestExit()
{
    // While the session's end runs, its teardown is already under way: a second path into the
    // library would find it busy and be allowed out at once, cutting that teardown short.
    if (m_exitAllowed || m_exitRequested || m_sessionEnding)
        return;
    m_exitRequested = true;
    QPointer<MainWindow> self = this;
    m_lifecycleChannel->invokeMethod(
        QStringLiteral("requestExit"), {}, [self](embedder::MethodResult result) {
            if (!self)
                return;
            self->m_exitRequested = false;
            if (result.isNotImplemented()) {
                // No application answers for its sessions (it did not start): nothing to tear down.
                self->finishExit();
                return;
            }
            if (result.isError()) {
                qWarning().noquote() << "App Corvane: the exit request failed:" << result.error().code
                                     << result.error().message.value_or(QString());
            }
            // The session still ends if the application stays (it refused, or the request
            // failed). Queued: an allowed exit, already on its way, is let through first.
            if (std::optional<QString> reason = std::exchange(self->m_deferredSessionEnd, std::nullopt)) {
                QMetaObject::invokeMethod(
                    self.data(), [self, reason = *reason] { self->endSession(reason); },
                    Qt::QueuedConnection);
            }
        });
}

void MainWindow::endSession(const QString& reason)
{
    if (m_exitAllowed || m_sessionEnding)
        return;
    if (m_exitRequested) {
        m_deferredSessionEnd = reason;
        return;
    }
    m_sessionEnding = true;
    QPointer<MainWindow> self = this;
    const embedder::Value arguments = reason.isEmpty()
        ? embedder::Value()
        : embedder::Value(embedder::ValueMap { { QStringLiteral("reason"), reason } });
    m_lifecycleChannel->invokeMethod(
        QStringLiteral("endSession"), arguments, [self](const embedder::MethodResult&) {
            if (self)
                self->finishExit();
        });
}

void MainWindow::finishExit()
{
    if (m_exitAllowed)
        return;
    m_exitAllowed = true;
    close();
    emit exitAllowed();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (m_exitAllowed) {
        event->accept();
        return;
    }
    event->ignore();
    requestExit();
}

} // namespace corvane::host
