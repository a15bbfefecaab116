/*
 * Turns the loosely typed arrays posted by the native library into typed events, and refuses those
 * that do not have the expected shape. Parsing takes the event code from element 0, checks the
 * exact field count for that code and only then reads the fields, so the order of these steps
 * matters. Failures leave through one exception type whose text quotes the offending value where
 * that helps. A separate check recognises the session's last event without raising, and no state
 * is kept between calls.
 */
#include "packages/termwell/lib/native_event.h"

#include <QStringList>

namespace termwell {

namespace {

// Only the first value is written out and the rest count up from it, so kSessionClosed is 10.
// Inserting or reordering an entry would silently renumber those after it and break the match with
// the codes the library sends.
enum EventCode : std::int64_t {
    kSpawned = 1,
    kSpawnFailed,
    kOutput,
    kOutputClosed,
    kWriteComplete,
    kWritable,
    kInputClosed,
    kProcessExit,
    kAsyncError,
    kSessionClosed,
};

// Marked noreturn so that readInt and the switch in parse may end in a call to it without a return
// statement.
[[noreturn]] void formatError(const QString& message) { throw NativeEventFormatError(message); }

QString typeName(const NativeValue& value)
{
    if (std::holds_alternative<QString>(value))
        return QStringLiteral("String");
    if (std::holds_alternative<QByteArray>(value))
        return QStringLiteral("Uint8List");
    return QStringLiteral("int");
}

QString textOf(const NativeValue& value)
{
    if (const auto* i32 = std::get_if<std::int32_t>(&value))
        return QString::number(*i32);
    if (const auto* i64 = std::get_if<std::int64_t>(&value))
        return QString::number(*i64);
    if (const auto* text = std::get_if<QString>(&value))
        return *text;
    QStringList bytes;
    // The cast keeps bytes from 128 up positive where char is signed: the bytes 0x00 and 0xFF
    // print as [0, 255], not [0, -1].
    for (char byte : std::get<QByteArray>(value))
        bytes << QString::number(static_cast<unsigned char>(byte));
    return QLatin1Char('[') + bytes.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString textOf(const NativeMessage& message)
{
    QStringList parts;
    for (const NativeValue& value : message)
        parts << textOf(value);
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// Accepts either integer width and widens to 64 bits, so callers need not know which one the
// sender chose for a field.
std::int64_t readInt(const NativeMessage& message, std::size_t index)
{
    if (index >= message.size()) {
        formatError(QStringLiteral("Native event field %1 is missing from %2-field event (%3)")
                        .arg(index)
                        .arg(message.size())
                        .arg(textOf(message)));
    }
    const NativeValue& value = message[index];
    if (const auto* i32 = std::get_if<std::int32_t>(&value))
        return *i32;
    if (const auto* i64 = std::get_if<std::int64_t>(&value))
        return *i64;
    // The type name and the value go into one arg call, which replaces both markers in a single
    // pass; a percent marker inside the quoted text is then left as it is.
    formatError(QStringLiteral("Native event field %1 must be an integer; got %2 (%3)")
                    .arg(index)
                    .arg(typeName(value), textOf(value)));
}

// Wire values start at 1 and the enum at 0, so with a count of 3 the values 1 to 3 become 0 to 2,
// while 0 and 4 are refused. The count must follow the enum when it grows.
template <typename Enum> Enum enumValue(std::int64_t value, int count, const char* label)
{
    if (value < 1 || value > count)
        formatError(QStringLiteral("Unknown %1: %2").arg(QString::fromLatin1(label)).arg(value));
    return static_cast<Enum>(value - 1);
}

// Fields 1 to 4 are domain, kind, code and text. The caller must have checked for five fields
// first, because element 4 is indexed without a bounds check.
PtyNativeError readError(const NativeMessage& message)
{
    const std::int64_t domain = readInt(message, 1);
    const std::int64_t kind = readInt(message, 2);
    const std::int64_t code = readInt(message, 3);
    const auto* text = std::get_if<QString>(&message[4]);
    if (text == nullptr)
        formatError(QStringLiteral("Native error message must be a string"));
    return PtyNativeError { enumValue<PtyErrorDomain>(domain, kPtyErrorDomainCount, "error domain"),
        enumValue<PtyErrorKind>(kind, kPtyErrorKindCount, "error kind"), code, *text };
}

// Surplus fields are refused as well as missing ones.
void expectLength(const NativeMessage& message, std::int64_t type, std::size_t expected)
{
    if (message.size() != expected) {
        formatError(QStringLiteral("Native event type %1 must contain exactly %2 fields; got %3")
                        .arg(type)
                        .arg(expected)
                        .arg(message.size()));
    }
}

} // namespace

// The text is held twice: what() gives it as UTF-8, while message() returns the QString without
// converting back.
NativeEventFormatError::NativeEventFormatError(const QString& message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{
}

NativeEvent NativeEvent::parse(const NativeMessage& message)
{
    if (message.empty())
        formatError(QStringLiteral("Native event must be a non-empty list"));
    const std::int64_t type = readInt(message, 0);
    switch (type) {
    case kSpawned: {
        expectLength(message, type, 3);
        // The value is dropped, yet the read still rejects an event whose field 1 is not an
        // integer.
        readInt(message, 1); // the process id is asked of the session instead
        return NativeEvent(NativeSpawned { PtyCapabilities { readInt(message, 2) } });
    }
    case kSpawnFailed:
        expectLength(message, type, 5);
        return NativeEvent(NativeSpawnFailed { readError(message) });
    case kOutput: {
        expectLength(message, type, 2);
        const auto* bytes = std::get_if<QByteArray>(&message[1]);
        if (bytes == nullptr)
            formatError(QStringLiteral("Native event field 1 must be Uint8List"));
        return NativeEvent(NativeOutput { *bytes });
    }
    case kOutputClosed:
        expectLength(message, type, 1);
        return NativeEvent(NativeOutputClosed {});
    case kWriteComplete:
        expectLength(message, type, 2);
        // Tokens are unsigned but travel as signed integers. The cast restores one with the top
        // bit set: -1 becomes 18446744073709551615.
        return NativeEvent(NativeWriteComplete { static_cast<std::uint64_t>(readInt(message, 1)) });
    case kWritable:
        expectLength(message, type, 1);
        return NativeEvent(NativeWritable {});
    case kInputClosed:
        expectLength(message, type, 5);
        return NativeEvent(NativeInputClosed { readError(message) });
    case kProcessExit: {
        expectLength(message, type, 3);
        const std::int64_t kind = readInt(message, 1);
        const std::int64_t value = readInt(message, 2);
        if (kind == 0)
            return NativeEvent(NativeProcessExit { PtyExit::exitCode(value) });
        if (kind == 1)
            return NativeEvent(NativeProcessExit { PtyExit::signalExit(value) });
        formatError(QStringLiteral("Unknown process exit kind: %1").arg(kind));
    }
    case kAsyncError:
        expectLength(message, type, 5);
        return NativeEvent(NativeAsyncError { readError(message) });
    case kSessionClosed:
        expectLength(message, type, 1);
        return NativeEvent(NativeSessionClosed {});
    default:
        formatError(QStringLiteral("Unknown native event type: %1").arg(type));
    }
}

// Works on messages that parse refuses: a closing event with a surplus field raises there but
// still gives true here. An empty message, or one that starts with text or bytes, gives false.
bool isSessionClosedMessage(const NativeMessage& message)
{
    if (message.empty())
        return false;
    const NativeValue& first = message.front();
    if (const auto* i32 = std::get_if<std::int32_t>(&first))
        return *i32 == kSessionClosed;
    if (const auto* i64 = std::get_if<std::int64_t>(&first))
        return *i64 == kSessionClosed;
    return false;
}

} // namespace termwell
