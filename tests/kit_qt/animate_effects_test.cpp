/*
 * Runs widget animations on a hand-driven ticker and compares what they publish, hold or paint at
 * exact moments. AnimatedScope interpolates an inherited value and tells its readers at each
 * frame, while TovrilAnimate plays a list of effects on one controller and puts an EffectLayer on
 * the target widget. Time moves when a test advances its ticker, so a position in a run is plain
 * division, such as 50 ms of 100 ms giving 0.5. The ticker is declared before what uses it and so
 * is destroyed after it.
 */
#include "packages/tovril/src/foundation/animate.h"
#include "packages/tovril/src/foundation/animated_scope.h"
#include "packages/tovril/src/foundation/test_ticker.h"
#include "tests/kit_qt/pixel_support.h"

#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace tovril {
namespace {

using namespace std::chrono_literals;

// A theme-like value of the test's own: one number that interpolates.
struct Shade {
    double level = 0;
    friend bool operator==(const Shade&, const Shade&) = default;
};
// Takes the effect by value, so the delay is set on a copy that can sit directly inside an
// initializer list.
AnimationEffect delayed(AnimationEffect effect, Microseconds delay)
{
    effect.delay = delay;
    return effect;
}

// Linear on purpose: the levels expected in the tests are then the start plus the share of time
// passed, with no curve to account for.
Shade lerpShade(const Shade& a, const Shade& b, double t) { return { a.level + (b.level - a.level) * t }; }

TEST(animate, AnimatedScopePublishesEveryFrameAndRestartsFromShownValue)
{
    TestTicker ticker;
    // AnimatedScope is given no ticker here, so the test ticker has to be installed before the
    // scope is built.
    ScopedTicker scoped(ticker);
    QWidget root;
    auto* animated = new AnimatedScope<Shade>(&root, Shade { 0 }, lerpShade, 200ms);
    auto* reader = new QWidget(&root);
    std::vector<double> frames;
    setDependencyHandler(reader, [&] { frames.push_back(Scope<Shade>::of(reader).level); });
    EXPECT_EQ(Scope<Shade>::of(reader).level, 0);

    animated->setTarget(Shade { 100 });
    ticker.advanceFrames(5, 20ms);
    // Each 20 ms frame is a tenth of the 200 ms run, hence steps of 10. The exact match also shows
    // that neither registering the handler nor setting the target published an extra value.
    EXPECT_EQ(frames, (std::vector<double> { 10, 20, 30, 40, 50 }));

    // Halfway, a new target: the run starts again from 50, over the full 200 ms.
    animated->setTarget(Shade { 0 });
    // Cleared after the new target is set, so the list holds what the second run publishes as time
    // advances.
    frames.clear();
    ticker.advance(100ms);
    ticker.advance(100ms);
    ticker.advance(100ms);
    // From 50 towards 0, 100 ms of 200 ms gives 25 and the next 100 ms gives 0. The third advance
    // adds no entry because the run has ended.
    EXPECT_EQ(frames, (std::vector<double> { 25, 0 }));
    EXPECT_FALSE(animated->controller()->isAnimating());

    // The same target again starts nothing.
    animated->setTarget(Shade { 0 });
    EXPECT_FALSE(animated->controller()->isAnimating());
}

TEST(animate, AnimateEntriesInheritDurationAndCurve)
{
    TestTicker ticker;
    QWidget target;
    // Duration and curve are given on the first effect alone; the scale and the move after it
    // leave both unset and take them over from there.
    TovrilAnimate animate(&target,
        { AnimationEffect::fade(0, 1).withDuration(150ms).withCurve(Curve::easeOut()),
            AnimationEffect::scale(0.95, 1), AnimationEffect::move(Offset { 0, 2 }, Offset {}) },
        { .ticker = &ticker });
    ASSERT_EQ(animate.entries().size(), 3u);
    for (const auto& entry : animate.entries()) {
        EXPECT_EQ(entry.duration, Microseconds(150ms));
        EXPECT_EQ(entry.curve, Curve::easeOut());
    }
    // The entries run side by side from the start, so three of 150 ms make a run of 150 ms and not
    // 450 ms.
    EXPECT_EQ(animate.totalDuration(), Microseconds(150ms));

    TovrilAnimate plain(&target, { AnimationEffect::fade(0, 1) }, { .ticker = &ticker });
    EXPECT_EQ(plain.totalDuration(), TovrilAnimate::defaultDuration);
    EXPECT_EQ(plain.entries().front().curve, Curve::linear());
}

TEST(animate, EffectsComposeAlongTheRun)
{
    TestTicker ticker;
    QWidget target;
    target.resize(100, 40);
    TovrilAnimate animate(&target,
        { AnimationEffect::fade(0, 1).withDuration(100ms),
            AnimationEffect::slide(Offset { 1, 0 }, Offset {}).withDuration(200ms),
            delayed(AnimationEffect::scale(0.5, 1).withDuration(100ms), 100ms) },
        { .ticker = &ticker });
    // The run lasts until the latest end among the effects: 100 for the fade, 200 for the slide,
    // and 100 of delay plus 100 for the scale, so 200 ms.
    EXPECT_EQ(animate.totalDuration(), Microseconds(200ms));
    const EffectState start = animate.stateAt(0);
    EXPECT_EQ(start.opacity, 0);
    EXPECT_EQ(start.slide, QPointF(1, 0));
    EXPECT_EQ(start.scaleX, 0.5);
    // A quarter of the run is 50 ms: the fade is at 50/100 = 0.5 and the slide has covered 50/200
    // of its way from 1 to 0, leaving 0.75.
    const EffectState quarter = animate.stateAt(0.25);
    EXPECT_DOUBLE_EQ(quarter.opacity, 0.5);
    EXPECT_DOUBLE_EQ(quarter.slide.x(), 0.75);
    EXPECT_DOUBLE_EQ(quarter.scaleX, 0.5) << "the delayed scale has not begun";
    const EffectState threeQuarters = animate.stateAt(0.75);
    // At 150 ms the scale has run 50 of its 100 ms after the delay, so it is halfway between 0.5
    // and 1.
    EXPECT_DOUBLE_EQ(threeQuarters.scaleX, 0.75);
    EXPECT_TRUE(animate.stateAt(1).isIdentity());

    // The layer is on the widget during the run and gone at rest.
    ticker.advance(50ms);
    // The stateAt calls above did not move the run. It started by itself at construction and is
    // now at 50 of 200 ms.
    EXPECT_NE(dynamic_cast<EffectLayer*>(target.graphicsEffect()), nullptr);
    ticker.advance(150ms);
    EXPECT_EQ(target.graphicsEffect(), nullptr);
}

TEST(animate, WithoutAutoPlayOnlyTheCallersControllerDrives)
{
    TestTicker ticker;
    QWidget target;
    // Declared before the animation that points to it, so that it is still alive when the
    // animation is destroyed.
    AnimationController own(nullptr, &ticker);
    int plays = 0;
    TovrilAnimate animate(&target, { AnimationEffect::fade(0, 1).withDuration(100ms) },
        { .autoPlay = false,
            .controller = &own,
            .onPlay = [&](AnimationController*) { ++plays; },
            .ticker = &ticker });
    ticker.advance(100ms);
    EXPECT_EQ(own.value(), 0);
    EXPECT_EQ(plays, 0);
    EXPECT_EQ(animate.stateAt(own.value()).opacity, 0);
    own.forward();
    ticker.advance(50ms);
    auto* layer = dynamic_cast<EffectLayer*>(target.graphicsEffect());
    ASSERT_NE(layer, nullptr);
    // The test sets no duration on its own controller, yet 50 ms gives 0.5, so the controller has
    // taken the 100 ms from the effects.
    EXPECT_DOUBLE_EQ(layer->state().opacity, 0.5);
}

TEST(animate, ChangingOnlyCurvesKeepsTheRunChangingDurationRestarts)
{
    TestTicker ticker;
    QWidget target;
    int plays = 0;
    TovrilAnimate animate(&target, { AnimationEffect::fade(0, 1).withDuration(100ms) },
        { .onPlay = [&](AnimationController*) { ++plays; }, .ticker = &ticker });
    EXPECT_EQ(plays, 1);
    ticker.advance(40ms);
    animate.setEffects({ AnimationEffect::fade(0, 1).withDuration(100ms).withCurve(Curve::easeIn()) });
    EXPECT_EQ(plays, 1);
    // The value is the uncurved share of time, 40/100. A new curve changes how that share maps to
    // opacity but not the share itself, so the run can go on.
    EXPECT_DOUBLE_EQ(animate.controller()->value(), 0.4);
    animate.setEffects({ AnimationEffect::fade(0, 1).withDuration(200ms) });
    EXPECT_EQ(plays, 2);
    EXPECT_EQ(animate.controller()->value(), 0);
}

// A widget painted through a half-faded layer shows half its colour over the background.
TEST(animate, HalfFadedWidgetPaintsAtHalfOpacity)
{
    TestTicker ticker;
    QWidget host;
    host.resize(60, 60);
    host.setAutoFillBackground(true);
    QPalette palette = host.palette();
    palette.setColor(QPalette::Window, Qt::white);
    host.setPalette(palette);
    auto* box = new QWidget(&host);
    box->setGeometry(10, 10, 40, 40);
    box->setAutoFillBackground(true);
    QPalette boxPalette = box->palette();
    boxPalette.setColor(QPalette::Window, QColor(0, 0, 255));
    box->setPalette(boxPalette);
    TovrilAnimate animate(box, { AnimationEffect::fade(0, 1).withDuration(100ms) }, { .ticker = &ticker });
    ticker.advance(50ms);
    const QImage image = host.grab().toImage();
    // At opacity 0.5 blue over white keeps blue at 255 and brings red and green to about 127. The
    // point lies inside the box, while the next one lies outside it and has to stay white.
    EXPECT_TRUE(test::colourNear(image, QPoint(30, 30), QColor(127, 127, 255)));
    EXPECT_TRUE(test::colourNear(image, QPoint(5, 5), QColor(255, 255, 255)));
}

} // namespace
} // namespace tovril
