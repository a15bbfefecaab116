#pragma once
// Running coroutines inside tests. QCoro's own waitFor never returns when the task throws, so
// every test waits through these.

#include "app/util/async.h"
#include "app/util/completer.h"
#include "tests/support/test_support.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

namespace corvane::test {

// Reached only when a task really hangs.
constexpr int kTaskHangMs = kHangMs;

using corvane::TaskOutcome;

// A task started and left running while the test drives its surroundings (a server, a test
// clock); poll `finished`.
template <typename T> std::shared_ptr<TaskOutcome<T>> startTask(QCoro::Task<T>&& task)
{
    return startTracked(std::move(task));
}

// A started task whose end a test can wait for (real time, for sockets and processes).
template <typename T> class Running {
public:
    explicit Running(QCoro::Task<T>&& task)
        : m_outcome(startTracked(std::move(task)))
    {
    }

    [[nodiscard]] bool finished() const { return m_outcome->finished; }
    [[nodiscard]] std::exception_ptr error() const { return m_outcome->error; }

    // The result, or the failure rethrown; a task that does not end in time fails as a hang.
    T get(int hangMs = kTaskHangMs)
    {
        if (!waitUntil([this] { return m_outcome->finished; }, hangMs))
            throw std::runtime_error("the task did not finish: a hang");
        return m_outcome->take();
    }

private:
    std::shared_ptr<TaskOutcome<T>> m_outcome;
};

template <typename T> T finish(QCoro::Task<T>&& task, int hangMs = kTaskHangMs)
{
    return Running<T>(std::move(task)).get(hangMs);
}

inline void finish(Completer<> completion, int hangMs = kTaskHangMs)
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
