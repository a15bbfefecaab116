/*
 * Checks the clocks and the helper that starts coroutines nobody awaits. TestClock moves only
 * through advance(), which runs the callbacks that fall due, so timers and sleeps are tested
 * without real waiting. ScopedClock makes such a clock the one that Clock::instance() returns.
 */
#include "app/util/async.h"
#include "app/util/clock.h"
#include "app/util/failure.h"
#include "tests/support/test_support.h"

#include <QPointer>

#include <gtest/gtest.h>

using namespace corvane;
using namespace std::chrono_literals;

namespace {

TEST(TestClock, FiresCallbacksInDueOrderAtTheirDueTime)
{
    TestClock clock;
    const auto start = clock.now();
    QStringList fired;
    std::vector<qint64> at;
    auto record = [&](const char* name) {
        return [&, name] {
            fired.append(QString::fromLatin1(name));
            at.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - start).count());
        };
    };
    auto late = clock.schedule(300ms, record("late"));
    auto early = clock.schedule(100ms, record("early"));
    auto same = clock.schedule(100ms, record("same"));
    auto cancelled = clock.schedule(50ms, record("cancelled"));
    // Dropping a handle cancels its timer, so four schedules leave three pending. The other
    // handles are kept in variables for the same reason.
    cancelled.reset();
    EXPECT_EQ(clock.pendingCount(), 3);

    clock.advance(99ms);
    EXPECT_TRUE(fired.isEmpty());
    // Moves from 99 to 349 ms in one step. Each callback still sees its own due time as now():
    // 100, 100 and 300. Equal times run in the order they were scheduled.
    clock.advance(250ms);
    EXPECT_EQ(fired, (QStringList { "early", "same", "late" }));
    EXPECT_EQ(at, (std::vector<qint64> { 100, 100, 300 }));
    EXPECT_EQ(clock.now() - start, 349ms);
}

TEST(TestClock, CallbacksScheduledWhileAdvancingRunWithinTheStep)
{
    TestClock clock;
    int ticks = 0;
    std::unique_ptr<TimerHandle> handle;
    std::function<void()> tick = [&] {
        ++ticks;
        // Replaces the handle of the timer whose callback is running right now.
        handle = clock.schedule(10ms, tick);
    };
    handle = clock.schedule(10ms, tick);
    clock.advance(55ms);
    // The ticks fall at 10, 20, 30, 40 and 50 ms. The next one, at 60, lies beyond 55.
    EXPECT_EQ(ticks, 5);
}

QCoro::Task<int> sleepThenReturn(Clock& clock, int value)
{
    co_await clock.sleep(1s);
    co_return value;
}

TEST(Clock, SleepResumesOnlyWhenTheTestClockPasses)
{
    TestClock clock;
    ScopedClock installed(clock);
    EXPECT_EQ(&Clock::instance(), &clock);
    std::optional<int> result;
    startWithoutWaiting([](Clock& c, std::optional<int>& out) -> QCoro::Task<> {
        out = co_await sleepThenReturn(c, 7);
    }(clock, result));
    clock.advance(999ms);
    EXPECT_FALSE(result.has_value());
    clock.advance(1ms);
    // 999 + 1 ms reaches the due time exactly, and that is enough to resume.
    EXPECT_EQ(result, 7);
}

TEST(Clock, SystemClockSleepsForReal)
{
    SystemClock clock;
    const auto before = std::chrono::steady_clock::now();
    QCoro::waitFor(clock.sleep(20ms));
    EXPECT_GE(std::chrono::steady_clock::now() - before, 20ms);
}

TEST(StartWithoutWaiting, ReportsAFailureNobodyAwaits)
{
    DebugLogCapture log;
    startWithoutWaiting(
        []() -> QCoro::Task<> {
            throw PlainException(QStringLiteral("the disk is full"));
            co_return;
        }(),
        QStringLiteral("Saver"));
    EXPECT_EQ(log.lines(), QStringList { "Saver: Exception: the disk is full" });
}

TEST(StartWithoutWaiting, ACoroutineOutlivedByItsOwnerDoesNotTouchIt)
{
    TestClock clock;
    ScopedClock installed(clock);
    auto* owner = new QObject;
    bool touched = false;
    startWithoutWaiting([](QObject* self, bool& flag) -> QCoro::Task<> {
        QPointer<QObject> guard(self);
        co_await Clock::instance().sleep(10ms);
        if (!guard)
            co_return;
        flag = true;
    }(owner, touched));
    // The coroutine is already suspended in its sleep. Deleting the owner clears the QPointer,
    // which the coroutine checks before it goes on.
    delete owner;
    clock.advance(10ms);
    EXPECT_FALSE(touched);
}

} // namespace
