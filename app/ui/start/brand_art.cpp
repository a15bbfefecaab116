/*
 * Provides two start-page pictures as images that live until the program ends. The logo wraps
 * pixel data built into the program; the set-up picture is painted by drawCursorSetup() on a fixed
 * 960 by 420 canvas and laid out in that canvas's own pixels. Callers get a reference to the one
 * shared image.
 */
#include "app/ui/start/brand_art.h"

#include "app/ui/start/brand_art_pixels.h"

#include <QFont>
#include <QPainter>

namespace corvane {

namespace {

QFont interFont(double pixelSize, QFont::Weight weight)
{
    QFont font(QStringLiteral("Inter"));
    // Sized in pixels, not points, so the text keeps its proportion to the picture whatever the
    // screen's resolution.
    font.setPixelSize(int(pixelSize));
    font.setWeight(weight);
    return font;
}

void paintToggle(QPainter& painter, const QRectF& track)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x22C55E));
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // The knob sits at the right end, 4 px from the edges: in the 72 by 40 track used below it is
    // 32 px across.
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
    painter.drawText(
        QRectF(48, 36, 864, 44), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("MCP Servers"));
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
    // Cards of 112 px placed 136 apart leave a 24 px gap: the two span 140 to 252 and 276 to 388,
    // inside the 420 px height. A third row would need a taller picture.
    double top = 140;
    for (const Row& row : rows) {
        const QRectF card(48, top, 864, 112);
        painter.setPen(QPen(QColor(0x262A33), 2));
        painter.setBrush(QColor(0x14171E));
        painter.drawRoundedRect(card, 14, 14);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x22C55E));
        painter.drawEllipse(QRectF(card.left() + 32, card.center().y() - 7, 14, 14));
        painter.setPen(QColor(0xF3F4F6));
        painter.setFont(interFont(26, QFont::DemiBold));
        painter.drawText(
            QRectF(card.left() + 66, card.top() + 18, 600, 40), Qt::AlignVCenter | Qt::AlignLeft, row.name);
        painter.setPen(QColor(0x9CA3AF));
        painter.setFont(interFont(19, QFont::Normal));
        painter.drawText(
            QRectF(card.left() + 66, card.top() + 58, 620, 34), Qt::AlignVCenter | Qt::AlignLeft, row.detail);
        paintToggle(painter, QRectF(card.right() - 32 - 72, card.center().y() - 20, 72, 40));
        top += 136;
    }
    return image;
}

} // namespace

// The QImage neither copies nor frees the pixels, so the array must stay valid as long as the
// image does. The width times 4 is the row length in bytes: one 32-bit word per pixel, without
// padding.
const QImage& logoHorizontalImage()
{
    // The build drew it: the pixels are used where they lie, without a copy.
    static const QImage image(reinterpret_cast<const uchar*>(brand_art::kLogoPixels), brand_art::kLogoWidth,
        brand_art::kLogoHeight, brand_art::kLogoWidth * 4, QImage::Format_ARGB32_Premultiplied);
    return image;
}

const QImage& cursorSetupImage()
{
    // The first call must come after the GUI application exists, because painting text needs its
    // fonts.
    static const QImage image = drawCursorSetup();
    return image;
}

} // namespace corvane
