/*
 * Shows a single icon-font glyph as a fixed-size square widget. Size and colour are resolved
 * afresh at each use: the icon's own value first, then the nearest IconThemeData scope, then the
 * fallback constant. Painting goes through paintIconGlyph(), which needs no widget and can draw on
 * another painter too.
 */
#include "packages/tovril/src/widgets/icon.h"

#include "packages/tovril/src/foundation/fonts.h"

#include <QPainter>

#include <cmath>

namespace tovril {

TovrilIcon::TovrilIcon(
    char32_t codePoint, std::optional<double> size, std::optional<Color> color, QWidget* parent)
    : QWidget(parent)
    , m_codePoint(codePoint)
    , m_size(size)
    , m_color(color)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    dependencyChanged();
}

// The widget's size does not depend on the glyph, so a repaint is enough.
void TovrilIcon::setCodePoint(char32_t codePoint)
{
    m_codePoint = codePoint;
    update();
}

// The size hint follows the icon size, so the parent layout has to be told as well.
void TovrilIcon::setIconSize(std::optional<double> size)
{
    m_size = size;
    dependencyChanged();
}

void TovrilIcon::setColor(std::optional<Color> color)
{
    m_color = color;
    update();
}

double TovrilIcon::effectiveSize() const
{
    if (m_size)
        return *m_size;
    const IconThemeData* theme = Scope<IconThemeData>::maybeOf(this);
    return theme && theme->size ? *theme->size : IconThemeData::fallbackSize;
}

Color TovrilIcon::effectiveColor() const
{
    if (m_color)
        return *m_color;
    const IconThemeData* theme = Scope<IconThemeData>::maybeOf(this);
    return theme && theme->color ? *theme->color : Color(IconThemeData::fallbackColor);
}

QSize TovrilIcon::sizeHint() const
{
    // Rounded up so that a fractional size is not cut: 16.5 gives a side of 17.
    const int side = int(std::ceil(effectiveSize()));
    return QSize(side, side);
}

void TovrilIcon::dependencyChanged()
{
    updateGeometry();
    update();
}

void TovrilIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintIconGlyph(painter, QRectF(rect()), m_codePoint, effectiveSize(), effectiveColor());
}

QFont iconFont(double size) { return kitFont(FontFamilies::lucide, size); }

void paintIconGlyph(QPainter& painter, const QRectF& box, char32_t codePoint, double size, const Color& color)
{
    const QFont font = iconFont(size);
    // The caller's font, pen and render hints are put back afterwards.
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setFont(font);
    painter.setPen(color.toQColor());
    painter.drawText(box, Qt::AlignCenter, QString::fromUcs4(&codePoint, 1));
    painter.restore();
}

} // namespace tovril
