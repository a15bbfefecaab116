// The in-window menu bar of a Windows host over the main shell with a running project: the File
// menu open on the recent projects, and the Logs menu open on the log levels.

#include "app/theme/theme_controller.h"
#include "app/ui/menus/windows_app_menu.h"
#include "app/ui/shell/corvane_shell.h"
#include "app/util/async.h"
#include "app/util/preferences.h"
#include "fakes/screens/fake_projects.h"
#include "fakes/screens/fake_services.h"
#include "fakes/screens/fake_shell_services.h"
#include "packages/tovril/src/widgets/context_menu.h"
#include "packages/tovril/src/widgets/menubar.h"
#include "tools/corvane_gallery/screen_scene.h"

#include <QApplication>
#include <QTimer>
#include <QVBoxLayout>

namespace corvane::gallery {
namespace {

using namespace tovril;

// Everything the bar and the shell below it read.
struct MenuWorld {
    // The body fills the fakes before anything reads them: MenuHost constructs this world in its
    // initializer list, ahead of the shell and the bar, so both find a running server and the
    // recent projects on their first build.
    explicit MenuWorld(AppLook look)
        : theme([] { return std::make_shared<MemoryPreferences>(); })
    {
        fakes.process.statusView.status
            = { ServerStatusKind::running, QStringLiteral("Running"), std::nullopt, std::nullopt };
        fakes.process.setApps({ { QStringLiteral("harbor_flutter"), QStringLiteral("Harbor") },
            { QStringLiteral("harbor_admin"), QStringLiteral("Harbor Admin") } });
        fakes.process.log.addLocal(
            QStringLiteral("Starting Vellmarch in /home/dev/projects/harbor/harbor_server"));
        fakes.process.log.addLocal(QStringLiteral("Server listening on port 8080"));
        recents.list = { QStringLiteral("/home/dev/projects/harbor"),
            QStringLiteral("/home/dev/work/lighthouse"), QStringLiteral("/home/dev/work/orchard") };
        // The state is filled first and handed over in one call. Its automaticallyChecks is what
        // automaticUpdatesEnabled in services() reads back.
        UpdateState state;
        state.configured = true;
        state.automaticallyChecks = true;
        updates.setState(state);
        // setMode is a task and a constructor cannot wait for one, so it is only started here. A
        // dark look gives the dark mode and any other look the light one, to agree with the look
        // the page is built for.
        startWithoutWaiting(theme.setMode(look == AppLook::dark ? ThemeMode::dark : ThemeMode::light),
            QStringLiteral("gallery"));
    }

    // The result holds the address of `updates` and a lambda that captures `this`, so the world
    // must not move and must outlive the bar that receives it.
    WindowsAppMenuServices services()
    {
        // One empty action serves the commands that take no argument: the scene opens menus but
        // runs nothing from them.
        auto nothing = [] {};
        return WindowsAppMenuServices { .views = { .recents = recents,
                                            .project = fakes.session,
                                            .process = fakes.process,
                                            .restart = fakes.restart,
                                            .runner = fakes.runner,
                                            .agent = fakes.agent,
                                            .theme = theme,
                                            .logView = fakes.logPane },
            .commands = { .canOpenProject = [] { return true; },
                .canCheckForUpdates = [] { return true; },
                .automaticUpdatesEnabled = [this] { return updates.state().automaticallyChecks; },
                .updatesUnavailableReason = [] { return std::optional<QString>(); },
                .onNewProject = nothing,
                .onCheckForUpdates = nothing,
                .onSetAutomaticUpdates = [](bool) {},
                .onUninstall = nothing,
                .onAbout = nothing,
                .onCreateAndApplyMigrations = nothing,
                .onCreateRepairMigration = nothing },
            .refreshViews = { &updates },
            .refreshNotifiers = {},
            .isCompactWindow = [] { return false; },
            .openUrl = {},
            .requestExit = {} };
    }

    test::ShellFakes fakes;
    test::FakeRecentProjects recents;
    test::FakeUpdateView updates;
    ThemeController theme;
};

// Owns the world; the bar (and the shell in it) goes first.
class MenuHost final : public QWidget {
public:
    // Made in its page, so that the bar finds its theme at once.
    MenuHost(AppLook look, QSize size, QWidget* page)
        : QWidget(page)
        , m_world(look)
    {
        setFixedSize(size);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        ShellParts parts = defaultShellParts();
        // The placeholder must be in the parts before they are moved into the shell.
        parts.previewPane = []() -> PreviewPaneWidget* { return new PreviewPanePlaceholder; };
        // The shell is made without a parent and passed to the bar, which is why the layout below
        // receives the bar alone.
        auto* shell = new CorvaneShell(m_world.fakes.services(), std::move(parts));
        m_bar = new WindowsAppMenuBar(m_world.services(), shell, this);
        layout->addWidget(m_bar);
    }
    // Members are destroyed before the QWidget base deletes its children. Left to the base, the
    // bar would outlive m_world and still refer to it.
    ~MenuHost() override { delete m_bar; }

    [[nodiscard]] WindowsAppMenuBar* bar() const { return m_bar; }

private:
    MenuWorld m_world;
    WindowsAppMenuBar* m_bar;
};

// Finds an entry by its exact label among the items of a menu that is already open. The first
// match wins, and null means that no item has the label.
TovrilContextMenuItem* openEntry(TovrilContextMenu* menu, const QString& label)
{
    for (TovrilContextMenuItem* item : menu->openItems()) {
        if (item->entry().label == label)
            return item;
    }
    return nullptr;
}

// The bar with the menu at `index` open, and in it the sub-menu of the entry `submenu`.
QWidget* openMenuScene(const ScreenContext& context, int index, const QString& submenu)
{
    const QSize size(1024, 560);
    QWidget* page = themedPage(context, size);
    auto* host = new MenuHost(context.look, size, page);
    page->layout()->addWidget(host);
    // The lambda runs on the first turn of the event loop, after this function has returned the
    // page, hence the captures by value. With `host` as the context, it is dropped if the host is
    // destroyed first.
    QTimer::singleShot(0, host, [host, index, submenu] {
        TovrilMenubar* menubar = host->bar()->menubar();
        if (!menubar)
            return;
        // The sub-menu stays open while its entry has the focus, which needs an active window.
        QApplication::setActiveWindow(host->window());
        // Selecting comes before openEntry(), which searches the open items of that menu. The same
        // index then picks the item, and at() throws if it is out of range.
        menubar->controller()->setSelectedIndex(index);
        TovrilMenubarItem* item = menubar->items().at(std::size_t(index));
        // Setting a controller to 1.0 puts its popover at the end of its opening animation, so a
        // picture does not catch it half open. The sub-menu's controller can be added only after
        // focusSubMenu(), and a label that is not found leaves just the menu itself open.
        std::vector<AnimationController*> runs { item->menu()->popover()->animationController() };
        if (TovrilContextMenuItem* entry = openEntry(item->menu(), submenu)) {
            entry->button()->setFocus();
            entry->focusSubMenu();
            if (entry->subMenu())
                runs.push_back(entry->subMenu()->popover()->animationController());
        }
        for (AnimationController* run : runs)
            run->setValue(1.0);
    });
    return page;
}

const ScreenScene fileMenu(QStringLiteral("windows_menu_file"),
    QStringLiteral("The Windows menu bar over the shell: File open on its recent projects"),
    [](const ScreenContext& context) { return openMenuScene(context, 0, QStringLiteral("Open Recent")); });
// Indexes count from zero, so 3 is the fourth menu of the bar. Both the index and the label have
// to follow any change to the menus.
const ScreenScene logsMenu(QStringLiteral("windows_menu_logs"),
    QStringLiteral("The Windows menu bar over the shell: Logs open on the log levels"),
    [](const ScreenContext& context) { return openMenuScene(context, 3, QStringLiteral("Log Level")); });

} // namespace
} // namespace corvane::gallery
