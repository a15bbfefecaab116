/*
 * Checks the settings controls as laid-out, painted widgets: the pixel geometry of the table, the
 * text of version badges, and how the toolbar button and the menu tile react to the mouse. Each
 * test that needs a widget builds it, shows it through the screen fixture so that layout has run,
 * and then reads rectangles, colours or click counts.
 */
#include "app/widgets/settings_controls.h"
#include "app/widgets/themed.h"
#include "packages/tovril/src/widgets/badge.h"
#include "packages/tovril/src/widgets/button.h"
#include "packages/tovril/src/widgets/decorator.h"
#include "packages/tovril/src/widgets/icon.h"
#include "packages/tovril/src/widgets/table.h"
#include "packages/tovril/src/widgets/text.h"
#include "tests/screens/screen_test.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace corvane {
namespace {

using namespace tovril;
using test::ScreenTest;

class settings_table : public ScreenTest { };

TEST_F(settings_table, ColumnsSplitTheWidthAndRowsTakeTheThemeRowHeight)
{
    std::vector<SettingsTableRow> rows;
    rows.push_back(
        { QStringLiteral("Flutter"), versionBadge(ToolVersion(3, 2, 1)), new QPushButton("Update") });
    rows.push_back({ QStringLiteral("Vellmarch"), nullptr, new QPushButton("Install") });
    auto* table = new SettingsTable(std::move(rows));
    auto* host = new QWidget;
    host->setFixedWidth(400);
    auto* layout = new QVBoxLayout(host);
    // With no margins the table gets the full 400 pixels, which the figures below count on.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(table);
    show(host, QSize(400, 200));
    // Rows of 48 inside the card's 1-pixel border.
    EXPECT_EQ(table->height(), 98);
    // The border takes 2 pixels and the trailing column 120, which leaves 400 - 2 - 120 = 278 for
    // the label. Row 1 starts at 1 + 48 = 49.
    EXPECT_EQ(table->labelCell(1), QRect(1, 49, 278, 48));
    EXPECT_EQ(table->trailingCell(0), QRect(279, 1, 120, 48));
    EXPECT_EQ(table->table()->rowCount(), 2);
    // The trailing control sits at the right, centred in its row.
    auto* update = find(QStringLiteral("settingsTable.trailing.0"))->findChild<QPushButton*>();
    ASSERT_NE(update, nullptr);
    // Mapped into table coordinates: row 0 covers y 1 to 48, so its middle lies near 25, and its
    // trailing cell ends at x 398.
    const QRect placed(update->mapTo(table, QPoint(0, 0)), update->size());
    EXPECT_GT(placed.right(), 380);
    EXPECT_NEAR(placed.center().y(), 25, 1);
    EXPECT_EQ(find<TovrilBadge>(QStringLiteral("settingsTable.badge.0"))->args().variant,
        TovrilBadgeVariant::secondary);
    EXPECT_EQ(
        find<TovrilText>(QStringLiteral("settingsTable.labelText.1"))->text(), QStringLiteral("Vellmarch"));

    // Inside the border only 98 pixels are left, less than the trailing column needs. That column
    // keeps its 120 and the label width stops at 0 instead of going negative.
    table->setFixedWidth(100);
    QApplication::processEvents();
    EXPECT_EQ(table->labelCell(0).width(), 0);
    EXPECT_EQ(table->trailingCell(0).width(), 120);
}

TEST_F(settings_table, AnEmptyTableTakesNoSpaceAndDrawsNoCard)
{
    auto* table = new SettingsTable({});
    show(table);
    EXPECT_EQ(table->size(), QSize(0, 0));
    EXPECT_EQ(table->card(), nullptr);
}

TEST_F(settings_table, VersionBadgeReadsTheVersionOrTheReplacement)
{
    EXPECT_EQ(versionBadgeText(ToolVersion(3, 2, 1), std::nullopt), QStringLiteral("3.2.1"));
    // The second argument is the version being replaced, so it is printed first, left of the
    // arrow.
    EXPECT_EQ(versionBadgeText(ToolVersion(3, 2, 1), ToolVersion(3, 1, 0)), QStringLiteral("3.1.0 → 3.2.1"));
    EXPECT_EQ(
        versionBadgeText(ToolVersion(1, 0, 0, { QStringLiteral("beta"), QStringLiteral("2") }), std::nullopt),
        QStringLiteral("1.0.0-beta.2"));
}

TEST_F(settings_table, ToolbarButtonShowsTheSpinnerWhileBusyAndIsDisabledWithoutAnAction)
{
    int pressed = 0;
    // Busy and failed are both set: the spinner shows, and a busy button still takes its click.
    auto* button = new ToolbarActionButton({ .label = QStringLiteral("Hot restart"),
        .icon = 0xE1B4,
        .tooltip = QStringLiteral("Hot restart (Ctrl+R)"),
        .onPressed = [&] { ++pressed; },
        .busy = true,
        .failed = true });
    show(button);
    EXPECT_TRUE(button->showsSpinner());
    EXPECT_EQ(button->button()->size(), QSize(34, 34));
    EXPECT_EQ(button->button()->accessibleName(), QStringLiteral("Hot restart"));
    EXPECT_EQ(tooltipOf(button->button()), QStringLiteral("Hot restart (Ctrl+R)"));
    QTest::mouseClick(button->button()->body(), Qt::LeftButton);
    EXPECT_EQ(pressed, 1);

    // The new arguments replace the old ones as a whole. Leaving out busy and onPressed ends the
    // spinner and disables the button, so the second click below must not raise the count.
    button->setArgs({ .label = QStringLiteral("Hot restart"), .icon = 0xE1B4, .failed = true });
    EXPECT_FALSE(button->showsSpinner());
    EXPECT_FALSE(button->button()->args().enabled);
    auto* icon = button->button()->findChild<TovrilIcon*>();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->effectiveColor(), lightColorScheme().destructive);
    QTest::mouseClick(button->button()->body(), Qt::LeftButton);
    EXPECT_EQ(pressed, 1);
}

TEST_F(settings_table, MenuItemTileHighlightsWhileHoveredAndTaps)
{
    int taps = 0;
    auto* tile = new MenuItemTile(
        QStringLiteral("Cursor"), [&] { ++taps; }, 0xE04D);
    tile->setFixedWidth(200);
    show(tile);
    EXPECT_EQ(tile->cursor().shape(), Qt::PointingHandCursor);
    // A point halfway across and 3 pixels above the lower edge, where only the tile's background
    // is expected. It is fully transparent until the pointer enters.
    const QPoint probe(100, tile->height() - 3);
    EXPECT_EQ(tile->grab().toImage().pixelColor(probe).alpha(), 0);
    QTest::mouseMove(tile, tile->rect().center());
    QApplication::processEvents();
    EXPECT_TRUE(tile->isHovered());
    const QColor hovered = tile->grab().toImage().pixelColor(probe);
    EXPECT_EQ(hovered.rgb(), lightColorScheme().accent.toQColor().rgb());
    QTest::mouseClick(tile, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
}

} // namespace
} // namespace corvane
