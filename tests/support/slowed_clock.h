#pragma once
// Real time, slowed down, for tests against a real peer whose answers take real time.

#include "app/util/clock.h"

#include <chrono>
#include <functional>
#include <memory>

namespace corvane::test {

// Runs `factor` times slower than real time: a peer held up by a busy machine still answers
// within the code's own time limits, while the code's waits and polls still pass by themselves.
class SlowedClock final : public Clock {
public:
    explicit SlowedClock(int factor)
        : m_factor(factor)
        , m_origin(m_real.now())
    {
    }

    [[nodiscard]] TimePoint now() const override { return m_origin + (m_real.now() - m_origin) / m_factor; }
    [[nodiscard]] std::unique_ptr<TimerHandle> schedule(
        std::chrono::milliseconds delay, std::function<void()> callback) override
    {
        return m_real.schedule(delay * m_factor, std::move(callback));
    }

private:
    SystemClock m_real;
    int m_factor;
    TimePoint m_origin;
};

} // namespace corvane::test
