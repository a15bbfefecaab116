#include "packages/tovril/src/foundation/scope.h"

#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QWidget>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace tovril {
namespace Internal {

// Hosts with their scopes. A scope is a child of its host, so it leaves the table no later
// than the host dies.
QHash<const QWidget*, QList<ScopeBase*>>& scopeRegistry()
{
    static QHash<const QWidget*, QList<ScopeBase*>> registry;
    return registry;
}

// One per dependent widget, as its hidden child: the scopes it listens to and how it wants to
// hear of changes.
class DependencyLink final : public QObject {
public:
    explicit DependencyLink(QWidget* dependent)
        : QObject(dependent)
        , m_dependent(dependent)
    {
        dependent->installEventFilter(this);
    }

    void listenTo(ScopeBase* scope)
    {
        if (m_scopes.contains(scope))
            return;
        m_scopes.insert(scope);
        connect(scope, &ScopeBase::changed, this, &DependencyLink::notify);
        connect(scope, &QObject::destroyed, this, [this, scope] { m_scopes.remove(scope); });
    }

    // A lookup of the dependent found no scope of its type.
    void missedLookup() { m_missed = true; }

    // Whether `added`, a scope just attached above the dependent, may change what it reads:
    // it follows a scope of that type that the new one now hides, or it missed a lookup, or a
    // scope of that type it follows is no longer above it. Scopes of other types read the same
    // values as before, and so does a scope of that type nearer to the dependent.
    [[nodiscard]] bool mayResolveTo(const ScopeBase* added, bool (*sameType)(const ScopeBase*)) const
    {
        if (m_scopes.isEmpty() || m_missed)
            return true;
        for (ScopeBase* scope : m_scopes) {
            if (scope == added || !sameType(scope))
                continue;
            for (const QWidget* w = logicalParent(m_dependent);; w = logicalParent(w)) {
                if (!w || w == added->host())
                    return true;
                if (w == scope->host())
                    break;
            }
        }
        return false;
    }

    // Drops every subscription and asks the dependent to read again.
    void reset()
    {
        for (ScopeBase* scope : std::as_const(m_scopes))
            disconnect(scope, nullptr, this, nullptr);
        m_scopes.clear();
        // Reading again says anew what is still missing.
        m_missed = false;
        notify();
    }

    void notify()
    {
        if (m_handler) {
            // The handler may replace itself; keep it alive for this call.
            const auto handler = m_handler;
            (*handler)();
        } else if (auto* dependent = dynamic_cast<ScopeDependent*>(m_dependent)) {
            dependent->dependencyChanged();
        } else {
            m_dependent->update();
        }
    }

    void setHandler(std::function<void()> handler)
    {
        m_handler = handler ? std::make_shared<std::function<void()>>(std::move(handler)) : nullptr;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_dependent)
            return false;
        if (event->type() == QEvent::ParentChange) {
            notifyInheritedValuesMoved(m_dependent);
        } else if (event->type() == QEvent::Show && placementChanged()) {
            // An ancestor was moved (a scroll area adopting its content, say): only the
            // ancestor hears of its own reparenting, but everything below it is shown again.
            reset();
        }
        return false;
    }

    // Whether a scope this dependent follows is no longer above it, or it follows none yet, or
    // one of its lookups found nothing (the scope may be above it now).
    [[nodiscard]] bool placementChanged() const
    {
        if (m_scopes.isEmpty() || m_missed)
            return true;
        for (ScopeBase* scope : m_scopes) {
            if (!isLogicalAncestor(scope->host(), logicalParent(m_dependent)))
                return true;
        }
        return false;
    }

private:
    QWidget* m_dependent;
    QSet<ScopeBase*> m_scopes;
    bool m_missed = false;
    std::shared_ptr<std::function<void()>> m_handler;
};

DependencyLink* findDependencyLink(const QWidget* widget) { return findHiddenLink<DependencyLink>(widget); }

void collectLinks(const QObject* parent, QList<DependencyLink*>& links)
{
    // Walked by hand rather than with findChildren, which stumbles on the places Qt empties
    // while it deletes children (see findHiddenLink).
    for (QObject* child : parent->children()) {
        if (!child)
            continue;
        if (auto* link = asHiddenLink<DependencyLink>(child))
            links.append(link);
        collectLinks(child, links);
    }
}

// Links anywhere below `root` (not on root itself). The link class has no meta-object of its
// own, so findChildren<DependencyLink*> would match every QObject: filter by dynamic type.
QList<DependencyLink*> linksBelow(const QWidget* root)
{
    QList<DependencyLink*> links;
    for (QObject* child : root->children()) {
        if (child && child->isWidgetType())
            collectLinks(child, links);
    }
    return links;
}

DependencyLink* ensureDependencyLink(QWidget* widget)
{
    if (DependencyLink* link = findDependencyLink(widget))
        return link;
    return new DependencyLink(widget);
}

QString readableTypeName(const std::type_info& type)
{
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled.get() : type.name());
    static const QRegularExpression qualifier(
        QStringLiteral("(\\(anonymous namespace\\)|\\b[A-Za-z_][A-Za-z0-9_]*)::"));
    return name.remove(qualifier);
}

} // namespace Internal

MissingAncestor::MissingAncestor(const QString& message)
    : std::logic_error(message.toStdString())
{
}

void setDependencyHandler(QWidget* dependent, std::function<void()> handler)
{
    if (dependent)
        Internal::ensureDependencyLink(dependent)->setHandler(std::move(handler));
}

void notifyInheritedValuesMoved(QWidget* widget)
{
    if (!widget)
        return;
    // Collect first: a dependent reacting to the news may add or remove widgets below.
    QList<QPointer<Internal::DependencyLink>> links;
    if (Internal::DependencyLink* own = Internal::findDependencyLink(widget))
        links.append(own);
    for (Internal::DependencyLink* link : Internal::linksBelow(widget))
        links.append(link);
    for (const QPointer<Internal::DependencyLink>& link : links) {
        if (link)
            link->reset();
    }
}

ScopeBase::ScopeBase(QWidget* host)
    : QObject(host)
    , m_host(host)
{
    Q_ASSERT(host);
    Internal::scopeRegistry()[host].append(this);
    // A widget says it is going before its children go; they still hear events meanwhile.
    connect(host, &QObject::destroyed, this, [this] { m_hostGoing = true; });
}

void ScopeBase::announce(bool (*sameType)(const ScopeBase*))
{
    // Dependents already below the host that resolved this type past it must look again.
    QList<QPointer<Internal::DependencyLink>> links;
    for (Internal::DependencyLink* link : Internal::linksBelow(m_host)) {
        if (link->mayResolveTo(this, sameType))
            links.append(link);
    }
    for (const QPointer<Internal::DependencyLink>& link : links) {
        if (link)
            link->reset();
    }
}

ScopeBase::~ScopeBase()
{
    auto& registry = Internal::scopeRegistry();
    auto it = registry.find(m_host);
    if (it != registry.end()) {
        it->removeAll(this);
        if (it->isEmpty())
            registry.erase(it);
    }
}

const QList<ScopeBase*>& ScopeBase::attachedTo(const QWidget* host)
{
    static const QList<ScopeBase*> none;
    const auto& registry = Internal::scopeRegistry();
    auto it = registry.constFind(host);
    return it == registry.constEnd() ? none : *it;
}

void ScopeBase::watchPlacement(const QWidget* dependent)
{
    Internal::ensureDependencyLink(const_cast<QWidget*>(dependent))->missedLookup();
}

void ScopeBase::addDependent(const QWidget* dependent)
{
    Internal::ensureDependencyLink(const_cast<QWidget*>(dependent))->listenTo(this);
}

} // namespace tovril
