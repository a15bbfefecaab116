/*
 * One application-wide event filter turns mouse presses and moves into inside or outside calls for
 * watched widgets. watchTaps and watchHover each create a Watch, which signs itself on with the
 * Router and off again when destroyed. For a new event the Router picks the visible watches of the
 * matching kind, finds which of them hold the widget under the pointer, extends that result to
 * their groups and then calls the handlers. The event itself still goes on to its widget.
 */
#include "packages/tovril/src/widgets/overlay_input.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace tovril {
namespace {

bool inside(const QWidget* widget, const QWidget* ancestor)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (w == ancestor)
            return true;
    }
    return false;
}

class Watch : public QObject {
public:
    enum class Kind { taps, hover };
    Watch(QWidget* target, Kind kind, OverlayGroupId group);
    ~Watch() override;

    // A hidden target counts neither as a hit nor as a receiver, so its hover handler gets no
    // false call while it is hidden.
    [[nodiscard]] bool takesPart() const { return m_target && m_target->isVisible(); }
    [[nodiscard]] bool sameGroup(const Watch& other) const
    {
        return &other == this || (m_group.isValid() && other.m_kind == m_kind && other.m_group == m_group);
    }

    QPointer<QWidget> m_target;
    Kind m_kind;
    OverlayGroupId m_group;
    std::function<void()> m_onOutside;
    std::function<void()> m_onInside;
    std::function<void(bool)> m_onHover;
};

// Sees every press and move of the application once, before the widget under the pointer.
class Router : public QObject {
public:
    static Router& instance()
    {
        // Never deleted, so a Watch destroyed late in shutdown can still call remove.
        static auto* router = new Router;
        return *router;
    }
    void add(Watch* watch)
    {
        if (m_watches.empty())
            qApp->installEventFilter(this);
        m_watches.push_back(watch);
    }
    void remove(Watch* watch) { std::erase(m_watches, watch); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove)
            return false;
        // Application filters also see events sent to objects that are not widgets, such as
        // windows. Returning before the event is recorded keeps such a delivery from making the
        // widget's own look like a repeat.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget)
            return false;
        // Qt hands a mouse event to the application's filters again for every parent it
        // propagates to: judge only its first delivery, at the deepest widget.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (type == m_lastType && mouse->timestamp() == m_lastTimestamp
            && mouse->globalPosition() == m_lastPosition)
            return false;
        m_lastType = type;
        m_lastTimestamp = mouse->timestamp();
        m_lastPosition = mouse->globalPosition();
        dispatch(widget, type == QEvent::MouseButtonPress ? Watch::Kind::taps : Watch::Kind::hover);
        return false;
    }

private:
    void dispatch(QWidget* target, Watch::Kind kind)
    {
        std::vector<QPointer<Watch>> hits;
        std::vector<QPointer<Watch>> all;
        for (Watch* w : m_watches) {
            if (w->m_kind == kind && w->takesPart()) {
                all.emplace_back(w);
                if (inside(target, w->m_target))
                    hits.emplace_back(w);
            }
        }
        // Collected first: a handler may close a panel and so remove watches.
        std::vector<std::pair<QPointer<Watch>, bool>> calls;
        // Take a menu and its sub-menu under one id, and a separate popover. A press in the
        // sub-menu hits only the sub-menu; the menu matches through the group and gets onInside,
        // while the popover gets onOutside.
        for (const QPointer<Watch>& w : all) {
            const bool inGroup = std::any_of(hits.begin(), hits.end(),
                [&](const QPointer<Watch>& hit) { return hit && w->sameGroup(*hit); });
            calls.emplace_back(w, inGroup);
        }
        // The verdicts are fixed by now: a watch deleted by an earlier handler is skipped, but one
        // whose target was merely hidden is still called.
        for (auto& [w, inGroup] : calls) {
            if (!w)
                continue;
            if (kind == Watch::Kind::hover) {
                if (w->m_onHover)
                    w->m_onHover(inGroup);
            } else if (inGroup) {
                if (w->m_onInside)
                    w->m_onInside();
            } else if (w->m_onOutside) {
                w->m_onOutside();
            }
        }
    }

    std::vector<Watch*> m_watches;
    QEvent::Type m_lastType = QEvent::None;
    quint64 m_lastTimestamp = 0;
    QPointF m_lastPosition;
};

Watch::Watch(QWidget* target, Kind kind, OverlayGroupId group)
    : QObject(target)
    , m_target(target)
    , m_kind(kind)
    , m_group(std::move(group))
{
    Router::instance().add(this);
}

Watch::~Watch() { Router::instance().remove(this); }

} // namespace

// Deleting the returned object ends the watch early, since its destructor takes it off the router.
QObject* watchTaps(
    QWidget* target, OverlayGroupId group, std::function<void()> onOutside, std::function<void()> onInside)
{
    auto* watch = new Watch(target, Watch::Kind::taps, std::move(group));
    watch->m_onOutside = std::move(onOutside);
    watch->m_onInside = std::move(onInside);
    return watch;
}

QObject* watchHover(QWidget* target, OverlayGroupId group, std::function<void(bool)> onHover)
{
    auto* watch = new Watch(target, Watch::Kind::hover, std::move(group));
    watch->m_onHover = std::move(onHover);
    return watch;
}

} // namespace tovril
