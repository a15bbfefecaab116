#pragma once

// What the application's menus follow and command, whichever host draws them: the native menus
// through the menu-bar plug-in, or the bar a Windows host draws in the window.

#include "app/process/runtime_views.h"

#include <QString>

#include <functional>
#include <optional>

namespace corvane {

class AgentView;
class AppRoot;
class LogViewController;
class OpenProjectView;
class RecentProjectsView;
class RunnerLog;
class ServerProcessView;
class ThemeController;
class ToolchainView;
class UpdateView;

// The views the menus follow. The application hands in its controllers (the session serves as
// both project views, the process controller as the process, restart and runner views); tests
// hand in fakes.
struct MenuViews {
    RecentProjectsView& recents;
    OpenProjectView& project;
    ServerProcessView& process;
    FullRestartView& restart;
    RunnerActionsView& runner;
    AgentView& agent;
    ThemeController& theme;
    LogViewController& logView;
};

// When the application's commands are offered and what they do; read afresh each time they are
// used.
struct MenuCommands {
    // The toolchain needs no setup.
    std::function<bool()> canOpenProject;
    std::function<bool()> canCheckForUpdates;
    std::function<bool()> automaticUpdatesEnabled;
    std::function<std::optional<QString>()> updatesUnavailableReason;

    std::function<void()> onNewProject;
    std::function<void()> onCheckForUpdates;
    std::function<void(bool enabled)> onSetAutomaticUpdates;
    std::function<void()> onUninstall;
    // Shows the about dialog; no host's application menu has an About item of its own.
    std::function<void()> onAbout;
    std::function<void()> onCreateAndApplyMigrations;
    std::function<void()> onCreateRepairMigration;
};

// The commands over the application's update and toolchain views and its root, which `root`
// looks up when a command is chosen; each does nothing once there is none. `origin` names the
// menus in failure reports. The migration commands are the caller's: they need a page to open
// their dialogs on.
[[nodiscard]] MenuCommands appMenuCommands(
    UpdateView& updates, ToolchainView& toolchain, std::function<AppRoot*()> root, const QString& origin);

// The apps of the runner log, in the log's order, as one text: each app's id and name separated
// by U+0000, the apps separated by U+0001. The menus redraw for a log change only when it changes.
[[nodiscard]] QString appSignature(const RunnerLog& log);

// "Check for Updates...", or with the reason the check is unavailable in brackets.
[[nodiscard]] QString checkForUpdatesLabel(const std::optional<QString>& unavailableReason);

} // namespace corvane
