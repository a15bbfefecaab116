#pragma once

// Values inherited down the widget tree. A scope is attached to a host widget and serves the
// host's logical descendants (not the host itself): `Scope<T>::maybeOf(w)` walks from
// logicalParent(w) upward to the first host carrying a Scope<T>. Reading with `listen` makes
// `w` a dependent that hears when the value changes, and only when it does (by the scope's
// notify predicate, by default inequality).

#include "packages/tovril/src/foundation/logical_parent.h"

#include <QObject>
#include <QString>

#include <concepts>
#include <functional>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>

class QWidget;

namespace tovril {

// The error raised when a required inherited value has no provider above the widget.
class MissingAncestor : public std::logic_error {
public:
    explicit MissingAncestor(const QString& message);
    [[nodiscard]] QString message() const { return QString::fromUtf8(what()); }
};

// Implemented by widgets that re-resolve inherited values themselves. Widgets that do not
// implement it are simply repainted when a value they read changes.
class ScopeDependent {
public:
    virtual ~ScopeDependent() = default;
    // A scope read with listen has a new value, or the widget moved to another place in the
    // tree; read the inherited values again (with listen, to stay subscribed).
    virtual void dependencyChanged() = 0;
};

// Lets a widget that is not a ScopeDependent react to changes of what it read with listen.
// Replaces any handler set before; an empty function restores the default (repaint).
void setDependencyHandler(QWidget* dependent, std::function<void()> handler);

// Tells `widget` and every dependent below it that their inherited values may come from
// elsewhere now (reparenting, a changed logical parent).
void notifyInheritedValuesMoved(QWidget* widget);

// Untyped part of a scope: its host, its change signal and the lookup registry.
class ScopeBase : public QObject {
    Q_OBJECT
public:
    ~ScopeBase() override;
    [[nodiscard]] QWidget* host() const { return m_host; }
    // Whether the value still reaches the widgets below the host: not once the host is being
    // destroyed, when what they inherited from it may belong to parts already gone.
    [[nodiscard]] bool servesDescendants() const { return !m_hostGoing; }

signals:
    void changed();

protected:
    explicit ScopeBase(QWidget* host);

    // Scopes attached to `host`, in the order they were attached.
    [[nodiscard]] static const QList<ScopeBase*>& attachedTo(const QWidget* host);
    // Subscribes `dependent` to this scope's changes (once).
    void addDependent(const QWidget* dependent);
    // Tells `dependent` when its place in the tree changes, without any scope to follow yet.
    static void watchPlacement(const QWidget* dependent);
    // Called once the typed scope is complete: dependents below the host that its value may
    // now reach re-resolve. `sameType` tells whether a scope is of the new scope's type.
    void announce(bool (*sameType)(const ScopeBase*));

private:
    QWidget* m_host;
    bool m_hostGoing = false;
};

namespace Internal {
// The type's name without namespaces, as error texts show it ("TovrilProviderIndex").
[[nodiscard]] QString readableTypeName(const std::type_info& type);

// `object` as one of the kit's hidden link objects, or nullptr. The links have no meta-object of
// their own: comparing it first spares a dynamic_cast for each widget among the children, which
// every lookup walking up the tree would otherwise pay.
template <class Link> [[nodiscard]] Link* asHiddenLink(QObject* object)
{
    return object->metaObject() == &QObject::staticMetaObject ? dynamic_cast<Link*>(object) : nullptr;
}

// The hidden link of type Link among `widget`'s own children, or nullptr.
template <class Link> [[nodiscard]] Link* findHiddenLink(const QObject* widget)
{
    // While a widget's children are deleted, Qt empties their places in children() one by one
    // and still sends events to the widgets below (the leave of a widget under the pointer), so
    // lookups from there meet emptied places.
    for (QObject* child : widget->children()) {
        if (!child)
            continue;
        if (auto* link = asHiddenLink<Link>(child))
            return link;
    }
    return nullptr;
}
} // namespace Internal

template <class T> class Scope : public ScopeBase {
public:
    using NotifyPredicate = std::function<bool(const T& previous, const T& next)>;

    // Notifies when the value changes; for types without equality, on every set.
    [[nodiscard]] static NotifyPredicate notifyWhenChanged()
    {
        if constexpr (std::equality_comparable<T>)
            return [](const T& previous, const T& next) { return !(previous == next); };
        else
            return [](const T&, const T&) { return true; };
    }

    // Attaches a scope to `host` (which owns it). A host carries at most one scope per type.
    Scope(QWidget* host, T value, NotifyPredicate shouldNotify = notifyWhenChanged())
        : ScopeBase(host)
        , m_value(std::move(value))
        , m_shouldNotify(std::move(shouldNotify))
    {
        announce([](const ScopeBase* scope) { return dynamic_cast<const Scope*>(scope) != nullptr; });
    }

    // The current value. A reference stays valid until the next setValue.
    [[nodiscard]] const T& value() const { return m_value; }

    // Stores `value`; dependents are told when the predicate holds for (old, new).
    void setValue(T value)
    {
        T previous = std::exchange(m_value, std::move(value));
        if (m_shouldNotify && m_shouldNotify(previous, m_value))
            emit changed();
    }

    // The scope of this type attached to exactly `host`, if any.
    [[nodiscard]] static Scope* attached(const QWidget* host)
    {
        if (!host)
            return nullptr;
        for (ScopeBase* scope : attachedTo(host)) {
            if (auto* typed = dynamic_cast<Scope*>(scope))
                return typed;
        }
        return nullptr;
    }

    // The nearest scope of this type strictly above `context`, through logical parents.
    [[nodiscard]] static Scope* nearest(const QWidget* context)
    {
        for (const QWidget* w = logicalParent(context); w; w = logicalParent(w)) {
            if (Scope* scope = attached(w); scope && scope->servesDescendants())
                return scope;
        }
        return nullptr;
    }

    // The nearest value, or nullptr. With `listen`, `context` hears of later changes.
    [[nodiscard]] static const T* maybeOf(const QWidget* context, bool listen = true)
    {
        Scope* scope = nearest(context);
        if (listen && context) {
            // A dependent that found nothing still hears when a scope becomes reachable.
            if (scope)
                scope->addDependent(context);
            else
                watchPlacement(context);
        }
        return scope ? &scope->m_value : nullptr;
    }

    // The nearest value; throws MissingAncestor with the provider's text when there is none.
    [[nodiscard]] static const T& of(const QWidget* context, bool listen = true)
    {
        if (const T* value = maybeOf(context, listen))
            return *value;
        throw MissingAncestor(missingText());
    }

    [[nodiscard]] static QString missingText()
    {
        return QStringLiteral("Could not find ") + Internal::readableTypeName(typeid(T))
            + QStringLiteral(" InheritedWidget in the ancestor widget tree.");
    }

private:
    T m_value;
    NotifyPredicate m_shouldNotify;
};

// One object (a navigator, a pointer surface) published to the widgets below its host.
template <class T> struct ObjectLink {
    T* object = nullptr;
    friend bool operator==(const ObjectLink&, const ObjectLink&) = default;
};

template <class T> void publishObject(QWidget* host, T* object)
{
    new Scope<ObjectLink<T>>(host, ObjectLink<T> { object });
}

// The scope publishing a T at `context` itself, else the nearest one above it.
template <class T> [[nodiscard]] Scope<ObjectLink<T>>* publishingScope(const QWidget* context)
{
    if (auto* own = Scope<ObjectLink<T>>::attached(context))
        return own;
    return Scope<ObjectLink<T>>::nearest(context);
}

// The T published at `context` itself, else the nearest one above it; read without listening.
template <class T> [[nodiscard]] T* publishedObject(const QWidget* context)
{
    auto* scope = publishingScope<T>(context);
    return scope ? scope->value().object : nullptr;
}

} // namespace tovril
