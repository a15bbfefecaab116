#include "packages/tovril/src/widgets/shadow_underlay.h"

#include "packages/tovril/src/widgets/overflow_layer.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

namespace tovril {

ShadowUnderlay::ShadowUnderlay(QWidget* owner)
    : QWidget(owner->parentWidget())
    , m_owner(owner)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    owner->installEventFilter(this);
    follow();
}

void ShadowUnderlay::setShadows(const TovrilShadowDecoration& decoration, const QRectF& box)
{
    m_decoration = decoration;
    m_box = box;
    m_reach = int(std::ceil(shadowExtent(decoration.shadowList()))) + 1;
    follow();
    update();
}

void ShadowUnderlay::follow()
{
    if (!m_owner)
        return;
    if (parentWidget() != m_owner->parentWidget())
        setParent(m_owner->parentWidget());
    setGeometry(m_owner->geometry().adjusted(-m_reach, -m_reach, m_reach, m_reach));
    stackUnder(m_owner);
    setVisible(m_owner->parentWidget() && !m_owner->isHidden());
}

void ShadowUnderlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    paintOuterShadows(
        painter, m_box.translated(m_reach, m_reach), m_decoration.decoration, m_decoration.shadowList());
}

bool ShadowUnderlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_owner && (changesPlacement(event) || event->type() == QEvent::ZOrderChange))
        follow();
    return false;
}

} // namespace tovril
