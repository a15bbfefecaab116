/*
 * Fills the table of builders from which the shell makes its replaceable parts, without creating
 * any widget itself. A part comes into being when its builder is called, and it has no parent yet,
 * so the caller must take ownership of the returned pointer.
 */
#include "app/ui/shell/shell_parts.h"

#include "app/preview/preview_place.h"
#include "app/theme/app_theme.h"
#include "app/ui/server_log/log_mono.h"
#include "app/ui/settings/tools_pane.h"
#include "app/ui/setup/toolchain_badge.h"
#include "app/ui/setup/toolchain_install_dialog.h"
#include "app/ui/setup/toolchain_setup_screen.h"
#include "app/ui/shell/server_status_bar.h"
#include "app/ui/shell/shell_placeholders.h"

namespace corvane {

ShellParts defaultShellParts()
{
    // The publish builder is deliberately left empty: calling an empty std::function throws, so it
    // must be tested before use. The status bar's builder receives references, so the bar made
    // here has both of its views.
    return ShellParts {
        .startPage = [] { return new StartPagePlaceholder; },
        .previewPane = []() -> PreviewPaneWidget* { return new PreviewPanePlaceholder; },
        .logMinWidth = serverLogMinWidth,
        .statusBar
        = [](ServerStatusView& status, FullRestartView& restart, std::function<void()> showLogs) -> QWidget* {
            return new ServerStatusBar(&status, &restart, std::move(showLogs));
        },
        .toolsBadge = [](ToolchainView& toolchain, std::function<void()> openTools) -> QWidget* {
            return new ToolchainWarningBadge(toolchain, std::move(openTools));
        },
        .publishButton = {},
        .toolsPane = [](ToolchainView& toolchain) -> QWidget* {
            return new ManageToolsPane(toolchain,
                ToolGuidance { .manualUpdateMessage = manualUpdateMessage,
                    .manualUpdateCommand = manualUpdateCommand,
                    .installCaption = installCaption });
        },
    };
}

} // namespace corvane
