/*
 * Checks how the Mac menus are built, kept up to date and obeyed, by driving MacAppMenu over
 * fakes. A test builds a MenuScene, installs the menus, then changes the fakes or hands an item id
 * to onItemSelected. The menus work asynchronously, so settle() has to run before the outcome is
 * read from the menu entries, the recorded calls or the fakes. State that must shape the
 * installation, such as a visible log pane or a missing host menu, is set before install(). The
 * channel test puts the real method channel in place of the recording bar and so waits on
 * conditions instead.
 */
#include "tests/app_menus/menu_scene.h"

#include "app/platform/open_url.h"
#include "app/util/debug_log.h"
#include "embedder/binary_messenger.h"
#include "packages/menuloom/lib/menuloom_method_channel.h"
#include "tests/embedder/call_and_wait.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace corvane::test {
namespace {

using tovril::ThemeMode;

// A missing entry counts as disabled, so a true result proves that the entry exists as well, while
// a false one does not tell the two cases apart.
bool isEnabled(const MenuScene& scene, const QString& id)
{
    const MenuEntry* entry = scene.entry(id);
    return entry && entry->enabled;
}

// As with isEnabled, a missing entry reads as unchecked.
bool isChecked(const MenuScene& scene, const QString& id)
{
    const MenuEntry* entry = scene.entry(id);
    return entry && entry->checked;
}

// Writes the modifiers in a fixed order, control, shift, alt, command, so expected texts must use
// it too: shift and meta with the key r give "shift+command+r". A missing entry and an entry
// without a shortcut both give an empty string.
QString shortcutOf(const MenuScene& scene, const QString& id)
{
    const MenuEntry* entry = scene.entry(id);
    if (!entry || !entry->shortcut)
        return QString();
    const menuloom::SingleActivator& keys = *entry->shortcut;
    QString text;
    if (keys.control)
        text += QStringLiteral("control+");
    if (keys.shift)
        text += QStringLiteral("shift+");
    if (keys.alt)
        text += QStringLiteral("alt+");
    if (keys.meta)
        text += QStringLiteral("command+");
    return text + menuloom::SingleActivatorExtension::logicalKeyToString(keys.trigger);
}

TEST(mac_app_menu, InstallPlacesTheMenusBetweenTheHostsOwn)
{
    MenuScene scene;
    // Set before the installation, so that the toggle is created as "Hide Logs" in the table
    // below.
    scene.logView.setVisible(true);
    // Has to exist before install(), or the line about the application menu would be written
    // before anything captures it.
    DebugLogCapture log;
    scene.install();
    ASSERT_TRUE(scene.menu->isInstalled());

    // The host's own menus have no identifier and appear here by title, the added ones by id. The
    // mix shows where the new menus landed among the old.
    EXPECT_EQ(scene.entries(QStringLiteral("main")),
        QStringList({ "App Corvane", "file", "Edit", "View", "server", "logs", "Window", "Help" }));
    EXPECT_EQ(scene.entries(QStringLiteral("file")),
        QStringList({ "file_new_project", "file_open", "file_open_recent", "file_sep", "file_close" }));
    EXPECT_EQ(
        scene.entries(QStringLiteral("file_open_recent")), QStringList({ "file_recent_0", "file_recent_1" }));
    // A recent project is titled by its last folder. The trailing slash of "/home/dev/old/quay/"
    // does not matter: its entry is "quay", not an empty title.
    EXPECT_EQ(scene.entry(QStringLiteral("file_recent_0"))->title, QStringLiteral("harbor"));
    EXPECT_EQ(scene.entry(QStringLiteral("file_recent_1"))->title, QStringLiteral("quay"));
    EXPECT_EQ(scene.entries(QStringLiteral("View")),
        QStringList({ "view_appearance", "view_appearance_menu_sep" }));
    EXPECT_EQ(scene.entries(QStringLiteral("view_appearance")),
        QStringList({ "view_appearance_system", "view_appearance_sep", "view_appearance_light",
            "view_appearance_dark" }));
    EXPECT_EQ(scene.entries(QStringLiteral("server")),
        QStringList({ "server_hot_restart", "server_full_restart", "server_sep", "server_migrate",
            "server_repair_migration" }));
    EXPECT_EQ(scene.entries(QStringLiteral("logs")),
        QStringList(
            { "logs_toggle", "logs_sources_sep", "logs_source_server", "logs_level_sep", "logs_level" }));
    EXPECT_EQ(scene.entries(QStringLiteral("logs_level")),
        QStringList({ "logs_level_debug", "logs_level_info", "logs_level_warning", "logs_level_error" }));
    EXPECT_EQ(scene.entries(QStringLiteral("Help")), QStringList({ "help_prompt_generator" }));
    // The update items follow Settings and precede Quit, whereas the uninstall item comes after
    // Quit, at the very end.
    EXPECT_EQ(scene.entries(QStringLiteral("App Corvane")),
        QStringList({ "app_about", "app_about_sep", "Settings...", "app_check_updates", "app_auto_updates",
            "Quit App Corvane", "app_uninstall" }));
    EXPECT_TRUE(
        log.lines().contains(QStringLiteral("MacAppMenu: app menu items installed in \"App Corvane\" menu")));

    // Titles, keys and images as a person sees them.
    const struct {
        // In each row, empty keys mean no shortcut and an empty image means that none was given.
        const char* id;
        const char* title;
        const char* keys;
        const char* image;
    } items[] = {
        { "file_new_project", "New Project", "command+n", "plus" },
        { "file_open", "Open...", "command+o", "arrow.up.right" },
        { "file_open_recent", "Open Recent", "", "clock" },
        { "file_close", "Close", "command+w", "xmark" },
        { "view_appearance", "Appearance", "", "circle.lefthalf.filled" },
        { "view_appearance_system", "Use System Appearance", "", "desktopcomputer" },
        { "view_appearance_light", "Light Mode", "", "sun.max" },
        { "view_appearance_dark", "Dark Mode", "", "moon" },
        { "server_hot_restart", "Hot Restart", "command+r", "bolt" },
        { "server_full_restart", "Full Restart", "shift+command+r", "arrow.counterclockwise" },
        { "server_migrate", "Create and Apply Migrations", "command+m", "cylinder.split.1x2" },
        { "server_repair_migration", "Create Repair Migration", "", "wrench.and.screwdriver" },
        { "logs_toggle", "Hide Logs", "command+l", "sidebar.left" },
        { "logs_source_server", "Server", "", "" },
        { "logs_level", "Log Level", "", "line.3.horizontal.decrease" },
        { "logs_level_warning", "Warning", "", "" },
        { "help_prompt_generator", "Open Prompt Generator", "", "sparkles" },
        { "app_check_updates", "Check for Updates...", "", "arrow.down.circle" },
        { "app_auto_updates", "Check for Updates Automatically", "", "" },
        { "app_uninstall", "Uninstall...", "", "trash" },
        { "app_about", "About App Corvane", "", "info.circle" },
    };
    for (const auto& item : items) {
        const QString id = QString::fromLatin1(item.id);
        const MenuEntry* entry = scene.entry(id);
        // An assertion rather than an expectation, because the next lines dereference the entry.
        // The id is streamed so that a failure names its row.
        ASSERT_TRUE(entry) << item.id;
        EXPECT_EQ(entry->title, QString::fromUtf8(item.title)) << item.id;
        EXPECT_EQ(shortcutOf(scene, id), QString::fromLatin1(item.keys)) << item.id;
        // An absent image becomes a null QString, which Qt compares equal to the empty string in
        // the table.
        EXPECT_EQ(entry->image.value_or(QString()), QString::fromLatin1(item.image)) << item.id;
    }
}

TEST(mac_app_menu, InstallSendsItsStepsInOrderAndOnlyOnce)
{
    MenuScene scene;
    scene.install();
    // A copy of the calls made so far, which later edits to the recorded list cannot change.
    const QStringList calls = scene.bar->calls;
    // Guards the three indexed reads below, which would be out of range on a shorter list.
    ASSERT_GE(calls.size(), 3);
    EXPECT_EQ(calls[0], QStringLiteral("reset"));
    EXPECT_EQ(calls[1], QStringLiteral("setSettingsEnabled true"));
    EXPECT_EQ(calls[2], QStringLiteral("addSubmenu main file File"));
    // The application menu is tried under each title the host may give it, in order.
    EXPECT_LT(calls.indexOf(QStringLiteral("addMenuItem APP_NAME app_check_updates Check for Updates...")),
        calls.indexOf(QStringLiteral("addMenuItem App Corvane app_check_updates Check for Updates...")));
    // The search ends at the first title that works: APP_NAME is tried, "App Corvane" is accepted,
    // so "AppCorvane" is never sent.
    EXPECT_FALSE(
        calls.contains(QStringLiteral("addMenuItem AppCorvane app_check_updates Check for Updates...")));

    // A second install() must be silent. Anything recorded after the mark would mean that the
    // menus were reset or built twice.
    const qsizetype mark = scene.bar->calls.size();
    scene.install();
    EXPECT_EQ(scene.callsSince(mark), QStringList());
}

TEST(mac_app_menu, WithoutTheApplicationMenuTheUpdateAndUninstallItemsEndTheFileMenu)
{
    // With this title, none of the names tried for the application menu matches, which forces the
    // fallback.
    MenuScene scene(hostMenus(QStringLiteral("Corvane")));
    DebugLogCapture log;
    scene.install();
    // The separator comes first here, to set the three moved items apart from file_close.
    EXPECT_EQ(scene.entries(QStringLiteral("file")),
        QStringList({ "file_new_project", "file_open", "file_open_recent", "file_sep", "file_close",
            "app_uninstall_sep", "app_check_updates", "app_auto_updates", "app_uninstall" }));
    // About, which heads the application menu, ends the Help menu instead.
    EXPECT_EQ(scene.entries(QStringLiteral("Help")),
        QStringList({ "help_prompt_generator", "app_about_sep", "app_about" }));
    EXPECT_TRUE(
        log.lines().contains(QStringLiteral("MacAppMenu: could not reach the application menu; update "
                                            "and uninstall items went to the File menu instead")));
}

TEST(mac_app_menu, WithoutHelpOrViewMenusTheRestIsStillBuilt)
{
    // The menus are removed before the scene takes the list over, so the host lacks them from the
    // first call on.
    std::vector<MenuEntry> host = hostMenus();
    std::erase_if(host, [](const MenuEntry& e) {
        return e.title == QLatin1String("Help") || e.title == QLatin1String("View");
    });
    MenuScene scene(std::move(host));
    DebugLogCapture log;
    scene.install();
    EXPECT_TRUE(log.lines().contains(QStringLiteral("MacAppMenu: could not reach the Help menu")));
    // The appearance entries have no fallback place, so without a View menu they are absent
    // altogether.
    EXPECT_FALSE(scene.entry(QStringLiteral("view_appearance")));
    // The last log level and the uninstall item stand for the menus that need neither View nor
    // Help: a missing menu must not end the installation early.
    EXPECT_TRUE(scene.entry(QStringLiteral("logs_level_error")));
    EXPECT_TRUE(scene.entry(QStringLiteral("app_uninstall")));
}

TEST(mac_app_menu, EnablingAtInstallFollowsTheProjectTheServerAndTheUpdates)
{
    // Project, toolchain and update state vary separately, so that an entry following the wrong
    // one shows up. In "no project", for example, file_open must be enabled while file_close is
    // not.
    struct Case {
        const char* name;
        bool projectOpen;
        bool canOpen;
        bool translocated;
        bool automatic;
    };
    const Case cases[] = {
        { "open project", true, true, false, true },
        { "no project", false, true, false, false },
        { "setup needed", false, false, true, false },
    };
    for (const Case& c : cases) {
        MenuScene scene;
        // Cleared directly, without a notification, because the menus are not installed yet and
        // read the state when they are.
        if (!c.projectOpen)
            scene.project.path.reset();
        scene.canOpenProject = c.canOpen;
        // Updates are configured in each case, so only translocation can disable the update items.
        // In "setup needed", true && !true gives false.
        scene.updates.setState(updateState(true, c.automatic, c.translocated));
        scene.install();
        for (const char* id : { "file_new_project", "file_open", "file_open_recent" })
            EXPECT_EQ(isEnabled(scene, QString::fromLatin1(id)), c.canOpen) << c.name << " " << id;
        EXPECT_EQ(scene.bar->settingsEnabled, c.canOpen) << c.name;
        for (const char* id : { "file_close", "logs_toggle", "logs_source_server", "logs_level" })
            EXPECT_EQ(isEnabled(scene, QString::fromLatin1(id)), c.projectOpen) << c.name << " " << id;
        // The fake runner runs, whatever the project: the Server menu follows the runner.
        for (const char* id :
            { "server_hot_restart", "server_full_restart", "server_migrate", "server_repair_migration" })
            EXPECT_TRUE(isEnabled(scene, QString::fromLatin1(id))) << c.name << " " << id;
        EXPECT_EQ(isEnabled(scene, QStringLiteral("app_check_updates")), !c.translocated) << c.name;
        EXPECT_EQ(isEnabled(scene, QStringLiteral("app_auto_updates")), !c.translocated) << c.name;
        // The check mark follows the setting, not whether the item can be used, so it is compared
        // with another column than the enabled state.
        EXPECT_EQ(isChecked(scene, QStringLiteral("app_auto_updates")), c.automatic) << c.name;
        EXPECT_EQ(scene.entry(QStringLiteral("app_check_updates"))->title,
            c.translocated ? QStringLiteral("Check for Updates (move to Applications first)")
                           : QStringLiteral("Check for Updates..."))
            << c.name;
        // The defaults of a new scene: system appearance, the server's log and the debug level.
        EXPECT_TRUE(isChecked(scene, QStringLiteral("view_appearance_system"))) << c.name;
        EXPECT_TRUE(isChecked(scene, QStringLiteral("logs_source_server"))) << c.name;
        EXPECT_TRUE(isChecked(scene, QStringLiteral("logs_level_debug"))) << c.name;
    }
}

TEST(mac_app_menu, BeforeInstallNothingIsSent)
{
    MenuScene scene;
    // One change for each source the menus follow, then an explicit sync. Each could reach the
    // host if the check for a finished installation were missing.
    scene.project.open(QStringLiteral("/tmp/elsewhere"));
    startWithoutWaiting(scene.theme.setMode(ThemeMode::dark));
    scene.logView.setVisible(true);
    scene.runner.setState(true, RunnerStage::degraded);
    scene.menu->sync();
    // Edits would arrive only after events are processed, so without this the empty list below
    // would prove nothing.
    scene.settle();
    EXPECT_EQ(scene.bar->calls, QStringList());
}

TEST(mac_app_menu, EachSyncFollowsItsState)
{
    MenuScene scene;
    scene.install();

    // Appearance.
    startWithoutWaiting(scene.theme.setMode(ThemeMode::dark));
    scene.settle();
    // The three modes exclude one another, so the old one must lose its mark as well as the new
    // one gain it.
    EXPECT_FALSE(isChecked(scene, QStringLiteral("view_appearance_system")));
    EXPECT_FALSE(isChecked(scene, QStringLiteral("view_appearance_light")));
    EXPECT_TRUE(isChecked(scene, QStringLiteral("view_appearance_dark")));

    // The log pane: its visibility names the toggle, its tab and level are checked.
    scene.logView.setVisible(true);
    scene.settle();
    EXPECT_EQ(scene.entry(QStringLiteral("logs_toggle"))->title, QStringLiteral("Hide Logs"));
    scene.logView.setVisible(false);
    scene.logView.setLevel(LogLevelFilter::warning);
    // One settle covers two changes, visibility and level, and both must have reached the bar by
    // then.
    scene.settle();
    EXPECT_EQ(scene.entry(QStringLiteral("logs_toggle"))->title, QStringLiteral("Show Logs"));
    EXPECT_TRUE(isChecked(scene, QStringLiteral("logs_level_warning")));
    EXPECT_FALSE(isChecked(scene, QStringLiteral("logs_level_debug")));

    // The server: a hot restart in flight disables it and the migrations; degraded allows only
    // the migrations.
    scene.runner.running = RunnerAction::hotRestart;
    // The field was written directly, which tells nobody, so the listeners are notified by hand.
    scene.runner.notifyListeners();
    scene.settle();
    EXPECT_FALSE(isEnabled(scene, QStringLiteral("server_hot_restart")));
    EXPECT_FALSE(isEnabled(scene, QStringLiteral("server_migrate")));
    EXPECT_FALSE(isEnabled(scene, QStringLiteral("server_repair_migration")));
    // A full restart depends on the restart view, which is idle here, so a running hot restart
    // leaves it available.
    EXPECT_TRUE(isEnabled(scene, QStringLiteral("server_full_restart")));
    // Cleared before the next stage is set. Otherwise the disabled hot restart below could still
    // come from the action in flight instead of from the degraded stage.
    scene.runner.running.reset();
    scene.runner.setState(true, RunnerStage::degraded);
    scene.restart.transitioning = true;
    scene.restart.notifyListeners();
    scene.settle();
    EXPECT_FALSE(isEnabled(scene, QStringLiteral("server_hot_restart")));
    EXPECT_TRUE(isEnabled(scene, QStringLiteral("server_migrate")));
    EXPECT_TRUE(isEnabled(scene, QStringLiteral("server_repair_migration")));
    EXPECT_FALSE(isEnabled(scene, QStringLiteral("server_full_restart")));

    // The update state, on the root's sync.
    scene.updates.setState(updateState(true, true, true));
    // The update state reaches the menus through plain callbacks rather than a view with
    // listeners, so a change is seen only when something calls for a sync.
    scene.menu->sync();
    scene.settle();
    EXPECT_EQ(scene.entry(QStringLiteral("app_check_updates"))->title,
        QStringLiteral("Check for Updates (move to Applications first)"));
    EXPECT_FALSE(isEnabled(scene, QStringLiteral("app_check_updates")));
    EXPECT_FALSE(isEnabled(scene, QStringLiteral("app_auto_updates")));
    // Unavailable but still ticked: a translocated application keeps showing the stored setting.
    EXPECT_TRUE(isChecked(scene, QStringLiteral("app_auto_updates")));

    // The toolchain needs setup: opening projects and the settings are off.
    scene.canOpenProject = false;
    // canOpenProject is a plain value behind a callback too, and needs the same explicit sync.
    scene.menu->sync();
    scene.settle();
    for (const char* id : { "file_new_project", "file_open", "file_open_recent" })
        EXPECT_FALSE(isEnabled(scene, QString::fromLatin1(id))) << id;
    EXPECT_FALSE(scene.bar->settingsEnabled);

    // The project closes, and the recent projects change with it.
    scene.canOpenProject = true;
    scene.recents.list = { QStringLiteral("/srv/a"), QStringLiteral("/srv/b"), QStringLiteral("/srv/c") };
    // The new recents list is already in place, because closing the project is what makes the
    // menus read it. The other order could rebuild from the old two paths.
    scene.project.closeProject();
    scene.settle();
    for (const char* id : { "file_close", "logs_toggle", "logs_source_server", "logs_level" })
        EXPECT_FALSE(isEnabled(scene, QString::fromLatin1(id))) << id;
    EXPECT_EQ(scene.entries(QStringLiteral("file_open_recent")),
        QStringList({ "file_recent_0", "file_recent_1", "file_recent_2" }));
    EXPECT_EQ(scene.entry(QStringLiteral("file_recent_2"))->title, QStringLiteral("c"));
    // Open Recent needs no open project, only permission to open one and at least one path.
    EXPECT_TRUE(isEnabled(scene, QStringLiteral("file_open_recent")));

    scene.recents.list.clear();
    // Changing the list notifies nobody. The project's notification is what triggers the rebuild.
    scene.project.notifyListeners();
    scene.settle();
    EXPECT_EQ(scene.entries(QStringLiteral("file_open_recent")), QStringList());
    // With canOpenProject true, the empty list alone disables the submenu.
    EXPECT_FALSE(isEnabled(scene, QStringLiteral("file_open_recent")));
}

TEST(mac_app_menu, TheLogsMenuListsTheRunnersAppsBetweenServerAndLevels)
{
    MenuScene scene;
    // The entries are numbered by position from zero, not by the app's own id: "app-2" is second
    // and becomes logs_source_app_1.
    scene.process.setApps({ { QStringLiteral("app-1"), QStringLiteral("Harbor") },
        { QStringLiteral("app-2"), QStringLiteral("Harbor Admin") } });
    scene.install();
    EXPECT_EQ(scene.entries(QStringLiteral("logs")),
        QStringList({ "logs_toggle", "logs_sources_sep", "logs_source_server", "logs_source_app_0",
            "logs_source_app_1", "logs_level_sep", "logs_level" }));
    EXPECT_EQ(scene.entry(QStringLiteral("logs_source_app_1"))->title, QStringLiteral("Harbor Admin"));

    // Choosing an app shows its log and checks it.
    scene.menu->onItemSelected(QStringLiteral("logs_source_app_1"));
    scene.settle();
    // A new scene starts with the log pane hidden, so the choice has to open it as well as switch
    // the tab.
    EXPECT_TRUE(scene.logView.visible());
    EXPECT_EQ(scene.logView.tab(), LogTab::app(QStringLiteral("app-2")));
    EXPECT_TRUE(isChecked(scene, QStringLiteral("logs_source_app_1")));
    EXPECT_FALSE(isChecked(scene, QStringLiteral("logs_source_app_0")));
    EXPECT_FALSE(isChecked(scene, QStringLiteral("logs_source_server")));

    // A log line changes no entry, so nothing is sent.
    qsizetype mark = scene.bar->calls.size();
    scene.process.log.notifyListeners();
    scene.settle();
    EXPECT_EQ(scene.callsSince(mark), QStringList());

    // A third app: the two entries go and three come.
    mark = scene.bar->calls.size();
    scene.process.setApps({ { QStringLiteral("app-1"), QStringLiteral("Harbor") },
        { QStringLiteral("app-2"), QStringLiteral("Harbor Admin") },
        { QStringLiteral("app-3"), QStringLiteral("Dock") } });
    scene.settle();
    // Keeps only the structural edits. Calls that set titles, check marks or enabling may come in
    // between and are not at issue here.
    const QStringList changes
        = scene.callsSince(mark).filter(QRegularExpression(QStringLiteral("^(add|remove)")));
    // All removals come before the additions, because the new entries reuse the ids
    // logs_source_app_0 and logs_source_app_1.
    EXPECT_EQ(changes,
        QStringList({ "removeMenuItem logs_source_app_0", "removeMenuItem logs_source_app_1",
            "addMenuItem logs logs_source_app_0 Harbor", "addMenuItem logs logs_source_app_1 Harbor Admin",
            "addMenuItem logs logs_source_app_2 Dock" }));
    // Skips the toggle, the separator and the server entry. The new entries must stand before
    // logs_level_sep, not at the end of the menu where a plain append would put them.
    EXPECT_EQ(scene.entries(QStringLiteral("logs")).mid(3, 4),
        QStringList({ "logs_source_app_0", "logs_source_app_1", "logs_source_app_2", "logs_level_sep" }));
    // The chosen tab outlives the rebuild: "app-2" is still second, and its new entry has to be
    // checked again.
    EXPECT_TRUE(isChecked(scene, QStringLiteral("logs_source_app_1")));
}

TEST(mac_app_menu, AFailedRebuildOfTheAppEntriesDoesNotStopTheNextOne)
{
    MenuScene scene;
    scene.process.setApps({ { QStringLiteral("app-1"), QStringLiteral("Harbor") } });
    scene.install();
    ASSERT_TRUE(scene.entry(QStringLiteral("logs_source_app_0")));

    DebugLogCapture log;
    // Makes the rebuild for "app-2" fail while it takes out the old entry. The rebuild for "app-3"
    // then meets no failure.
    scene.bar->failingRemovals = 1;
    scene.process.setApps({ { QStringLiteral("app-2"), QStringLiteral("Quay") } });
    scene.settle();
    // Matched as part of a line, so the details of the error may follow the message.
    EXPECT_FALSE(log.lines().filter(QStringLiteral("MacAppMenu: rebuilding the Logs menu failed")).isEmpty());

    scene.process.setApps({ { QStringLiteral("app-3"), QStringLiteral("Dock") } });
    scene.settle();
    ASSERT_TRUE(scene.entry(QStringLiteral("logs_source_app_0")));
    // "Dock" shows that the later rebuild also replaced what the failed one left behind, be it
    // "Harbor" or "Quay".
    EXPECT_EQ(scene.entry(QStringLiteral("logs_source_app_0"))->title, QStringLiteral("Dock"));
}

TEST(mac_app_menu, OverlappingRecentsRebuildsLeaveEachEntryOnce)
{
    MenuScene scene;
    scene.install();
    // Two changes in one turn: the second comes while the first rebuild waits for the host.
    scene.recents.list = { QStringLiteral("/srv/a"), QStringLiteral("/srv/b") };
    // No settle between the two notifications, or the rebuilds would run one after the other and
    // never overlap.
    scene.project.notifyListeners();
    scene.recents.list = { QStringLiteral("/srv/c"), QStringLiteral("/srv/a"), QStringLiteral("/srv/b") };
    scene.project.notifyListeners();
    scene.settle();
    // Three entries, not the five that both rebuilds would add together if neither knew of the
    // other.
    EXPECT_EQ(scene.entries(QStringLiteral("file_open_recent")),
        QStringList({ "file_recent_0", "file_recent_1", "file_recent_2" }));
    // "c" heads only the second list, so the later change has won.
    EXPECT_EQ(scene.entry(QStringLiteral("file_recent_0"))->title, QStringLiteral("c"));
}

TEST(mac_app_menu, ARecentEntryOpensTheFolderItShows)
{
    MenuScene scene;
    scene.install();
    // The list changes; until the menu has caught up, the old entries still show the old order.
    scene.recents.list
        = { QStringLiteral("/home/dev/old/quay/"), QStringLiteral("/home/dev/projects/harbor") };
    // Entry 0 still shows harbor although the list now begins with quay. Looking the index up in
    // the new list would open the wrong folder, so the path shown must decide.
    scene.menu->onItemSelected(QStringLiteral("file_recent_0"));
    scene.settle();
    EXPECT_EQ(scene.recents.calls, QStringList({ "openPath /home/dev/projects/harbor" }));

    // A folder that is no longer a recent project, an entry that does not exist, or no number.
    scene.recents.calls.clear();
    scene.recents.list = { QStringLiteral("/home/dev/old/quay/") };
    // The first id still has an entry, but its folder has left the list. The others have an index
    // out of range, a letter for a number, or nothing after the prefix. Each must be ignored.
    for (const char* id : { "file_recent_0", "file_recent_7", "file_recent_x", "file_recent_" })
        scene.menu->onItemSelected(QString::fromLatin1(id));
    scene.settle();
    EXPECT_EQ(scene.recents.calls, QStringList());
}

TEST(mac_app_menu, ChoosingAnItemRunsItsCommand)
{
    // Each case names the item, how to read its effect as text, and the text expected, so that
    // commands, modes, flags and counters fit one table.
    struct Case {
        const char* id;
        std::function<QString(MenuScene&)> effect;
        const char* expected;
    };
    // An empty list joins to an empty string, which is how the unknown item shows that it ran
    // nothing.
    const auto commands = [](MenuScene& s) { return s.commands.join(u','); };
    const auto theme = [](MenuScene& s) { return ThemeController::storedName(s.theme.mode()); };
    // A new scene starts at Debug, so the unknown level "loud" must leave that label as it was.
    const auto level = [](MenuScene& s) { return logLevelFilterLabel(s.logView.level()); };
    const Case cases[] = {
        { "app_check_updates", commands, "checkForUpdates" },
        { "app_uninstall", commands, "uninstall" },
        { "app_about", commands, "about" },
        { "app_auto_updates", commands, "setAutomaticUpdates true" },
        { "server_migrate", commands, "createAndApplyMigrations" },
        { "server_repair_migration", commands, "createRepairMigration" },
        { "help_prompt_generator", commands, kPromptGeneratorUrl },
        { "view_appearance_dark", theme, "dark" },
        { "view_appearance_light", theme, "light" },
        { "logs_level_error", level, "Error" },
        { "logs_level_loud", level, "Debug" },
        { "file_open", [](MenuScene& s) { return s.recents.calls.join(u','); }, "openProjectPicker" },
        { "logs_toggle", [](MenuScene& s) { return FakeMenuBar::flag(s.logView.visible()); }, "true" },
        { "logs_source_server",
            [](MenuScene& s) { return FakeMenuBar::flag(s.logView.visible() && s.logView.tab().isServer()); },
            "true" },
        { "server_hot_restart", [](MenuScene& s) { return QString::number(s.runner.calls.size()); }, "1" },
        { "server_full_restart", [](MenuScene& s) { return QString::number(s.restart.restartCalls); }, "1" },
        { "no_such_item", commands, "" },
    };
    for (const Case& c : cases) {
        // A new scene for each case keeps counters and commands from adding up, so "1" means
        // exactly one call for this item.
        MenuScene scene;
        scene.install();
        scene.menu->onItemSelected(QString::fromLatin1(c.id));
        scene.settle();
        QString expected = QString::fromLatin1(c.expected);
        // The scene's opener records "open " before the address, which the constant in the table
        // lacks.
        if (expected == QLatin1String(kPromptGeneratorUrl))
            expected = QStringLiteral("open ") + expected;
        EXPECT_EQ(c.effect(scene), expected) << c.id;
    }
}

TEST(mac_app_menu, OverTheChannelTheHostAsksFirstAndHearsChosenItems)
{
    // The real channel implementation between the menus and a host that accepts every edit.
    embedder::MessengerLink link;
    embedder::MethodChannel host(link.host(), QStringLiteral("menuloom"));
    QStringList edits;
    // Answers true to everything, so the installation meets no refusal. Only the method names are
    // kept, without their arguments.
    host.setMethodCallHandler([&edits](const embedder::MethodCall& call, const embedder::MethodReply& reply) {
        edits << call.method;
        reply.success(embedder::Value(true));
    });
    MenuScene scene;
    // Must follow the scene's construction, which sets the recording bar, and precede install(),
    // which sends the first edits.
    menuloom::MenuloomPlatform::setInstance(
        std::make_unique<menuloom::MethodChannelMenuloom>(link.app(), true));
    scene.install();
    // settle() watches the recording bar's pending edits and knows nothing of this channel, so the
    // test waits for the installed state itself.
    ASSERT_TRUE(waitUntil([&] { return scene.menu->isInstalled(); }, 5000));
    // value(0) gives an empty string for an empty list, so a missing call fails the comparison
    // instead of reading out of range.
    EXPECT_EQ(edits.value(0), QStringLiteral("reset"));

    // Cut, Copy, Paste and Select All are left to the host; Settings opens the application's.
    for (const char* method : { "onCutFromMenu", "onCopyFromMenu", "onPasteFromMenu", "onSelectAllFromMenu" })
        EXPECT_EQ(
            callAndWait(host, QString::fromLatin1(method)).value().boolValue(), std::optional<bool>(false))
            << method;
    // The four refused commands must not have reached the agent view either.
    EXPECT_EQ(scene.agent.calls, QStringList());
    EXPECT_EQ(callAndWait(host, QStringLiteral("onSettingsFromMenu")).value().boolValue(),
        std::optional<bool>(true));
    EXPECT_EQ(scene.agent.calls, QStringList({ "openSettings" }));

    // Sent without waiting for a reply, so the test watches the theme for the effect instead.
    host.invokeMethod(QStringLiteral("onMenuItemSelected"),
        embedder::Value(embedder::ValueMap { { embedder::Value(QStringLiteral("itemId")),
            embedder::Value(QStringLiteral("view_appearance_dark")) } }));
    EXPECT_TRUE(waitUntil([&] { return scene.theme.mode() == ThemeMode::dark; }, 5000));
    // The menus go while the link and the host's handler still exist. The scene's destructor later
    // resets an already empty pointer, which does nothing.
    scene.menu.reset();
    scene.settle();
}

TEST(mac_app_menu, ItemsChosenWhileTheAppIsBusyWaitOrDoNothing)
{
    MenuScene scene;
    scene.install();

    // A hot restart in flight: choosing it again, or the full restart during a restart, starts
    // nothing new.
    scene.runner.held.hold = true;
    scene.menu->onItemSelected(QStringLiteral("server_hot_restart"));
    scene.menu->onItemSelected(QStringLiteral("server_hot_restart"));
    scene.settle();
    // Held, the first action is still under way after settling, so the second choice really did
    // arrive during it.
    EXPECT_EQ(scene.runner.running, RunnerAction::hotRestart);
    scene.runner.held.release();
    scene.settle();
    EXPECT_FALSE(scene.runner.running);
    // Together with the cleared action, no recorded failure shows that the refused second choice
    // did not count as an error.
    EXPECT_FALSE(scene.runner.failed);

    scene.restart.held.hold = true;
    scene.menu->onItemSelected(QStringLiteral("server_full_restart"));
    scene.menu->onItemSelected(QStringLiteral("server_full_restart"));
    scene.settle();
    // Counted while the first restart is still held: the second choice is dropped, not queued for
    // later.
    EXPECT_EQ(scene.restart.restartCalls, 1);
    scene.restart.held.release();
    scene.settle();

    // New Project with a project open: the server stops first, the project closes, the frame ends,
    // and only then the new-project screen comes.
    scene.process.held.hold = true;
    scene.menu->onItemSelected(QStringLiteral("file_new_project"));
    scene.settle();
    // The stop has been asked for but is not finished, so the project must still be open and no
    // screen requested.
    EXPECT_EQ(scene.process.stopCalls, 1);
    EXPECT_TRUE(scene.project.path);
    EXPECT_EQ(scene.commands, QStringList());
    scene.process.held.release();
    scene.settle();
    EXPECT_FALSE(scene.project.path);
    // Both callbacks write to the same list, which makes their order visible: the frame ends
    // before the screen is asked for.
    EXPECT_EQ(scene.commands, QStringList({ "endOfFrame", "newProject" }));

    // While the toolchain needs setup, New Project does nothing even if the host delivers it.
    scene.commands.clear();
    scene.canOpenProject = false;
    // Called directly, past the disabled entry, so the command itself has to check canOpenProject.
    scene.menu->onItemSelected(QStringLiteral("file_new_project"));
    scene.settle();
    EXPECT_EQ(scene.commands, QStringList());
}

TEST(mac_app_menu, AFailedStopKeepsTheProjectAndShowsNoNewProjectScreen)
{
    MenuScene scene;
    scene.install();
    // The stop now ends in an error, and the steps after it, closing the project and showing the
    // screen, must not run.
    scene.process.stopError = QStringLiteral("The runner did not stop.");
    DebugLogCapture log;
    scene.menu->onItemSelected(QStringLiteral("file_new_project"));
    scene.settle();
    EXPECT_TRUE(scene.project.path);
    EXPECT_EQ(scene.commands, QStringList());
    // The error is not lost: its text has to reach the log.
    EXPECT_FALSE(log.lines().filter(QStringLiteral("The runner did not stop.")).isEmpty());

    scene.process.stopError.reset();
    // Closing goes through the same stop, which succeeds now that the error is cleared.
    scene.menu->onItemSelected(QStringLiteral("file_close"));
    scene.settle();
    EXPECT_FALSE(scene.project.path);
    // One call in all, so the failed attempt before never got as far as closing the project.
    EXPECT_EQ(scene.project.closeCalls, 1);
}

TEST(mac_app_menu, AfterDisposeTheMenusNoLongerFollowButItemsStillWork)
{
    MenuScene scene;
    scene.install();
    // Ends the following of state but not the object, which the test goes on using.
    scene.menu->dispose();
    // Taken after dispose(), so that only edits caused by the later changes count.
    const qsizetype mark = scene.bar->calls.size();
    startWithoutWaiting(scene.theme.setMode(ThemeMode::dark));
    scene.logView.setVisible(true);
    scene.project.closeProject();
    scene.settle();
    EXPECT_EQ(scene.callsSince(mark), QStringList());
    scene.menu->onItemSelected(QStringLiteral("view_appearance_light"));
    scene.settle();
    // The mode was dark just before, so light can only come from the chosen item.
    EXPECT_EQ(scene.theme.mode(), ThemeMode::light);
}

} // namespace
} // namespace corvane::test
