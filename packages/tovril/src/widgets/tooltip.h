#pragma once

// A small inverted panel above a child, with an arrow pointing at it, shown while the child is
// hovered. The tooltip does not watch the pointer itself: it gives its child a theme whose hover
// strategies carry its hover hook, so every kit gesture detector inside the child reports hover
// to it. When the theme sets a wait duration, the tooltip opens only after the pointer rested
// that long (at once when another tooltip is already open); a show duration closes it after that
// long. One tooltip is open at a time.

#include "packages/tovril/src/foundation/animation_controller.h"
#include "packages/tovril/src/foundation/scope.h"
#include "packages/tovril/src/foundation/ticker.h"
#include "packages/tovril/src/theme/data.h"
#include "packages/tovril/src/widgets/popover.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace tovril {

class TovrilTheme;

enum class TooltipArrowDirection { up, right, down, left };

// The centre of the arrow's square for a tooltip box of `box` (in the box's own coordinates):
// on the edge named by `direction`, moved against the portal's shift so that it keeps pointing
// at the child, but never closer to a corner than its radius plus half the square's diagonal.
[[nodiscard]] QPointF tooltipArrowCentre(TooltipArrowDirection direction, const QRectF& box, double size,
    double cornerRadius, const QPointF& shift);

class TovrilTooltip : public QWidget, public ScopeDependent {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*(QWidget* context)>;

    TovrilTooltip(Builder builder, QWidget* child, QWidget* parent = nullptr);
    ~TovrilTooltip() override;

    [[nodiscard]] TovrilPopoverController* controller() const { return m_controller; }
    [[nodiscard]] AnimationController* animationController() const { return m_animation; }
    [[nodiscard]] TovrilPortal* portal() const { return m_portal; }
    // The tooltip's box while it is shown.
    [[nodiscard]] QWidget* content() const;
    [[nodiscard]] bool isHovered() const { return m_hovered; }
    // The hover hook given to the child's theme.
    [[nodiscard]] const TovrilHoverHook& hoverHook() const { return m_hook; }

    // A hover report: opens the tooltip (after the wait, when there is one), or closes it after
    // the closing run. A report that repeats the current value changes nothing.
    void onHoverChange(bool hovered);

    // The open tooltip, if any.
    [[nodiscard]] static TovrilTooltip* openTooltip();

    void dependencyChanged() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    void syncEffectiveTheme();
    void handleHoverChange(bool hovered);
    void openNow();
    void closeNow();
    void onAnimationStatusChanged(AnimationStatus status);
    QWidget* buildContent(QWidget* context);

    Builder m_builder;
    TovrilPopoverController* m_controller;
    AnimationController* m_animation;
    TovrilPortal* m_portal;
    QWidget* m_childHost;
    TovrilTheme* m_childTheme = nullptr;
    TovrilHoverHook m_hook;
    TovrilHoverHook m_outerHook;
    bool m_hovered = false;
    bool m_hidePending = false;
    std::unique_ptr<TickerHandle> m_waitTimer;
    std::unique_ptr<TickerHandle> m_showTimer;
};

} // namespace tovril
