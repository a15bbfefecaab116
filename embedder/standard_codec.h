#pragma once

#include "embedder/value.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>

namespace embedder {

// A message that does not follow the wire format: truncated, an unknown type tag, malformed
// UTF-8 in a string, trailing bytes, or nesting deeper than any real message. The text names
// what was wrong and where.
class CodecError : public std::runtime_error {
public:
    explicit CodecError(const QString& message);
    [[nodiscard]] QString message() const { return QString::fromUtf8(what()); }
};

// The standard message codec: one type byte, then the payload, little-endian. Integers take
// the 32-bit tag when they fit; doubles and numeric lists are aligned relative to the start of
// the whole message, so a value must be written into the buffer that becomes the message.
class StandardMessageCodec {
public:
    [[nodiscard]] static QByteArray encode(const Value& value);
    // Decodes a whole message; an empty message is null. Throws CodecError.
    [[nodiscard]] static Value decode(const QByteArray& message);

    static void writeValue(QByteArray& out, const Value& value);
    static void writeSize(QByteArray& out, quint32 size);
};

// Reads values out of one message, checking every bound.
class MessageReader {
public:
    explicit MessageReader(const QByteArray& message)
        : m_data(message)
    {
    }

    [[nodiscard]] Value readValue();
    [[nodiscard]] quint8 readByte();
    [[nodiscard]] bool atEnd() const { return m_position >= m_data.size(); }
    [[nodiscard]] qsizetype position() const { return m_position; }
    // Throws unless every byte has been read.
    void expectEnd() const;

private:
    Value readValueOfType(quint8 tag, int depth);
    Value readValueAt(int depth);
    quint32 readSize();
    void need(qsizetype count) const;
    void align(qsizetype alignment);
    template <typename T> T readRaw();
    template <typename T, typename Bits> std::vector<T> readNumbers();

    const QByteArray& m_data;
    qsizetype m_position = 0;
    // Bytes that the values still owed to the enclosing lists and maps need at the least (one
    // each). A count is believed only when the bytes left can hold it besides these, so what
    // the open containers reserve together never exceeds the message.
    qsizetype m_owed = 0;
};

struct MethodCall {
    QString method;
    Value arguments;
};

struct PlatformErrorInfo {
    QString code;
    std::optional<QString> message;
    Value details;
    friend bool operator==(const PlatformErrorInfo&, const PlatformErrorInfo&) = default;
};

// What a method call came back with: a value, the peer's error, or the empty reply that says
// the peer has no implementation of the method (also what a channel without a handler gives).
class MethodResult {
public:
    enum class Kind { Success, Error, NotImplemented };

    [[nodiscard]] static MethodResult success(Value value);
    [[nodiscard]] static MethodResult error(
        QString code, std::optional<QString> message = std::nullopt, Value details = {});
    [[nodiscard]] static MethodResult notImplemented();

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] bool isSuccess() const { return m_kind == Kind::Success; }
    [[nodiscard]] bool isError() const { return m_kind == Kind::Error; }
    [[nodiscard]] bool isNotImplemented() const { return m_kind == Kind::NotImplemented; }
    [[nodiscard]] const Value& value() const { return m_value; }
    [[nodiscard]] const PlatformErrorInfo& error() const { return m_error; }

    friend bool operator==(const MethodResult&, const MethodResult&) = default;
    [[nodiscard]] QString debugText() const;

private:
    Kind m_kind = Kind::NotImplemented;
    Value m_value;
    PlatformErrorInfo m_error;
};

void PrintTo(const MethodResult& result, std::ostream* out);

// The standard method codec over the standard message codec.
class StandardMethodCodec {
public:
    [[nodiscard]] static QByteArray encodeMethodCall(const MethodCall& call);
    // Throws CodecError when the bytes are not a call (the method name must be text).
    [[nodiscard]] static MethodCall decodeMethodCall(const QByteArray& message);

    [[nodiscard]] static QByteArray encodeSuccessEnvelope(const Value& value);
    [[nodiscard]] static QByteArray encodeErrorEnvelope(
        const QString& code, const std::optional<QString>& message, const Value& details);
    // The empty reply.
    [[nodiscard]] static QByteArray encodeNotImplemented() { return {}; }
    [[nodiscard]] static QByteArray encodeResult(const MethodResult& result);

    // Throws CodecError for anything but the three kinds of reply. An error envelope may carry
    // a trailing stack-trace text, which is accepted and dropped.
    [[nodiscard]] static MethodResult decodeEnvelope(const QByteArray& reply);
};

} // namespace embedder
