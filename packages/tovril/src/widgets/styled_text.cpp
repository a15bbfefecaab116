/*
 * Turns a string and one style into positioned lines, cuts them with an ellipsis where they don't
 * fit, and paints them with their decorations. Construction fixes the font and the vertical
 * metrics, none of which depend on width. Laying out for a width then fills the shared Qt layout
 * and the size, and painting only reads them, so text painted before its first layout draws
 * nothing. Both stages use the one font built from the style.
 */
#include "packages/tovril/src/widgets/styled_text.h"

#include "packages/tovril/src/foundation/fonts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>
#include <limits>

namespace tovril {

TextStyle fallback(const TextStyle& style, const Color& color)
{
    TextStyle result = style;
    if (!result.color)
        result.color = color;
    return result;
}

QFont fontForStyle(const TextStyle& style)
{
    ensureKitFonts();
    QFont font = style.toQFont();
    font.setFamilies({ resolveFontFamily(style.fontFamily.value_or(FontFamilies::inter)) });
    // The constructor reads this pixel size back when the style has no size, so a height factor
    // then multiplies 14.
    if (!style.fontSize)
        font.setPixelSize(14);
    font.setHintingPreference(QFont::PreferNoHinting);
    // Lines are drawn by the text painter itself, in the decoration's own colour.
    font.setUnderline(false);
    font.setOverline(false);
    font.setStrikeOut(false);
    return font;
}

void prepareFont(const FontSample& sample)
{
    // What StyledText asks of a font: its metrics, then a line shaped with design metrics.
    const QFontMetricsF metrics(sample.font);
    (void)metrics.ascent();
    QTextLayout layout(sample.text, sample.font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    // Must match the options used in StyledText::layout, or the shaping done here differs from
    // what real text needs.
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setNumColumns(std::numeric_limits<int>::max());
    layout.endLayout();
}

// The font is built from the member m_style, as the parameter has been moved from by then; this
// relies on m_style being declared before m_font.
StyledText::StyledText(
    QString text, TextStyle style, Wrap wrap, Qt::Alignment alignment, std::optional<int> maxLines)
    : m_text(std::move(text))
    , m_style(std::move(style))
    , m_wrap(wrap)
    , m_alignment(alignment)
    , m_maxLines(maxLines)
    , m_font(fontForStyle(m_style))
    , m_layout(std::make_unique<QTextLayout>())
{
    const QFontMetricsF metrics(m_font);
    const double natural = metrics.ascent() + metrics.descent();
    const double size = m_style.fontSize.value_or(double(m_font.pixelSize()));
    m_lineHeight = m_style.height ? size * *m_style.height : natural;
    // With ascent 15, descent 5, size 16 and height 1.5 the line is 24 high and 4 is extra: even
    // leading starts the glyphs at 2, proportional at 4 × 15 / 20 = 3. A small height factor makes
    // this negative, and the glyphs then start above the box.
    const double extra = m_lineHeight - natural;
    if (m_style.leadingDistribution.value_or(TextLeadingDistribution::proportional)
        == TextLeadingDistribution::even)
        m_glyphTop = extra / 2.0;
    else
        m_glyphTop = natural > 0 ? extra * metrics.ascent() / natural : 0;
    m_firstBaseline = m_glyphTop + metrics.ascent();
}

// Defined here because the header only forward-declares QTextLayout, and unique_ptr needs the
// complete type to delete it.
StyledText::~StyledText() = default;

int StyledText::lineCount() const { return m_layout->lineCount(); }

QSizeF StyledText::layout(double width)
{
    // Infinite, NaN and negative widths all count as no limit and share the key infinity; a NaN
    // key would never compare equal and would force a new layout each time.
    const bool bounded = std::isfinite(width) && width >= 0;
    const double key = bounded ? width : std::numeric_limits<double>::infinity();
    if (m_laidOutWidth == key)
        return m_size;
    m_laidOutWidth = key;
    QString text = m_text;
    m_elided = false;
    // The first pass lays out the full text; a second runs only if that overflowed, with the
    // shortened text, and its result stands even if it still doesn't fit.
    for (int attempt = 0; attempt < 2; ++attempt) {
        m_layout->clearLayout();
        m_layout->setText(text);
        m_layout->setFont(m_font);
        QTextOption option;
        option.setWrapMode(m_wrap == Wrap::words && bounded ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                                            : QTextOption::NoWrap);
        option.setUseDesignMetrics(true);
        m_layout->setTextOption(option);
        m_layout->beginLayout();
        double y = 0;
        double widest = 0;
        int lines = 0;
        for (;;) {
            QTextLine line = m_layout->createLine();
            if (!line.isValid())
                break;
            if (bounded && m_wrap == Wrap::words)
                line.setLineWidth(width);
            else
                line.setNumColumns(std::numeric_limits<int>::max());
            line.setPosition(QPointF(0, y));
            widest = std::max(widest, line.naturalTextWidth());
            y += m_lineHeight;
            ++lines;
            // Tested after a line is placed, so a maximum of 0 still gives one line.
            if (m_maxLines && lines >= *m_maxLines)
                break;
        }
        m_layout->endLayout();
        m_size = QSizeF(bounded ? std::min(widest, width) : widest, lines * m_lineHeight);
        // Cut-off text ends in an ellipsis on its last line.
        const int shown = lines > 0
            ? m_layout->lineAt(lines - 1).textStart() + m_layout->lineAt(lines - 1).textLength()
            : 0;
        // Text overflows when the line limit stopped it early or when a line is wider than the
        // width, as unwrapped text can be.
        const bool overflowing = shown < text.size() || (bounded && widest > width);
        if (!overflowing || attempt == 1 || !bounded)
            break;
        const QFontMetricsF metrics(m_font);
        // This index fits m_text because the first pass laid it out unchanged. If the last allowed
        // line covers 18 to 33 of 40 characters, the first 18 stay and everything from 18 on is
        // elided into one line.
        const int lastStart = lines > 0 ? m_layout->lineAt(lines - 1).textStart() : 0;
        const QString tail = metrics.elidedText(m_text.mid(lastStart), Qt::ElideRight, width);
        text = m_text.left(lastStart) + tail;
        m_elided = true;
    }
    return m_size;
}

void StyledText::paint(QPainter& painter, QPointF topLeft, double boxWidth) const
{
    if (boxWidth < 0)
        boxWidth = m_size.width();
    const QColor colour = m_style.color.value_or(Color(0xFF000000)).toQColor();
    painter.save();
    painter.setPen(colour);
    painter.setFont(m_font);
    const QFontMetricsF metrics(m_font);
    for (int i = 0; i < m_layout->lineCount(); ++i) {
        const QTextLine line = m_layout->lineAt(i);
        double dx = 0;
        // In a box 100 wide, a line of 60 leaves 40: centred it shifts by 20, right-aligned by 40.
        const double free = boxWidth - line.naturalTextWidth();
        if (m_alignment & Qt::AlignHCenter)
            dx = free / 2.0;
        else if (m_alignment & Qt::AlignRight)
            dx = free;
        // Each line sits at y = i × line height; its glyphs start m_glyphTop into the box.
        line.draw(&painter, QPointF(topLeft.x() + dx, topLeft.y() + m_glyphTop));

        if (!m_style.decoration || *m_style.decoration == TextDecoration::none)
            continue;
        const Color lineColour = m_style.decorationColor.value_or(m_style.color.value_or(Color(0xFF000000)));
        const double thickness = metrics.lineWidth() * m_style.decorationThickness.value_or(1.0);
        // Repeats the line position set in layout, so both must step by m_lineHeight or
        // decorations drift from their glyphs.
        const double baseline = topLeft.y() + i * m_lineHeight + m_glyphTop + metrics.ascent();
        const double x0 = topLeft.x() + dx;
        const double x1 = x0 + line.naturalTextWidth();
        auto rule = [&](double y) {
            painter.fillRect(QRectF(x0, y - thickness / 2, x1 - x0, thickness), lineColour.toQColor());
        };
        // Each decoration is tested on its own, so a combined value draws several rules.
        if (hasDecoration(*m_style.decoration, TextDecoration::underline))
            rule(baseline + metrics.underlinePos());
        if (hasDecoration(*m_style.decoration, TextDecoration::overline))
            rule(baseline - metrics.ascent());
        if (hasDecoration(*m_style.decoration, TextDecoration::lineThrough))
            rule(baseline - metrics.strikeOutPos());
    }
    painter.restore();
}

} // namespace tovril
