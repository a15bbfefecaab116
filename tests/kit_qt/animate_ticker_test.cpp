/*
 * Checks the clock beneath the animations, then the controller that turns its time into a value
 * from 0 to 1. TestTicker keeps a virtual time in microseconds and, on an advance, runs due timers
 * in order and ticks the running controllers. A controller asks for frames while it runs and lets
 * go when it finishes, is stopped or is destroyed, which the wantsFrames checks watch. Later tests
 * cover Qt's own animations, the real system ticker and a follower that keeps a second clock in
 * step.
 */
#include "packages/tovril/src/foundation/animation_controller.h"
#include "packages/tovril/src/foundation/test_ticker.h"
#include "tests/support/test_support.h"

#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace tovril {
namespace {

using namespace std::chrono_literals;

TEST(animate, TestTickerRunsTimersInDueOrderWithinOneAdvance)
{
    TestTicker ticker;
    std::vector<std::pair<int, long long>> fired;
    // Scheduled first but due last, so the order of firing has to come from the due time and not
    // from the order of the calls.
    auto late = ticker.schedule(300ms, [&] { fired.emplace_back(3, ticker.now().count()); });
    auto early = ticker.schedule(100ms, [&] {
        fired.emplace_back(1, ticker.now().count());
        // A timer scheduled from a callback runs in the same advance when it falls inside it.
        static std::unique_ptr<TickerHandle> chained;
        chained = ticker.schedule(50ms, [&] { fired.emplace_back(2, ticker.now().count()); });
    });
    auto cancelled = ticker.schedule(200ms, [&] { fired.emplace_back(99, 0); });
    // Dropping the handle cancels the timer, so the entry 99 must not appear. For the same reason
    // the handles of the other timers are kept in variables.
    cancelled.reset();

    // Ends 1 ms before the late timer is due, which shows that a timer does not fire early.
    ticker.advance(299ms);
    ASSERT_EQ(fired.size(), 2u);
    // Inside a callback now() is the time the timer was due, not the end of the advance. The
    // chained timer therefore counts its 50 ms from 100 and fires at 150 ms, well within the 299.
    EXPECT_EQ(fired[0], std::make_pair(1, 100'000LL));
    EXPECT_EQ(fired[1], std::make_pair(2, 150'000LL));
    ticker.advance(1ms);
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_EQ(fired[2], std::make_pair(3, 300'000LL));
    EXPECT_EQ(ticker.pendingTimers(), 0);
}

TEST(animate, ControllerValueFollowsTickerTimeExactly)
{
    TestTicker ticker;
    AnimationController controller(nullptr, &ticker);
    controller.setDuration(200ms);
    std::vector<AnimationStatus> statuses;
    // Connected before forward(), because the first status change belongs to that call.
    QObject::connect(
        &controller, &AnimationController::statusChanged, [&](AnimationStatus s) { statuses.push_back(s); });

    controller.forward();
    EXPECT_EQ(controller.status(), AnimationStatus::forward);
    ticker.advance(50ms);
    EXPECT_DOUBLE_EQ(controller.value(), 0.25);
    ticker.advance(100ms);
    EXPECT_DOUBLE_EQ(controller.value(), 0.75);
    // The total is now 210 ms for a run of 200 ms; the value stops at 1 and does not overshoot to
    // 1.05.
    ticker.advance(60ms);
    EXPECT_DOUBLE_EQ(controller.value(), 1.0);
    EXPECT_EQ(controller.status(), AnimationStatus::completed);
    EXPECT_FALSE(controller.isAnimating());
    EXPECT_FALSE(ticker.wantsFrames()) << "a finished run leaves the ticker idle";
    EXPECT_EQ(statuses, (std::vector { AnimationStatus::forward, AnimationStatus::completed }));
}

TEST(animate, ReverseMidwayTakesTheShareOfItsOwnDuration)
{
    TestTicker ticker;
    AnimationController controller(nullptr, &ticker);
    controller.setDuration(300ms);
    controller.setReverseDuration(100ms);
    controller.forward();
    ticker.advance(150ms);
    EXPECT_DOUBLE_EQ(controller.value(), 0.5);

    controller.reverse();
    EXPECT_EQ(controller.status(), AnimationStatus::reverse);
    // The way back is half the full range, so it takes half of the 100 ms reverse duration. After
    // 25 of those 50 ms the value has gone from 0.5 to 0.25.
    ticker.advance(25ms);
    EXPECT_DOUBLE_EQ(controller.value(), 0.25);
    ticker.advance(25ms);
    EXPECT_DOUBLE_EQ(controller.value(), 0.0);
    EXPECT_EQ(controller.status(), AnimationStatus::dismissed);
}

TEST(animate, ZeroDurationArrivesAtOnceAndRepeatWraps)
{
    TestTicker ticker;
    AnimationController instant(nullptr, &ticker);
    // No duration was set, so the run is over when forward() returns, without an advance of the
    // ticker.
    instant.forward();
    EXPECT_EQ(instant.value(), 1.0);
    EXPECT_EQ(instant.status(), AnimationStatus::completed);

    AnimationController spinner(nullptr, &ticker);
    spinner.setDuration(900ms);
    spinner.repeat();
    // 1350/900 is 1.5 rounds, which wraps to 0.5. Another full 900 ms comes back to the same
    // point.
    ticker.advance(1350ms);
    EXPECT_DOUBLE_EQ(spinner.value(), 0.5);
    ticker.advance(900ms);
    EXPECT_DOUBLE_EQ(spinner.value(), 0.5);
    // A repeating run has no end of its own, so it has to be stopped before the ticker can go
    // idle.
    spinner.stop();
    EXPECT_FALSE(ticker.wantsFrames());

    AnimationController pulse(nullptr, &ticker);
    pulse.setDuration(100ms);
    pulse.repeat(true);
    ticker.advance(150ms);
    // With the argument true the rounds alternate: 100 ms up and 50 ms back down give 0.5 in
    // reverse.
    EXPECT_DOUBLE_EQ(pulse.value(), 0.5);
    EXPECT_EQ(pulse.status(), AnimationStatus::reverse);
    ticker.advance(75ms);
    // At 225 ms the pulse has gone up and back down in 200 ms and is 25 ms into the next rise, so
    // 0.25 is on the way up.
    EXPECT_DOUBLE_EQ(pulse.value(), 0.25);
}

TEST(animate, ListenerMayDestroyControllerDuringFrame)
{
    TestTicker ticker;
    auto* controller = new AnimationController(nullptr, &ticker);
    controller->setDuration(100ms);
    QObject::connect(controller, &AnimationController::valueChanged, [&](double v) {
        if (v >= 0.5)
            delete controller;
    });
    controller->forward();
    // The value reaches 0.6, so the listener deletes the controller from within its own signal.
    // The frame that sent the signal must not use the controller afterwards.
    ticker.advance(60ms);
    EXPECT_FALSE(ticker.wantsFrames());
    ticker.advance(60ms); // nothing left to tick; must not touch the freed controller
}

TEST(animate, PlainQtAnimationsFollowTheTestTicker)
{
    TestTicker ticker;
    QVariantAnimation animation;
    animation.setStartValue(0.0);
    animation.setEndValue(100.0);
    animation.setDuration(200);
    animation.start();
    // A step of zero gives Qt a tick before time moves, so that the following 100 ms count as half
    // of the 200 ms run.
    ticker.advance(0ms);
    ticker.advance(100ms);
    EXPECT_NEAR(animation.currentValue().toDouble(), 50.0, 0.5);
    ticker.advance(100ms);
    EXPECT_EQ(animation.state(), QAbstractAnimation::Stopped);
}

// The first subscriber starts Qt's animation timer, which sets the pump's time at once; that must
// not count as a frame, or a subscription made while a widget paints runs inside the paint.
TEST(animate, TheSystemTickersFirstFrameComesFromTheEventLoop)
{
    int frames = 0;
    auto handle = Ticker::instance().onFrame([&](Microseconds) { ++frames; });
    EXPECT_EQ(frames, 0) << "the frame ran inside the subscription";
    // This ticker runs on real time, so the test has to let the event loop turn until a frame
    // arrives.
    EXPECT_TRUE(corvane::test::waitUntil([&] { return frames > 0; }));
}

TEST(animate, FollowerMovesAnotherClockInStep)
{
    TestTicker ticker;
    std::vector<long long> steps;
    ticker.setFollower([&](Microseconds step) { steps.push_back(step.count()); });
    auto timer = ticker.schedule(40ms, [] {});
    ticker.advance(100ms);
    // The advance is split at the timer due at 40 ms: the follower gets 40 ms, then the remaining
    // 60 ms. It receives step lengths, not absolute times, so their sum is the whole advance.
    EXPECT_EQ(steps, (std::vector<long long> { 40'000, 60'000 }));
}

} // namespace
} // namespace tovril
