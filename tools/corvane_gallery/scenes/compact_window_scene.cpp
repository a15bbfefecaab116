// The compact window's content at the sizes the host gives it on a 900-high screen: the phone
// upright (360 × 720) and on its side (666 × 414), with the control bar under the phone. No host
// takes the window calls here; the window itself is in the host's display test screenshots.

#include "app/preview/preview_mode_controller.h"
#include "app/preview/preview_pane.h"
#include "app/util/debug_log.h"
#include "tests/fakes/runtime_views/fake_runtime_views.h"
#include "tools/corvane_gallery/screen_scene.h"

#include <QHBoxLayout>

namespace corvane::gallery {
namespace {

QWidget* compactPane(QWidget* page, PreviewViewMode mode, QSize size)
{
    auto* process = new test::FakePreviewProcess;
    process->setParent(page);
    process->currentPhase = PreviewPhase::loadingApp;
    process->statusView.status
        = ServerStatus { ServerStatusKind::running, QStringLiteral("Running"), std::nullopt, std::nullopt };
    auto* modes = new PreviewModeController(page);
    DebugLogCapture noHost;
    modes->setViewMode(mode);
    modes->minimize();
    auto* widget = new PreviewPane(*process, *modes, false);
    widget->setFixedSize(size);
    return widget;
}

QWidget* buildCompactWindowScene(const ScreenContext& context)
{
    QWidget* page = themedPage(context);
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(24);
    row->addWidget(compactPane(page, PreviewViewMode::phonePortrait, QSize(360, 720)), 0, Qt::AlignTop);
    row->addWidget(compactPane(page, PreviewViewMode::phoneLandscape, QSize(666, 414)), 0, Qt::AlignTop);
    return page;
}

const ScreenScene scene(QStringLiteral("compact_window"),
    QStringLiteral("The compact window's content, phone upright and on its side, at the host's sizes"),
    buildCompactWindowScene);

} // namespace
} // namespace corvane::gallery
