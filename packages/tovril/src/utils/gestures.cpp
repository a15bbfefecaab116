/*
 * Keeps an ordered, duplicate-free set of control states with a change signal, and turns the mouse
 * events of a target widget into tap, secondary tap and hover callbacks. The detector filters the
 * target's events: a press starts tracking one button, and a release of that button completes the
 * tap, while moving too far, hiding, losing the grab or being disabled cancels it. Each of these
 * steps may also change the hover state through the configured strategies. Callbacks may delete
 * the detector or its target, so guards are checked before members are touched again.
 */
#include "packages/tovril/src/utils/gestures.h"

#include "packages/tovril/src/foundation/scope.h"
#include "packages/tovril/src/utils/callback.h"
#include "packages/tovril/src/utils/tap_region.h"
#include "packages/tovril/src/widgets/theme.h"

#include <QLineF>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace tovril {

// ---- control states ----------------------------------------------------------------------------

TovrilStates::TovrilStates(std::initializer_list<TovrilState> states)
{
    for (TovrilState state : states)
        insert(state);
}

bool TovrilStates::contains(TovrilState state) const
{
    return std::find(m_states.begin(), m_states.end(), state) != m_states.end();
}

bool TovrilStates::insert(TovrilState state)
{
    if (contains(state))
        return false;
    m_states.push_back(state);
    return true;
}

bool TovrilStates::remove(TovrilState state)
{
    const auto it = std::find(m_states.begin(), m_states.end(), state);
    if (it == m_states.end())
        return false;
    m_states.erase(it);
    return true;
}

// Order does not matter here. Equal sizes plus containment are enough, because insert refuses
// duplicates.
bool operator==(const TovrilStates& a, const TovrilStates& b)
{
    return a.size() == b.size()
        && std::all_of(a.m_states.begin(), a.m_states.end(), [&](TovrilState s) { return b.contains(s); });
}

TovrilStatesController::TovrilStatesController(TovrilStates initial, QObject* parent)
    : QObject(parent)
    , m_value(std::move(initial))
{
}

void TovrilStatesController::update(TovrilState state, bool on)
{
    // Edits a copy, so m_value stays as it was until setValue has compared the two. Inserting a
    // state that is present, or removing one that is absent, emits nothing.
    TovrilStates next = m_value;
    const bool changed = on ? next.insert(state) : next.remove(state);
    if (changed)
        setValue(std::move(next));
}

void TovrilStatesController::setValue(TovrilStates value)
{
    // Stricter than operator==, which ignores order: sets with the same members but differing
    // values() still count as a change.
    if (value == m_value && value.values() == m_value.values())
        return;
    // Stored before the signal, so a slot that reads the controller sees the new states.
    m_value = std::move(value);
    emit changed();
}

// ---- gesture detector --------------------------------------------------------------------------

TovrilGestureDetector::TovrilGestureDetector(QWidget* target, TovrilGestureOptions options)
    : QObject(target)
    , m_target(target)
    , m_options(std::move(options))
{
    // Presses outside the target arrive through the tap region and take part in hover like any
    // other strategy.
    m_tapRegion = new TovrilTapRegion(
        target, [this](const PointerEventInfo&) { setHover(TovrilHoverStrategy::onTapOutside); });
    target->installEventFilter(this);
    connect(target, &QObject::destroyed, this, [this] { m_targetDestroyed = true; });
    applyCursor(target, m_options.cursor);
}

TovrilGestureDetector::~TovrilGestureDetector() = default;

void TovrilGestureDetector::setOptions(TovrilGestureOptions options)
{
    // Compared before the move below replaces the old options.
    const bool cursorChanged = options.cursor != m_options.cursor;
    m_options = std::move(options);
    if (cursorChanged)
        applyCursor(m_target, m_options.cursor);
}

TovrilHoverStrategies TovrilGestureDetector::effectiveStrategies() const
{
    // Options given to the detector win, then the theme found from the target, then the built-in
    // defaults.
    if (m_options.hoverStrategies)
        return *m_options.hoverStrategies;
    if (const TovrilThemeData* theme = m_target ? TovrilTheme::maybeOf(m_target, false) : nullptr)
        return theme->hoverStrategies();
    return TovrilHoverStrategies::defaults();
}

bool TovrilGestureDetector::isTargetGoing() const
{
    // Qt sends the leave of a widget under the pointer from inside its destructor, after the
    // control's own destructor has run, and to the widgets whose children are being deleted:
    // by then the widget's dynamic type has fallen back to a base class, or the widget has said
    // it is going.
    return m_targetDestroyed || (m_target && m_targetType && typeid(*m_target) != *m_targetType);
}

void TovrilGestureDetector::reportHover(bool hovered)
{
    QPointer<TovrilGestureDetector> self(this);
    // Fetched before the control's callback runs, since that callback may delete the detector or
    // change what the strategies resolve to.
    const TovrilHoverHook hook = effectiveStrategies().onHoverChange;
    // What the control built around the target is gone; the hook belongs to a live owner above
    // (the theme there no longer comes from anything being destroyed) and still hears of it.
    if (m_options.onHoverChange && !isTargetGoing())
        runFromCopy(m_options.onHoverChange, hovered);
    if (self && hook && *hook)
        (*hook)(hovered);
}

void TovrilGestureDetector::setHover(std::optional<TovrilHoverStrategy> strategy)
{
    // A real mouse over the widget decides alone.
    if (m_mouseInside || !strategy)
        return;
    const TovrilHoverStrategies strategies = effectiveStrategies();
    // A strategy listed in both sets toggles: with onTap in both, one tap turns hover on and the
    // next turns it off. Listed in one set it forces that state and reports it even if unchanged;
    // listed in neither it does nothing.
    const bool inHover = strategies.hover.contains(*strategy);
    const bool inUnhover = strategies.unhover.contains(*strategy);
    if (inHover && inUnhover) {
        m_hovered = !m_hovered;
        reportHover(m_hovered);
    } else if (inHover) {
        m_hovered = true;
        reportHover(true);
    } else if (inUnhover) {
        m_hovered = false;
        reportHover(false);
    }
}

// Converts a window position into the coordinates of the nearest navigator overlay, but only when
// that overlay is nested below a root one. With the nested overlay at (40, 30) in its window,
// (100, 100) becomes (60, 70). Without a link, without a root above, or directly in the root, the
// position is returned unchanged.
QPointF TovrilGestureDetector::correctGlobalPosition(const QWidget* context, QPointF position)
{
    using Links = Scope<NavigatorOverlayLink>;
    Links* nearest = Links::nearest(context);
    if (!nearest)
        return position;
    bool rootFound = nearest->value().root;
    // Climbs from host to host until a root link turns up or no link is left.
    for (Links* above = Links::nearest(nearest->host()); above && !rootFound;
         above = Links::nearest(above->host()))
        rootFound = above->value().root;
    const QWidget* overlay = nearest->value().overlay;
    if (!rootFound || nearest->value().root || !overlay)
        return position;
    return position - QPointF(overlay->mapTo(overlay->window(), QPoint(0, 0)));
}

TovrilTapDetails TovrilGestureDetector::detailsFor(const QMouseEvent& event) const
{
    TovrilTapDetails details;
    const QPointF screen = event.globalPosition();
    details.localPosition = m_target->mapFromGlobal(screen);
    details.globalPosition = correctGlobalPosition(m_target, m_target->window()->mapFromGlobal(screen));
    // Mouse events synthesized from another source count as touch, as do those coming from a touch
    // screen device.
    const bool touch = event.source() != Qt::MouseEventNotSynthesized
        || (event.device() && event.device()->type() == QInputDevice::DeviceType::TouchScreen);
    details.kind = touch ? PointerKind::touch : PointerKind::mouse;
    return details;
}

bool TovrilGestureDetector::handlePress(QMouseEvent& event)
{
    const Qt::MouseButton button = event.button();
    // One button is tracked at a time: a second button pressed during a tap is not handled and
    // leaves the first one's tracking alone.
    if ((button != Qt::LeftButton && button != Qt::RightButton) || m_tracking)
        return false;
    m_tracking = Tracking { button, event.globalPosition() };
    // Computed before any callback, as it needs the target, which a callback may delete.
    const TovrilTapDetails details = detailsFor(event);
    QPointer<TovrilGestureDetector> self(this);
    if (button == Qt::LeftButton) {
        setHover(TovrilHoverStrategy::onTapDown);
        if (self && m_options.onTapDown)
            runFromCopy(m_options.onTapDown, details);
    } else if (m_options.onSecondaryTapDown) {
        runFromCopy(m_options.onSecondaryTapDown, details);
    }
    // The press counts as handled even when no callback is set, so the filter consumes it unless
    // the behavior is translucent.
    return true;
}

bool TovrilGestureDetector::handleRelease(QMouseEvent& event)
{
    if (!m_tracking || m_tracking->button != event.button())
        return false;
    const Qt::MouseButton button = m_tracking->button;
    // Cleared before the callbacks. If one of them hides or disables the target, the resulting
    // cancel finds nothing tracked, and a completed tap does not also report a cancel.
    m_tracking.reset();
    const TovrilTapDetails details = detailsFor(event);
    QPointer<TovrilGestureDetector> self(this);
    if (button == Qt::LeftButton) {
        // The order is fixed: hover for tap up, onTapUp, hover for tap, onTap. Every step can
        // delete the detector, hence the repeated checks of self.
        setHover(TovrilHoverStrategy::onTapUp);
        if (self && m_options.onTapUp)
            runFromCopy(m_options.onTapUp, details);
        if (self)
            setHover(TovrilHoverStrategy::onTap);
        if (self && m_options.onTap)
            runFromCopy(m_options.onTap);
    } else if (m_options.onSecondaryTapUp) {
        runFromCopy(m_options.onSecondaryTapUp, details);
    }
    return true;
}

void TovrilGestureDetector::cancel()
{
    // Makes repeated causes harmless: a hide followed by a lost grab reports one cancel.
    if (!m_tracking)
        return;
    const Qt::MouseButton button = m_tracking->button;
    m_tracking.reset();
    QPointer<TovrilGestureDetector> self(this);
    if (button == Qt::LeftButton) {
        setHover(TovrilHoverStrategy::onTapCancel);
        if (self && m_options.onTapCancel)
            runFromCopy(m_options.onTapCancel);
    } else if (m_options.onSecondaryTapCancel) {
        runFromCopy(m_options.onSecondaryTapCancel);
    }
}

bool TovrilGestureDetector::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_target)
        return false;
    if (isTargetGoing()) {
        // Nothing but the pointer leaving matters to a widget being destroyed.
        if (event->type() == QEvent::Leave && m_mouseInside) {
            // The state is reset by hand and a tracked press is dropped without its cancel
            // callback; just the hover end is reported, so that the strategies' hook does not stay
            // hovered.
            m_mouseInside = false;
            m_hovered = false;
            m_tracking.reset();
            reportHover(false);
        }
        return false;
    }
    // Read up front, because the detector may no longer exist once a handler has run its
    // callbacks.
    const bool passOn = m_options.behavior == HitTestBehavior::translucent;
    switch (event->type()) {
    case QEvent::Enter:
        // Recorded on entry rather than in the constructor: a detector created inside the target's
        // constructor would see the type of the class still being built, and isTargetGoing would
        // then take the finished widget for a dying one.
        m_targetType = &typeid(*m_target);
        // Set before reporting. While it is true, setHover ignores the tap strategies, so they
        // matter when no pointer is inside.
        m_mouseInside = true;
        m_hovered = true;
        reportHover(true);
        break;
    case QEvent::Leave:
        // Leaving does not cancel a tracked press; distance does that in the move case.
        m_mouseInside = false;
        m_hovered = false;
        reportHover(false);
        break;
    case QEvent::MouseButtonPress:
    // The second press of a double click arrives as its own event type. Treating it as a press
    // lets two quick clicks give two taps.
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPointer<QObject> target(watched);
        const bool handled = handlePress(*mouse);
        // A callback that deleted the widget: nothing may deliver the event to it any more.
        if (handled && (!passOn || !target)) {
            mouse->accept();
            return true;
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Straight-line distance from the press in screen coordinates. After this cancel the
        // tracking is empty, so the later release is not handled and goes on to the widget.
        if (m_tracking && QLineF(m_tracking->downScreen, mouse->globalPosition()).length() > tapSlop)
            cancel();
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPointer<QObject> target(watched);
        const bool handled = handleRelease(*mouse);
        if (handled && (!passOn || !target)) {
            mouse->accept();
            return true;
        }
        break;
    }
    case QEvent::Hide:
    // A hidden or disabled target, or one that lost the mouse grab, may never see the release, so
    // the tap is ended here.
    case QEvent::UngrabMouse:
        cancel();
        break;
    case QEvent::EnabledChange:
        if (!m_target->isEnabled())
            cancel();
        break;
    default:
        break;
    }
    return false;
}

} // namespace tovril
