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

namespace embedder {

// A result that completes once, with a value or a failure, and that any number of coroutines may
// co_await. Copies share one state. Waiters resume from the event loop, never inside complete():
// the code that completes (often a socket handler) must not find itself re-entered by whatever
// the waiter does next, such as deleting that socket.
template <typename T = void> class Completer {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    struct State {
        std::optional<Stored> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
    };

public:
    Completer()
        : m_state(std::make_shared<State>())
    {
    }

    [[nodiscard]] bool isCompleted() const { return m_state->value || m_state->error; }

    // Completing twice keeps the first outcome; later calls return false.
    template <typename... Args> bool complete(Args&&... value)
    {
        if (isCompleted())
            return false;
        m_state->value.emplace(std::forward<Args>(value)...);
        resumeWaiters();
        return true;
    }

    bool fail(std::exception_ptr error)
    {
        if (isCompleted())
            return false;
        m_state->error = std::move(error);
        resumeWaiters();
        return true;
    }

    auto operator co_await() const
    {
        struct Awaiter {
            std::shared_ptr<State> state;
            bool await_ready() const noexcept { return state->value || state->error; }
            void await_suspend(std::coroutine_handle<> waiting) { state->waiters.push_back(waiting); }
            T await_resume() const
            {
                if (state->error)
                    std::rethrow_exception(state->error);
                if constexpr (!std::is_void_v<T>)
                    return *state->value;
            }
        };
        return Awaiter { m_state };
    }

private:
    void resumeWaiters()
    {
        std::vector<std::coroutine_handle<>> waiters;
        waiters.swap(m_state->waiters);
        for (std::coroutine_handle<> waiting : waiters) {
            if (QCoreApplication* app = QCoreApplication::instance())
                QMetaObject::invokeMethod(
                    app, [waiting] { waiting.resume(); }, Qt::QueuedConnection);
            else
                waiting.resume();
        }
    }

    std::shared_ptr<State> m_state;
};

} // namespace embedder
