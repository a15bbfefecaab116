#pragma once

// The log's monospace grid: the font and character width every column of the log is a multiple
// of, and how text is broken into lines of a number of cells. Rows are measured by counting
// cells, never by shaping text, so the whole log can be measured again within a frame whenever
// the filter or the width changes.

#include <QFont>
#include <QRawFont>
#include <QString>
#include <QStringView>

#include <array>

class QPainter;

namespace corvane {

// Printable ASCII of one log font, ready to draw without shaping: a monospace font has nothing to
// shape there (no ligatures, no kerning, no fallback), and shaping each run of a flooding log
// again on every frame is most of what painting it costs.
class LogGlyphTable {
public:
    LogGlyphTable() = default;
    explicit LogGlyphTable(const QFont& font);

    // Draws `text` from `origin` on its baseline with the painter's pen, as drawText would; false,
    // drawing nothing, when the text holds anything else than printable ASCII the font has.
    bool draw(QPainter& painter, QPointF origin, QStringView text) const;

private:
    static constexpr char16_t kFirst = 0x20;
    static constexpr char16_t kLast = 0x7E;
    QRawFont m_font;
    // Glyph 0 marks a character the font lacks.
    std::array<quint32, kLast - kFirst + 1> m_glyphs {};
    std::array<double, kLast - kFirst + 1> m_advances {};
};

struct LogMonoMetrics {
    static constexpr double kFontSize = 11.5;
    static constexpr double kTraceFontSize = 10.5;
    static constexpr double kLineFactor = 1.45;
    static constexpr double kLineHeight = kFontSize * kLineFactor;
    static constexpr double kTraceLineHeight = kTraceFontSize * kLineFactor;
    // The gutter: the level word, a gap, the time, a gap (in characters).
    static constexpr int kLevelCells = 5;
    static constexpr int kTimeCells = 12;
    static constexpr int kMessageIndentCells = kLevelCells + 1 + kTimeCells + 1;
    static constexpr double kSidePadding = 12;

    // The width of "M" in the log font, measured once per process.
    double charWidth = 7;
    double traceCharWidth = 6.5;
    // Distance from a line's top to its baseline, for each font.
    double baseline = 12;
    double traceBaseline = 11;

    // The log font at 400, 500, 600 or 700 (other weights take the nearest of these).
    [[nodiscard]] const QFont& font(int weight = 400) const;
    [[nodiscard]] const QFont& traceFont() const { return m_trace; }
    // The glyphs of font(weight) and traceFont().
    [[nodiscard]] const LogGlyphTable& glyphs(int weight = 400) const;
    [[nodiscard]] const LogGlyphTable& traceGlyphs() const { return m_traceGlyphs; }

    [[nodiscard]] static const LogMonoMetrics& instance();

private:
    QFont m_fonts[4];
    QFont m_trace;
    LogGlyphTable m_glyphs[4];
    LogGlyphTable m_traceGlyphs;
};

// The narrowest width at which the server log's columns fit: 29 characters of message beside
// the gutter, and the rows' side padding.
[[nodiscard]] double serverLogMinWidth();

// How many cells a character takes: 0 for combining marks, zero-width and control characters,
// 2 for wide East Asian characters and emoji, 4 for a tab, else 1.
[[nodiscard]] int logCellWidth(char32_t codePoint);

// Breaks `text` into lines of at most `columns` cells: at line feeds, after the last space that
// fits, else between characters. Spaces may hang past the end of a line. Calls
// `line(start, end)` for each line (indices into `text`, the line feed excluded); an empty text is
// one empty line.
template <class LineFn> void wrapLogText(QStringView text, int columns, LineFn&& line);

// The number of lines wrapLogText gives.
[[nodiscard]] int wrappedLogLineCount(QStringView text, int columns);
// The cells of `text` (its characters' widths summed).
[[nodiscard]] int logCellCount(QStringView text);
// The index in `text` nearest to `cell` cells from its start.
[[nodiscard]] int logIndexAtCell(QStringView text, double cell);
// `text` as drawn: tabs as four spaces, control characters left out, so drawn characters stand
// where their cells are.
[[nodiscard]] QString logDisplayText(QStringView text);

namespace Internal {
// The code point at `i` and the number of UTF-16 units it takes.
inline char32_t codePointAt(QStringView text, qsizetype i, int* units)
{
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        *units = 2;
        return QChar::surrogateToUcs4(c, text[i + 1]);
    }
    *units = 1;
    return c.unicode();
}
} // namespace Internal

template <class LineFn> void wrapLogText(QStringView text, int columns, LineFn&& line)
{
    if (columns < 1)
        columns = 1;
    const int size = int(text.size());
    int start = 0;
    int width = 0;
    // Where the line may break (after a space), and the width up to there.
    int breakAt = -1;
    int widthAtBreak = 0;
    for (int i = 0; i < size;) {
        int units = 1;
        const char32_t code = Internal::codePointAt(text, i, &units);
        if (code == u'\n') {
            line(start, i);
            start = i + units;
            width = 0;
            breakAt = -1;
            i += units;
            continue;
        }
        const int cells = logCellWidth(code);
        if (code == u' ') {
            // A space never starts a new line: it hangs past the end of a full one.
            width += cells;
            i += units;
            breakAt = i;
            widthAtBreak = width;
            continue;
        }
        if (width + cells > columns && i > start && cells > 0) {
            if (breakAt > start) {
                line(start, breakAt);
                start = breakAt;
                width -= widthAtBreak;
            }
            if (width + cells > columns && i > start) {
                line(start, i);
                start = i;
                width = 0;
            }
            breakAt = -1;
        }
        width += cells;
        i += units;
    }
    line(start, size);
}

} // namespace corvane
