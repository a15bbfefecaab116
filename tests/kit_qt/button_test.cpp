/*
 * Checks buttons and badges on two levels. Calls to resolveButton compare the sizes, colours and
 * cursor worked out from arguments, theme and states without creating a widget. The other tests
 * place real widgets in a ThemedScene, show it, send mouse and key events, and then look at the
 * states, the callbacks or the pixels of a grab. Animation time comes from the scene's ticker,
 * which a test advances by hand, so no test waits for a real clock.
 */
#include "packages/tovril/src/foundation/test_ticker.h"
#include "packages/tovril/src/theme/data_dump.h"
#include "packages/tovril/src/widgets/badge.h"
#include "packages/tovril/src/widgets/button.h"
#include "packages/tovril/src/widgets/decorator.h"
#include "packages/tovril/src/widgets/icon.h"
#include "packages/tovril/src/widgets/text.h"
#include "packages/tovril/src/widgets/theme.h"
#include "tests/kit_qt/pixel_support.h"
#include "tests/kit_qt/pointer_support.h"

#include <QAccessible>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QTest>

#include <gtest/gtest.h>

namespace tovril {
namespace {

using namespace std::chrono_literals;

// A themed window with the pointer parked outside and time under the test's control.
struct ThemedScene : test::PointerScene {
    TestTicker ticker;
    // Must stay below ticker: members are built in the order they are declared and destroyed in
    // reverse, so the scope begins after the ticker exists and ends before it goes.
    ScopedTicker scoped { ticker };
    // The same data that is given to the theme scope, kept so that tests can take their expected
    // colours from it.
    TovrilThemeData theme;

    explicit ThemedScene(Brightness brightness = Brightness::light)
        : theme(referenceThemeData(brightness))
    {
        new TovrilThemeScope(&root, theme);
    }
    // Each button is put at (40, 40) and sized once from its hint, since root has no layout to do
    // it. A test that needs a second button has to move it, or the two overlap.
    TovrilButton* button(
        TovrilButtonArgs args, const QString& label = QStringLiteral("Save"), QWidget* leading = nullptr)
    {
        auto* b = new TovrilButton(std::move(args), label, leading, nullptr, &root);
        b->move(40, 40);
        b->resize(b->sizeHint());
        return b;
    }
};

// Each value comes from the argument if one is given, then from the theme, then from a constant.
// The test goes from plain variants to sizes, to explicit arguments, and then to rules that depend
// on the states.
TEST(button, ResolutionFollowsArgumentThenThemeThenConstant)
{
    const TovrilThemeData theme = referenceThemeData(Brightness::light);
    const TovrilColorScheme& c = theme.colorScheme();
    const TovrilStates rest;
    const TovrilStates hovered { TovrilState::hovered };
    // Includes hovered, because a mouse press happens with the pointer over the button; rules for
    // hover therefore apply here too unless a pressed rule overrides them.
    const TovrilStates pressed { TovrilState::hovered, TovrilState::pressed };

    const ResolvedButton primary = resolveButton({ .variant = TovrilButtonVariant::primary }, theme, rest);
    EXPECT_EQ(primary.height, 32);
    EXPECT_EQ(primary.padding, Insets::symmetric(10, 0));
    EXPECT_EQ(primary.iconSize, 16);
    EXPECT_EQ(primary.gap, 6);
    EXPECT_EQ(primary.background, c.primary);
    EXPECT_EQ(primary.cursor, MouseCursor::click);
    const ResolvedButton primaryHover
        = resolveButton({ .variant = TovrilButtonVariant::primary }, theme, hovered);
    // Hovering keeps the primary colour and only scales its alpha to 0.8, so what shows on screen
    // also depends on the background.
    EXPECT_EQ(primaryHover.background, c.primary.withAlphaScaled(0.8));
    EXPECT_EQ(resolveButton({ .variant = TovrilButtonVariant::primary }, theme, pressed).background,
        primaryHover.background)
        << "pressing does not change the fill";

    struct SizeCase {
        TovrilButtonSize size;
        double height;
        double icon;
    };
    for (const SizeCase& s : { SizeCase { TovrilButtonSize::sm, 28, 14 },
             SizeCase { TovrilButtonSize::lg, 36, 16 }, SizeCase { TovrilButtonSize::icon, 32, 16 } }) {
        const ResolvedButton r = resolveButton({ .size = s.size }, theme, rest);
        EXPECT_EQ(r.height, s.height);
        EXPECT_EQ(r.iconSize, s.icon);
    }
    // The arguments must beat the sm entry: height 40 instead of 28 and icon size 20 instead of
    // 14.
    const ResolvedButton overridden = resolveButton(
        { .size = TovrilButtonSize::sm, .iconSize = 20, .height = 40, .padding = Insets::all(3), .gap = 2 },
        theme, rest);
    EXPECT_EQ(overridden.height, 40);
    EXPECT_EQ(overridden.iconSize, 20);
    EXPECT_EQ(overridden.padding, Insets::all(3));
    EXPECT_EQ(overridden.gap, 2);

    // The link: no fill, underlined in the resting colour while hovered, whatever the hover colour.
    const Color other(0xFF00AA00);
    const ResolvedButton link = resolveButton(
        { .variant = TovrilButtonVariant::link, .hoverForegroundColor = other }, theme, hovered);
    // The background is optional and must be empty here, which is different from holding a
    // transparent colour.
    EXPECT_FALSE(link.background);
    EXPECT_EQ(link.textDecoration, TextDecoration::underline);
    EXPECT_EQ(link.foreground, other);
    // The text takes the hover colour while the line beneath it keeps the primary one, so the two
    // must be resolved separately.
    EXPECT_EQ(link.decorationColor, c.primary);
    // Compared with an empty optional: at rest no decoration is set at all.
    EXPECT_EQ(resolveButton({ .variant = TovrilButtonVariant::link }, theme, rest).textDecoration,
        std::optional<TextDecoration>());

    // A pressed foreground applies only while pressed; without one the hover colour does.
    EXPECT_EQ(resolveButton({ .pressedForegroundColor = other }, theme, pressed).foreground, other);
    // No variant, hover or pressed colour is given, so this falls through to the foreground of a
    // primary button.
    EXPECT_EQ(resolveButton({}, theme, pressed).foreground, c.primaryForeground);
    // The slide needs pressed, enabled and an action.
    EXPECT_EQ(resolveButton({ .onPressed = [] {} }, theme, pressed).slide, 1);
    // Pressed but without an action, so there is no slide; the next check has an action but is
    // disabled.
    EXPECT_EQ(resolveButton({}, theme, pressed).slide, 0);
    EXPECT_EQ(
        resolveButton({ .onPressed = [] {} }, theme, { TovrilState::pressed, TovrilState::disabled }).slide,
        0);
    // Deferring leaves the choice to whatever lies beneath; the widget test below sees the scene's
    // own cursor over a disabled button.
    EXPECT_EQ(resolveButton({}, theme, { TovrilState::disabled }).cursor, MouseCursor::deferring);
}

TEST(button, PressFiresOnceAndNeverWhenDisabled)
{
    ThemedScene scene;
    int presses = 0;
    TovrilButton* enabled = scene.button({ .onPressed = [&] { ++presses; } });
    // Both buttons raise the same counter, so a press that slips through the disabled one shows up
    // as an extra count.
    TovrilButton* disabled = scene.button({ .onPressed = [&] { ++presses; }, .enabled = false });
    disabled->move(40, 100);
    scene.show();

    QTest::mouseClick(enabled->body(), Qt::LeftButton);
    EXPECT_EQ(presses, 1);
    QTest::mouseClick(disabled->body(), Qt::LeftButton);
    EXPECT_EQ(presses, 1) << "a disabled button ignores the pointer";
    EXPECT_EQ(disabled->focusPolicy(), Qt::NoFocus);
    disabled->setFocus();
    // The keys are sent to the button itself, so the check does not depend on whether setFocus was
    // refused.
    QTest::keyClick(disabled, Qt::Key_Space);
    QTest::keyClick(disabled, Qt::Key_Return);
    EXPECT_EQ(presses, 1) << "nor keys";
    auto* dim = qobject_cast<QGraphicsOpacityEffect*>(disabled->graphicsEffect());
    // The cast gives null for a missing effect or one of another type, and the opacity read below
    // would then fail.
    ASSERT_NE(dim, nullptr);
    EXPECT_DOUBLE_EQ(dim->opacity(), 0.5);
    EXPECT_EQ(enabled->body()->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(disabled->body()->cursor().shape(), scene.root.cursor().shape()) << "the cursor beneath shows";

    // Enabling brings the pointer, the keys and full opacity back.
    disabled->setEnabled(true);
    // No effect may remain after enabling, not even one at opacity 1.
    EXPECT_EQ(disabled->graphicsEffect(), nullptr);
    QTest::mouseClick(disabled->body(), Qt::LeftButton);
    // One press from the enabled button earlier plus this one.
    EXPECT_EQ(presses, 2);
    EXPECT_FALSE(disabled->statesController()->contains(TovrilState::disabled));
}

TEST(button, StatesFollowMouseAndKeyboard)
{
    ThemedScene scene;
    int presses = 0;
    std::vector<bool> hoverReports;
    std::vector<bool> focusReports;
    TovrilButton* save = scene.button({ .onPressed = [&] { ++presses; },
        .onHoverChange = [&](bool h) { hoverReports.push_back(h); },
        .onFocusChange = [&](bool f) { focusReports.push_back(f); } });
    auto* other = new QWidget(&scene.root);
    other->setGeometry(40, 200, 50, 50);
    other->setFocusPolicy(Qt::StrongFocus);
    scene.show();
    TovrilStatesController* states = save->statesController();
    other->setFocus();
    // Showing the window may itself move the focus. With the focus on other and the list cleared,
    // only the moves made below are recorded.
    focusReports.clear();

    QTest::mouseMove(save->body(), QPoint(10, 10));
    EXPECT_TRUE(states->contains(TovrilState::hovered));
    // Press and release are sent apart, so that the pressed state can be seen between them.
    QTest::mousePress(save->body(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(states->contains(TovrilState::pressed));
    QTest::mouseRelease(save->body(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(states->contains(TovrilState::pressed));
    EXPECT_EQ(presses, 1);
    EXPECT_TRUE(other->hasFocus()) << "a click presses without taking the focus";
    QTest::mouseMove(other, QPoint(5, 5));
    EXPECT_FALSE(states->contains(TovrilState::hovered));
    // One report for entering and one for leaving; pressing and releasing in between adds none.
    EXPECT_EQ(hoverReports, (std::vector<bool> { true, false }));

    save->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(states->contains(TovrilState::focused));
    EXPECT_TRUE(save->body()->isFocused()) << "the ring shows";
    QTest::keyClick(save, Qt::Key_Space);
    QTest::keyClick(save, Qt::Key_Return);
    QTest::keyClick(save, Qt::Key_Return, Qt::ControlModifier);
    // One mouse click, one Space and one Return make 3; Return with Control must not count.
    EXPECT_EQ(presses, 3) << "Enter and Space without modifiers";
    other->setFocus();
    EXPECT_FALSE(states->contains(TovrilState::focused));
    EXPECT_EQ(focusReports, (std::vector<bool> { true, false }));

    // A caller's holder of states gets `disabled` after the first frame.
    TovrilStatesController holder;
    scene.button({ .enabled = false, .statesController = &holder });
    // Straight after construction the holder is still unchanged. The write waits for the event
    // loop, which processEvents runs.
    EXPECT_FALSE(holder.contains(TovrilState::disabled));
    QCoreApplication::processEvents();
    EXPECT_TRUE(holder.contains(TovrilState::disabled));
}

TEST(button, PressSlidesOnePixelOver100msEaseOut)
{
    ThemedScene scene;
    TovrilButton* save = scene.button({ .onPressed = [] {} });
    TovrilButton* inert = scene.button({});
    inert->move(40, 100);
    scene.show();
    QTest::mousePress(save->body(), Qt::LeftButton);
    // A first frame comes before the timed steps, here and again after the release.
    scene.ticker.frame();
    scene.ticker.advance(50ms);
    // 50 of 100 ms is a progress of 0.5, and the curve turns that into the position. The next 50
    // ms complete the slide at exactly 1.
    EXPECT_NEAR(save->currentSlide(), Curve::easeOut().transform(0.5), 1e-9);
    scene.ticker.advance(50ms);
    EXPECT_DOUBLE_EQ(save->currentSlide(), 1.0);
    QTest::mouseRelease(save->body(), Qt::LeftButton);
    scene.ticker.frame();
    scene.ticker.advance(100ms);
    EXPECT_DOUBLE_EQ(save->currentSlide(), 0.0) << "it runs back on release";

    QTest::mousePress(inert->body(), Qt::LeftButton);
    scene.ticker.advance(100ms);
    // The press does register, so the missing slide comes from the missing action and not from a
    // lost event.
    EXPECT_TRUE(inert->statesController()->contains(TovrilState::pressed));
    EXPECT_DOUBLE_EQ(inert->currentSlide(), 0.0) << "without an action the button does not slide";
    QTest::mouseRelease(inert->body(), Qt::LeftButton);
}

TEST(button, GeometryOfPartsSizesAndWidths)
{
    ThemedScene scene;
    auto* icon = new TovrilIcon(LucideIcons::check);
    TovrilButton* withIcon = scene.button({}, QStringLiteral("Open"), icon);
    TovrilButton* small = scene.button({ .size = TovrilButtonSize::sm });
    small->move(40, 100);
    auto* strip = new QWidget(&scene.root);
    strip->setGeometry(0, 200, 300, 40);
    auto* stripLayout = new QHBoxLayout(strip);
    // Qt's default margins would take part of the 300 pixels that the wide button is expected to
    // fill.
    stripLayout->setContentsMargins(0, 0, 0, 0);
    auto* wide
        = new TovrilButton({ .width = std::numeric_limits<double>::infinity() }, QStringLiteral("Menu item"));
    stripLayout->addWidget(wide);
    scene.show();

    EXPECT_EQ(withIcon->height(), 32);
    EXPECT_EQ(small->height(), 28);
    const QRect iconBox = icon->geometry();
    const QRect labelBox = withIcon->child()->geometry();
    EXPECT_EQ(iconBox.height(), 16) << "icons take the size entry's icon size";
    // QRect::right() is the last column inside the box, hence the + 1. An icon at 10 that is 16
    // wide ends at column 25, so a gap of 6 puts the label at 32.
    EXPECT_EQ(labelBox.left() - (iconBox.right() + 1), 6) << "one gap between leading part and label";
    EXPECT_EQ(iconBox.left(), 10) << "the size entry's padding";
    EXPECT_EQ(withIcon->width(), 10 + 16 + 6 + labelBox.width() + 10);
    EXPECT_EQ(wide->width(), 300) << "an infinite width fills the parent";

    // Icon buttons: 32 square with a 16 icon; a given height with no padding makes it that square.
    auto* close = new TovrilIconButton({ .onPressed = [] {}, .semanticsLabel = QStringLiteral("Close") },
        new TovrilIcon(LucideIcons::x), &scene.root);
    auto* tiny = new TovrilIconButton(
        { .height = 20, .padding = Insets::zero() }, new TovrilIcon(LucideIcons::x), &scene.root);
    // These two are made without the scene's helper and sit in no layout, so they must be given
    // their hinted size before it is checked.
    close->adjustSize();
    tiny->adjustSize();
    EXPECT_EQ(close->size(), QSize(32, 32));
    EXPECT_EQ(close->resolved().iconSize, 16);
    EXPECT_EQ(tiny->size(), QSize(20, 20));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(close);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    // An icon button has no text to be named after, so its name comes from semanticsLabel; the
    // labelled button below is named by its label.
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Close"));
    QAccessibleInterface* labelled = QAccessible::queryAccessibleInterface(withIcon);
    EXPECT_EQ(labelled->text(QAccessible::Name), QStringLiteral("Open"));
}

TEST(button, HoveredPrimaryPaintsTheWashedFillInBothThemes)
{
    for (const Brightness brightness : { Brightness::light, Brightness::dark }) {
        ThemedScene scene(brightness);
        TovrilButton* save = scene.button({ .onPressed = [] {} }, QStringLiteral("Save changes"));
        scene.show();
        const TovrilColorScheme& c = scene.theme.colorScheme();
        // Five pixels in lies within the 10 pixel padding, so no letter covers the point, and half
        // the height keeps it clear of the corners. For a button at (40, 40) that is 32 high, this
        // is (45, 56) in the root's grab.
        const QPoint probe = save->mapTo(&scene.root, QPoint(5, save->height() / 2));
        EXPECT_TRUE(test::colourNear(scene.root.grab().toImage(), probe, c.primary.toQColor()));
        QTest::mouseMove(save->body(), QPoint(30, 10));
        // The hover fill is translucent, so the expected pixel is that fill blended over the
        // theme's background, not the fill itself.
        const QColor hover = test::over(c.primary.withAlphaScaled(0.8).toQColor(), c.background.toQColor());
        EXPECT_TRUE(test::colourNear(scene.root.grab().toImage(), probe, hover))
            << (brightness == Brightness::dark ? "dark" : "light");
    }
}

TEST(badge, VariantsHoverOutlineAndCallerColours)
{
    ThemedScene scene;
    const TovrilColorScheme& c = scene.theme.colorScheme();
    auto* primary
        = new TovrilBadge({ .variant = TovrilBadgeVariant::primary }, QStringLiteral("v1.2"), &scene.root);
    auto* outline
        = new TovrilBadge({ .variant = TovrilBadgeVariant::outline }, QStringLiteral("v1.2"), &scene.root);
    // Both are translucent reds: alpha 0x33 is 51 of 255, or 20 %, and 0x66 is 40 %. Their pixels
    // are therefore compared after blending over the background.
    const Color wash(0x33FF0000);
    const Color washHover(0x66FF0000);
    auto* custom = new TovrilBadge({ .variant = TovrilBadgeVariant::secondary,
                                       .backgroundColor = wash,
                                       .hoverBackgroundColor = washHover,
                                       .foregroundColor = Color(0xFFFF0000) },
        QStringLiteral("Ready"), &scene.root);
    auto* clickable = new QWidget(&scene.root);
    // The badge placed inside sets no cursor of its own, so Qt gives it this one from its parent.
    clickable->setCursor(Qt::PointingHandCursor);
    clickable->setGeometry(200, 200, 100, 40);
    auto* inside
        = new TovrilBadge({ .variant = TovrilBadgeVariant::secondary }, QStringLiteral("3"), clickable);
    primary->move(20, 20);
    outline->move(20, 60);
    custom->move(20, 100);
    for (TovrilBadge* b : { primary, outline, custom, inside })
        b->adjustSize();
    scene.show();

    // If the border added to the size, outline and filled badges would not line up side by side.
    EXPECT_EQ(primary->size(), outline->size()) << "the outline's line lies inside the pill";
    EXPECT_EQ(primary->height(), 2 + 16 + 2) << "12 px text on a 16 px line with 2 px padding";
    EXPECT_EQ(inside->cursor().shape(), Qt::PointingHandCursor) << "the cursor beneath shows through";

    QImage image = scene.root.grab().toImage();
    const int mid = primary->height() / 2;
    // Three pixels from the left edge is before the text, and the middle row, 10 of 20, is where a
    // rounded end is widest.
    EXPECT_TRUE(test::colourNear(image, QPoint(20 + 3, 20 + mid), c.primary.toQColor()));
    // Row 60 is the first row of the outline badge; half its width keeps the point on the straight
    // part of the line.
    EXPECT_TRUE(test::colourNear(image, QPoint(20 + outline->width() / 2, 60), c.border.toQColor(), 6))
        << "the outline's top line";
    EXPECT_TRUE(test::colourNear(image, QPoint(20 + 3, 60 + mid), c.background.toQColor()))
        << "no fill inside the outline";
    EXPECT_TRUE(test::colourNear(
        image, QPoint(20 + 3, 100 + mid), test::over(wash.toQColor(), c.background.toQColor())));

    QTest::mouseMove(primary, QPoint(3, mid));
    EXPECT_TRUE(primary->isHovered());
    EXPECT_EQ(primary->resolved().background, c.primary) << "the default look does not change on hover";
    QTest::mouseMove(custom, QPoint(3, mid));
    // A grab is a snapshot, so a new one is needed to see the hover colour.
    image = scene.root.grab().toImage();
    EXPECT_TRUE(test::colourNear(
        image, QPoint(20 + 3, 100 + mid), test::over(washHover.toQColor(), c.background.toQColor())));
    // No padding was passed, and the secondary badge is expected to have the same padding as the
    // theme's primary entry.
    EXPECT_EQ(custom->resolved().padding, scene.theme.primaryBadgeTheme().padding.value());
}

} // namespace
} // namespace tovril
