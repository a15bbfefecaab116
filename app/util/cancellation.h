#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace corvane {

// Keeps a callback registered with a Cancellation; destroying it unregisters the callback.
class CancelSubscription {
public:
    CancelSubscription() = default;
    explicit CancelSubscription(std::function<void()> release)
        : m_release(std::move(release))
    {
    }
    CancelSubscription(CancelSubscription&& other) noexcept
        : m_release(std::exchange(other.m_release, {}))
    {
    }
    CancelSubscription& operator=(CancelSubscription&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_release = std::exchange(other.m_release, {});
        }
        return *this;
    }
    CancelSubscription(const CancelSubscription&) = delete;
    CancelSubscription& operator=(const CancelSubscription&) = delete;
    ~CancelSubscription() { reset(); }

    void reset()
    {
        if (m_release)
            std::exchange(m_release, {})();
    }

private:
    std::function<void()> m_release;
};

// A cancellation flag shared by whoever may cancel a piece of work and the work itself. The work
// looks at it at its checkpoints; while it waits (for data, for a delay) it also registers a
// callback so that a cancel ends the wait at once. Copies share one flag.
class Cancellation {
public:
    Cancellation();

    void cancel();
    [[nodiscard]] bool isCancelled() const;
    // Runs `callback` when cancelled (at once when it already is), unless the subscription was
    // dropped first.
    [[nodiscard]] CancelSubscription onCancel(std::function<void()> callback) const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace corvane
