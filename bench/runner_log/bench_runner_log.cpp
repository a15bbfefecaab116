// Appends runner records to the server log and prints the append rate and the memory the
// process holds as the log fills up and then stays at its cap.

#include "app/runner/runner_log.h"

#include <QCoreApplication>
#include <QFile>

#include <chrono>
#include <cstdio>

using namespace corvane;

namespace {

// Resident and peak resident memory in KiB, from /proc/self/status.
std::pair<long, long> memoryKiB()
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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    constexpr int kAppends = 1'000'000;
    RunnerLog log;
    int listenerCalls = 0;
    // A listener, as the log view has one; it reads nothing so only appending is measured.
    QObject::connect(&log, &ChangeNotifier::changed, [&] { ++listenerCalls; });

    const QString message = QStringLiteral("GET /api/items 200 in 3 ms (request 0123456789)");
    const RunnerTime base = RunnerTime(std::chrono::seconds(1'700'000'000));
    const auto started = std::chrono::steady_clock::now();
    for (int i = 1; i <= kAppends; ++i) {
        auto record = std::make_shared<RunnerLogRecord>();
        record->time = base + std::chrono::microseconds(i);
        record->message = message;
        record->label = QStringLiteral("http");
        log.applyEvent(ServerLogEvent { std::move(record) });
        if (i == 10'000 || i == 100'000 || i == 500'000 || i == kAppends) {
            const auto [rss, peak] = memoryKiB();
            std::printf("after %7d appends: rss %6ld KiB, peak %6ld KiB, %zu items kept\n", i, rss, peak,
                log.serverItems()->size());
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("runner_log: %d appends in %.3f s = %.0f appends/s (listener called %d times)\n", kAppends,
        seconds, kAppends / seconds, listenerCalls);
    return 0;
}
