/*
 * Draws a themed box around one child widget, with a ring and shadows that can reach outside the
 * widget's own rectangle. The theme's decoration, the decorator's own, the focus flag and the text
 * direction are merged by resolve into m_resolved, which layout, size hints and painting read. The
 * box is painted here, the ring through an overflow layer and paintOverflow, and the shadows by a
 * separate underlay. A change to any of those inputs has to end in resolve, which brings layout,
 * ring and shadows up to date.
 */
#include "packages/tovril/src/widgets/decorator.h"

#include "packages/tovril/src/widgets/slot.h"
#include "packages/tovril/src/widgets/theme.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

namespace tovril {

TovrilDecorator::TovrilDecorator(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    resolve();
}

TovrilDecorator::~TovrilDecorator()
{
    // The layer was given a pointer to this decorator, which must not stay there after its end.
    if (m_layer)
        m_layer->remove(this);
    delete m_shadows.data();
}

void TovrilDecorator::setChild(QWidget* child)
{
    if (child == m_child)
        return;
    // The decorator owns its child. The old one is deleted later, not at once, so it can be
    // replaced from within one of its own handlers.
    if (m_child)
        m_child->deleteLater();
    m_child = child;
    if (child) {
        child->setParent(this);
        // Setting a parent hides a widget, so the new child has to be shown again.
        child->show();
    }
    followHeightForWidth(this);
    layoutChild();
    updateGeometry();
}

void TovrilDecorator::setDecoration(std::optional<TovrilDecoration> decoration)
{
    if (decoration == m_decoration)
        return;
    m_decoration = std::move(decoration);
    resolve();
}

void TovrilDecorator::setFocused(bool focused)
{
    if (focused == m_focused)
        return;
    m_focused = focused;
    resolve();
}

void TovrilDecorator::dependencyChanged() { resolve(); }

void TovrilDecorator::resolve()
{
    const TovrilThemeData* theme = TovrilTheme::maybeOf(this);
    const TovrilDecoration base = theme ? theme->decoration() : TovrilDecoration {};
    const TextDirection direction = directionOf(this);
    ResolvedDecorator next = resolveDecorator(base, m_decoration, m_focused, direction);
    // Compared before m_resolved is overwritten. A change of colour alone then repaints without a
    // new layout.
    const bool geometryChanged = !(next.contentPadding == m_resolved.contentPadding)
        || !(next.ringPadding == m_resolved.ringPadding);
    m_resolved = std::move(next);
    if (geometryChanged) {
        layoutChild();
        updateGeometry();
    }
    update();
    syncOverflow();
    syncShadows();
}

QMargins TovrilDecorator::outerMargins() const
{
    // The two paddings are rounded one by one, as boxRect rounds the ring's alone, so box and
    // child agree on whole pixels. With 2 for the ring and 8 for the content, the box is inset by
    // 2 and the child by 10.
    const TextDirection direction = directionOf(this);
    return roundedMargins(m_resolved.ringPadding, direction)
        + roundedMargins(m_resolved.contentPadding, direction);
}

QRectF TovrilDecorator::boxRect() const
{
    const TextDirection direction = directionOf(this);
    return QRectF(rect()) - roundedMargins(m_resolved.ringPadding, direction).toMarginsF();
}

void TovrilDecorator::layoutChild()
{
    if (m_child)
        m_child->setGeometry(rect() - outerMargins());
}

QSize TovrilDecorator::sizeHint() const
{
    const QMargins m = outerMargins();
    // A plain widget without a layout reports -1 as its size, which is raised to 0 so that it does
    // not eat into the margins.
    const QSize content = m_child ? m_child->sizeHint().expandedTo(QSize(0, 0)) : QSize(0, 0);
    return content.grownBy(m);
}

QSize TovrilDecorator::minimumSizeHint() const
{
    const QMargins m = outerMargins();
    const QSize content = m_child ? m_child->minimumSizeHint().expandedTo(QSize(0, 0)) : QSize(0, 0);
    return content.grownBy(m);
}

bool TovrilDecorator::hasHeightForWidth() const { return m_child && m_child->hasHeightForWidth(); }

int TovrilDecorator::heightForWidth(int width) const
{
    const QMargins m = outerMargins();
    if (!hasHeightForWidth())
        return QWidget::heightForWidth(width);
    // With margins of 10 on each side and a width of 200, the child is asked for its height at
    // 180, and 20 is added to the answer.
    return m_child->heightForWidth(width - m.left() - m.right()) + m.top() + m.bottom();
}

void TovrilDecorator::resizeEvent(QResizeEvent*)
{
    layoutChild();
    syncShadows();
}

bool TovrilDecorator::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::ParentChange:
        // Another host may paint the ring now.
        if (m_layer)
            m_layer->remove(this);
        // Cleared so that syncOverflow looks up the layer again from the new place.
        m_layer = nullptr;
        syncOverflow();
        syncShadows();
        break;
    case QEvent::Show:
    case QEvent::Hide:
        syncOverflow();
        break;
    case QEvent::LayoutDirectionChange:
        resolve();
        break;
    case QEvent::LayoutRequest:
        // The content's size changed (a text got its style): the decorator's own size follows.
        followHeightForWidth(this);
        updateGeometry();
        layoutChild();
        break;
    default:
        break;
    }
    return handled;
}

void TovrilDecorator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The shadows are the underlay's; the box is painted here.
    m_resolved.box.decoration.paint(painter, boxRect());
}

QRectF TovrilDecorator::overflowRect() const
{
    // A reach of 3 around a box of 100 by 40 gives a rectangle of 106 by 46.
    const double reach = m_resolved.ringReach();
    return boxRect().adjusted(-reach, -reach, reach, reach);
}

void TovrilDecorator::paintOverflow(QPainter& painter) const
{
    if (!m_resolved.ringVisible())
        return;
    const QRectF box = boxRect();
    painter.save();
    // The ring is given a size and no position, so the origin is moved to the box's corner first.
    painter.translate(box.topLeft());
    m_resolved.ring->paint(painter, box.size());
    painter.restore();
}

void TovrilDecorator::syncShadows()
{
    if (m_resolved.box.isComplex() && parentWidget()) {
        if (!m_shadows)
            m_shadows = new ShadowUnderlay(this);
        m_shadows->setShadows(m_resolved.box, boxRect());
    } else {
        delete m_shadows.data();
    }
}

void TovrilDecorator::syncOverflow()
{
    // Only a visible ring needs the layer; most decorators have none most of the time.
    if (m_resolved.ringVisible() && isVisible()) {
        // Looked up when first needed and kept after a removal, so showing the ring again costs no
        // new search. If none is found, the ring is not registered for painting.
        if (!m_layer)
            m_layer = OverflowLayer::forWidget(this);
        if (m_layer)
            m_layer->add(this, this);
    } else if (m_layer) {
        m_layer->remove(this);
    }
}

} // namespace tovril
