/*
 * Supplies the default parts the shell is put together from. The lambdas make their widgets only
 * when called, so a caller such as buildShell() can swap an entry before any widget exists. The
 * start page and the preview pane default to placeholders, and the publish button has no builder.
 */
#include "app/ui/shell_parts.h"

#include "app/theme/app_theme.h"
#include "app/ui/log_mono.h"
#include "app/ui/preview_place.h"
#include "app/ui/server_status_bar.h"
#include "app/ui/settings/tools_pane.h"
#include "app/ui/shell_placeholders.h"
#include "app/ui/toolchain_badge.h"
#include "app/widgets/determinate_progress.h"

namespace corvane {

namespace {

// The caption under the install's progress bar: the transfer while downloading, else the phase's
// hint.
QString installCaptionOf(const std::optional<InstallProgress>& progress)
{
    // No progress gives an empty caption, and so does a phase without a hint.
    if (!progress)
        return {};
    if (progress->isDownloading())
        return formatTransferCaption(progress->eta(), progress->bytesReceived(), progress->bytesTotal());
    return progress->hint().value_or(QString());
}

} // namespace

ShellParts defaultShellParts()
{
    return ShellParts {
        .startPage = [] { return new StartPagePlaceholder; },
        .previewPane = []() -> PreviewPaneWidget* { return new PreviewPanePlaceholder; },
        .logMinWidth = serverLogMinWidth,
        .statusBar = [](ServerStatusView& status, FullRestartView& restart, std::function<void()> showLogs)
            -> QWidget* { return new ServerStatusBar(&status, &restart, std::move(showLogs)); },
        .toolsBadge = [](ToolchainView& toolchain, std::function<void()> openTools) -> QWidget* {
            return new ToolchainWarningBadge(toolchain, std::move(openTools));
        },
        .publishButton = {},
        .toolsPane = [](ToolchainView& toolchain) -> QWidget* {
            // The manual update message and command are left empty; only the caption for the
            // install's progress is supplied.
            return new ManageToolsPane(toolchain, ToolGuidance { .manualUpdateMessage = {}, .manualUpdateCommand = {}, .installCaption = installCaptionOf });
        },
    };
}

} // namespace corvane
