#pragma once

#include "app/util/failure.h"
#include "tests/support/tasks.h"
#include "tests/support/test_support.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>

namespace corvane::test {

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
