/*
 * Keeps a sibling widget glued to its owner through an event filter and paints the owner's outer
 * shadows on it. A placement or stacking event of the owner, like a new reach, ends in follow(),
 * which derives everything afresh from the owner. setShadows() turns the shadows' extent into that
 * reach before asking for a repaint.
 */
#include "packages/tovril/src/widgets/shadow_underlay.h"

#include "packages/tovril/src/widgets/overflow_layer.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

namespace tovril {

OwnerUnderlay::OwnerUnderlay(QWidget* owner, int reach)
    : QWidget(owner->parentWidget())
    , m_owner(owner)
    , m_reach(reach)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    owner->installEventFilter(this);
    follow();
}

void OwnerUnderlay::setReach(int reach)
{
    m_reach = reach;
    follow();
}

void OwnerUnderlay::follow()
{
    if (!m_owner)
        return;
    // stackUnder() works only between siblings, so a reparented owner is joined first; setParent()
    // hides the underlay, and setVisible() below shows it again.
    if (parentWidget() != m_owner->parentWidget())
        setParent(m_owner->parentWidget());
    setGeometry(m_owner->geometry().adjusted(-m_reach, -m_reach, m_reach, m_reach));
    stackUnder(m_owner);
    setVisible(m_owner->parentWidget() && !m_owner->isHidden());
}

bool OwnerUnderlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_owner && (changesPlacement(event) || event->type() == QEvent::ZOrderChange))
        follow();
    return false;
}

ShadowUnderlay::ShadowUnderlay(QWidget* owner)
    : OwnerUnderlay(owner, 0)
{
}

void ShadowUnderlay::setShadows(const TovrilShadowDecoration& decoration, const QRectF& box)
{
    // Owners may hand the same shadows on every paint; repainting then would paint them again.
    if (decoration == m_decoration && box == m_box)
        return;
    m_decoration = decoration;
    m_box = box;
    // Rounds up and adds a pixel: an extent of 6.2 gives a reach of 8.
    setReach(int(std::ceil(shadowExtent(decoration.shadowList()))) + 1);
    update();
}

void ShadowUnderlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    paintOuterShadows(
        painter, m_box.translated(reach(), reach()), m_decoration.decoration, m_decoration.shadowList());
}

} // namespace tovril
