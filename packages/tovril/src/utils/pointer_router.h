#pragma once

// One look at every pointer event of the application before any widget handles it. Tap regions
// and mouse-area surfaces need to know where a press or a move lands (the deepest widget under
// the pointer and everything above it) before the widgets there react, and they need it once
// per event, although Qt hands a mouse event to the application's filters again for every
// parent it propagates to.

#include "packages/tovril/src/theme/components/record_kinds.h"

#include <QEvent>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QVariant>

#include <vector>

class QWidget;

namespace tovril {

// Names the group that tap regions and mouse areas belong to; members of one group act as one
// target. Any value compared by equality (a text such as "tooltip", or groupIdFor(owner)); an
// invalid value means no group.
using TovrilGroupId = QVariant;

// A group id unique to `owner` (a popover, a menu).
[[nodiscard]] TovrilGroupId groupIdFor(const void* owner);

// The cursor shape Qt shows for a kit cursor; `deferring` has none (the widget shows its
// parent's cursor).
[[nodiscard]] Qt::CursorShape toQtCursor(MouseCursor cursor);
// Shows `cursor` over `widget`; `deferring` unsets it so the parent's cursor shows through.
void applyCursor(QWidget* widget, MouseCursor cursor);

// A pointer event as the router reports it.
struct PointerEventInfo {
    enum class Kind { press, move, release, scroll };
    Kind kind = Kind::move;
    // The deepest widget under the pointer (for a pressed pointer, where Qt delivers it).
    QWidget* target = nullptr;
    // The position in `target`'s window and on the screen.
    QPointF windowPosition;
    QPointF screenPosition;
    // The button that changed (press, release) and the buttons held after the event.
    Qt::MouseButton button = Qt::NoButton;
    Qt::MouseButtons buttons;
    quint64 timestamp = 0;
    bool fromTouch = false;
};

class PointerListener {
public:
    virtual ~PointerListener() = default;
    // Returns true to swallow the event (no widget sees it).
    virtual bool pointerEvent(const PointerEventInfo& event) = 0;
};

// Installed on the application the first time a listener arrives.
class PointerRouter final : public QObject {
    Q_OBJECT
public:
    [[nodiscard]] static PointerRouter& instance();

    // Listeners hear events in the order they were added. A listener may be removed (or
    // destroyed after removing itself) while an event is being dispatched.
    void addListener(PointerListener* listener);
    void removeListener(PointerListener* listener);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PointerRouter();
    bool dispatch(const PointerEventInfo& info);

    std::vector<PointerListener*> m_listeners;
    // The last event dispatched, to recognise its copies travelling up to the parents.
    QEvent::Type m_lastType = QEvent::None;
    quint64 m_lastTimestamp = 0;
    QPointF m_lastScreenPosition;
    Qt::MouseButtons m_lastButtons;
    QPointer<QWidget> m_lastTarget;
    bool m_lastSwallowed = false;
};

// Whether `ancestor` is `widget` or one of its Qt parents.
[[nodiscard]] bool isWidgetInside(const QWidget* widget, const QWidget* ancestor);

} // namespace tovril
