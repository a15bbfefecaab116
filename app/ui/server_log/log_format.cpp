#include "app/ui/server_log/log_format.h"

#include <QDateTime>

#include <limits>

namespace corvane {

QString formatLogDuration(std::chrono::milliseconds duration)
{
    const qint64 ms = duration.count();
    if (ms < 1000)
        return QString::number(ms) + QStringLiteral("ms");
    const qint64 seconds = ms / 1000;
    if (seconds < 60)
        return QString::number(double(ms) / 1000.0, 'f', 1) + QStringLiteral("s");
    return QStringLiteral("%1m %2s").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString formatLogClock(RunnerTime time)
{
    const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    // Asking the system for the local time is slow next to the rest of a row; zones change their
    // offset on whole hours, so one answer serves every row of the same hour.
    static qint64 cachedHour = std::numeric_limits<qint64>::min();
    static qint64 offsetMs = 0;
    const qint64 hour = ms >= 0 ? ms / 3'600'000 : (ms - 3'599'999) / 3'600'000;
    if (hour != cachedHour) {
        offsetMs = qint64(QDateTime::fromMSecsSinceEpoch(hour * 3'600'000).offsetFromUtc()) * 1000;
        cachedHour = hour;
    }
    qint64 ofDay = (ms + offsetMs) % 86'400'000;
    if (ofDay < 0)
        ofDay += 86'400'000;
    const qint64 seconds = ofDay / 1000;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'))
        .arg(ofDay % 1000, 3, 10, QLatin1Char('0'));
}

QString logLevelWord(RunnerLogLevel level)
{
    // The gutter holds five characters; the runner's own name of the level is longer.
    return level == RunnerLogLevel::warning ? QStringLiteral("warn") : runnerLogLevelName(level);
}

} // namespace corvane
