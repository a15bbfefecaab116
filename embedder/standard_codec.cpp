/*
 * Turns values, method calls and replies into bytes and back. Writing appends to one growing
 * buffer whose size decides the padding, so the parts of a message must be written in order into
 * the same buffer. Reading goes through a reader that keeps a position and checks the bytes left
 * before moving on; lists and maps recurse with a depth count. A call is two values in a row; a
 * reply is an envelope byte followed by values, or no bytes at all for not implemented. Malformed
 * input surfaces as a CodecError.
 */
#include "embedder/standard_codec.h"

#include <QStringDecoder>
#include <QtEndian>

#include <cstring>
#include <limits>
#include <ostream>

namespace embedder {

namespace {

// These numbers are part of the wire format, so changing one breaks the exchange with the peer.
// kLargeInt is only read, never written here, and arrives as a string value.
enum Tag : quint8 {
    kNull = 0,
    kTrue = 1,
    kFalse = 2,
    kInt32 = 3,
    kInt64 = 4,
    kLargeInt = 5,
    kFloat64 = 6,
    kString = 7,
    kUint8List = 8,
    kInt32List = 9,
    kInt64List = 10,
    kFloat64List = 11,
    kList = 12,
    kMap = 13,
    kFloat32List = 14,
};

// Real messages nest a few levels; anything deeper is hostile and would exhaust the stack.
constexpr int kMaxDepth = 256;

// Pads with zeros up to the next multiple of the alignment: a buffer of 13 bytes aligned to 8 gets
// 3 and becomes 16. The reader's align() skips the same number of bytes.
void alignTo(QByteArray& out, qsizetype alignment)
{
    const qsizetype mod = out.size() % alignment;
    if (mod != 0)
        out.append(alignment - mod, '\0');
}

template <typename T> void appendRaw(QByteArray& out, T value)
{
    const T little = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&little), sizeof(T));
}

// The padding comes between the size and the elements and is written even for an empty list, as
// the reader skips it in that case too. Three 64-bit numbers in an empty buffer take 1 tag byte, 1
// size byte, 6 bytes of padding and 24 of data, 32 in all.
template <typename T> void appendNumbers(QByteArray& out, quint8 tag, const std::vector<T>& values)
{
    out.append(char(tag));
    StandardMessageCodec::writeSize(out, quint32(values.size()));
    alignTo(out, sizeof(T));
    for (T v : values)
        appendRaw(out, v);
}

// A lone surrogate has no UTF-8 form; it is written as U+FFFD, as the peer's own encoder does,
// so that the peer never receives bytes it has to refuse.
QString wellFormed(const QString& text)
{
    if (text.isValidUtf16())
        return text;
    QString result = text;
    for (qsizetype i = 0; i < result.size(); ++i) {
        const QChar c = result.at(i);
        // A proper pair is stepped over as a unit; otherwise its low half would be looked at alone
        // on the next round and replaced.
        if (c.isHighSurrogate() && i + 1 < result.size() && result.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            result[i] = QChar(QChar::ReplacementCharacter);
    }
    return result;
}

} // namespace

CodecError::CodecError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

// The first byte is either the size itself or a marker for a wider field: 253 takes one byte, 300
// is written as 254, 0x2C, 0x01, and 70000 as 255 followed by four bytes. The size 254 already
// needs the two-byte form, since that byte value is a marker.
void StandardMessageCodec::writeSize(QByteArray& out, quint32 size)
{
    if (size < 254) {
        out.append(char(size));
    } else if (size <= 0xffff) {
        out.append(char(254));
        appendRaw(out, quint16(size));
    } else {
        out.append(char(255));
        appendRaw(out, size);
    }
}

void StandardMessageCodec::writeValue(QByteArray& out, const Value& value)
{
    switch (value.type()) {
    case Value::Type::Null:
        out.append(char(kNull));
        return;
    case Value::Type::Bool:
        out.append(char(value.toBool() ? kTrue : kFalse));
        return;
    case Value::Type::Int: {
        const qint64 v = value.toInt();
        // The reader widens both forms to qint64, so the choice does not show after decoding.
        // 2147483647 still takes the 32-bit form, 2147483648 the 64-bit one.
        if (v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max()) {
            out.append(char(kInt32));
            appendRaw(out, qint32(v));
        } else {
            out.append(char(kInt64));
            appendRaw(out, v);
        }
        return;
    }
    case Value::Type::Double: {
        out.append(char(kFloat64));
        // Aligned after the tag, not before it: in an empty buffer the tag is byte 0, padding
        // fills bytes 1 to 7 and the number occupies bytes 8 to 15.
        alignTo(out, 8);
        double v = value.toDouble();
        quint64 bits;
        std::memcpy(&bits, &v, sizeof bits);
        appendRaw(out, bits);
        return;
    }
    case Value::Type::String: {
        const QByteArray utf8 = wellFormed(value.toString()).toUtf8();
        out.append(char(kString));
        // The size counts UTF-8 bytes, not QString's UTF-16 units: a single "é" is written with
        // size 2.
        writeSize(out, quint32(utf8.size()));
        out.append(utf8);
        return;
    }
    case Value::Type::Uint8List:
        out.append(char(kUint8List));
        writeSize(out, quint32(value.toBytes().size()));
        out.append(value.toBytes());
        return;
    case Value::Type::Int32List:
        appendNumbers(out, kInt32List, value.toInt32List());
        return;
    case Value::Type::Int64List:
        appendNumbers(out, kInt64List, value.toInt64List());
        return;
    case Value::Type::Float32List: {
        // The floats travel as integers of the same width, which keeps their exact bits and lets
        // appendNumbers take the right alignment, 4 here and 8 for doubles, from the element size.
        std::vector<quint32> bits;
        bits.reserve(value.toFloat32List().size());
        for (float f : value.toFloat32List()) {
            quint32 b;
            std::memcpy(&b, &f, sizeof b);
            bits.push_back(b);
        }
        appendNumbers(out, kFloat32List, bits);
        return;
    }
    case Value::Type::Float64List: {
        std::vector<quint64> bits;
        bits.reserve(value.toFloat64List().size());
        for (double d : value.toFloat64List()) {
            quint64 b;
            std::memcpy(&b, &d, sizeof b);
            bits.push_back(b);
        }
        appendNumbers(out, kFloat64List, bits);
        return;
    }
    case Value::Type::List:
        out.append(char(kList));
        writeSize(out, quint32(value.toList().size()));
        for (const Value& item : value.toList())
            writeValue(out, item);
        return;
    case Value::Type::Map:
        out.append(char(kMap));
        writeSize(out, quint32(value.toMap().size()));
        for (const auto& [k, v] : value.toMap()) {
            writeValue(out, k);
            writeValue(out, v);
        }
        return;
    }
}

QByteArray StandardMessageCodec::encode(const Value& value)
{
    QByteArray out;
    writeValue(out, value);
    return out;
}

Value StandardMessageCodec::decode(const QByteArray& message)
{
    if (message.isEmpty())
        return Value();
    // The reader refers to the message without copying it, so it must not outlive it; the strings
    // and byte lists it returns are copies.
    MessageReader reader(message);
    Value value = reader.readValue();
    reader.expectEnd();
    return value;
}

void MessageReader::need(qsizetype count) const
{
    // Comparing against the bytes left, rather than adding count to the position, cannot overflow.
    // The position only moves after this check, so it never passes the end.
    if (count < 0 || m_data.size() - m_position < count) {
        throw CodecError(QStringLiteral("Malformed message: truncated at byte %1 (%2 more bytes expected).")
                             .arg(m_position)
                             .arg(count));
    }
}

void MessageReader::align(qsizetype alignment)
{
    const qsizetype mod = m_position % alignment;
    if (mod != 0) {
        need(alignment - mod);
        m_position += alignment - mod;
    }
}

template <typename T> T MessageReader::readRaw()
{
    need(sizeof(T));
    T value;
    // Copied rather than read through a cast pointer: padding is relative to the start of the
    // message, and strings and sizes shift the position, so the address may not suit T.
    std::memcpy(&value, m_data.constData() + m_position, sizeof(T));
    m_position += sizeof(T);
    return qFromLittleEndian(value);
}

// Bits is the integer type of T's width: the byte order is settled on the integer and the bits are
// then copied into T, which also works for float and double.
template <typename T, typename Bits> std::vector<T> MessageReader::readNumbers()
{
    static_assert(sizeof(T) == sizeof(Bits));
    const quint32 count = readSize();
    align(sizeof(T));
    // Checked before the vector is allocated, so a count the message cannot hold throws instead of
    // claiming memory. A count of 1000 doubles asks for 8000 remaining bytes.
    need(qsizetype(count) * qsizetype(sizeof(T)));
    std::vector<T> values(count);
    for (T& v : values) {
        const Bits bits = readRaw<Bits>();
        std::memcpy(&v, &bits, sizeof v);
    }
    return values;
}

quint8 MessageReader::readByte() { return readRaw<quint8>(); }

// Mirrors writeSize, but also accepts a wider form than needed, such as 254 followed by a two-byte
// 5.
quint32 MessageReader::readSize()
{
    const quint8 first = readByte();
    if (first < 254)
        return first;
    if (first == 254)
        return readRaw<quint16>();
    return readRaw<quint32>();
}

void MessageReader::expectEnd() const
{
    if (!atEnd()) {
        throw CodecError(QStringLiteral("Malformed message: %1 unexpected bytes after the value at byte %2.")
                             .arg(m_data.size() - m_position)
                             .arg(m_position));
    }
}

Value MessageReader::readValue() { return readValueAt(0); }

Value MessageReader::readValueAt(int depth)
{
    // The outermost value has depth 0, so 256 levels of containers may enclose a value and one
    // more is refused.
    if (depth > kMaxDepth)
        throw CodecError(
            QStringLiteral("Malformed message: values nested too deeply at byte %1.").arg(m_position));
    const qsizetype tagPosition = m_position;
    const quint8 tag = readByte();
    try {
        return readValueOfType(tag, depth);
    } catch (const CodecError&) {
        throw;
    } catch (const std::bad_alloc&) {
        // Running out of memory is reported like other bad input, so callers that catch CodecError
        // can still answer. The position is that of the innermost value that failed; the levels
        // around it pass the error on unchanged.
        throw CodecError(
            QStringLiteral("Malformed message: value at byte %1 is too large.").arg(tagPosition));
    }
}

Value MessageReader::readValueOfType(quint8 tag, int depth)
{
    switch (tag) {
    case kNull:
        return Value();
    case kTrue:
        return Value(true);
    case kFalse:
        return Value(false);
    case kInt32:
        return Value(qint64(readRaw<qint32>()));
    case kInt64:
        return Value(qint64(readRaw<qint64>()));
    case kFloat64: {
        align(8);
        const quint64 bits = readRaw<quint64>();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return Value(v);
    }
    case kLargeInt:
    case kString: {
        const qsizetype start = m_position;
        const quint32 size = readSize();
        need(size);
        // Stateless makes a sequence cut off at the end of the string an error instead of keeping
        // it for a next chunk; ConvertInitialBom keeps a leading byte order mark as a character,
        // so the text survives unchanged.
        QStringDecoder decoder(QStringConverter::Utf8,
            QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        // The decoder does its work when its result is converted to QString, so the named type
        // matters: hasError() below is meaningful only after that conversion.
        QString text = decoder(QByteArrayView(m_data.constData() + m_position, size));
        if (decoder.hasError())
            throw CodecError(QStringLiteral("Malformed message: the string at byte %1 is not valid UTF-8.")
                                 .arg(start - 1));
        m_position += size;
        return Value(std::move(text));
    }
    case kUint8List: {
        const quint32 size = readSize();
        need(size);
        QByteArray bytes(m_data.constData() + m_position, size);
        m_position += size;
        return Value(std::move(bytes));
    }
    case kInt32List:
        return Value(readNumbers<std::int32_t, quint32>());
    case kInt64List:
        return Value(readNumbers<std::int64_t, quint64>());
    case kFloat32List:
        return Value(readNumbers<float, quint32>());
    case kFloat64List:
        return Value(readNumbers<double, quint64>());
    case kList: {
        const quint32 count = readSize();
        const qsizetype owed = m_owed;
        need(qsizetype(count) + owed); // every value takes at least its tag byte
        ValueList items;
        items.reserve(count);
        for (quint32 i = 0; i < count; ++i) {
            // While one item is read, the items after it are still owed. In an outermost list of 3
            // the first item is read with 2 owed, so a nested list there that claims 5 items needs
            // 7 bytes left to be believed.
            m_owed = owed + qsizetype(count - i - 1);
            items.push_back(readValueAt(depth + 1));
        }
        m_owed = owed;
        return Value(std::move(items));
    }
    case kMap: {
        const quint32 count = readSize();
        const qsizetype owed = m_owed;
        // An entry is two values, hence at least two bytes.
        need(qsizetype(count) * 2 + owed);
        ValueMap entries;
        entries.reserve(count);
        for (quint32 i = 0; i < count; ++i) {
            const qsizetype later = owed + 2 * qsizetype(count - i - 1);
            // While a key is read its own value is owed as well. In an outermost map of 2 entries
            // the first key is read with 3 owed and its value with 2.
            m_owed = later + 1;
            Value key = readValueAt(depth + 1);
            m_owed = later;
            Value value = readValueAt(depth + 1);
            // Entries are appended in wire order; a repeated key is not detected here.
            entries.emplace_back(std::move(key), std::move(value));
        }
        m_owed = owed;
        return Value(std::move(entries));
    }
    default:
        throw CodecError(QStringLiteral("Malformed message: unknown type tag %1 at byte %2.")
                             .arg(tag)
                             .arg(m_position - 1));
    }
}

MethodResult MethodResult::success(Value value)
{
    MethodResult result;
    result.m_kind = Kind::Success;
    result.m_value = std::move(value);
    return result;
}

MethodResult MethodResult::error(QString code, std::optional<QString> message, Value details)
{
    MethodResult result;
    result.m_kind = Kind::Error;
    result.m_error = { std::move(code), std::move(message), std::move(details) };
    return result;
}

// A default-constructed result already has this kind.
MethodResult MethodResult::notImplemented() { return MethodResult(); }

QString MethodResult::debugText() const
{
    switch (m_kind) {
    case Kind::Success:
        return QStringLiteral("success(") + m_value.debugText() + u')';
    case Kind::Error:
        return QStringLiteral("error(") + m_error.code + QStringLiteral(", ")
            + (m_error.message ? u'"' + *m_error.message + u'"' : QStringLiteral("null"))
            + QStringLiteral(", ") + m_error.details.debugText() + u')';
    case Kind::NotImplemented:
        break;
    }
    return QStringLiteral("notImplemented");
}

void PrintTo(const MethodResult& result, std::ostream* out) { *out << result.debugText().toStdString(); }

QByteArray StandardMethodCodec::encodeMethodCall(const MethodCall& call)
{
    QByteArray out;
    // Both values go into one buffer because the padding of the arguments depends on what precedes
    // them. Method "ab" takes 4 bytes, so a double argument has its tag at byte 4, padding up to
    // byte 7 and its number at byte 8.
    StandardMessageCodec::writeValue(out, Value(call.method));
    StandardMessageCodec::writeValue(out, call.arguments);
    return out;
}

MethodCall StandardMethodCodec::decodeMethodCall(const QByteArray& message)
{
    MessageReader reader(message);
    Value method = reader.readValue();
    if (!method.isString())
        throw CodecError(QStringLiteral("Malformed method call: the method name is not text."));
    // The arguments are required: a call without any still carries a null value, and a message
    // that ends after the method name throws as truncated.
    Value arguments = reader.readValue();
    reader.expectEnd();
    return { method.toString(), std::move(arguments) };
}

QByteArray StandardMethodCodec::encodeSuccessEnvelope(const Value& value)
{
    QByteArray out;
    // The envelope byte counts towards alignment, so it must be in the buffer before the value is
    // written.
    out.append('\0');
    StandardMessageCodec::writeValue(out, value);
    return out;
}

QByteArray StandardMethodCodec::encodeErrorEnvelope(
    const QString& code, const std::optional<QString>& message, const Value& details)
{
    QByteArray out;
    out.append('\1');
    StandardMessageCodec::writeValue(out, Value(code));
    // An absent message is written as null and an empty one as an empty string, so decodeEnvelope
    // can tell them apart.
    StandardMessageCodec::writeValue(out, message ? Value(*message) : Value());
    StandardMessageCodec::writeValue(out, details);
    return out;
}

QByteArray StandardMethodCodec::encodeResult(const MethodResult& result)
{
    switch (result.kind()) {
    case MethodResult::Kind::Success:
        return encodeSuccessEnvelope(result.value());
    case MethodResult::Kind::Error:
        return encodeErrorEnvelope(result.error().code, result.error().message, result.error().details);
    case MethodResult::Kind::NotImplemented:
        break;
    }
    return encodeNotImplemented();
}

MethodResult StandardMethodCodec::decodeEnvelope(const QByteArray& reply)
{
    // Unambiguous, because a success or error envelope has at least its kind byte and a tag byte.
    if (reply.isEmpty())
        return MethodResult::notImplemented();
    MessageReader reader(reply);
    const quint8 kind = reader.readByte();
    if (kind == 0) {
        Value value = reader.readValue();
        reader.expectEnd();
        return MethodResult::success(std::move(value));
    }
    if (kind != 1)
        throw CodecError(QStringLiteral("Malformed reply: unknown envelope kind %1.").arg(kind));
    Value code = reader.readValue();
    Value message = reader.readValue();
    Value details = reader.readValue();
    // encodeErrorEnvelope writes three values, so a fourth comes only from peers that add a stack
    // trace; null is accepted there as well as text.
    if (!reader.atEnd()) {
        Value stackTrace = reader.readValue();
        if (!stackTrace.isNull() && !stackTrace.isString())
            throw CodecError(QStringLiteral("Malformed reply: the error's stack trace is not text."));
    }
    reader.expectEnd();
    if (!code.isString())
        throw CodecError(QStringLiteral("Malformed reply: the error code is not text."));
    if (!message.isNull() && !message.isString())
        throw CodecError(QStringLiteral("Malformed reply: the error message is not text."));
    return MethodResult::error(code.toString(),
        message.isString() ? std::optional<QString>(message.toString()) : std::nullopt, std::move(details));
}

} // namespace embedder
