#include "app/platform/window_close.h"

#include "app/platform/app_channels.h"
#include "app/util/debug_log.h"

#include "embedder/engine.h"
#include "embedder/method_channel.h"

namespace corvane {

namespace {

WindowCloseHook& hookStorage()
{
    static WindowCloseHook hook;
    return hook;
}

bool s_exitInProgress = false;

QCoro::Task<embedder::Value> handleLifecycleCall(embedder::MethodCall call)
{
    if (call.method == QLatin1String("endSession")) {
        // A host other than the Windows one says what ended the session (a termination signal);
        // the Windows host sends no argument.
        const embedder::Value& reason = call.arguments[u"reason"];
        debugLog(reason.isString() && !reason.toString().isEmpty()
                ? reason.toString() + QStringLiteral(": running the exit teardown.")
                : QStringLiteral("Windows is ending the session: running the exit teardown."));
        // Copy: the hook may be replaced while it runs.
        if (const WindowCloseHook hook = hookStorage())
            co_await hook();
        co_return embedder::Value();
    }
    if (call.method == QLatin1String("requestExit")) {
        if (s_exitInProgress)
            co_return embedder::Value();
        s_exitInProgress = true;
        debugLog(QStringLiteral("Window closed: running the exit teardown."));
        try {
            co_await embedder::exitApplication();
        } catch (const embedder::PlatformException&) {
            s_exitInProgress = false;
            throw;
        } catch (const std::exception& failure) {
            // A failed exit is an error answer, even when the host lacked a handler for it.
            s_exitInProgress = false;
            throw embedder::PlatformException(QStringLiteral("error"), QString::fromUtf8(failure.what()));
        }
        s_exitInProgress = false;
        co_return embedder::Value();
    }
    throw embedder::MissingPluginException(QStringLiteral("No handler for ") + call.method);
}

} // namespace

void setWindowCloseHook(WindowCloseHook hook) { hookStorage() = std::move(hook); }

const WindowCloseHook& windowCloseHook() { return hookStorage(); }

bool windowCloseExitInProgress() { return s_exitInProgress; }

void installWindowCloseHandler()
{
    embedder::BinaryMessenger* messenger = embedder::AppBinding::messenger();
    if (!messenger)
        return;
    embedder::MethodChannel channel(*messenger, appChannelName("/lifecycle"));
    channel.setAsyncMethodCallHandler(&handleLifecycleCall);
}

} // namespace corvane
