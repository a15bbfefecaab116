// The preview pane without a browser: the status overlay in the phone and on the desktop, the
// verification-code toast, and the compact layout with its control bar. The pane over a live
// page is in the preview screenshot test (tests/preview), which needs the browser engine.

#include "app/preview/preview_mode_controller.h"
#include "app/preview/preview_pane.h"
#include "tests/fakes/runtime_views/fake_runtime_views.h"
#include "tools/corvane_gallery/screen_scene.h"

#include <QGridLayout>

namespace corvane::gallery {
namespace {

struct PaneState {
    PreviewViewMode mode;
    PreviewPhase phase;
    std::optional<QString> error {};
    std::optional<QString> code {};
    bool minimized = false;
};

QWidget* pane(QWidget* page, const PaneState& state)
{
    auto* process = new test::FakePreviewProcess;
    process->setParent(page);
    process->currentPhase = state.phase;
    process->errorText = state.error;
    process->code = state.code;
    process->statusView.status
        = ServerStatus { ServerStatusKind::busy, QStringLiteral("Starting"), std::nullopt, std::nullopt };
    auto* modes = new PreviewModeController(page);
    modes->setViewMode(state.mode);
    if (state.minimized)
        modes->minimize();
    auto* widget = new PreviewPane(*process, *modes, true);
    widget->setFixedSize(420, 560);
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

const ScreenScene scene(QStringLiteral("preview"),
    QStringLiteral(
        "Preview pane: overlay phases in phone, landscape and desktop, code toast, compact layout"),
    buildPreviewScene);

} // namespace
} // namespace corvane::gallery
