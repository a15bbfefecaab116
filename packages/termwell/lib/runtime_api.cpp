/*
 * Carries data from the native library into Qt types: the runtime table hands out
 * postArrayMessage(), which copies each message into the port registry's queue, and
 * readNativeError() decodes error records.
 */
#include "packages/termwell/lib/native_api.h"
#include "packages/termwell/lib/port_registry.h"
#include "packages/termwell/lib/pty_exception.h"

#include <cstring>

namespace termwell {

namespace {

NativeValue copyValue(const ::PtyRuntimeValue& value)
{
    switch (value.kind) {
    case PTY_VALUE_INT32:
        return value.value.int32Value;
    case PTY_VALUE_INT64:
        return static_cast<std::int64_t>(value.value.int64Value);
    case PTY_VALUE_STRING:
        // fromUtf8 makes its own copy, as QByteArray does below, so the queued message does not
        // depend on the sender's memory.
        return value.value.string ? QString::fromUtf8(value.value.string) : QString();
    case PTY_VALUE_BYTES:
        return QByteArray(reinterpret_cast<const char*>(value.value.bytes.data),
            static_cast<qsizetype>(value.value.bytes.length));
    default:
        // Delivered as text, which no event accepts, so the session reports a protocol error.
        return QStringLiteral("<value of unknown kind %1>").arg(value.kind);
    }
}

// May run on any native thread: copies the message and queues it; never calls back.
std::int32_t postArrayMessage(std::int64_t port, const ::PtyArrayMessage* message)
{
    // A null value array is accepted only with a count of 0. The return value is 1 when the
    // message was queued and 0 otherwise.
    if (message == nullptr || (message->count > 0 && message->values == nullptr))
        return 0;
    NativeMessage copy;
    copy.reserve(message->count);
    for (std::uint32_t index = 0; index < message->count; ++index)
        copy.push_back(copyValue(message->values[index]));
    return PortRegistry::instance().post(port, std::move(copy)) ? 1 : 0;
}

template <typename Enum> Enum nativeEnumValue(std::int32_t value, int count)
{
    // Native numbering starts at 1: domain 3 becomes 2, hresult, while 0 and 5 are refused.
    if (value < 1 || value > count)
        throw StateError(QStringLiteral("Unknown native enum value: %1").arg(value));
    return static_cast<Enum>(value - 1);
}

} // namespace

PtyNativeError readNativeError(const ::PtyError& record)
{
    // Bounded by the array size, since a full message may have no terminator.
    const std::size_t length = strnlen(record.message, sizeof(record.message));
    return PtyNativeError { nativeEnumValue<PtyErrorDomain>(record.domain, kPtyErrorDomainCount),
        nativeEnumValue<PtyErrorKind>(record.kind, kPtyErrorKindCount), record.code,
        QString::fromLatin1(record.message, static_cast<qsizetype>(length)) };
}

::PtyRuntimeApi* runtimeApiData()
{
    // Static, so the returned pointer stays valid after the call.
    static ::PtyRuntimeEntry entries[] = {
        { PTY_RUNTIME_POST_ARRAY, reinterpret_cast<void*>(&postArrayMessage) },
    };
    static ::PtyRuntimeApi api { PTY_RUNTIME_API_MAJOR, 0, 1, entries };
    return &api;
}

} // namespace termwell
