/*
 * Paints the logo into a transparent image. drawLogo measures the name first, because its width
 * decides how wide the image must be, then has paintMark draw the mark at the left and writes the
 * name beside it. Lengths in drawLogo are multiplied by kScale and paintMark derives its unit from
 * the box it is given, so mark and text grow together.
 */
#include "tools/brand_art/logo_drawing.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace corvane::brand_art {

namespace {

constexpr double kScale = 2;

// The mark: a rounded square in the accent blue with a bird's head looking right, drawn as a
// beak wedge and an eye, on a 28-unit grid.
void paintMark(QPainter& painter, const QRectF& box)
{
    // For the 48 px box from drawLogo a unit is about 1.71 px, which makes the 7-unit corner
    // radius 12 px.
    const double unit = box.height() / 28.0;
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    fill.setColorAt(0, QColor(0x1295F0));
    fill.setColorAt(1, QColor(0x3761BE));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, 7 * unit, 7 * unit);

    QPainterPath head;
    const QPointF o = box.topLeft();
    auto at = [&](double x, double y) { return o + QPointF(x * unit, y * unit); };
    head.moveTo(at(6, 21));
    head.cubicTo(at(6, 11), at(11, 6.5), at(16, 6.5));
    head.cubicTo(at(19, 6.5), at(21, 8), at(22, 10.5));
    head.lineTo(at(24.5, 13));
    head.lineTo(at(20.5, 14));
    // This curve ends at the starting point, so closing the path adds no visible edge.
    head.cubicTo(at(18, 17), at(14, 19), at(6, 21));
    head.closeSubpath();
    painter.setBrush(Qt::white);
    painter.drawPath(head);
    painter.setBrush(QColor(0x1A236C));
    painter.drawEllipse(at(16.2, 10.2), 1.6 * unit, 1.6 * unit);
}

} // namespace

QImage drawLogo()
{
    const double height = 28 * kScale;
    QFont name(QStringLiteral("Inter"));
    name.setPixelSize(int(17 * kScale));
    name.setWeight(QFont::Black);
    const QString text = QStringLiteral("App Corvane");
    const double textWidth = QFontMetricsF(name).horizontalAdvance(text);
    const double markSide = 24 * kScale;
    const double gap = 9 * kScale;
    // Rounding up keeps a fractional text width from being cut: 48 + 18 + 200.3 + 4 would give 271
    // px.
    QImage image(QSize(int(std::ceil(markSide + gap + textWidth + 2 * kScale)), int(height)),
        QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1);
    // A new QImage holds uninitialised pixels, which would show around the drawing without this.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintMark(painter, QRectF(0, (height - markSide) / 2, markSide, markSide));
    painter.setFont(name);
    // paintMark leaves the painter without a pen, and text is drawn with the pen.
    painter.setPen(Qt::white);
    painter.drawText(
        QRectF(markSide + gap, 0, textWidth + 2 * kScale, height), Qt::AlignVCenter | Qt::AlignLeft, text);
    return image;
}

} // namespace corvane::brand_art
