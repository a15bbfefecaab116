#pragma once

// The stack of routes of an application: each route is a layer as large as the navigator,
// stacked above the routes pushed before it, with its own overlay on top of its page (so a
// popover opened from a page lies above that page and below the next route). Page routes fade
// in when pushed and out when popped; once a page route covers the navigator, the layers below
// it are hidden. Dialog routes and other kinds derive from TovrilRoute.

#include "packages/tovril/src/foundation/animation_controller.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QGraphicsOpacityEffect;

namespace tovril {

class TovrilNavigator;
class TovrilRoute;

// The layer of one route: its page below, its overlay entries above, and an overflow host (focus
// rings inside it are painted within it).
class TovrilRouteLayer : public QWidget {
    Q_OBJECT
public:
    explicit TovrilRouteLayer(TovrilRoute* route, QWidget* parent = nullptr);

    [[nodiscard]] TovrilRoute* route() const { return m_route; }
    [[nodiscard]] QWidget* page() const { return m_page; }
    // Places the page (owned by the layer) over the whole layer, below every overlay entry.
    void setPage(QWidget* page);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<TovrilRoute> m_route;
    QPointer<QWidget> m_page;
};

// The overlay of a route layer: entries (popover panels, tooltips, menus) are children of the
// layer, kept above its page, positioned in the layer's coordinates. Everything an entry
// inherits (theme, providers) comes from the widget that shows it, its logical parent.
class TovrilOverlay final : public QObject {
    Q_OBJECT
public:
    explicit TovrilOverlay(QWidget* host);

    // The overlay of the route that `context` lies in (through logical parents), or nullptr.
    [[nodiscard]] static TovrilOverlay* maybeOf(const QWidget* context);
    // The overlay of the root navigator's current route above `context`.
    [[nodiscard]] static TovrilOverlay* rootOf(const QWidget* context);

    // The widget entries are placed in; positions are in its coordinates.
    [[nodiscard]] QWidget* host() const { return m_host; }
    // Shows `entry` above the page and above earlier entries; `owner` becomes its logical
    // parent (when given). The host takes ownership.
    void insert(QWidget* entry, QWidget* owner = nullptr);
    [[nodiscard]] std::vector<QWidget*> entries() const;

private:
    QPointer<QWidget> m_host;
};

class TovrilRoute : public QObject {
    Q_OBJECT
public:
    explicit TovrilRoute(QString name = QString(), QObject* parent = nullptr);
    ~TovrilRoute() override;

    [[nodiscard]] const QString& name() const { return m_name; }
    [[nodiscard]] TovrilNavigator* navigator() const { return m_navigator; }
    [[nodiscard]] TovrilRouteLayer* layer() const { return m_layer; }
    [[nodiscard]] TovrilOverlay* overlay() const { return m_overlay; }
    // On the navigator's stack (pushed and not popped).
    [[nodiscard]] bool isActive() const;
    [[nodiscard]] bool isCurrent() const;
    [[nodiscard]] bool isFirst() const;
    // The value the route was popped with, once popped.
    [[nodiscard]] bool isPopped() const { return m_popped; }
    [[nodiscard]] const QVariant& result() const { return m_result; }

    // Whether the route covers everything below it once it has entered (a page does, a dialog
    // does not).
    [[nodiscard]] virtual bool opaque() const { return true; }
    // Asked by maybePop: false keeps the route (a screen busy creating something refuses).
    [[nodiscard]] virtual bool willPop() const { return !m_popGuard || m_popGuard(); }
    void setPopGuard(std::function<bool()> guard) { m_popGuard = std::move(guard); }
    // Escape with nothing else taking it: a route that can be dismissed pops itself and says so.
    virtual bool handleDismiss() { return false; }

    // How long the entry and the exit take.
    [[nodiscard]] Microseconds transitionDuration() const { return m_transitionDuration; }
    void setTransitionDuration(Microseconds duration) { m_transitionDuration = duration; }
    // The entry runs forward, the exit in reverse; 1 when entered.
    [[nodiscard]] AnimationController* animation() const { return m_animation; }

signals:
    // Popped with `result` (emitted at the pop, before the exit transition).
    void finished(const QVariant& result);

protected:
    // Makes the content of the layer (called once, when the route is pushed).
    virtual QWidget* buildPage(QWidget* layer) = 0;
    // Applies the transition at animation value `t` (a fade by default).
    virtual void applyTransition(double t);

private:
    friend class TovrilNavigator;
    void install(TovrilNavigator* navigator, TovrilRouteLayer* layer);
    void markPopped(const QVariant& result);

    QString m_name;
    QPointer<TovrilNavigator> m_navigator;
    QPointer<TovrilRouteLayer> m_layer;
    TovrilOverlay* m_overlay = nullptr;
    AnimationController* m_animation;
    QPointer<QGraphicsOpacityEffect> m_fade;
    Microseconds m_transitionDuration { 300'000 };
    std::function<bool()> m_popGuard;
    // Where the focus was when a later route covered this one.
    QPointer<QWidget> m_savedFocus;
    bool m_popped = false;
    QVariant m_result;
};

// A full page made by a builder, fading in and out.
class TovrilPageRoute : public TovrilRoute {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*()>;
    explicit TovrilPageRoute(Builder builder, QString name = QString(), QObject* parent = nullptr);

protected:
    QWidget* buildPage(QWidget* layer) override;

private:
    Builder m_builder;
};

class TovrilNavigatorObserver {
public:
    virtual ~TovrilNavigatorObserver() = default;
    virtual void didPush(TovrilRoute* route, TovrilRoute* previousRoute)
    {
        Q_UNUSED(route);
        Q_UNUSED(previousRoute);
    }
    virtual void didPop(TovrilRoute* route, TovrilRoute* previousRoute)
    {
        Q_UNUSED(route);
        Q_UNUSED(previousRoute);
    }
};

class TovrilNavigator : public QWidget {
    Q_OBJECT
public:
    using PageBuilder = std::function<QWidget*()>;

    explicit TovrilNavigator(QWidget* parent = nullptr);
    ~TovrilNavigator() override;

    // The nearest navigator above `context` (the outermost one with `root`), or nullptr.
    [[nodiscard]] static TovrilNavigator* maybeOf(const QWidget* context, bool root = false);
    // The same; throws MissingAncestor when there is none.
    [[nodiscard]] static TovrilNavigator& of(const QWidget* context, bool root = false);

    // Marks this navigator as the application's root one (the application root does).
    void setRoot(bool root);
    [[nodiscard]] bool isRoot() const { return m_root; }

    void setObservers(std::vector<TovrilNavigatorObserver*> observers) { m_observers = std::move(observers); }
    void addObserver(TovrilNavigatorObserver* observer) { m_observers.push_back(observer); }
    void removeObserver(TovrilNavigatorObserver* observer);
    // Pages that pushNamed finds by name.
    void setNamedRoutes(std::map<QString, PageBuilder> routes) { m_namedRoutes = std::move(routes); }

    // Pushes `route` (the navigator takes ownership) and returns it.
    TovrilRoute* push(TovrilRoute* route);
    // Pushes a page route of a named page; nullptr when no page has the name.
    TovrilRoute* pushNamed(const QString& name);
    // Pops the current route with `result`; the first route is never popped. Returns whether a
    // route was popped.
    bool pop(const QVariant& result = QVariant());
    // Pops unless the current route refuses (or is the first).
    bool maybePop(const QVariant& result = QVariant());
    [[nodiscard]] bool canPop() const { return m_routes.size() > 1; }
    // Takes `route` off the stack wherever it is, at once and without its exit transition (the
    // current route pops as usual); `result` is what it finishes with. False when it is not on
    // the stack or is the first route.
    bool removeRoute(TovrilRoute* route, const QVariant& result = QVariant());
    // Forgets `widget`, and everything inside it, as the place to give the focus back to when a
    // route pops: it is going away (from inside its own destruction, where a pointer to it still
    // looks alive).
    void forgetFocus(const QWidget* widget);
    // Pops routes until `predicate` holds for the current one.
    void popUntil(const std::function<bool(TovrilRoute*)>& predicate);
    void popUntilFirst();

    [[nodiscard]] const std::vector<TovrilRoute*>& routes() const { return m_routes; }
    [[nodiscard]] TovrilRoute* currentRoute() const { return m_routes.empty() ? nullptr : m_routes.back(); }
    [[nodiscard]] bool isCurrent(const TovrilRoute* route) const { return route && route == currentRoute(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void updateVisibility();
    void publishOverlay();
    void finishExit(TovrilRoute* route);

    std::vector<TovrilRoute*> m_routes;
    std::vector<TovrilNavigatorObserver*> m_observers;
    std::map<QString, PageBuilder> m_namedRoutes;
    bool m_root = false;
};

} // namespace tovril
