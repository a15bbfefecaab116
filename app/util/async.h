#pragma once

#include "app/util/debug_log.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QString>

#include <exception>
#include <optional>
#include <utility>

namespace corvane {

namespace Internal {
QString describeException(std::exception_ptr error);
} // namespace Internal

// Starts `task` without waiting for it. The coroutine frame lives until the task finishes;
// a failure that nobody awaits is written to the debug console under `context` instead of
// vanishing. A coroutine that touches its owner after a co_await must hold a QPointer to the
// owner and return when it has become null: a suspended coroutine never resumes into a freed
// object.
template <typename T>
void startWithoutWaiting(QCoro::Task<T>&& task, QString context = QString())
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

// For command-line programs: runs the event loop until `task` has finished and returns its
// result or rethrows its failure. (QCoro's waitFor never returns when the task throws.)
template <typename T>
T runToCompletion(QCoro::Task<T>&& task)
{
    std::optional<T> result;
    std::exception_ptr error;
    bool finished = false;
    [](QCoro::Task<T> running, std::optional<T>& out, std::exception_ptr& failure, bool& done) -> QCoro::Task<> {
        try {
            out = co_await std::move(running);
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
    }(std::move(task), result, error, finished);
    while (!finished)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

} // namespace corvane
