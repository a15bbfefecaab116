#pragma once

// Where every piece of a log row goes: the gutter (level word or operation mark, time), the
// message with its label, the error, the stack-trace toggle and the open trace, an operation's
// text and rule, a line of app output. The same layout paints the row, finds the character under
// the pointer and gives the text a copy takes; measuring only counts lines.

#include "app/ui/server_log/log_rows.h"
#include "packages/tovril/src/theme/data.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace corvane {

// The log's colours, from the kit scheme in force.
struct LogPalette {
    tovril::Color text;
    tovril::Color muted;
    tovril::Color rule;
    tovril::Color info;
    tovril::Color warning;
    tovril::Color error;
    tovril::Color success;
    tovril::Color failure;
    tovril::Color selection;

    [[nodiscard]] tovril::Color level(RunnerLogLevel level) const;
    [[nodiscard]] static LogPalette from(const tovril::TovrilThemeData& theme);
};

// A run of text of one row: one paragraph or more, broken into lines of `columns` cells (never
// broken when columns is 0).
struct LogTextBlock {
    QString text;
    QPointF origin;
    int columns = 0;
    bool trace = false;
    int weight = 400;
    tovril::Color color;
    // From this index on, the text is in `tailColor` (a record's label, an operation's duration).
    int tailFrom = -1;
    tovril::Color tailColor;
    // Where the block's text starts in the row's copied text; -1 when it cannot be selected.
    int plainStart = -1;
    bool toggle = false;
    std::vector<std::pair<int, int>> lines;

    [[nodiscard]] double lineHeight() const;
    [[nodiscard]] double cellWidth() const;
    [[nodiscard]] double bottom() const { return origin.y() + lineHeight() * double(lines.size()); }
    [[nodiscard]] QRectF bounds() const;
};

struct LogRowLayout {
    std::vector<LogTextBlock> blocks;
    // What a copy of the whole row gives.
    QString plain;
    double height = 0;
    // An operation's mark (success or not) in the gutter, and the rule after its text.
    std::optional<bool> operationSuccess;
    QRectF markBox;
    std::optional<std::pair<QPointF, QPointF>> rule;

    [[nodiscard]] const LogTextBlock* toggle() const;
    // The index in `plain` nearest to `point` (row coordinates).
    [[nodiscard]] int offsetAt(QPointF point) const;
};

// The number of stack-trace lines a toggle counts (trailing white space left out); 0 for none.
[[nodiscard]] int stackTraceLineCount(const RunnerLogRecord& record);
// "▸ 3-line stack trace" or "▾ 3-line stack trace".
[[nodiscard]] QString stackTraceToggleText(int lines, bool expanded);

// The row laid out for `width`; without a palette the colours are left unset.
[[nodiscard]] LogRowLayout layoutLogRow(
    const LogRow& row, double width, bool expanded, const LogPalette* palette);
// The row's height at `width`, counted without laying text out.
[[nodiscard]] double measureLogRow(const LogRow& row, double width, bool expanded);

} // namespace corvane
