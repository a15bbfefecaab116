/*
 * Stores an optional parent link on a widget and climbs the tree through such links, using the Qt
 * parent where no live link exists. setLogicalParent() writes the link, then makes dependents read
 * their inherited values again. logicalParent() takes one step up, and isLogicalAncestor() repeats
 * that step.
 */
#include "packages/tovril/src/foundation/logical_parent.h"

#include "packages/tovril/src/foundation/scope.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace tovril {
namespace Internal {

// Kept as a hidden child so the link dies with its widget and needs no global table.
class LogicalParentLink final : public QObject {
public:
    explicit LogicalParentLink(QWidget* owner)
        : QObject(owner)
    {
    }
    QPointer<QWidget> target;
};

LogicalParentLink* findLink(const QWidget* widget) { return findHiddenLink<LogicalParentLink>(widget); }

} // namespace Internal

void setLogicalParent(QWidget* widget, QWidget* logicalParent)
{
    if (!widget)
        return;
    Internal::LogicalParentLink* link = Internal::findLink(widget);
    if (!link) {
        // Clearing a widget that never had a link changes nothing, so no link object is made for
        // it.
        if (!logicalParent)
            return;
        link = new Internal::LogicalParentLink(widget);
    }
    if (link->target == logicalParent)
        return;
    link->target = logicalParent;
    // Whatever the widget inherited may now come from elsewhere.
    notifyInheritedValuesMoved(widget);
}

QWidget* logicalParent(const QWidget* widget)
{
    if (!widget)
        return nullptr;
    if (Internal::LogicalParentLink* link = Internal::findLink(widget); link && link->target)
        return link->target;
    return widget->parentWidget();
}

bool isLogicalAncestor(const QWidget* ancestor, const QWidget* widget)
{
    // The walk starts at the widget itself, so a widget counts as its own ancestor. It ends only
    // at a match or a null parent, so logical parents must not form a cycle.
    for (const QWidget* w = widget; w; w = logicalParent(w)) {
        if (w == ancestor)
            return true;
    }
    return false;
}

QString describeWidget(const QWidget* widget)
{
    if (!widget)
        return QStringLiteral("null");
    const QString className = QString::fromLatin1(widget->metaObject()->className());
    if (widget->objectName().isEmpty())
        return className;
    return className + QLatin1Char('(') + widget->objectName() + QLatin1Char(')');
}

} // namespace tovril
