#pragma once

#include "packages/tovril/src/foundation/ticker.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace tovril {

// Time that moves only when a test says so. advance() stops at every timer's due time and at
// its end; at each stop the due timers run (in due order) and then one frame is delivered, both
// to the kit's frame subscribers and to plain Qt animations, which follow this time through a
// manual animation driver installed for the ticker's lifetime. Use it with ScopedTicker (the
// constructor does not install itself, so a test can keep a system ticker elsewhere).
class TestTicker final : public Ticker {
public:
    TestTicker();
    ~TestTicker() override;

    [[nodiscard]] Microseconds now() const override { return m_now; }
    [[nodiscard]] std::unique_ptr<TickerHandle> schedule(
        Microseconds delay, std::function<void()> callback) override;

    // Moves time forward by `step` (see the class comment).
    void advance(Microseconds step);
    // `count` frames `interval` apart, as a display would deliver them.
    void advanceFrames(int count, Microseconds interval = std::chrono::milliseconds(16));
    // One frame at the current time (lets a just-started animation publish its first value).
    void frame();

    [[nodiscard]] int pendingTimers() const;
    [[nodiscard]] bool wantsFrames() const { return hasFrameSubscribers(); }

    // Called with every sub-step advance() takes, so another clock (the application's test
    // clock) moves in step with this one: `ticker.setFollower([&](auto d) { clock.advance(d); })`.
    void setFollower(std::function<void(Microseconds step)> follower) { m_follower = std::move(follower); }

protected:
    void framesWanted(bool) override { }

private:
    struct Timer;
    class TimerHandle;
    class Driver;
    void moveTo(Microseconds time);
    void runDueTimers();

    Microseconds m_now { 0 };
    std::uint64_t m_sequence = 0;
    std::vector<std::shared_ptr<Timer>> m_timers;
    std::function<void(Microseconds)> m_follower;
    std::unique_ptr<Driver> m_driver;
};

} // namespace tovril
