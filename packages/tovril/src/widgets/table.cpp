#include "packages/tovril/src/widgets/table.h"

#include "packages/tovril/src/widgets/slot.h"
#include "packages/tovril/src/widgets/styled_text.h"
#include "packages/tovril/src/widgets/theme.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tovril {
namespace {

constexpr double defaultRowExtent = 48;

} // namespace

// ---- span extents ----------------------------------------------------------------------------

TovrilSpanExtent::TovrilSpanExtent(std::shared_ptr<const Compute> compute)
    : m_compute(std::move(compute))
{
}

TovrilSpanExtent TovrilSpanExtent::custom(Compute compute)
{
    return TovrilSpanExtent(std::make_shared<const Compute>(std::move(compute)));
}

TovrilSpanExtent TovrilSpanExtent::fixed(double pixels)
{
    return custom([pixels](const Delegate&) { return pixels; });
}

TovrilSpanExtent TovrilSpanExtent::fractional(double fraction)
{
    return custom([fraction](const Delegate& d) { return fraction * d.viewportExtent; });
}

TovrilSpanExtent TovrilSpanExtent::remaining()
{
    return custom([](const Delegate& d) { return d.viewportExtent - d.precedingExtent; });
}

TovrilSpanExtent TovrilSpanExtent::combining(
    TovrilSpanExtent first, TovrilSpanExtent second, std::function<double(double, double)> combiner)
{
    // The parts combine their own raw results; only the combination is kept from going below 0.
    return custom(
        [first, second, combiner](const Delegate& d) { return combiner(first.raw(d), second.raw(d)); });
}

TovrilSpanExtent TovrilSpanExtent::max(TovrilSpanExtent first, TovrilSpanExtent second)
{
    return combining(std::move(first), std::move(second), [](double a, double b) { return std::max(a, b); });
}

TovrilSpanExtent TovrilSpanExtent::min(TovrilSpanExtent first, TovrilSpanExtent second)
{
    return combining(std::move(first), std::move(second), [](double a, double b) { return std::min(a, b); });
}

TovrilSpanExtent TovrilSpanExtent::sum(TovrilSpanExtent first, TovrilSpanExtent second)
{
    return combining(std::move(first), std::move(second), [](double a, double b) { return a + b; });
}

double TovrilSpanExtent::raw(const Delegate& delegate) const
{
    return m_compute && *m_compute ? (*m_compute)(delegate) : 0.0;
}

double TovrilSpanExtent::calculate(const Delegate& delegate) const
{
    const double extent = raw(delegate);
    // A span wider than what is left (a remaining extent after too wide columns) would overlap
    // its neighbours backwards; it takes no room instead.
    return std::isfinite(extent) ? std::max(0.0, extent) : 0.0;
}

std::vector<double> columnExtents(const TovrilColumnSpanExtent& extent, int count, double viewportWidth)
{
    std::vector<double> extents;
    extents.reserve(std::size_t(std::max(0, count)));
    double preceding = 0;
    for (int i = 0; i < count; ++i) {
        const TovrilSpanExtent span = extent ? extent(i) : TovrilSpanExtent::fractional(1.0 / count);
        const double e = span.calculate({ preceding, viewportWidth });
        extents.push_back(e);
        preceding += e;
    }
    return extents;
}

// ---- body ------------------------------------------------------------------------------------

// The surface rows and cells lie on: as wide as the viewport and as high as the rows.
class TovrilTable::Body final : public QWidget {
public:
    explicit Body(TovrilTable* table)
        : m_table(table)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        m_table->paintRows(painter, event->rect());
    }
    void enterEvent(QEnterEvent* event) override
    {
        m_table->m_pointerGlobal = event->globalPosition();
        m_table->pointerAt(event->position());
        // Moves over cell content go to the content's widgets, and Qt drops those that reach a
        // widget without mouse tracking before they could bubble up here; the table hears them
        // all through the application's event filters while the pointer is inside.
        if (!m_table->m_watchingPointer) {
            qApp->installEventFilter(m_table);
            m_table->m_watchingPointer = true;
        }
    }
    void leaveEvent(QEvent*) override
    {
        if (m_table->m_watchingPointer) {
            qApp->removeEventFilter(m_table);
            m_table->m_watchingPointer = false;
        }
        m_table->m_pointerGlobal.reset();
        m_table->pointerAt(std::nullopt);
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        m_table->m_pointerGlobal = event->globalPosition();
        m_table->pointerAt(event->position());
    }

private:
    TovrilTable* m_table;
};

// ---- table -----------------------------------------------------------------------------------

TovrilTable* TovrilTable::list(Rows rows, TovrilColumnSpanExtent columnSpanExtent, QWidget* parent)
{
    return new TovrilTable(std::move(rows), std::move(columnSpanExtent), parent);
}

TovrilTable::TovrilTable(Rows rows, TovrilColumnSpanExtent columnSpanExtent, QWidget* parent)
    : QWidget(parent)
    , m_rowCount(int(rows.size()))
    , m_columnCount(rows.empty() ? 0 : int(rows.front().size()))
    , m_columnSpanExtent(std::move(columnSpanExtent))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setWidgetResizable(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setAutoFillBackground(false);
    m_body = new Body(this);
    m_scroll->setWidget(m_body);
    // The scroll area fills what it adopts; rows lie on whatever is behind the table.
    m_body->setAutoFillBackground(false);
    m_scroll->viewport()->installEventFilter(this);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        // Rows move under a resting pointer: judge again where it is.
        if (m_pointerGlobal)
            pointerAt(m_body->mapFromGlobal(*m_pointerGlobal));
    });

    // Every position is claimed by the first cell whose span covers it; later entries there are
    // covered and skipped.
    std::vector<std::vector<bool>> covered(
        std::size_t(m_rowCount), std::vector<bool>(std::size_t(m_columnCount), false));
    for (int r = 0; r < m_rowCount; ++r) {
        std::vector<TovrilTableCell>& row = rows[std::size_t(r)];
        for (int c = 0; c < int(row.size()); ++c) {
            TovrilTableCell& cell = row[std::size_t(c)];
            const bool inside = c < m_columnCount && !covered[std::size_t(r)][std::size_t(c)];
            if (!inside) {
                // Content at a covered or extra position has no place; it is not shown.
                delete cell.child;
                continue;
            }
            const int rowSpan = std::clamp(cell.rowMergeSpan, 1, m_rowCount - r);
            const int columnSpan = std::clamp(cell.columnMergeSpan, 1, m_columnCount - c);
            for (int rr = r; rr < r + rowSpan; ++rr) {
                for (int cc = c; cc < c + columnSpan; ++cc)
                    covered[std::size_t(rr)][std::size_t(cc)] = true;
            }
            if (!cell.child)
                continue;
            auto* slot = new ScopedSlot(cell.child, m_body);
            m_cells.push_back({ r, c, rowSpan, columnSpan, cell.variant, cell.alignment, slot });
        }
    }
    resolve();
}

TovrilTable::~TovrilTable()
{
    if (m_watchingPointer)
        qApp->removeEventFilter(this);
}

QWidget* TovrilTable::body() const { return m_body; }

double TovrilTable::rowExtent() const
{
    // Rows are as high as the theme's cells, so a theme with other cells keeps rows and cells
    // (and callers sizing the table by cell height × rows) in agreement.
    const TovrilThemeData* theme = TovrilTheme::maybeOf(this, false);
    return theme ? theme->tableTheme().cellHeight.value_or(defaultRowExtent) : defaultRowExtent;
}

std::vector<double> TovrilTable::currentColumnExtents() const
{
    return columnExtents(m_columnSpanExtent, m_columnCount, m_scroll->viewport()->width());
}

ScopedSlot* TovrilTable::cellAt(int row, int column) const
{
    for (const PlacedCell& cell : m_cells) {
        if (cell.row == row && cell.column == column)
            return cell.slot;
    }
    return nullptr;
}

QRect TovrilTable::cellRect(int row, int column, int rowSpan, int columnSpan) const
{
    const std::vector<double> extents = currentColumnExtents();
    double start = 0;
    for (int c = 0; c < column && c < int(extents.size()); ++c)
        start += extents[std::size_t(c)];
    double span = 0;
    for (int c = column; c < column + columnSpan && c < int(extents.size()); ++c)
        span += extents[std::size_t(c)];
    const double h = rowExtent();
    double left = start;
    if (layoutDirection() == Qt::RightToLeft)
        left = m_body->width() - start - span;
    // Neighbouring spans share their rounded edges, so no pixel falls between two cells.
    const QPoint topLeft(int(std::lround(left)), int(std::lround(row * h)));
    const QPoint bottomRight(int(std::lround(left + span)), int(std::lround((row + rowSpan) * h)));
    return QRect(topLeft, bottomRight - QPoint(1, 1));
}

void TovrilTable::dependencyChanged() { resolve(); }

void TovrilTable::resolve()
{
    const TovrilThemeData* theme = TovrilTheme::maybeOf(this);
    if (!theme)
        return;
    const TovrilTableTheme& record = theme->tableTheme();
    const Color foreground = theme->colorScheme().foreground;
    for (const PlacedCell& cell : m_cells) {
        const std::optional<TextStyle>& style = cell.variant == TovrilTableCellVariant::header
            ? record.cellHeaderStyle
            : cell.variant == TovrilTableCellVariant::footer ? record.cellFooterStyle
                                                             : record.cellStyle;
        cell.slot->setTextStyle(fallback(style.value_or(TextStyle {}), foreground));
        cell.slot->setPadding(record.cellPadding.value_or(Insets::zero()));
        cell.slot->setAlignment(
            cell.alignment.value_or(record.cellAlignment.value_or(Alignment::centerLeft())));
    }
    updateGeometry();
    layoutBody();
}

void TovrilTable::layoutBody()
{
    const QWidget* viewport = m_scroll->viewport();
    m_body->resize(viewport->width(), int(std::lround(m_rowCount * rowExtent())));
    for (const PlacedCell& cell : m_cells)
        cell.slot->setGeometry(cellRect(cell.row, cell.column, cell.rowSpan, cell.columnSpan));
    m_body->update();
}

void TovrilTable::paintRows(QPainter& painter, const QRect& exposed) const
{
    const TovrilThemeData* theme = TovrilTheme::maybeOf(this, false);
    if (!theme || m_rowCount == 0)
        return;
    const TovrilColorScheme& scheme = theme->colorScheme();
    const double h = rowExtent();
    const double width = m_body->width();
    const int first = std::clamp(int(exposed.top() / h), 0, m_rowCount - 1);
    const int last = std::clamp(int(exposed.bottom() / h), 0, m_rowCount - 1);
    for (int row = first; row <= last; ++row) {
        const QRectF area(0, row * h, width, h);
        if (m_hoveredRow == row)
            painter.fillRect(area, scheme.muted.withAlpha(0.5).toQColor());
        // A line along the bottom edge, inside the row; the last row has none.
        if (row != m_rowCount - 1)
            painter.fillRect(QRectF(0, area.bottom() - 1, width, 1), scheme.border.toQColor());
    }
}

QSize TovrilTable::sizeHint() const
{
    // As high as its rows (so it does not scroll when given the room); as wide as the columns
    // take in the width it has now.
    double width = 0;
    for (double e : columnExtents(m_columnSpanExtent, m_columnCount, this->width()))
        width += e;
    return QSize(int(std::ceil(width)), int(std::ceil(m_rowCount * rowExtent())));
}

void TovrilTable::resizeEvent(QResizeEvent*)
{
    m_scroll->setGeometry(rect());
    layoutBody();
}

bool TovrilTable::event(QEvent* event)
{
    if (event->type() == QEvent::LayoutDirectionChange)
        layoutBody();
    return QWidget::event(event);
}

bool TovrilTable::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_scroll->viewport()) {
        if (event->type() == QEvent::Resize)
            layoutBody();
        return false;
    }
    // Pointer moves over the cells' own widgets (installed only while the pointer is inside).
    if (event->type() == QEvent::MouseMove && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget != m_body && m_body->isAncestorOf(widget)) {
            const auto* move = static_cast<QMouseEvent*>(event);
            m_pointerGlobal = move->globalPosition();
            pointerAt(m_body->mapFromGlobal(move->globalPosition()));
        }
    }
    return false;
}

void TovrilTable::pointerAt(std::optional<QPointF> position)
{
    std::optional<int> row;
    if (position && position->x() >= 0 && position->x() < m_body->width() && position->y() >= 0) {
        const int index = int(position->y() / rowExtent());
        if (index < m_rowCount)
            row = index;
    }
    if (row == m_pointerRow)
        return;
    const std::optional<int> previous = std::exchange(m_pointerRow, row);
    // The row entered hears first, then the row left, both with the same position.
    if (row)
        enterRow(*row, *position);
    if (previous)
        exitRow(*previous, position);
}

void TovrilTable::enterRow(int row, QPointF position)
{
    m_enterPosition = position;
    setHoveredRow(row);
}

void TovrilTable::exitRow(int, std::optional<QPointF> position)
{
    // Leaving the table has no position inside it: always a different one.
    if (!position || position != m_enterPosition)
        setHoveredRow(std::nullopt);
}

void TovrilTable::setHoveredRow(std::optional<int> row)
{
    if (row == m_hoveredRow)
        return;
    m_hoveredRow = row;
    m_body->update();
    emit hoveredRowChanged(row);
}

} // namespace tovril
