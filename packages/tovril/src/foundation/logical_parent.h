#pragma once

class QWidget;
class QString;

namespace tovril {

// Overlay content, dialog pages and toasts are painted far from where they belong: a popover
// panel is a child of the window's overlay layer, not of its trigger. Their logical parent is
// the widget that owns them, and everything inherited (theme, providers, placement) is looked up
// through it rather than through the Qt parent.

// Sets (or, with nullptr, clears) the logical parent of `widget`. The link is weak: when the
// logical parent is destroyed, lookups fall back to the Qt parent.
void setLogicalParent(QWidget* widget, QWidget* logicalParent);

// The logical parent when one is set, else the Qt parent widget.
[[nodiscard]] QWidget* logicalParent(const QWidget* widget);

// Whether `ancestor` is `widget` or one of its logical ancestors.
[[nodiscard]] bool isLogicalAncestor(const QWidget* ancestor, const QWidget* widget);

// "ClassName" or "ClassName(objectName)" of a widget, for error texts; "null" for none.
[[nodiscard]] QString describeWidget(const QWidget* widget);

} // namespace tovril
