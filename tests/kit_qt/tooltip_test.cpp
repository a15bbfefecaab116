/*
 * Checks when a tooltip opens and closes, where its content lands and where its arrow points. Most
 * tests report hover through onHoverChange() or the theme's hover hook and then move the scene's
 * clock by hand; one moves the mouse over a real button instead. The tooltips share one open slot,
 * so opening the second closes the first. The arrow test needs no window, as it calls the geometry
 * function directly.
 */
#include "packages/tovril/src/foundation/test_ticker.h"
#include "packages/tovril/src/theme/data_dump.h"
#include "packages/tovril/src/widgets/button.h"
#include "packages/tovril/src/widgets/decorator.h"
#include "packages/tovril/src/widgets/text.h"
#include "packages/tovril/src/widgets/theme.h"
#include "packages/tovril/src/widgets/tooltip.h"
#include "tests/kit_qt/overlay_support.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace tovril {
namespace {

using std::chrono::milliseconds;

// Changes only the two durations of the light reference theme. They pass through two copies, first
// the tooltip record and then the theme that holds it.
TovrilThemeData themeWith(std::optional<Duration> wait, std::optional<Duration> show = std::nullopt)
{
    const TovrilThemeData base = referenceThemeData(Brightness::light);
    TovrilThemeData::Changes changes;
    changes.tooltipTheme
        = base.tooltipTheme().copyWith(TovrilTooltipTheme { .waitDuration = wait, .showDuration = show });
    return base.copyWith(changes);
}

// Two targets of 80 by 30, one 100 px below the other, in a 400 by 300 window. The expected
// positions in the tests are worked out from these rectangles.
struct TooltipWindow : test::OverlayScene {
    explicit TooltipWindow(TovrilThemeData theme = referenceThemeData(Brightness::light))
        : OverlayScene({ 400, 300 }, std::move(theme))
    {
        first = make(QRect(150, 100, 80, 30), QStringLiteral("First tip"));
        second = make(QRect(150, 200, 80, 30), QStringLiteral("Second tip"));
        show();
    }
    TovrilTooltip* make(QRect geometry, QString text)
    {
        // The text is captured by value because the builder can run when the tooltip opens, long
        // after make() has returned.
        auto* tooltip = new TovrilTooltip([text](QWidget*) { return new TovrilText(text); },
            new QPushButton(QStringLiteral("Target")), window.get());
        tooltip->setGeometry(geometry);
        return tooltip;
    }
    TovrilTooltip* first = nullptr;
    TovrilTooltip* second = nullptr;
};

TEST(tooltip, OpensAtOnceAboveItsChildAndVanishesAtOnce)
{
    TooltipWindow w;
    w.first->onHoverChange(true);
    ASSERT_TRUE(w.first->content());
    const QRect box = w.first->content()->geometry();
    // The target's top is 100 and the gap is 4, so the last row of the box is 95. The centre is
    // 150 + 80 / 2 = 190, with 1 px allowed for rounding.
    EXPECT_EQ(box.bottom(), 100 - 4 - 1);
    EXPECT_NEAR(box.center().x(), 190, 1);
    // Fades in over 300 ms.
    w.ticker.advance(milliseconds(150));
    EXPECT_DOUBLE_EQ(w.first->animationController()->value(), 0.5);
    w.first->onHoverChange(false);
    EXPECT_FALSE(w.first->controller()->isOpen());
}

TEST(tooltip, WaitAndShowDurationsRunOnTheKitClock)
{
    // Duration counts microseconds: 700'000 is a wait of 700 ms and 1'500'000 a show time of 1500
    // ms.
    TooltipWindow w(themeWith(Duration(700'000), Duration(1'500'000)));
    w.first->onHoverChange(true);
    w.ticker.advance(milliseconds(699));
    EXPECT_FALSE(w.first->controller()->isOpen());
    w.ticker.advance(milliseconds(1));
    EXPECT_TRUE(w.first->controller()->isOpen());
    // The show time counts from the opening, not from the hover, and runs out although the pointer
    // never left.
    w.ticker.advance(milliseconds(1'499));
    EXPECT_TRUE(w.first->controller()->isOpen());
    w.ticker.advance(milliseconds(1));
    EXPECT_FALSE(w.first->controller()->isOpen()) << "closed after the show duration";
    // Leaving before the wait is over shows nothing.
    w.first->onHoverChange(false);
    w.first->onHoverChange(true);
    // Only 300 of the 700 ms pass before the pointer leaves. The 1000 ms that follow run past the
    // moment of opening, so a wait that was not cancelled would show.
    w.ticker.advance(milliseconds(300));
    w.first->onHoverChange(false);
    w.ticker.advance(milliseconds(1'000));
    EXPECT_FALSE(w.first->controller()->isOpen());
}

TEST(tooltip, OneAtATimeAndTheNextOneSkipsTheWait)
{
    TooltipWindow w(themeWith(Duration(700'000)));
    w.first->onHoverChange(true);
    w.ticker.advance(milliseconds(700));
    ASSERT_TRUE(w.first->controller()->isOpen());
    // The first tooltip gets no leave and the clock stands still, so this one call must both open
    // the second and close the first.
    w.second->onHoverChange(true);
    EXPECT_TRUE(w.second->controller()->isOpen());
    EXPECT_FALSE(w.first->controller()->isOpen());
    EXPECT_EQ(TovrilTooltip::openTooltip(), w.second);
}

TEST(tooltip, ChildThemeCarriesTheHoverHookAndEscapeHidesAtOnce)
{
    TooltipWindow w;
    auto* target = w.first->findChild<QPushButton*>();
    ASSERT_TRUE(target);
    // Read from the target's side, since the tooltip publishes the hook in the theme its child
    // sees. Calling it is how a child reports hover without knowing the tooltip.
    const TovrilHoverHook& hook = TovrilTheme::of(target).hoverStrategies().onHoverChange;
    ASSERT_TRUE(hook);
    (*hook)(true);
    EXPECT_TRUE(w.first->controller()->isOpen());
    EXPECT_TRUE(w.first->isHovered());
    QTest::keyClick(target, Qt::Key_Escape);
    EXPECT_FALSE(w.first->controller()->isOpen());
    EXPECT_FALSE(w.first->isHovered());
}

TEST(tooltip, AButtonInsideReportsItsHoverToTheTooltip)
{
    test::OverlayScene scene({ 400, 300 });
    QWidget& window = *scene.window;
    auto* button = new TovrilButton({ .variant = TovrilButtonVariant::outline }, QStringLiteral("Restart"));
    auto* tooltip = new TovrilTooltip(
        [](QWidget*) { return new TovrilText(QStringLiteral("Restart the server")); }, button, &window);
    tooltip->setGeometry(150, 150, 100, 32);
    // A separate widget clear of the tooltip's area, so moving there makes the pointer leave the
    // button.
    auto* away = new QWidget(&window);
    away->setGeometry(0, 250, 50, 50);
    scene.show();
    QTest::mouseMove(button->body(), QPoint(10, 10));
    EXPECT_TRUE(tooltip->controller()->isOpen());
    QTest::mouseMove(away, QPoint(5, 5));
    EXPECT_FALSE(tooltip->controller()->isOpen());
}

TEST(tooltip, AtTheTopEdgeOpensBelowAndAtTheRightEdgeStaysInside)
{
    TooltipWindow w;
    // Above the target there are only 2 px, so the box goes below it, at 2 + 24 + 4 = 30. The
    // target's centre is x = 385, so a box centred there would pass the right edge and is shifted
    // left.
    w.first->setGeometry(370, 2, 30, 24);
    w.first->onHoverChange(true);
    ASSERT_TRUE(w.first->content());
    const QRect box = w.first->content()->geometry();
    EXPECT_EQ(box.top(), 2 + 24 + 4);
    EXPECT_EQ(box.right(), 399) << "pulled inside the window's right edge";
    ASSERT_TRUE(w.first->portal()->placement());
    EXPECT_TRUE(w.first->portal()->placement()->usedFallback);
    EXPECT_LT(w.first->portal()->placement()->shift.x(), 0);
}

TEST(tooltip, ArrowFollowsTheShiftButKeepsClearOfTheCorners)
{
    const QRectF box(0, 0, 100, 30);
    // How far the arrow may move from the middle of the 100 px side: 50 less the corner's 6 and
    // half the diagonal of a 10 px square, about 36.93.
    const double clear = 50 - (6 + 10 * std::sqrt(2.0) / 2);
    struct Case {
        TooltipArrowDirection direction;
        QPointF shift;
        QPointF centre;
    } cases[] = {
        { TooltipArrowDirection::down, { 0, 0 }, { 50, 30 + 3 - 5 } },
        { TooltipArrowDirection::up, { 0, 0 }, { 50, -3 + 5 } },
        { TooltipArrowDirection::down, { -20, 0 }, { 70, 28 } },
        { TooltipArrowDirection::down, { 80, 0 }, { 50 - clear, 28 } },
        { TooltipArrowDirection::up, { -80, 0 }, { 50 + clear, 2 } },
    };
    for (const Case& c : cases) {
        // The arrow moves against the shift to stay on the target: -20 gives 50 + 20 = 70. A shift
        // of 80 would give -30 and is held at about 13.07; -80 is held at about 86.93.
        const QPointF centre = tooltipArrowCentre(c.direction, box, 10, 6, c.shift);
        EXPECT_NEAR(centre.x(), c.centre.x(), 1e-9);
        EXPECT_NEAR(centre.y(), c.centre.y(), 1e-9);
    }
}

} // namespace
} // namespace tovril
