/*
 * Wires the application's menus to its controllers. The main overload fills in the shared menu
 * commands, adds the two migration commands and hands everything to a MacAppMenu; the other
 * overload only maps the controllers onto the views and calls it.
 */
#include "app/ui/menus/app_menus.h"

#include "app/agent/agent_controller.h"
#include "app/process/vellmarch_process_controller.h"
#include "app/session/project_session.h"
#include "app/theme/theme_controller.h"
#include "app/toolchain/toolchain_view.h"
#include "app/ui/app_root.h"
#include "app/ui/menus/mac_app_menu.h"
#include "app/ui/server_log/log_view_controller.h"
#include "app/ui/shell/migration_commands.h"
#include "app/ui/startup.h"
#include "app/update/update_controller.h"
#include "app/util/async.h"

#include <QPointer>

namespace corvane {

std::unique_ptr<MacAppMenu> createAppMenu(AppMenuViews views, AppRoot& root)
{
    // The commands below keep this raw pointer after the function returns, so the runner view must
    // outlive the menu that owns them.
    RunnerActionsView* process = &views.menu.runner;
    // Turns null when the root is destroyed, which makes each command that checks it do nothing.
    QPointer<AppRoot> guard(&root);
    const QString origin = QStringLiteral("MacAppMenu");
    MenuCommands commands = appMenuCommands(
        views.updates, views.toolchain, [guard] { return guard.data(); }, origin);
    // The migration needs a widget to show itself in, so it starts inside the callback that
    // receives the navigator's context. It runs unawaited, with the origin passed along to
    // startWithoutWaiting.
    commands.onCreateAndApplyMigrations = [guard, process, origin] {
        if (guard)
            guard->withNavigatorContext([process, origin](QWidget* context) {
                startWithoutWaiting(createAndApplyMigrations(context, *process), origin);
            });
    };
    commands.onCreateRepairMigration = [guard, process, origin] {
        if (guard)
            guard->withNavigatorContext([process, origin](QWidget* context) {
                startWithoutWaiting(createRepairMigration(context, *process), origin);
            });
    };
    return std::make_unique<MacAppMenu>(MacAppMenuInputs {
        .views = views.menu, .commands = std::move(commands), .urlOpener = {}, .endOfFrame = {} });
}

std::unique_ptr<MacAppMenu> createAppMenu(AppControllers& c, AppRoot& root)
{
    // The session and the process controller each stand behind several views, so one change in
    // either can reach the menu through more than one of them.
    return createAppMenu(AppMenuViews { .menu = { .recents = *c.session,
                                            .project = *c.session,
                                            .process = *c.process,
                                            .restart = *c.process,
                                            .runner = *c.process,
                                            .agent = *c.agent,
                                            .theme = *c.theme,
                                            .logView = *c.logView },
                             .toolchain = *c.toolchainView,
                             .updates = *c.updates },
        root);
}

} // namespace corvane
