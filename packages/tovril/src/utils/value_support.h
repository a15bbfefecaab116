#pragma once

// Small building blocks shared by every kit value: hashing that agrees with equality,
// interpolation of plain and optional numbers and durations, the number format of the
// diagnostic texts, and an insertion-ordered map for the named custom entries of schemes and
// text themes.

#include <QString>
#include <QStringList>

#include <chrono>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tovril {

using Duration = std::chrono::microseconds;

// ---- hashing ---------------------------------------------------------------------------------

[[nodiscard]] constexpr std::size_t mixHash(std::uint64_t value)
{
    // splitmix64 finaliser: spreads every input bit over the whole word.
    value += 0x9e3779b97f4a7c15ULL;
    value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9ULL;
    value = (value ^ (value >> 27)) * 0x94d049bb133111ebULL;
    return static_cast<std::size_t>(value ^ (value >> 31));
}

[[nodiscard]] constexpr std::size_t hashCombine(std::size_t seed, std::size_t value)
{
    return mixHash(seed * 31 + value);
}

[[nodiscard]] std::size_t hashValue(double value);
[[nodiscard]] std::size_t hashValue(const QString& value);
[[nodiscard]] std::size_t hashText(const char* value);
[[nodiscard]] inline std::size_t hashValue(bool value) { return mixHash(value ? 1 : 2); }
[[nodiscard]] inline std::size_t hashValue(int value) { return mixHash(static_cast<std::uint64_t>(value)); }
[[nodiscard]] inline std::size_t hashValue(Duration value)
{
    return mixHash(static_cast<std::uint64_t>(value.count()));
}
template <class E>
requires std::is_enum_v<E>
[[nodiscard]] std::size_t hashValue(E value)
{
    return mixHash(static_cast<std::uint64_t>(static_cast<std::underlying_type_t<E>>(value)) + 7);
}
// Any kit value with a hash() member.
template <class T>
requires requires(const T& v)
{
    {
        v.hash()
        } -> std::convertible_to<std::size_t>;
}
[[nodiscard]] std::size_t hashValue(const T& value) { return value.hash(); }
template <class T> [[nodiscard]] std::size_t hashValue(const std::optional<T>& value)
{
    return value ? hashCombine(0x51, hashValue(*value)) : 0x3b;
}
template <class T> [[nodiscard]] std::size_t hashValue(const std::vector<T>& values)
{
    std::size_t seed = mixHash(values.size());
    for (const T& value : values)
        seed = hashCombine(seed, hashValue(value));
    return seed;
}

// Shared lists and other held-by-reference values compare and hash by identity.
template <class T> [[nodiscard]] std::size_t hashValue(const std::shared_ptr<T>& value)
{
    return mixHash(reinterpret_cast<std::uintptr_t>(value.get()));
}

// Hash of several values in order.
template <class... T> [[nodiscard]] std::size_t hashAll(const T&... values)
{
    std::size_t seed = 0x2545f491;
    ((seed = hashCombine(seed, hashValue(values))), ...);
    return seed;
}

// Function object for unordered containers keyed by kit values.
struct ValueHash {
    template <class T> std::size_t operator()(const T& value) const { return hashValue(value); }
};

// ---- interpolation ---------------------------------------------------------------------------

// Exact at both ends: t = 0 gives a and t = 1 gives b, bit for bit.
[[nodiscard]] constexpr double lerpDouble(double a, double b, double t)
{
    if (a == b)
        return a;
    return a * (1.0 - t) + b * t;
}

// Absent on both sides stays absent; a missing end counts as 0.
[[nodiscard]] std::optional<double> lerpOptionalDouble(
    const std::optional<double>& a, const std::optional<double>& b, double t);

// Rounded to the microsecond; a missing end counts as zero.
[[nodiscard]] Duration lerpDuration(Duration a, Duration b, double t);
[[nodiscard]] std::optional<Duration> lerpOptionalDuration(
    const std::optional<Duration>& a, const std::optional<Duration>& b, double t);

// ---- text forms ------------------------------------------------------------------------------

// Shortest text that reads back to the same double; whole numbers keep ".0" ("14.0", "0.5",
// "-1.2"), so diagnostic texts of sizes read alike everywhere.
[[nodiscard]] QString formatNumber(double value);
[[nodiscard]] QString formatOptionalNumber(const std::optional<double>& value);

// Diagnostic text of any kit value: numbers as above, texts quoted, enumerations by index,
// absent values "null", held lists by their elements.
template <class T> [[nodiscard]] QString valueText(const T& value)
{
    if constexpr (std::is_same_v<T, double>)
        return formatNumber(value);
    else if constexpr (std::is_same_v<T, bool>)
        return value ? QStringLiteral("true") : QStringLiteral("false");
    else if constexpr (std::is_same_v<T, QString>)
        return QLatin1Char('"') + value + QLatin1Char('"');
    else if constexpr (std::is_same_v<T, Duration>)
        return QStringLiteral("%1us").arg(value.count());
    else if constexpr (std::is_enum_v<T>) {
        // Enumerations that name their values (an `enumName` found beside them) print the name.
        if constexpr (requires { enumName(value); })
            return enumName(value);
        else
            return QString::number(static_cast<long long>(value));
    } else if constexpr (requires { value.toString(); })
        return value.toString();
    else if constexpr (requires { value.get(); }) {
        if (!value)
            return QStringLiteral("null");
        return valueText(*value);
    } else if constexpr (requires {
                             value.begin();
                             value.end();
                         }) {
        QStringList parts;
        for (const auto& element : value)
            parts.append(valueText(element));
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    } else
        return QStringLiteral("<value>");
}
template <class T> [[nodiscard]] QString valueText(const std::optional<T>& value)
{
    return value ? valueText(*value) : QStringLiteral("null");
}

// ---- shared constant lists -------------------------------------------------------------------

// The one shared, immutable list with these values, made on first request and kept for the
// process's life. Lists that compare by identity (shadows, effects) are built through this for
// constants, so that building a default twice hands out the same object. Never intern
// per-frame values.
template <class T> [[nodiscard]] std::shared_ptr<const std::vector<T>> internList(std::vector<T> values)
{
    static std::mutex mutex;
    static std::unordered_multimap<std::size_t, std::shared_ptr<const std::vector<T>>> interned;
    const std::size_t key = hashValue(values);
    const std::lock_guard lock(mutex);
    auto [first, last] = interned.equal_range(key);
    for (auto it = first; it != last; ++it) {
        if (*it->second == values)
            return it->second;
    }
    auto list = std::make_shared<const std::vector<T>>(std::move(values));
    interned.emplace(key, list);
    return list;
}

// ---- ordered map -----------------------------------------------------------------------------

// Named entries in insertion order. Equality and hash ignore the order (the order matters only
// to interpolation, which walks the receiver's keys first).
template <class V> class OrderedMap {
public:
    using Entry = std::pair<QString, V>;

    OrderedMap() = default;
    OrderedMap(std::initializer_list<Entry> entries)
    {
        for (const auto& [key, value] : entries)
            insert(key, value);
    }

    [[nodiscard]] const V* find(const QString& key) const
    {
        for (const auto& entry : m_entries) {
            if (entry.first == key)
                return &entry.second;
        }
        return nullptr;
    }
    [[nodiscard]] bool contains(const QString& key) const { return find(key) != nullptr; }

    // Replaces the value of an existing key in place, else appends.
    void insert(const QString& key, V value)
    {
        for (auto& entry : m_entries) {
            if (entry.first == key) {
                entry.second = std::move(value);
                return;
            }
        }
        m_entries.emplace_back(key, std::move(value));
    }

    [[nodiscard]] std::size_t size() const { return m_entries.size(); }
    [[nodiscard]] bool isEmpty() const { return m_entries.empty(); }
    [[nodiscard]] auto begin() const { return m_entries.begin(); }
    [[nodiscard]] auto end() const { return m_entries.end(); }

    friend bool operator==(const OrderedMap& a, const OrderedMap& b)
    {
        if (a.size() != b.size())
            return false;
        for (const auto& [key, value] : a.m_entries) {
            const V* other = b.find(key);
            if (!other || !(*other == value))
                return false;
        }
        return true;
    }

    // Order-independent: a sum of per-entry hashes.
    [[nodiscard]] std::size_t hash() const
    {
        std::size_t sum = 0;
        for (const auto& [key, value] : m_entries)
            sum += hashCombine(hashValue(key), hashValue(value));
        return mixHash(sum + m_entries.size());
    }

    // Keys of `a` in order, then those of `b` that `a` lacks.
    [[nodiscard]] static std::vector<QString> unionKeys(const OrderedMap& a, const OrderedMap& b)
    {
        std::vector<QString> keys;
        keys.reserve(a.size() + b.size());
        for (const auto& entry : a.m_entries)
            keys.push_back(entry.first);
        for (const auto& entry : b.m_entries) {
            if (!a.contains(entry.first))
                keys.push_back(entry.first);
        }
        return keys;
    }

private:
    std::vector<Entry> m_entries;
};

} // namespace tovril
