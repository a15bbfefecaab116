#pragma once

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <utility>

namespace corvane::test {

// Runs a task to its end and passes its failure on. QCoro::waitFor alone never returns from a
// task that throws: the failure ends its inner coroutine before the loop is told to quit.
template <typename T>
T finish(QCoro::Task<T>&& task)
{
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor([](QCoro::Task<T> running, std::exception_ptr& failure) -> QCoro::Task<> {
            try {
                co_await std::move(running);
            } catch (...) {
                failure = std::current_exception();
            }
        }(std::move(task), error));
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<T> result;
        QCoro::waitFor([](QCoro::Task<T> running, std::optional<T>& value, std::exception_ptr& failure) -> QCoro::Task<> {
            try {
                value = co_await std::move(running);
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
