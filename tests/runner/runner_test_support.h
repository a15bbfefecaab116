#pragma once

#include "tests/support/test_support.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <type_traits>

namespace corvane::test {

// Runs `task` to its end on the event loop and returns its result or rethrows its failure.
// (QCoro's own waitFor never returns when the task throws.) A task that is still running after
// `hangMs` of real time ends the test program as a hang instead of blocking the suite.
template <typename T>
T finish(QCoro::Task<T>&& task, int hangMs = 10'000)
{
    using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;
    bool finished = false;
    std::exception_ptr error;
    std::optional<Stored> result;
    auto runner = [](QCoro::Task<T> running, bool& done, std::exception_ptr& failure,
                      std::optional<Stored>& out) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(running);
                out = true;
            } else {
                out = co_await std::move(running);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
    };
    auto waiting = runner(std::move(task), finished, error, result);
    if (!waitUntil([&] { return finished; }, hangMs)) {
        // The suspended task still refers to this frame; stopping here is the only safe way out.
        std::fprintf(stderr, "the task did not finish within %d ms: a hang\n", hangMs);
        std::abort();
    }
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

} // namespace corvane::test
