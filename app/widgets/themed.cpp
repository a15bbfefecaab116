/*
 * Connects widgets to the theme above them and supplies the box, text, tooltip and gesture helpers
 * built on that lookup. Decorations and text styles are kept as resolver functions rather than
 * values, so a theme change takes effect when they are resolved again: on paint for the box, and
 * on polish or a dependency change for the text. The tooltip helpers wrap a child widget and later
 * find that wrapper again by walking up its parents.
 */
#include "app/widgets/themed.h"

#include "app/theme/app_theme.h"
#include "packages/tovril/src/utils/gestures.h"
#include "packages/tovril/src/widgets/shadow_underlay.h"
#include "packages/tovril/src/widgets/text.h"
#include "packages/tovril/src/widgets/theme.h"

#include <QEvent>
#include <QPainter>
#include <QRegion>

#include <cmath>

namespace corvane {

using namespace tovril;

const TovrilThemeData& themeAbove(const QWidget* widget)
{
    if (const TovrilThemeData* theme = TovrilTheme::maybeOf(widget))
        return *theme;
    // Built on first use and kept for the rest of the program, so the returned reference stays
    // valid.
    static const TovrilThemeData fallback = buildLightTheme();
    return fallback;
}

ThemedBox::ThemedBox(Resolver resolver, QWidget* parent)
    : QWidget(parent)
    , m_resolver(std::move(resolver))
{
    setAttribute(Qt::WA_TranslucentBackground);
}

// The underlay lies beside the box, so it is deleted explicitly. The guarded pointer is null if it
// has already gone, and deleting null does nothing.
ThemedBox::~ThemedBox() { delete m_shadows.data(); }

TovrilShadowDecoration ThemedBox::decoration() const
{
    return m_resolver ? m_resolver(themeAbove(this)) : TovrilShadowDecoration {};
}

bool ThemedBox::event(QEvent* event)
{
    // A new parent can make an underlay possible or impossible, since syncShadows() keeps one only
    // while the box has a parent.
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange)
        syncShadows(decoration());
    return QWidget::event(event);
}

void ThemedBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const TovrilShadowDecoration resolved = decoration();
    // The theme may have changed since the last paint.
    syncShadows(resolved);
    resolved.decoration.paint(painter, QRectF(rect()));
}

void ThemedBox::syncShadows(const TovrilShadowDecoration& resolved)
{
    // Shadows painted here would be cut at the rectangle, leaving their darkest part in the
    // corners outside the rounded box: they go to an underlay that reaches past it.
    if (!resolved.isComplex() || !parentWidget()) {
        // Deleting clears the guarded pointer, so a later theme with shadows gets a new underlay.
        delete m_shadows.data();
        return;
    }
    if (!m_shadows)
        m_shadows = new ShadowUnderlay(this);
    m_shadows->setShadows(resolved, QRectF(rect()));
}

void ThemedBox::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_shadows)
        m_shadows->setShadows(decoration(), QRectF(rect()));
    if (!m_clips)
        return;
    // Children (table rows) must not paint over the rounded corners.
    const QPainterPath path = decoration().clipPath(QRectF(rect()));
    // A mask consists of whole pixels, so the curved path is flattened to a polygon and its points
    // are rounded.
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

SelectableText::SelectableText(const QString& text, StyleResolver style, QWidget* parent)
    : QLabel(text, parent)
    , m_style(std::move(style))
{
    // Markup in the text appears as typed instead of being interpreted.
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setAttribute(Qt::WA_TranslucentBackground);
    restyle();
}

TextStyle SelectableText::effectiveStyle() const
{
    return m_style ? m_style(themeAbove(this)) : TextStyle {};
}

bool SelectableText::event(QEvent* event)
{
    // The constructor may have styled the text before it had a place under its theme, so the style
    // is resolved again before the first show.
    if (event->type() == QEvent::Polish)
        restyle();
    return QLabel::event(event);
}

void SelectableText::restyle()
{
    const TextStyle style = effectiveStyle();
    QFont font = style.toQFont();
    setFont(font);
    QPalette palette = this->palette();
    // A style without a colour leaves the palette's own text colours in place.
    if (style.color) {
        palette.setColor(QPalette::WindowText, style.color->toQColor());
        palette.setColor(QPalette::Text, style.color->toQColor());
    }
    const TovrilThemeData& theme = themeAbove(this);
    palette.setColor(QPalette::Highlight, theme.colorScheme().selection.toQColor());
    palette.setColor(QPalette::HighlightedText, theme.colorScheme().foreground.toQColor());
    setPalette(palette);
    // Line height: QLabel lays lines at the font's own spacing; for a single line a taller line
    // height from the style becomes a margin split above and below it.
    if (style.height && style.fontSize && !wordWrap()) {
        // A size of 14 with a height of 1.5 makes a line of 21; if the font's own height is 17, 2
        // pixels go above and 2 below. A line height below the natural one gives 0, not a negative
        // margin.
        const double line = *style.height * *style.fontSize;
        const double natural = QFontMetricsF(font).height();
        const int extra = std::max(0, int(std::lround((line - natural) / 2)));
        setContentsMargins(0, extra, 0, extra);
    }
}

// m_text is initialised after the base class, so the callback may run only once construction is
// past that point. m_shown becomes null by itself when the kit deletes the shown text.
TextTooltip::TextTooltip(const QString& text, QWidget* child, QWidget* parent)
    : TovrilTooltip(
        [this](QWidget*) {
            m_shown = new TovrilText(m_text);
            return m_shown.data();
        },
        child, parent)
    , m_text(text)
{
}

void TextTooltip::setText(const QString& text)
{
    m_text = text;
    if (m_shown)
        m_shown->setText(text);
}

// Callers must place the returned widget in their layout, not `child`, which may now sit inside
// the tooltip.
QWidget* withTooltip(const QString& text, QWidget* child)
{
    if (text.isEmpty())
        return child;
    return new TextTooltip(text, child);
}

TextTooltip* tooltipAbove(const QWidget* widget)
{
    // Starts at the parent, so a tooltip does not find itself. The nearest TextTooltip wins, and
    // other kinds of kit tooltip are passed over.
    for (QWidget* above = widget ? widget->parentWidget() : nullptr; above; above = above->parentWidget()) {
        if (auto* tooltip = qobject_cast<TextTooltip*>(above))
            return tooltip;
    }
    return nullptr;
}

QString tooltipOf(const QWidget* widget)
{
    const TextTooltip* tooltip = tooltipAbove(widget);
    return tooltip ? tooltip->text() : QString();
}

void setHoverAndTap(
    TovrilGestureDetector* detector, std::function<void(bool hovered)> onHover, std::function<void()> onTap)
{
    TovrilGestureOptions options;
    options.onHoverChange = std::move(onHover);
    if (onTap) {
        options.cursor = MouseCursor::click;
        options.onTap = [onTap = std::move(onTap)] {
            // The handler may set new options and so destroy this lambda while it runs; the local
            // copy keeps the called function alive until it returns.
            const std::function<void()> handler = onTap;
            handler();
        };
    }
    // The options are handed over as a whole, so a later call with an empty `onTap` leaves no
    // earlier tap handler or hand cursor in them.
    detector->setOptions(std::move(options));
}

} // namespace corvane
