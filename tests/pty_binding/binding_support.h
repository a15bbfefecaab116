#pragma once

#include "app/util/failure.h"
#include "tests/support/test_support.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>

namespace corvane::test {

// Where a task ended, kept apart from the task so a test can poll it with waitUntil.
template <typename T> struct Outcome {
    bool finished = false;
    std::optional<T> value;
    std::exception_ptr error;
};

template <> struct Outcome<void> {
    bool finished = false;
    std::exception_ptr error;
};

template <typename T> std::shared_ptr<Outcome<T>> runTask(QCoro::Task<T>&& task)
{
    auto outcome = std::make_shared<Outcome<T>>();
    [](QCoro::Task<T> running, std::shared_ptr<Outcome<T>> out) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>)
                co_await std::move(running);
            else
                out->value.emplace(co_await std::move(running));
        } catch (...) {
            out->error = std::current_exception();
        }
        out->finished = true;
    }(std::move(task), outcome);
    return outcome;
}

// Runs everything already queued on the event loop, including what that queues in turn;
// for fakes, where every event was posted before.
inline void settle()
{
    for (int round = 0; round < 8; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

inline QString errorText(const std::exception_ptr& error) { return error ? failureText(error) : QString(); }

} // namespace corvane::test
