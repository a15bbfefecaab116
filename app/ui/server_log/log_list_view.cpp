/*
 * Turns changes to the rows, resizes and user input into scroll state and painted text. New
 * heights flow into the running tops, then into relayout(), which sets the scroll bar and ends in
 * onScrolled(), where following and the anchor are worked out again. Painting and mouse hits
 * rebuild a row's layout from the same width and expansion it was measured with, so both agree
 * with m_tops. Row indexes shift when old rows leave, so the anchor and both selection ends also
 * keep a copy of their row to find it again. After the rows change, rowsChanged() has to run
 * before m_tops is read.
 */
#include "app/ui/server_log/log_list_view.h"

#include "app/theme/app_icons.h"
#include "app/ui/server_log/log_mono.h"
#include "app/util/ui_probe.h"
#include "app/widgets/themed.h"
#include "packages/tovril/src/widgets/icon.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

constexpr double kMarkSize = 12.5;

bool isWordCharacter(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// `glyphs` is null where the run must be shaped (an underlined toggle).
void drawRun(QPainter& painter, const LogTextBlock& block, const LogGlyphTable* glyphs, int lineStart,
    int from, int to, double y, const tovril::Color& color)
{
    if (from >= to)
        return;
    const QStringView text(block.text);
    // The start is counted in cells from the line's beginning, not measured from drawn text, so a
    // run that begins mid-line stays on the grid: with `from` six narrow characters in and 7.5 px
    // cells, it starts 45 px after the block's origin.
    const double x
        = block.origin.x() + logCellCount(text.sliced(lineStart, from - lineStart)) * block.cellWidth();
    painter.setPen(color.toQColor());
    const QStringView run = text.sliced(from, to - from);
    // The glyph table draws the whole run or nothing, so falling back to drawText never paints
    // over a half-drawn run.
    if (!glyphs || !glyphs->draw(painter, QPointF(x, y), run))
        painter.drawText(QPointF(x, y), logDisplayText(run));
}

} // namespace

LogListView::LogListView(LogRows* rows, QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_rows(rows)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::ClickFocus);
    // Without tracking, moves arrive only while a button is held, and a toggle would not react to
    // plain hovering.
    viewport()->setMouseTracking(true);
    viewport()->setCursor(Qt::IBeamCursor);
    // m_tops holds one entry more than there are rows, the last being the content height; an empty
    // list is therefore a single 0.
    m_tops.assign(1, 0.0);
}

void LogListView::rowsChanged(const LogRowsChange& change)
{
    if (!change.any())
        return;
    std::vector<LogRow>& rows = m_rows->rows();
    if (change.reset) {
        clearSelection();
        m_hoveredToggle = -1;
    }
    // The tops still describe the old rows here, so the sizes show whether this is a pure append:
    // 100 rows have 101 tops, and with 3 appended 101 + 3 equals 103 + 1. If they disagree, the
    // tops are rebuilt from scratch.
    if (!change.reset && change.removed == 0 && m_tops.size() + size_t(change.appended) == rows.size() + 1) {
        // Only new rows at the end: extend the running tops.
        for (size_t i = rows.size() - size_t(change.appended); i < rows.size(); ++i) {
            measure(rows[i]);
            m_tops.push_back(m_tops.back() + rows[i].height);
        }
    } else {
        // A negative height marks a row that is not measured yet; rows that kept their height are
        // not laid out again.
        for (LogRow& row : rows) {
            if (row.height < 0)
                measure(row);
        }
        recomputeTops();
    }
    // The selection is remapped only after the tops are rebuilt, and a reset needs no remapping
    // because it has already cleared the selection.
    if (change.removed > 0 && !change.reset) {
        remapSelection();
        if (m_hoveredToggle >= rowCount())
            m_hoveredToggle = -1;
    }
    relayout(!change.reset);
    viewport()->update();
}

void LogListView::measure(LogRow& row) const
{
    row.height = measureLogRow(row, m_width, row.item && isExpanded(row.item.get()));
}

void LogListView::measureAll()
{
    for (LogRow& row : m_rows->rows())
        measure(row);
    recomputeTops();
}

void LogListView::recomputeTops()
{
    const std::vector<LogRow>& rows = m_rows->rows();
    m_tops.resize(rows.size() + 1);
    double top = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        m_tops[i] = top;
        top += rows[i].height;
    }
    m_tops[rows.size()] = top;
}

// The small subtraction keeps rounding noise in the summed heights from adding a pixel:
// 400.0000000001 gives 400, while 400.3 gives 401. Content shorter than the viewport gives 0.
int LogListView::scrollMaximum() const
{
    return std::max(0, int(std::ceil(contentHeight() - 1e-6)) - viewport()->height());
}

void LogListView::relayout(bool keepAnchor)
{
    QScrollBar* bar = verticalScrollBar();
    // Changing the range or value calls back into scrollContentsBy() and so onScrolled(). Half-way
    // through, that would drop following or overwrite the anchor before it is used, so it is held
    // off until the one call at the end.
    m_adjusting = true;
    bar->setRange(0, scrollMaximum());
    bar->setPageStep(std::max(1, viewport()->height()));
    bar->setSingleStep(int(3 * LogMonoMetrics::kLineHeight));
    if (m_following) {
        bar->setValue(bar->maximum());
    } else if (keepAnchor && m_hasAnchor) {
        // The anchor's row is looked up again and the view put back at the same depth inside it: a
        // row whose top moved from 500 to 400, with the view 7 px into it, gives a value of 407.
        // If the row is gone, the scroll bar keeps the value it has.
        const int row = findRow(m_anchorRow, rowAt(bar->value()));
        if (row >= 0)
            bar->setValue(int(std::lround(m_tops[size_t(row)] + m_anchorDelta)));
    }
    m_adjusting = false;
    onScrolled();
}

void LogListView::rememberAnchor()
{
    m_hasAnchor = rowCount() > 0;
    if (!m_hasAnchor)
        return;
    const int value = verticalScrollBar()->value();
    const int row = rowAt(value);
    // The row is copied, not just its index, because the index points at another row once older
    // ones leave.
    m_anchorRow = m_rows->rows()[size_t(row)];
    m_anchorDelta = value - m_tops[size_t(row)];
}

void LogListView::setFollowing(bool following)
{
    if (m_following == following)
        return;
    m_following = following;
    emit followingChanged(following);
}

void LogListView::followEnd()
{
    setFollowing(true);
    relayout(false);
}

// Nothing is laid out here; the scroll position moves to the end at the next relayout(), which
// sees m_following set.
void LogListView::forgetViewState()
{
    m_expanded.clear();
    clearSelection();
    setHoveredToggle(-1);
    setFollowing(true);
}

void LogListView::onScrolled()
{
    if (m_adjusting)
        return;
    const QScrollBar* bar = verticalScrollBar();
    // With a maximum of 1000, a value of 976 still follows and 975 does not. Content that fits the
    // viewport has a maximum of 0 and so always follows.
    setFollowing(bar->value() >= bar->maximum() - kFollowSlack);
    rememberAnchor();
}

int LogListView::rowAt(double contentY) const
{
    if (rowCount() == 0)
        return -1;
    // The search starts at the second top, so it runs over the rows' bottoms and finds the first
    // one below contentY. With tops 0, 20, 50, 70, a y of 19.9 is row 0 and 20 is row 1. Positions
    // outside the content clamp to the first or last row, so callers that care must check the
    // bounds themselves.
    const auto after = std::upper_bound(m_tops.begin() + 1, m_tops.end(), contentY);
    return std::clamp(int(after - (m_tops.begin() + 1)), 0, rowCount() - 1);
}

// Compares with sameRow() outward from `near`, first towards the start and then towards the end,
// so the whole list is covered; a `near` of -1 simply searches from row 0. Returns -1 when the row
// has left.
int LogListView::findRow(const LogRow& row, int near) const
{
    const std::vector<LogRow>& rows = m_rows->rows();
    const int count = int(rows.size());
    // Rows only leave before a row, so it is found at or before where it was.
    for (int i = std::min(near, count - 1); i >= 0; --i) {
        if (rows[size_t(i)].sameRow(row))
            return i;
    }
    for (int i = std::max(near + 1, 0); i < count; ++i) {
        if (rows[size_t(i)].sameRow(row))
            return i;
    }
    return -1;
}

// Does nothing for an index out of range, a row without a record or a record without a stack
// trace. Only this row is measured again, but the tops of the rows after it move too.
void LogListView::toggleTrace(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    LogRow& entry = m_rows->rows()[size_t(row)];
    if (!entry.record() || stackTraceLineCount(*entry.record()) == 0)
        return;
    if (isExpanded(entry.item.get()))
        m_expanded.erase(entry.item.get());
    else
        m_expanded.emplace(entry.item.get(), entry.item);
    measure(entry);
    recomputeTops();
    // Opening a trace keeps the view where it is.
    const bool following = m_following;
    // Following is switched off without a signal so that relayout() does not jump to the end. Its
    // onScrolled() then decides afresh: at the end with a maximum of 1000, a trace adding 200 px
    // leaves the value 200 short, so following stays off and the signal is sent below. If the view
    // is still near the end, following comes back on.
    m_following = false;
    relayout(false);
    if (following && !m_following)
        emit followingChanged(false);
    viewport()->update();
}

// Passes no palette, since this class uses the result only for text and geometry; paintEvent()
// lays out with colours itself.
LogRowLayout LogListView::rowLayout(int row) const
{
    const LogRow& entry = m_rows->rows()[size_t(row)];
    return layoutLogRow(entry, m_width, entry.item && isExpanded(entry.item.get()), nullptr);
}

QString LogListView::rowPlainText(int row) const { return rowLayout(row).plain; }

QPointF LogListView::pointOf(int row, QPointF inRow) const
{
    return QPointF(inRow.x(), m_tops[size_t(row)] - verticalScrollBar()->value() + inRow.y());
}

// Both row indexes must be valid when there are rows. The ends are kept in the order given, so
// `from` stays the fixed end while a drag or Shift click moves the other, and readers sort them.
void LogListView::select(Position from, Position to)
{
    if (rowCount() == 0)
        return;
    m_hasSelection = true;
    m_anchor = from;
    m_cursor = to;
    m_anchorSelectionRow = m_rows->rows()[size_t(from.row)];
    m_cursorSelectionRow = m_rows->rows()[size_t(to.row)];
    viewport()->update();
}

void LogListView::selectAll()
{
    if (rowCount() == 0)
        return;
    select(Position { 0, 0 }, Position { rowCount() - 1, int(rowPlainText(rowCount() - 1).size()) });
}

void LogListView::clearSelection()
{
    if (!m_hasSelection)
        return;
    m_hasSelection = false;
    m_selecting = false;
    viewport()->update();
}

// Moves both ends to their rows' new indexes and leaves the offsets alone, as they count within
// the row's text. If either row has left, the whole selection goes rather than shrinking to what
// remains.
void LogListView::remapSelection()
{
    if (!m_hasSelection)
        return;
    const int anchor = findRow(m_anchorSelectionRow, m_anchor.row);
    const int cursor = findRow(m_cursorSelectionRow, m_cursor.row);
    if (anchor < 0 || cursor < 0) {
        clearSelection();
        return;
    }
    m_anchor.row = anchor;
    m_cursor.row = cursor;
}

QString LogListView::selectedText() const
{
    if (!hasSelection())
        return {};
    // Positions compare by row, then by offset, so a selection dragged upwards reads the same as
    // one dragged down. From row 2 offset 5 to row 4 offset 3, the result is row 2 from its sixth
    // character, all of row 3 and three characters of row 4, joined by newlines.
    const Position from = std::min(m_anchor, m_cursor);
    const Position to = std::max(m_anchor, m_cursor);
    if (from.row == to.row)
        return rowPlainText(from.row).mid(from.offset, to.offset - from.offset);
    QStringList parts;
    parts << rowPlainText(from.row).mid(from.offset);
    for (int row = from.row + 1; row < to.row; ++row)
        parts << rowPlainText(row);
    parts << rowPlainText(to.row).left(to.offset);
    return parts.join(QLatin1Char('\n'));
}

bool LogListView::copySelection()
{
    const QString text = selectedText();
    if (text.isEmpty())
        return false;
    QGuiApplication::clipboard()->setText(text);
    return true;
}

// A point above the content gives the very start and one below it the end of the last row, so a
// drag beyond the rows selects through to that end.
LogListView::Position LogListView::positionAt(QPointF point) const
{
    if (rowCount() == 0)
        return {};
    const double y = verticalScrollBar()->value() + point.y();
    if (y < 0)
        return {};
    if (y >= contentHeight())
        return Position { rowCount() - 1, int(rowPlainText(rowCount() - 1).size()) };
    const int row = rowAt(y);
    return Position { row, rowLayout(row).offsetAt(QPointF(point.x(), y - m_tops[size_t(row)])) };
}

int LogListView::toggleRowAt(QPointF point) const
{
    const double y = verticalScrollBar()->value() + point.y();
    const int row = rowAt(y);
    // rowAt() clamps, so without the height check the empty space below a short log would count as
    // its last row.
    if (row < 0 || y >= contentHeight() || !m_rows->rows()[size_t(row)].record())
        return -1;
    const LogRowLayout layout = rowLayout(row);
    const LogTextBlock* toggle = layout.toggle();
    return toggle && toggle->bounds().contains(QPointF(point.x(), y - m_tops[size_t(row)])) ? row : -1;
}

void LogListView::setHoveredToggle(int row)
{
    if (m_hoveredToggle == row)
        return;
    m_hoveredToggle = row;
    viewport()->setCursor(row >= 0 ? Qt::PointingHandCursor : Qt::IBeamCursor);
    viewport()->update();
}

void LogListView::paintEvent(QPaintEvent*)
{
    UiProbe::mark("log-paint");
    QPainter painter(viewport());
    const tovril::TovrilThemeData& theme = themeAbove(this);
    painter.fillRect(viewport()->rect(), theme.colorScheme().background.toQColor());
    const LogPalette palette = LogPalette::from(theme);
    const LogMonoMetrics& metrics = LogMonoMetrics::instance();
    const int value = verticalScrollBar()->value();
    const int height = viewport()->height();
    const Position from = std::min(m_anchor, m_cursor);
    const Position to = std::max(m_anchor, m_cursor);
    const bool selecting = hasSelection();
    m_paintedRows = 0;
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Starts at the row under the top edge and stops at the first one whose top is past the bottom
    // edge, so the cost depends on the rows in view and not on the log's length.
    for (int row = std::max(0, rowAt(value));
         row >= 0 && row < rowCount() && m_tops[size_t(row)] < value + height; ++row) {
        const LogRow& entry = m_rows->rows()[size_t(row)];
        const LogRowLayout layout
            = layoutLogRow(entry, m_width, entry.item && isExpanded(entry.item.get()), &palette);
        painter.save();
        // Whole pixels: text and rules stay crisp on any row.
        painter.translate(0, std::round(m_tops[size_t(row)] - value));
        ++m_paintedRows;
        int selectedFrom = 0;
        int selectedTo = 0;
        if (selecting && row >= from.row && row <= to.row) {
            selectedFrom = row == from.row ? from.offset : 0;
            selectedTo = row == to.row ? to.offset : int(layout.plain.size());
        }
        for (const LogTextBlock& block : layout.blocks) {
            const double lineHeight = block.lineHeight();
            // Selection offsets count in the row's plain text and line ranges in the block's own
            // text, so plainStart converts between them. A block at plainStart 5 with a line from
            // 10 to 20 and a selection from 18 to 22 highlights 13 to 17. A negative plainStart
            // marks a block outside the plain text, which is never highlighted.
            if (selectedTo > selectedFrom && block.plainStart >= 0) {
                for (size_t i = 0; i < block.lines.size(); ++i) {
                    const auto [start, end] = block.lines[i];
                    const int a = std::max(start, selectedFrom - block.plainStart);
                    const int b = std::min(end, selectedTo - block.plainStart);
                    if (a >= b)
                        continue;
                    const QStringView text(block.text);
                    const double x1
                        = block.origin.x() + logCellCount(text.sliced(start, a - start)) * block.cellWidth();
                    const double x2 = x1 + logCellCount(text.sliced(a, b - a)) * block.cellWidth();
                    painter.fillRect(
                        QRectF(x1, block.origin.y() + double(i) * lineHeight, x2 - x1, lineHeight),
                        palette.selection.toQColor());
                }
            }
            QFont font = block.trace ? metrics.traceFont() : metrics.font(block.weight);
            const bool underline = block.toggle && row == m_hoveredToggle;
            if (underline)
                font.setUnderline(true);
            // Needed even when a glyph table is used, because drawRun() may fall back to drawText,
            // which takes the painter's font.
            painter.setFont(font);
            const LogGlyphTable* glyphs = underline ? nullptr
                : block.trace                       ? &metrics.traceGlyphs()
                                                    : &metrics.glyphs(block.weight);
            const double baseline = block.trace ? metrics.traceBaseline : metrics.baseline;
            for (size_t i = 0; i < block.lines.size(); ++i) {
                const auto [start, end] = block.lines[i];
                const double y = block.origin.y() + double(i) * lineHeight + baseline;
                // Splits the line where the tail colour begins. With tailFrom 6, a line from 0 to
                // 10 changes colour at 6, while one from 10 to 20 clamps to 10 and is all tail.
                const int tail = block.tailFrom < 0 ? end : std::clamp(block.tailFrom, start, end);
                drawRun(painter, block, glyphs, start, start, tail, y, block.color);
                drawRun(painter, block, glyphs, start, tail, end, y, block.tailColor);
            }
        }
        if (layout.operationSuccess) {
            const bool success = *layout.operationSuccess;
            tovril::paintIconGlyph(painter, layout.markBox, success ? AppIcons::check : AppIcons::x,
                kMarkSize, success ? palette.success : palette.failure);
        }
        if (layout.rule) {
            // The half pixel centres the one-pixel pen on a single pixel row.
            const double y = std::floor(layout.rule->first.y()) + 0.5;
            painter.setPen(QPen(palette.rule.toQColor(), 1));
            painter.drawLine(QPointF(layout.rule->first.x(), y), QPointF(layout.rule->second.x(), y));
        }
        painter.restore();
    }
}

void LogListView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    const double width = viewport()->width();
    // Wrapping depends on the width alone, so a change of height keeps the measured rows and only
    // updates the scroll range. m_width starts at -1, so the first resize always measures.
    if (width != m_width) {
        m_width = width;
        measureAll();
        relayout(true);
    } else {
        relayout(false);
    }
}

void LogListView::scrollContentsBy(int, int)
{
    viewport()->update();
    onScrolled();
}

void LogListView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const QPointF point = event->position();
    const int toggle = toggleRowAt(point);
    // A click on a toggle opens or closes the trace and neither starts nor changes a selection.
    if (toggle >= 0) {
        toggleTrace(toggle);
        return;
    }
    const Position at = positionAt(point);
    if (rowCount() == 0)
        return;
    // A plain click stores an empty selection, which hasSelection() reports as none but which
    // still gives a later Shift click its fixed end.
    if ((event->modifiers() & Qt::ShiftModifier) && m_hasSelection)
        select(m_anchor, at);
    else
        select(at, at);
    m_selecting = true;
}

void LogListView::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF point = event->position();
    if (m_selecting && (event->buttons() & Qt::LeftButton)) {
        // Dragging past an edge scrolls the list along.
        QScrollBar* bar = verticalScrollBar();
        // Each move scrolls by the distance past the edge, so 15 px above the top scrolls up 15
        // px. The position is taken after scrolling, so the selection reaches the rows just
        // brought into view.
        if (point.y() < 0)
            bar->setValue(bar->value() + int(point.y()));
        else if (point.y() > viewport()->height())
            bar->setValue(bar->value() + int(point.y()) - viewport()->height());
        select(m_anchor, positionAt(point));
        return;
    }
    setHoveredToggle(toggleRowAt(point));
}

void LogListView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_selecting = false;
    QAbstractScrollArea::mouseReleaseEvent(event);
}

// Selects the run of letters, digits and underscores around the click, so `user_id` in `user_id=5`
// is taken whole. With no such character on either side, the selection is empty.
void LogListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || rowCount() == 0 || toggleRowAt(event->position()) >= 0)
        return;
    const Position at = positionAt(event->position());
    const QString text = rowPlainText(at.row);
    int start = at.offset;
    int end = at.offset;
    while (start > 0 && isWordCharacter(text[start - 1]))
        --start;
    while (end < text.size() && isWordCharacter(text[end]))
        ++end;
    select(Position { at.row, start }, Position { at.row, end });
}

void LogListView::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void LogListView::leaveEvent(QEvent* event)
{
    setHoveredToggle(-1);
    QAbstractScrollArea::leaveEvent(event);
}

} // namespace corvane
