#pragma once

// What the preview shows and how: the view mode, the appearance asked of the previewed app, and
// whether the preview is minimized (in a phone mode that makes the window compact). Shared by
// the shell, the preview pane and the menus.

#include "app/preview/preview_device.h"
#include "app/util/change_notifier.h"
#include "packages/tovril/src/foundation/brightness.h"

namespace corvane {

class PreviewModeController : public ChangeNotifier {
    Q_OBJECT
public:
    explicit PreviewModeController(QObject* parent = nullptr);

    [[nodiscard]] PreviewViewMode viewMode() const { return m_viewMode; }
    [[nodiscard]] tovril::Brightness previewBrightness() const { return m_previewBrightness; }
    [[nodiscard]] bool minimized() const { return m_minimized; }
    [[nodiscard]] bool compactWindow() const
    {
        return m_minimized && displayModeOf(m_viewMode) == PreviewDisplayMode::phone;
    }
    [[nodiscard]] PreviewOrientation orientation() const { return orientationOf(m_viewMode); }

    // Each notifies only on a real change.
    void setViewMode(PreviewViewMode mode);
    void setPreviewBrightness(tovril::Brightness brightness);
    void minimize();
    void expand();
    void toggleMinimized();

private:
    PreviewViewMode m_viewMode = PreviewViewMode::phonePortrait;
    tovril::Brightness m_previewBrightness = tovril::Brightness::light;
    bool m_minimized = false;
};

} // namespace corvane
