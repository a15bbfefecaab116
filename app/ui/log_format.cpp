/*
 * Turns runner log durations, times and levels into the short strings shown beside log lines.
 */
#include "app/ui/log_format.h"

#include <QDateTime>

namespace corvane {

// Picks the unit by size: 850 ms gives "850ms", 2340 ms gives "2.3s", and 65000 ms gives "1m 05s".
// From one minute on, the leftover milliseconds are dropped by the integer division.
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

// Converts to the machine's time zone, with zero padding so that every clock has the same width,
// such as 09:05:07.042.
QString formatLogClock(RunnerTime time)
{
    const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    const QTime local = QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().time();
    return QStringLiteral("%1:%2:%3.%4")
        .arg(local.hour(), 2, 10, QLatin1Char('0'))
        .arg(local.minute(), 2, 10, QLatin1Char('0'))
        .arg(local.second(), 2, 10, QLatin1Char('0'))
        .arg(local.msec(), 3, 10, QLatin1Char('0'));
}

QString logLevelWord(RunnerLogLevel level)
{
    // The gutter holds five characters; the runner's own name of the level is longer.
    return level == RunnerLogLevel::warning ? QStringLiteral("warn") : runnerLogLevelName(level);
}

} // namespace corvane
