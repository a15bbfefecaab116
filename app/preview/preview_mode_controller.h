#pragma once

// What the preview shows and how: the view mode, the appearance asked of the previewed app, and
// whether the preview is minimized. Minimized in a phone mode, the main window becomes the
// compact phone window, which this controller asks of the host. Shared by the shell, the preview
// pane and the menus; its state lives as long as the application and is not kept between runs.

#include "app/platform/compact_window.h"
#include "app/preview/preview_device.h"
#include "app/util/change_notifier.h"
#include "packages/tovril/src/foundation/brightness.h"

namespace corvane {

class PreviewModeController : public ChangeNotifier {
    Q_OBJECT
public:
    // Asks the host that started the application library.
    explicit PreviewModeController(QObject* parent = nullptr);
    explicit PreviewModeController(CompactWindowChannel channel, QObject* parent = nullptr);

    [[nodiscard]] PreviewViewMode viewMode() const { return m_viewMode; }
    [[nodiscard]] tovril::Brightness previewBrightness() const { return m_previewBrightness; }
    [[nodiscard]] bool minimized() const { return m_minimized; }
    [[nodiscard]] bool compactWindow() const
    {
        return m_minimized && displayModeOf(m_viewMode) == PreviewDisplayMode::phone;
    }
    [[nodiscard]] PreviewOrientation orientation() const { return orientationOf(m_viewMode); }

    // Each notifies only on a real change, after telling the host when the window's shape
    // changes with it.
    void setViewMode(PreviewViewMode mode);
    void setPreviewBrightness(tovril::Brightness brightness);
    void minimize();
    void expand();
    void toggleMinimized();

    // The compact window's handles: move it, resize it from a corner, and show the resize
    // cursor (sent on the next turn of the loop, never from inside the pointer event).
    void startWindowDrag();
    void startWindowResize(CompactResizeCorner corner);
    void showResizeCursor(CompactResizeCorner corner);

private:
    // The host's answer is never awaited; a failure is only written to the debug console and
    // the mode stays as set.
    [[nodiscard]] static CompactWindowChannel::ResultHandler logFailure();

    CompactWindowChannel m_channel;
    PreviewViewMode m_viewMode = PreviewViewMode::phonePortrait;
    tovril::Brightness m_previewBrightness = tovril::Brightness::light;
    bool m_minimized = false;
};

} // namespace corvane
