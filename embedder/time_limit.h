#pragma once

#include "embedder/clock.h"
#include "embedder/completer.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

namespace embedder {

// The outcome of `task`, or the failure that `timedOut` makes once `limit` has passed on the
// application's clock. Whatever the task ends with later is dropped; the task itself runs on
// until it ends, holding what it holds.
template <typename T>
QCoro::Task<T> withinTimeLimit(
    QCoro::Task<T> task, std::chrono::milliseconds limit, std::function<std::exception_ptr()> timedOut)
{
    Completer<T> outcome;
    [](QCoro::Task<T> running, Completer<T> target) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(running);
                target.complete();
            } else {
                target.complete(co_await std::move(running));
            }
        } catch (...) {
            target.fail(std::current_exception());
        }
    }(std::move(task), outcome);
    const auto timer = Clock::instance().schedule(
        limit, [outcome, timedOut = std::move(timedOut)]() mutable { outcome.fail(timedOut()); });
    co_return co_await outcome;
}

} // namespace embedder
