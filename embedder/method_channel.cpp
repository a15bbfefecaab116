/*
 * Carries method calls and their answers over a binary messenger, using the standard method codec
 * for the bytes. An incoming call is decoded, handed to the installed handler and answered through
 * a reply object; the exceptions a handler throws to signal failure become error or
 * not-implemented replies. A coroutine handler is wrapped in a plain one, so both kinds take the
 * same path from the messenger. Outgoing calls pass a callback, expect no answer, or are awaited
 * as a coroutine built on the callback form.
 */
#include "embedder/method_channel.h"

#include <QDebug>

namespace embedder {

// The base class is initialised before m_info, so code and message are read for the text before
// they are moved from. Code "io" with message "disk full" gives what() "io: disk full"; without a
// message it is just "io".
PlatformException::PlatformException(QString code, std::optional<QString> message, Value details)
    : std::runtime_error((message ? code + QStringLiteral(": ") + *message : code).toStdString())
    , m_info { std::move(code), std::move(message), std::move(details) }
{
}

MissingPluginException::MissingPluginException(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

void MethodReply::success(const Value& value) const
{
    m_reply.send(StandardMethodCodec::encodeSuccessEnvelope(value));
}

void MethodReply::error(
    const QString& code, const std::optional<QString>& message, const Value& details) const
{
    m_reply.send(StandardMethodCodec::encodeErrorEnvelope(code, message, details));
}

void MethodReply::notImplemented() const { m_reply.send(StandardMethodCodec::encodeNotImplemented()); }

void MethodReply::send(const MethodResult& result) const
{
    m_reply.send(StandardMethodCodec::encodeResult(result));
}

MethodChannel::MethodChannel(BinaryMessenger& messenger, QString name)
    : m_messenger(messenger)
    , m_name(std::move(name))
{
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler)
{
    // An empty std::function would throw when called, so setting one counts as removing the
    // handler.
    if (!handler) {
        clearMethodCallHandler();
        return;
    }
    // The lambda holds copies of the name and handler and no pointer to the channel, so it does
    // not need the MethodChannel object to stay alive.
    const QString channel = m_name;
    m_messenger.setMessageHandler(m_name,
        [channel, handler = std::move(handler)](const QByteArray& message, const BinaryReply& binary) {
            const MethodReply reply(binary);
            MethodCall call;
            try {
                // Decoding has its own try block: a message that cannot be decoded is answered
                // with "malformed_call" and never reaches the handler.
                call = StandardMethodCodec::decodeMethodCall(message);
            } catch (const CodecError& error) {
                qWarning().noquote() << "embedder: malformed call on" << channel << "-" << error.message();
                reply.error(QStringLiteral("malformed_call"), error.message());
                return;
            }
            try {
                handler(call, reply);
            } catch (const PlatformException& error) {
                // A handler may answer first and throw afterwards; the answer already given then
                // stands and the exception adds nothing.
                if (!reply.isAnswered())
                    reply.error(error.info().code, error.info().message, error.info().details);
            } catch (const MissingPluginException&) {
                if (!reply.isAnswered())
                    reply.notImplemented();
            } catch (const std::exception& error) {
                if (!reply.isAnswered())
                    reply.error(QStringLiteral("error"), QString::fromUtf8(error.what()));
            }
        });
}

namespace {

// The parameters are taken by value because a coroutine keeps them in its frame: they must still
// be there after a suspension, when the references the caller held are gone. The two specific
// exceptions derive from std::runtime_error, so their catch clauses have to come before the one
// for std::exception.
QCoro::Task<> runAsyncHandler(AsyncMethodCallHandler handler, MethodCall call, MethodReply reply)
{
    try {
        Value value = co_await handler(std::move(call));
        reply.success(value);
    } catch (const PlatformException& error) {
        reply.error(error.info().code, error.info().message, error.info().details);
    } catch (const MissingPluginException&) {
        reply.notImplemented();
    } catch (const std::exception& error) {
        reply.error(QStringLiteral("error"), QString::fromUtf8(error.what()));
    } catch (...) {
        reply.error(QStringLiteral("error"), QStringLiteral("Unknown failure."));
    }
}

} // namespace

void MethodChannel::setAsyncMethodCallHandler(AsyncMethodCallHandler handler)
{
    if (!handler) {
        clearMethodCallHandler();
        return;
    }
    // Each call copies the handler into its own coroutine, so replacing the channel's handler
    // while a call is suspended does not destroy the callable that call is running.
    setMethodCallHandler([handler = std::move(handler)](const MethodCall& call, const MethodReply& reply) {
        // The task runs on by itself when this returns; the reply object keeps the answer due.
        auto task = runAsyncHandler(handler, call, reply);
        Q_UNUSED(task);
    });
}

void MethodChannel::clearMethodCallHandler() { m_messenger.setMessageHandler(m_name, {}); }

void MethodChannel::invokeMethod(
    const QString& method, const Value& arguments, std::function<void(MethodResult)> onResult)
{
    const QByteArray message = StandardMethodCodec::encodeMethodCall({ method, arguments });
    const QString channel = m_name;
    // The callback owns copies of the method and channel names for its log text, as the caller's
    // strings may be gone when the answer arrives. The reply is decoded even when onResult is
    // empty, so a malformed one is still logged.
    m_messenger.send(
        m_name, message, [channel, method, onResult = std::move(onResult)](const QByteArray& bytes) {
            MethodResult result;
            try {
                result = StandardMethodCodec::decodeEnvelope(bytes);
            } catch (const CodecError& error) {
                qWarning().noquote() << "embedder: malformed reply to" << method << "on" << channel << "-"
                                     << error.message();
                result = MethodResult::error(QStringLiteral("malformed_reply"), error.message());
            }
            if (onResult)
                onResult(std::move(result));
        });
}

void MethodChannel::invokeMethod(const QString& method, const Value& arguments)
{
    m_messenger.send(m_name, StandardMethodCodec::encodeMethodCall({ method, arguments }));
}

namespace {

// Awaits one callback. If the awaiting coroutine is destroyed first, the late answer finds no
// one to resume and is dropped.
struct PendingResult {
    // Shared by the messenger's callback, which fills in the result, and the awaiter, which takes
    // it. The waiter is null while nobody is suspended on the answer.
    std::optional<MethodResult> result;
    std::coroutine_handle<> waiter;
};

// Covers both orders of events: an answer that came before the co_await is taken without
// suspending, a later one resumes the stored handle.
struct ResultAwaiter {
    std::shared_ptr<PendingResult> pending;

    bool await_ready() const noexcept { return pending->result.has_value(); }
    void await_suspend(std::coroutine_handle<> handle) noexcept { pending->waiter = handle; }
    MethodResult await_resume() { return std::move(*pending->result); }
    ~ResultAwaiter()
    {
        // The callback may still hold the shared state; clearing the handle keeps it from resuming
        // a coroutine frame that has been destroyed.
        if (pending)
            pending->waiter = nullptr;
    }
};

} // namespace

QCoro::Task<MethodResult> MethodChannel::call(QString method, Value arguments)
{
    auto pending = std::make_shared<PendingResult>();
    invokeMethod(method, arguments, [pending](MethodResult result) {
        // The result must be stored before the resume, because await_resume reads it at once. The
        // exchange clears the waiter first, so the handle is resumed at most once.
        pending->result = std::move(result);
        if (auto waiter = std::exchange(pending->waiter, nullptr))
            waiter.resume();
    });
    // A named awaiter: GCC 12 miscompiles a braced temporary inside co_await.
    ResultAwaiter awaiter { pending };
    co_return co_await awaiter;
}

// A result knows neither its method nor its channel, so the caller passes both; they are used only
// in the text of the not-implemented case, which leaves the switch and reaches the final throw.
Value resultValueOrThrow(const MethodResult& result, const QString& method, const QString& channel)
{
    switch (result.kind()) {
    case MethodResult::Kind::Success:
        return result.value();
    case MethodResult::Kind::Error:
        throw PlatformException(result.error().code, result.error().message, result.error().details);
    case MethodResult::Kind::NotImplemented:
        break;
    }
    throw MissingPluginException(
        QStringLiteral("No implementation found for method %1 on channel %2").arg(method, channel));
}

} // namespace embedder
