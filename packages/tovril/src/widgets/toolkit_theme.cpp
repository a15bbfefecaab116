/*
 * Turns the kit's theme into things Qt understands. One path flattens the theme data into a
 * record, whose palette and font family applyToolkitTheme() puts on a host widget. The other is an
 * application-wide style that does not read that record: it looks up the theme above each widget
 * whenever it measures or paints, so differently themed parts of one window each get their own
 * colours. Thumb painting goes through the same subControlRect() that Qt uses for hit testing,
 * which keeps the two in agreement.
 */
#include "packages/tovril/src/widgets/toolkit_theme.h"

#include "packages/tovril/src/foundation/fonts.h"
#include "packages/tovril/src/widgets/theme.h"

#include <QApplication>
#include <QFrame>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>
#include <cmath>

namespace tovril {

TovrilToolkitTheme tovrilToolkitThemeFrom(const TovrilThemeData& data)
{
    const TovrilColorScheme& c = data.colorScheme();
    const TovrilSeparatorTheme& separator = data.separatorTheme();
    TovrilToolkitTheme theme;
    theme.fontFamily = data.textTheme().family;
    theme.brightness = data.brightness();
    theme.primary = c.primary;
    theme.onPrimary = c.primaryForeground;
    theme.secondary = c.secondary;
    theme.onSecondary = c.secondaryForeground;
    theme.error = c.destructive;
    theme.onError = c.destructiveForeground;
    theme.surface = c.background;
    theme.onSurface = c.foreground;
    theme.scaffoldBackground = c.background;
    // The separator record may leave colour and thickness open; the scheme's border colour and 1
    // px then apply. drawControl() resolves the same fallbacks on its own, so a change here needs
    // one there.
    theme.dividerColor = separator.color.value_or(c.border);
    theme.dividerThickness = separator.thickness.value_or(1);
    theme.cursorColor = c.primary;
    theme.selectionColor = c.selection;
    theme.selectionHandleColor = c.primary;
    theme.iconSize = 16;
    theme.iconColor = c.foreground;
    // The style starts from the default TovrilScrollbarLook and replaces only the colour, so these
    // numbers have to match the struct's defaults for the record to describe what is painted.
    theme.scrollbar = TovrilScrollbarLook { 8, 999, c.border, 1, 1 };
    theme.palette = tovrilPaletteFrom(data);
    return theme;
}

void applyToolkitTheme(QWidget* host, const TovrilToolkitTheme& theme)
{
    TovrilToolkitStyle::ensureInstalled();
    host->setPalette(theme.palette);
    // Starts from the font the host already has, so size and weight survive and only the family
    // changes.
    host->setFont(toolkitFont(host->font(), theme.fontFamily));
}

QFont toolkitFont(QFont base, const QString& family)
{
    // Replaces the whole family list, so fallback families that `base` carried are dropped.
    base.setFamilies({ resolveFontFamily(family) });
    return base;
}

// ---- style -------------------------------------------------------------------------------------

namespace {

TovrilScrollbarLook scrollbarLookFor(const QWidget* widget, const QStyleOption* option)
{
    // Sizes, margins and radius keep their defaults; only the thumb colour is looked up: the
    // theme's border colour, else the palette's mid colour, else plain gray when there is no style
    // option either.
    TovrilScrollbarLook look;
    if (const TovrilThemeData* theme = widget ? TovrilTheme::maybeOf(widget, false) : nullptr) {
        look.thumbColor = theme->colorScheme().border;
        return look;
    }
    look.thumbColor = Color::fromQColor(option ? option->palette.color(QPalette::Mid) : QColor(Qt::gray));
    return look;
}

} // namespace

// Fusion is the base, so whatever is not overridden below is drawn by it and not by the platform's
// native style.
TovrilToolkitStyle::TovrilToolkitStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
    setObjectName(QStringLiteral("tovril"));
}

void TovrilToolkitStyle::ensureInstalled()
{
    // Tests the style in force, not a flag, so a different style set in the meantime is replaced
    // at the next call. The application takes ownership of the new object.
    if (!qobject_cast<TovrilToolkitStyle*>(QApplication::style()))
        QApplication::setStyle(new TovrilToolkitStyle);
}

int TovrilToolkitStyle::pixelMetric(
    PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    if (metric == PM_ScrollBarExtent)
        return int(std::lround(scrollbarLookFor(widget, option).thickness));
    return QProxyStyle::pixelMetric(metric, option, widget);
}

QRect TovrilToolkitStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
    SubControl subControl, const QWidget* widget) const
{
    // The cast gives null for a missing option or one of another type, and the base style then
    // answers.
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar)
        return QProxyStyle::subControlRect(control, option, subControl, widget);

    // No arrow buttons: the thumb runs along the whole bar.
    const QRect groove = bar->rect;
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const int span = horizontal ? groove.width() : groove.height();
    const int range = bar->maximum - bar->minimum;
    // With nothing to scroll the thumb fills the bar and its position is 0.
    int length = span;
    if (range > 0) {
        const int minimum = proxy()->pixelMetric(PM_ScrollBarSliderMin, bar, widget);
        // The thumb's share of the bar is the page's share of the content: a span of 200, a range
        // of 300 and a page step of 100 give 200 * 100 / 400 = 50. The 64-bit product avoids
        // overflow with very long documents.
        length = std::max(minimum, int(qint64(span) * bar->pageStep / (range + bar->pageStep)));
        // Applied after the minimum, so on a bar shorter than the minimum thumb the thumb does not
        // stick out.
        length = std::min(length, span);
    }
    // The thumb travels over what it leaves free. In the same example a slider position of 150
    // gives half of the 150 px left, so the thumb starts at 75.
    const int position = sliderPositionFromValue(
        bar->minimum, bar->maximum, bar->sliderPosition, span - length, bar->upsideDown);
    const QRect slider = horizontal ? QRect(groove.x() + position, groove.y(), length, groove.height())
                                    : QRect(groove.x(), groove.y() + position, groove.width(), length);
    switch (subControl) {
    case SC_ScrollBarGroove:
        return groove;
    case SC_ScrollBarSlider:
        return slider;
    case SC_ScrollBarSubPage:
        // QRect corners are inclusive, hence the one pixel step back from the thumb. With the
        // thumb at the start this page area is empty.
        return horizontal ? QRect(groove.topLeft(), QPoint(slider.left() - 1, groove.bottom()))
                          : QRect(groove.topLeft(), QPoint(groove.right(), slider.top() - 1));
    case SC_ScrollBarAddPage:
        return horizontal ? QRect(QPoint(slider.right() + 1, groove.top()), groove.bottomRight())
                          : QRect(QPoint(groove.left(), slider.bottom() + 1), groove.bottomRight());
    // Arrow buttons and other parts get an empty rectangle, so no click can land on them.
    default:
        return {};
    }
}

void TovrilToolkitStyle::drawComplexControl(
    ComplexControl control, const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const
{
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // The track stays clear; the thumb is a pill inset by the margins, alike in every state.
    const TovrilScrollbarLook look = scrollbarLookFor(widget, option);
    const bool horizontal = bar->orientation == Qt::Horizontal;
    QRectF thumb = subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget);
    const double main = look.mainAxisMargin;
    const double cross = look.crossAxisMargin;
    thumb = horizontal ? thumb.adjusted(main, cross, -main, -cross)
                       : thumb.adjusted(cross, main, -cross, -main);
    // Nothing is painted when there is no range to scroll, or when the margins use up the whole
    // thumb.
    if (thumb.isEmpty() || bar->maximum <= bar->minimum)
        return;
    // The large default radius is capped at half the shorter side: an 8 px bar with 1 px margins
    // leaves 6 px, so the radius is 3 and the ends are round.
    const double radius = std::min({ look.thumbRadius, thumb.width() / 2, thumb.height() / 2 });
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    painter->setBrush(look.thumbColor.toQColor());
    painter->drawRoundedRect(thumb, radius, radius);
    painter->restore();
}

void TovrilToolkitStyle::drawControl(
    ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
    const bool line = frame && (frame->frameShape == QFrame::HLine || frame->frameShape == QFrame::VLine);
    // Only horizontal and vertical line frames are taken over; boxes, panels and all other
    // elements stay with the base style.
    if (element != CE_ShapedFrame || !line) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // Dividers: one line in the separator's colour and thickness, centred across the frame.
    Color color = Color::fromQColor(option->palette.color(QPalette::Mid));
    double thickness = 1;
    if (const TovrilThemeData* theme = widget ? TovrilTheme::maybeOf(widget, false) : nullptr) {
        color = theme->separatorTheme().color.value_or(theme->colorScheme().border);
        thickness = theme->separatorTheme().thickness.value_or(1);
    }
    // Converted to QRectF because the centre of a QRect is rounded to whole pixels. A frame 3 px
    // high at y = 10 has its centre at 11.5, so a 1 px line covers 11 to 12.
    const QRectF r = option->rect;
    const QRectF band = frame->frameShape == QFrame::HLine
        ? QRectF(r.left(), r.center().y() - thickness / 2, r.width(), thickness)
        : QRectF(r.center().x() - thickness / 2, r.top(), thickness, r.height());
    painter->fillRect(band, color.toQColor());
}

} // namespace tovril
