/*
 * Owns the whole surroundings of a MacAppMenu and lets a test steer and read them. The constructor
 * fills the fakes and registers a recording bar before it creates the menus; install() and
 * settle() then run the event loop until the edits have arrived. The scene and the registered bar
 * share one MenuBarState, so entries and calls can be read here although the platform owns the
 * bar. Callbacks from the menus end up in the commands list, in the order they are made.
 */
#pragma once
// The application's menus over fakes of everything they follow, with the recording menu bar in
// place of the host's.

#include "app/theme/theme_controller.h"
#include "app/ui/menus/mac_app_menu.h"
#include "app/ui/server_log/log_view_controller.h"
#include "app/util/async.h"
#include "app/util/preferences.h"
#include "fakes/screens/fake_projects.h"
#include "fakes/screens/fake_shell_services.h"
#include "tests/app_menus/fake_menu_bar.h"
#include "tests/support/test_support.h"

#include <QCoreApplication>

namespace corvane::test {

// An update state as the host reports it.
inline UpdateState updateState(bool configured, bool automaticallyChecks, bool translocated)
{
    UpdateState state;
    state.configured = configured;
    state.currentVersion = QStringLiteral("1.4.0");
    state.automaticallyChecks = automaticallyChecks;
    state.translocated = translocated;
    return state;
}

struct MenuScene {
    explicit MenuScene(std::vector<MenuEntry> host = hostMenus())
    {
        // The host's menus have to be in the bar before install(), which adds its own among them.
        bar->bar = std::move(host);
        menuloom::MenuloomPlatform::setInstance(std::make_unique<FakeMenuBar>(bar));
        project.path = QStringLiteral("/home/dev/projects/harbor");
        // The first path is the open project. The second ends in a slash, so titles and lookups
        // are tried with that form too.
        recents.list = { QStringLiteral("/home/dev/projects/harbor"), QStringLiteral("/home/dev/old/quay/") };
        updates.setState(updateState(true, false, false));
        menu = std::make_unique<MacAppMenu>(inputs());
    }
    ~MenuScene()
    {
        // The menus go first, while the fakes they follow and the bar still exist. Settling then
        // lets edits already started finish before the platform instance is removed.
        menu.reset();
        settle();
        menuloom::MenuloomPlatform::setInstance(nullptr);
    }

    // The callbacks capture this and read the members at each call, so a test can change
    // canOpenProject or updates later. The scene must therefore stay where it was built.
    MacAppMenuInputs inputs()
    {
        return MacAppMenuInputs {
            .views = { .recents = recents,
                .project = project,
                .process = process,
                .restart = restart,
                .runner = runner,
                .agent = agent,
                .theme = theme,
                .logView = logView },
            .commands = { .canOpenProject = [this] { return canOpenProject; },
                .canCheckForUpdates
                = [this] { return updates.state().configured && !updates.state().translocated; },
                .automaticUpdatesEnabled = [this] { return updates.state().automaticallyChecks; },
                .updatesUnavailableReason = [this] { return updates.unavailableReason(); },
                .onNewProject = [this] { commands << QStringLiteral("newProject"); },
                .onCheckForUpdates = [this] { commands << QStringLiteral("checkForUpdates"); },
                .onSetAutomaticUpdates =
                    [this](bool enabled) {
                        commands << QStringLiteral("setAutomaticUpdates ") + FakeMenuBar::flag(enabled);
                    },
                .onUninstall = [this] { commands << QStringLiteral("uninstall"); },
                .onAbout = [this] { commands << QStringLiteral("about"); },
                .onCreateAndApplyMigrations
                = [this] { commands << QStringLiteral("createAndApplyMigrations"); },
                .onCreateRepairMigration = [this] { commands << QStringLiteral("createRepairMigration"); } },
            .urlOpener = [this](QUrl address) { commands << QStringLiteral("open ") + address.toString(); },
            .endOfFrame = [this]() -> QCoro::Task<> {
                // Recorded and finished at once: no real frame is waited for, but tests can see
                // when it was asked for.
                commands << QStringLiteral("endOfFrame");
                co_return;
            },
        };
    }

    void install()
    {
        startWithoutWaiting(menu->install(), QStringLiteral("MenuScene"));
        settle();
    }

    // Lets every edit the menus started reach the menu bar, and whatever follows from them.
    void settle()
    {
        // Five idle rounds in a row are needed, because a finished edit may start another one a
        // round later. Pending counts of 0, 0, 1 take idle to 1, 2 and back to 0. After 2000
        // rounds it returns anyway, so a stuck edit cannot hang the test.
        int idle = 0;
        for (int i = 0; i < 2000 && idle < 5; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents();
            idle = bar->pending == 0 ? idle + 1 : 0;
        }
    }

    // The calls made from now on.
    QStringList callsSince(qsizetype mark) const { return bar->calls.mid(mark); }

    // Null if there is no such entry. The pointer leads into the bar's own vectors, so look it up
    // again after edits.
    [[nodiscard]] MenuEntry* entry(const QString& id) const { return FakeMenuBar::find(bar->bar, id); }
    // The identifiers (the titles, for the host's own entries) of a menu's entries, in order.
    [[nodiscard]] QStringList entries(const QString& menu) const
    {
        const std::vector<MenuEntry>* children = &bar->bar;
        if (menu != QLatin1String("main")) {
            children = nullptr;
            for (const MenuEntry& top : bar->bar) {
                if (top.title == menu || top.id == menu)
                    children = &top.children;
            }
            // Submenus such as view_appearance are not at the top level and are found by id
            // instead.
            if (!children) {
                if (MenuEntry* found = entry(menu))
                    children = &found->children;
            }
        }
        // Stays empty for an unknown menu as well as for one without entries.
        QStringList names;
        if (children) {
            for (const MenuEntry& e : *children)
                names << (e.id.isEmpty() ? e.title : e.id);
        }
        return names;
    }

    std::shared_ptr<MenuBarState> bar = std::make_shared<MenuBarState>();
    FakeRecentProjects recents;
    FakeOpenProjectView project;
    FakeServerProcessView process;
    FakeFullRestartView restart;
    FakeRunnerActionsView runner;
    FakeAgentView agent;
    std::shared_ptr<MemoryPreferences> preferences = std::make_shared<MemoryPreferences>();
    ThemeController theme { [this] { return preferences; } };
    LogViewController logView;
    FakeUpdateView updates;
    bool canOpenProject = true;
    QStringList commands;
    // Declared last, so it is created after everything it follows.
    std::unique_ptr<MacAppMenu> menu;
};

} // namespace corvane::test
