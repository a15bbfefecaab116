/*
 * Turns a log row and a width into positioned blocks of text, or into a height alone. layoutLogRow
 * picks the kind of row and hands its blocks to a RowBuilder, which adds their text to the copied
 * string, wraps them and stores them; the bottom of one block becomes the top of the next below
 * it. measureLogRow goes through the same cases by counting lines, so paddings, column counts and
 * blocks must stay equal in both, or a row gets a height its text does not fill. offsetAt goes the
 * other way, from a point to an index in the copied text.
 */
#include "app/ui/server_log/log_row_layout.h"

#include "app/theme/app_theme.h"
#include "app/ui/server_log/log_format.h"
#include "app/ui/server_log/log_mono.h"

#include <algorithm>
#include <cmath>

namespace corvane {

using tovril::Color;
using Metrics = LogMonoMetrics;

namespace {

constexpr double kRecordPadding = 1.5;
constexpr double kOperationPadding = 3.5;

int columnsFor(double width, double cellWidth)
{
    return std::max(1, int(std::floor(width / cellWidth + 1e-6)));
}

// The indent is 5 + 1 + 12 + 1 = 19 cells, so with 7-pixel cells the body starts at 12 + 133 =
// 145.
double bodyX()
{
    return Metrics::kSidePadding + Metrics::kMessageIndentCells * Metrics::instance().charWidth;
}

// With 7-pixel cells, a width of 360 leaves 360 - 145 - 12 = 203 pixels, or 29 columns.
int bodyColumns(double width)
{
    return columnsFor(width - bodyX() - Metrics::kSidePadding, Metrics::instance().charWidth);
}

double traceX() { return bodyX() + 2 * Metrics::instance().charWidth; }

// The trace has a smaller font, so its columns are counted in its own cell width, while its indent
// is two cells of the log font.
int traceColumns(double width)
{
    return columnsFor(width - traceX() - Metrics::kSidePadding, Metrics::instance().traceCharWidth);
}

// The result is a view into the record's string, so the record must outlive it. A trace of nothing
// but white space comes out empty and counts as no trace.
QStringView trimmedTrace(const RunnerLogRecord& record)
{
    if (!record.stackTrace)
        return {};
    QStringView trace(*record.stackTrace);
    qsizetype end = trace.size();
    while (end > 0 && trace[end - 1].isSpace())
        --end;
    return trace.first(end);
}

// The message paragraph: the message, then two spaces and the label when there is one.
QString messageText(const RunnerLogRecord& record)
{
    if (!record.label)
        return record.message;
    // messageFitsOneLine counts these two spaces as well, so the separator must have the same
    // length in both places.
    return record.message + QStringLiteral("  ") + *record.label;
}

// An error that is set but empty gets no block and no line; layout and measuring both ask here, so
// they agree.
bool hasError(const RunnerLogRecord& record) { return record.error && !record.error->isEmpty(); }

void wrapBlock(LogTextBlock& block)
{
    block.lines.clear();
    // wrapLogText would raise 0 columns to 1 and break after each character, so an unwrapped block
    // gets its single line here.
    if (block.columns <= 0) {
        block.lines.emplace_back(0, int(block.text.size()));
        return;
    }
    wrapLogText(block.text, block.columns, [&](int start, int end) { block.lines.emplace_back(start, end); });
}

// The operation's text cut to `columns` cells with an ellipsis.
QString fitOperationText(const QString& text, int columns, int* tailFrom)
{
    if (logCellCount(text) <= columns)
        return text;
    // One cell is set aside for the ellipsis, and the lookup aims half a cell short of the rest.
    // With 10 columns it aims at 8.5, so a wide character over cells 8 to 10 is left out. When the
    // cut falls inside the label, the tail start moves back to it, and the ellipsis takes the tail
    // colour.
    const int keep = logIndexAtCell(text, std::max(0, columns - 1) - 0.5);
    *tailFrom = std::min(*tailFrom, keep);
    return text.left(keep) + QChar(0x2026);
}

// Blocks reach the layout only through add(). The reference it returns points into a growing
// vector and holds only until the next add(), so callers finish their changes to a block before
// adding another.
class RowBuilder {
public:
    explicit RowBuilder(LogRowLayout& layout)
        : m_layout(layout)
    {
    }

    // Adds a block; `separator` goes into the copied text before it.
    LogTextBlock& add(LogTextBlock block, QChar separator = QChar())
    {
        // A plainStart of 0 coming in means "selectable" and is replaced by the real offset; -1
        // keeps the block out of the copied text. The separator belongs to no block: after 5
        // characters it takes index 5 and the block starts at 6.
        if (block.plainStart == 0) {
            if (!m_layout.plain.isEmpty() && !separator.isNull())
                m_layout.plain += separator;
            block.plainStart = int(m_layout.plain.size());
            m_layout.plain += block.text;
        }
        // Wrapping comes before the block is returned because bottom() multiplies by the number of
        // lines.
        wrapBlock(block);
        m_layout.blocks.push_back(std::move(block));
        return m_layout.blocks.back();
    }

private:
    LogRowLayout& m_layout;
};

LogTextBlock textBlock(QString text, QPointF origin, int columns, Color color, bool selectable = true)
{
    LogTextBlock block;
    block.text = std::move(text);
    block.origin = origin;
    block.columns = columns;
    block.color = color;
    block.plainStart = selectable ? 0 : -1;
    return block;
}

} // namespace

Color LogPalette::level(RunnerLogLevel value) const
{
    switch (value) {
    case RunnerLogLevel::debug:
        return muted;
    case RunnerLogLevel::info:
        return info;
    case RunnerLogLevel::warning:
        return warning;
    case RunnerLogLevel::error:
    case RunnerLogLevel::fatal:
        return error;
    }
    // Reached only by a value that matches none of the cases.
    return text;
}

LogPalette LogPalette::from(const tovril::TovrilThemeData& theme)
{
    const tovril::TovrilColorScheme& scheme = theme.colorScheme();
    LogPalette palette;
    palette.text = scheme.foreground;
    palette.muted = scheme.mutedForeground;
    palette.rule = scheme.border;
    palette.info = scheme.primary;
    palette.warning = AppColorScheme::warning(scheme);
    palette.error = scheme.destructive;
    palette.success = AppColorScheme::success(scheme);
    palette.failure = scheme.destructive;
    palette.selection = scheme.selection;
    return palette;
}

// With the factor of 1.45 this is 10.5 * 1.45 = 15.225 for a trace and 11.5 * 1.45 = 16.675 for
// other text.
double LogTextBlock::lineHeight() const { return trace ? Metrics::kTraceLineHeight : Metrics::kLineHeight; }

double LogTextBlock::cellWidth() const
{
    return trace ? Metrics::instance().traceCharWidth : Metrics::instance().charWidth;
}

// The widest line sets the width, including spaces that hang past the last column, so the
// rectangle can be wider than `columns` cells. It needs a wrapped block: without lines it has no
// size.
QRectF LogTextBlock::bounds() const
{
    int cells = 0;
    for (const auto& [start, end] : lines)
        cells = std::max(cells, logCellCount(QStringView(text).sliced(start, end - start)));
    return QRectF(origin, QSizeF(cells * cellWidth(), bottom() - origin.y()));
}

// The pointer leads into `blocks` and lasts only while that vector is left unchanged. layoutLogRow
// adds at most one toggle, so the first one found is the one.
const LogTextBlock* LogRowLayout::toggle() const
{
    for (const LogTextBlock& block : blocks) {
        if (block.toggle)
            return &block;
    }
    return nullptr;
}

int LogRowLayout::offsetAt(QPointF point) const
{
    // Several blocks share the first line (level, time, message): the point belongs to the last
    // one starting left of it, else (left of them all) to the first.
    const LogTextBlock* containing = nullptr;
    bool containingLeft = false;
    const LogTextBlock* above = nullptr;
    for (const LogTextBlock& block : blocks) {
        // Blocks outside the copied text have no index to give. A point on the stack-trace toggle
        // therefore falls through to the end of the text above it.
        if (block.plainStart < 0 || block.origin.y() > point.y())
            continue;
        if (point.y() < block.bottom()) {
            const bool left = block.origin.x() <= point.x();
            if (!containing || (left && (!containingLeft || block.origin.x() >= containing->origin.x()))) {
                containing = &block;
                containingLeft = left;
            }
        } else if (!above || block.bottom() >= above->bottom()) {
            // On equal bottoms the later block wins, so below a one-line record the message is
            // chosen and not the time beside it.
            above = &block;
        }
    }
    if (!containing) {
        // With no selectable block at or above the point, it lies before all the text.
        if (!above)
            return 0;
        return above->plainStart + int(above->text.size());
    }
    const LogTextBlock& block = *containing;
    const int lineIndex = std::clamp(
        int(std::floor((point.y() - block.origin.y()) / block.lineHeight())), 0, int(block.lines.size()) - 1);
    const auto [start, end] = block.lines[size_t(lineIndex)];
    // This is negative for a point left of the block.
    const double cell = (point.x() - block.origin.x()) / block.cellWidth();
    // The lookup sees one line only, so the line's start is added back. If a block starts at 19 in
    // the copied text and its second line at 30, a point at cell 4.2 over plain ASCII gives 34 in
    // the block and 53 in the copy.
    const int index = start + logIndexAtCell(QStringView(block.text).sliced(start, end - start), cell);
    return block.plainStart + std::min(index, end);
}

int stackTraceLineCount(const RunnerLogRecord& record)
{
    const QStringView trace = trimmedTrace(record);
    // The trace has no trailing line feed by now, so "a\nb\n\n" has one line feed left and counts
    // as 2 lines.
    return trace.isEmpty() ? 0 : int(trace.count(u'\n')) + 1;
}

QString stackTraceToggleText(int lines, bool expanded)
{
    return QString(expanded ? QChar(0x25BE) : QChar(0x25B8))
        + QStringLiteral(" %1-line stack trace").arg(lines);
}

// Records and operations are tried first, and what is left is a line of app output. `y` carries
// the top of the next block down the row.
LogRowLayout layoutLogRow(const LogRow& row, double width, bool expanded, const LogPalette* palette)
{
    static const LogPalette none {};
    const LogPalette& colors = palette ? *palette : none;
    const Metrics& metrics = Metrics::instance();
    const double cell = metrics.charWidth;
    const double side = Metrics::kSidePadding;
    const QPointF timeAt(side + (Metrics::kLevelCells + 1) * cell, 0);
    LogRowLayout layout;
    RowBuilder builder(layout);

    if (const RunnerLogRecord* record = row.record()) {
        double y = kRecordPadding;
        LogTextBlock& level = builder.add(
            textBlock(logLevelWord(record->level), QPointF(side, y), 0, colors.level(record->level)));
        // The comparison relies on fatal ranking above error. The weight can be set after wrapping
        // because line breaks depend on cells alone.
        level.weight = record->level >= RunnerLogLevel::error ? 700 : 500;
        builder.add(textBlock(formatLogClock(record->time), timeAt + QPointF(0, y), 0, colors.muted), u' ');
        const int columns = bodyColumns(width);
        LogTextBlock message = textBlock(messageText(*record), QPointF(bodyX(), y), columns,
            record->source == RunnerLogSource::appCorvane ? colors.muted : colors.text);
        if (record->label) {
            // The two spaces before the label belong to the tail: for a 7-character message the
            // tail starts at 7 and the label at 9.
            message.tailFrom = int(record->message.size());
            message.tailColor = colors.muted;
        }
        y = builder.add(std::move(message), u' ').bottom();
        if (hasError(*record))
            y = builder.add(textBlock(*record->error, QPointF(bodyX(), y), columns, colors.error), u'\n')
                    .bottom();
        // The toggle is not selectable and the trace is added only when open, so copying a
        // collapsed row gives neither.
        if (const int traceLines = stackTraceLineCount(*record)) {
            LogTextBlock toggle = textBlock(stackTraceToggleText(traceLines, expanded), QPointF(bodyX(), y),
                columns, colors.muted, false);
            toggle.toggle = true;
            y = builder.add(std::move(toggle)).bottom();
            if (expanded) {
                LogTextBlock trace = textBlock(trimmedTrace(*record).toString(), QPointF(traceX(), y),
                    traceColumns(width), colors.muted);
                // This must be set before bottom() is read, since it selects the line height: ten
                // trace lines take 152.25 pixels, not 166.75.
                trace.trace = true;
                y = builder.add(std::move(trace), u'\n').bottom();
            }
        }
        layout.height = y + kRecordPadding;
        return layout;
    }

    if (const RunnerOperation* operation = row.operation()) {
        const double y = kOperationPadding;
        layout.operationSuccess = operation->success;
        layout.markBox = QRectF(side, y, Metrics::kLevelCells * cell, Metrics::kLineHeight);
        builder.add(
            textBlock(formatLogClock(operation->completedAt), timeAt + QPointF(0, y), 0, colors.muted));
        int tailFrom = int(operation->label.size());
        // Three columns are held back for the gap and the rule. At a width of 360 with 7-pixel
        // cells, 29 columns leave 26 for the text; a text that fills them puts the rule from 145 +
        // 27 * 7 = 334 to 348.
        const QString text = fitOperationText(operation->label + QStringLiteral(" (")
                + formatLogDuration(operation->duration) + QLatin1Char(')'),
            std::max(1, bodyColumns(width) - 3), &tailFrom);
        LogTextBlock& label = builder.add(
            textBlock(text, QPointF(bodyX(), y), 0, operation->success ? colors.success : colors.failure),
            u' ');
        label.weight = 600;
        label.tailFrom = tailFrom;
        label.tailColor = colors.muted;
        const double ruleStart = bodyX() + (logCellCount(text) + 1) * cell;
        const double ruleEnd = width - side;
        // A very narrow row has no room left after the text and gets no rule.
        if (ruleEnd > ruleStart) {
            const double middle = y + Metrics::kLineHeight / 2;
            layout.rule = std::pair(QPointF(ruleStart, middle), QPointF(ruleEnd, middle));
        }
        layout.height = y + Metrics::kLineHeight + kOperationPadding;
        return layout;
    }

    // App output has no gutter, so it starts at the side padding and wraps over the full width
    // between the paddings.
    const double y = kRecordPadding;
    const double bottom
        = builder.add(textBlock(row.line, QPointF(side, y), columnsFor(width - 2 * side, cell), colors.text))
              .bottom();
    layout.height = bottom + kRecordPadding;
    return layout;
}

// Whether the message paragraph (with its label) fits one line: most do, and this answers
// without building the paragraph.
bool messageFitsOneLine(const RunnerLogRecord& record, int columns)
{
    // UTF-16 units stand for cells here, which holds because the loop turns away all but printable
    // ASCII, including tabs and line feeds. A 20-character message with a 5-character label needs
    // 27 cells. A false answer only sends the caller to the full count, which may still find one
    // line.
    int cells = record.label ? 2 + int(record.label->size()) : 0;
    for (const QString* part : { &record.message, record.label ? &*record.label : nullptr }) {
        if (!part)
            continue;
        for (const QChar c : *part) {
            const char16_t u = c.unicode();
            // Anything but plain printable ASCII is measured the long way.
            if (u < 0x20 || u >= 0x7F)
                return false;
        }
    }
    cells += int(record.message.size());
    return cells <= columns;
}

double measureLogRow(const LogRow& row, double width, bool expanded)
{
    if (const RunnerLogRecord* record = row.record()) {
        const int columns = bodyColumns(width);
        int lines = messageFitsOneLine(*record, columns) ? 1
            : record->label                              ? wrappedLogLineCount(messageText(*record), columns)
                                                         : wrappedLogLineCount(record->message, columns);
        if (hasError(*record))
            lines += wrappedLogLineCount(*record->error, columns);
        double height = 2 * kRecordPadding;
        if (const int traceLines = stackTraceLineCount(*record)) {
            lines += wrappedLogLineCount(stackTraceToggleText(traceLines, expanded), columns);
            // Trace lines are added apart from `lines` because their height differs. Two message
            // lines, a one-line toggle and ten trace lines give 3 + 152.25 + 3 * 16.675 = 205.275.
            if (expanded)
                height += wrappedLogLineCount(trimmedTrace(*record), traceColumns(width))
                    * Metrics::kTraceLineHeight;
        }
        return height + lines * Metrics::kLineHeight;
    }
    // An operation is cut to fit and never wraps, so its height does not depend on the width.
    if (row.operation())
        return 2 * kOperationPadding + Metrics::kLineHeight;
    const int columns = columnsFor(width - 2 * Metrics::kSidePadding, Metrics::instance().charWidth);
    return 2 * kRecordPadding + wrappedLogLineCount(row.line, columns) * Metrics::kLineHeight;
}

} // namespace corvane
