#pragma once

// The bars around the preview: the header above it (view mode, app theme,
// minimize) and the control bar under the phone in the compact window; and the
// moving gradient behind the preview.

#include "app/preview/preview_device.h"
#include "app/process/runtime_views.h"
#include "app/theme/app_layout.h"
#include "app/widgets/segmented_controls.h"
#include "app/widgets/themed.h"
#include "packages/tovril/src/foundation/animation_controller.h"
#include "packages/tovril/src/foundation/brightness.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace corvane {

// The segments both bars show, in order.
[[nodiscard]] std::vector<IconSegment<PreviewViewMode>> previewViewModeSegments();
[[nodiscard]] std::vector<IconSegment<tovril::Brightness>> previewBrightnessSegments();

struct PreviewBarCallbacks {
    std::function<void(tovril::Brightness)> onBrightness;
    std::function<void(PreviewViewMode)> onViewMode;
    // Toggle in the header, expand in the compact bar.
    std::function<void()> onToggle;
};

enum class PreviewHeaderLabel { preview };

class PreviewHeaderBar : public ThemedBox {
    Q_OBJECT
public:
    static constexpr int kHeight = AppLayout::paneHeaderHeight;

    PreviewHeaderBar(tovril::Brightness brightness, PreviewViewMode mode, bool minimized,
        PreviewBarCallbacks callbacks, QWidget* parent = nullptr);
    void setValues(tovril::Brightness brightness, PreviewViewMode mode, bool minimized);

    [[nodiscard]] IconSegmentedControl<PreviewViewMode>* viewModes() const { return m_viewModes; }
    [[nodiscard]] IconSegmentedControl<tovril::Brightness>* brightnesses() const { return m_brightnesses; }
    [[nodiscard]] SegmentedIconButton* toggle() const { return m_toggle; }

private:
    void rebuildToggle(bool minimized);

    PreviewBarCallbacks m_callbacks;
    bool m_minimized;
    IconSegmentedControl<PreviewViewMode>* m_viewModes;
    IconSegmentedControl<tovril::Brightness>* m_brightnesses;
    SegmentedIconButton* m_toggle = nullptr;
};

class CompactControlBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = AppLayout::compactBarHeight;

    CompactControlBar(ServerStatusView& status, PreviewViewMode mode, tovril::Brightness brightness,
        PreviewBarCallbacks callbacks, QWidget* parent = nullptr);
    void setValues(tovril::Brightness brightness, PreviewViewMode mode);

    [[nodiscard]] IconSegmentedControl<PreviewViewMode>* viewModes() const { return m_viewModes; }
    [[nodiscard]] IconSegmentedControl<tovril::Brightness>* brightnesses() const { return m_brightnesses; }
    [[nodiscard]] SegmentedIconButton* expand() const { return m_expand; }

private:
    IconSegmentedControl<PreviewViewMode>* m_viewModes;
    IconSegmentedControl<tovril::Brightness>* m_brightnesses;
    SegmentedIconButton* m_expand;
};

// The moving mesh gradient behind the preview. It moves only while `animate` is
// set, on the kit's ticker.
class PreviewHeroGradient : public QWidget {
    Q_OBJECT
public:
    explicit PreviewHeroGradient(bool animate, QWidget* parent = nullptr);
    void setAnimate(bool animate);
    [[nodiscard]] bool animate() const { return m_animate; }
    [[nodiscard]] tovril::AnimationController* controller() const { return m_controller; }

    // The gradient at lap position `t` (0 to 1), rendered at `size`.
    [[nodiscard]] static QImage render(QSize size, double t);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Whether the field moved far enough since it was last drawn to be drawn again.
    [[nodiscard]] bool movedSinceDrawn() const;
    // Draws over `picture` what the widget shows at lap position `t`: the field rendered on a
    // coarse grid and drawn smoothed over the whole area.
    static void drawFrame(QImage& picture, double t);

    bool m_animate;
    tovril::AnimationController* m_controller;
    // The lap position last drawn, and the picture drawn for it.
    std::optional<double> m_drawnAt;
    QImage m_frame;
};

} // namespace corvane
