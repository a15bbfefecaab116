#pragma once

// The kit's pointer input around a widget: taps of the primary and secondary buttons, taps
// outside, hover from the real mouse, and, where no mouse hovers (touch), hover driven by
// gesture events through the theme's hover strategies. Also the interaction states of a
// control, as a set that tells its listeners only of real changes.

#include "packages/tovril/src/theme/hover_strategies.h"
#include "packages/tovril/src/utils/pointer_router.h"

#include <QObject>
#include <QPointF>
#include <QPointer>

#include <functional>
#include <initializer_list>
#include <optional>
#include <typeinfo>
#include <vector>

class QMouseEvent;
class QWidget;

namespace tovril {

class TovrilTapRegion;

// ---- control states ----------------------------------------------------------------------------

enum class TovrilState { disabled, focused, hovered, pressed };

// A set of states that keeps the order they were added in.
class TovrilStates {
public:
    TovrilStates() = default;
    TovrilStates(std::initializer_list<TovrilState> states);

    [[nodiscard]] bool contains(TovrilState state) const;
    // Whether the set changed.
    bool insert(TovrilState state);
    bool remove(TovrilState state);
    [[nodiscard]] bool isEmpty() const { return m_states.empty(); }
    [[nodiscard]] int size() const { return int(m_states.size()); }
    [[nodiscard]] const std::vector<TovrilState>& values() const { return m_states; }

    // Equal when they hold the same states, whatever the order.
    friend bool operator==(const TovrilStates& a, const TovrilStates& b);

private:
    std::vector<TovrilState> m_states;
};

// The interaction states of a control. A control creates one unless its caller hands one in.
class TovrilStatesController final : public QObject {
    Q_OBJECT
public:
    explicit TovrilStatesController(TovrilStates initial = {}, QObject* parent = nullptr);

    [[nodiscard]] const TovrilStates& value() const { return m_value; }
    [[nodiscard]] bool contains(TovrilState state) const { return m_value.contains(state); }
    // Adds (on) or removes (off) `state`; listeners hear of it only when the set changed.
    void update(TovrilState state, bool on);
    void setValue(TovrilStates value);

signals:
    void changed();

private:
    TovrilStates m_value;
};

// ---- gesture detector --------------------------------------------------------------------------

enum class PointerKind { mouse, touch };

// Where a tap went down or up. `globalPosition` is in the window's coordinates (the frame of the
// root navigator's overlay), corrected for a nested navigator: inside one, it is relative to that
// navigator's overlay, which is where its panels are placed.
struct TovrilTapDetails {
    QPointF globalPosition;
    QPointF localPosition;
    PointerKind kind = PointerKind::mouse;

    [[nodiscard]] TovrilTapDetails copyWith(QPointF global) const { return { global, localPosition, kind }; }
};
using TovrilTapDownDetails = TovrilTapDetails;
using TovrilTapUpDetails = TovrilTapDetails;

// Whether the detector's widget lets presses on to its parents after handling them.
enum class HitTestBehavior { deferToChild, opaque, translucent };

struct TovrilGestureOptions {
    // None: the theme's strategies (the defaults when there is no theme).
    std::optional<TovrilHoverStrategies> hoverStrategies {};
    std::function<void(bool hovered)> onHoverChange {};
    MouseCursor cursor = MouseCursor::deferring;
    std::function<void()> onTap {};
    std::function<void(const TovrilTapDownDetails&)> onTapDown {};
    std::function<void(const TovrilTapUpDetails&)> onTapUp {};
    std::function<void()> onTapCancel {};
    std::function<void(const TovrilTapDownDetails&)> onSecondaryTapDown {};
    std::function<void(const TovrilTapUpDetails&)> onSecondaryTapUp {};
    std::function<void()> onSecondaryTapCancel {};
    // Accepted for long presses, which no component here recognises.
    std::optional<Duration> longPressDuration {};
    HitTestBehavior behavior = HitTestBehavior::deferToChild;
};

// Attached to (and owned by) `target`. Takes part in every tap of both buttons on the target
// (its children keep the presses they accept). A tap is cancelled when the pointer travels more
// than 18 px from where it went down, or when the target is hidden before the release.
class TovrilGestureDetector final : public QObject {
    Q_OBJECT
public:
    // How far a pointer may travel between down and up for the tap to count.
    static constexpr double tapSlop = 18.0;

    explicit TovrilGestureDetector(QWidget* target, TovrilGestureOptions options = {});
    ~TovrilGestureDetector() override;

    [[nodiscard]] QWidget* target() const { return m_target; }
    [[nodiscard]] const TovrilGestureOptions& options() const { return m_options; }
    // Replaces the options (the cursor is shown at once).
    void setOptions(TovrilGestureOptions options);

    [[nodiscard]] bool isHovered() const { return m_hovered; }
    [[nodiscard]] bool isMouseInside() const { return m_mouseInside; }
    [[nodiscard]] TovrilTapRegion* tapRegion() const { return m_tapRegion; }

    // The strategies in effect: the options' or the theme's.
    [[nodiscard]] TovrilHoverStrategies effectiveStrategies() const;
    // Reports hover for a gesture event as the strategies say (nothing while a mouse is inside).
    void setHover(std::optional<TovrilHoverStrategy> strategy);

    // `position` (window coordinates) in the frame of the nearest navigator's overlay.
    [[nodiscard]] static QPointF correctGlobalPosition(const QWidget* context, QPointF position);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Tracking {
        Qt::MouseButton button = Qt::NoButton;
        QPointF downScreen;
    };
    void reportHover(bool hovered);
    [[nodiscard]] bool isTargetGoing() const;
    [[nodiscard]] TovrilTapDetails detailsFor(const QMouseEvent& event) const;
    bool handlePress(QMouseEvent& event);
    bool handleRelease(QMouseEvent& event);
    void cancel();

    QPointer<QWidget> m_target;
    // The target's class as seen while it was whole (see isTargetGoing).
    const std::type_info* m_targetType = nullptr;
    bool m_targetDestroyed = false;
    TovrilGestureOptions m_options;
    TovrilTapRegion* m_tapRegion = nullptr;
    bool m_hovered = false;
    bool m_mouseInside = false;
    std::optional<Tracking> m_tracking;
};

// Published by every navigator on its host: the widget its routes' overlays are placed in (in
// window-sized frames), and whether it is the application's root navigator. Lets the gesture
// detector correct positions inside a nested navigator.
struct NavigatorOverlayLink {
    QWidget* overlay = nullptr;
    bool root = false;
    friend bool operator==(const NavigatorOverlayLink&, const NavigatorOverlayLink&) = default;
};

} // namespace tovril
