#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

namespace termwell {

// A result that completes once, with a value or an error, and that any number of coroutines
// may co_await. Waiters resume on the next turn of the event loop, never inside complete():
// completing happens while an event is being handled, and a waiter that ran right there could
// close or destroy the very session that is handling it.
template <typename T> class OneShot {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    struct State {
        std::optional<Stored> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
        [[nodiscard]] bool done() const { return value.has_value() || error != nullptr; }
    };

public:
    [[nodiscard]] bool isCompleted() const { return m_state->done(); }

    template <typename... Args> void complete(Args&&... args)
    {
        if (m_state->done())
            return;
        m_state->value.emplace(std::forward<Args>(args)...);
        wake();
    }

    void fail(std::exception_ptr error)
    {
        if (m_state->done())
            return;
        m_state->error = std::move(error);
        wake();
    }

    struct Awaiter {
        std::shared_ptr<State> state;
        [[nodiscard]] bool await_ready() const noexcept { return state->done(); }
        void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
        T await_resume() const
        {
            if (state->error)
                std::rethrow_exception(state->error);
            if constexpr (!std::is_void_v<T>)
                return *state->value;
        }
    };

    Awaiter operator co_await() const { return Awaiter { m_state }; }

private:
    void wake()
    {
        auto waiters = std::move(m_state->waiters);
        m_state->waiters.clear();
        for (std::coroutine_handle<> handle : waiters) {
            if (QCoreApplication* app = QCoreApplication::instance())
                QMetaObject::invokeMethod(
                    app, [handle] { handle.resume(); }, Qt::QueuedConnection);
            else
                handle.resume();
        }
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace termwell
