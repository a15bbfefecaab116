#pragma once

// How scroll areas below the application root show where they are: a vertical area gets a thin
// bar that appears while it scrolls and fades away after a pause, and widens while dragged; a
// horizontal one gets none. The root applies it to every scroll area inside it as it is shown;
// an area that keeps Qt's own bars says so with keepOwnScrollBars.

#include "packages/tovril/src/foundation/animation_controller.h"
#include "packages/tovril/src/foundation/ticker.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QAbstractScrollArea;
class QScrollBar;

namespace tovril {

// Opts `area` out of the kit's scroll behaviour (a terminal that draws its own).
void keepOwnScrollBars(QAbstractScrollArea* area, bool keep = true);

class TovrilScrollBehavior {
public:
    // The look of the thin bar.
    static constexpr double thickness = 3;
    static constexpr double thicknessWhileDragging = 8;
    static constexpr double radius = 1.5;
    static constexpr double minThumbLength = 18;
    static constexpr double mainAxisMargin = 3;
    static constexpr double crossAxisMargin = 0;
    static constexpr Microseconds fadeOutDelay { 1'200'000 };
    static constexpr Microseconds fadeOutDuration { 250'000 };

    // Hides Qt's bars of `area` and, for the vertical axis, lays a thin bar over it. Applying
    // twice changes nothing; an area that keeps its own bars is left alone.
    static void apply(QAbstractScrollArea* area);
};

// The thin vertical bar over a scroll area, driven by the area's (hidden) vertical scroll bar.
class TovrilThinScrollBar final : public QWidget {
    Q_OBJECT
public:
    explicit TovrilThinScrollBar(QAbstractScrollArea* area);
    ~TovrilThinScrollBar() override;

    [[nodiscard]] static TovrilThinScrollBar* of(const QAbstractScrollArea* area);

    // 0 when faded out, 1 while shown.
    [[nodiscard]] double opacity() const { return m_fade->value(); }
    [[nodiscard]] bool isDragging() const { return m_dragging; }
    // The thumb in this widget's coordinates (empty when nothing scrolls).
    [[nodiscard]] QRectF thumbRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void showForScrolling();
    void updateHitArea();
    void scheduleFadeOut();
    [[nodiscard]] QScrollBar* bar() const;

    QPointer<QAbstractScrollArea> m_area;
    AnimationController* m_fade;
    std::unique_ptr<TickerHandle> m_fadeTimer;
    bool m_dragging = false;
    double m_dragOffset = 0;
};

} // namespace tovril
