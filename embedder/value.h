#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace embedder {

class Value;
using ValueList = std::vector<Value>;
// Maps keep the order in which entries were added: peers rely on it (menu items are built in
// the order given) and the wire format carries it.
using ValueMap = std::vector<std::pair<Value, Value>>;

// One value of the standard message codec. Values are copied across the channel boundary;
// neither side ever holds the other's objects. Integers and doubles stay distinct even when a
// double is integral (416.0 is not 416).
class Value {
public:
    enum class Type {
        Null,
        Bool,
        Int,
        Double,
        String,
        Uint8List,
        Int32List,
        Int64List,
        Float32List,
        Float64List,
        List,
        Map,
    };

    Value() = default;
    Value(std::nullptr_t) { }
    Value(bool value)
        : m_data(value)
    {
    }
    Value(int value)
        : m_data(qint64(value))
    {
    }
    Value(long value)
        : m_data(qint64(value))
    {
    }
    Value(long long value)
        : m_data(qint64(value))
    {
    }
    Value(double value)
        : m_data(value)
    {
    }
    Value(QString value)
        : m_data(std::move(value))
    {
    }
    Value(const char* utf8)
        : m_data(QString::fromUtf8(utf8))
    {
    }
    Value(QByteArray bytes)
        : m_data(std::move(bytes))
    {
    }
    Value(std::vector<std::int32_t> values)
        : m_data(std::move(values))
    {
    }
    Value(std::vector<std::int64_t> values)
        : m_data(std::move(values))
    {
    }
    Value(std::vector<float> values)
        : m_data(std::move(values))
    {
    }
    Value(std::vector<double> values)
        : m_data(std::move(values))
    {
    }
    Value(ValueList values)
        : m_data(std::move(values))
    {
    }
    Value(ValueMap entries)
        : m_data(std::move(entries))
    {
    }

    [[nodiscard]] Type type() const { return Type(m_data.index()); }
    [[nodiscard]] bool isNull() const { return type() == Type::Null; }
    [[nodiscard]] bool isBool() const { return type() == Type::Bool; }
    [[nodiscard]] bool isInt() const { return type() == Type::Int; }
    [[nodiscard]] bool isDouble() const { return type() == Type::Double; }
    [[nodiscard]] bool isString() const { return type() == Type::String; }
    [[nodiscard]] bool isList() const { return type() == Type::List; }
    [[nodiscard]] bool isMap() const { return type() == Type::Map; }

    // Typed access; the caller checks the type first (a wrong type is a programming error).
    [[nodiscard]] bool toBool() const { return std::get<bool>(m_data); }
    [[nodiscard]] qint64 toInt() const { return std::get<qint64>(m_data); }
    [[nodiscard]] double toDouble() const { return std::get<double>(m_data); }
    [[nodiscard]] const QString& toString() const { return std::get<QString>(m_data); }
    [[nodiscard]] const QByteArray& toBytes() const { return std::get<QByteArray>(m_data); }
    [[nodiscard]] const std::vector<std::int32_t>& toInt32List() const
    {
        return std::get<std::vector<std::int32_t>>(m_data);
    }
    [[nodiscard]] const std::vector<std::int64_t>& toInt64List() const
    {
        return std::get<std::vector<std::int64_t>>(m_data);
    }
    [[nodiscard]] const std::vector<float>& toFloat32List() const
    {
        return std::get<std::vector<float>>(m_data);
    }
    [[nodiscard]] const std::vector<double>& toFloat64List() const
    {
        return std::get<std::vector<double>>(m_data);
    }
    [[nodiscard]] const ValueList& toList() const { return std::get<ValueList>(m_data); }
    [[nodiscard]] const ValueMap& toMap() const { return std::get<ValueMap>(m_data); }

    // Lenient reads for channel handlers: an absent or ill-typed value yields nothing, and the
    // handler takes its default.
    [[nodiscard]] std::optional<bool> boolValue() const;
    [[nodiscard]] std::optional<qint64> intValue() const;
    [[nodiscard]] std::optional<QString> stringValue() const;
    // The value under the text key `key` when this is a map, else null.
    [[nodiscard]] const Value& operator[](QStringView key) const;
    [[nodiscard]] bool contains(QStringView key) const;

    friend bool operator==(const Value& a, const Value& b) { return a.m_data == b.m_data; }

    // A readable rendering for logs and test failures.
    [[nodiscard]] QString debugText() const;

private:
    std::variant<std::monostate, bool, qint64, double, QString, QByteArray, std::vector<std::int32_t>,
        std::vector<std::int64_t>, std::vector<float>, std::vector<double>, ValueList, ValueMap>
        m_data;
};

void PrintTo(const Value& value, std::ostream* out);

} // namespace embedder
