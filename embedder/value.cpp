/*
 * Reads codec values leniently and renders them as text. The optional getters and the key lookup
 * test the type before they call the header's accessors, which throw on a mismatch, so a lookup
 * and a getter can be chained on input of any shape: a missing key gives a shared null, and a
 * getter on null gives nothing. The rendering calls itself for list items, map keys and map
 * values.
 */
#include "embedder/value.h"

#include <QStringList>

#include <ostream>

namespace embedder {

std::optional<bool> Value::boolValue() const
{
    if (isBool())
        return toBool();
    return std::nullopt;
}

// Nothing is converted: 416.0 is a Double and yields nothing here, though it is integral.
std::optional<qint64> Value::intValue() const
{
    if (isInt())
        return toInt();
    return std::nullopt;
}

std::optional<QString> Value::stringValue() const
{
    if (isString())
        return toString();
    return std::nullopt;
}

const Value& Value::operator[](QStringView key) const
{
    // Static, because a miss returns a reference that must outlive the call. A hit refers into
    // this value's own map and lasts no longer than that.
    static const Value null;
    if (!isMap())
        return null;
    for (const auto& [k, v] : toMap()) {
        // Keys may be of any type, and toString() throws on one that is not text. With duplicate
        // keys the first entry wins.
        if (k.isString() && k.toString() == key)
            return v;
    }
    return null;
}

// True also for a key stored with a null value, which operator[] cannot tell from an absent one.
bool Value::contains(QStringView key) const
{
    if (!isMap())
        return false;
    for (const auto& entry : toMap()) {
        if (entry.first.isString() && entry.first.toString() == key)
            return true;
    }
    return false;
}

namespace {

template <typename T> QString joinNumbers(const std::vector<T>& values)
{
    QStringList parts;
    for (const T& v : values)
        parts.append(QString::number(v));
    return parts.join(QStringLiteral(", "));
}

} // namespace

QString Value::debugText() const
{
    switch (type()) {
    case Type::Null:
        return QStringLiteral("null");
    case Type::Bool:
        return toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case Type::Int:
        return QString::number(toInt());
    case Type::Double: {
        // Seventeen significant digits tell any two doubles apart, so 0.1 shows as
        // 0.10000000000000001.
        QString text = QString::number(toDouble(), 'g', 17);
        // 416.0 formats as "416" and gets ".0", which keeps it distinct from the integer 416. Text
        // such as "1e+20", "nan" or "inf" is left as it is.
        if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u'n') && !text.contains(u'i'))
            text += QStringLiteral(".0");
        return text;
    }
    case Type::String:
        return u'"' + toString() + u'"';
    case Type::Uint8List:
        return QStringLiteral("bytes[") + QString::fromLatin1(toBytes().toHex(' ')) + u']';
    case Type::Int32List:
        return QStringLiteral("int32[") + joinNumbers(toInt32List()) + u']';
    case Type::Int64List:
        return QStringLiteral("int64[") + joinNumbers(toInt64List()) + u']';
    case Type::Float32List:
        return QStringLiteral("float32[") + joinNumbers(toFloat32List()) + u']';
    case Type::Float64List:
        return QStringLiteral("float64[") + joinNumbers(toFloat64List()) + u']';
    case Type::List: {
        QStringList parts;
        for (const Value& v : toList())
            parts.append(v.debugText());
        return u'[' + parts.join(QStringLiteral(", ")) + u']';
    }
    case Type::Map: {
        QStringList parts;
        for (const auto& [k, v] : toMap())
            parts.append(k.debugText() + QStringLiteral(": ") + v.debugText());
        return u'{' + parts.join(QStringLiteral(", ")) + u'}';
    }
    }
    return QString();
}

void PrintTo(const Value& value, std::ostream* out) { *out << value.debugText().toStdString(); }

} // namespace embedder
