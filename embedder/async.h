#pragma once

#include "embedder/debug_log.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QString>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace embedder {

namespace Internal {
QString describeException(std::exception_ptr error);
} // namespace Internal

// Starts `task` without waiting for it. The coroutine frame lives until the task finishes;
// a failure that nobody awaits is written to the debug console under `context` instead of
// vanishing. A coroutine that touches its owner after a co_await must hold a QPointer to the
// owner and return when it has become null: a suspended coroutine never resumes into a freed
// object.
template <typename T> void startWithoutWaiting(QCoro::Task<T>&& task, QString context = QString())
{
    [](QCoro::Task<T> running, QString where) -> QCoro::Task<> {
        try {
            co_await std::move(running);
        } catch (...) {
            debugLog((where.isEmpty() ? QString() : where + QStringLiteral(": "))
                + Internal::describeException(std::current_exception()));
        }
    }(std::move(task), std::move(context));
}

// Where a task that was started ended. Shared with the coroutine, so it may outlive whoever
// started the task.
template <typename T> struct TaskOutcome {
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    bool finished = false;
    std::optional<Value> value;
    std::exception_ptr error;

    // The result, or the failure rethrown; only once finished.
    T take()
    {
        if (error)
            std::rethrow_exception(error);
        if constexpr (!std::is_void_v<T>)
            return std::move(*value);
    }
};

// Starts `task` and records where it ends instead of passing the end to an awaiting coroutine.
template <typename T> std::shared_ptr<TaskOutcome<T>> startTracked(QCoro::Task<T>&& task)
{
    auto outcome = std::make_shared<TaskOutcome<T>>();
    [](QCoro::Task<T> running, std::shared_ptr<TaskOutcome<T>> out) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(running);
                out->value.emplace();
            } else {
                out->value.emplace(co_await std::move(running));
            }
        } catch (...) {
            out->error = std::current_exception();
        }
        out->finished = true;
    }(std::move(task), outcome);
    return outcome;
}

// For command-line programs: runs the event loop until `task` has finished and returns its
// result or rethrows its failure. (QCoro's waitFor never returns when the task throws.)
template <typename T> T runToCompletion(QCoro::Task<T>&& task)
{
    const std::shared_ptr<TaskOutcome<T>> outcome = startTracked(std::move(task));
    while (!outcome->finished)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return outcome->take();
}

} // namespace embedder
