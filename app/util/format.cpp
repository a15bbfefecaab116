/*
 * Turns numbers and paths into short text for display. Byte counts are scaled to a unit by
 * repeated division and then printed through the fixed-point formatter, which settles exact halves
 * itself before it rounds. Path shortening stands apart and works on text only, without looking at
 * the disk.
 */
#include "app/util/format.h"

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace corvane {

QString toStringAsFixed(double value, int digits)
{
    // The standard formatter rounds an exact half to even; halves go away from zero here. A
    // double's decimal expansion is finite, so the tie is decided on all of its digits.
    static constexpr int kAllDigits = 1100;
    // A double has at most 1074 decimals, so 1100 show all of them; the other 400 characters leave
    // room for the sign, the point and up to 309 digits before it.
    std::string exact(kAllDigits + 400, '\0');
    const auto full = std::to_chars(
        exact.data(), exact.data() + exact.size(), value, std::chars_format::fixed, kAllDigits);
    if (full.ec == std::errc()) {
        const std::string_view text(exact.data(), static_cast<size_t>(full.ptr - exact.data()));
        const size_t point = text.find('.');
        // Infinity and NaN print without a point and skip the tie check.
        if (point != std::string_view::npos && point + digits + 1 < text.size()) {
            const std::string_view rest = text.substr(point + digits + 1);
            // A tie is a 5 followed by nothing but zeros. 0.25 with one digit is one, so it moves
            // to the next double away from zero and prints as 0.3, not 0.2. 1.005 with two digits
            // is stored slightly below the half and stays 1.00.
            if (rest.front() == '5' && rest.find_first_not_of('0', 1) == std::string_view::npos)
                value = std::nextafter(value, value > 0 ? HUGE_VAL : -HUGE_VAL);
        }
    }
    char buffer[400];
    const auto result
        = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, digits);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

QString formatBytes(qint64 bytes)
{
    if (bytes < 0)
        return QStringLiteral("0 bytes");
    if (bytes < 1000)
        return QStringLiteral("%1 bytes").arg(bytes);
    static const char* const kUnits[] = { "", "kB", "MB", "GB", "TB" };
    double value = static_cast<double>(bytes);
    int divisions = 0;
    while (value >= 1000 && divisions < 4) {
        value /= 1000;
        ++divisions;
    }
    // From here on one decimal would already round up to 1000, so the next unit is used: 999950
    // gives "1 MB", while 999900 gives "1000 kB".
    if (value >= 999.95 && divisions < 4) {
        value /= 1000;
        ++divisions;
    }
    // 1536 gives "1.5 kB"; 9960 rounds to "10.0" and loses its ".0" below.
    QString text = toStringAsFixed(value, value < 10 ? 1 : 0);
    if (text.endsWith(QLatin1String(".0")))
        text.chop(2);
    return text + QLatin1Char(' ') + QString::fromLatin1(kUnits[divisions]);
}

QString prettyPath(const QString& path, const std::optional<QString>& home)
{
    if (!home || home->isEmpty())
        return path;
    const bool windowsStyle = home->contains(QLatin1Char('\\'));
    const Qt::CaseSensitivity sensitivity = windowsStyle ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const QChar separator = windowsStyle ? QLatin1Char('\\') : QLatin1Char('/');
    if (path.compare(*home, sensitivity) == 0)
        return QStringLiteral("~");
    if (path.size() <= home->size())
        return path;
    // The separator is part of the comparison so that a sibling folder is left alone: with home
    // "/home/u", "/home/u/x" becomes "~/x" but "/home/u2/x" stays.
    if (path.left(home->size() + 1).compare(*home + separator, sensitivity) == 0)
        return QStringLiteral("~") + path.mid(home->size());
    return path;
}

} // namespace corvane
