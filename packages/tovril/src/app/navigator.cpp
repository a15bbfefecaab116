/*
 * Shows a stack of routes, fades them in and out and moves the keyboard focus between them. push
 * gives a route its layer, overlay and page, puts it on m_routes and starts its animation forward;
 * pop takes it off m_routes at once, reports the result and runs the animation in reverse. From
 * there the animation drives the rest: its values go to applyTransition, and its status changes
 * lead to updateVisibility after an entry and to finishExit after an exit. A popped route
 * therefore lives on outside m_routes until its exit ends.
 */
#include "packages/tovril/src/app/navigator.h"

#include "packages/tovril/src/foundation/logical_parent.h"
#include "packages/tovril/src/foundation/scope.h"
#include "packages/tovril/src/utils/gestures.h"
#include "packages/tovril/src/utils/pointer_router.h"
#include "packages/tovril/src/widgets/overflow_layer.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>

#include <algorithm>

namespace tovril {
namespace {

// Marks the children of a layer that came in through insert, so that entries can tell them from
// the page, which is a child of the same layer.
const char* const kOverlayEntryProperty = "tovrilOverlayEntry";

} // namespace

// ---- layer and overlay -------------------------------------------------------------------------

TovrilRouteLayer::TovrilRouteLayer(TovrilRoute* route, QWidget* parent)
    : QWidget(parent)
    , m_route(route)
{
    setObjectName(QStringLiteral("tovril-route-layer"));
    setOverflowHost(this);
}

void TovrilRouteLayer::setPage(QWidget* page)
{
    // Without this check, setting the same page again would delete it and then use it.
    if (page == m_page)
        return;
    delete m_page.data();
    m_page = page;
    if (!page)
        return;
    page->setParent(this);
    page->setGeometry(rect());
    // Entries may already be in the layer when the page changes, so the new page goes beneath
    // them.
    page->lower();
    page->show();
}

void TovrilRouteLayer::resizeEvent(QResizeEvent*)
{
    if (m_page)
        m_page->setGeometry(rect());
}

TovrilOverlay::TovrilOverlay(QWidget* host)
    : QObject(host)
    , m_host(host)
{
    publishObject(host, this);
}

TovrilOverlay* TovrilOverlay::maybeOf(const QWidget* context)
{
    return publishedObject<TovrilOverlay>(context);
}

TovrilOverlay* TovrilOverlay::rootOf(const QWidget* context)
{
    // A root navigator without a route has no overlay to offer yet; the nearest overlay around the
    // context is used then.
    TovrilNavigator* root = TovrilNavigator::maybeOf(context, true);
    if (!root || !root->currentRoute())
        return maybeOf(context);
    return root->currentRoute()->overlay();
}

void TovrilOverlay::insert(QWidget* entry, QWidget* owner)
{
    if (!m_host || !entry)
        return;
    entry->setParent(m_host);
    entry->setProperty(kOverlayEntryProperty, true);
    if (owner)
        setLogicalParent(entry, owner);
    setAboveOverflowLayer(entry);
    // setParent hides a widget, so the entry has to be shown again after it; raise also brings an
    // entry that was already in this layer back to the top.
    entry->show();
    entry->raise();
}

std::vector<QWidget*> TovrilOverlay::entries() const
{
    std::vector<QWidget*> result;
    if (!m_host)
        return result;
    // Raising a widget moves it to the end of its parent's child list, so the result runs from the
    // bottom entry to the top one.
    for (QObject* child : m_host->children()) {
        if (child->isWidgetType() && child->property(kOverlayEntryProperty).toBool())
            result.push_back(static_cast<QWidget*>(child));
    }
    return result;
}

// ---- routes ------------------------------------------------------------------------------------

TovrilRoute::TovrilRoute(QString name, QObject* parent)
    : QObject(parent)
    , m_name(std::move(name))
    , m_animation(new AnimationController(this))
{
    connect(m_animation, &AnimationController::valueChanged, this, [this](double t) { applyTransition(t); });
}

// The layer is a child of the navigator, not of the route, so it is deleted by hand. If the
// navigator destroyed it first, the QPointer is null and the delete does nothing.
TovrilRoute::~TovrilRoute() { delete m_layer.data(); }

bool TovrilRoute::isActive() const
{
    // Goes by the stack and not by m_popped: false before the push and again from the moment of
    // the pop, even while the exit still plays.
    return m_navigator
        && std::find(m_navigator->routes().begin(), m_navigator->routes().end(), this)
        != m_navigator->routes().end();
}

bool TovrilRoute::isCurrent() const { return m_navigator && m_navigator->isCurrent(this); }

bool TovrilRoute::isFirst() const
{
    return m_navigator && !m_navigator->routes().empty() && m_navigator->routes().front() == this;
}

// The navigator, layer and overlay are set before buildPage runs, so an override can already use
// them. The duration is copied to the controller here, so a call to setTransitionDuration belongs
// before the push.
void TovrilRoute::install(TovrilNavigator* navigator, TovrilRouteLayer* layer)
{
    m_navigator = navigator;
    m_layer = layer;
    m_overlay = new TovrilOverlay(layer);
    m_animation->setDuration(m_transitionDuration);
    layer->setPage(buildPage(layer));
}

void TovrilRoute::markPopped(const QVariant& result)
{
    // State first, signal second: a slot connected to finished can already read isPopped and
    // result from the route.
    m_popped = true;
    m_result = result;
    emit finished(result);
}

void TovrilRoute::applyTransition(double t)
{
    if (!m_layer)
        return;
    // The layer is drawn through an effect only while it fades.
    if (t >= 1.0) {
        // setGraphicsEffect(nullptr) deletes the effect, which clears m_fade, so the exit makes a
        // new one when the value drops below 1. An effect that someone else put on the layer is
        // left in place.
        if (m_fade && m_layer->graphicsEffect() == m_fade)
            m_layer->setGraphicsEffect(nullptr);
        return;
    }
    if (!m_fade) {
        m_fade = new QGraphicsOpacityEffect;
        m_layer->setGraphicsEffect(m_fade);
    }
    m_fade->setOpacity(std::clamp(t, 0.0, 1.0));
}

TovrilPageRoute::TovrilPageRoute(Builder builder, QString name, QObject* parent)
    : TovrilRoute(std::move(name), parent)
    , m_builder(std::move(builder))
{
}

QWidget* TovrilPageRoute::buildPage(QWidget*) { return m_builder ? m_builder() : new QWidget; }

// ---- navigator ---------------------------------------------------------------------------------

TovrilNavigator::TovrilNavigator(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("tovril-navigator"));
    publishObject(this, this);
    new Scope<NavigatorOverlayLink>(this, NavigatorOverlayLink { this, false });
}

TovrilNavigator::~TovrilNavigator()
{
    // Layers go with their routes; routes are children of the navigator.
    m_routes.clear();
}

TovrilNavigator* TovrilNavigator::maybeOf(const QWidget* context, bool root)
{
    using Links = Scope<ObjectLink<TovrilNavigator>>;
    Links* scope = publishingScope<TovrilNavigator>(context);
    if (!root)
        return scope ? scope->value().object : nullptr;
    TovrilNavigator* outermost = nullptr;
    // Walks outwards from navigator to navigator and stops at the first one marked as root. With A
    // around B around C and B marked, a search from inside C gives B; with none marked it gives A.
    for (; scope; scope = Links::nearest(scope->host())) {
        outermost = scope->value().object;
        if (outermost->isRoot())
            break;
    }
    return outermost;
}

TovrilNavigator& TovrilNavigator::of(const QWidget* context, bool root)
{
    if (TovrilNavigator* navigator = maybeOf(context, root))
        return *navigator;
    throw MissingAncestor(QStringLiteral("Navigator operation requested with a context that does not include "
                                         "a Navigator. The context used was: ")
        + describeWidget(context));
}

void TovrilNavigator::setRoot(bool root)
{
    m_root = root;
    Scope<NavigatorOverlayLink>::attached(this)->setValue(NavigatorOverlayLink { this, root });
}

void TovrilNavigator::removeObserver(TovrilNavigatorObserver* observer)
{
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

TovrilRoute* TovrilNavigator::push(TovrilRoute* route)
{
    if (!route)
        return nullptr;
    route->setParent(this);
    auto* layer = new TovrilRouteLayer(route, this);
    layer->setGeometry(rect());
    // The page is built while the route is not yet on m_routes, so currentRoute still names the
    // old top here, and is read as the previous route just below.
    route->install(this, layer);
    TovrilRoute* previous = currentRoute();
    m_routes.push_back(route);
    layer->show();
    layer->raise();

    // Focus moves into the new route; the covered route gets it back when this one pops.
    QWidget* focus = QApplication::focusWidget();
    // Focus outside the previous layer is not remembered, since popping this route should not pull
    // the focus to a place the covered route did not hold.
    if (focus && previous && previous->layer() && isWidgetInside(focus, previous->layer()))
        previous->m_savedFocus = focus;
    // The layer itself holds it until something inside asks, so Escape reaches the navigator.
    if ((!focus || isAncestorOf(focus)) && !isWidgetInside(focus, layer) && isVisible())
        layer->setFocus(Qt::OtherFocusReason);

    // Becomes null if a handler or an observer destroys the route during the calls below, so the
    // caller gets nullptr and not a dangling pointer.
    QPointer<TovrilRoute> guard(route);
    // A dismissed status counts as the end of an exit only once the route is popped; on a route
    // still on the stack it is ignored.
    connect(route->animation(), &AnimationController::statusChanged, route,
        [this, route](AnimationStatus status) {
            if (status == AnimationStatus::completed)
                updateVisibility();
            else if (status == AnimationStatus::dismissed && route->isPopped())
                finishExit(route);
        });
    // The first route has nothing beneath it to fade over, so it appears at once, as does a route
    // with no duration.
    if (m_routes.size() == 1 || route->transitionDuration() <= Microseconds(0))
        route->animation()->setValue(1.0);
    else
        route->animation()->forward(0.0);
    updateVisibility();

    // Walks a copy, so an observer may add or remove observers from inside the call without
    // upsetting the loop.
    for (TovrilNavigatorObserver* observer : std::vector<TovrilNavigatorObserver*>(m_observers))
        observer->didPush(route, previous);
    return guard;
}

TovrilRoute* TovrilNavigator::pushNamed(const QString& name)
{
    const auto it = m_namedRoutes.find(name);
    if (it == m_namedRoutes.end())
        return nullptr;
    return push(new TovrilPageRoute(it->second, name));
}

bool TovrilNavigator::pop(const QVariant& result)
{
    if (m_routes.size() <= 1)
        return false;
    TovrilRoute* route = m_routes.back();
    m_routes.pop_back();
    TovrilRoute* current = currentRoute();
    // The route is already off the stack, so this shows what lies beneath it and leaves its own
    // layer visible for the exit. It comes before the focus change because a hidden widget cannot
    // take the focus at once.
    updateVisibility();
    if (current) {
        if (current->m_savedFocus) {
            current->m_savedFocus->setFocus(Qt::OtherFocusReason);
        } else if (QWidget* focus = QApplication::focusWidget();
                   focus && route->layer() && current->layer() && isWidgetInside(focus, route->layer())) {
            // Nowhere to go back to: the route below holds the focus, so keys do not reach the
            // route while it plays its exit.
            current->layer()->setFocus(Qt::OtherFocusReason);
        }
    }
    // Clicks go through the fading layer to the route below.
    if (route->layer())
        route->layer()->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Must come before the animation reverses: the status handler from push finishes the exit only
    // if isPopped is true.
    route->markPopped(result);
    for (TovrilNavigatorObserver* observer : std::vector<TovrilNavigatorObserver*>(m_observers))
        observer->didPop(route, current);
    // An animation already at its start has no way left to run back, so the exit is finished here
    // without waiting for a status change.
    if (route->transitionDuration() <= Microseconds(0) || route->animation()->isDismissed())
        finishExit(route);
    else
        route->animation()->reverse();
    return true;
}

bool TovrilNavigator::maybePop(const QVariant& result)
{
    TovrilRoute* route = currentRoute();
    // This is where the route's consent is asked; pop, popUntil and removeRoute do not call
    // willPop.
    if (!route || !canPop() || !route->willPop())
        return false;
    return pop(result);
}

bool TovrilNavigator::removeRoute(TovrilRoute* route, const QVariant& result)
{
    const auto it = std::find(m_routes.begin(), m_routes.end(), route);
    if (it == m_routes.end() || it == m_routes.begin())
        return false;
    if (route == currentRoute())
        return pop(result);
    // Taken before the erase, which invalidates the iterator. A route below exists because the
    // first route was refused above.
    TovrilRoute* below = *std::prev(it);
    m_routes.erase(it);
    updateVisibility();
    if (route->layer())
        route->layer()->setAttribute(Qt::WA_TransparentForMouseEvents);
    route->markPopped(result);
    for (TovrilNavigatorObserver* observer : std::vector<TovrilNavigatorObserver*>(m_observers))
        observer->didPop(route, below);
    finishExit(route);
    return true;
}

void TovrilNavigator::forgetFocus(const QWidget* widget)
{
    for (TovrilRoute* route : m_routes) {
        if (route->m_savedFocus && isWidgetInside(route->m_savedFocus, widget))
            route->m_savedFocus = nullptr;
    }
}

void TovrilNavigator::popUntil(const std::function<bool(TovrilRoute*)>& predicate)
{
    // The predicate is tested before each pop. With A, B, C on the stack and a predicate that
    // holds for A, C and then B are popped; if it holds for no route, the loop still stops at the
    // first one.
    while (canPop() && !predicate(currentRoute()))
        pop();
}

void TovrilNavigator::popUntilFirst()
{
    popUntil([this](TovrilRoute* route) { return route == m_routes.front(); });
}

void TovrilNavigator::finishExit(TovrilRoute* route)
{
    route->animation()->stop();
    // This can run inside a signal of the route's own animation, so deleting the route directly
    // would destroy the sender in mid-call. The layer is hidden now because the deletion waits for
    // the event loop.
    route->deleteLater();
    if (route->layer())
        route->layer()->hide();
}

void TovrilNavigator::updateVisibility()
{
    // Everything below the topmost route that covers the navigator and has entered is hidden.
    bool covered = false;
    // Goes from the top down, so the top layer is shown in any case. With two entered pages and a
    // dialog above them, the dialog and the upper page are visible and the lower page is hidden.
    // While a page is still fading in it covers nothing, so the page beneath shows through.
    for (auto it = m_routes.rbegin(); it != m_routes.rend(); ++it) {
        TovrilRoute* route = *it;
        if (TovrilRouteLayer* layer = route->layer())
            layer->setVisible(!covered);
        if (route->opaque() && route->animation()->isCompleted())
            covered = true;
    }
}

void TovrilNavigator::resizeEvent(QResizeEvent*)
{
    // Goes through the children and not m_routes, so the layer of a route that is playing its exit
    // is resized too.
    for (QObject* child : children()) {
        if (auto* layer = qobject_cast<TovrilRouteLayer*>(child))
            layer->setGeometry(rect());
    }
}

void TovrilNavigator::keyPressEvent(QKeyEvent* event)
{
    // If the route does not handle it, the base class ignores the key and it travels on to the
    // parent widgets, where an outer navigator can take it.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && currentRoute()
        && currentRoute()->handleDismiss()) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tovril
