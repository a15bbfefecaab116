#pragma once

#include "packages/termwell/lib/port_registry.h"
#include "packages/termwell/lib/pty_types.h"

#include <QByteArray>

#include <cstdint>
#include <stdexcept>
#include <variant>

namespace termwell {

struct NativeSpawned {
    PtyCapabilities capabilities;
};
struct NativeSpawnFailed {
    PtyNativeError error;
};
struct NativeOutput {
    QByteArray bytes;
};
struct NativeOutputClosed { };
struct NativeWriteComplete {
    std::uint64_t token = 0;
};
struct NativeWritable { };
struct NativeInputClosed {
    PtyNativeError error;
};
struct NativeProcessExit {
    PtyExit exit;
};
struct NativeAsyncError {
    PtyNativeError error;
};
struct NativeSessionClosed { };

// A malformed event message; the text says exactly what was wrong.
class NativeEventFormatError : public std::runtime_error {
public:
    explicit NativeEventFormatError(const QString& message);
    [[nodiscard]] const QString& message() const { return m_message; }

private:
    QString m_message;
};

// One decoded event of a session, by event code 1 to 10.
class NativeEvent {
public:
    using Value = std::variant<NativeSpawned, NativeSpawnFailed, NativeOutput, NativeOutputClosed,
        NativeWriteComplete, NativeWritable, NativeInputClosed, NativeProcessExit, NativeAsyncError,
        NativeSessionClosed>;

    // Checks every element strictly; raises NativeEventFormatError on anything malformed.
    [[nodiscard]] static NativeEvent parse(const NativeMessage& message);

    [[nodiscard]] const Value& value() const { return m_value; }
    template <typename T> [[nodiscard]] const T* as() const { return std::get_if<T>(&m_value); }

private:
    explicit NativeEvent(Value value)
        : m_value(std::move(value))
    {
    }
    Value m_value;
};

// Whether element 0 is the session-closed code, even when the rest is malformed.
[[nodiscard]] bool isSessionClosedMessage(const NativeMessage& message);

} // namespace termwell
