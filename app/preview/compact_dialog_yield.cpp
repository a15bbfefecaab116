/*
 * Queues the preview's expand() when a route is pushed on top of another while the window is
 * compact.
 */
#include "app/preview/compact_dialog_yield.h"

#include "app/preview/preview_mode_controller.h"

namespace corvane {

CompactDialogYield::CompactDialogYield(PreviewModeController& previewMode)
    : m_previewMode(&previewMode)
{
}

void CompactDialogYield::didPush(tovril::TovrilRoute* route, tovril::TovrilRoute* previousRoute)
{
    Q_UNUSED(route);
    if (!previousRoute || !m_previewMode || !m_previewMode->compactWindow())
        return;
    // Also serves as the call's context object, so destroying the controller drops a call still
    // queued.
    PreviewModeController* previewMode = m_previewMode;
    QMetaObject::invokeMethod(
        previewMode, [previewMode] { previewMode->expand(); }, Qt::QueuedConnection);
}

} // namespace corvane
