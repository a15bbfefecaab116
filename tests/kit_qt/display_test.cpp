/*
 * Lays out alerts, cards and separators in real themed windows, then checks their geometry, the
 * styles their parts resolve to and the pixels they paint. Every test builds its own ThemedWindow,
 * places the widgets through a layout or fixed geometry, and shows the window before measuring,
 * because styles and sizes depend on where a widget sits in the tree. Positions are compared in
 * the coordinates of the alert or card through rectIn, while colours are sampled from a window
 * image and compared with scheme colours passed through the scene. Solid blocks of known size
 * stand in for content, so the expected numbers follow from padding, border and gaps alone.
 */
#include "packages/tovril/src/widgets/decorator.h"
#include "packages/tovril/src/widgets/display.h"
#include "packages/tovril/src/widgets/icon.h"
#include "packages/tovril/src/widgets/progress.h"
#include "packages/tovril/src/widgets/slot.h"
#include "packages/tovril/src/widgets/text.h"
#include "tests/kit_qt/themed_window.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tovril {
namespace {

using test::colourNear;
using test::ThemedWindow;

// The rectangle of `widget` in `ancestor`'s coordinates.
QRect rectIn(const QWidget* widget, const QWidget* ancestor)
{
    // The ancestor must really be a parent of the widget, as mapTo requires. QRect's right() and
    // bottom() name the last pixel inside, so callers add 1 to get the first free one.
    return QRect(widget->mapTo(ancestor, QPoint(0, 0)), widget->size());
}

// A widget filled with one colour, of a fixed size.
class Block final : public QWidget {
public:
    // A fixed size sets both minimum and maximum, so no layout or card can stretch the block; the
    // width checks on card content rely on that.
    Block(QSize size, QColor colour)
        : m_colour(colour)
    {
        setFixedSize(size);
    }

protected:
    // The temporary painter lives until the end of the statement, so painting has finished before
    // the event handler returns.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_colour); }

private:
    QColor m_colour;
};

// Installs a layout on the scene's window and shows it, so callers can measure at once. Call it
// once per scene: a widget accepts only one top-level layout. With margins of 10, the alert is 380
// wide in a 400-wide window.
TovrilAlert* alertIn(ThemedWindow& scene, TovrilAlertVariant variant, bool withTitle)
{
    auto* column = new QVBoxLayout(&scene.window);
    column->setContentsMargins(10, 10, 10, 10);
    auto* description = new TovrilText(QStringLiteral("The publish run ended early."));
    description->setWrap(true);
    auto* alert = new TovrilAlert({
        .variant = variant,
        .icon = new TovrilIcon(LucideIcons::x),
        .title = withTitle ? new TovrilText(QStringLiteral("Publishing failed")) : nullptr,
        .description = description,
    });
    column->addWidget(alert);
    // The stretch takes the spare height; without it the alert could be drawn out to fill the
    // window and its height would say nothing about its content.
    column->addStretch(1);
    scene.window.show();
    return alert;
}

TEST(alert, DescriptionSitsBesideTheIconOrTwoBelowTheTitle)
{
    ThemedWindow plain(Brightness::light, QSize(400, 200));
    TovrilAlert* untitled = alertIn(plain, TovrilAlertVariant::primary, false);
    EXPECT_EQ(untitled->titleSlot(), nullptr);
    const QRect icon = rectIn(untitled->iconSlot(), untitled);
    const QRect lone = rectIn(untitled->descriptionSlot(), untitled);
    // Inside the lg-rounded border's padding of 10 and 8; the icon's padding (top 2, end 8).
    EXPECT_EQ(icon.topLeft(), QPoint(10, 8));
    // childRect is relative to the slot, so the top padding of 2 shows here while the slot itself
    // still starts at 8.
    EXPECT_EQ(untitled->iconSlot()->childRect().topLeft(), QPoint(0, 2));
    EXPECT_EQ(icon.width(), 16 + 8);
    EXPECT_EQ(lone.top(), 8);
    // The icon slot covers x 10 to 33, so the description starts at 34 with no further gap.
    EXPECT_EQ(lone.left(), icon.right() + 1);

    ThemedWindow titled(Brightness::light, QSize(400, 200));
    TovrilAlert* alert = alertIn(titled, TovrilAlertVariant::primary, true);
    const QRect title = rectIn(alert->titleSlot(), alert);
    const QRect description = rectIn(alert->descriptionSlot(), alert);
    EXPECT_EQ(title.top(), 8);
    // The 1 steps past the title's last row; the 2 is the gap between title and description.
    EXPECT_EQ(description.top(), title.bottom() + 1 + 2);
    EXPECT_EQ(alert->height(), description.bottom() + 1 + 8);
}

TEST(alert, BuiltAwayFromItsThemeTakesTheHeightOfItsStyledText)
{
    // Built before it has a place: its texts learn their style only when shown there, and the
    // decorated box must follow their new size.
    ThemedWindow scene(Brightness::light, QSize(343, 300));
    auto* description = new TovrilText(QStringLiteral("Open the project in your editor to start the agent."));
    description->setWrap(true);
    auto* alert = new TovrilAlert({ .icon = new TovrilIcon(LucideIcons::check),
        .title = new TovrilText(QStringLiteral("Editor set up")),
        .description = description });
    auto* column = new QVBoxLayout(&scene.window);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(alert);
    column->addStretch(1);
    scene.window.show();
    // Handling one layout request can post another, so a single pass may not settle the sizes. The
    // fixed count keeps the test from hanging if they never settle.
    for (int pass = 0; pass < 8; ++pass)
        QApplication::processEvents();
    // The layout has no margins, so the alert is as wide as the window, 343.
    EXPECT_EQ(alert->height(), alert->heightForWidth(343));
    EXPECT_EQ(rectIn(alert->descriptionSlot(), alert).bottom() + 1 + 8, alert->height());

    // A longer text later grows the box with it.
    const int before = alert->height();
    // The width stays the same, so four times the text has to wrap onto more lines.
    description->setText(description->text().repeated(4));
    for (int pass = 0; pass < 8; ++pass)
        QApplication::processEvents();
    EXPECT_GT(alert->height(), before);
    EXPECT_EQ(rectIn(alert->descriptionSlot(), alert).bottom() + 1 + 8, alert->height());
}

TEST(alert, DestructiveColoursOnTheCardFill)
{
    ThemedWindow scene(Brightness::light, QSize(400, 200));
    TovrilAlert* alert = alertIn(scene, TovrilAlertVariant::destructive, true);
    const TovrilColorScheme& c = scene.scheme();
    // The casts here and below hold because alertIn put exactly these types into the slots.
    auto* icon = static_cast<TovrilIcon*>(alert->iconSlot()->child());
    EXPECT_EQ(icon->effectiveColor(), c.destructive);
    EXPECT_EQ(icon->effectiveSize(), 16);
    auto* title = static_cast<TovrilText*>(alert->titleSlot()->child());
    EXPECT_EQ(title->effectiveStyle().color, c.destructive);
    EXPECT_EQ(title->effectiveStyle().fontWeight, FontWeight::w500);
    auto* description = static_cast<TovrilText*>(alert->descriptionSlot()->child());
    EXPECT_EQ(description->effectiveStyle().color, c.destructive.withAlpha(0.9));

    const TovrilDecorator* box = alert->decorator();
    const auto& border = box->resolved().box.decoration;
    EXPECT_EQ(border.borderRadius, scene.theme.radii().lg());
    const QImage image = scene.shot();
    // Four pixels from the right edge lies within the side padding of 10, so no text can cover the
    // sampled fill.
    const QPoint inside = alert->mapTo(&scene.window, QPoint(alert->width() - 4, alert->height() / 2));
    EXPECT_TRUE(colourNear(image, inside, scene.shown(c.card)));
    // The top row is the border itself; its middle keeps clear of the rounded corners.
    const QPoint edge = alert->mapTo(&scene.window, QPoint(alert->width() / 2, 0));
    EXPECT_TRUE(colourNear(image, edge, scene.shown(c.border)));

    ThemedWindow primary(Brightness::light, QSize(400, 200));
    TovrilAlert* calm = alertIn(primary, TovrilAlertVariant::primary, true);
    // Compares with the first window's scheme, which works because both windows use the light
    // theme.
    EXPECT_EQ(static_cast<TovrilIcon*>(calm->iconSlot()->child())->effectiveColor(), c.cardForeground);
    EXPECT_EQ(static_cast<TovrilText*>(calm->descriptionSlot()->child())->effectiveStyle().color,
        c.mutedForeground);
}

TEST(card, ContentStartsAtThePaddingWithoutATitle)
{
    ThemedWindow scene(Brightness::light, QSize(300, 200));
    auto* content = new Block(QSize(100, 40), Qt::red);
    auto* card = new TovrilCard({ .child = content }, &scene.window);
    card->setGeometry(10, 10, 200, 100);
    scene.window.show();
    EXPECT_EQ(card->header(), nullptr);
    // 16 of padding inside the 1-wide border.
    EXPECT_EQ(rectIn(content, card).topLeft(), QPoint(17, 17));
    // The 34 is twice 17, padding plus border on both sides, giving 134 by 74.
    EXPECT_EQ(card->sizeHint(), QSize(100 + 34, 40 + 34));

    const QImage image = scene.shot();
    // The card starts at x 10 and its content at 27, so x 14 falls in the bare padding.
    EXPECT_TRUE(colourNear(image, QPoint(14, 60), scene.shown(scene.scheme().card)));
    // The border is the foreground washed to a tenth.
    EXPECT_TRUE(
        colourNear(image, QPoint(10, 60), scene.shown(scene.scheme().foreground.withAlphaScaled(0.1))));
    // Content that takes the width it is offered fills the card; other content keeps its own.
    auto* bar = new TovrilProgress(0.5, 3);
    auto* wide = new TovrilCard({ .child = bar }, &scene.window);
    wide->setGeometry(10, 120, 200, 60);
    wide->show();
    EXPECT_EQ(bar->width(), 200 - 34);
    EXPECT_EQ(content->width(), 100);
}

TEST(card, TitleRowWithTrailingAndContentSixteenBelow)
{
    ThemedWindow scene(Brightness::light, QSize(400, 300));
    auto* trailing = new Block(QSize(60, 32), Qt::blue);
    auto* content = new Block(QSize(100, 40), Qt::red);
    auto* card = new TovrilCard({ .title = new TovrilText(QStringLiteral("Recent projects")),
                                    .child = content,
                                    .titleStyle = TextStyle { .color = Color(0xFFFF0000) },
                                    .trailing = trailing },
        &scene.window);
    card->setGeometry(0, 0, 360, 200);
    scene.window.show();

    const QRect header = rectIn(card->header(), card);
    const QRect button = rectIn(trailing, card);
    EXPECT_EQ(button.top(), 17) << "top-aligned in the title row";
    // The row ends 17 before the card's edge, and the last pixel inside it is therefore 342.
    EXPECT_EQ(button.right(), 360 - 17 - 1) << "at the end of the row";
    EXPECT_EQ(rectIn(content, card).top(), header.bottom() + 1 + 16);
    auto* title = static_cast<TovrilText*>(card->titleSlot()->child());
    EXPECT_EQ(title->effectiveStyle().color, scene.scheme().cardForeground)
        << "the title keeps the card foreground whatever style is given";
}

TEST(card, ThemeWithoutGapsSeparatesNothing)
{
    ThemedWindow scene(Brightness::light, QSize(300, 200));
    // A copy, so the scene's own theme keeps its gaps.
    TovrilCardTheme gapless = scene.theme.cardTheme();
    gapless.titleDescriptionGap.reset();
    gapless.headerContentGap.reset();
    // A record that does not merge replaces the default whole, gaps included.
    gapless.canMerge = false;
    auto* area = new QWidget(&scene.window);
    area->setGeometry(scene.window.rect());
    // The scope covers only this area, and the card must be built inside it to pick up the changed
    // theme.
    new TovrilThemeScope(area, scene.theme.copyWith({ .cardTheme = gapless }));

    auto* content = new Block(QSize(100, 40), Qt::red);
    auto* card
        = new TovrilCard({ .title = new TovrilText(QStringLiteral("Settings")), .child = content }, area);
    card->setGeometry(10, 10, 200, 120);
    scene.window.show();
    EXPECT_EQ(rectIn(content, card).top(), rectIn(card->header(), card).bottom() + 1);
}

TEST(card, ContentIsKeptInsideTheRoundedCorners)
{
    ThemedWindow scene(Brightness::light, QSize(300, 200));
    // Exactly the 200 by 120 card less its 1-wide border, so with no padding the block would reach
    // into the corners.
    auto* content = new Block(QSize(198, 118), Qt::red);
    auto* card = new TovrilCard({ .child = content, .padding = Insets::zero() }, &scene.window);
    card->setGeometry(10, 10, 200, 120);
    scene.window.show();
    EXPECT_EQ(rectIn(content, card).topLeft(), QPoint(1, 1));
    // The mask is in the content's own coordinates, and what it leaves out is not painted.
    EXPECT_FALSE(content->mask().contains(QPoint(0, content->height() - 1))) << "bottom-left corner";
    EXPECT_TRUE(content->mask().contains(QPoint(100, 60)));
    const QImage image = scene.shot();
    EXPECT_FALSE(colourNear(image, card->mapTo(&scene.window, QPoint(2, 2)), QColor(Qt::red)));
    EXPECT_TRUE(colourNear(image, card->mapTo(&scene.window, QPoint(100, 60)), QColor(Qt::red)));

    auto* unclipped = new Block(QSize(50, 50), Qt::red);
    auto* open = new TovrilCard({ .child = unclipped, .clipBehavior = ClipBehavior::none }, &scene.window);
    open->setGeometry(220, 10, 70, 70);
    // For a widget with no mask set, Qt returns an empty region, so empty means unclipped here,
    // not hidden.
    EXPECT_TRUE(unclipped->mask().isEmpty());
}

TEST(separator, HorizontalTakesThicknessPlusMarginAndVerticalFillsTheHeight)
{
    ThemedWindow scene(Brightness::dark, QSize(300, 120));
    auto* row = new QHBoxLayout(&scene.window);
    row->setContentsMargins(0, 0, 0, 0);
    auto* column = new QVBoxLayout;
    auto* horizontal = new TovrilSeparator({ .margin = Insets::symmetric(0, 4) });
    column->addWidget(horizontal);
    column->addStretch(1);
    // The stretch factor gives the column all the width the vertical separator leaves.
    row->addLayout(column, 1);
    auto* vertical = new TovrilSeparator(
        { .margin = Insets::symmetric(8, 0), .variant = TovrilSeparatorVariant::vertical });
    row->addWidget(vertical);
    scene.window.show();

    EXPECT_EQ(horizontal->sizeHint().height(), 1 + 8);
    EXPECT_EQ(horizontal->height(), 9);
    // The 1-thick line sits after the top margin of 4, with another 4 below it, making 9.
    EXPECT_EQ(horizontal->lineRect(), QRectF(0, 4, horizontal->width(), 1));
    // Margins of 8 on both sides of the 1-wide line make 17.
    EXPECT_EQ(vertical->width(), 1 + 16);
    EXPECT_EQ(vertical->height(), 120);
    EXPECT_EQ(vertical->lineRect(), QRectF(8, 0, 1, 120));

    const QImage image = scene.shot();
    const QColor line = scene.shown(scene.scheme().border);
    EXPECT_TRUE(colourNear(image, horizontal->mapTo(&scene.window, QPoint(20, 4)), line));
    // Row 3 is the last row of the top margin, which must show the window's background.
    EXPECT_TRUE(colourNear(image, horizontal->mapTo(&scene.window, QPoint(20, 3)), scene.background()));
    EXPECT_TRUE(colourNear(image, vertical->mapTo(&scene.window, QPoint(8, 60)), line));

    // Never shown or laid out: only the explicit thickness and colour are checked.
    auto* thick = new TovrilSeparator({ .thickness = 3, .color = Color(0xFFFF0000) }, &scene.window);
    EXPECT_EQ(thick->effectiveThickness(), 3);
    EXPECT_EQ(thick->effectiveColor(), Color(0xFFFF0000));
}

} // namespace
} // namespace tovril
