/*
 * Treats log text as a grid of fixed-width cells and supplies the fonts, glyphs and arithmetic for
 * it. LogMonoMetrics builds its fonts once and derives the glyph tables, cell widths and baselines
 * from them. The counting functions all rest on logCellWidth(), so wrapping, drawing positions and
 * mouse hits agree on where a character lies. logDisplayText() must produce text that fills the
 * same cells, or the drawn text drifts away from its selection.
 */
#include "app/ui/server_log/log_mono.h"

#include "app/theme/app_theme.h"
#include "packages/tovril/src/foundation/fonts.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>

#include <algorithm>

namespace corvane {

LogGlyphTable::LogGlyphTable(const QFont& font)
    : m_font(QRawFont::fromFont(font))
{
    if (!m_font.isValid())
        return;
    // Looks up glyphs and advances ahead of time for one range of characters, so draw() needs no
    // text shaping. A character the font lacks gets glyph 0, which draw() takes as a reason to
    // refuse.
    for (char16_t c = kFirst; c <= kLast; ++c) {
        const QChar ch(c);
        quint32 glyph = 0;
        int count = 1;
        if (!m_font.glyphIndexesForChars(&ch, 1, &glyph, &count) || count != 1)
            continue;
        QPointF advance;
        if (!m_font.advancesForGlyphIndexes(&glyph, &advance, 1))
            continue;
        m_glyphs[c - kFirst] = glyph;
        m_advances[c - kFirst] = advance.x();
    }
}

// Paints the run with its baseline at `origin`, or returns false before painting anything if a
// single character is outside the table, so the caller can draw the whole run another way.
bool LogGlyphTable::draw(QPainter& painter, QPointF origin, QStringView text) const
{
    if (!m_font.isValid())
        return false;
    QList<quint32> glyphs(text.size());
    QList<QPointF> positions(text.size());
    double x = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < kFirst || c > kLast || m_glyphs[c - kFirst] == 0)
            return false;
        glyphs[i] = m_glyphs[c - kFirst];
        positions[i] = QPointF(x, 0);
        x += m_advances[c - kFirst];
    }
    QGlyphRun run;
    run.setRawFont(m_font);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    painter.drawGlyphRun(origin, run);
    return true;
}

const QFont& LogMonoMetrics::font(int weight) const
{
    // Maps a weight to the nearest of four fonts, 400 to 700: 449 gives index 0, 450 gives 1, and
    // weights beyond either end clamp. glyphs() has to use the same formula, or a table would not
    // match its font.
    return m_fonts[std::clamp((weight - 350) / 100, 0, 3)];
}

const LogGlyphTable& LogMonoMetrics::glyphs(int weight) const
{
    return m_glyphs[std::clamp((weight - 350) / 100, 0, 3)];
}

const LogMonoMetrics& LogMonoMetrics::instance()
{
    // Runs once, on the first call. The fonts come first because the tables and metrics below are
    // made from them.
    static const LogMonoMetrics metrics = [] {
        LogMonoMetrics m;
        for (int i = 0; i < 4; ++i)
            m.m_fonts[i] = tovril::kitFont(kMonoFont, kFontSize, 400 + 100 * i);
        m.m_trace = tovril::kitFont(kMonoFont, kTraceFontSize);
        for (int i = 0; i < 4; ++i)
            m.m_glyphs[i] = LogGlyphTable(m.m_fonts[i]);
        m.m_traceGlyphs = LogGlyphTable(m.m_trace);
        const QFontMetricsF normal(m.font());
        const QFontMetricsF trace(m.traceFont());
        m.charWidth = normal.horizontalAdvance(QStringLiteral("M"));
        m.traceCharWidth = trace.horizontalAdvance(QStringLiteral("M"));
        // The font's own height centred in the taller line.
        m.baseline = (kLineHeight - normal.height()) / 2 + normal.ascent();
        m.traceBaseline = (kTraceLineHeight - trace.height()) / 2 + trace.ascent();
        return m;
    }();
    return metrics;
}

double serverLogMinWidth()
{
    const double cell = LogMonoMetrics::instance().charWidth;
    return 29 * cell + LogMonoMetrics::kMessageIndentCells * cell + 2 * LogMonoMetrics::kSidePadding;
}

int logCellWidth(char32_t c)
{
    // A tab takes four cells wherever it stands, not up to the next tab stop, which matches the
    // four spaces logDisplayText() writes. The control characters below take no cell because that
    // function drops them.
    if (c == u'\t')
        return 4;
    if (c < 0x20 || (c >= 0x7F && c < 0xA0))
        return 0;
    if (c < 0x300)
        return 1;
    // Combining marks, zero-width characters and variation selectors take no cell of their own;
    // the next group, mainly East Asian characters and emoji, takes two.
    if ((c >= 0x300 && c <= 0x36F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF)
        || (c >= 0x200B && c <= 0x200F) || (c >= 0x2060 && c <= 0x2064) || (c >= 0x20D0 && c <= 0x20FF)
        || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F) || c == 0xFEFF)
        return 0;
    if ((c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F)
        || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F)
        || (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F)
        || (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD))
        return 2;
    return 1;
}

// Counts through wrapLogText() itself, so the number cannot differ from the lines it produces.
int wrappedLogLineCount(QStringView text, int columns)
{
    int lines = 0;
    wrapLogText(text, columns, [&](int, int) { ++lines; });
    return lines;
}

int logCellCount(QStringView text)
{
    int cells = 0;
    for (qsizetype i = 0; i < text.size();) {
        int units = 1;
        // Steps by code point, so a surrogate pair is measured once and skipped as two units.
        cells += logCellWidth(Internal::codePointAt(text, i, &units));
        i += units;
    }
    return cells;
}

int logIndexAtCell(QStringView text, double cell)
{
    double at = 0;
    for (qsizetype i = 0; i < text.size();) {
        int units = 1;
        const int width = logCellWidth(Internal::codePointAt(text, i, &units));
        // The middle of a character decides the side: in "abc", cell 1.4 gives index 1 and 1.6
        // gives 2. A cell past the end gives the text's length.
        if (cell < at + width / 2.0)
            return int(i);
        at += width;
        i += units;
    }
    return int(text.size());
}

// The result can be longer or shorter than `text`, so offsets into one do not fit the other.
QString logDisplayText(QStringView text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'\t')
            shown += QStringLiteral("    ");
        else if (c.unicode() >= 0x20 && !(c.unicode() >= 0x7F && c.unicode() < 0xA0))
            shown += c;
    }
    return shown;
}

} // namespace corvane
