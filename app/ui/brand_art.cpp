/*
 * Draws two pictures in code, a horizontal logo and a mock settings panel, and hands them out as
 * shared images. Each is painted on the first request and kept in a function-local static, so
 * later calls cost nothing and return the same object. The drawing measures and paints text, so
 * the first call must come after the Qt GUI application exists.
 */
#include "app/ui/brand_art.h"

#include <QFont>
#include <cmath>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace corvane {

namespace {

// The logo is laid out in base units and drawn at twice that size: its height of 28 becomes 56
// pixels.
constexpr double kScale = 2;

QFont interFont(double pixelSize, QFont::Weight weight)
{
    QFont font(QStringLiteral("Inter"));
    // Qt takes whole pixels here, so a fraction would be cut off; 17 * 2 gives exactly 34.
    font.setPixelSize(int(pixelSize));
    font.setWeight(weight);
    return font;
}

// The mark: a rounded square in the accent blue with a bird's head looking right, drawn as a
// beak wedge and an eye, on a 28-unit grid.
void paintMark(QPainter& painter, const QRectF& box)
{
    // The grid is scaled to the box: a side of 48 gives about 1.71 pixels a unit, so the corner
    // radius of 7 units is 12 pixels.
    const double unit = box.height() / 28.0;
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    fill.setColorAt(0, QColor(0x1295F0));
    fill.setColorAt(1, QColor(0x3761BE));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, 7 * unit, 7 * unit);

    QPainterPath head;
    const QPointF o = box.topLeft();
    // Turns grid coordinates into pixels. In the logo the box starts at (0, 4), so the grid's
    // centre (14, 14) lands on (24, 28).
    auto at = [&](double x, double y) { return o + QPointF(x * unit, y * unit); };
    head.moveTo(at(6, 21));
    // The outline runs from the lower left over the crown to the brow, out to the beak's tip at x
    // = 24.5 and back along the throat.
    head.cubicTo(at(6, 11), at(11, 6.5), at(16, 6.5));
    head.cubicTo(at(19, 6.5), at(21, 8), at(22, 10.5));
    head.lineTo(at(24.5, 13));
    head.lineTo(at(20.5, 14));
    head.cubicTo(at(18, 17), at(14, 19), at(6, 21));
    head.closeSubpath();
    painter.setBrush(Qt::white);
    painter.drawPath(head);
    painter.setBrush(QColor(0x1A236C));
    painter.drawEllipse(at(16.2, 10.2), 1.6 * unit, 1.6 * unit);
}

QImage drawLogo()
{
    const double height = 28 * kScale;
    const QFont name = interFont(17 * kScale, QFont::Black);
    const QString text = QStringLiteral("App Corvane");
    const double textWidth = QFontMetricsF(name).horizontalAdvance(text);
    const double markSide = 24 * kScale;
    const double gap = 9 * kScale;
    // Rounded up so that the last glyph is not cut, with 4 pixels to spare on the right: a text
    // width of 200.3 gives 48 + 18 + 200.3 + 4 = 270.3, so 271.
    QImage image(QSize(int(std::ceil(markSide + gap + textWidth + 2 * kScale)), int(height)),
        QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1);
    // A new QImage holds undefined pixels, so it must be cleared before painting.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintMark(painter, QRectF(0, (height - markSide) / 2, markSide, markSide));
    painter.setFont(name);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(markSide + gap, 0, textWidth + 2 * kScale, height), Qt::AlignVCenter | Qt::AlignLeft, text);
    return image;
}

void paintToggle(QPainter& painter, const QRectF& track)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x22C55E));
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // A margin of 4 pixels on each side: a 72 by 40 track gets a knob of 32 that spans x = 36 to
    // 68, the switched-on position.
    const double knob = track.height() - 8;
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(track.right() - 4 - knob, track.top() + 4, knob, knob));
}

QImage drawCursorSetup()
{
    const QSize size(960, 420);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x0B0D12));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    painter.setPen(QColor(0xE5E7EB));
    painter.setFont(interFont(30, QFont::DemiBold));
    painter.drawText(QRectF(48, 36, 864, 44), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("MCP Servers"));
    painter.setPen(QColor(0x9CA3AF));
    painter.setFont(interFont(20, QFont::Normal));
    painter.drawText(QRectF(48, 82, 864, 30), Qt::AlignVCenter | Qt::AlignLeft,
        QStringLiteral("Tools the agent can use in this project"));

    struct Row {
        QString name;
        QString detail;
    };
    const Row rows[] = {
        { QStringLiteral("vellmarch"), QStringLiteral("Server, endpoints and database of the project") },
        { QStringLiteral("dart"), QStringLiteral("Analysis, tests and packages of the Dart code") },
    };
    // The step of 136 is a card of 112 and a gap of 24, so the cards start at 140 and 276 and the
    // second ends at 388. A third would start at 412 and run off the 420-pixel image.
    double top = 140;
    for (const Row& row : rows) {
        const QRectF card(48, top, 864, 112);
        painter.setPen(QPen(QColor(0x262A33), 2));
        painter.setBrush(QColor(0x14171E));
        painter.drawRoundedRect(card, 14, 14);
        // Drops the card's outline pen, which would otherwise draw a border around the dot.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x22C55E));
        painter.drawEllipse(QRectF(card.left() + 32, card.center().y() - 7, 14, 14));
        painter.setPen(QColor(0xF3F4F6));
        painter.setFont(interFont(26, QFont::DemiBold));
        painter.drawText(QRectF(card.left() + 66, card.top() + 18, 600, 40), Qt::AlignVCenter | Qt::AlignLeft, row.name);
        painter.setPen(QColor(0x9CA3AF));
        painter.setFont(interFont(19, QFont::Normal));
        painter.drawText(
            QRectF(card.left() + 66, card.top() + 58, 620, 34), Qt::AlignVCenter | Qt::AlignLeft, row.detail);
        // The switch ends 32 pixels before the card's right edge and spans x = 808 to 880, clear
        // of the detail text, whose box ends at 734.
        paintToggle(painter, QRectF(card.right() - 32 - 72, card.center().y() - 20, 72, 40));
        top += 136;
    }
    return image;
}

} // namespace

const QImage& logoHorizontalImage()
{
    // C++ initialises a local static once, even with several threads calling, and the reference
    // stays valid until the program ends.
    static const QImage image = drawLogo();
    return image;
}

const QImage& cursorSetupImage()
{
    static const QImage image = drawCursorSetup();
    return image;
}

} // namespace corvane
