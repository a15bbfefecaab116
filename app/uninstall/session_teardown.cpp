/*
 * Ends the work of a running session within a bounded time. sessionStops and addToolchainInstall
 * collect the stops as functions; teardownSession wraps each in guarded, quits the browser engine
 * first, and then runs the others together. finishAllWithin does the waiting: a shared Race counts
 * the unfinished operations, and either the last of them or the timer wakes the waiter. Running
 * out of time abandons the wait, not the operations.
 */
#include "app/uninstall/session_teardown.h"

#include "app/cloud/cloud_publish_controller.h"
#include "app/process/vellmarch_process_controller.h"
#include "app/toolchain/toolchain_controller.h"
#include "app/util/async.h"
#include "app/util/clock.h"
#include "app/util/completer.h"
#include "app/util/debug_log.h"
#include "embedder/engine.h"
#include "packages/brisquel/lib/webview.h"

#include <QPointer>

#include <memory>

namespace corvane {

namespace {

// Drops any fraction: 6000 ms gives "6s" and 1500 ms gives "1s".
QString wholeSeconds(std::chrono::milliseconds limit)
{
    return QString::number(std::chrono::duration_cast<std::chrono::seconds>(limit).count())
        + QStringLiteral("s");
}

// A stop whose failure is written down instead of ending the teardown.
StopOperation guarded(QString label, StopOperation stop)
{
    // An empty stop stays empty instead of being wrapped, so that finishAllWithin can recognise
    // and skip it.
    if (!stop)
        return {};
    return [label = std::move(label), stop = std::move(stop)]() -> QCoro::Task<> {
        // Copies: the coroutine may outlive the function object that started it.
        const QString name = label;
        const StopOperation operation = stop;
        try {
            co_await operation();
        } catch (...) {
            debugLog(QStringLiteral("teardownSession: ") + name + QStringLiteral(" failed: ")
                + Internal::describeException(std::current_exception()));
        }
    };
}

// Shared by the waiter, the timer's callback and each running operation, so one that finishes
// after the limit still has a valid counter to decrease.
struct Race {
    std::size_t remaining = 0;
    Completer<bool> done;
};

// Takes the operation by value, so the function and its captures live in this coroutine's frame
// until it ends. A failure is caught because it must count as finished too; otherwise the count
// would not reach zero and the waiter would sit out the whole limit.
QCoro::Task<> runAndCount(StopOperation operation, std::shared_ptr<Race> race)
{
    try {
        co_await operation();
    } catch (...) {
        debugLog(QStringLiteral("teardownSession: ") + Internal::describeException(std::current_exception()));
    }
    if (--race->remaining == 0)
        race->done.complete(true);
}

} // namespace

QCoro::Task<bool> finishAllWithin(std::vector<StopOperation> operations, std::chrono::milliseconds limit)
{
    auto race = std::make_shared<Race>();
    // All are counted before any is started. With two operations that finish at once the count
    // goes 2, 1, 0; counting each as it started would reach zero after the first.
    for (const StopOperation& operation : operations) {
        if (operation)
            ++race->remaining;
    }
    if (race->remaining == 0)
        co_return true;
    // The timer first: an operation that finishes at once must not find the race unarmed.
    const std::unique_ptr<TimerHandle> timer
        = Clock::instance().schedule(limit, [race] { race->done.complete(false); });
    for (StopOperation& operation : operations) {
        // The task is not awaited: it runs up to its first suspension here and then carries on by
        // itself, reporting through the race.
        if (operation)
            runAndCount(std::move(operation), race);
    }
    const bool finished = co_await race->done;
    co_return finished;
}

SessionStops sessionStops(VellmarchProcessController& process, CloudPublishController& cloud,
    StopOperation stopAgent, std::function<bool()> browserReady, StopOperation quitBrowser)
{
    SessionStops stops;
    stops.browserReady = std::move(browserReady);
    stops.quitBrowser = std::move(quitBrowser);
    // Only when the caller gave neither function. With just one of them, nothing is filled in and
    // teardownSession skips the browser quit, as it needs both.
    if (!stops.browserReady && !stops.quitBrowser)
        addPreviewBrowser(stops);
    stops.stopAgent = std::move(stopAgent);
    // A stop left running past the limit may outlive the runner's controller at exit.
    stops.stopServer = [controller = QPointer<VellmarchProcessController>(&process)]() -> QCoro::Task<> {
        const QPointer<VellmarchProcessController> target = controller;
        if (target)
            co_await target->stop();
    };
    stops.stopCloudPublish = cloud.stopWhileAlive();
    return stops;
}

void addPreviewBrowser(SessionStops& stops)
{
    // The bridge is made on first use and needs the host's link; a teardown must not be the
    // one to make it without one.
    stops.browserReady
        = [] { return embedder::AppBinding::messenger() && brisquel::WebviewManager::instance().value(); };
    stops.quitBrowser = [] { return brisquel::WebviewManager::instance().quit(); };
}

void addToolchainInstall(SessionStops& stops, ToolchainController& toolchain)
{
    stops.stopToolchainInstall = [controller = QPointer<ToolchainController>(&toolchain)]() -> QCoro::Task<> {
        // Copied into the coroutine's frame before it first suspends, as in guarded; a controller
        // that is already gone makes this a stop that finishes at once.
        const QPointer<ToolchainController> target = controller;
        if (target)
            co_await target->stopInstall();
    };
}

// The two waits follow each other, each with the full limit, so a teardown can take up to twice
// that: 12 s for a limit of 6 s.
QCoro::Task<> teardownSession(SessionStops stops, std::chrono::milliseconds limit)
{
    if (stops.quitBrowser && stops.browserReady && stops.browserReady()) {
        std::vector<StopOperation> quit;
        quit.push_back(guarded(QStringLiteral("CEF quit"), stops.quitBrowser));
        if (!co_await finishAllWithin(std::move(quit), limit))
            debugLog(QStringLiteral("teardownSession: CEF quit timed out after ") + wholeSeconds(limit));
    }
    std::vector<StopOperation> parallel;
    parallel.push_back(guarded(QStringLiteral("server stop"), stops.stopServer));
    parallel.push_back(guarded(QStringLiteral("agent stop"), stops.stopAgent));
    parallel.push_back(guarded(QStringLiteral("cloud publish stop"), stops.stopCloudPublish));
    parallel.push_back(guarded(QStringLiteral("toolchain install stop"), stops.stopToolchainInstall));
    // The guarded stops swallow their own failures, so false here means that time ran out, not
    // that a stop failed.
    if (!co_await finishAllWithin(std::move(parallel), limit))
        debugLog(QStringLiteral("teardownSession: timed out after ") + wholeSeconds(limit));
}

} // namespace corvane
