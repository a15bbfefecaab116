#include "packages/tovril/src/widgets/slot.h"

#include "packages/tovril/src/widgets/text.h"

#include <QEvent>

#include <algorithm>
#include <cmath>

namespace tovril {
namespace {

// The size a layout would give the widget: its hint within its own minimum and maximum (a
// widget of fixed size without a hint of its own is as large as it is fixed).
QSize preferredSize(const QWidget* widget)
{
    QSize hint = widget->sizeHint();
    if (!hint.isValid())
        hint = hint.expandedTo(QSize(0, 0));
    return hint.expandedTo(widget->minimumSize()).boundedTo(widget->maximumSize());
}

QSize smallestSize(const QWidget* widget)
{
    QSize hint = widget->minimumSizeHint();
    if (!hint.isValid())
        hint = hint.expandedTo(QSize(0, 0));
    if (widget->minimumWidth() > 0)
        hint.setWidth(widget->minimumWidth());
    if (widget->minimumHeight() > 0)
        hint.setHeight(widget->minimumHeight());
    return hint.boundedTo(widget->maximumSize());
}

} // namespace

// Declared beside TextDirection; defined here, with the widgets, so that the values build
// without the widget headers.
TextDirection directionOf(const QWidget* widget)
{
    return widget->layoutDirection() == Qt::RightToLeft ? TextDirection::rtl : TextDirection::ltr;
}

QMargins roundedMargins(const Insets& insets, TextDirection direction)
{
    const QMarginsF m = insets.toQMarginsF(direction);
    return QMargins(int(std::lround(m.left())), int(std::lround(m.top())), int(std::lround(m.right())),
        int(std::lround(m.bottom())));
}

void followHeightForWidth(QWidget* widget)
{
    // Layouts ask a widget without a layout of its own for a height for its width only when its
    // size policy says it has one; the virtual alone is not consulted.
    QSizePolicy policy = widget->sizePolicy();
    const bool wanted = widget->hasHeightForWidth();
    if (policy.hasHeightForWidth() != wanted) {
        policy.setHeightForWidth(wanted);
        widget->setSizePolicy(policy);
    }
}

ScopedSlot::ScopedSlot(QWidget* child, QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setChild(child);
}

void ScopedSlot::setChild(QWidget* child)
{
    if (child == m_child)
        return;
    if (m_child) {
        m_child->removeEventFilter(this);
        m_child->deleteLater();
    }
    m_child = child;
    if (child) {
        child->setParent(this);
        child->installEventFilter(this);
        child->show();
    }
    followHeightForWidth(this);
    updateGeometry();
    place();
}

void ScopedSlot::setPadding(const Insets& padding)
{
    if (padding == m_padding)
        return;
    m_padding = padding;
    updateGeometry();
    place();
}

void ScopedSlot::setAlignment(std::optional<Alignment> alignment)
{
    m_alignment = alignment;
    place();
}

void ScopedSlot::setTextStyle(const TextStyle& style)
{
    if (auto* scope = Scope<DefaultTextStyle>::attached(this))
        scope->setValue(DefaultTextStyle { style });
    else
        new Scope<DefaultTextStyle>(this, DefaultTextStyle { style });
}

void ScopedSlot::setIconTheme(const IconThemeData& icons)
{
    if (auto* scope = Scope<IconThemeData>::attached(this))
        scope->setValue(icons);
    else
        new Scope<IconThemeData>(this, icons);
}

QMargins ScopedSlot::margins() const { return roundedMargins(m_padding, directionOf(this)); }

QRect ScopedSlot::childRect() const
{
    const QRect inner = rect() - margins();
    if (!m_child || !m_alignment)
        return inner;
    QSize size = preferredSize(m_child).boundedTo(inner.size());
    if (m_child->hasHeightForWidth())
        size.setHeight(std::min(inner.height(), m_child->heightForWidth(size.width())));
    const Alignment physical = m_alignment->resolve(directionOf(this));
    const int x = inner.left() + int(std::lround((inner.width() - size.width()) * (physical.x + 1) / 2));
    const int y = inner.top() + int(std::lround((inner.height() - size.height()) * (physical.y + 1) / 2));
    return QRect(QPoint(x, y), size);
}

void ScopedSlot::place()
{
    if (m_child)
        m_child->setGeometry(childRect());
}

QSize ScopedSlot::sizeHint() const
{
    const QSize content = m_child && !m_child->isHidden() ? preferredSize(m_child) : QSize(0, 0);
    return content.grownBy(margins());
}

QSize ScopedSlot::minimumSizeHint() const
{
    const QSize content = m_child && !m_child->isHidden() ? smallestSize(m_child) : QSize(0, 0);
    return content.grownBy(margins());
}

bool ScopedSlot::hasHeightForWidth() const { return m_child && m_child->hasHeightForWidth(); }

int ScopedSlot::heightForWidth(int width) const
{
    if (!hasHeightForWidth())
        return QWidget::heightForWidth(width);
    const QMargins m = margins();
    return m_child->heightForWidth(std::max(0, width - m.left() - m.right())) + m.top() + m.bottom();
}

void ScopedSlot::resizeEvent(QResizeEvent*) { place(); }

bool ScopedSlot::event(QEvent* event)
{
    if (event->type() == QEvent::LayoutDirectionChange)
        place();
    // A child that changes its size hint (a new text) moves within the slot and asks the slot's
    // own parent for room.
    if (event->type() == QEvent::LayoutRequest) {
        followHeightForWidth(this);
        updateGeometry();
        place();
    }
    return QWidget::event(event);
}

bool ScopedSlot::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_child
        && (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent))
        updateGeometry();
    return false;
}

} // namespace tovril
