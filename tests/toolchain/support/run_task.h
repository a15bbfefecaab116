#pragma once

#include <QCoro/QCoroTask>

#include <exception>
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

} // namespace corvane::test
