#pragma once
// The memory the benchmark's own process holds, from /proc/self/status.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <utility>

namespace corvane::bench {

// Resident and peak resident memory in KiB; -1 where the system does not say.
inline std::pair<long, long> memoryKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    long rss = -1;
    long peak = -1;
    if (!status.open(QIODevice::ReadOnly))
        return { rss, peak };
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            rss = line.mid(6).trimmed().split(' ').first().toLong();
        else if (line.startsWith("VmHWM:"))
            peak = line.mid(6).trimmed().split(' ').first().toLong();
    }
    return { rss, peak };
}

} // namespace corvane::bench
