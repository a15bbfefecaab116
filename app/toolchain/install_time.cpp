/*
 * Converts install times between microsecond time points and ISO 8601 text, and takes the current
 * time from the application's Clock. The formatter writes UTC only, while the parser also accepts
 * offsets and local times and converts them to UTC. The two must stay in step, because the install
 * record stores its times as this text.
 */
#include "app/toolchain/install_time.h"

#include "app/util/clock.h"

#include <QDateTime>
#include <QRegularExpression>

namespace corvane {

namespace {

using namespace std::chrono;

QString padded(qint64 value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

} // namespace

QString formatInstallTime(InstallTime time)
{
    // Rounds down, not toward zero, so times before 1970 get a time of day that is not negative:
    // one microsecond before the epoch gives 1969-12-31T23:59:59.999999Z.
    const sys_days day = floor<days>(time);
    const year_month_day date(day);
    const hh_mm_ss<microseconds> clock(time - day);
    const int year = static_cast<int>(date.year());
    QString yearText;
    if (year >= 0 && year <= 9999)
        yearText = padded(year, 4);
    else
        yearText = (year < 0 ? QStringLiteral("-") : QStringLiteral("+")) + padded(std::abs(year), 6);
    const qint64 micros = clock.subseconds().count();
    QString text = QStringLiteral("%1-%2-%3T%4:%5:%6.%7")
                       .arg(yearText, padded(static_cast<unsigned>(date.month()), 2),
                           padded(static_cast<unsigned>(date.day()), 2), padded(clock.hours().count(), 2),
                           padded(clock.minutes().count(), 2), padded(clock.seconds().count(), 2),
                           padded(micros / 1000, 3));
    // Appended directly to the milliseconds: 123456 gives "123" and then "456", while 123000 stops
    // at "123".
    if (micros % 1000 != 0)
        text += padded(micros % 1000, 3);
    return text + QLatin1Char('Z');
}

std::optional<InstallTime> parseInstallTime(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("\\A([+-]?[0-9]{4,6})-?([0-9]{2})-?([0-9]{2})"
                       "(?:[T ]([0-9]{2})(?::?([0-9]{2})(?::?([0-9]{2})(?:[.,]([0-9]+))?)?)?"
                       "( ?[zZ]| ?([-+])([0-9]{2})(?::?([0-9]{2}))?)?)?\\z"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // Optional parts that are absent count as zero, so a bare date means midnight.
    auto number = [&](int group) { return match.hasCaptured(group) ? match.captured(group).toInt() : 0; };

    // Outside what the calendar type holds (it would wrap silently).
    if (std::abs(number(1)) > 32767)
        return std::nullopt;
    const year_month_day date { year(number(1)), month(static_cast<unsigned>(number(2))),
        day(static_cast<unsigned>(number(3))) };
    const int hour = number(4);
    const int minute = number(5);
    const int second = number(6);
    if (!date.ok() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    qint64 fraction = 0;
    if (match.hasCaptured(7)) {
        // Pads and cuts to exactly six digits: "5" becomes 500000 microseconds and "1234567"
        // becomes 123456.
        const QString digits = (match.captured(7) + QStringLiteral("000000")).left(6);
        fraction = digits.toLongLong();
    }

    InstallTime local = InstallTime(sys_days(date)) + hours(hour) + minutes(minute) + seconds(second)
        + microseconds(fraction);
    if (!match.hasCaptured(8)) {
        // No zone: the wall-clock time of this machine.
        const qint64 wallMs = duration_cast<milliseconds>(local.time_since_epoch()).count();
        const QDateTime asUtc = QDateTime::fromMSecsSinceEpoch(wallMs, Qt::UTC);
        const QDateTime asLocal(asUtc.date(), asUtc.time(), Qt::LocalTime);
        // The same wall-clock reading is taken once as UTC and once as local time, and the
        // difference is the correction. Two hours east of UTC, 12:00 local is 10:00 UTC, which
        // gives -7200 seconds. Only the offset is computed in milliseconds, so the microseconds in
        // the result survive.
        const qint64 offsetSeconds = asUtc.secsTo(asLocal.toUTC());
        return local + seconds(offsetSeconds);
    }
    if (match.hasCaptured(9)) {
        // The offset is undone to reach UTC: 12:00+02:00 becomes 10:00, and 12:00-02:00 becomes
        // 14:00.
        const minutes offset = hours(number(10)) + minutes(number(11));
        return match.captured(9) == QLatin1String("-") ? local + offset : local - offset;
    }
    return local;
}

InstallTime installTimeNow() { return time_point_cast<microseconds>(Clock::instance().now()); }

} // namespace corvane
