/*
 * Checks the progress bar and the spinner by painting them in a themed window and comparing single
 * pixels with the theme's colours. Time moves only when a test calls advance on its TestTicker, so
 * each animation stands at an exactly known point when the picture is taken. The pure functions
 * indeterminateBars and spinnerGeometry are tested with plain numbers first, and the painted
 * frames are then held against those numbers. The last test covers both widgets and looks at the
 * ticker rather than at pixels: an endless animation may ask for frames only while it is visible.
 */
#include "packages/tovril/src/foundation/test_ticker.h"
#include "packages/tovril/src/widgets/icon.h"
#include "packages/tovril/src/widgets/progress.h"
#include "tests/kit_qt/themed_window.h"

#include <QHBoxLayout>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace tovril {
namespace {

using namespace std::chrono_literals;
using test::colourNear;
using test::ThemedWindow;

// A 300 × 3 track at (10, 10) of a themed window, on the test clock.
struct ProgressScene {
    explicit ProgressScene(std::optional<double> value)
    {
        progress = new TovrilProgress(value, 3, &scene.window);
        progress->setGeometry(10, 10, 300, 3);
        scene.window.show();
    }
    // Whether the pixel at track position x shows the bar (else the track).
    [[nodiscard]] bool barAt(const QImage& image, int x) const
    {
        // Row 11 is the middle of the track's three rows (10 to 12), and adding 10 turns a track
        // position into a window position.
        const QPoint at(10 + x, 11);
        const bool bar = colourNear(image, at, scene.shown(*scene.theme.progressTheme().color));
        const bool track = colourNear(image, at, scene.shown(*scene.theme.progressTheme().backgroundColor));
        // Exactly one of the two colours must match. The check also fails when both do, which
        // would mean that bar and track are too alike for the test to tell apart.
        EXPECT_NE(bar, track) << "pixel " << x << " is neither bar nor track";
        return bar;
    }

    // The order of these members matters. The ticker is installed before the constructor body
    // creates the bar, and since members are destroyed in reverse, the window and its widgets are
    // gone before the ticker is.
    TestTicker ticker;
    ScopedTicker scoped { ticker };
    ThemedWindow scene;
    TovrilProgress* progress = nullptr;
};

TEST(progress, DeterminateBarFillsTheClampedFractionFromTheLeft)
{
    struct Case {
        double value;
        // Counted from 0 at the track's left end: 0.5 of 300 fills 150 columns, so the last one is
        // 149. 1.4 is clamped to 1 and gives 299, -0.2 is clamped to 0 and gives -1.
        int lastFilled; // -1: nothing filled
    };
    // The track's ends are rounded; columns 2 to 297 are full height.
    for (const Case& c : { Case { 1.4, 299 }, Case { -0.2, -1 }, Case { 0.5, 149 }, Case { 0.1, 29 } }) {
        ProgressScene s(c.value);
        EXPECT_EQ(s.progress->controller(), nullptr) << "no lap while a value is shown";
        const QImage image = s.scene.shot();
        // The pairs 29/30 and 149/150 sit on either side of the edges for 0.1 and 0.5, so an error
        // of one pixel shows. 2 and 297 are the outermost columns clear of the rounded ends.
        for (int x : { 2, 29, 30, 149, 150, 297 }) {
            EXPECT_EQ(s.barAt(image, x), x <= c.lastFilled) << "value " << c.value << " at " << x;
        }
    }

    // The left anchoring holds in right-to-left text too.
    ProgressScene rtl(0.5);
    rtl.scene.window.setLayoutDirection(Qt::RightToLeft);
    const QImage image = rtl.scene.shot();
    EXPECT_TRUE(rtl.barAt(image, 5));
    // A mirrored bar would cover 150 to 299 and fill this pixel.
    EXPECT_FALSE(rtl.barAt(image, 290));
}

TEST(progress, IndeterminateBarsFollowTheirIntervalsOnA1800msLap)
{
    // 500 ms into a lap on a 300 wide track: the first bar runs from 24.1 to 211.7, the second
    // has not started.
    const auto at500 = indeterminateBars(500.0 / 1800.0, 300);
    // Must be an ASSERT: the next lines dereference the optional, which is undefined when it is
    // empty.
    ASSERT_TRUE(at500[0]);
    EXPECT_NEAR(at500[0]->left, 24.1, 0.5);
    EXPECT_NEAR(at500[0]->right, 211.7, 0.5);
    EXPECT_FALSE(at500[1]);

    struct Case {
        double ms;
        bool first;
        bool second;
    };
    // The times close in on the changes: the first bar is still there at 1050 ms and gone at 1083
    // ms, while the second is there by 1050 ms and still there 1 ms before the lap ends.
    for (const Case& c : { Case { 0, false, false }, Case { 100, true, false }, Case { 1050, true, true },
             Case { 1083, false, true }, Case { 1500, false, true }, Case { 1799, false, true } }) {
        const auto bars = indeterminateBars(c.ms / 1800.0, 300);
        EXPECT_EQ(bars[0].has_value(), c.first) << c.ms << " ms";
        EXPECT_EQ(bars[1].has_value(), c.second) << c.ms << " ms";
    }
    // The second bar's tail reaches the end exactly when the lap does.
    const auto end = indeterminateBars(1.0, 300);
    // The end of the lap is as empty as its beginning at 0 ms, so the picture does not jump when
    // the lap repeats.
    EXPECT_FALSE(end[0]);
    EXPECT_FALSE(end[1]);
}

TEST(progress, IndeterminateFramesOnTheTestClock)
{
    // No value means an endless bar, which is the only case with a controller.
    ProgressScene s(std::nullopt);
    ASSERT_NE(s.progress->controller(), nullptr);
    s.ticker.advance(500ms);
    EXPECT_DOUBLE_EQ(s.progress->controller()->value(), 500.0 / 1800.0);
    QImage image = s.scene.shot();
    // The bar runs from 24.1 to 211.7 here. The four pixels lie just outside and just inside those
    // edges, leaving out the columns that are only partly covered.
    EXPECT_FALSE(s.barAt(image, 20));
    EXPECT_TRUE(s.barAt(image, 26));
    EXPECT_TRUE(s.barAt(image, 210));
    EXPECT_FALSE(s.barAt(image, 214));

    // 1400 ms: the first bar has left, the second runs between its tail and head.
    s.ticker.advance(900ms);
    // The expected edges come from the same function the previous test checks, so this part tests
    // that the painting follows it.
    const auto bars = indeterminateBars(1400.0 / 1800.0, 300);
    ASSERT_FALSE(bars[0]);
    ASSERT_TRUE(bars[1]);
    image = s.scene.shot();
    // int() cuts off the fraction, and the distance of 2 keeps each sample off the blended edge
    // column.
    EXPECT_FALSE(s.barAt(image, int(bars[1]->left) - 2));
    EXPECT_TRUE(s.barAt(image, int(bars[1]->left) + 2));
    EXPECT_TRUE(s.barAt(image, int(bars[1]->right) - 2));
    EXPECT_FALSE(s.barAt(image, int(bars[1]->right) + 2));

    // The lap repeats: 1800 ms later the picture is that of 500 ms again.
    s.ticker.advance(900ms);
    // 500 + 900 + 900 is 2300 ms, which is 500 ms into the second lap. The tolerance allows for
    // rounding when the value wraps.
    EXPECT_NEAR(s.progress->controller()->value(), 500.0 / 1800.0, 1e-9);
    image = s.scene.shot();
    EXPECT_TRUE(s.barAt(image, 26));
    EXPECT_FALSE(s.barAt(image, 214));
}

TEST(progress, SwitchingToAValueStopsTheLapAndBackStartsANewOne)
{
    ProgressScene s(std::nullopt);
    s.ticker.advance(300ms);
    // Without this the later check that no frames are wanted would also pass for a lap that had
    // never run.
    ASSERT_TRUE(s.ticker.wantsFrames());
    s.progress->setValue(0.5);
    EXPECT_EQ(s.progress->controller(), nullptr);
    EXPECT_FALSE(s.ticker.wantsFrames()) << "nothing moves while a value is shown";
    QImage image = s.scene.shot();
    EXPECT_TRUE(s.barAt(image, 2));
    EXPECT_TRUE(s.barAt(image, 149));
    EXPECT_FALSE(s.barAt(image, 150));

    s.progress->setValue(std::nullopt);
    ASSERT_NE(s.progress->controller(), nullptr);
    // The 300 ms already run are forgotten; a resumed lap would stand at about 0.167.
    EXPECT_EQ(s.progress->controller()->value(), 0) << "a new lap starts from its beginning";
    EXPECT_TRUE(s.ticker.wantsFrames());
}

TEST(progress, TrackHeightIsGivenElseTheThemes)
{
    ThemedWindow scene;
    auto* given = new TovrilProgress(0.3, 3, &scene.window);
    auto* themed = new TovrilProgress(0.3, std::nullopt, &scene.window);
    EXPECT_EQ(given->sizeHint().height(), 3);
    // Without a height of its own the bar takes the theme's, which is 4 here.
    EXPECT_EQ(themed->sizeHint().height(), 4);
}

TEST(spinner, GeometryOfRingAndArc)
{
    // With a stroke of 2 in a box of 14 the radius is (14 - 2) / 2 = 6, so the stroke's outer edge
    // just touches the box. The arc's rectangle is therefore inset by 1 on each side.
    const SpinnerGeometry g = spinnerGeometry(QSizeF(14, 14), 2, 0);
    EXPECT_EQ(g.trackRadius, 6);
    EXPECT_EQ(g.centre, QPointF(7, 7));
    EXPECT_EQ(g.arcRect, QRectF(1, 1, 12, 12));
    EXPECT_EQ(g.startDegrees, -90) << "12 o'clock";
    // Three tenths of a full turn: 0.3 × 360.
    EXPECT_EQ(g.sweepDegrees, 108);
    EXPECT_EQ(spinnerGeometry(QSizeF(14, 14), 2, 0.5).startDegrees, 90) << "6 o'clock half a turn on";
}

TEST(spinner, ArcTurnsOnTheTestClockOverAFaintTrack)
{
    TestTicker ticker;
    ScopedTicker scoped(ticker);
    ThemedWindow scene(Brightness::dark);
    auto* spinner = new TovrilSpinner(14, Color(0xFFFFFFFF), &scene.window);
    spinner->move(20, 20);
    scene.window.show();
    EXPECT_EQ(spinner->sizeHint(), QSize(14, 14));
    EXPECT_EQ(spinner->controller()->duration(), Microseconds(900ms));

    const QColor white(255, 255, 255);
    const QColor faint = scene.shown(Color(0xFFFFFFFF).withAlpha(0.2));
    // Ring pixels at 12, 3, 6 and 9 o'clock, on the stroke's centre line.
    const QPoint top(27, 21), right(33, 27), bottom(26, 33), left(21, 27);
    QImage image = scene.shot();
    EXPECT_TRUE(colourNear(image, top, white, 40)) << "the arc starts at 12 o'clock";
    // The arc covers -90 to 18 degrees now, so 3 o'clock is inside it and only 6 and 9 o'clock can
    // show the bare track.
    EXPECT_TRUE(colourNear(image, bottom, faint, 12));
    EXPECT_TRUE(colourNear(image, left, faint, 12));

    // Half of the 900 ms turn. The arc then covers 90 to 198 degrees, which takes in 9 o'clock and
    // frees 12 and 3.
    ticker.advance(450ms);
    image = scene.shot();
    EXPECT_TRUE(colourNear(image, bottom, white, 40)) << "half a turn later it starts at 6";
    EXPECT_TRUE(colourNear(image, top, faint, 12));
    EXPECT_TRUE(colourNear(image, right, faint, 12));
}

TEST(spinner, ColourIsGivenThenThemeThenIconThenPrimary)
{
    ThemedWindow scene;
    // A theme scope sets the icon colour to the foreground, so only icons without a colour
    // leave the spinner in primary.
    auto* ambient = new TovrilSpinner(std::nullopt, std::nullopt, &scene.window);
    EXPECT_EQ(ambient->effectiveColor(), scene.scheme().foreground);
    EXPECT_EQ(ambient->effectiveSize(), 16);
    auto* colourless = new QWidget(&scene.window);
    // The nearest icon scope counts even though it has no colour, so the foreground set further
    // out is not used.
    new Scope<IconThemeData>(colourless, IconThemeData { 16, std::nullopt });
    auto* plain = new TovrilSpinner(std::nullopt, std::nullopt, colourless);
    EXPECT_EQ(plain->effectiveColor(), scene.scheme().primary);

    auto* iconHost = new QWidget(&scene.window);
    new Scope<IconThemeData>(iconHost, IconThemeData { 16, Color(0xFF112233) });
    auto* underIcons = new TovrilSpinner(std::nullopt, std::nullopt, iconHost);
    EXPECT_EQ(underIcons->effectiveColor(), Color(0xFF112233));

    auto* themedArea = new QWidget(&scene.window);
    new TovrilThemeScope(themedArea,
        scene.theme.copyWith({ .spinnerTheme = TovrilSpinnerTheme { .color = Color(0xFF445566) } }));
    // The icon scope is nearer to the spinner than the theme scope, yet the spinner theme's colour
    // wins: the kind of source decides before the distance does.
    auto* themedHost = new QWidget(themedArea);
    new Scope<IconThemeData>(themedHost, IconThemeData { 16, Color(0xFF112233) });
    auto* fromTheme = new TovrilSpinner(std::nullopt, std::nullopt, themedHost);
    EXPECT_EQ(fromTheme->effectiveColor(), Color(0xFF445566));
    auto* given = new TovrilSpinner(std::nullopt, Color(0xFFFFFFFF), themedHost);
    EXPECT_EQ(given->effectiveColor(), Color(0xFFFFFFFF));
}

} // namespace
} // namespace tovril

namespace tovril {
namespace {

// Endless indicators exist to be seen: hidden (on their own or with what holds them), they take
// no frames from the ticker, so the application can sleep; shown, they move on from where they
// stood.
TEST(progress, EndlessIndicatorsTakeNoFramesWhileHidden)
{
    struct Case {
        const char* name;
        std::function<QWidget*(QWidget* parent)> make;
        // Casts to the concrete type without a check, so it must belong to the same widget as make
        // in its row.
        std::function<AnimationController*(QWidget*)> controller;
    };
    const std::vector<Case> cases {
        { "spinner", [](QWidget* parent) { return new TovrilSpinner(14, std::nullopt, parent); },
            [](QWidget* w) { return static_cast<TovrilSpinner*>(w)->controller(); } },
        { "progress", [](QWidget* parent) { return new TovrilProgress(std::nullopt, std::nullopt, parent); },
            [](QWidget* w) { return static_cast<TovrilProgress*>(w)->controller(); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new ticker for each case, so that wantsFrames speaks of this one indicator.
        TestTicker ticker;
        ScopedTicker scoped(ticker);
        ThemedWindow scene;
        auto* holder = new QWidget(&scene.window);
        holder->setGeometry(10, 10, 200, 40);
        QWidget* indicator = c.make(holder);
        AnimationController* controller = c.controller(indicator);
        EXPECT_FALSE(ticker.wantsFrames()) << "not shown yet";
        // Qt shows children together with their window unless they were hidden explicitly, so this
        // call has to come before the window is shown.
        indicator->hide();
        scene.window.show();
        ticker.advance(300ms);
        EXPECT_FALSE(ticker.wantsFrames()) << "hidden on its own";
        EXPECT_EQ(controller->value(), 0);

        indicator->show();
        EXPECT_TRUE(ticker.wantsFrames());
        ticker.advance(100ms);
        const double shownValue = controller->value();
        EXPECT_GT(shownValue, 0);

        // The indicator itself is not hidden explicitly here; it only stops being visible because
        // its holder does.
        holder->hide();
        EXPECT_FALSE(ticker.wantsFrames()) << "hidden with its holder";
        ticker.advance(400ms);
        // Exact equality is meant: the 400 ms spent hidden must not be added to the value.
        EXPECT_EQ(controller->value(), shownValue);
        holder->show();
        EXPECT_TRUE(ticker.wantsFrames());
    }
}

} // namespace
} // namespace tovril
