#pragma once

#include <QCoro/QCoroTask>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>

namespace embedder {

// A scheduled callback; destroying the handle cancels it if it has not run yet.
class TimerHandle {
public:
    virtual ~TimerHandle() = default;
};

// The one source of time for the application. Every time limit and every wait goes through
// it so that tests can drive time exactly (TestClock) instead of sleeping.
class Clock {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    virtual ~Clock() = default;

    [[nodiscard]] virtual TimePoint now() const = 0;
    // Runs `callback` on the UI loop once `delay` has passed.
    [[nodiscard]] virtual std::unique_ptr<TimerHandle> schedule(
        std::chrono::milliseconds delay, std::function<void()> callback)
        = 0;

    // Suspends the calling coroutine for `delay`. If the coroutine is destroyed meanwhile the
    // timer is cancelled with it.
    QCoro::Task<> sleep(std::chrono::milliseconds delay);

    [[nodiscard]] qint64 nowMilliseconds() const;

    // The process's clock. Tests install a TestClock with ScopedClock.
    [[nodiscard]] static Clock& instance();

private:
    friend class ScopedClock;
    static Clock* s_override;
};

class SystemClock final : public Clock {
public:
    [[nodiscard]] TimePoint now() const override;
    [[nodiscard]] std::unique_ptr<TimerHandle> schedule(
        std::chrono::milliseconds delay, std::function<void()> callback) override;
};

// Time that moves only when a test says so. Callbacks run inside advance(), in due order, with
// now() set to their due time; callbacks scheduled while advancing run too when they fall
// within the step.
class TestClock final : public Clock {
public:
    explicit TestClock(TimePoint start = TimePoint(std::chrono::milliseconds(1'700'000'000'000)));
    ~TestClock() override;

    [[nodiscard]] TimePoint now() const override { return m_now; }
    [[nodiscard]] std::unique_ptr<TimerHandle> schedule(
        std::chrono::milliseconds delay, std::function<void()> callback) override;

    void advance(std::chrono::milliseconds step);
    void setNow(TimePoint now) { m_now = now; }
    [[nodiscard]] int pendingCount() const;

private:
    struct Entry;
    TimePoint m_now;
    quint64 m_sequence = 0;
    std::vector<std::shared_ptr<Entry>> m_entries;
};

// Installs a clock as Clock::instance() for the lifetime of this object.
class ScopedClock {
public:
    explicit ScopedClock(Clock& clock);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    Clock* m_previous;
};

} // namespace embedder
