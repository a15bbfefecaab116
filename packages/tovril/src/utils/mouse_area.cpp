/*
 * Turns the pointer events inside a host into enter and exit calls for the areas registered with
 * its surface, and carries one cursor value to a host widget. An area follows its target's show,
 * move, resize, hide and parent changes, and registers with the surface above it or withdraws
 * accordingly. The surface holds plain pointers, so an area has to withdraw before it goes or
 * changes surface. Handlers may withdraw or delete areas during a dispatch, which therefore runs
 * over copied lists.
 */
#include "packages/tovril/src/utils/mouse_area.h"

#include "packages/tovril/src/foundation/scope.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>

namespace tovril {
namespace {

template <class T> bool containsItem(const std::vector<T>& items, const T& item)
{
    return std::find(items.begin(), items.end(), item) != items.end();
}

template <class T> void removeItem(std::vector<T>& items, const T& item)
{
    items.erase(std::remove(items.begin(), items.end(), item), items.end());
}

} // namespace

// ---- surface -----------------------------------------------------------------------------------

TovrilMouseAreaSurface::TovrilMouseAreaSurface(QWidget* host)
    : QObject(host)
    , m_host(host)
{
    publishObject(host, this);
    PointerRouter::instance().addListener(this);
}

TovrilMouseAreaSurface::~TovrilMouseAreaSurface()
{
    PointerRouter::instance().removeListener(this);
    // Loops over a copy, because unregisterMouseArea erases from m_areas. Areas that outlive the
    // surface find their guarded pointer to it null and skip their own withdrawal.
    for (TovrilMouseArea* area : std::vector<TovrilMouseArea*>(m_areas))
        unregisterMouseArea(area);
}

TovrilMouseAreaSurface* TovrilMouseAreaSurface::maybeOf(const QWidget* context)
{
    return publishedObject<TovrilMouseAreaSurface>(context);
}

void TovrilMouseAreaSurface::registerMouseArea(TovrilMouseArea* area)
{
    if (!containsItem(m_areas, area))
        m_areas.push_back(area);
    if (!area->groupId().isValid())
        return;
    auto group = std::find_if(
        m_groups.begin(), m_groups.end(), [&](const auto& entry) { return entry.first == area->groupId(); });
    if (group == m_groups.end()) {
        m_groups.emplace_back(area->groupId(), std::vector<TovrilMouseArea*> { area });
    } else if (!containsItem(group->second, area)) {
        group->second.push_back(area);
    }
}

void TovrilMouseAreaSurface::unregisterMouseArea(TovrilMouseArea* area)
{
    removeItem(m_areas, area);
    // Searches every group, so the area is found whatever its id is now. Emptied groups are
    // erased, which keeps groupCount to groups with members.
    for (auto it = m_groups.begin(); it != m_groups.end();) {
        removeItem(it->second, area);
        it = it->second.empty() ? m_groups.erase(it) : it + 1;
    }
}

std::vector<TovrilMouseArea*> TovrilMouseAreaSurface::group(const TovrilGroupId& groupId) const
{
    for (const auto& [id, members] : m_groups) {
        if (id == groupId)
            return members;
    }
    return {};
}

bool TovrilMouseAreaSurface::pointerEvent(const PointerEventInfo& event)
{
    // A held pointer is judged against what was under the press.
    QWidget* pathTarget = event.target;
    // A release counts as held even when no button is left down. Press on A, drag over B, let go:
    // the moves and the release are all judged against A. If A was destroyed meanwhile, the
    // event's own target is used.
    const bool held = event.kind == PointerEventInfo::Kind::release
        || (event.kind == PointerEventInfo::Kind::move && event.buttons != Qt::NoButton);
    if (held && m_pressTarget)
        pathTarget = m_pressTarget;
    // Done before the early return below, so a press is remembered even when no area is
    // registered. Letting go of one button while another is held keeps the target.
    if (event.kind == PointerEventInfo::Kind::press)
        m_pressTarget = event.target;
    else if (event.kind == PointerEventInfo::Kind::release && event.buttons == Qt::NoButton)
        m_pressTarget = nullptr;

    // An event outside the host reaches no area, so none hears an exit from it either.
    if (m_areas.empty() || !m_host || !pathTarget || !isWidgetInside(pathTarget, m_host))
        return false;

    // The areas on the hit path, deepest first, widened to their groups.
    std::vector<TovrilMouseArea*> widened;
    for (const QWidget* w = pathTarget; w; w = w->parentWidget()) {
        for (TovrilMouseArea* area : m_areas) {
            if (area->target() != w)
                continue;
            // With a control and its panel in one group, a pointer over the panel alone puts both
            // in the list, so the control hears enter too.
            const std::vector<TovrilMouseArea*> members
                = area->groupId().isValid() ? group(area->groupId()) : std::vector<TovrilMouseArea*> { area };
            for (TovrilMouseArea* member : members) {
                if (!containsItem(widened, member))
                    widened.push_back(member);
            }
        }
        if (w == m_host)
            break;
    }

    auto crossing = [&](TovrilMouseArea* area, TovrilPointerCrossing::Kind kind) {
        TovrilPointerCrossing c;
        c.kind = kind;
        c.windowPosition = event.windowPosition;
        c.screenPosition = event.screenPosition;
        c.localPosition = area->target() ? area->target()->mapFromGlobal(event.screenPosition) : QPointF();
        c.buttons = event.buttons;
        c.down = event.buttons != Qt::NoButton;
        c.timestamp = event.timestamp;
        c.fromTouch = event.fromTouch;
        return c;
    };

    // Handlers may remove areas (a closing panel); each is checked before its turn.
    std::vector<QPointer<TovrilMouseArea>> exits;
    for (TovrilMouseArea* area : m_areas) {
        if (!containsItem(widened, area))
            exits.emplace_back(area);
    }
    std::vector<QPointer<TovrilMouseArea>> enters(widened.begin(), widened.end());
    for (const auto& area : exits) {
        // The guarded pointer catches a deleted area; the list check catches one that lives on but
        // withdrew, for example because its target was hidden. The exits all run before the first
        // enter.
        if (area && area->onExit() && containsItem(m_areas, area.data()))
            area->onExit()(crossing(area, TovrilPointerCrossing::Kind::exit));
    }
    for (const auto& area : enters) {
        if (area && area->onEnter() && containsItem(m_areas, area.data()))
            area->onEnter()(crossing(area, TovrilPointerCrossing::Kind::enter));
    }
    return false;
}

// ---- area --------------------------------------------------------------------------------------

TovrilMouseArea::TovrilMouseArea(QWidget* target, TovrilGroupId groupId, Handler onEnter, Handler onExit)
    : QObject(target)
    , m_target(target)
    , m_groupId(std::move(groupId))
    , m_onEnter(std::move(onEnter))
    , m_onExit(std::move(onExit))
{
    target->installEventFilter(this);
    if (target->isVisible())
        layout();
}

TovrilMouseArea::~TovrilMouseArea() { unregister(); }

void TovrilMouseArea::unregister()
{
    if (m_registered && m_registry)
        m_registry->unregisterMouseArea(this);
    m_registered = false;
}

void TovrilMouseArea::setGroupId(TovrilGroupId groupId)
{
    if (groupId == m_groupId)
        return;
    // Withdraws from the old group first. A visible target joins the new one at once; a hidden one
    // waits until it is shown.
    unregister();
    m_groupId = std::move(groupId);
    if (m_target && m_target->isVisible())
        layout();
}

void TovrilMouseArea::setRegistry(TovrilMouseAreaSurface* registry)
{
    if (registry == m_registry)
        return;
    // Must come before the swap: unregister speaks to m_registry, and the old surface would
    // otherwise keep a pointer to this area.
    unregister();
    m_registry = registry;
}

void TovrilMouseArea::layout()
{
    setRegistry(TovrilMouseAreaSurface::maybeOf(m_target));
    if (!m_registry)
        return;
    // Removing and adding again puts the area last: with a, b, c registered, a move of b gives a,
    // c, b.
    unregister();
    m_registry->registerMouseArea(this);
    m_registered = true;
}

bool TovrilMouseArea::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_target)
        return false;
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
        // Moves and resizes can arrive while the target is hidden, and a hidden target must stay
        // unregistered.
        if (m_target->isVisible())
            layout();
        break;
    case QEvent::Hide:
        unregister();
        break;
    case QEvent::ParentChange:
        // The new parent may sit below another surface, so the old one is dropped even when the
        // target is hidden.
        setRegistry(nullptr);
        if (m_target->isVisible())
            layout();
        break;
    default:
        break;
    }
    return false;
}

// ---- cursor ------------------------------------------------------------------------------------

TovrilMouseCursorController::TovrilMouseCursorController(QObject* parent)
    : QObject(parent)
{
}

void TovrilMouseCursorController::setCursor(MouseCursor cursor)
{
    if (cursor == m_cursor)
        return;
    m_cursor = cursor;
    emit changed();
}

TovrilMouseCursorProvider::TovrilMouseCursorProvider(QWidget* host)
    : QObject(host)
    , m_host(host)
    , m_controller(new TovrilMouseCursorController(this))
{
    publishObject(host, m_controller);
    // Applied once by hand, since the signal connected below reports only later changes.
    applyCursor(host, m_controller->cursor());
    connect(m_controller, &TovrilMouseCursorController::changed, this,
        [this] { applyCursor(m_host, m_controller->cursor()); });
}

TovrilMouseCursorController* TovrilMouseCursorProvider::maybeOf(const QWidget* context)
{
    return publishedObject<TovrilMouseCursorController>(context);
}

} // namespace tovril
