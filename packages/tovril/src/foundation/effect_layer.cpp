/*
 * Builds one QTransform from the stored state and uses it both to widen the area Qt reserves for
 * the effect and to paint the widget's pixmap. Both uses must go through transformFor(), or moved
 * pixels would be clipped or left behind. setState() is the way in and schedules the repaint that
 * leads to draw().
 */
#include "packages/tovril/src/foundation/effect_layer.h"

#include <QPainter>
#include <QTransform>

namespace tovril {

EffectLayer::EffectLayer(QObject* parent)
    : QGraphicsEffect(parent)
{
}

void EffectLayer::setState(const EffectState& state)
{
    if (m_state == state)
        return;
    m_state = state;
    updateBoundingRect();
    update();
}

QTransform EffectLayer::transformFor(const QRectF& sourceRect) const
{
    const QPointF origin(sourceRect.left() + sourceRect.width() * m_state.scaleOrigin.x(),
        sourceRect.top() + sourceRect.height() * m_state.scaleOrigin.y());
    const QPointF shift(m_state.move.x() + m_state.slide.x() * sourceRect.width(),
        m_state.move.y() + m_state.slide.y() * sourceRect.height());
    // Each call acts on a point before the calls above it: to the origin, scale, rotate, then back
    // with the shift. With left 0, width 200, scaleX 0.5 and a centred origin, x = 0 becomes -100,
    // -50, then 50.
    QTransform transform;
    transform.translate(shift.x() + origin.x(), shift.y() + origin.y());
    transform.rotate(m_state.turns * 360.0);
    transform.scale(m_state.scaleX, m_state.scaleY);
    transform.translate(-origin.x(), -origin.y());
    return transform;
}

QRectF EffectLayer::boundingRectFor(const QRectF& sourceRect) const
{
    return sourceRect.united(transformFor(sourceRect).mapRect(sourceRect));
}

void EffectLayer::draw(QPainter* painter)
{
    if (m_state.isIdentity()) {
        drawSource(painter);
        return;
    }
    if (m_state.opacity <= 0.0 || m_state.scaleX == 0.0 || m_state.scaleY == 0.0)
        return;
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (pixmap.isNull())
        return;
    const QRectF source = sourceBoundingRect(Qt::LogicalCoordinates);
    painter->save();
    painter->setOpacity(painter->opacity() * m_state.opacity);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Combining (true) keeps the transform the painter already has, such as the widget's place in
    // its window.
    painter->setTransform(transformFor(source), true);
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}

} // namespace tovril
