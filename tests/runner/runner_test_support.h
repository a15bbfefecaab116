#pragma once

#include "app/util/completer.h"
#include "tests/support/test_support.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace corvane::test {

// A task started on the event loop whose end a test can wait for. (QCoro's own waitFor never
// returns when the task throws.)
template <typename T> class Running {
    using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;
    struct State {
        bool finished = false;
        std::exception_ptr error;
        std::optional<Stored> value;
    };

public:
    explicit Running(QCoro::Task<T>&& task)
        : m_state(std::make_shared<State>())
    {
        // The state is shared with the coroutine, so a task that outlives the test is harmless.
        [](QCoro::Task<T> running, std::shared_ptr<State> state) -> QCoro::Task<> {
            try {
                if constexpr (std::is_void_v<T>) {
                    co_await std::move(running);
                    state->value = true;
                } else {
                    state->value = co_await std::move(running);
                }
            } catch (...) {
                state->error = std::current_exception();
            }
            state->finished = true;
        }(std::move(task), m_state);
    }

    [[nodiscard]] bool finished() const { return m_state->finished; }
    [[nodiscard]] std::exception_ptr error() const { return m_state->error; }

    // Waits (real time, for sockets and processes) and returns the result or rethrows.
    T get(int hangMs = 10'000)
    {
        if (!waitUntil([this] { return m_state->finished; }, hangMs))
            throw std::runtime_error("the task did not finish: a hang");
        if (m_state->error)
            std::rethrow_exception(m_state->error);
        if constexpr (!std::is_void_v<T>)
            return std::move(*m_state->value);
    }

private:
    std::shared_ptr<State> m_state;
};

template <typename T> T finish(QCoro::Task<T>&& task, int hangMs = 10'000)
{
    return Running<T>(std::move(task)).get(hangMs);
}

inline void finish(Completer<> completion, int hangMs = 10'000)
{
    finish([](Completer<> awaited) -> QCoro::Task<> { co_await awaited; }(completion), hangMs);
}

// The sentence of the failure `task` ends with, or "(no failure)".
template <typename T> std::string failureOf(QCoro::Task<T>&& task)
{
    try {
        finish(std::move(task));
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no failure)";
}

} // namespace corvane::test
