#include "packages/tovril/src/utils/pointer_router.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>

namespace tovril {

TovrilGroupId groupIdFor(const void* owner) { return QVariant::fromValue(const_cast<void*>(owner)); }

Qt::CursorShape toQtCursor(MouseCursor cursor)
{
    switch (cursor) {
    case MouseCursor::click:
        return Qt::PointingHandCursor;
    case MouseCursor::forbidden:
        return Qt::ForbiddenCursor;
    case MouseCursor::text:
        return Qt::IBeamCursor;
    case MouseCursor::basic:
    case MouseCursor::deferring:
        break;
    }
    return Qt::ArrowCursor;
}

void applyCursor(QWidget* widget, MouseCursor cursor)
{
    if (!widget)
        return;
    if (cursor == MouseCursor::deferring)
        widget->unsetCursor();
    else
        widget->setCursor(toQtCursor(cursor));
}

bool isWidgetInside(const QWidget* widget, const QWidget* ancestor)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (w == ancestor)
            return true;
    }
    return false;
}

PointerRouter& PointerRouter::instance()
{
    static PointerRouter* router = new PointerRouter;
    return *router;
}

PointerRouter::PointerRouter()
    : QObject(QCoreApplication::instance())
{
    QCoreApplication::instance()->installEventFilter(this);
}

void PointerRouter::addListener(PointerListener* listener)
{
    if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void PointerRouter::removeListener(PointerListener* listener)
{
    // Dispatch runs over a copy and checks membership, so removing during it is safe.
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

bool PointerRouter::dispatch(const PointerEventInfo& info)
{
    const std::vector<PointerListener*> snapshot = m_listeners;
    bool swallow = false;
    for (PointerListener* listener : snapshot) {
        if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
            continue;
        swallow = listener->pointerEvent(info) || swallow;
    }
    return swallow;
}

bool PointerRouter::eventFilter(QObject* watched, QEvent* event)
{
    PointerEventInfo info;
    QPointF local;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        info.kind = PointerEventInfo::Kind::press;
        break;
    case QEvent::MouseMove:
        info.kind = PointerEventInfo::Kind::move;
        break;
    case QEvent::MouseButtonRelease:
        info.kind = PointerEventInfo::Kind::release;
        break;
    case QEvent::Wheel:
        info.kind = PointerEventInfo::Kind::scroll;
        break;
    default:
        return false;
    }
    // Qt hands a widget's event to the application's filters; the window's own copy comes
    // first and is followed by the widget's, so only widget receivers count.
    if (!watched->isWidgetType())
        return false;
    auto* receiver = static_cast<QWidget*>(watched);
    const auto* pointer = static_cast<const QSinglePointEvent*>(event);
    local = pointer->position();
    info.screenPosition = pointer->globalPosition();
    info.buttons = pointer->buttons();
    info.timestamp = pointer->timestamp();
    if (event->type() != QEvent::Wheel) {
        const auto* mouse = static_cast<const QMouseEvent*>(event);
        info.button = mouse->button();
        info.fromTouch = mouse->source() != Qt::MouseEventNotSynthesized;
    }

    // A copy of the last event on its way up to the parents: already dispatched.
    if (event->type() == m_lastType && info.timestamp == m_lastTimestamp
        && info.screenPosition == m_lastScreenPosition && info.buttons == m_lastButtons && m_lastTarget
        && isWidgetInside(m_lastTarget, receiver)) {
        return m_lastSwallowed;
    }

    // The receiver may be a parent of the widget under the pointer (an event sent to a
    // container); the deepest visible widget there is what the pointer is over.
    QWidget* target = receiver;
    if (info.kind != PointerEventInfo::Kind::release
        && !(info.buttons && info.kind == PointerEventInfo::Kind::move)) {
        if (QWidget* child = receiver->childAt(local.toPoint()))
            target = child;
    }
    info.target = target;
    info.windowPosition = target->window()->mapFromGlobal(info.screenPosition);

    m_lastType = event->type();
    m_lastTimestamp = info.timestamp;
    m_lastScreenPosition = info.screenPosition;
    m_lastButtons = info.buttons;
    m_lastTarget = target;
    m_lastSwallowed = dispatch(info);
    return m_lastSwallowed;
}

} // namespace tovril
