#pragma once

#include "app/util/debug_log.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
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

} // namespace corvane
