#pragma once

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>

namespace corvane::test {

// Runs a task to its end in a nested event loop and passes its exception on. QCoro's own
// waitFor never returns when the task throws.
template <typename T> T runTask(QCoro::Task<T> task)
{
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor([](QCoro::Task<T> inner, std::exception_ptr& failure) -> QCoro::Task<> {
            try {
                co_await std::move(inner);
            } catch (...) {
                failure = std::current_exception();
            }
        }(std::move(task), error));
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<T> result;
        QCoro::waitFor(
            [](QCoro::Task<T> inner, std::optional<T>& value, std::exception_ptr& failure) -> QCoro::Task<> {
                try {
                    value.emplace(co_await std::move(inner));
                } catch (...) {
                    failure = std::current_exception();
                }
            }(std::move(task), result, error));
        if (error)
            std::rethrow_exception(error);
        return std::move(*result);
    }
}

// A task started and left running while the test drives its surroundings (a server, a test
// clock); `done` turns true when it ends.
template <typename T> struct Pending {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
};

template <typename T> std::shared_ptr<Pending<T>> startTask(QCoro::Task<T> task)
{
    auto pending = std::make_shared<Pending<T>>();
    [](QCoro::Task<T> inner, std::shared_ptr<Pending<T>> state) -> QCoro::Task<> {
        try {
            state->value.emplace(co_await std::move(inner));
        } catch (...) {
            state->error = std::current_exception();
        }
        state->done = true;
    }(std::move(task), pending);
    return pending;
}

} // namespace corvane::test
