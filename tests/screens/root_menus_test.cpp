// The application's menus as the root wires them: made and installed when the root is first
// shown, kept in step with the update state and the toolchain's readiness, and their commands
// reaching the root's own flows (uninstall, update check, migrations, new project).

#include "app/ui/menus/app_menus.h"
#include "app/ui/menus/mac_app_menu.h"
#include "app/ui/uninstall/uninstall_screens.h"
#include "fakes/screens/fake_root.h"
#include "packages/tovril/src/widgets/button.h"
#include "packages/tovril/src/widgets/decorator.h"
#include "packages/tovril/src/widgets/dialog.h"
#include "packages/tovril/src/widgets/text.h"
#include "tests/app_menus/fake_menu_bar.h"
#include "tests/screens/screen_test.h"
#include "tests/support/tasks.h"

#include <algorithm>
#include <chrono>

namespace corvane::test {
namespace {

using namespace std::chrono_literals;

// Fixture that opens a root window over a fake menu bar. The bar's state is kept in `bar`, so a
// test acts through menu() or the window's fakes and then reads what reached the bar. Edits arrive
// there later than the call that causes them, so drain() or nextFrames() comes between acting and
// looking.
class root_menus : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        bar->bar = hostMenus();
        // The fake platform has to be set before the window exists, because the root makes and
        // installs its menus when it is first shown.
        menuloom::MenuloomPlatform::setInstance(std::make_unique<FakeMenuBar>(bar));
        window = std::make_unique<FakeRootWindow>(
            QSize(1000, 760), tovril::ThemeMode::light, [](FakeRootWindow& w, AppRoot& root) {
                // The menu is fed from the window's own fakes, which is why a test can change
                // `window->updates` or `window->toolchain` and expect the entries to follow.
                return createAppMenu(AppMenuViews { .menu = { .recents = *w.session,
                                                        .project = *w.session,
                                                        .process = w.shell.process,
                                                        .restart = w.shell.restart,
                                                        .runner = w.shell.runner,
                                                        .agent = w.shell.agent,
                                                        .theme = *w.theme,
                                                        .logView = w.shell.logPane },
                                         .toolchain = w.toolchain,
                                         .updates = w.updates },
                    root);
            });
        window->show();
        nextFrames();
        // Installing finishes some time after show(), so this waits up to 5000 ms. A failed ASSERT
        // in SetUp keeps the test body from running at all. The drain() after it lets the edits
        // made by the install land before the body starts.
        ASSERT_TRUE(waitUntil([this] { return menu().isInstalled(); }, 5000));
        drain();
    }
    void TearDown() override
    {
        // The window goes first and settle() runs its deferred deletes while the fake platform is
        // still set. Only then is the platform cleared, and the base class drops the shared
        // preferences last.
        window.reset();
        settle();
        menuloom::MenuloomPlatform::setInstance(nullptr);
        ScreenTest::TearDown();
    }
    void nextFrames()
    {
        // Each round delivers the waiting work and then moves the ticker 400 ms, so transitions
        // get 1200 ms in all. The last drain() picks up what the third tick queued.
        for (int i = 0; i < 3; ++i) {
            drain();
            ticker().advance(400ms);
        }
        drain();
    }
    // Lets every menu edit reach the menu bar, and whatever follows from it.
    void drain()
    {
        int idle = 0;
        // One idle look is not enough, as a settled step can queue another edit. The count must
        // reach five in a row: after 0, 0, 1 pending it starts again from zero. The bound of 2000
        // rounds ends a bar that never becomes idle; drain() then returns without failing, and the
        // test's own expectations have to notice.
        for (int i = 0; i < 2000 && idle < 5; ++i) {
            settle();
            idle = bar->pending == 0 ? idle + 1 : 0;
        }
    }
    [[nodiscard]] MacAppMenu& menu() const { return *window->root()->menu(); }
    // Searches the bar's present entries by id on each call, so the answer shows only edits that
    // have already been drained.
    [[nodiscard]] MenuEntry* entry(const QString& id) const { return FakeMenuBar::find(bar->bar, id); }
    [[nodiscard]] int dialogs() const
    {
        // Counts every match instead of finding the first, since a second confirmation opened over
        // the first would otherwise go unseen.
        return int(window->findChildren<UninstallConfirmDialog*>(QStringLiteral("uninstall.dialog")).size());
    }

    std::shared_ptr<MenuBarState> bar = std::make_shared<MenuBarState>();
    std::unique_ptr<FakeRootWindow> window;
};

TEST_F(root_menus, TheRootInstallsTheMenusAndSyncsThemOnUpdatesAndSetup)
{
    ASSERT_NE(window->root()->menu(), nullptr);
    EXPECT_TRUE(menu().isInstalled());
    // The reset must be the first call recorded. value() turns an empty record into a failed
    // comparison instead of an out-of-range read.
    EXPECT_EQ(bar->calls.value(0), QStringLiteral("reset"));
    ASSERT_NE(entry(QStringLiteral("app_check_updates")), nullptr);
    EXPECT_FALSE(entry(QStringLiteral("app_check_updates"))->enabled) << "updates are not configured";

    UpdateState state;
    state.configured = true;
    state.automaticallyChecks = true;
    // The update state reaches the entries with a drain() alone, while the toolchain change
    // further down is also given ticker time.
    window->updates.setState(state);
    drain();
    EXPECT_TRUE(entry(QStringLiteral("app_check_updates"))->enabled);
    EXPECT_EQ(entry(QStringLiteral("app_check_updates"))->title, QStringLiteral("Check for Updates..."));
    EXPECT_TRUE(entry(QStringLiteral("app_auto_updates"))->checked);

    // `setupNeeded` is a plain field, so the root learns of the change only through
    // notifyListeners(). Both directions are checked: the entries go off with setup needed and
    // come back once it is done.
    window->toolchain.setupNeeded = true;
    window->toolchain.notifyListeners();
    nextFrames();
    EXPECT_FALSE(entry(QStringLiteral("file_new_project"))->enabled);
    EXPECT_FALSE(entry(QStringLiteral("file_open"))->enabled);
    EXPECT_FALSE(bar->settingsEnabled);
    window->toolchain.setupNeeded = false;
    window->toolchain.notifyListeners();
    nextFrames();
    EXPECT_TRUE(entry(QStringLiteral("file_new_project"))->enabled);
    EXPECT_TRUE(bar->settingsEnabled);
}

TEST_F(root_menus, TheMenusCommandsReachTheRootsFlows)
{
    UpdateState state;
    state.configured = true;
    window->updates.setState(state);
    // Calls the menu's handler with the entry's id directly, so no click on a bar is needed to
    // reach the root's flow.
    menu().onItemSelected(QStringLiteral("app_check_updates"));
    menu().onItemSelected(QStringLiteral("app_auto_updates"));
    drain();
    // `automaticallyChecks` was left at its default in the state above, and choosing the entry
    // asks for true.
    EXPECT_EQ(window->updates.calls, QStringList({ "checkForUpdates", "setAutomaticallyChecks true" }));

    // The result is supplied before the command, because the flow takes it while it runs. The one
    // migrate command then makes two runner calls, create followed by apply.
    window->shell.runner.migrationResults
        = { MigrationResult { QStringLiteral("Created m1"), false, false, true } };
    menu().onItemSelected(QStringLiteral("server_migrate"));
    nextFrames();
    ASSERT_EQ(window->shell.runner.calls.size(), 2u);
    EXPECT_EQ(window->shell.runner.calls[0].action, RunnerAction::createMigration);
    EXPECT_EQ(window->shell.runner.calls[1].action, RunnerAction::applyMigrations);
    menu().onItemSelected(QStringLiteral("server_repair_migration"));
    nextFrames();
    // The call list is not cleared between commands, so 3 means the repair command added a single
    // call to the two before it.
    ASSERT_EQ(window->shell.runner.calls.size(), 3u);
    EXPECT_EQ(window->shell.runner.calls[2].action, RunnerAction::createRepairMigration);

    menu().onItemSelected(QStringLiteral("file_new_project"));
    nextFrames();
    EXPECT_NE(window->findChild<QWidget*>(QStringLiteral("newProject")), nullptr);
}

// The second choice is made with the first dialog still open and must leave the count at 1.
// Confirming afterwards shows that the one dialog still works and that the uninstaller is given
// one choice.
TEST_F(root_menus, UninstallChosenAgainWhileItsConfirmationIsOpenAsksOnce)
{
    menu().onItemSelected(QStringLiteral("app_uninstall"));
    nextFrames();
    EXPECT_EQ(dialogs(), 1);
    menu().onItemSelected(QStringLiteral("app_uninstall"));
    nextFrames();
    EXPECT_EQ(dialogs(), 1);

    auto* confirm = window->findChild<tovril::TovrilButton*>(QStringLiteral("uninstall.confirm"));
    ASSERT_NE(confirm, nullptr);
    // QTest sends events to exactly the widget it is given, so both the move and the click go to
    // the button's body(). The settle() between them lets the hover be handled before the press.
    QTest::mouseMove(confirm->body(), confirm->body()->rect().center());
    settle();
    QTest::mouseClick(confirm->body(), Qt::LeftButton, Qt::NoModifier, confirm->body()->rect().center());
    nextFrames();
    EXPECT_EQ(window->uninstaller->choices.size(), 1u);
    EXPECT_EQ(window->root()->page(), RootPage::uninstalled);
}

TEST_F(root_menus, AboutHeadsTheApplicationMenuAndOpensTheDialogThroughTheRoot)
{
    ASSERT_NE(entry(QStringLiteral("app_about")), nullptr);
    EXPECT_EQ(entry(QStringLiteral("app_about"))->title, QStringLiteral("About App Corvane"));
    EXPECT_TRUE(entry(QStringLiteral("app_about"))->enabled);
    // entry() looks up by id, so the application menu is found by its title among the top-level
    // entries instead. The two ASSERTs below guard the dereference and front().
    const auto appMenu = std::find_if(bar->bar.begin(), bar->bar.end(),
        [](const MenuEntry& e) { return e.title == QLatin1String("App Corvane"); });
    ASSERT_NE(appMenu, bar->bar.end());
    ASSERT_FALSE(appMenu->children.empty());
    EXPECT_EQ(appMenu->children.front().id, QStringLiteral("app_about"));

    UpdateState state;
    state.currentVersion = QStringLiteral("2.3.0");
    state.currentBuild = QStringLiteral("41");
    // The version and build are set before the dialog is opened; 2.3.0 and 41 become "Version
    // 2.3.0 (build 41)".
    window->updates.setState(state);
    drain();
    menu().onItemSelected(QStringLiteral("app_about"));
    nextFrames();
    auto* dialog = window->findChild<tovril::TovrilDialog*>(QStringLiteral("about.dialog"));
    ASSERT_NE(dialog, nullptr);
    // Searching below descriptionWidget() keeps the dialog's other texts, such as a title, from
    // being matched.
    auto* description = dialog->descriptionWidget()->findChild<tovril::TovrilText*>();
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->text(), QStringLiteral("Version 2.3.0 (build 41)"));

    auto* ok = window->findChild<tovril::TovrilButton*>(QStringLiteral("about.ok"));
    ASSERT_NE(ok, nullptr);
    QTest::mouseMove(ok->body(), ok->body()->rect().center());
    settle();
    QTest::mouseClick(ok->body(), Qt::LeftButton, Qt::NoModifier, ok->body()->rect().center());
    // The closing dialog can still be found by name until it is deleted, so its transition and the
    // deferred delete must run before the null check.
    nextFrames();
    EXPECT_EQ(window->findChild<tovril::TovrilDialog*>(QStringLiteral("about.dialog")), nullptr);
}

} // namespace
} // namespace corvane::test
