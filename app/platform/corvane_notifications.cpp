/*
 * Sends notification requests to the host as coroutines and sorts the answers: a platform error is
 * logged and dropped, while other failures are thrown to the awaiting caller. agentTaskCompleted
 * only picks the text and leaves the sending to show.
 */
#include "app/platform/corvane_notifications.h"

#include "app/platform/app_channels.h"
#include "app/util/debug_log.h"

#include "embedder/engine.h"
#include "embedder/method_channel.h"

namespace corvane {

namespace {

// Built outside the coroutine: GCC 12 destroys braced-list temporaries in a coroutine twice.
embedder::Value showArguments(const QString& body, bool force)
{
    return embedder::Value(embedder::ValueMap {
        { "title", "App Corvane" },
        { "body", body },
        { "force", force },
    });
}

} // namespace

// The body is taken by value so that the coroutine owns it from start to end.
QCoro::Task<> CorvaneNotifications::show(QString body, bool force)
{
    const QString channelName = appChannelName("/notifications");
    embedder::BinaryMessenger* messenger = embedder::AppBinding::messenger();
    if (!messenger) {
        throw embedder::MissingPluginException(
            QStringLiteral("No implementation found for method show on channel %1").arg(channelName));
    }
    // A named local stays in the coroutine frame while the call below is suspended.
    embedder::MethodChannel channel(*messenger, channelName);
    const embedder::Value arguments = showArguments(body, force);
    const QString method = QStringLiteral("show");
    const embedder::MethodResult result = co_await channel.call(method, arguments);
    if (result.isError()) {
        debugLog(QStringLiteral("CorvaneNotifications: ") + result.error().code
            + (result.error().message ? QStringLiteral(": ") + *result.error().message : QString()));
        co_return;
    }
    // Errors have returned above, so what can still throw here is an answer such as "not
    // implemented".
    embedder::resultValueOrThrow(result, method, channelName);
}

QCoro::Task<> CorvaneNotifications::agentTaskCompleted(std::optional<QString> summary)
{
    // A missing summary, an empty one and one of blanks all end as an empty string and get the
    // default text.
    const QString trimmed = summary ? summary->trimmed() : QString();
    // A named local: GCC 12 destroys a temporary made inside a co_await operand twice.
    const QString body = trimmed.isEmpty() ? QStringLiteral("Agent finished working.") : trimmed;
    co_await show(body);
}

} // namespace corvane
