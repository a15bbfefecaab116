/*
 * Turns numbers, strings and durations into hashes, blends and diagnostic text for the kit's
 * values. The hash functions end in mixHash, which the header's templates then combine. The
 * optional forms settle missing values first and then hand over to the plain forms.
 */
#include "packages/tovril/src/utils/value_support.h"

#include <QHash>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace tovril {

std::size_t hashValue(double value)
{
    // -0.0 == 0.0, so both must hash alike; every NaN hashes alike too.
    if (value == 0.0)
        value = 0.0;
    if (std::isnan(value))
        return mixHash(0x7ff8000000000000ULL);
    return mixHash(std::bit_cast<std::uint64_t>(value));
}

// The fixed seed keeps the result independent of Qt's per-process hash seed.
std::size_t hashValue(const QString& value) { return mixHash(qHash(value, 0x1f3d5b79U)); }

std::size_t hashText(const char* value)
{
    return mixHash(qHash(QByteArrayView(value, qsizetype(std::strlen(value))), 0x1f3d5b79U));
}

std::optional<double> lerpOptionalDouble(
    const std::optional<double>& a, const std::optional<double>& b, double t)
{
    if (!a && !b)
        return std::nullopt;
    return lerpDouble(a.value_or(0.0), b.value_or(0.0), t);
}

Duration lerpDuration(Duration a, Duration b, double t)
{
    // Half a microsecond rounds away from zero: 100us to 201us at t = 0.5 gives 150.5, hence
    // 151us.
    const double micros = double(a.count()) + double(b.count() - a.count()) * t;
    return Duration(static_cast<Duration::rep>(std::llround(micros)));
}

std::optional<Duration> lerpOptionalDuration(
    const std::optional<Duration>& a, const std::optional<Duration>& b, double t)
{
    if (!a && !b)
        return std::nullopt;
    return lerpDuration(a.value_or(Duration::zero()), b.value_or(Duration::zero()), t);
}

QString formatNumber(double value)
{
    // Non-finite values leave early, because to_chars would spell infinity as inf and the .0 rule
    // below would make it inf.0.
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

QString formatOptionalNumber(const std::optional<double>& value)
{
    return value ? formatNumber(*value) : QStringLiteral("null");
}

} // namespace tovril
