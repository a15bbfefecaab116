#include "app/preview/preview_mode_controller.h"

namespace corvane {

PreviewModeController::PreviewModeController(QObject* parent)
    : ChangeNotifier(parent)
{
}

void PreviewModeController::setViewMode(PreviewViewMode mode)
{
    if (mode == m_viewMode)
        return;
    m_viewMode = mode;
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
    notifyListeners();
}

void PreviewModeController::expand()
{
    if (!m_minimized)
        return;
    m_minimized = false;
    notifyListeners();
}

void PreviewModeController::toggleMinimized()
{
    if (m_minimized)
        expand();
    else
        minimize();
}

} // namespace corvane
