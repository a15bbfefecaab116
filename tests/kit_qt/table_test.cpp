/*
 * Checks the table from column arithmetic up to painted pixels. The first test calls columnExtents
 * alone; the others build a table in a themed window through TableScene and compare cell geometry,
 * hover state and colours in a screenshot. Most expected numbers come from two facts: rows are 48
 * high unless the theme says otherwise, and labelAndValue() splits a width of 400 into 280 and
 * 120. Cell geometry is in the coordinates of the table's body, while the mouse and the screenshot
 * use the window's, so points go through a mapping first.
 */
#include "packages/tovril/src/widgets/slot.h"
#include "packages/tovril/src/widgets/table.h"
#include "packages/tovril/src/widgets/text.h"
#include "tests/kit_qt/themed_window.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace tovril {
namespace {

using test::colourNear;
using test::ThemedWindow;

// Cell content of a fixed size that takes pointer moves itself, as a button in a cell does.
class Content final : public QWidget {
public:
    explicit Content(QSize size = QSize(40, 20))
    {
        setFixedSize(size);
        // Without tracking, Qt delivers moves only while a button is held, and the hover test
        // moves the mouse with none pressed.
        setMouseTracking(true);
    }
    int moves = 0;

protected:
    void mouseMoveEvent(QMouseEvent* event) override
    {
        ++moves;
        // An accepted move is not passed on to the parent widgets, so the table cannot rely on
        // seeing it that way.
        event->accept();
    }
};

// Creates a new widget on each call, so a cell made here belongs in one table only.
TovrilTableCell text(const QString& value, TovrilTableCellVariant variant = TovrilTableCellVariant::cell)
{
    return { .child = new TovrilText(value), .variant = variant };
}

// The application's settings columns: the first takes what the fixed second leaves.
TovrilColumnSpanExtent labelAndValue()
{
    return [](int index) {
        // At a width of 400 the first column gets 400 - 120 = 280. At 100 the subtraction gives
        // -20, which columnExtents is expected to turn into 0.
        if (index == 1)
            return TovrilSpanExtent::fixed(120);
        return TovrilSpanExtent::custom(
            [](const TovrilSpanExtent::Delegate& d) { return d.viewportExtent - 120; });
    };
}

TEST(table, ColumnExtentsFromTheAvailableWidth)
{
    using E = TovrilSpanExtent;
    struct Case {
        const char* name;
        TovrilColumnSpanExtent extent;
        int count;
        double width;
        std::vector<double> expected;
    };
    // Fractions are of the whole width, not of what is left: 0.25 of 400 is 100 for both columns.
    // At 600, 0.2 gives 120, so max picks 120 over 90 and min picks 90; at 300, the sum is 10 + 30
    // = 40. Remaining after a column of 500 in 400 is 0, not -100. An empty callback shares the
    // width, 300 / 4 = 75.
    const std::vector<Case> cases {
        { "fixed", [](int i) { return E::fixed(50.0 + 10 * i); }, 3, 400, { 50, 60, 70 } },
        { "fractional", [](int) { return E::fractional(0.25); }, 2, 400, { 100, 100 } },
        { "fixed then remaining", [](int i) { return i == 0 ? E::fixed(150) : E::remaining(); }, 2, 400,
            { 150, 250 } },
        { "remaining after too wide columns gives nothing",
            [](int i) { return i == 0 ? E::fixed(500) : E::remaining(); }, 2, 400, { 500, 0 } },
        { "label and value", labelAndValue(), 2, 400, { 280, 120 } },
        { "label and value, narrow", labelAndValue(), 2, 100, { 0, 120 } },
        { "max", [](int) { return E::max(E::fixed(90), E::fractional(0.2)); }, 2, 600, { 120, 120 } },
        { "min", [](int) { return E::min(E::fixed(90), E::fractional(0.2)); }, 2, 600, { 90, 90 } },
        { "sum", [](int) { return E::sum(E::fixed(10), E::fractional(0.1)); }, 2, 300, { 40, 40 } },
        { "no callback shares equally", {}, 4, 300, { 75, 75, 75, 75 } },
        { "no columns", {}, 0, 300, {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(columnExtents(c.extent, c.count, c.width), c.expected) << c.name;
}

struct TableScene {
    // The default height of 144 is exactly three rows of 48, so a table of three rows fills the
    // window without scrolling.
    explicit TableScene(TovrilTable::Rows rows, TovrilColumnSpanExtent extent = labelAndValue(),
        QSize size = QSize(400, 144), Brightness brightness = Brightness::light)
        : scene(brightness, size)
    {
        table = TovrilTable::list(std::move(rows), std::move(extent), &scene.window);
        table->setGeometry(scene.window.rect());
        scene.window.show();
    }
    // Converts a point on the table's body to the window, where mouse moves are sent and
    // screenshot pixels are read.
    [[nodiscard]] QPoint onBody(QPoint p) const { return table->body()->mapTo(&scene.window, p); }

    ThemedWindow scene;
    TovrilTable* table = nullptr;
};

TovrilTable::Rows threeRows()
{
    return { { text("Project"), text("demo") }, { text("Server"), text("running") },
        { text("Port"), text("8080") } };
}

TEST(table, RowsAreFortyEightHighWithALineUnderAllButTheLast)
{
    TableScene s(threeRows());
    EXPECT_EQ(s.table->rowCount(), 3);
    EXPECT_EQ(s.table->columnCount(), 2);
    EXPECT_EQ(s.table->sizeHint().height(), 144);
    EXPECT_EQ(s.table->cellAt(1, 0)->geometry(), QRect(0, 48, 280, 48));
    // Row 2 starts at 2 * 48 = 96 and column 1 at 280, right after the first column.
    EXPECT_EQ(s.table->cellAt(2, 1)->geometry(), QRect(280, 96, 120, 48));
    EXPECT_FALSE(s.table->scrollArea()->verticalScrollBar()->isVisible()) << "it has all the room it needs";

    const QImage image = s.scene.shot();
    const QColor line = s.scene.shown(s.scene.scheme().border);
    // The line takes the last pixel row of its own table row, 48 - 1 = 47 and 96 - 1 = 95, so it
    // adds nothing to the row height.
    for (int y : { 47, 95 })
        EXPECT_TRUE(colourNear(image, s.onBody(QPoint(390, y)), line)) << "line inside row at " << y;
    // The pixels on either side of each line must be plain background, which proves the lines are
    // one pixel thick; 143 is the bottom of the last row, which has none.
    for (int y : { 46, 48, 94, 96, 143 })
        EXPECT_TRUE(colourNear(image, s.onBody(QPoint(390, y)), s.scene.background())) << y;
}

TEST(table, RowHoverFollowsAMovingMouse)
{
    TovrilTable::Rows rows = threeRows();
    auto* button = new Content;
    rows[0][1] = { .child = button, .alignment = Alignment::centerRight() };
    TableScene s(std::move(rows), labelAndValue(), QSize(400, 200));
    // The scene stretched the table over the whole window; cutting it back to 144 leaves a strip
    // below, where the pointer can rest outside the table.
    s.table->setGeometry(0, 0, 400, 144);
    // The pointer starts in the window, below the table.
    QTest::mouseMove(&s.scene.window, QPoint(200, 180));
    // Created after the first move, so the spy records only the changes that follow.
    QSignalSpy changes(s.table, &TovrilTable::hoveredRowChanged);
    // The tint is half transparent, so it is converted to the colour that shows in the window
    // before pixels are compared with it.
    const QColor tint = s.scene.shown(s.scene.scheme().muted.withAlpha(0.5));
    EXPECT_EQ(s.table->hoveredRow(), std::nullopt);

    QTest::mouseMove(&s.scene.window, s.onBody(QPoint(20, 60)));
    // Row 1 covers y 48 to 95, so 60 lies in it; the 20 and 120 probed below belong to rows 0 and
    // 2.
    EXPECT_EQ(s.table->hoveredRow(), 1);
    QImage image = s.scene.shot();
    EXPECT_TRUE(colourNear(image, s.onBody(QPoint(390, 60)), tint)) << "the whole row is tinted";
    EXPECT_TRUE(colourNear(image, s.onBody(QPoint(390, 20)), s.scene.background()));
    EXPECT_TRUE(colourNear(image, s.onBody(QPoint(390, 120)), s.scene.background()));

    // Within the row nothing changes; into the next row the tint moves at once.
    QTest::mouseMove(&s.scene.window, s.onBody(QPoint(200, 80)));
    QTest::mouseMove(&s.scene.window, s.onBody(QPoint(200, 100)));
    EXPECT_EQ(s.table->hoveredRow(), 2);
    // Over content that takes the moves itself, the row under it is still followed.
    const QPoint overButton = button->mapTo(&s.scene.window, QPoint(10, 10));
    QTest::mouseMove(&s.scene.window, overButton);
    // Proves that the content really received the move, otherwise the row check after it would not
    // test the hard case.
    EXPECT_GT(button->moves, 0);
    EXPECT_EQ(s.table->hoveredRow(), 0);
    image = s.scene.shot();
    EXPECT_TRUE(colourNear(image, s.onBody(QPoint(5, 24)), tint));

    std::vector<std::optional<int>> reported;
    for (const QList<QVariant>& change : changes)
        reported.push_back(change.at(0).value<std::optional<int>>());
    // The move to y 60 reports row 1, y 80 stays in it and reports nothing, y 100 reports row 2,
    // and the button reports row 0.
    EXPECT_EQ(reported, (std::vector<std::optional<int>> { 1, 2, 0 }))
        << "one report per row entered, none for the moves in between";

    // Leaving the table clears the tint.
    QTest::mouseMove(&s.scene.window, QPoint(200, 180));
    EXPECT_EQ(s.table->hoveredRow(), std::nullopt);
    image = s.scene.shot();
    EXPECT_TRUE(colourNear(image, s.onBody(QPoint(5, 24)), s.scene.background()));
}

TEST(table, RowHoverFollowsRowsScrolledUnderARestingPointer)
{
    TovrilTable::Rows rows;
    for (int i = 0; i < 10; ++i)
        rows.push_back({ text(QStringLiteral("Row %1").arg(i)), text(QStringLiteral("value")) });
    TableScene s(std::move(rows), labelAndValue(), QSize(400, 200));
    QScrollBar* bar = s.table->scrollArea()->verticalScrollBar();
    EXPECT_EQ(s.table->body()->height(), 480);
    // Ten rows of 48 make 480, of which 200 are visible, leaving 280 to scroll.
    EXPECT_EQ(bar->maximum(), 280);

    QTest::mouseMove(&s.scene.window, QPoint(20, 60));
    EXPECT_EQ(s.table->hoveredRow(), 1);
    // No mouse event is sent here, so the row must be worked out again from the scroll position:
    // 60 + 96 = 156, and 156 / 48 falls in row 3.
    bar->setValue(96);
    EXPECT_EQ(s.table->hoveredRow(), 3) << "two rows moved up under the pointer";
    bar->setValue(0);
    EXPECT_EQ(s.table->hoveredRow(), 1);
}

TEST(table, CellsAlignStyleAndMirror)
{
    TovrilTable::Rows rows = threeRows();
    auto* end = new Content(QSize(30, 16));
    rows[1][1] = { .child = end, .alignment = Alignment::centerRight() };
    rows[0][0] = text("Name", TovrilTableCellVariant::header);
    rows[2][0] = text("Total", TovrilTableCellVariant::footer);
    TableScene s(std::move(rows));

    // Centre right: the content's right edge 8 inside the cell's.
    const QRect cell = s.table->cellAt(1, 1)->geometry();
    // Mapped to the body because the cell's geometry is in the same coordinates.
    const QRect placed = QRect(end->mapTo(s.table->body(), QPoint(0, 0)), end->size());
    EXPECT_EQ(placed.right(), cell.right() - 8);
    // Content 16 high in a row of 48 has 16 free above it, so it covers 64 to 79 and both centres
    // round down to 71.
    EXPECT_EQ(placed.center().y(), cell.center().y());
    // Centre left by default, 8 in.
    auto* label = static_cast<TovrilText*>(s.table->cellAt(1, 0)->child());
    EXPECT_EQ(label->mapTo(s.table->body(), QPoint(0, 0)).x(), 8);

    const TovrilColorScheme& c = s.scene.scheme();
    EXPECT_EQ(label->effectiveStyle().color, c.foreground) << "a style without colour gets the foreground";
    EXPECT_EQ(label->effectiveStyle().fontSize, 14);
    auto* header = static_cast<TovrilText*>(s.table->cellAt(0, 0)->child());
    EXPECT_EQ(header->effectiveStyle().fontWeight, FontWeight::w500);
    auto* footer = static_cast<TovrilText*>(s.table->cellAt(2, 0)->child());
    EXPECT_EQ(footer->effectiveStyle().fontWeight, FontWeight::w500);

    // Comes last because it moves the columns: the first, 280 wide, now starts at 120, and the
    // second takes 0 to 119.
    s.table->setLayoutDirection(Qt::RightToLeft);
    EXPECT_EQ(s.table->cellAt(0, 0)->geometry(), QRect(120, 0, 280, 48)) << "the first column at the right";
    EXPECT_EQ(s.table->cellAt(0, 1)->geometry(), QRect(0, 0, 120, 48));
}

TEST(table, SpansCoverTheirNeighbours)
{
    auto* covered = new Content;
    // A QPointer becomes null when its object is destroyed, so the deletion can be checked without
    // touching the old pointer.
    QPointer<QWidget> coveredGuard(covered);
    // Every row still lists two cells. The second cell of row 0 and the empty first cell of row 2
    // are positions that a span covers.
    TovrilTable::Rows rows {
        { { .child = new Content, .columnMergeSpan = 2 }, { .child = covered } },
        { { .child = new Content, .rowMergeSpan = 2 }, text("b") },
        { {}, text("c") },
    };
    TableScene s(std::move(rows));
    EXPECT_EQ(s.table->cellAt(0, 0)->geometry(), QRect(0, 0, 400, 48));
    EXPECT_EQ(s.table->cellAt(0, 1), nullptr);
    EXPECT_TRUE(coveredGuard.isNull()) << "content at a covered position is not kept";
    // Two rows of 48 make the height of 96, while the width stays that of column 0.
    EXPECT_EQ(s.table->cellAt(1, 0)->geometry(), QRect(0, 48, 280, 96));
    // The covered position still counts, so the cell after it keeps its place in column 1.
    EXPECT_EQ(s.table->cellAt(2, 1)->geometry(), QRect(280, 96, 120, 48));
}

TEST(table, EmptyRowsMakeAnEmptyTable)
{
    TableScene s({});
    EXPECT_EQ(s.table->rowCount(), 0);
    EXPECT_EQ(s.table->columnCount(), 0);
    EXPECT_EQ(s.table->sizeHint().height(), 0);
    // With no rows, a pointer inside the table must not produce a row index.
    QTest::mouseMove(&s.scene.window, QPoint(20, 20));
    EXPECT_EQ(s.table->hoveredRow(), std::nullopt);
    (void)s.scene.shot();
}

TEST(table, RowsFollowTheThemesCellHeight)
{
    ThemedWindow scene(Brightness::light, QSize(400, 200));
    // TableScene puts the table straight into the window; here a widget in between carries its own
    // theme scope, so that the table finds the changed cell height before the window's theme.
    auto* area = new QWidget(&scene.window);
    area->setGeometry(scene.window.rect());
    new TovrilThemeScope(area, scene.theme.copyWith({ .tableTheme = TovrilTableTheme { .cellHeight = 36 } }));
    TovrilTable* table = TovrilTable::list(threeRows(), labelAndValue(), area);
    table->setGeometry(area->rect());
    scene.window.show();
    EXPECT_EQ(table->rowExtent(), 36);
    // Three rows of 36; the last starts at 72 and the first line moves up to pixel row 36 - 1 =
    // 35.
    EXPECT_EQ(table->sizeHint().height(), 108);
    EXPECT_EQ(table->cellAt(2, 0)->geometry(), QRect(0, 72, 280, 36));
    const QImage image = scene.shot();
    EXPECT_TRUE(colourNear(
        image, table->body()->mapTo(&scene.window, QPoint(390, 35)), scene.shown(scene.scheme().border)));
}

} // namespace
} // namespace tovril
