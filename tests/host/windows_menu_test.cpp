// The in-window menu bar of a Windows host: its menus read from the controllers, its Ctrl keys,
// when it draws again, and its commands reached by key, by the menus' entries and by the pointer
// through the kit's bar.

#include "app/platform/open_url.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_controller.h"
#include "app/ui/app_root.h"
#include "app/ui/menus/windows_app_menu.h"
#include "app/ui/server_log/log_view_controller.h"
#include "app/util/preferences.h"
#include "fakes/screens/fake_root.h"
#include "fakes/screens/fake_services.h"
#include "fakes/screens/fake_shell_services.h"
#include "packages/tovril/src/app/tovril_app.h"
#include "packages/tovril/src/foundation/platform_appearance.h"
#include "packages/tovril/src/foundation/test_ticker.h"
#include "packages/tovril/src/widgets/button.h"
#include "packages/tovril/src/widgets/context_menu.h"
#include "packages/tovril/src/widgets/menubar.h"
#include "tests/screens/screen_test.h"

#include <QDBusConnection>
#include <QKeyEvent>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace corvane::test {
namespace {

using namespace tovril;

// The open project and the recents, one notifier for both, as the project session is.
class FakeMenuSession : public FakeOpenProjectView, public RecentProjectsView {
public:
    // The bar reads this list when it builds its menus, so a test that edits recentList directly
    // must also call notifyListeners() on the session for the change to be seen.
    [[nodiscard]] QStringList recents() const override { return recentList; }
    [[nodiscard]] std::optional<QString> openError() const override { return std::nullopt; }
    // The folder is recorded exactly as the bar passes it. A recent stored with a trailing slash
    // is therefore expected back with it, as in "openPath /home/dev/work/lighthouse/".
    QCoro::Task<> openPath(QString folder) override
    {
        calls << QStringLiteral("openPath ") + folder;
        co_return;
    }
    QCoro::Task<> openProjectPicker() override
    {
        calls << QStringLiteral("openProjectPicker");
        co_return;
    }
    // Completes at once and records nothing, so a call to it leaves no trace in calls or in
    // effects().
    QCoro::Task<> clearRecents() override { co_return; }

    QStringList recentList;
    QStringList calls;
};

// A focusable page that records the keys that reach it, but for the modifier keys themselves.
class KeyProbe final : public QWidget {
public:
    KeyProbe()
    {
        setObjectName(QStringLiteral("probe"));
        setFocusPolicy(Qt::StrongFocus);
    }
    // One string per event, made of the direction and Qt's key number. Qt::Key_W is 87, so a full
    // stroke of W that the bar leaves alone is recorded as "press 87", "release 87".
    QStringList keys;

protected:
    void keyPressEvent(QKeyEvent* event) override { record(QStringLiteral("press %1"), event); }
    void keyReleaseEvent(QKeyEvent* event) override { record(QStringLiteral("release %1"), event); }

private:
    void record(const QString& format, QKeyEvent* event)
    {
        // QTest sends separate events for the modifiers of a chord. Without this filter Ctrl+W
        // would also record the strokes of Ctrl, and the expected lists would have to name them.
        const int key = event->key();
        if (key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Alt && key != Qt::Key_Meta)
            keys << format.arg(key);
        // Accepted for modifier keys too, so that no key event travels on from the probe to its
        // parent widgets.
        event->accept();
    }
};

// Every input of the bar, as fakes that record what the bar asks of them. By default a project
// is open with its server running, two apps and two recent projects, the toolchain ready and the
// updates available.
struct MenuFakes {
    MenuFakes()
    {
        // The path is set directly, before any bar exists, so no notification is needed here.
        // Later changes to it in the tests are each followed by notifyListeners().
        session.path = QStringLiteral("/home/dev/projects/harbor");
        session.recentList
            = { QStringLiteral("/home/dev/projects/harbor"), QStringLiteral("/home/dev/work/lighthouse/") };
        // Each app is an id followed by a shown name. The Logs menu lists the name, "Harbor
        // Admin", while the log tab and effects() use the id, "harbor_admin".
        process.setApps({ { QStringLiteral("harbor_flutter"), QStringLiteral("Harbor") },
            { QStringLiteral("harbor_admin"), QStringLiteral("Harbor Admin") } });
        UpdateState state;
        // The canCheckForUpdates command below needs configured to be true and translocated to be
        // false. Without this line the update entries would start out disabled.
        state.configured = true;
        updates.setState(state);
    }

    // The views are the fakes themselves and the callbacks capture this, so a MenuFakes must
    // outlive every bar built from its services and must not move meanwhile. The one session
    // serves as both the recents and the open project. Commands that belong to no view are
    // recorded in calls.
    WindowsAppMenuServices services()
    {
        return WindowsAppMenuServices { .views = { .recents = session,
                                            .project = session,
                                            .process = process,
                                            .restart = restart,
                                            .runner = runner,
                                            .agent = agent,
                                            .theme = theme,
                                            .logView = logView },
            .commands = { .canOpenProject = [this] { return !toolchain.needsSetup(); },
                .canCheckForUpdates
                = [this] { return updates.state().configured && !updates.state().translocated; },
                .automaticUpdatesEnabled = [this] { return updates.state().automaticallyChecks; },
                .updatesUnavailableReason = [this] { return updates.unavailableReason(); },
                .onNewProject = [this] { calls << QStringLiteral("newProject"); },
                .onCheckForUpdates = [this] { calls << QStringLiteral("checkForUpdates"); },
                .onSetAutomaticUpdates =
                    [this](bool enabled) {
                        // Only the request is recorded; the update state stays as it was. A test
                        // that wants the entry to appear checked has to set automaticallyChecks
                        // through updates.setState().
                        calls << (enabled ? QStringLiteral("automatic on") : QStringLiteral("automatic off"));
                    },
                .onUninstall = [this] { calls << QStringLiteral("uninstall"); },
                .onAbout = [this] { calls << QStringLiteral("about"); },
                .onCreateAndApplyMigrations = [this] { calls << QStringLiteral("migrate"); },
                .onCreateRepairMigration = [this] { calls << QStringLiteral("repairMigration"); } },
            .refreshViews = { &updates, &toolchain },
            .refreshNotifiers = { &modes },
            .isCompactWindow = [this] { return compact; },
            .openUrl = [this](QUrl address) -> QCoro::Task<> {
                calls << QStringLiteral("openUrl ") + address.toString();
                co_return;
            },
            .requestExit = [this]() -> QCoro::Task<> {
                calls << QStringLiteral("exit");
                co_return;
            } };
    }

    // The value is set before the notification, so a listener that asks isCompactWindow during the
    // call already gets the new answer. The bar hears of it through modes, which services() lists
    // among the refresh notifiers.
    void setCompact(bool value)
    {
        compact = value;
        modes.notifyListeners();
    }

    // Forgets what the fakes recorded, so that effects() tells what one command did.
    void clearEffects()
    {
        // The recorded lists can simply be emptied, but the counters, the log view and the theme
        // keep their values. For those a snapshot is taken, and effects() reports only what
        // differs from it.
        session.calls.clear();
        agent.calls.clear();
        runner.calls.clear();
        calls.clear();
        // The braces fill Before by position, so the values must stay in the order of its fields.
        // The first three are all int, and swapping two of them would still compile.
        m_before = Before { restart.restartCalls, process.stopCalls, session.closeCalls, logView.visible(),
            logView.tab(), theme.mode(), logView.level() };
    }

    // Everything the fakes saw since clearEffects(), in a fixed order.
    [[nodiscard]] QString effects() const
    {
        // The order is fixed by this function and is not the order in which things happened.
        // "stop, closeProject" shows that both took place, not which came first. Only the
        // difference between before and after counts, so logs that are shown and hidden again
        // leave no entry.
        QStringList effects = session.calls + agent.calls + calls;
        if (!runner.calls.empty())
            effects << QStringLiteral("hotRestart");
        // A word appears once however often the call was made: two restarts since the snapshot
        // still read "restart". A test that cares about the number compares the counter itself.
        if (restart.restartCalls != m_before.restarts)
            effects << QStringLiteral("restart");
        if (process.stopCalls != m_before.stops)
            effects << QStringLiteral("stop");
        if (session.closeCalls != m_before.closes)
            effects << QStringLiteral("closeProject");
        if (logView.visible() != m_before.logsShown)
            effects << (logView.visible() ? QStringLiteral("logs shown") : QStringLiteral("logs hidden"));
        if (!(logView.tab() == m_before.tab))
            effects << QStringLiteral("tab ")
                    + (logView.tab().isServer() ? QStringLiteral("server") : logView.tab().appId());
        if (theme.mode() != m_before.mode)
            effects << QStringLiteral("theme ") + ThemeController::storedName(theme.mode());
        if (logView.level() != m_before.level)
            effects << QStringLiteral("level ") + logLevelFilterLabel(logView.level());
        return effects.join(QStringLiteral(", "));
    }

    FakeMenuSession session;
    FakeServerProcessView process;
    FakeFullRestartView restart;
    FakeRunnerActionsView runner;
    FakeAgentView agent;
    // The preferences live in memory, so choosing a theme in a test writes nothing to the user's
    // settings.
    ThemeController theme { [] { return std::make_shared<MemoryPreferences>(); } };
    LogViewController logView;
    FakeUpdateView updates;
    FakeToolchainView toolchain;
    ChangeNotifier modes;
    bool compact = false;
    QStringList calls;

private:
    // The state that clearEffects() compares against later. Until its first call the defaults here
    // are the baseline, so a test calls clearEffects() before it relies on effects().
    struct Before {
        int restarts = 0;
        int stops = 0;
        int closes = 0;
        bool logsShown = false;
        LogTab tab;
        ThemeMode mode = ThemeMode::system;
        LogLevelFilter level = LogLevelFilter::debug;
    };
    Before m_before;
};

class windows_menu : public ScreenTest {
protected:
    void TearDown() override
    {
        // The application holds a pointer to m_appearance, which is declared after app and would
        // therefore be destroyed before it. Resetting app here, ahead of the base class's
        // teardown, keeps everything it points to alive until it is gone.
        app.reset();
        ScreenTest::TearDown();
    }

    // The kit's application with the bar around its pages, as the root builds it on a Windows
    // host; the home page is a probe with the keyboard focus.
    void start(QSize size = QSize(900, 600))
    {
        // Moves the pointer well away from the window, which with the default size covers x from
        // 40 to 940 and y from 40 to 640. A pointer resting over the bar could otherwise hover a
        // title before the test moves it.
        QCursor::setPos(4000, 4000);
        // Fixes the brightness, so that the desktop the test runs on has no say in it. The
        // application's own mode below is light as well and is separate from fakes.theme, which
        // only feeds the Appearance entries.
        m_appearance.setBrightnessOverride(Brightness::light);
        TovrilAppOptions options;
        options.themeMode = ThemeMode::light;
        options.appearance = &m_appearance;
        // With the test's ticker the kit's animations move only when turn() advances it, not with
        // the wall clock.
        options.ticker = &ticker();
        options.home = [this] {
            probe = new KeyProbe;
            return probe.data();
        };
        // Reads fakes.services() when the application builds its content. Whatever a test sets on
        // the fakes before start() is thus in the first menus without any notification.
        options.builder = [this](QWidget* context, QWidget* page) {
            bar = new WindowsAppMenuBar(fakes.services(), page, context);
            return bar.data();
        };
        app = std::make_unique<TovrilApp>(buildLightTheme(), buildDarkTheme(), std::move(options));
        app->setGeometry(QRect(QPoint(40, 40), size));
        app->show();
        QApplication::setActiveWindow(app.get());
        turn();
        // Activating the window may put the focus on its first control, so the probe takes it only
        // after that has been processed. Doing it earlier could let the activation move the focus
        // away again.
        probe->setFocus();
        turn();
        // A failed assertion returns from start() only, and the test body goes on.
        ASSERT_EQ(QApplication::focusWidget(), probe.data());
    }

    // Lets queued redraws, deferred deletions and the kit's animations run out.
    void turn()
    {
        // Each pass delivers events, then deletions, then moves the animations on by 400 ms, 1.6 s
        // in all. Several passes are made because a finished animation can queue a redraw or a
        // deletion, which in turn can start more work.
        for (int i = 0; i < 4; ++i) {
            QApplication::processEvents();
            // processEvents() does not deliver deletions requested with deleteLater() when it is
            // called outside a running event loop, so they are sent explicitly.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            ticker().advance(std::chrono::milliseconds(400));
        }
        // The last advance of the ticker may have queued events of its own, which are delivered
        // before the test looks at the result.
        QApplication::processEvents();
    }

    // A chord as the window gets it from the keyboard: pressed, then released.
    void chord(int key, Qt::KeyboardModifiers modifiers)
    {
        // The keys go to the window, not to the probe, so they take the usual way through the
        // window and the bar has its chance before the focused page. Sent straight to the probe,
        // they would not show what the bar lets through.
        QTest::keyClick(app->windowHandle(), Qt::Key(key), modifiers);
        turn();
    }

    // Returns a reference into the bar's own menus. After a change the tests look the entry up
    // again instead of keeping an earlier reference.
    [[nodiscard]] const WindowsMenuEntry& entry(const QString& menu, const QString& label) const
    {
        const WindowsMenu* found = bar->menu(menu);
        EXPECT_NE(found, nullptr) << menu.toStdString();
        const WindowsMenuEntry* item = found ? found->find(label) : nullptr;
        EXPECT_NE(item, nullptr) << label.toStdString();
        // The expectations above do not stop the test, so a failed lookup still needs something to
        // refer to. The static default entry outlives the call.
        static const WindowsMenuEntry none;
        return item ? *item : none;
    }

    // Moves the pointer over the kit button and clicks it.
    void pointAndClick(TovrilButton* button)
    {
        ASSERT_NE(button, nullptr);
        // The hover has to be worked off before the click arrives, as it would be with a real
        // pointer. That is why turn() runs between the two and not only at the end.
        QTest::mouseMove(button->body());
        turn();
        QTest::mouseClick(button->body(), Qt::LeftButton);
        turn();
    }

    [[nodiscard]] TovrilMenubarItem* barItem(const QString& label) const
    {
        // The kit's bar is null while the window is compact, so this may only be called when the
        // bar is shown.
        for (TovrilMenubarItem* item : bar->menubar()->items()) {
            if (item->button()->labelText() == label)
                return item;
        }
        ADD_FAILURE() << "no menu " << label.toStdString();
        return nullptr;
    }

    [[nodiscard]] static TovrilContextMenuItem* openItem(TovrilContextMenu* menu, const QString& label)
    {
        // Looks only among the items of the given menu that are open now. An entry of a sub-menu
        // is found by passing that sub-menu, once it has been opened.
        for (TovrilContextMenuItem* item : menu->openItems()) {
            if (!item->entry().separator && item->entry().label == label)
                return item;
        }
        ADD_FAILURE() << "no open entry " << label.toStdString();
        return nullptr;
    }

    // Opens a menu of the bar with the pointer; its open entries.
    TovrilContextMenu* openMenu(const QString& label)
    {
        TovrilMenubarItem* item = barItem(label);
        if (!item)
            return nullptr;
        pointAndClick(item->button());
        // This does not stop the test, and the menu is returned even if it failed to open. A null
        // result means only that the bar has no such title.
        EXPECT_TRUE(item->popoverController()->isOpen()) << label.toStdString();
        return item->menu();
    }

    MenuFakes fakes;
    std::unique_ptr<TovrilApp> app;
    // Both widgets belong to the application's widget tree. The guarded pointers become null when
    // it deletes them, so they never dangle after app.reset().
    QPointer<WindowsAppMenuBar> bar;
    QPointer<KeyProbe> probe;

private:
    // No connection is registered under this name, so the object stays disconnected and the
    // appearance gets nothing from the desktop's settings over D-Bus.
    PlatformAppearance m_appearance { QDBusConnection(QStringLiteral("corvane-no-bus")) };
};

// One row per entry: menu, label (with the sub-menu's path), shortcut, enabled, check state.
QStringList describe(const std::vector<WindowsMenu>& menus)
{
    QStringList rows;
    // A std::function, because the lambda calls itself for sub-menus. The path grows with each
    // level: "harbor" inside "Open Recent" of "File" becomes "File > Open Recent | harbor".
    std::function<void(const QString&, const std::vector<WindowsMenuEntry>&)> add
        = [&](const QString& path, const std::vector<WindowsMenuEntry>& entries) {
              for (const WindowsMenuEntry& entry : entries) {
                  if (entry.separator) {
                      rows << path + QStringLiteral(" | ---");
                      continue;
                  }
                  QString row = path + QStringLiteral(" | ") + entry.label;
                  if (!entry.shortcut.isEmpty())
                      row += QStringLiteral(" [") + entry.shortcut + u']';
                  if (!entry.enabled)
                      row += QStringLiteral(" (disabled)");
                  // There are three cases: an entry without a check state gets no suffix, while
                  // one with a state gets "(checked)" or "(unchecked)". Testing only the value
                  // would mix up plain entries with unchecked ones.
                  if (entry.checked)
                      row += *entry.checked ? QStringLiteral(" (checked)") : QStringLiteral(" (unchecked)");
                  rows << row;
                  if (!entry.items.empty())
                      add(path + QStringLiteral(" > ") + entry.label, entry.items);
              }
          };
    for (const WindowsMenu& menu : menus)
        add(menu.label, menu.entries);
    return rows;
}

TEST_F(windows_menu, menus_of_a_running_project)
{
    // Set before start(), so the expected rows can tell these choices from the defaults: the
    // second app's tab is checked, Warning is the checked level, and the first entry reads "Hide
    // Logs" because the log is visible.
    fakes.logView.setTab(LogTab::app(QStringLiteral("harbor_admin")));
    fakes.logView.setLevel(LogLevelFilter::warning);
    fakes.logView.setVisible(true);
    startWithoutWaiting(fakes.theme.setMode(ThemeMode::dark));
    start();

    // The whole list is compared, so order, separators, shortcuts and enabled states are all part
    // of the check. The recents appear by their last folder name, and "/home/dev/work/lighthouse/"
    // gives "lighthouse" despite its trailing slash.
    const QStringList expected {
        QStringLiteral("File | New Project [Ctrl+N]"),
        QStringLiteral("File | Open... [Ctrl+O]"),
        QStringLiteral("File | Open Recent"),
        QStringLiteral("File > Open Recent | harbor"),
        QStringLiteral("File > Open Recent | lighthouse"),
        QStringLiteral("File | ---"),
        QStringLiteral("File | Close [Ctrl+W]"),
        QStringLiteral("File | ---"),
        QStringLiteral("File | Settings... [Ctrl+,]"),
        QStringLiteral("File | ---"),
        QStringLiteral("File | Exit [Alt+F4]"),
        QStringLiteral("View | Appearance"),
        QStringLiteral("View > Appearance | Use System Appearance (unchecked)"),
        QStringLiteral("View > Appearance | ---"),
        QStringLiteral("View > Appearance | Light Mode (unchecked)"),
        QStringLiteral("View > Appearance | Dark Mode (checked)"),
        QStringLiteral("Server | Hot Restart [Ctrl+R]"),
        QStringLiteral("Server | Full Restart [Ctrl+Shift+R]"),
        QStringLiteral("Server | ---"),
        QStringLiteral("Server | Create and Apply Migrations [Ctrl+M]"),
        QStringLiteral("Server | Create Repair Migration"),
        QStringLiteral("Logs | Hide Logs [Ctrl+L]"),
        QStringLiteral("Logs | ---"),
        QStringLiteral("Logs | Server (unchecked)"),
        QStringLiteral("Logs | Harbor (unchecked)"),
        QStringLiteral("Logs | Harbor Admin (checked)"),
        QStringLiteral("Logs | ---"),
        QStringLiteral("Logs | Log Level"),
        QStringLiteral("Logs > Log Level | Debug (unchecked)"),
        QStringLiteral("Logs > Log Level | Info (unchecked)"),
        QStringLiteral("Logs > Log Level | Warning (checked)"),
        QStringLiteral("Logs > Log Level | Error (unchecked)"),
        QStringLiteral("Help | Open Prompt Generator"),
        QStringLiteral("Help | ---"),
        QStringLiteral("Help | Check for Updates..."),
        QStringLiteral("Help | Check for Updates Automatically (unchecked)"),
        QStringLiteral("Help | ---"),
        QStringLiteral("Help | Uninstall App Corvane..."),
        QStringLiteral("Help | ---"),
        QStringLiteral("Help | About App Corvane"),
    };
    EXPECT_EQ(describe(bar->menus()), expected);

    // The kit's bar shows the same menus, in the same order.
    QStringList titles;
    for (TovrilMenubarItem* item : bar->menubar()->items())
        titles << item->button()->labelText();
    // The extra parentheses keep the preprocessor from taking the commas inside the braces as
    // separators of the macro's arguments.
    EXPECT_EQ(titles, (QStringList { "File", "View", "Server", "Logs", "Help" }));
}

TEST_F(windows_menu, the_window_opens_with_every_menu_closed)
{
    start();
    // The window's first activation gives the focus to its first control: never a menu title.
    EXPECT_EQ(bar->menubar()->controller()->selectedIndex(), std::nullopt);
    for (TovrilMenubarItem* item : bar->menubar()->items()) {
        EXPECT_FALSE(item->popoverController()->isOpen()) << item->button()->labelText().toStdString();
        EXPECT_FALSE(item->button()->hasFocus());
    }
}

TEST_F(windows_menu, the_bar_takes_the_colours_of_a_new_theme)
{
    start();
    const Color light = buildLightTheme().colorScheme().foreground;
    const Color dark = buildDarkTheme().colorScheme().foreground;
    // If both themes had the same foreground, the comparison at the end would pass without the bar
    // having changed anything.
    ASSERT_NE(light, dark);
    ASSERT_EQ(bar->menubar()->items().front()->button()->args().foregroundColor, light);
    // The mode is changed on the application and not on fakes.theme, because the bar's colours
    // come from the theme of the application around it.
    app->setThemeMode(ThemeMode::dark);
    turn();
    for (TovrilMenubarItem* item : bar->menubar()->items())
        EXPECT_EQ(item->button()->args().foregroundColor, dark) << item->button()->labelText().toStdString();
}

TEST_F(windows_menu, without_a_project_its_commands_are_disabled_and_their_keys_do_nothing)
{
    fakes.session.path.reset();
    fakes.process.setState(ProcessState::idle, PreviewPhase::idle);
    // The log is left visible although no project is open. Ctrl+L would hide it if its command
    // ran, so the later check that it is still visible proves that the key did nothing.
    fakes.logView.setVisible(true);
    start();

    EXPECT_FALSE(entry(QStringLiteral("File"), QStringLiteral("Close")).enabled);
    EXPECT_FALSE(entry(QStringLiteral("Logs"), QStringLiteral("Hide Logs")).enabled);
    EXPECT_FALSE(entry(QStringLiteral("Logs"), QStringLiteral("Server")).enabled);
    EXPECT_FALSE(entry(QStringLiteral("Logs"), QStringLiteral("Harbor")).enabled);
    EXPECT_FALSE(entry(QStringLiteral("Logs"), QStringLiteral("Log Level")).enabled);
    EXPECT_TRUE(entry(QStringLiteral("File"), QStringLiteral("New Project")).enabled);

    // The kit's entries are disabled too.
    TovrilContextMenu* file = openMenu(QStringLiteral("File"));
    ASSERT_NE(file, nullptr);
    TovrilContextMenuItem* close = openItem(file, QStringLiteral("Close"));
    ASSERT_NE(close, nullptr);
    EXPECT_FALSE(close->entry().enabled);
    EXPECT_TRUE(close->button()->statesController()->contains(TovrilState::disabled));
    // Closes the open menu before the keys are tried. The focus then goes back to the probe and
    // its record is emptied, so the strokes checked below are only those of the two chords.
    QTest::keyClick(app->windowHandle(), Qt::Key_Escape);
    turn();

    probe->setFocus();
    probe->keys.clear();
    chord(Qt::Key_W, Qt::ControlModifier);
    chord(Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(fakes.session.closeCalls, 0);
    EXPECT_TRUE(fakes.logView.visible());
    // Handled all the same: they do not reach the page.
    EXPECT_EQ(probe->keys,
        (QStringList {
            QStringLiteral("release %1").arg(Qt::Key_W), QStringLiteral("release %1").arg(Qt::Key_L) }));
}

TEST_F(windows_menu, open_commands_follow_the_toolchain)
{
    start();
    const WindowsMenuEntry& recents = entry(QStringLiteral("File"), QStringLiteral("Open Recent"));
    EXPECT_TRUE(recents.enabled);
    // This one has to stop the test, since the next lines index into the list.
    ASSERT_EQ(recents.items.size(), 2u);
    EXPECT_EQ(recents.items[0].label, QStringLiteral("harbor"));
    EXPECT_EQ(recents.items[1].label, QStringLiteral("lighthouse"));

    fakes.toolchain.setupNeeded = true;
    // setupNeeded is a plain field and changing it tells nobody. The notification reaches the bar
    // through refreshViews, and the bar then asks canOpenProject again.
    fakes.toolchain.notifyListeners();
    turn();
    for (const QString& label : { QStringLiteral("New Project"), QStringLiteral("Open..."),
             QStringLiteral("Open Recent"), QStringLiteral("Settings...") })
        EXPECT_FALSE(entry(QStringLiteral("File"), label).enabled) << label.toStdString();

    // Each of these chords would leave a trace in a different place: a new project in fakes.calls,
    // the picker in the session's calls and the settings in the agent's calls. All three must stay
    // empty.
    chord(Qt::Key_N, Qt::ControlModifier);
    chord(Qt::Key_O, Qt::ControlModifier);
    chord(Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(fakes.calls, QStringList());
    EXPECT_EQ(fakes.session.calls, QStringList());
    EXPECT_EQ(fakes.agent.calls, QStringList());

    // With no recent project, Open Recent is disabled even with the toolchain ready.
    fakes.toolchain.setupNeeded = false;
    fakes.session.recentList.clear();
    fakes.session.notifyListeners();
    turn();
    EXPECT_FALSE(entry(QStringLiteral("File"), QStringLiteral("Open Recent")).enabled);
    // The picker needs only the toolchain, whereas Open Recent also needs something to list. This
    // tells the two conditions apart.
    EXPECT_TRUE(entry(QStringLiteral("File"), QStringLiteral("Open...")).enabled);
}

TEST_F(windows_menu, update_entries_follow_the_update_state)
{
    start();
    EXPECT_TRUE(entry(QStringLiteral("Help"), QStringLiteral("Check for Updates...")).enabled);

    UpdateState state = fakes.updates.state();
    state.automaticallyChecks = true;
    fakes.updates.setState(state);
    turn();
    const WindowsMenuEntry& automatic
        = entry(QStringLiteral("Help"), QStringLiteral("Check for Updates Automatically"));
    EXPECT_EQ(automatic.checked, true);
    // The entry asks for the opposite of the current state. The state says the automatic checks
    // are on, so choosing it records "automatic off".
    automatic.action();
    EXPECT_EQ(fakes.calls, QStringList { QStringLiteral("automatic off") });

    // The copy still has configured and automaticallyChecks set, so translocated alone turns
    // canCheckForUpdates false.
    state.translocated = true;
    fakes.updates.setState(state);
    turn();
    const std::optional<QString> reason = fakes.updates.unavailableReason();
    ASSERT_TRUE(reason.has_value());
    // While updates are unavailable the label itself changes: the dots give way to the reason in
    // brackets. Looking up the old label "Check for Updates..." would fail here.
    const WindowsMenuEntry& check
        = entry(QStringLiteral("Help"), QStringLiteral("Check for Updates (") + *reason + u')');
    EXPECT_FALSE(check.enabled);
    EXPECT_FALSE(entry(QStringLiteral("Help"), QStringLiteral("Check for Updates Automatically")).enabled);
    // Tested again when chosen: nothing happens.
    check.action();
    // The list was not cleared after the earlier choice. The single "automatic off" is that one,
    // and a check for updates would have added a second entry.
    EXPECT_EQ(fakes.calls, QStringList { QStringLiteral("automatic off") });
}

TEST_F(windows_menu, ctrl_chords_run_their_commands_through_the_window)
{
    struct Row {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString effect;
    };
    // The order matters, because the rows share one set of fakes. Ctrl+W comes last since it
    // closes the project, and without a project the command of Ctrl+L is disabled. Its effect has
    // two parts because the running server is stopped as well.
    const std::vector<Row> rows {
        { Qt::Key_O, Qt::ControlModifier, QStringLiteral("openProjectPicker") },
        { Qt::Key_Comma, Qt::ControlModifier, QStringLiteral("openSettings") },
        { Qt::Key_R, Qt::ControlModifier, QStringLiteral("hotRestart") },
        { Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("restart") },
        { Qt::Key_M, Qt::ControlModifier, QStringLiteral("migrate") },
        { Qt::Key_L, Qt::ControlModifier, QStringLiteral("logs shown") },
        { Qt::Key_W, Qt::ControlModifier, QStringLiteral("stop, closeProject") },
    };
    start();
    for (const Row& row : rows) {
        fakes.clearEffects();
        probe->keys.clear();

        chord(row.key, row.modifiers);

        EXPECT_EQ(fakes.effects(), row.effect) << row.key;
        // The press is handled; only its release reaches the page.
        EXPECT_EQ(probe->keys, QStringList { QStringLiteral("release %1").arg(row.key) }) << row.key;
    }
}

TEST_F(windows_menu, other_keys_are_left_to_the_page)
{
    struct Row {
        const char* what;
        int key;
        Qt::KeyboardModifiers modifiers;
    };
    // The modifiers must match exactly. Most rows are a known chord with one modifier too many,
    // one has its key without Ctrl, and the last is a Ctrl key with no command. In each case both
    // the press and the release must reach the page.
    const std::vector<Row> rows {
        { "Ctrl+Shift+N", Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier },
        { "Ctrl+Alt+R", Qt::Key_R, Qt::ControlModifier | Qt::AltModifier },
        { "Ctrl+Win+L", Qt::Key_L, Qt::ControlModifier | Qt::MetaModifier },
        { "Ctrl+Shift+W", Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier },
        { "R alone", Qt::Key_R, Qt::NoModifier },
        { "Ctrl+K", Qt::Key_K, Qt::ControlModifier },
    };
    start();
    for (const Row& row : rows) {
        probe->keys.clear();
        chord(row.key, row.modifiers);
        EXPECT_EQ(probe->keys,
            (QStringList {
                QStringLiteral("press %1").arg(row.key), QStringLiteral("release %1").arg(row.key) }))
            << row.what;
    }
    EXPECT_TRUE(fakes.runner.calls.empty());
    EXPECT_EQ(fakes.calls, QStringList());
    EXPECT_EQ(fakes.session.calls, QStringList());
    EXPECT_EQ(fakes.logView.visible(), false);

    // A release of Ctrl+R alone, and a held key's repeats, run nothing and reach the page.
    probe->keys.clear();
    QTest::keyRelease(app->windowHandle(), Qt::Key_R, Qt::ControlModifier);
    QTest::keyPress(app->windowHandle(), Qt::Key_L, Qt::ControlModifier);
    // The argument before last is the empty text and the last one marks the event as a repeat.
    // Ctrl+L toggles the log, so a repeat that ran the command would hide it again. The log being
    // visible below shows that only the first press counted.
    QTest::simulateEvent(app->windowHandle(), true, Qt::Key_L, Qt::ControlModifier, QString(), true);
    turn();
    EXPECT_TRUE(fakes.runner.calls.empty());
    EXPECT_TRUE(fakes.logView.visible());
    // Three strokes were sent but two are recorded: the first press of L was handled by the bar,
    // and the press listed here is its repeat.
    EXPECT_EQ(probe->keys,
        (QStringList {
            QStringLiteral("release %1").arg(Qt::Key_R), QStringLiteral("press %1").arg(Qt::Key_L) }));
}

TEST_F(windows_menu, hot_restart_while_the_server_stops_is_handled_and_does_nothing)
{
    start();
    fakes.runner.setState(true, RunnerStage::running, true);
    turn();
    EXPECT_FALSE(entry(QStringLiteral("Server"), QStringLiteral("Hot Restart")).enabled);
    EXPECT_FALSE(entry(QStringLiteral("Server"), QStringLiteral("Create and Apply Migrations")).enabled);
    // A disabled command still takes its key. The press must not fall through to the page, so only
    // the release is expected below.
    probe->keys.clear();
    chord(Qt::Key_R, Qt::ControlModifier);
    EXPECT_TRUE(fakes.runner.calls.empty());
    EXPECT_EQ(probe->keys, QStringList { QStringLiteral("release %1").arg(Qt::Key_R) });

    // A degraded runner still takes migrations, not a hot restart.
    fakes.runner.setState(true, RunnerStage::degraded, false);
    turn();
    EXPECT_FALSE(entry(QStringLiteral("Server"), QStringLiteral("Hot Restart")).enabled);
    EXPECT_TRUE(entry(QStringLiteral("Server"), QStringLiteral("Create and Apply Migrations")).enabled);
}

TEST_F(windows_menu, compact_window_has_no_bar_but_keeps_the_keys)
{
    start();
    ASSERT_NE(bar->menubar(), nullptr);
    // The bar takes its height from the top of the page. A top edge of 0 is what the compact
    // window must show further down, where the page fills the whole widget.
    EXPECT_GT(bar->page()->geometry().top(), 0);

    fakes.setCompact(true);
    turn();
    EXPECT_EQ(bar->menubar(), nullptr);
    EXPECT_EQ(bar->page()->geometry(), bar->rect());

    chord(Qt::Key_L, Qt::ControlModifier);
    // The log was hidden at the start, so its being visible means that the chord ran although
    // there is no menu bar.
    EXPECT_TRUE(fakes.logView.visible());

    fakes.setCompact(false);
    turn();
    ASSERT_NE(bar->menubar(), nullptr);
    EXPECT_TRUE(bar->menubar()->isVisibleTo(app.get()));
    EXPECT_GT(bar->page()->geometry().top(), 0);
}

TEST_F(windows_menu, only_a_change_of_the_apps_redraws_for_the_log)
{
    start();
    // Changed without a notification: only a redraw would show it.
    fakes.runner.attached = false;
    fakes.process.log.addLocal(QStringLiteral("Server listening on port 8080"));
    turn();
    // The runner is already detached, yet the entry is still enabled, because the bar has kept its
    // old menus. A redraw caused by the log line would have disabled it.
    EXPECT_TRUE(entry(QStringLiteral("Server"), QStringLiteral("Hot Restart")).enabled);
    EXPECT_EQ(bar->menu(QStringLiteral("Logs"))->find(QStringLiteral("Harbor Docs")), nullptr);

    fakes.process.setApps({ { QStringLiteral("harbor_flutter"), QStringLiteral("Harbor") },
        { QStringLiteral("harbor_admin"), QStringLiteral("Harbor Admin") },
        { QStringLiteral("harbor_docs"), QStringLiteral("Harbor Docs") } });
    turn();
    EXPECT_NE(bar->menu(QStringLiteral("Logs"))->find(QStringLiteral("Harbor Docs")), nullptr);
    // The same redraw that adds the new app also picks up the silent change to the runner made
    // above, which confirms that the earlier check could have noticed a redraw.
    EXPECT_FALSE(entry(QStringLiteral("Server"), QStringLiteral("Hot Restart")).enabled);
}

TEST_F(windows_menu, entries_reach_their_commands)
{
    struct Row {
        QString menu;
        QStringList path;
        QString effect;
    };
    const QString prompt = QStringLiteral("openUrl ") + promptGeneratorUrl().toString();
    // The path holds the labels from the menu's first level down. The rows share one set of fakes
    // and effects() reports only changes, so "Use System Appearance" stands after "Dark Mode": the
    // theme is then no longer the system's, and the choice shows.
    const std::vector<Row> rows {
        { "File", { "Open..." }, "openProjectPicker" },
        { "File", { "Open Recent", "lighthouse" }, "openPath /home/dev/work/lighthouse/" },
        { "File", { "Settings..." }, "openSettings" },
        { "File", { "Exit" }, "exit" },
        { "View", { "Appearance", "Dark Mode" }, "theme dark" },
        { "View", { "Appearance", "Use System Appearance" }, "theme system" },
        { "Server", { "Hot Restart" }, "hotRestart" },
        { "Server", { "Full Restart" }, "restart" },
        { "Server", { "Create and Apply Migrations" }, "migrate" },
        { "Server", { "Create Repair Migration" }, "repairMigration" },
        { "Logs", { "Show Logs" }, "logs shown" },
        { "Logs", { "Harbor Admin" }, "logs shown, tab harbor_admin" },
        { "Logs", { "Log Level", "Error" }, "level Error" },
        { "Help", { "Open Prompt Generator" }, prompt },
        { "Help", { "Check for Updates..." }, "checkForUpdates" },
        { "Help", { "Check for Updates Automatically" }, "automatic on" },
        { "Help", { "Uninstall App Corvane..." }, "uninstall" },
        { "Help", { "About App Corvane" }, "about" },
    };
    start();
    for (const Row& row : rows) {
        // Hiding the log before every row gives the first Logs entry the label "Show Logs" and
        // lets each command that shows the log count as a change. The snapshot is taken
        // afterwards, so the hiding is not reported as an effect.
        fakes.logView.setVisible(false);
        turn();
        fakes.clearEffects();

        const WindowsMenuEntry* item = bar->menu(row.menu)->find(row.path.front());
        // Goes one level down for each further label. It stops at the first label that is not
        // found and leaves item null, which the assertion below reports with the full path.
        for (qsizetype i = 1; item && i < row.path.size(); ++i)
            item = item->find(row.path[i]);
        ASSERT_NE(item, nullptr) << row.path.join(u'>').toStdString();
        ASSERT_TRUE(item->action) << row.path.join(u'>').toStdString();
        // Called directly, without the kit's widgets. The way through the pointer is covered by a
        // test of its own.
        item->action();
        turn();

        EXPECT_EQ(fakes.effects(), row.effect) << row.path.join(u'>').toStdString();
    }
}

TEST_F(windows_menu, new_project_closes_the_open_project_first)
{
    struct Row {
        ProcessState state;
        int stops;
    };
    // A running server is stopped first; a project that is not running is only closed.
    const std::vector<Row> rows { { ProcessState::running, 1 }, { ProcessState::idle, 0 } };
    start();
    for (const Row& row : rows) {
        fakes.calls.clear();
        // The counters keep adding up over the rows, so each row compares with the values from
        // before its chord.
        const int stops = fakes.process.stopCalls;
        const int closes = fakes.session.closeCalls;
        // The previous row closed the project, so it is opened again for this one.
        fakes.session.open(QStringLiteral("/home/dev/projects/harbor"));
        fakes.process.setState(row.state, PreviewPhase::idle);
        chord(Qt::Key_N, Qt::ControlModifier);
        EXPECT_EQ(fakes.process.stopCalls - stops, row.stops);
        EXPECT_EQ(fakes.session.closeCalls - closes, 1);
        EXPECT_EQ(fakes.session.projectPath(), std::nullopt);
        EXPECT_EQ(fakes.calls, QStringList { QStringLiteral("newProject") });
    }

    // The screen waits for the close: while the stop is held, nothing opens.
    fakes.calls.clear();
    fakes.session.open(QStringLiteral("/home/dev/projects/harbor"));
    fakes.process.setState(ProcessState::running, PreviewPhase::ready);
    // Keeps the stop from finishing until release() is called. The chord thus stays halfway, with
    // the project still open and the new project screen not yet requested.
    fakes.process.held.hold = true;
    chord(Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(fakes.session.projectPath().has_value());
    EXPECT_EQ(fakes.calls, QStringList());
    fakes.process.held.release();
    turn();
    EXPECT_EQ(fakes.session.projectPath(), std::nullopt);
    EXPECT_EQ(fakes.calls, QStringList { QStringLiteral("newProject") });
}

TEST_F(windows_menu, pointer_over_a_menu_then_click_runs_the_entry)
{
    start();
    TovrilContextMenu* server = openMenu(QStringLiteral("Server"));
    ASSERT_NE(server, nullptr);
    TovrilContextMenuItem* hot = openItem(server, QStringLiteral("Hot Restart"));
    ASSERT_NE(hot, nullptr);
    pointAndClick(hot->button());
    EXPECT_EQ(fakes.runner.calls.size(), 1u);
    // Choosing an entry must close the menu it came from as well as run the command.
    EXPECT_FALSE(barItem(QStringLiteral("Server"))->popoverController()->isOpen());

    // Into a sub-menu: View, Appearance, Dark Mode.
    TovrilContextMenu* view = openMenu(QStringLiteral("View"));
    ASSERT_NE(view, nullptr);
    TovrilContextMenuItem* appearance = openItem(view, QStringLiteral("Appearance"));
    ASSERT_NE(appearance, nullptr);
    // Hovering alone has to open the sub-menu, so there is no click here. turn() lets its opening
    // run out before the sub-menu is examined.
    QTest::mouseMove(appearance->button()->body());
    turn();
    ASSERT_NE(appearance->subMenu(), nullptr);
    ASSERT_TRUE(appearance->subMenu()->controller()->isOpen());
    TovrilContextMenuItem* dark = openItem(appearance->subMenu(), QStringLiteral("Dark Mode"));
    ASSERT_NE(dark, nullptr);
    pointAndClick(dark->button());
    EXPECT_EQ(fakes.theme.mode(), ThemeMode::dark);
    EXPECT_EQ(entry(QStringLiteral("View"), QStringLiteral("Appearance"))
                  .find(QStringLiteral("Dark Mode"))
                  ->checked,
        true);
}

TEST_F(windows_menu, an_open_menu_stays_open_when_its_entries_change)
{
    start();
    TovrilContextMenu* server = openMenu(QStringLiteral("Server"));
    ASSERT_NE(server, nullptr);
    fakes.runner.setState(true, RunnerStage::running, true);
    turn();
    // The item is fetched again and not taken from before the change, so the test holds whether
    // the bar updates its widgets or replaces them.
    TovrilMenubarItem* item = barItem(QStringLiteral("Server"));
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->popoverController()->isOpen());
    TovrilContextMenuItem* hot = openItem(item->menu(), QStringLiteral("Hot Restart"));
    ASSERT_NE(hot, nullptr);
    EXPECT_FALSE(hot->entry().enabled);
}

TEST_F(windows_menu, replaced_inputs_are_followed_instead_of_the_old_ones)
{
    start();
    // Local to the test, so it is destroyed before TearDown() runs. As the bar uses it from
    // setServices() on, the application has to be reset at the end of the body.
    MenuFakes other;
    other.session.recentList = { QStringLiteral("/srv/apps/orchard") };
    bar->setServices(other.services());
    turn();
    EXPECT_EQ(entry(QStringLiteral("File"), QStringLiteral("Open Recent")).items.front().label,
        QStringLiteral("orchard"));

    fakes.session.path.reset();
    fakes.session.notifyListeners();
    turn();
    // The old session has just lost its project and said so. Close stays enabled because the bar
    // now asks the other session, whose project is still open.
    EXPECT_TRUE(entry(QStringLiteral("File"), QStringLiteral("Close")).enabled);
    other.session.path.reset();
    other.session.notifyListeners();
    turn();
    EXPECT_FALSE(entry(QStringLiteral("File"), QStringLiteral("Close")).enabled);

    chord(Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(other.session.calls, QStringList { QStringLiteral("openProjectPicker") });
    EXPECT_EQ(fakes.session.calls, QStringList());
    // Ends the bar while other, whose services it uses, still exists. TearDown() would come too
    // late for that.
    app.reset();
}

TEST_F(windows_menu, keys_stop_with_the_bar)
{
    start();
    const int handlers = embedder::HardwareKeyboard::instance().handlerCount();
    app.reset();
    // Compared with the count from before, because other parts of the application may have
    // handlers too. Exactly one fewer means that the bar took back its own.
    EXPECT_EQ(embedder::HardwareKeyboard::instance().handlerCount(), handlers - 1);
    QWidget page;
    page.show();
    // The fakes are still alive, so a handler left behind would show the log. The page here has no
    // bar around it and nothing else that could run the command.
    QTest::keyClick(page.windowHandle(), Qt::Key_L, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_FALSE(fakes.logView.visible());
}

// The root puts the bar around its pages on a Windows host only.
class windows_menu_root : public ScreenTest, public RootFakes {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        session = std::make_unique<ProjectSession>(std::make_shared<MemoryPreferences>());
        theme = std::make_unique<ThemeController>();
    }
};

TEST_F(windows_menu_root, bar_only_on_a_windows_host)
{
    for (const bool windows : { true, false }) {
        // Declared before root, so it is destroyed after it; the factory below holds a reference
        // to it.
        MenuFakes menu;
        RootServices services = rootServices();
        services.windowsHost = windows;
        // The factory is supplied in both rounds, so windowsHost alone decides whether a bar is
        // built.
        services.windowsMenu = [&menu](QWidget* context, QWidget* page) {
            return new WindowsAppMenuBar(menu.services(), page, context);
        };
        services.buildPage = [](RootPage) { return new QWidget; };
        AppRoot root(std::move(services));
        root.resize(900, 600);
        root.show();
        QApplication::processEvents();
        auto* bar = root.findChild<WindowsAppMenuBar*>();
        EXPECT_EQ(bar != nullptr, windows);
        if (bar) {
            // Finding a bar somewhere in the tree is not enough: it must enclose the navigator, so
            // that the pages are shown inside it.
            EXPECT_TRUE(bar->isAncestorOf(root.navigator()));
            EXPECT_NE(bar->menubar(), nullptr);
        }
    }
}

} // namespace
} // namespace corvane::test
