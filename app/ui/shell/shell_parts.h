#pragma once

// The parts of the main shell that other screens provide: the start page, the preview pane, the
// server status bar, the toolchain badge, the publish button and the settings' tools pane. The shell builds
// each through its builder here, so a screen drops in by setting its builder; until then the defaults give
// plain stand-ins (or nothing, where the toolbar's group would only show an empty place).

#include "app/process/runtime_views.h"

#include <QWidget>

#include <functional>

namespace corvane {

class CloudPublisher;
class PreviewPaneWidget;
class ToolchainView;

struct ShellParts {
    // Shown while no project is open.
    std::function<QWidget*()> startPage;
    // Called once for the shell's one preview pane.
    std::function<PreviewPaneWidget*()> previewPane;
    // The narrowest log pane at which the log's columns fit.
    std::function<double()> logMinWidth;
    // The status line of the toolbar; `showLogs` shows the server log.
    std::function<QWidget*(
        ServerStatusView& status, FullRestartView& restart, std::function<void()> showLogs)>
        statusBar;
    // The missing-tools badge of the toolbar's action group; none: no badge.
    std::function<QWidget*(ToolchainView& toolchain, std::function<void()> openTools)> toolsBadge;
    // The publish button of the action group, in its full or compact form; none: no button.
    std::function<QWidget*(CloudPublisher* cloud, bool compact)> publishButton;
    // The body of the settings dialog.
    std::function<QWidget*(ToolchainView& toolchain)> toolsPane;
};

// The parts as they stand: stand-ins for the screens that are not built yet.
[[nodiscard]] ShellParts defaultShellParts();

} // namespace corvane
