/*
 * Keeps a simulated clock that stands still until a call moves it. A step is cut into stops at the
 * due times of pending timers; at each stop the time is set first, then the follower is told, due
 * timers run, and a frame goes out. Timers are owned by one list, while handles hold weak
 * references and cancel by setting a flag. Cancelled entries stay in the list until the next run
 * of due timers removes them, so code reading the list has to check the flag.
 */
#include "packages/tovril/src/foundation/test_ticker.h"

#include <QAnimationDriver>
#include <QCoreApplication>
#include <QEvent>

#include <algorithm>

namespace tovril {

struct TestTicker::Timer {
    Microseconds due;
    std::uint64_t sequence;
    std::function<void()> callback;
    bool cancelled = false;
};

class TestTicker::TimerHandle final : public TickerHandle {
public:
    explicit TimerHandle(std::weak_ptr<Timer> timer)
        : m_timer(std::move(timer))
    {
    }
    ~TimerHandle() override
    {
        // Once the timer has run and left the list, the lock fails and dropping the handle does
        // nothing.
        if (auto timer = m_timer.lock())
            timer->cancelled = true;
    }

private:
    std::weak_ptr<Timer> m_timer;
};

// Qt's animations read their time from the installed driver; this one reports the test time
// elapsed since Qt started it.
class TestTicker::Driver final : public QAnimationDriver {
public:
    explicit Driver(const TestTicker* ticker)
        : m_ticker(ticker)
    {
    }
    [[nodiscard]] qint64 elapsed() const override
    {
        // Fractions are cut off: 16,700 µs after the start reads as 16 ms.
        return std::chrono::duration_cast<std::chrono::milliseconds>(m_ticker->now() - m_startedAt).count();
    }

protected:
    void start() override
    {
        m_startedAt = m_ticker->now();
        QAnimationDriver::start();
    }

private:
    const TestTicker* m_ticker;
    Microseconds m_startedAt { 0 };
};

TestTicker::TestTicker()
    : m_driver(std::make_unique<Driver>(this))
{
    m_driver->install();
}

TestTicker::~TestTicker()
{
    m_driver->uninstall();
    for (const auto& timer : m_timers)
        timer->cancelled = true;
}

std::unique_ptr<TickerHandle> TestTicker::schedule(Microseconds delay, std::function<void()> callback)
{
    auto timer = std::make_shared<Timer>();
    // A negative delay counts as zero. Even then the callback waits for the next run of due timers
    // and is not called from here.
    timer->due = m_now + std::max(delay, Microseconds(0));
    timer->sequence = m_sequence++;
    timer->callback = std::move(callback);
    m_timers.push_back(timer);
    return std::make_unique<TimerHandle>(timer);
}

int TestTicker::pendingTimers() const
{
    return int(std::count_if(
        m_timers.begin(), m_timers.end(), [](const std::shared_ptr<Timer>& t) { return !t->cancelled; }));
}

void TestTicker::runDueTimers()
{
    for (;;) {
        // Each pass searches afresh, because a callback may schedule or cancel timers; one it
        // schedules with zero delay still runs in this call.
        std::erase_if(m_timers, [](const std::shared_ptr<Timer>& t) { return t->cancelled; });
        auto next = std::min_element(m_timers.begin(), m_timers.end(),
            [](const std::shared_ptr<Timer>& a, const std::shared_ptr<Timer>& b) {
                // Timers due at the same time run in the order they were scheduled.
                return a->due != b->due ? a->due < b->due : a->sequence < b->sequence;
            });
        if (next == m_timers.end() || (*next)->due > m_now)
            return;
        // This copy keeps the timer and its callback alive after the erase, even if the callback
        // drops its own handle.
        std::shared_ptr<Timer> timer = *next;
        m_timers.erase(next);
        timer->cancelled = true;
        timer->callback();
    }
}

void TestTicker::frame()
{
    // Qt starts a newly started animation through two queued calls, the second posted by the
    // first (measured with Qt 6.4); deliver both so the animation takes part in this frame
    // instead of jumping ahead at a later one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    dispatchFrame(m_now);
    if (m_driver->isRunning())
        m_driver->advance();
}

void TestTicker::moveTo(Microseconds time)
{
    const Microseconds step = time - m_now;
    m_now = time;
    // The follower moves before the timers run, so their callbacks find both clocks already at the
    // new time.
    if (m_follower && step > Microseconds(0))
        m_follower(step);
    runDueTimers();
    frame();
}

void TestTicker::advance(Microseconds step)
{
    const Microseconds target = m_now + std::max(step, Microseconds(0));
    for (;;) {
        Microseconds stop = target;
        for (const auto& timer : m_timers) {
            // With the time at 0 and timers due at 10 and 30 ms, advance(30 ms) stops at 10 and
            // then at 30, giving two frames. Timers already due are passed over, as they would
            // hold the stop at the current time; the next moveTo runs them.
            if (!timer->cancelled && timer->due > m_now && timer->due < stop)
                stop = timer->due;
        }
        moveTo(stop);
        if (stop == target)
            return;
    }
}

void TestTicker::advanceFrames(int count, Microseconds interval)
{
    // A timer due inside an interval adds a stop with its own frame, so more than `count` frames
    // may go out.
    for (int i = 0; i < count; ++i)
        advance(interval);
}

} // namespace tovril
