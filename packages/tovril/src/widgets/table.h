#pragma once

// Rows of cells laid out by column extents and a fixed row height, inside a vertical scroll
// area that never scrolls sideways. Every row but the last has a 1-pixel line along its bottom
// edge, and the row under the pointer is tinted.

#include "packages/tovril/src/foundation/scope.h"
#include "packages/tovril/src/utils/geometry.h"

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QScrollArea;

namespace tovril {

class ScopedSlot;

// The extent of a column (or row), worked out when the table lays out from what the columns
// before it take and the viewport's extent. Extents are never negative: a computation that
// gives less than 0 gives 0.
class TovrilSpanExtent {
public:
    struct Delegate {
        // The sum of the extents of the spans before this one.
        double precedingExtent = 0;
        // The viewport's extent along the spans' axis (the available width for columns).
        double viewportExtent = 0;
    };
    using Compute = std::function<double(const Delegate&)>;

    // Exactly `pixels`.
    [[nodiscard]] static TovrilSpanExtent fixed(double pixels);
    // `fraction` of the viewport.
    [[nodiscard]] static TovrilSpanExtent fractional(double fraction);
    // What the spans before it leave of the viewport.
    [[nodiscard]] static TovrilSpanExtent remaining();
    [[nodiscard]] static TovrilSpanExtent custom(Compute compute);
    // Two extents combined by `combiner` (max, min, sum or any other).
    [[nodiscard]] static TovrilSpanExtent combining(
        TovrilSpanExtent first, TovrilSpanExtent second, std::function<double(double, double)> combiner);
    [[nodiscard]] static TovrilSpanExtent max(TovrilSpanExtent first, TovrilSpanExtent second);
    [[nodiscard]] static TovrilSpanExtent min(TovrilSpanExtent first, TovrilSpanExtent second);
    [[nodiscard]] static TovrilSpanExtent sum(TovrilSpanExtent first, TovrilSpanExtent second);

    [[nodiscard]] double calculate(const Delegate& delegate) const;

private:
    explicit TovrilSpanExtent(std::shared_ptr<const Compute> compute);
    [[nodiscard]] double raw(const Delegate& delegate) const;

    std::shared_ptr<const Compute> m_compute;
};

// Column index to its extent.
using TovrilColumnSpanExtent = std::function<TovrilSpanExtent(int index)>;

// The extents of `count` columns in a viewport `viewportWidth` wide, in order. Without a
// callback the columns share the width equally.
[[nodiscard]] std::vector<double> columnExtents(
    const TovrilColumnSpanExtent& extent, int count, double viewportWidth);

enum class TovrilTableCellVariant { header, cell, footer };

// One cell: its content, the rows and columns it spans from its position, its kind (which
// picks the text style) and the alignment of its content. Positions covered by a span that
// starts earlier are skipped, whatever the rows hold there (an empty cell by convention).
struct TovrilTableCell {
    QWidget* child = nullptr;
    int rowMergeSpan = 1;
    int columnMergeSpan = 1;
    TovrilTableCellVariant variant = TovrilTableCellVariant::cell;
    std::optional<Alignment> alignment {};
};

class TovrilTable final : public QWidget, public ScopeDependent {
    Q_OBJECT
public:
    using Rows = std::vector<std::vector<TovrilTableCell>>;

    // A table of these rows (the table takes their widgets). The first row's length is the
    // column count; no rows make an empty table.
    [[nodiscard]] static TovrilTable* list(
        Rows rows, TovrilColumnSpanExtent columnSpanExtent = {}, QWidget* parent = nullptr);
    ~TovrilTable() override;

    [[nodiscard]] int rowCount() const { return m_rowCount; }
    [[nodiscard]] int columnCount() const { return m_columnCount; }
    // The height of every row: the theme's cell height (48 by default).
    [[nodiscard]] double rowExtent() const;
    // Column extents for the current viewport, in column order.
    [[nodiscard]] std::vector<double> currentColumnExtents() const;

    // The row under the pointer, as the entry-position rule leaves it.
    [[nodiscard]] std::optional<int> hoveredRow() const { return m_hoveredRow; }

    // The widget rows and cells are laid out on (inside the scroll area), and the cell widget at a
    // position (the slot holding the caller's content), or nullptr for an empty or covered one.
    [[nodiscard]] QWidget* body() const;
    [[nodiscard]] QScrollArea* scrollArea() const { return m_scroll; }
    [[nodiscard]] ScopedSlot* cellAt(int row, int column) const;
    // A span's rectangle on the body.
    [[nodiscard]] QRect cellRect(int row, int column, int rowSpan = 1, int columnSpan = 1) const;

    [[nodiscard]] QSize sizeHint() const override;
    void dependencyChanged() override;

signals:
    void hoveredRowChanged(std::optional<int> row);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Body;
    struct PlacedCell {
        int row = 0;
        int column = 0;
        int rowSpan = 1;
        int columnSpan = 1;
        TovrilTableCellVariant variant = TovrilTableCellVariant::cell;
        std::optional<Alignment> alignment;
        ScopedSlot* slot = nullptr;
    };

    TovrilTable(Rows rows, TovrilColumnSpanExtent columnSpanExtent, QWidget* parent);

    void resolve();
    void layoutBody();
    void paintRows(QPainter& painter, const QRect& exposed) const;

    // The row pointer handlers, and the pointer as the body sees it (body coordinates).
    void enterRow(int row, QPointF position);
    void exitRow(int row, std::optional<QPointF> position);
    void pointerAt(std::optional<QPointF> position);
    void setHoveredRow(std::optional<int> row);

    int m_rowCount = 0;
    int m_columnCount = 0;
    TovrilColumnSpanExtent m_columnSpanExtent;
    std::vector<PlacedCell> m_cells;
    QScrollArea* m_scroll;
    Body* m_body;

    std::optional<int> m_hoveredRow;
    std::optional<QPointF> m_enterPosition;
    std::optional<int> m_pointerRow;
    std::optional<QPointF> m_pointerGlobal;
    bool m_watchingPointer = false;
};

} // namespace tovril
