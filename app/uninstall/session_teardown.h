#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <vector>

namespace corvane {

class CloudPublishController;
class ToolchainController;
class VellmarchProcessController;

// One stop of a teardown; empty when nothing of that kind runs in this build.
using StopOperation = std::function<QCoro::Task<>()>;

// Everything a teardown ends for the open project. The browser and the agent server are reached
// through operations so that their owners can hand them in without this code knowing them.
struct SessionStops {
    // Whether the preview's browser engine has started; it is quit only then.
    std::function<bool()> browserReady;
    StopOperation quitBrowser;
    StopOperation stopServer;
    StopOperation stopAgent;
    StopOperation stopCloudPublish;
    // An install run of the toolchain: cancelled, and awaited so that what a step which cannot
    // be interrupted made is recorded before the application goes.
    StopOperation stopToolchainInstall;
};

// The limit on leaving the application through its window, and on every other teardown.
inline constexpr std::chrono::milliseconds kExitTeardownLimit { 6'000 };
inline constexpr std::chrono::milliseconds kTeardownLimit { 15'000 };

// The stops of the runner and of a publishing run, plus whatever the caller adds. Without a
// browser of the caller's, the preview's browser engine is the one quit (see
// addPreviewBrowser).
[[nodiscard]] SessionStops sessionStops(VellmarchProcessController& process, CloudPublishController& cloud,
    StopOperation stopAgent = {}, std::function<bool()> browserReady = {}, StopOperation quitBrowser = {});

// Quits the preview's browser engine through the application's browser bridge, once the engine
// has started; while the application is not bound to a host there is none.
void addPreviewBrowser(SessionStops& stops);

// Stops the toolchain's install run with the others; nothing once the controller has gone.
void addToolchainInstall(SessionStops& stops, ToolchainController& toolchain);

// Quits the browser engine first, then stops the runner, the agent server, a publishing run and
// a toolchain install run at the same time, and returns once all of them have finished or
// `limit` has passed on the app clock, whichever comes first; stops still running then go on in
// the background. The browser quit has a bound of its own (`limit` as well): an engine that
// never answers must not keep the application from quitting. Never fails: each failure is
// written to the debug console.
QCoro::Task<> teardownSession(SessionStops stops, std::chrono::milliseconds limit = kTeardownLimit);

// Runs `operations` at once and completes with true when all have finished, or with false once
// `limit` has passed on the app clock. Failures of the operations are not seen here: they are
// expected to be handled inside them.
QCoro::Task<bool> finishAllWithin(std::vector<StopOperation> operations, std::chrono::milliseconds limit);

} // namespace corvane
