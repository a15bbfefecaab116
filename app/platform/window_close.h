#pragma once

#include <QCoro/QCoroTask>

#include <functional>

namespace corvane {

// What the root runs when the host says the session is ending: its exit-request handler,
// awaited. None until the root sets it.
using WindowCloseHook = std::function<QCoro::Task<>()>;
void setWindowCloseHook(WindowCloseHook hook);
[[nodiscard]] const WindowCloseHook& windowCloseHook();

// Installs the handler of the lifecycle channel on the bound messenger: the host sends
// "requestExit" instead of closing the window itself, and "endSession" when the session of
// the operating system ends. Does nothing when no host is bound.
void installWindowCloseHandler();

// Whether a "requestExit" is being handled.
[[nodiscard]] bool windowCloseExitInProgress();

} // namespace corvane
