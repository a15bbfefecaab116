#include "app/ui/shell_parts.h"

#include "app/theme/app_theme.h"
#include "app/ui/log_place.h"
#include "app/ui/preview_place.h"
#include "app/ui/shell_placeholders.h"

#include <QFontMetricsF>

namespace corvane {

namespace {

// 48 characters of the log's monospace text (the level, time and message columns) and the
// rows' padding of 12 at each side.
double monospaceLogMinWidth()
{
    static const double width = [] {
        tovril::TextStyle style;
        style.fontFamily = kMonoFont;
        style.fontSize = 11.5;
        return 48 * QFontMetricsF(style.toQFont()).horizontalAdvance(QLatin1Char('M')) + 24;
    }();
    return width;
}

} // namespace

ShellParts defaultShellParts()
{
    return ShellParts {
        .startPage = [] { return new StartPagePlaceholder; },
        .previewPane = []() -> PreviewPaneWidget* { return new PreviewPanePlaceholder; },
        .logView = [](RunnerLog&) -> LogViewWidget* { return new LogViewPlaceholder; },
        .logMinWidth = monospaceLogMinWidth,
        .statusBar = [](ServerStatusView& status, FullRestartView&,
                         std::function<void()>) -> QWidget* { return new StatusLinePlaceholder(status); },
        .toolsBadge = {},
        .publishButton = {},
        .toolsPane = [](ToolchainView& toolchain) -> QWidget* { return new ToolsPanePlaceholder(toolchain); },
    };
}

} // namespace corvane
