#pragma once

// Mouse areas make parts of the screen that live in different layers (a control and the panel
// it opened in the overlay) behave as one hover target. Each area registers with the nearest
// surface, optionally under a group id. On every pointer event that reaches the surface, the
// surface takes the areas under the pointer, widens them to every area of their groups, tells
// each of those "enter" and every other registered area "exit". It remembers nothing between
// events, so the same enter or exit arrives again and again: handlers set a flag, never count.
// While a button is held, events are judged against what was under the press.
//
// The shared cursor: one controller per application root shows its cursor over everything
// below; a widget that shows no cursor of its own (deferring) shows its parent's, so the cursor
// of the deepest area that sets one wins.

#include "packages/tovril/src/utils/pointer_router.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class QWidget;

namespace tovril {

// The enter or exit a surface synthesises for an area, carrying the triggering event's data.
struct TovrilPointerCrossing {
    enum class Kind { enter, exit };
    Kind kind = Kind::enter;
    // The pointer in the area's own coordinates, its window's and the screen's.
    QPointF localPosition;
    QPointF windowPosition;
    QPointF screenPosition;
    Qt::MouseButtons buttons;
    bool down = false;
    quint64 timestamp = 0;
    bool fromTouch = false;
};

class TovrilMouseArea;

// Placed once over the whole application by the root.
class TovrilMouseAreaSurface final : public QObject, private PointerListener {
    Q_OBJECT
public:
    explicit TovrilMouseAreaSurface(QWidget* host);
    ~TovrilMouseAreaSurface() override;

    // The nearest surface above `context` (through logical parents), or nullptr.
    [[nodiscard]] static TovrilMouseAreaSurface* maybeOf(const QWidget* context);

    [[nodiscard]] QWidget* host() const { return m_host; }
    void registerMouseArea(TovrilMouseArea* area);
    void unregisterMouseArea(TovrilMouseArea* area);

    // Registered areas in registration order, and the members of a group.
    [[nodiscard]] const std::vector<TovrilMouseArea*>& registeredAreas() const { return m_areas; }
    [[nodiscard]] std::vector<TovrilMouseArea*> group(const TovrilGroupId& groupId) const;
    [[nodiscard]] int groupCount() const { return int(m_groups.size()); }

private:
    bool pointerEvent(const PointerEventInfo& event) override;

    QPointer<QWidget> m_host;
    std::vector<TovrilMouseArea*> m_areas;
    std::vector<std::pair<TovrilGroupId, std::vector<TovrilMouseArea*>>> m_groups;
    QPointer<QWidget> m_pressTarget;
};

// An area over `target` (which owns it). Registered with the nearest surface while the target
// is shown; each layout (show, move, resize) moves it to the end of the registration order.
class TovrilMouseArea final : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const TovrilPointerCrossing& crossing)>;

    explicit TovrilMouseArea(
        QWidget* target, TovrilGroupId groupId = {}, Handler onEnter = {}, Handler onExit = {});
    ~TovrilMouseArea() override;

    [[nodiscard]] QWidget* target() const { return m_target; }
    [[nodiscard]] const TovrilGroupId& groupId() const { return m_groupId; }
    // A new group takes effect at the next layout.
    void setGroupId(TovrilGroupId groupId);
    void setOnEnter(Handler handler) { m_onEnter = std::move(handler); }
    void setOnExit(Handler handler) { m_onExit = std::move(handler); }
    [[nodiscard]] const Handler& onEnter() const { return m_onEnter; }
    [[nodiscard]] const Handler& onExit() const { return m_onExit; }

    [[nodiscard]] bool isRegistered() const { return m_registered; }
    [[nodiscard]] TovrilMouseAreaSurface* registry() const { return m_registry; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setRegistry(TovrilMouseAreaSurface* registry);
    void unregister();
    void layout();

    QPointer<QWidget> m_target;
    TovrilGroupId m_groupId;
    Handler m_onEnter;
    Handler m_onExit;
    QPointer<TovrilMouseAreaSurface> m_registry;
    bool m_registered = false;
};

// The application's one cursor. Starts deferring (each widget's own cursor shows).
class TovrilMouseCursorController final : public QObject {
    Q_OBJECT
public:
    explicit TovrilMouseCursorController(QObject* parent = nullptr);
    [[nodiscard]] MouseCursor cursor() const { return m_cursor; }
    void setCursor(MouseCursor cursor);

signals:
    void changed();

private:
    MouseCursor m_cursor = MouseCursor::deferring;
};

// Shares one cursor controller with everything below `host` and shows its cursor over `host`.
class TovrilMouseCursorProvider final : public QObject {
    Q_OBJECT
public:
    explicit TovrilMouseCursorProvider(QWidget* host);

    [[nodiscard]] TovrilMouseCursorController* controller() const { return m_controller; }
    // The controller shared above `context`, or nullptr.
    [[nodiscard]] static TovrilMouseCursorController* maybeOf(const QWidget* context);

private:
    QWidget* m_host;
    TovrilMouseCursorController* m_controller;
};

} // namespace tovril
