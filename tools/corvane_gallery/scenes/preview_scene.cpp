// The preview pane without a browser: the status overlay in the phone and on the desktop, the
// verification-code toast, and the compact layout with its control bar; and the compact window's
// content at the sizes the host gives it on a 900-high screen. The pane over a live page is in
// the preview screenshot test (tests/preview), which needs the browser engine; the compact window
// itself is in the host's display test screenshots.

#include "app/preview/preview_mode_controller.h"
#include "app/preview/preview_pane.h"
#include "app/util/debug_log.h"
#include "fakes/runtime_views/fake_runtime_views.h"
#include "tools/corvane_gallery/screen_scene.h"

#include <QGridLayout>
#include <QHBoxLayout>

namespace corvane::gallery {
namespace {

struct PaneState {
    PreviewViewMode mode;
    PreviewPhase phase;
    std::optional<QString> error {};
    std::optional<QString> code {};
    bool minimized = false;
    QSize size { 420, 560 };
    ServerStatusKind status = ServerStatusKind::busy;
};

QWidget* pane(QWidget* page, const PaneState& state)
{
    auto* process = new test::FakePreviewProcess;
    process->setParent(page);
    process->currentPhase = state.phase;
    process->errorText = state.error;
    process->code = state.code;
    const bool running = state.status == ServerStatusKind::running;
    process->statusView.status = ServerStatus { state.status,
        running ? QStringLiteral("Running") : QStringLiteral("Starting"), std::nullopt, std::nullopt };
    auto* modes = new PreviewModeController(page);
    DebugLogCapture noHost; // no host takes the compact window's calls here
    modes->setViewMode(state.mode);
    if (state.minimized)
        modes->minimize();
    auto* widget = new PreviewPane(*process, *modes, !running);
    widget->setFixedSize(state.size);
    return widget;
}

QWidget* buildPreviewScene(const ScreenContext& context)
{
    QWidget* page = themedPage(context);
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setSpacing(16);
    grid->addWidget(
        pane(page,
            { PreviewViewMode::phonePortrait, PreviewPhase::waitingForServer, {}, QStringLiteral("493021") }),
        0, 0);
    grid->addWidget(pane(page, { PreviewViewMode::phoneLandscape, PreviewPhase::idle }), 0, 1);
    grid->addWidget(
        pane(page,
            { PreviewViewMode::desktop, PreviewPhase::failed,
                QStringLiteral("Exception: The runner stopped with exit code 3. Its last lines are in the "
                               "server log.") }),
        1, 0);
    grid->addWidget(
        pane(page, { PreviewViewMode::phonePortrait, PreviewPhase::loadingApp, {}, {}, true }), 1, 1);
    return page;
}

const ScreenScene previewScene(QStringLiteral("preview"),
    QStringLiteral(
        "Preview pane: overlay phases in phone, landscape and desktop, code toast, compact layout"),
    buildPreviewScene);

QWidget* buildCompactWindowScene(const ScreenContext& context)
{
    QWidget* page = themedPage(context);
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(24);
    const auto compact = [page](PreviewViewMode mode, QSize size) {
        return pane(page, { mode, PreviewPhase::loadingApp, {}, {}, true, size, ServerStatusKind::running });
    };
    row->addWidget(compact(PreviewViewMode::phonePortrait, QSize(360, 720)), 0, Qt::AlignTop);
    row->addWidget(compact(PreviewViewMode::phoneLandscape, QSize(666, 414)), 0, Qt::AlignTop);
    return page;
}

const ScreenScene compactWindow(QStringLiteral("compact_window"),
    QStringLiteral("The compact window's content, phone upright and on its side, at the host's sizes"),
    buildCompactWindowScene);

} // namespace
} // namespace corvane::gallery
