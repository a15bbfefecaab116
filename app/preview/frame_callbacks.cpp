/*
 * Builds one-shot waits on the ticker's repeating frame callback. Both functions keep the
 * subscription handle behind a shared pointer that the callback also holds, so the callback can
 * end its own subscription.
 */
#include "app/preview/frame_callbacks.h"

#include "app/util/completer.h"
#include "packages/tovril/src/foundation/ticker.h"

#include <QPointer>

#include <memory>

namespace corvane {

void runAfterFrame(QObject* context, std::function<void()> callback)
{
    // The subscription ends itself in its first frame; the ticker keeps the running callback
    // alive until it returns.
    auto subscription = std::make_shared<std::unique_ptr<tovril::TickerHandle>>();
    QPointer<QObject> guard(context);
    *subscription = tovril::Ticker::instance().onFrame(
        [subscription, guard, callback = std::move(callback)](tovril::Microseconds) {
            if (!*subscription)
                return;
            // Ends the subscription before the callback runs and breaks the ownership cycle
            // between the handle and the lambda that holds it.
            subscription->reset();
            if (guard)
                callback();
        });
}

QCoro::Task<> endOfFrame()
{
    Completer<> frame;
    auto subscription = std::make_shared<std::unique_ptr<tovril::TickerHandle>>();
    *subscription = tovril::Ticker::instance().onFrame([subscription, frame](tovril::Microseconds) mutable {
        if (!*subscription)
            return;
        subscription->reset();
        frame.complete();
    });
    co_await frame;
}

} // namespace corvane
