#include "app/ui/shell_parts.h"

#include "app/theme/app_theme.h"
#include "app/ui/log_mono.h"
#include "app/ui/preview_place.h"
#include "app/ui/server_status_bar.h"
#include "app/ui/shell_placeholders.h"

namespace corvane {

ShellParts defaultShellParts()
{
    return ShellParts {
        .startPage = [] { return new StartPagePlaceholder; },
        .previewPane = []() -> PreviewPaneWidget* { return new PreviewPanePlaceholder; },
        .logMinWidth = serverLogMinWidth,
        .statusBar = [](ServerStatusView& status, FullRestartView& restart, std::function<void()> showLogs)
            -> QWidget* { return new ServerStatusBar(&status, &restart, std::move(showLogs)); },
        .toolsBadge = {},
        .publishButton = {},
        .toolsPane = [](ToolchainView& toolchain) -> QWidget* { return new ToolsPanePlaceholder(toolchain); },
    };
}

} // namespace corvane
