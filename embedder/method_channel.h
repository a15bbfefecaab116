#pragma once

#include "embedder/binary_messenger.h"
#include "embedder/standard_codec.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace embedder {

// Thrown by a handler to answer with an error envelope; raised on the calling side by code
// that turns an error reply into a failure.
class PlatformException : public std::runtime_error {
public:
    PlatformException(QString code, std::optional<QString> message = std::nullopt, Value details = {});
    [[nodiscard]] const PlatformErrorInfo& info() const { return m_info; }

private:
    PlatformErrorInfo m_info;
};

// The peer has no implementation of a method. A handler throws it to answer with the empty
// reply; a caller sees it when the reply was empty.
class MissingPluginException : public std::runtime_error {
public:
    explicit MissingPluginException(const QString& message);
    [[nodiscard]] QString message() const { return QString::fromUtf8(what()); }
};

// The answer to one method call; copies share it, the first answer wins, and one never
// answered becomes the not-implemented reply.
class MethodReply {
public:
    explicit MethodReply(BinaryReply reply)
        : m_reply(std::move(reply))
    {
    }

    void success(const Value& value = {}) const;
    void error(const QString& code, const std::optional<QString>& message = std::nullopt,
        const Value& details = {}) const;
    void notImplemented() const;
    void send(const MethodResult& result) const;
    [[nodiscard]] bool isAnswered() const { return m_reply.isAnswered(); }

private:
    BinaryReply m_reply;
};

using MethodCallHandler = std::function<void(const MethodCall& call, const MethodReply& reply)>;
// A handler whose answer comes from a coroutine. What it returns is the success value; a
// PlatformException becomes an error envelope, a MissingPluginException the empty reply, and any
// other failure an error envelope with code "error" and the failure's text.
using AsyncMethodCallHandler = std::function<QCoro::Task<Value>(MethodCall call)>;

// A named channel with the standard method codec, usable from either side of a link.
class MethodChannel {
public:
    MethodChannel(BinaryMessenger& messenger, QString name);

    [[nodiscard]] const QString& name() const { return m_name; }
    [[nodiscard]] BinaryMessenger& messenger() const { return m_messenger; }

    void setMethodCallHandler(MethodCallHandler handler);
    void setAsyncMethodCallHandler(AsyncMethodCallHandler handler);
    void clearMethodCallHandler();

    // Calls `method`; `onResult` runs on this side's loop when the answer arrives. A reply that
    // cannot be decoded arrives as an error with code "malformed_reply".
    void invokeMethod(
        const QString& method, const Value& arguments, std::function<void(MethodResult)> onResult);
    // Calls `method` with no reply expected.
    void invokeMethod(const QString& method, const Value& arguments = {});
    // Calls `method` and completes with the answer.
    [[nodiscard]] QCoro::Task<MethodResult> call(QString method, Value arguments = {});

private:
    BinaryMessenger& m_messenger;
    QString m_name;
};

// Turns a result into the value it carries: an error reply raises PlatformException, the empty
// reply MissingPluginException naming the method and channel.
Value resultValueOrThrow(const MethodResult& result, const QString& method, const QString& channel);

} // namespace embedder
