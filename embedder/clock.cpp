/*
 * Supplies the current time and cancellable one-shot callbacks, either from Qt timers or from a
 * queue moved by hand. Callers reach a clock through Clock::instance(), which prefers the static
 * override that ScopedClock sets and restores. sleep() is built on schedule(), so a coroutine
 * waits the same way on both clocks. A returned handle has to be kept, because dropping it cancels
 * the callback.
 */
#include "embedder/clock.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace embedder {

namespace {

struct SleepAwaiter {
    Clock* clock;
    std::chrono::milliseconds delay;
    // Lives in the awaiting coroutine's frame, so destroying that frame while it is suspended runs
    // the handle's destructor.
    std::unique_ptr<TimerHandle> handle;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        handle = clock->schedule(delay, [waiting] { waiting.resume(); });
    }
    void await_resume() const noexcept { }
};

class QtTimerHandle final : public TimerHandle {
public:
    QtTimerHandle(std::chrono::milliseconds delay, std::function<void()> callback)
        : m_timer(new QTimer)
    {
        m_timer->setSingleShot(true);
        m_timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_timer, &QTimer::timeout, m_timer, std::move(callback));
        m_timer->start(std::max<qint64>(0, delay.count()));
    }
    ~QtTimerHandle() override
    {
        // The handle is often destroyed by the very callback the timer is delivering, so the
        // timer object itself goes later.
        if (m_timer) {
            // deleteLater() takes effect only from the event loop, so stopping here is what keeps
            // a pending timeout from firing first.
            m_timer->stop();
            m_timer->deleteLater();
        }
    }

private:
    QPointer<QTimer> m_timer;
};

} // namespace

Clock* Clock::s_override = nullptr;

Clock& Clock::instance()
{
    if (s_override)
        return *s_override;
    static SystemClock system;
    return system;
}

QCoro::Task<> Clock::sleep(std::chrono::milliseconds delay)
{
    co_await SleepAwaiter { this, delay, nullptr };
}

qint64 Clock::nowMilliseconds() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(now().time_since_epoch()).count();
}

Clock::TimePoint SystemClock::now() const { return std::chrono::system_clock::now(); }

std::unique_ptr<TimerHandle> SystemClock::schedule(
    std::chrono::milliseconds delay, std::function<void()> callback)
{
    return std::make_unique<QtTimerHandle>(delay, std::move(callback));
}

struct TestClock::Entry {
    TimePoint due;
    // Breaks ties: entries due at the same instant run in the order they were scheduled.
    quint64 sequence;
    std::function<void()> callback;
    std::shared_ptr<bool> cancelled;
};

namespace {
class TestTimerHandle final : public TimerHandle {
public:
    explicit TestTimerHandle(std::weak_ptr<bool> cancel)
        : m_cancel(std::move(cancel))
    {
    }
    ~TestTimerHandle() override
    {
        // The lock fails once the entry has run and been released, so a late handle does nothing.
        if (auto flag = m_cancel.lock())
            *flag = true;
    }

private:
    std::weak_ptr<bool> m_cancel;
};
} // namespace

TestClock::TestClock(TimePoint start)
    : m_now(start)
{
}

TestClock::~TestClock() = default;

std::unique_ptr<TimerHandle> TestClock::schedule(
    std::chrono::milliseconds delay, std::function<void()> callback)
{
    auto entry = std::make_shared<Entry>();
    entry->due = m_now + std::max(delay, std::chrono::milliseconds(0));
    entry->sequence = m_sequence++;
    entry->callback = std::move(callback);
    entry->cancelled = std::make_shared<bool>(false);
    m_entries.push_back(entry);
    // The entry owns the flag; the handle only observes it.
    return std::make_unique<TestTimerHandle>(entry->cancelled);
}

// Runs due entries one at a time, searching afresh after each so that newly scheduled ones are
// seen. With entries due at 10 and 30 ms, advance(20) from 0 runs the first with now() at 10 and
// ends at 20; if that callback schedules another 5 ms ahead, it runs at 15.
void TestClock::advance(std::chrono::milliseconds step)
{
    const TimePoint target = m_now + step;
    for (;;) {
        auto next = std::min_element(m_entries.begin(), m_entries.end(), [](const auto& a, const auto& b) {
            return a->due != b->due ? a->due < b->due : a->sequence < b->sequence;
        });
        if (next == m_entries.end() || (*next)->due > target)
            break;
        // Taken out of the list before the call, since the callback may schedule more and
        // invalidate the iterator.
        std::shared_ptr<Entry> entry = *next;
        m_entries.erase(next);
        if (*entry->cancelled)
            continue;
        // setNow() may have jumped past this entry's due time; the maximum keeps time from
        // stepping back.
        m_now = std::max(m_now, entry->due);
        entry->callback();
    }
    m_now = target;
}

int TestClock::pendingCount() const
{
    return static_cast<int>(std::count_if(
        m_entries.begin(), m_entries.end(), [](const auto& entry) { return !*entry->cancelled; }));
}

ScopedClock::ScopedClock(Clock& clock)
    : m_previous(Clock::s_override)
{
    Clock::s_override = &clock;
}

ScopedClock::~ScopedClock() { Clock::s_override = m_previous; }

} // namespace embedder
