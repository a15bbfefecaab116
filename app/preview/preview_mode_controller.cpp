/*
 * Holds the preview's mode state and turns its changes into requests to the host window. Whether
 * the window is compact is not stored but derived from the minimized flag and the view mode, so
 * methods changing either compare it around the assignment to pick the host call. Listeners are
 * notified last, when the new state is in place and the request is already made.
 */
#include "app/preview/preview_mode_controller.h"

#include "app/preview/compact_geometry.h"
#include "app/util/debug_log.h"

namespace corvane {

PreviewModeController::PreviewModeController(QObject* parent)
    : PreviewModeController(CompactWindowChannel(), parent)
{
}

PreviewModeController::PreviewModeController(CompactWindowChannel channel, QObject* parent)
    : ChangeNotifier(parent)
    , m_channel(std::move(channel))
{
}

// The handler captures nothing, so it stays valid even if it is called after this controller is
// destroyed.
CompactWindowChannel::ResultHandler PreviewModeController::logFailure()
{
    return [](const QString& failure) { debugLog(QStringLiteral("Compact window call failed: ") + failure); };
}

void PreviewModeController::setViewMode(PreviewViewMode mode)
{
    if (mode == m_viewMode)
        return;
    // Must be read before the assignment, because it depends on the stored mode. Minimized, going
    // from phonePortrait to desktop gives true then false and leaves the compact window; going to
    // phoneLandscape gives true twice and only updates the geometry. When not minimized both are
    // false and the host is not called.
    const bool before = compactWindow();
    m_viewMode = mode;
    const bool after = compactWindow();
    if (before && !after)
        m_channel.exitCompact(logFailure());
    else if (!before && after)
        m_channel.enterCompact(compactWindowGeometry(mode), logFailure());
    else if (before && after)
        m_channel.updateGeometry(compactWindowGeometry(mode), logFailure());
    notifyListeners();
}

void PreviewModeController::setPreviewBrightness(tovril::Brightness brightness)
{
    if (brightness == m_previewBrightness)
        return;
    m_previewBrightness = brightness;
    notifyListeners();
}

void PreviewModeController::minimize()
{
    if (m_minimized)
        return;
    m_minimized = true;
    // In the desktop mode only the toolbar and the log pane go away; the window stays normal.
    if (compactWindow())
        m_channel.enterCompact(compactWindowGeometry(m_viewMode), logFailure());
    notifyListeners();
}

void PreviewModeController::expand()
{
    if (!m_minimized)
        return;
    // Read while still minimized; once the flag is cleared it would be false and the compact
    // window would never be left.
    const bool before = compactWindow();
    m_minimized = false;
    if (before)
        m_channel.exitCompact(logFailure());
    notifyListeners();
}

void PreviewModeController::toggleMinimized()
{
    if (m_minimized)
        expand();
    else
        minimize();
}

void PreviewModeController::startWindowDrag() { m_channel.startDrag(logFailure()); }

void PreviewModeController::startWindowResize(CompactResizeCorner corner)
{
    m_channel.startResize(corner, logFailure());
}

void PreviewModeController::showResizeCursor(CompactResizeCorner corner)
{
    // Queued on this object: a controller gone by then sends nothing.
    QMetaObject::invokeMethod(
        this, [this, corner] { m_channel.showResizeCursor(corner, logFailure()); }, Qt::QueuedConnection);
}

} // namespace corvane
