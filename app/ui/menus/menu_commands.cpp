/*
 * Binds the menu commands to the update view, the toolchain view and the application root, and
 * makes the texts the menus compare and show. The returned functions read their view when called,
 * so a menu built later sees the state of that moment. Commands that need the root look it up at
 * each call.
 */
#include "app/ui/menus/menu_commands.h"

#include "app/runner/runner_log.h"
#include "app/toolchain/toolchain_view.h"
#include "app/ui/app_root.h"
#include "app/update/update_controller.h"
#include "app/util/async.h"

#include <QStringList>

namespace corvane {

// The closures keep the addresses of both views, so the views must outlive the returned commands.
MenuCommands appMenuCommands(
    UpdateView& updates, ToolchainView& toolchain, std::function<AppRoot*()> root, const QString& origin)
{
    // A missing root makes the command a silent no-op.
    auto withRoot = [root](std::function<void(AppRoot&)> command) {
        return [root, command] {
            if (AppRoot* current = root())
                command(*current);
        };
    };
    UpdateView* update = &updates;
    ToolchainView* tools = &toolchain;
    return MenuCommands {
        .canOpenProject = [tools] { return !tools->needsSetup(); },
        .canCheckForUpdates =
            [update] {
                const UpdateState& state = update->state();
                return state.configured && !state.translocated;
            },
        .automaticUpdatesEnabled = [update] { return update->state().automaticallyChecks; },
        .updatesUnavailableReason = [update] { return update->unavailableReason(); },
        .onNewProject = withRoot([](AppRoot& r) { r.showNewProjectScreen(); }),
        .onCheckForUpdates = [update, origin] { startWithoutWaiting(update->checkForUpdates(), origin); },
        .onSetAutomaticUpdates
        = [update, origin](
              bool enabled) { startWithoutWaiting(update->setAutomaticallyChecks(enabled), origin); },
        .onUninstall = withRoot([origin](AppRoot& r) { startWithoutWaiting(r.confirmUninstall(), origin); }),
        .onAbout = withRoot([](AppRoot& r) { r.showAbout(); }),
        .onCreateAndApplyMigrations = {},
        .onCreateRepairMigration = {},
    };
}

// Without the separators, id "ab" with name "c" and id "a" with name "bc" would give the same
// text. An empty log gives an empty text.
QString appSignature(const RunnerLog& log)
{
    QStringList parts;
    for (const std::shared_ptr<const FlutterAppLog>& app : log.apps())
        parts << app->config().id + QChar(0) + app->config().name;
    return parts.join(QChar(1));
}

// An empty but present reason still takes the bracketed form.
QString checkForUpdatesLabel(const std::optional<QString>& unavailableReason)
{
    return unavailableReason ? QStringLiteral("Check for Updates (") + *unavailableReason + u')'
                             : QStringLiteral("Check for Updates...");
}

} // namespace corvane
