#include "app/preview/preview_place.h"

#include "app/widgets/themed.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace corvane {

PreviewPaneWidget::PreviewPaneWidget(QWidget* parent)
    : QWidget(parent)
{
}

void PreviewPaneWidget::setStarting(bool starting)
{
    if (m_starting == starting)
        return;
    m_starting = starting;
    startingChanged();
}

PreviewPanePlaceholder::PreviewPanePlaceholder(QWidget* parent)
    : PreviewPaneWidget(parent)
{
    setObjectName(QStringLiteral("shell.previewPane"));
}

void PreviewPanePlaceholder::paintEvent(QPaintEvent*)
{
    const tovril::TovrilColorScheme& scheme = themeAbove(this).colorScheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), scheme.muted.toQColor());

    // The phone's outer frame (416 × 870) scaled into the pane with a margin of 40.
    const QSizeF frame(416, 870);
    // Never enlarges the frame. A pane of 496 × 515 allows 416 / 416 = 1 by width and 435 / 870 =
    // 0.5 by height, so the outline is 208 × 435 with corners of 24.
    const double scale = std::min({ 1.0, (width() - 80) / frame.width(), (height() - 80) / frame.height() });
    // A pane of 80 or less in either direction has no room within the margins and shows only the
    // background.
    if (scale <= 0)
        return;
    const QSizeF size = frame * scale;
    const QRectF box(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    QPainterPath outline;
    outline.addRoundedRect(box, 48 * scale, 48 * scale);
    painter.fillPath(outline, scheme.background.toQColor());
    painter.setPen(QPen(scheme.border.toQColor(), 1));
    painter.drawPath(outline);
}

} // namespace corvane
