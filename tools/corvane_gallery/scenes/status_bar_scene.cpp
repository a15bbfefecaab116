// The server status bar in every status kind: running, busy, stopped with its actions (labelled
// and, short of room, as icons), and the indicator without its message as the compact bar has it.

#include "app/ui/shell/server_status_bar.h"
#include "app/widgets/server_status_indicator.h"
#include "fakes/runtime_views/fake_runtime_views.h"
#include "packages/tovril/src/widgets/text.h"
#include "tools/corvane_gallery/screen_scene.h"

#include <QGridLayout>

namespace corvane::gallery {
namespace {

// Turns a table of cases into a two-column grid, with a muted caption on the left and the live
// widget on the right. For each case the loop makes a fake status view, gives it the case's
// status, and builds either the full bar or the bare indicator on it. The fakes are children of
// the page, which deletes them with itself. A further case needs only another entry in the table.
QWidget* buildStatusBars(const ScreenContext& context)
{
    QWidget* page = themedPage(context);
    page->setFixedWidth(620);
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(20, 16, 20, 20);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(14);
    // Several entries share a status and differ in width, such as "build failed" at 440 and
    // "narrow" at 200, so the pair shows the effect of room alone.
    const struct {
        QString caption;
        ServerStatus status;
        int width;
        bool message;
    } rows[] = {
        { QStringLiteral("running"),
            { ServerStatusKind::running, QStringLiteral("Running"), std::nullopt, std::nullopt }, 440, true },
        { QStringLiteral("busy"),
            { ServerStatusKind::busy, QStringLiteral("Fetching packages"), std::nullopt, std::nullopt }, 440,
            true },
        { QStringLiteral("busy, cut"),
            { ServerStatusKind::busy, QStringLiteral("Launching Storefront on the web server in debug mode"),
                std::nullopt, std::nullopt },
            200, true },
        { QStringLiteral("stopped"),
            { ServerStatusKind::stopped, QStringLiteral("Stopped"), std::nullopt, std::nullopt }, 440, true },
        { QStringLiteral("build failed"),
            { ServerStatusKind::stopped, QStringLiteral("Build failed"), kBuildFailedDetail, std::nullopt },
            440, true },
        { QStringLiteral("narrow"),
            { ServerStatusKind::stopped, QStringLiteral("Build failed"), kBuildFailedDetail, std::nullopt },
            200, true },
        { QStringLiteral("compact"),
            { ServerStatusKind::busy, QStringLiteral("Starting the server"), std::nullopt, std::nullopt },
            440, false },
    };
    // The grid row is counted by hand because the range loop gives no index.
    int line = 0;
    for (const auto& row : rows) {
        // Each row needs its own fake, as one fake holds a single status at a time.
        auto* status = new test::FakeServerStatusView;
        status->setParent(page);
        // A plain member assignment, made before the widget receives the pointer so that the
        // status is there from its first read.
        status->status = row.status;
        auto* process = new test::FakeFullRestartView;
        process->setParent(page);
        // The branches give pointers to two different classes, so one is cast to QWidget* to give
        // the expression a type; the other then converts by itself.
        QWidget* shown = row.message ? static_cast<QWidget*>(new ServerStatusBar(status, process, [] {}))
                                     : new ServerStatusIndicator(status, false);
        // Only the full bar takes the row's width. The indicator keeps its natural size, so the
        // 440 in the "compact" entry has no effect.
        if (row.message)
            shown->setFixedWidth(row.width);
        auto* caption = new tovril::TovrilText(row.caption);
        caption->setStyle(mutedTextStyle(themeForLook(context.look)));
        grid->addWidget(caption, line, 0, Qt::AlignVCenter);
        // Left alignment stops the grid from stretching the widget across its cell.
        grid->addWidget(shown, line, 1, Qt::AlignLeft | Qt::AlignVCenter);
        ++line;
    }
    // Spare width goes to the widget column, which keeps the captions narrow.
    grid->setColumnStretch(1, 1);
    return page;
}

const ScreenScene statusBarScene(QStringLiteral("status_bar"),
    QStringLiteral("The server status bar in every status kind"), buildStatusBars);

} // namespace
} // namespace corvane::gallery
